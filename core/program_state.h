// The process-wide state that every layer reads or sets: the exit request and code, the modes
// (host mode, a running script), the start-up actions still to come, and the line settings in
// force. One per Program; the layers hold a reference to it.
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

struct ProgramState {
  bool exitRequested = false; // the main loop ends
  int exitCode = 0;           // the process exit code (DOS errorlevel)
  bool startupPending = true; // the key reader still has start-up actions to inject
  bool hostModeActive = false;
  bool scriptRunning = false;
  bool hostModeBuilt = true; // false in the terminal-only edition
  std::string titleWord;     // "QK Kivra - " or "QKO Kivra - "
  LineSettings line;
};

} // namespace core
