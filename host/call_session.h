// One call, from the answer to the hang-up: the first screens (system ID, the ANSI question, the
// welcome), the caller's name and its confirmation, then the main menu's command loop until he
// says goodbye or a status ends the call, and the logoff. Until user records and passwords are
// checked, a confirmed name is logged on with a default session time.
//
// Host mode builds one of each for the program's run, beside the schedule and the counters:
//   host::Caller caller(channel, services,
//                       host::CallerSetup::from(settings, options.sysopTimeLimit),
//                       &activityLog, &schedule);
//   host::CallSession session(caller, services, settings, &activityLog, counters, &nodeStatus);
// and for each answered call sets session.connectSpeed (and callerAddress) and calls
// session.takeCall(false) (true for the sysop's local logon).
#pragma once

#include <string>

#include "host/bulletins.h"
#include "host/call_taker.h"
#include "host/console.h"
#include "host/logon.h"
#include "host/files.h"
#include "host/messages.h"
#include "host/net_mail.h"
#include "host/doors.h"
#include "host/page.h"
#include "host/quest.h"

namespace child {
struct DoorData;
}
namespace screen {
class StatusLine;
}
namespace core {
class ActivityLog;
class NodeStatus;
class Services;
struct Settings;
} // namespace core

namespace host {

class Caller;

// The host's counts, shown on the waiting screen and kept across restarts in UPSINCE.BBS.
struct HostCounters {
  int calls = 0;    // completed logons
  int mailRuns = 0; // crash-mail systems answered
};

class CallSession : public CallTaker, public ConsoleSession, public CallerStatusLine {
public:
  static constexpr int kDefaultSessionMinutes = 60;
  static constexpr size_t kMaxName = 30;

  // node: this node's PID_FILE.BBS record (none when null).
  CallSession(Caller &caller, core::Services &services, const core::Settings &settings,
              core::ActivityLog *log, HostCounters &counters, core::NodeStatus *node = nullptr);

  int takeCall(bool localLogon) override;
  // The door runner's restart (call_resume.cpp): what QKDOOR.DAT carries of the call, and the
  // call taken up again after the restart, the logon steps skipped: after one of the logon
  // doors (fromLogonDoor) with the mail check, otherwise at the main menu.
  void saveForDoor(child::DoorData &d);
  int resumeCall(const child::DoorData &d, bool fromLogonDoor);

  // The sysop's console on the call in progress (host/console_session.cpp).
  void changeClass(const ClassChange &change) override;
  void resetConnectTime() override;
  int sysopShell() override;
  // The status line's caller field: his name with his city, or that he has paged the sysop,
  // and his time on line as HH:MM (host/console_session.cpp).
  void refresh() override;
  screen::StatusLine *localStatus = nullptr; // set by the host's wiring (none: nothing drawn)

  // Set by the waiting loop before a call: the connection's speed as CONNECT gave it.
  std::string connectSpeed;
  std::string callerAddress; // where a telnet caller comes from (failed logons count by it)
  long portSpeed = 0;        // the port's own speed (the statistics' DTE line)
  int sessionMinutes = kDefaultSessionMinutes;
  // The personal-mail check after the logon: asked at all (no -M), and what an empty answer
  // means (yes, unless -MN).
  bool mailCheck = true;
  bool mailCheckDefaultYes = true;

  // --- the session ---
  std::string callerName; // first name, blank, last name
  std::string city;
  char classLetter = ' '; // blank: no class
  bool expert = false;    // the main menu file is not shown
  std::string fileSectionName, messageAreaName;
  // The file commands; host mode fills in the caller's class, the line's speed and the
  // transfers.
  Files &files() { return files_; }
  // Who dials a caller back (none: call-backs cannot be made).
  void setCallBackDialler(CallBackDialler *dialler) { logon_.dialler = dialler; }

private:
  struct MenuCommand {
    char key;
    int (CallSession::*run)(const std::string &answer);
  };
  static const MenuCommand kMenu[];

  int logon(bool localLogon);
  int askAnsi();
  int askName();
  int commandLoop();
  void refreshAreaNames();
  int dispatch(const std::string &answer);
  void logoff();
  std::string home(const std::string &name) const;
  void logNote(const std::string &text);
  void setNode(int code, const std::string &text);

  // Main-menu commands.
  int help(const std::string &);
  int goodbye(const std::string &);
  int toggleNonStop(const std::string &);
  int version(const std::string &);
  int toggleExpert(const std::string &);
  int statistics(const std::string &);
  int invalid(const std::string &answer);
  int fileCommand(const std::string &answer);
  int readMessages(const std::string &);
  int enterMessage(const std::string &);
  int killMessages(const std::string &);
  int mailSysop(const std::string &);
  Messages &messages();
  void startMessages(bool localLogon);
  int mailCheckAtLogon();
  int changeArea(const std::string &);
  int unjoinArea(const std::string &);
  int bulletinMenu(const std::string &);
  int questionnaires(const std::string &);
  int pageSysop(const std::string &);
  int openDoor(const std::string &);
  int dosShell(const std::string &);

  Caller &caller_;
  core::Services &services_;
  const core::Settings &settings_;
  core::ActivityLog *log_;
  HostCounters &counters_;
  core::NodeStatus *node_;
  Logon logon_;
  Messages messages_;
  std::string startDirectory_; // the file section goes back here at logoff
  bool loggedOn_ = false;
  bool saidGoodbye_ = false;
  int64_t logonMs_ = 0;
  Files files_;
  Bulletins bulletins_;
  Quest quest_;

public:
  // The sysop's page; its console and office hours are set by the host's wiring (without a
  // console the sysop is not available).
  Page page;
  // The doors; the host's wiring gives them their runner (without one doors are not available).
  Doors doors;
  // Net mail's destinations and credits; the host's wiring gives it the schedule (the own net).
  NetMail netMail{caller_, services_, log_};
};

} // namespace host
