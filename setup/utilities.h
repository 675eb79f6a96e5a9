// The file and directory utilities of the terminal's command keys: disk directory (Alt-L),
// change directory (Alt-N), copy (Alt-Y), view (Alt-V), print (Alt-P), kill (Alt-K), ASCII
// transmit (Alt-A, also run by scripts with a file name) and the time report (Alt-U). Each opens
// its window, asks through the line editor (Esc or an empty answer cancels) and closes again.
// Only ordinary files are read: a FIFO or a device would never end.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace core {
class Services;
class TextReader;
struct Settings;
struct ProgramState;
} // namespace core
namespace platform {
class Printer;
}
namespace screen {
class Screen;
class Window;
class Keyboard;
} // namespace screen
namespace serial {
class SerialPort;
}
namespace terminal {
class Terminal;
}

namespace setup {

// The Program's parts the utilities work with. No printer: printing says so.
struct UtilityParts {
  core::Services &services;
  core::Settings &settings;
  core::ProgramState &state;
  screen::Screen &screen;
  screen::Window &windows;
  screen::Keyboard &keyboard;
  serial::SerialPort &port;
  terminal::Terminal &terminal;
  platform::Printer *printer = nullptr;
};

// The pacing character of ASCII transmit: the first character of PC, "|" or "CR" for CR, "LF"
// for LF; none when PC is empty.
std::optional<uint8_t> pacingCharacter(const std::string &pc);
// The end of a transmitted line: CR LF in host mode; otherwise CR when EL holds "CR", then LF
// when it holds "LF"; LF when it holds neither.
std::string lineEnd(const std::string &el, bool hostMode);
// A duration in hundredths as "%2d:%02d.%02d" (hours, minutes, seconds), with no hour-24 rule.
std::string durationText(int32_t hundredths);

class Utilities {
public:
  static constexpr size_t kNameWidth = 40;
  static constexpr int kViewFirstPage = 21; // lines before the first " <<< MORE >>> "
  static constexpr int kViewPage = 16;      // lines between the later ones
  static constexpr size_t kViewLineMax = 255, kViewColumns = 77;

  // sessionStart: the time of day (hundredths) the program started.
  Utilities(const UtilityParts &parts, int32_t sessionStart);

  // Bind the commands into the terminal's key table.
  void bindKeys();

  void diskDirectory();   // Alt-L
  void changeDirectory(); // Alt-N
  void copyFile();        // Alt-Y
  void viewFile();        // Alt-V
  void printFile();       // Alt-P
  void killFile();        // Alt-K
  void timeReport();      // Alt-U
  // Alt-A with an empty name asks for the file; a script gives one. True when the file was
  // sent to its end.
  bool transmitAsciiFile(const std::string &name = {});

  // " Enter Filename: ": an ordinary file opened for reading, asked again after a failure, or
  // nothing when the user cancels. shownName receives the name as typed.
  std::unique_ptr<core::TextReader> askFileName(std::string &shownName);

private:
  UtilityParts p_;
  int32_t sessionStart_;

  // The file opened for reading when it is an ordinary file; the failure reported otherwise.
  std::unique_ptr<core::TextReader> openOrdinary(const std::string &name);
  std::string hundredthsAsClock(int32_t hundredths) const;
  // ASCII transmit's pieces (utilities_ascii.cpp).
  bool sendLines(core::TextReader &reader);
  bool waitQueued(int atMost);
  bool waitEchoOf(uint8_t pacing);
  void showReceivedUntilQuiet();
  void showReceived(uint8_t c);
  bool pause(int ms);
};

} // namespace setup
