// The port table: which line stands behind COM1-COM4. QKCOMn in the environment holds a device
// path (/dev/ttyS0, /dev/ttyUSB0, a pty) or "modem[:LISTEN]" for the built-in modem, LISTEN being
// a port or address:port (loopback unless an address is given). An unset QKCOM1 means "modem";
// the other ports are not configured unless set.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/line.h"
#include "platform/posix/modem_line.h"

namespace platform {

struct PortSpec {
  enum class Kind { NotConfigured, Device, Modem };
  Kind kind = Kind::NotConfigured;
  std::string device;                  // Kind::Device
  std::optional<ListenAddress> listen; // Kind::Modem with a listen port
};

// Reads one table entry: value is QKCOMn's text, or null when unset. False with error set when the
// text cannot be understood.
bool parsePortSpec(int port, const char *value, PortSpec &spec, std::string &error);

// Opens the line of COM port (1-4) as QKCOMn names it. Null with a message naming the port and
// its setting when it is not configured or cannot be opened; the program then goes on offline.
// The first built-in modem opened takes over the call an earlier program handed on across an
// exec: QKLINEFD names its socket and QKLINETELNET its telnet state. Both are then removed from
// the environment, so no later child sees a descriptor that is no longer theirs. A line that
// opens with something to tell (a handed-over descriptor that is no call) comes with error set.
std::unique_ptr<Line> openPort(int port, Clock &clock, std::string &error);

} // namespace platform
