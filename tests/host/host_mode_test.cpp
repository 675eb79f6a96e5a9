// Host mode's waiting side on the virtual clock: a scripted modem that answers "OK" to every
// command and delivers results at set moments, and a call taker that records the calls handed
// to it. Rings to answer and ring-back, the ring and initialisation clocks (monotonic, so a
// jump of the wall clock does not break them), events due, the pre-event wait, QUIT's exit
// code, a window event after a restart, and the files host mode makes on entry.
#include "host/host_mode.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/activity_log.h"
#include "core/mode.h"
#include "core/node_status.h"
#include "tests/support/test_status_watch.h"
#include "core/options.h"
#include "core/program_state.h"
#include "core/services.h"
#include "core/settings.h"
#include "host/call_taker.h"
#include "host/password_file.h"
#include "platform/headless_console.h"
#include "platform/posix/posix_dos_fs.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "screen/status_line.h"
#include "screen/window.h"
#include "serial/modem.h"
#include "serial/serial_port.h"
#include "tests/core/temp_dir.h"
#include "tests/support/limited_dos_fs.h"
#include "tests/support/virtual_clock.h"

namespace host {
namespace {

// The modem: every command line ending in CR is recorded with its moment and answered "OK"
// (unless silent); results the test schedules arrive at their moment. ATA connects after a
// second when connectOnAnswer is set; a DTR drop ends the call.
class ScriptedModem : public platform::Line {
public:
  struct Command {
    std::string text;
    int64_t atMs;
  };
  explicit ScriptedModem(VirtualClock &clock) : clock_(clock) {}

  VirtualClock &clock_;
  std::vector<Command> commands;
  std::multimap<int64_t, std::string> due;
  bool silent = false;
  bool connectOnAnswer = false;
  bool up = false;
  int dtrDrops = 0;
  std::string typing;

  void at(int64_t ms, const std::string &result) { due.emplace(ms, "\r\n" + result + "\r\n"); }
  std::vector<int64_t> sent(const std::string &prefix) const {
    std::vector<int64_t> out;
    for (const Command &c : commands)
      if (c.text.rfind(prefix, 0) == 0)
        out.push_back(c.atMs);
    return out;
  }

