// The door menu (command O): QKDOORS.BBS and its sub-menus QKDOOR-x.BBS, the door list
// QKDDIR.BBS (line n: access column and description of door n, as the area lists have them),
// and the doors themselves: batch files QKDOORn.BAT (QKDORn.BAT from 100) run for the caller
// with the console word, the COM port number and the answer to the door's question as separate
// arguments, never pasted into a command line. The running itself is the DoorRunner's.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace core {
class ActivityLog;
class Services;
} // namespace core

namespace host {

class Caller;

// A door as it is handed to the child machinery.
struct DoorLaunch {
  int kind = 1;                  // 1 a caller's door or shell, 2 event, 3 logon, 11 console
  std::string batch;             // the batch file's DOS path (home directory)
  std::vector<std::string> args; // console word, COM port number, [parameter]
  bool spawn = true;             // false: through the door runner (the program is restarted)
  int64_t deadlineMs = 0;        // the caller's time ends here: a door still running is stopped
  bool onLine = false;           // an event-type door that talks on the line (crash mail)
};

class DoorRunner {
public:
  virtual ~DoorRunner() = default;
  // Runs the door and returns when it has ended (a spawn), or hands the machine to the door
  // runner (returns only when that could not be started). The exit code, or -1.
  virtual int run(const DoorLaunch &door) = 0;
};

class Doors {
public:
  static constexpr int kMaxDoor = 999;
  static constexpr int kSelection = 5;
  static constexpr int kQuestion = 60;

  Doors(Caller &caller, core::Services &services, core::ActivityLog *log);

  // --- set by the session and the host's wiring ---
  DoorRunner *runner = nullptr; // none: doors are not available
  bool mayOpen = true;          // the caller's class has DR
  char accessLevel = ' ';       // the caller's class letter
  bool sysop = false;           // the caller has SY
  int comPort = 1;
  bool menuDoorsByRunner = false;                    // start-up switch D
  bool namedDoorsByRunner = false;                   // start-up switch L (logon and logoff doors)
  bool mayShell = false;                             // the caller's class has SH
  bool shellBySpawn = false;                         // start-up switch S
  std::function<void(const std::string &)> activity; // the node's activity text
  long portBps = 0;                                  // the port's speed, for the crash door

  // The caller's rights at logon: DR, SH and SY of his class; the sysop at the local keyboard
  // (a local logon) has them all.
  void forCaller(const std::string &permissions, char level, bool localLogon);
  // The doors a call runs by itself: after the logon bulletins QKNLOGON for a new caller, then
  // QKLOGON (kind 3); at logoff QKNLOGOF for a new caller, then QKLOGOFF (kind 2); for a
  // crash-mail system QKCRASH (kind 2) with "port speed:connect speed".
  int logonDoors(bool newCaller);
  void logoffDoors(bool newCaller);
  void crashDoor(long connectBps);

  // Empty name: the door menu. A name (QKLOGON, QKNLOGON, QKLOGOFF, ...): that batch file when
  // it exists in the home directory.
  int open(int kind, const std::string &name, const std::string &parameter = {});

  // The DOS shell (QKDOOR.BAT): for a caller with SH (command S), or from the sysop's console.
  int shell(bool fromConsole);

private:
  int menu();
  int runDoor(int number, bool forceSpawn, const std::string &parameter);
  int launch(int kind, const std::string &batch, const std::string &parameter, bool spawn,
             bool onLine = false);
  void logNote(const std::string &text);

  Caller &caller_;
  core::Services &services_;
  core::ActivityLog *log_;
};

} // namespace host
