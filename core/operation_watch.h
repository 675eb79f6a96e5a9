// A long operation's watch (a block transfer, an ASCII transmit): Esc asks whether to go on,
// and a carrier that was there when the operation began and is lost ends it. The terminal keeps
// the watch; an operation is given it when it is built and arms it each time it begins.
#pragma once

namespace core {

class OperationWatch {
public:
  virtual ~OperationWatch() = default;
  // The operation begins: a carrier present now and lost later ends it (reported once).
  virtual void beginCarrierWatch() = 0;
  // Esc and the carrier: true to go on; false when the operator said no or the carrier was lost.
  virtual bool checkKeysAndCarrier() = 0;
};

} // namespace core