  long read(uint8_t *buf, size_t max) override {
    size_t n = 0;
    while (n < max && !due.empty() && due.begin()->first <= clock_.nowMs()) {
      std::string &text = due.begin()->second;
      if (text.find("CONNECT") != std::string::npos)
        up = true;
      size_t k = std::min(max - n, text.size());
      std::copy(text.begin(), text.begin() + long(k), buf + n);
      n += k;
      text.erase(0, k);
      if (text.empty())
        due.erase(due.begin());
    }
    return long(n);
  }
  long write(const uint8_t *buf, size_t len) override {
    for (size_t i = 0; i < len; ++i) {
      if (buf[i] != 13) {
        typing += char(buf[i]);
        continue;
      }
      if (up) {
        typing.clear();
        continue;
      }
      commands.push_back({typing, clock_.nowMs()});
      if (typing.rfind("AT", 0) == 0 && !silent)
        at(clock_.nowMs() + 50, "OK");
      if (typing.rfind("ATA", 0) == 0 && connectOnAnswer)
        at(clock_.nowMs() + 1000, "CONNECT 2400");
      typing.clear();
    }
    return long(len);
  }
  bool writable() override { return true; }
  bool inputPending() const override {
    return !due.empty() && due.begin()->first <= clock_.nowMs();
  }
  int64_t nextEventMs() const override { return due.empty() ? platform::kNever : due.begin()->first; }
  bool setSpeed(long) override { return true; }
  bool setFormat(int, int, int) override { return true; }
  void setDtr(bool on) override {
    if (!on) {
      ++dtrDrops;
      up = false;
    }
  }
  void setRts(bool) override {}
  void sendBreak(int) override {}
  bool carrier() override { return up; }
  bool cts() override { return true; }
  std::string name() const override { return "scripted modem"; }
  int descriptor() const override { return -1; }
};

class RecordingCalls : public CallTaker {
public:
  struct Call {
    bool local;
    int64_t atMs;
  };
  RecordingCalls(VirtualClock &clock, ScriptedModem &modem, HostCounters &counters)
      : clock_(clock), modem_(modem), counters_(counters) {}
  int takeCall(bool localLogon) override {
    calls.push_back({localLogon, clock_.nowMs()});
    if (!localLogon)
      ++counters_.calls; // the caller logs on
    if (during)
      during();
    modem_.up = false; // the caller says goodbye and hangs up
    return 0;
  }
  std::vector<Call> calls;
  std::function<void()> during;

private:
  VirtualClock &clock_;
  ScriptedModem &modem_;
  HostCounters &counters_;
};

// Keys typed, and looks at the screen, at set moments.
class TimedKeys : public platform::Waitable {
public:
  TimedKeys(VirtualClock &clock, platform::HeadlessConsole &console)
      : clock_(clock), console_(console) {}
  void at(int64_t ms, platform::KeyCode key) {
    actions_.emplace(ms, [this, key] { console_.pushKey(key); });
  }
  void at(int64_t ms, std::function<void()> look) { actions_.emplace(ms, std::move(look)); }
  int64_t nextEventMs() const override {
    return actions_.empty() ? platform::kNever : actions_.begin()->first;
  }
  void service() override {
    while (!actions_.empty() && actions_.begin()->first <= clock_.nowMs()) {
      auto action = std::move(actions_.begin()->second);
      actions_.erase(actions_.begin());
      action();
    }
  }

private:
  VirtualClock &clock_;
  platform::HeadlessConsole &console_;
  std::multimap<int64_t, std::function<void()>> actions_;
};

class HostModeTest : public ::testing::Test {
protected:
  TempDir dir;
  VirtualClock clock{1, {2026, 6, 15, 12, 0, 0, 0, 1}};
  LimitedDosFs fs{dir.path()}; // real files; a full disk when a test asks
  core::ProgramState state;
  core::Services services{clock, fs, nullptr, &state};
  core::Settings settings;
  core::Options options;
  platform::HeadlessConsole console;
  screen::Screen screen{settings};
  TestStatusWatch watch;
  screen::StatusLine status{screen, services, settings, &watch};
  screen::Window windows{screen, services, &status};
  screen::Keyboard keyboard{console, services, screen, status};
  core::ActivityLog log{settings, services, nullptr};
  core::NodeStatus nodeStatus{settings, services};
  ScriptedModem line{clock};
  serial::SerialPort port{services, settings, &status, [this](int, std::string &) {
                            return std::unique_ptr<platform::Line>(new Forward(line));
                          }};
  serial::Modem modem{services, settings, port, &status, &log};
  HostCounters counters;
  RecordingCalls calls{clock, line, counters};
  std::map<HostMode *, std::unique_ptr<core::ModeTable>> tables; // one program's each
  TimedKeys keys{clock, console};

  // The port owns its line; the test keeps the modem.
  struct Forward : platform::Line {
    explicit Forward(ScriptedModem &m) : m(m) {}
    ScriptedModem &m;
    long read(uint8_t *b, size_t n) override { return m.read(b, n); }
    long write(const uint8_t *b, size_t n) override { return m.write(b, n); }
    bool writable() override { return true; }
    bool inputPending() const override { return m.inputPending(); }
    int64_t nextEventMs() const override { return m.nextEventMs(); }
    bool setSpeed(long s) override { return true; }
    bool setFormat(int, int, int) override { return true; }
    void setDtr(bool on) override { m.setDtr(on); }
    void setRts(bool) override {}
    void sendBreak(int) override {}
    bool carrier() override { return m.carrier(); }
    bool cts() override { return true; }
    std::string name() const override { return "scripted modem"; }
    int descriptor() const override { return -1; }
  };

  HostModeTest() {
    services.homeDirectory = dir.path();
    settings.LO = dir.path();
    settings.LG = "TRUE";
    services.hooks.print = [this](const std::string &text) { screen.puts(text); };
    services.hooks.keyHit = [this] { return keyboard.hit(); };
    services.hooks.readKey = [this] { return keyboard.waitKey(); };
    services.addWaitable(&console.input());
    services.addWaitable(&keys);
    watch.key = [this] { return keyboard.hit(); };
    watch.consume = [this] { keyboard.readKey(); };
    modem.screen = &screen;
    port.open(1, 2400, 1, 8, 0);
  }
  ~HostModeTest() override { log.close(); }

