// Child programs as the program runs them: the state put away before a child and brought back
// after it (the port stopped and reopened, the screen saved and restored byte for byte, the
// status line redrawn), a spawn through the command processor or of a program with its own
// arguments, the door runner that hands the session over and the restart that takes it back,
// and the terminal's commands: the shell (Alt-1), Execute DOS Command (Alt-=) and Exec Port
// (Shift-F11).
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "child/door_data.h"
#include "core/context.h"
#include "platform/console.h"
#include "platform/process.h"
#include "screen/ui_context.h"

namespace serial {
class SerialPort;
}

namespace child {

// Who started the child; a caller's door or shell (1, 3, and 11 from the sysop's console) runs
// "remote" while a caller is online.
enum Kind : int {
  kExecPort = 0,
  kCallerDoor = 1,
  kEvent = 2,
  kLogonDoor = 3,
  kTransfer = 4,
  kFromConsole = 10,
};

struct SpawnOptions {
  // Terminal: the user's terminal; Line: the line on standard input and output (external
  // protocols, doors); Quiet: no input, its output shown on the program's screen.
  platform::ChildIo io = platform::ChildIo::Terminal;
  // Terminal: after the child, " Strike any key..." on the terminal before the screen comes back.
  bool pause = false;
  // A child still running at this moment (the Clock's scale) is stopped: a caller's door may not
  // outlive his time.
  int64_t deadlineMs = platform::kNever;
};

// What the other layers do around a child and across the door runner's restart, given to the
// Child once when it is built. The Program answers with capture and the terminal's call; host
// mode adds the user record, the message base and the caller's session.
class ChildLinks {
public:
  virtual ~ChildLinks() = default;
  // Before and after every child: what is closed and reopened around it (the capture file; in
  // host mode the user record and message base).
  virtual void beforeChild() = 0;
  virtual void afterChild() = 0;
  // What the other layers add to QKDOOR.DAT for the door runner, and after the restart what
  // they take back from it (kind: the door data's kind).
  virtual void fillDoorData(DoorData &d) = 0;
  virtual void resumeSession(const DoorData &d, int kind) = 0;
  // A caller who is not resumed: the line reset, state cleared.
  virtual void endSession() = 0;
  virtual void clearSessionTotals() = 0;
};

class Child {
public:
  static constexpr int kNotStarted = -1;
  static constexpr int kCommandLength = 77; // Execute DOS Command
  static constexpr int kNameLength = 50;    // Exec Port

  // links: none in a bench of the child programs alone (nothing done around them).
  Child(const core::Context &core, const screen::UiContext &ui, platform::Console &console,
        serial::SerialPort &port, platform::Process &process, ChildLinks *links = nullptr);
  ~Child();
  Child(const Child &) = delete;
  Child &operator=(const Child &) = delete;

  // --- what the layers above set ---
  // Variables every child gets (PROMPT for command shells).
  std::map<std::string, std::string> environment;
  // The script's prepared program and arguments, run by the command line ".spawn".
  std::string preparedProgram;
  std::vector<std::string> preparedArgs;
  // Host mode: a caller is online (remote children, the state code).
  bool callerOnline = false;
  // Cable mode (-C, or brought back by a restart) for the state code; a forced carrier (FC)
  // alone is not cable mode.
  bool cableMode = false;
  // The capture state for the state code, and the capture file closed and reopened around a
  // child (its position kept by its owner).
  int captureState = 0;
  // The door runner: the program it is to start again (in the home directory).
  std::string restartProgram = "QK1501A.EXE";

  // --- Child:: operations ---
  void saveState();
  void restoreState();
  // Run commandLine through the command processor (empty: an interactive shell), or the
  // prepared program when it is ".spawn". The exit code, or kNotStarted.
  int spawn(int kind, const std::string &commandLine, SpawnOptions options = {});
  // Run a program with its arguments, never through a shell. A bare name is found as DOS would
  // find it: NAME or NAME.BAT in the current directory, then in the home directory (both
  // case-insensitively), then on PATH; a .BAT file runs as a shell script.
  int spawnProgram(int kind, const std::string &program, const std::vector<std::string> &args,
                   SpawnOptions options = {});
  // The Linux path of NAME.BAT in the home directory (found case-insensitively), or empty.
  std::string findBatch(const std::string &name);
  // Write QKDOOR.DAT and put the door runner in place of the program. Returns only when nothing
  // was started: the name was not given (kind 0, Esc) or the door runner could not be run.
  void runDoor(int kind, const std::string &commandLine);
  // After a restart with -E: read QKDOOR.DAT back. True when there was nothing to restore.
  bool restoreSession(const std::string &restartLetters);

  // --- the terminal's commands ---
  void shell();          // Alt-1
  void executeCommand(); // Alt-=
  void execPort();       // Shift-F11

  bool remote(int kind) const;
  std::string stateCode(int kind) const;
  std::string doorRunnerPath();
  // What the last spawn's start failure was (StartError::None when it started).
  platform::StartError lastError() const { return lastError_; }
  // Whether the last child run was stopped with Esc (rather than ending by itself, failed or
  // not): a script's transfer tells a cancel from a failure by it.
  bool stoppedByUser() const { return stoppedByUser_; }
  // The last restoreSession's data, when QKDOOR.DAT was there.
  const std::optional<DoorData> &doorData() const { return doorData_; }

private:
  struct Saved {
    platform::CellGrid grid;
    int left, top, right, bottom;
    int fg, bg, col, row;
    platform::CursorShape shape;
    bool portWasOpen;
    long connectBps;
    bool stripBit7;
    bool logPrinter;
  };
  core::Context core_;
  screen::UiContext ui_;
  platform::Console &console_;
  serial::SerialPort &port_;
  platform::Process &process_;
  ChildLinks *links_;
  std::optional<Saved> saved_;
  std::string lineInput_; // what the receive ring held when the port was stopped
  platform::StartError lastError_ = platform::StartError::None;
  bool stoppedByUser_ = false;
  std::optional<DoorData> doorData_;

  int run(int kind, platform::ChildSpec spec, SpawnOptions options);
  int runWithScreenSaved(int kind, const platform::ChildSpec &spec, SpawnOptions options);
  void lineEnvironment(platform::ChildSpec &spec, bool inherit);
  void reportFailure(platform::StartError error);
  void showMessages(const std::string &text);
  std::string findProgram(const std::string &name, bool &script);
};

} // namespace child
