// The process-wide state that every layer reads or sets: the exit request and code, the mode
// the program is in (terminal, script, host) and the flags that follow from it, the start-up
// actions still to come, and the line settings in force. One per Program; it is the one owner
// of the mode: the layers hold a reference to it and read it, none keeps a copy.
#pragma once

#include <string>

namespace core {

// The line settings currently in force (the dialer, Alt-S and the transfers change them
// without saving them).
struct LineSettings {
  int port = 1;
  long speed = 1200;
  int parity = 0; // 0 none, 1 even, 2 odd, 3 mark
  int dataBits = 8;
  int stopBits = 1;
  long connectSpeed = 1200;
};

// Who has the program: the online terminal, a running script (with the online screen under
// it), or host mode answering callers. The Program switches it; everything else reads it.
enum class ProgramMode { Terminal, Script, Host };
inline constexpr int kProgramModes = 3;

struct ProgramState {
  bool exitRequested = false; // the main loop ends
  int exitCode = 0;           // the process exit code (DOS errorlevel)
  bool startupPending = true; // the key reader still has start-up actions to inject
  ProgramMode mode = ProgramMode::Terminal;
  bool hostModeBuilt = true; // false in the terminal-only edition
  std::string titleWord;     // "QK Kivra - " or "QKO Kivra - "
  LineSettings line;

  // Host mode: callers are answered, alarms are silent, a received CR brings a line feed.
  bool hostMode() const { return mode == ProgramMode::Host; }
  // A script is running ("SCR" on the status line; Alt-X ends it and the program at once).
  bool scriptRunning() const { return mode == ProgramMode::Script; }
};

} // namespace core
