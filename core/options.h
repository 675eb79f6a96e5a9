// The command line as the program reads it: at most 40 arguments, each copied (61 characters at
// most) and upper-cased; "-" and "/" are the same; -E takes positions 2 to 7 wherever it stands.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace core {

struct Options {
  static constexpr int kMaxArgs = 40;
  std::vector<std::string> args; // the examined arguments, program name first

  int selectedPort = 0;                   // last -1..-4
  std::array<uint16_t, 4> portBase{};     // $hhhh per port; 0 = unchanged
  bool cableMode = false;                 // -C
  bool keepDtr = false;                   // -D
  bool captureAtStart = false;            // -K
  int alarmPitch = 660;                   // -Ld
  bool mailCheck1 = false, mailCheck2 = true; // -M, -MN
  bool logPrinter = false;                // -P
  bool quiet = false;                     // -Q
  int ringInterval = 2;                   // -Rn
  bool ringBack = false;                  // -RBa,b
  int ringBackFrom = 0, ringBackTo = 0;
  bool pageWhileQuiet = false;            // -S
  int sysopTimeLimit = 10;                // -Tn
  bool restartOnEvent = true, doorFlag = true, noOverlay = true, logonScript = true; // -V
  bool dosShellFlag = false;              // toggled by -VS
  bool openDirectoryAtStart = true;
  std::string startupScript;              // a bare argument

  // -E restart
  bool restarted = false;
  long restartSpeed = 0;
  int restartParity = 0, restartDataBits = 8, restartStopBits = 1;
  std::string restartLetters = std::string(19, 'A');
  long restartConnectSpeed = 0;
  int argCountGiven = 0; // how many arguments the process received (program name included)

  bool restartedIntoHost() const { return restarted && restartLetters[0] == 'X'; }
  int restartLetter(int n) const { return restartLetters[n - 1] - 'A'; } // n is 1-based
};

// Read the argument vector (argv[0] included).
Options ParseOptions(int argc, const char *const *argv);

} // namespace core
