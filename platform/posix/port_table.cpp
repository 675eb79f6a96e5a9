// QKCOMn parsing and opening. The modem's LISTEN is checked here, so that a typing mistake in the
// environment is named before any socket is tried.
#include "platform/posix/port_table.h"

#include <cctype>
#include <cstdlib>
#include <unistd.h>

#include "platform/posix/tty_line.h"

namespace platform {

namespace {

// Turns a port number into an open line in two stages: parsePortSpec() reads the setting into a
// PortSpec, using parseListen() and parsePort() for the modem's address, and openPort() then opens
// what the spec names. Failures travel back as text in error, with false or a null line as the
// sign.
bool parsePort(const std::string &text, int &port) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  // At most five digits reach stoi(), so it cannot overflow or throw; 65535 passes, 65536 is
  // refused.
  port = std::stoi(text);
  return port <= 65535;
}

bool parseListen(const std::string &text, ListenAddress &out) {
  // The last colon splits off the port, so [::1]:5000 gives host ::1 and port 5000.
  size_t colon = text.rfind(':');
  if (colon == std::string::npos)
    return parsePort(text, out.port);
  std::string host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  if (host.empty())
    return false;
  out.host = host;
  return parsePort(text.substr(colon + 1), out.port);
}

} // namespace

bool parsePortSpec(int port, const char *value, PortSpec &spec, std::string &error) {
  spec = PortSpec{};
  const std::string var = "QKCOM" + std::to_string(port);
  std::string text = value ? value : "";
  if (text.empty()) {
    if (port == 1)
      spec.kind = PortSpec::Kind::Modem;
    return true;
  }
  std::string head = text.substr(0, 5);
  for (char &c : head)
    c = char(std::tolower(uint8_t(c)));
  // Only the copied head was lowered, so MODEM:5000 matches while a device path keeps its case; a
  // name such as modems falls through to Device.
  if (head == "modem" && (text.size() == 5 || text[5] == ':')) {
    spec.kind = PortSpec::Kind::Modem;
    if (text.size() > 5) {
      ListenAddress listen;
      if (!parseListen(text.substr(6), listen)) {
        error = var + "=" + text + ": the listen address must be a port or address:port";
        return false;
      }
      spec.listen = listen;
    }
    return true;
  }
  spec.kind = PortSpec::Kind::Device;
  spec.device = text;
  return true;
}

std::unique_ptr<Line> openPort(int port, Clock &clock, std::string &error) {
  if (port < 1 || port > 4) {
    error = "COM" + std::to_string(port) + " does not exist (ports are COM1 to COM4)";
    return nullptr;
  }
  const std::string var = "QKCOM" + std::to_string(port);
  PortSpec spec;
  if (!parsePortSpec(port, std::getenv(var.c_str()), spec, error))
    return nullptr;
  std::string why;
  std::unique_ptr<Line> line;
  switch (spec.kind) {
  case PortSpec::Kind::NotConfigured:
    error = "COM" + std::to_string(port) + " is not configured: set " + var +
            " to a device path or to modem[:LISTEN]";
    return nullptr;
  case PortSpec::Kind::Modem: {
    const char *fdText = std::getenv(kLineFdVariable);
    if (!fdText || !*fdText) {
      line = ModemLine::open(clock, spec.listen, why);
      break;
    }
    // Copied before unsetenv(), which may invalidate what getenv() returned.
    const std::string given = fdText;
    const char *telnet = std::getenv(kLineTelnetVariable);
    const std::string telnetState = telnet ? telnet : "";
    unsetenv(kLineFdVariable);
    unsetenv(kLineTelnetVariable);
    int fd = -1;
    // Nine digits always fit an int; other text leaves fd at -1, and adopt() is still called with
    // it.
    if (given.size() <= 9 && given.find_first_not_of("0123456789") == std::string::npos)
      fd = std::stoi(given);
    std::string notice;
    line = ModemLine::adopt(clock, spec.listen, fd, telnetState, notice, why);
    // Descriptors 0 to 2 are the standard streams and are left open.
    if (!line && fd >= 3)
      ::close(fd); // the modem cannot start: the handed-over call ends here
    // This text goes with a line that did open, so callers must judge success by the pointer, not
    // by error.
    if (line && !notice.empty())
      error = notice + " (" + kLineFdVariable + "=" + given + ")";
    break;
  }
  case PortSpec::Kind::Device:
    line = TtyLine::open(spec.device, why);
    break;
  }
  if (!line)
    error = "COM" + std::to_string(port) + ": " + why;
  return line;
}

} // namespace platform
