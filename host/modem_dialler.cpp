// Result codes are those of the result-code table: 3 NO CARRIER, 4 ERROR, 6 NO DIAL TONE,
// 7 BUSY and 8 NO ANSWER end the attempt; the carrier ends the wait with the call made.
#include "host/modem_dialler.h"

#include "core/services.h"
#include "platform/clock.h"
#include "serial/modem.h"
#include "serial/serial_port.h"

namespace host {

namespace {

bool failedDial(int code) {
  return code == 3 || code == 4 || code == 6 || code == 7 || code == 8;
}

} // namespace

bool ModemDialler::dial(const std::string &command, int64_t waitMs) {
  const int64_t until = services_.clock().nowMs() + waitMs;
  modem_.sendCommand(command);
  for (;;) {
    if (port_.carrierPresent())
      return true;
    if (port_.rxCount() > 0) {
      if (failedDial(modem_.waitResult(0, 0)))
        return false;
      continue;
    }
    if (services_.clock().nowMs() >= until)
      return false;
    services_.waitFor(until, [this] { return port_.rxCount() > 0 || port_.carrierPresent(); });
  }
}

} // namespace host