  // A host mode plugged into a mode table of its own, as in a program started afresh.
  std::unique_ptr<HostMode> makeHost() {
    auto table = std::make_unique<core::ModeTable>(state);
    auto host = std::make_unique<HostMode>(HostParts{services, settings, options, state, screen,
                                                     windows, status, keyboard, port, modem, log,
                                                     nodeStatus, *table, calls, counters, nullptr});
    table->plug(core::ProgramMode::Host, *host);
    tables[host.get()] = std::move(table);
    return host;
  }
  bool enter(HostMode &host) {
    if (!host.mayEnter())
      return false;
    tables.at(&host)->switchTo(core::ProgramMode::Host);
    return state.hostMode() && host.active();
  }
  void leave(HostMode &host) { tables.at(&host)->switchTo(core::ProgramMode::Terminal); }
  // Steps until the moment, or until host mode ends.
  void runUntil(HostMode &host, int64_t ms) {
    while (clock.nowMs() < ms && host.active() && !state.exitRequested)
      host.step();
  }
  bool screenShows(const std::string &text) const {
    for (int r = 1; r <= 25; ++r)
      if (screen.grid.rowText(r).find(text) != std::string::npos)
        return true;
    return false;
  }
  std::string logText() const { return dir.read("QK.LOG"); }
  void at(int h, int m, int s = 0) { clock.setWallTime({2026, 6, 15, h, m, s, 0, 1}); }
};

// When the modem is ready: the DTR drop and the initialisation string are through.
constexpr int64_t kReady = 6000;

struct RingCase {
  const char *name;
  int ringsToAnswer; // -Rn
  bool ringBack;
  int from, to;
  std::vector<int64_t> ringsAtMs;
  int answeredAfterRing; // 0: never answered
};

class RingTest : public HostModeTest, public ::testing::WithParamInterface<RingCase> {};

TEST_P(RingTest, AnswersAtTheRightRing) {
  const RingCase &c = GetParam();
  options.ringInterval = c.ringsToAnswer;
  options.ringBack = c.ringBack;
  options.ringBackFrom = c.from;
  options.ringBackTo = c.to;
  auto host = makeHost();
  ASSERT_TRUE(enter(*host));
  const int64_t start = kReady;
  for (int64_t t : c.ringsAtMs)
    line.at(start + t, "RING");
  runUntil(*host, start + c.ringsAtMs.back() + 3000);
  const std::vector<int64_t> answers = line.sent("ATA");
  if (c.answeredAfterRing == 0) {
    EXPECT_TRUE(answers.empty());
    return;
  }
  ASSERT_EQ(answers.size(), 1u);
  const int64_t ring = start + c.ringsAtMs[size_t(c.answeredAfterRing - 1)];
  EXPECT_GT(answers[0], ring);
  if (size_t(c.answeredAfterRing) < c.ringsAtMs.size()) {
    EXPECT_LT(answers[0], start + c.ringsAtMs[size_t(c.answeredAfterRing)]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rings, RingTest,
    ::testing::Values(RingCase{"SecondRingByDefault", 2, false, 0, 0, {0, 6000, 12000}, 2},
                      RingCase{"FirstRingWithR1", 1, false, 0, 0, {0}, 1},
                      RingCase{"FourRingsNeverReached", 5, false, 0, 0, {0, 6000, 12000, 18000}, 0},
                      // Ring-back 9-32: one call ringing every 6 seconds is never answered.
                      RingCase{"RingBackSteadyRinging", 2, true, 9, 32, {0, 6000, 12000}, 0},
                      // The call placed again 15 seconds after the last ring.
                      RingCase{"RingBackCalledAgain", 2, true, 9, 32, {0, 6000, 21000}, 3},
                      RingCase{"RingBackWindowEndsIncluded", 2, true, 9, 32, {0, 9000}, 2},
                      RingCase{"RingBackPastTheWindow", 2, true, 9, 32, {0, 33000}, 0},
                      // Four rings counted already: the fifth is not answered.
                      RingCase{"RingBackTooManyRings", 2, true, 9, 32, {0, 6000, 12000, 18000, 33000}, 0},
                      RingCase{"RingBackDefaultWindow", 2, true, 0, 0, {0, 6000, 16000}, 3}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(HostModeTest, RingingWithoutConnectionGivesUpAfterFiftySecondsAcrossMidnight) {
  at(23, 59, 30);
  options.ringInterval = 9; // never answered
  auto host = makeHost();
  ASSERT_TRUE(enter(*host));
  for (int64_t t = kReady; t <= kReady + 42000; t += 6000)
    line.at(t, "RING");
  // The wall clock passes midnight and is then set back an hour by its owner: the ring clock
  // runs on regardless.
  runUntil(*host, kReady + 26000);
  at(23, 30, 0);
  runUntil(*host, kReady + 45000);
  EXPECT_TRUE(line.sent("+++ATH").empty()) << "given up early";
  EXPECT_TRUE(screenShows("Ring interval is 6 seconds."));
  runUntil(*host, kReady + 70000);
  const std::vector<int64_t> hangUps = line.sent("+++ATH");
  ASSERT_EQ(hangUps.size(), 1u);
  EXPECT_GT(hangUps[0], kReady + 50000);
  const std::vector<int64_t> inits = line.sent("AT V1 Q0 E0 M0");
  ASSERT_EQ(inits.size(), 2u); // a new cycle
  EXPECT_GT(inits[1], hangUps[0]);
}

TEST_F(HostModeTest, ASilentModemIsInitialisedAgainEverySevenSeconds) {
  line.silent = true;
  auto host = makeHost();
  ASSERT_TRUE(enter(*host));
  runUntil(*host, 30000);
  const std::vector<int64_t> inits = line.sent(settings.HO.substr(0, 5));
  ASSERT_EQ(inits.size(), 3u);
  EXPECT_GT(inits[1] - inits[0], 7000);
  EXPECT_LT(inits[1] - inits[0], 12000); // and the DTR drop before it
  EXPECT_TRUE(screenShows("Unable to initialize modem!"));
}

TEST_F(HostModeTest, AConnectIsHandedOverCountedAndWaitingStartsAgain) {
  options.ringInterval = 1;
  line.connectOnAnswer = true;
  auto host = makeHost();
  ASSERT_TRUE(enter(*host));
  line.at(kReady, "RING");
  runUntil(*host, kReady - 10);
  EXPECT_TRUE(screenShows("Waiting For Call"));
  EXPECT_TRUE(screenShows("Host Mode Calls   : 0"));
  runUntil(*host, kReady + 10000);
  ASSERT_EQ(calls.calls.size(), 1u);
  EXPECT_FALSE(calls.calls[0].local);
  EXPECT_EQ(counters.calls, 1);
  EXPECT_TRUE(screenShows("Host Mode Calls   : 1"));
  EXPECT_EQ(line.sent("AT V1").size(), 2u); // the modem is made ready again
}

// The sysop's Ctrl-T during a call: the caller keeps his call, and when it ends host mode is
// left (after the alarm, which a key stops) instead of waiting for the next one.
TEST_F(HostModeTest, TerminateAfterCallerLeavesHostModeWhenTheCallEnds) {
  options.ringInterval = 1;
  line.connectOnAnswer = true;
  auto host = makeHost();
  ASSERT_TRUE(enter(*host));
  line.at(kReady, "RING");
  line.at(kReady + 20000, "RING"); // a second caller, never answered
  calls.during = [&] { host->terminateAfterCaller = true; };
  keys.at(kReady + 10000, platform::KeyCode::plain(' '));
  runUntil(*host, kReady + 40000);
  ASSERT_EQ(calls.calls.size(), 1u);
  EXPECT_FALSE(host->active());
  EXPECT_FALSE(state.hostMode());
  EXPECT_FALSE(state.exitRequested); // back at the terminal
  EXPECT_FALSE(host->terminateAfterCaller);
}

// The modem answered the next caller by itself while the line was being made ready (its results
// purged): the carrier alone hands him over, and the initialisation does not hang him up.
TEST_F(HostModeTest, ACallerAnsweredWhileTheLineWasResetIsTaken) {
  auto host = makeHost();
  ASSERT_TRUE(enter(*host));
  keys.at(kReady, [&] { line.up = true; });
  runUntil(*host, kReady + 5000);
  ASSERT_EQ(calls.calls.size(), 1u);
  EXPECT_FALSE(calls.calls[0].local);
  const int drops = line.dtrDrops;
  line.up = true; // the next one was answered while the last one's line went down
  int dropsDuringCall = -1;
  calls.during = [&] { dropsDuringCall = line.dtrDrops; };
  runUntil(*host, kReady + 6000);
  EXPECT_EQ(calls.calls.size(), 2u);
  EXPECT_EQ(dropsDuringCall, drops) << "the answered caller was hung up first";
}

TEST_F(HostModeTest, ModemResultsAreLoggedAndAnErrorInitialisesAgain) {
  auto host = makeHost();
  ASSERT_TRUE(enter(*host));
  line.at(kReady, "NO CARRIER");
  line.at(kReady + 1000, "VOICE");
  line.at(kReady + 2000, "ERROR");
  runUntil(*host, kReady + 16000); // VOICE and ERROR hold the screen 4 seconds each
  const std::string log = logText();
  const size_t noCarrier = log.find("NO CARRIER"), voice = log.find("VOICE"),
               error = log.find("ERROR");
  ASSERT_NE(noCarrier, std::string::npos);
  ASSERT_NE(voice, std::string::npos);
  ASSERT_NE(error, std::string::npos);
  EXPECT_LT(noCarrier, voice);
  EXPECT_LT(voice, error);
  const std::vector<int64_t> inits = line.sent("AT V1 Q0 E0 M0");
  EXPECT_EQ(inits.size(), 2u); // a modem that had answered OK is made ready again
  EXPECT_TRUE(calls.calls.empty());
}

TEST_F(HostModeTest, EnterIsALocalLogonOffTheHookAndEscLeaves) {
  auto host = makeHost();
  ASSERT_TRUE(enter(*host));
  keys.at(2000, platform::KeyCode::plain(13));
  keys.at(20000, platform::KeyCode::plain(27));
  runUntil(*host, 30000);
  ASSERT_EQ(calls.calls.size(), 1u);
  EXPECT_TRUE(calls.calls[0].local);
  EXPECT_EQ(counters.calls, 0);
  ASSERT_EQ(line.sent("ATH1").size(), 1u);
  ASSERT_EQ(line.sent("ATH0").size(), 1u);
  EXPECT_LT(line.sent("ATH1")[0], calls.calls[0].atMs);
  EXPECT_GT(line.sent("ATH0")[0], calls.calls[0].atMs);
  EXPECT_FALSE(host->active());
  EXPECT_FALSE(state.hostMode());
  EXPECT_FALSE(state.exitRequested);
}

TEST_F(HostModeTest, ScheduleKeysShowAndReloadTheTable) {
  auto host = makeHost();
  ASSERT_TRUE(enter(*host));
  std::vector<std::string> seen;
  auto look = [&] {
    std::string shown;
    for (const char *text : {"Nothing scheduled.", " SCHEDULE TABLE", " 03:00 QUIT 3"})
      if (screenShows(text))
        shown += std::string(text) + "|";
    seen.push_back(shown);
  };
  keys.at(kReady, platform::KeyCode::plain(4)); // Ctrl-D
  keys.at(kReady + 500, look);
  keys.at(kReady + 1000, platform::KeyCode::plain(13));
  keys.at(kReady + 2000, [&] { dir.write("SCHEDULE.BBS", "; nightly\r\n3:00 quit 3\r\n"); });
  keys.at(kReady + 3000, platform::KeyCode::plain(19)); // Ctrl-S
  keys.at(kReady + 4000, platform::KeyCode::plain(4));
  keys.at(kReady + 4500, look);
  keys.at(kReady + 5000, platform::KeyCode::plain(13));
  runUntil(*host, kReady + 6000);
  EXPECT_EQ(seen, (std::vector<std::string>{"Nothing scheduled.| SCHEDULE TABLE|",
                                            " SCHEDULE TABLE| 03:00 QUIT 3|"}));
}

struct EventCase {
  const char *name;
  std::string schedule;
  int64_t runMs;
  bool exits;
  int exitCode;
  bool preEventWait;
};

class EventTest : public HostModeTest, public ::testing::WithParamInterface<EventCase> {};

TEST_P(EventTest, EventsDueEndTheProgramWithTheirCode) {
  const EventCase &c = GetParam();
  dir.write("SCHEDULE.BBS", c.schedule);
  auto host = makeHost();
  ASSERT_TRUE(enter(*host));
  bool sawWait = false;
  for (int64_t t = 10000; t < c.runMs; t += 10000)
    keys.at(t, [&] { sawWait = sawWait || screenShows("NO CALLS ARE NOW BEING ACCEPTED"); });
  runUntil(*host, c.runMs);
  EXPECT_EQ(state.exitRequested, c.exits);
  EXPECT_EQ(state.exitCode, c.exitCode);
  EXPECT_EQ(sawWait, c.preEventWait);
  if (c.exits) {
    EXPECT_NE(logText().find("SCHD: QUIT"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Events, EventTest,
    ::testing::Values(EventCase{"QuitWithCode", "12:00 QUIT 7\r\n", 5000, true, 7, false},
                      EventCase{"QuitAlone", "12:00 quit\r\n", 5000, true, 0, false},
                      EventCase{"InsideAWindow", "11:00-13:00 QUIT 4\r\n", 5000, true, 4, false},
                      EventCase{"ThreeMinutesAhead", "12:03 QUIT 9\r\n", 300000, true, 9, true},
                      EventCase{"TenMinutesAheadWaits", "12:10 QUIT 9\r\n", 120000, false, 0, false},
                      EventCase{"PastEventIsTomorrows", "11:59 QUIT 9\r\n", 60000, false, 0, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(HostModeTest, ThePreEventWaitRefusesCallersAndEscLeavesIt) {
  dir.write("SCHEDULE.BBS", "12:04 QUIT 9\r\n");
  options.ringInterval = 1;
  auto host = makeHost();
  ASSERT_TRUE(enter(*host));
  line.at(30000, "RING");
  keys.at(60000, platform::KeyCode::plain(27));
  runUntil(*host, 120000);
  EXPECT_TRUE(line.sent("ATA").empty());
  ASSERT_FALSE(line.sent("ATH1").empty()); // off the hook: callers hear it busy
  EXPECT_FALSE(line.sent(settings.MI.substr(0, 12)).empty());
  EXPECT_FALSE(host->active());
  EXPECT_FALSE(state.exitRequested);
}

TEST_F(HostModeTest, AProgramEventThatCannotStartIsLoggedAndWaitingGoesOn) {
  dir.write("SCHEDULE.BBS", "12:00 NIGHTLY.BAT\r\n");
  auto host = makeHost();
  ASSERT_TRUE(enter(*host));
  runUntil(*host, 90000);
  EXPECT_TRUE(host->active());
  EXPECT_NE(logText().find("SCHD: NIGHTLY.BAT"), std::string::npos);
  EXPECT_NE(logText().find("SCHD:    CANNOT EXECUTE"), std::string::npos);
  // It ran once in its minute, not again at every check.
  EXPECT_EQ(logText().find("SCHD: NIGHTLY.BAT"), logText().rfind("SCHD: NIGHTLY.BAT"));
}

TEST_F(HostModeTest, AWindowEventThatRanIsNotRunAgainAfterARestartInTheWindow) {
  dir.write("SCHEDULE.BBS", "23:00-01:00 QUIT 7\r\n");
  at(23, 0);
  {
    auto host = makeHost();
    ASSERT_TRUE(enter(*host));
    runUntil(*host, 5000);
    EXPECT_EQ(state.exitCode, 7);
  }
  // The program is started again inside the window, and again after midnight.
  for (int minute : {10, 90}) {
    state = {};
    at(minute < 60 ? 23 : 0, minute % 60);
    auto host = makeHost();
    ASSERT_TRUE(enter(*host));
    runUntil(*host, clock.nowMs() + 5000);
    EXPECT_FALSE(state.exitRequested) << minute;
    EXPECT_GT(host->next.minutes, 0) << minute;
    leave(*host);
  }
  // The next night's window runs it again.
  state = {};
  clock.setWallTime({2026, 6, 16, 23, 5, 0, 0, 2});
  auto host = makeHost();
  ASSERT_TRUE(enter(*host));
  runUntil(*host, clock.nowMs() + 5000);
  EXPECT_TRUE(state.exitRequested);
  EXPECT_EQ(state.exitCode, 7);
}

// The record of the events run is rewritten whole at every event: on a full disk the old record
// stays as it was, never cut short.
TEST_F(HostModeTest, ARecordOfEventsRunThatCannotBeRewrittenStaysWhole) {
  dir.write("SCHEDULE.BBS", "23:00-01:00 QUIT 7\r\n");
  at(23, 0);
  {
    auto host = makeHost();
    ASSERT_TRUE(enter(*host));
    runUntil(*host, 5000);
    ASSERT_EQ(state.exitCode, 7);
  }
  const std::string before = dir.read("EVENTRUN.BBS");
  ASSERT_NE(before.find("QUIT 7"), std::string::npos);
  state = {};
  clock.setWallTime({2026, 6, 16, 23, 5, 0, 0, 2});
  auto host = makeHost();
  ASSERT_TRUE(enter(*host));
  fs.bytesLeft = 8;
  runUntil(*host, clock.nowMs() + 5000);
  fs.bytesLeft = -1;
  EXPECT_EQ(state.exitCode, 7);
  EXPECT_EQ(dir.read("EVENTRUN.BBS"), before);
  EXPECT_FALSE(dir.has("EVENTRUN.$$$"));
}

TEST_F(HostModeTest, EnteringMakesTheMissingFilesAndReadsTheCounts) {
  dir.write("UPSINCE.BBS", "06-14-126 09:30\r\n12\r\n3\r\n");
  dir.write("SYSOP.BBS", "\r\nWhere from[?]\r\n");
  auto host = makeHost();
  ASSERT_TRUE(enter(*host));
  EXPECT_EQ(host->upSince, "06-14-126 09:30");
  EXPECT_EQ(counters.calls, 12);
  EXPECT_EQ(counters.mailRuns, 3);
  EXPECT_FALSE(dir.has("UPSINCE.BBS"));
  EXPECT_EQ(host->sysopGreeting, ", here is the SYSOP."); // an empty line keeps the built-in
  EXPECT_EQ(host->cityQuestion, "Where from[?]");
  EXPECT_EQ(host->sysopName, "Sysop");
  const std::string passwd = dir.read("QKPASSWD.BBS");
  std::optional<PasswordLine> pw = parsePasswordLine(passwd.substr(0, passwd.find('\r')));
  ASSERT_TRUE(pw);
  EXPECT_EQ(pw->level, 'B');
  EXPECT_EQ(pw->classLetter, ' ');
  EXPECT_GE(pw->password.size(), 8u);
  leave(*host);
  // A password file that exists is left alone; SYSOP.BBS is written when missing.
  dir.write("QKPASSWD.BBS", "AS SECRET SY\r\n");
  std::filesystem::remove(dir.file("SYSOP.BBS"));
  state = {};
  auto again = makeHost();
  ASSERT_TRUE(enter(*again));
  EXPECT_EQ(dir.read("QKPASSWD.BBS"), "AS SECRET SY\r\n");
  EXPECT_EQ(dir.read("SYSOP.BBS"),
            ", here is the SYSOP.\r\nWhat city %& state are you calling from[?]\r\nSysop\r\n");
}

TEST_F(HostModeTest, HostModeIsNotEnteredWhileConnected) {
  status.state.connected = true;
  auto host = makeHost();
  EXPECT_FALSE(enter(*host));
  EXPECT_FALSE(state.hostMode());
}

} // namespace
} // namespace host
