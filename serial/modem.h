// The modem layer: modem strings ("|" is CR, "~" a pause of TL ms) sent with the pacing a Hayes
// modem needs, result lines read and classified through the result-code table, the connection
// speed adopted (the port follows it unless the DTE rate is fixed), the connection recorded, the
// hang-up and the busy-out hook. Every command and result text comes from the settings.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace core {
class ActivityLog;
class Services;
struct Settings;
} // namespace core
namespace screen {
class Screen;
class StatusLine;
class Window;
} // namespace screen

namespace serial {

class SerialPort;

class Modem {
public:
  static constexpr int kEmptyLine = 98; // a line of CR alone
  static constexpr int kNoResult = 99;  // nothing, or a line no entry matches

  // Takes over port.sendModemString, so the port's format and speed strings go out through
  // sendCommand.
  Modem(core::Services &services, const core::Settings &settings, SerialPort &port,
        screen::StatusLine *status, core::ActivityLog *log);
  ~Modem();
  Modem(const Modem &) = delete;
  Modem &operator=(const Modem &) = delete;

  // Where results and the hang-up window are shown; optional.
  screen::Screen *screen = nullptr;
  screen::Window *windows = nullptr;
  // Cable mode: the line is never taken off hook.
  bool cableMode = false;
  // The dialer ends and logs the connection ("DISCONNECT") when hangUp has hung up.
  std::function<void()> onHangUp;
  // Host mode's own output (screen and line at once), for the re-initialisation of setHook; the
  // plain sendCommand when unset.
  std::function<void(const std::string &)> hostOutput;

  // Each character 30 ms after the one before; "|" sends CR, "~" waits for the queue to drain and
  // then TL ms. Outside host mode it then waits 600 ms and drops what came back (echo, "OK").
  void sendCommand(const std::string &text);
  // One result line: code 0-18 from the result-code table, 98 for an empty line, 99 for none or
  // an unknown one. column 0 shows nothing; otherwise texts appear at (column, row).
  int waitResult(int column, int row);
  // Adopt a connection at bps; suffix "" or "/ECC".
  void connectAt(long bps, const std::string &suffix);
  // A call has begun: the start time, the log line, the status line, the byte totals.
  void connected(const std::string &entryName, const std::string &extra);
  // Alt-Q and every programmatic hang-up. The built-in modem drops the call at once whatever is
  // queued (in host mode after letting the queue go for as long as the caller takes it in); a
  // device sends what is queued and the hang-up string, or drops DTR when its line takes nothing.
  void hangUp();
  void setHook(bool offHook);

  // True when line equals one alternative of a result-code entry (split at ",", "\" and "|").
  static bool matchesEntry(const std::string &entry, const std::string &line);

  std::string lastLine;     // the line the last waitResult read
  int32_t connectStart = 0; // time of day in hundredths
  std::string connectStartText;
  bool offHook = false; // taken off hook by setHook

private:
  core::Services &services_;
  const core::Settings &settings_;
  SerialPort &port_;
  screen::StatusLine *status_;
  core::ActivityLog *log_;
  int column_ = 0, row_ = 0; // where the current waitResult shows its texts

  void waitMs(int ms);
  void show(const std::string &text);
  int act(int code);
};

} // namespace serial
