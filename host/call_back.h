// The call-back's dialling: the modem command that calls the caller back and the wait for his
// answer. The host's wiring gives one on the program's modem; without one no call-back can be
// made, and a caller who asks for one is told so.
#pragma once

#include <cstdint>
#include <string>

namespace host {

class CallBackDialler {
public:
  virtual ~CallBackDialler() = default;
  // Sends the dial command (a modem string: "|" is CR, "~" a pause) with the line on hook, and
  // waits up to waitMs for the call to connect. True once the carrier is there.
  virtual bool dial(const std::string &command, int64_t waitMs) = 0;
};

} // namespace host
