// Host mode's waiting side: entering and leaving, the waiting screen and its keys, the modem
// made ready to answer, rings counted (or timed, in ring-back mode) until the call is answered,
// the table of scheduled events with its pre-event wait, and the hand-over of each answered
// caller to the CallTaker. Intervals (the ring clock, the initialisation clock) run on the
// clock's monotonic milliseconds; times of day come from the wall clock. A step blocks in the
// clock's wait while nothing happens.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "core/mode.h"
#include "host/call_session.h"
#include "host/schedule.h"
#include "platform/key_code.h"

namespace child {
class Child;
}
namespace core {
class ActivityLog;
class ModeTable;
class NodeStatus;
class Services;
struct Options;
struct ProgramState;
struct Settings;
} // namespace core
namespace screen {
class Keyboard;
class Screen;
class StatusLine;
class Window;
} // namespace screen
namespace serial {
class Modem;
class SerialPort;
} // namespace serial

namespace host {

class CallTaker;

struct HostParts {
  core::Services &services;
  core::Settings &settings;
  const core::Options &options;
  core::ProgramState &state;
  screen::Screen &screen;
  screen::Window &windows;
  screen::StatusLine &status;
  screen::Keyboard &keyboard;
  serial::SerialPort &port;
  serial::Modem &modem;
  core::ActivityLog &log;
  core::NodeStatus &nodeStatus;
  core::ModeTable &modes; // host mode leaves itself by switching back to the terminal
  CallTaker &calls;
  HostCounters &counters; // the call taker counts the logons
  child::Child *child = nullptr; // event programs and OUTCALL's command; none: they cannot run
};

class HostMode : public core::Mode {
public:
  // The node status record while host mode waits.
  static constexpr int16_t kNodeHostMode = 1;
  static constexpr int64_t kRingGiveUpMs = 50000; // ringing without a connection
  static constexpr int64_t kInitGiveUpMs = 7000;  // no "OK" after the initialisation
  static constexpr int kPreEventSeconds = 300;
  // Events that ran, with the moment they ran, so that a restart inside the same window does
  // not run a window event again.
  static constexpr const char *kEventsRunFile = "EVENTRUN.BBS";

  explicit HostMode(HostParts parts);

  // Whether host mode may be entered now; false (with the "Cannot" message) while a connection
  // is up or host mode is on already.
  bool mayEnter();
  // The mode table switches to host mode (enter) and away from it (leave).
  void enter() override;
  void leave() override;
  // One turn: a pass of the waiting loop, blocking until something happens, or a call.
  void step() override;
  bool active() const { return active_; }

  // A stop from outside (SIGTERM): the call in progress ends, host mode is left and the
  // program ends with exit code 0.
  void terminate();

  // Since when host mode runs (kept across a restart in UPSINCE.BBS, with the counters).
  std::string upSince;
  // SYSOP.BBS: the page greeting, the new caller's city question, the sysop's name.
  std::string sysopGreeting = ", here is the SYSOP.";
  std::string cityQuestion = "What city %& state are you calling from[?]";
  std::string sysopName = "Sysop";
  Schedule schedule;
  bool terminateAfterCaller = false;
  // After a restart through the door machinery that asks for it: the first event check ends
  // the program with exit code 255.
  bool exitAtFirstCheck = false;
  // The next event as last computed.
  Schedule::Next next;

  // Whether the ring that just came is answered (the answer string is sent): the ring count
  // to answer, or in ring-back mode an interval inside the window. Exposed for the tables.
  int ringCount() const { return rings_; }

private:
  enum class Outcome { None, Leave, Connected, Restart, LocalLogon };

  void readUpSince();
  void makePasswordFile();
  void readSysopFile();
  void loadSchedule();
  void computeNext();
  bool spent(const std::string &line);
  void markRun(const std::string &line);

  void beginCycle(bool openWindow);
  void drawWaitingScreen();
  void drawKeys();
  void showLine24(const std::string &text);
  void closeWaitingWindow();
  void pass();
  Outcome handleKey(const platform::KeyCode &key);
  Outcome eventCheck();
  Outcome preEventWait();
  Outcome runEvent();
  void onRing();
  void onResult(int code);
  void takeCall(bool local);
  void finish(); // back to the terminal (Esc, an event)
  void showSchedule();
  int64_t nextWakeMs() const;

  HostParts p_;
  bool active_ = false;
  bool cycleOpen_ = false;
  bool windowOpen_ = false;
  bool initialised_ = false;
  int64_t initSentMs_ = 0;
  int rings_ = 0;
  bool ringSeen_ = false;
  int64_t firstRingMs_ = 0;
  int64_t lastRingMs_ = 0;
  int64_t lastEventCheckMs_ = -1000000;
  bool quit_ = false;
  bool terminate_ = false;
  bool firstCheckDone_ = false;
  bool firstEntry_ = true;
  std::map<std::string, int64_t> eventsRun_; // event line -> wall seconds it ran
};

} // namespace host
