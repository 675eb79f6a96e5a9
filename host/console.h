// The sysop's console while a caller is on line: every local key the caller's line reader takes
// comes here first. Control keys are the sysop's commands (the schedule, the log printer, the
// caller's class, chat, his connect time, the schedule reloaded, terminate after caller, the
// caller thrown off, chat ended), Alt-H lists them, Alt-W clears the screen, Alt-1 and Alt-=
// give the sysop a shell; the terminal's Alt keys run only where they cannot touch the caller's
// line (no dialing, no line settings, no transfers). Any other key is typed for the caller.
// The console's own texts go to the local screen only, and the cursor comes back afterwards.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "host/caller.h"
#include "host/page.h"
#include "platform/key_code.h"

namespace core {
class ActivityLog;
class Channel;
class Services;
struct Settings;
} // namespace core
namespace screen {
class Screen;
class Window;
} // namespace screen

namespace host {

class Schedule;

// A CLASS line of QKPASSWD.BBS as the sysop's class change takes it over.
struct ClassChange {
  char level = ' ';
  std::string authorization; // the rest of the line after "CLASS"
  std::string timeLimit;     // HH:MM; "99:60" without a bracketed word
  std::string uploadPath;    // the bracketed word's, else the download directory
  int dailyMinutes = 1440;   // the class's minutes a day
};

// What the console changes in the call in progress (the call session answers).
class ConsoleSession {
public:
  virtual ~ConsoleSession() = default;
  // The caller takes the class over; his user record keeps the new access level.
  virtual void changeClass(const ClassChange &change) = 0;
  // The connect time starts again from zero (what was used so far goes into his record).
  virtual void resetConnectTime() = 0;
  // The sysop's DOS shell while the caller waits; the caller's status.
  virtual int sysopShell() = 0;
};

struct ConsoleParts {
  Caller &caller;
  core::Channel &channel;
  core::Services &services;
  const core::Settings &settings;
  screen::Screen &screen;
  screen::Window &windows;
  core::ActivityLog &log;
  Schedule &schedule;         // reloaded by Ctrl-S
  bool &terminateAfterCaller; // host mode's switch, flipped by Ctrl-T
  ConsoleSession &session;
  // Runs the terminal command bound to an extended key (none: such keys do nothing).
  std::function<void(uint8_t scan)> terminalCommand;
};

class Console : public ConsoleKeys, public SysopConsole {
public:
  static constexpr size_t kChatLine = 79;
  static constexpr int64_t kKeyWaitMs = 60000; // one turn of a wait for the sysop's key

  explicit Console(ConsoleParts parts);

  std::optional<platform::KeyCode> sysopKey(platform::KeyCode key) override;
  // Chat started by the sysop (Ctrl-P); the caller's status.
  int sysopChat();

  // --- the page (SysopConsole) ---
  void note(const std::string &text) override;
  bool ring(bool sound, int ms) override;
  int chat() override;

  // Whether the terminal command of an extended key may run while a caller is on line: none
  // that dials, changes the line or its settings, transfers, or ends the program.
  static bool allowedOnLine(uint8_t scan);
  // A QKPASSWD.BBS line as a class to take over; nothing when it is no CLASS line.
  static std::optional<ClassChange> classOf(const std::string &line,
                                            const std::string &downloadPath);

private:
  bool command(uint8_t key); // a control key; false when it is none of the console's
  void showSchedule();
  void toggleLogPrinter();
  void changeClass();
  void resetTime();
  void reloadSchedule();
  void toggleTerminate();
  void dumpCaller();
  void showHelp();
  void show(const std::string &text);
  std::optional<platform::KeyCode> waitKey();
  std::string readAnswer(size_t maxLen);
  int chatLoop();

  ConsoleParts p_;
};

} // namespace host
