// The call-back's dialling on the program's modem: the dial command sent, then its result lines
// read until the call connects, fails (NO CARRIER, BUSY, NO DIALTONE, ERROR) or the wait ends.
// On the built-in modem the number is a host:port, and the call-back is a TCP call to the
// caller's own terminal listening there.
#pragma once

#include "host/call_back.h"

namespace core {
class Services;
}
namespace serial {
class Modem;
class SerialPort;
} // namespace serial

namespace host {

class ModemDialler : public CallBackDialler {
public:
  ModemDialler(core::Services &services, serial::Modem &modem, serial::SerialPort &port)
      : services_(services), modem_(modem), port_(port) {}
  bool dial(const std::string &command, int64_t waitMs) override;

private:
  core::Services &services_;
  serial::Modem &modem_;
  serial::SerialPort &port_;
};

} // namespace host
