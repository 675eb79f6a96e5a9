// A call across the door runner's restart: what one session writes of its caller into
// QKDOOR.DAT is what another session (the program started again) takes him up with, at the
// main menu, with his class, his rights and the minutes he has used.
#include <cstdio>

#include <gtest/gtest.h>

#include <functional>
#include <string_view>

#include "child/door_data.h"
#include "core/services.h"
#include "core/settings.h"
#include "fake_channel.h"
#include "host/call_session.h"
#include "host/caller.h"
#include "host/message_base.h"
#include "host/password.h"
#include "host/user_file.h"
#include "host/user_record.h"
#include "platform/posix/posix_dos_fs.h"
#include "screen/screen.h"
#include "screen/status_line.h"
#include "tests/core/temp_dir.h"

namespace host {
namespace {

// The door that ends the program: the session's data is what the door runner would find.
class RestartingRunner : public DoorRunner {
public:
  RestartingRunner(CallSession &session, VirtualClock &clock) : session_(session), clock_(clock) {}
  int run(const DoorLaunch &door) override {
    spawned = door.spawn;
    session_.saveForDoor(data);
    clock_.advance(7 * 60000); // the door takes seven minutes
    return 0;
  }
  child::DoorData data;
  bool spawned = true;

private:
  CallSession &session_;
  VirtualClock &clock_;
};

// A channel that tells the test what the local screen is shown.
class WatchedChannel : public FakeChannel {
public:
  using FakeChannel::FakeChannel;
  void showLocal(std::string_view text) override {
    FakeChannel::showLocal(text);
    if (shown)
      shown(text);
  }
  std::function<void(std::string_view)> shown;
};

class CallResumeTest : public ::testing::Test {
protected:
  CallResumeTest() {
    services.homeDirectory = dir.path();
    fs.changeDirectory(dir.path());
    dir.write("QKDOORS.BBS", "1) Game\r\n");
    dir.write("QKDDIR.BBS", "   \r\n");
    dir.write("QKDOOR1.BAT", "exit 0\n");
    dir.write("QKPASSWD.BBS", "B  NEWBIE DN,UP,PR\r\n"
                              "BK [0:40,9,2:00] CLASS DN,DR,UP\r\n");
    UserFile users(fs, clock, dir.path(), false);
    EXPECT_TRUE(users.open());
    UserRecord joe;
    joe.setText(UserRecord::kName, "Joe Tester");
    joe.setText(UserRecord::kCity, "Springfield, Il");
    joe.setText(UserRecord::kPhone, "5551234");
    joe.setText(UserRecord::kLastDate, " 6-14-126", true);
    joe.setWord(UserRecord::kCalls, 1);
    joe.bytes[UserRecord::kLevel] = 'B';
    EXPECT_TRUE(password::store(joe.bytes, "secret"));
    EXPECT_GT(users.add(joe), 0);
  }
  int minutesToday() {
    UserFile users(fs, clock, dir.path(), false);
    EXPECT_TRUE(users.open());
    auto found = users.find("Joe Tester");
    return found ? found->record.word(UserRecord::kMinutesToday) : -1;
  }

  TempDir dir;
  VirtualClock clock;
  platform::PosixDosFs fs{dir.path()};
  core::Services services{clock, fs, nullptr};
  core::Settings settings;
  HostCounters counters;
};

TEST_F(CallResumeTest, TheCallerComesBackAtTheMenuAsHeWas) {
  {
    FakeChannel line{clock};
    Caller caller{line, services, CallerSetup::from(settings, 10), nullptr};
    CallSession session{caller, services, settings, nullptr, counters};
    RestartingRunner runner(session, clock);
    session.doors.runner = &runner;
    session.doors.menuDoorsByRunner = true;
    session.connectSpeed = "2400";
    line.onPrompt("graphics? [y/n] ", "n\r");
    line.onPrompt("Your FIRST name: ", "joe\r");
    line.onPrompt("LAST name: ", "tester\r");
    line.onPrompt("Joe Tester? [y/n]: ", "y\r");
    line.onPrompt("Password: ", "secret\r");
    line.onPrompt("for help): ", "n;o;1\r");
    line.onPrompt("selection: ", "0\r");
    line.onPrompt("for help): ", "g\r");
    line.onPrompt("DISCONNECT? ", "y\r");
    ASSERT_EQ(session.takeCall(false), STATUS_OK);
    EXPECT_FALSE(runner.spawned);
    // Through the file, as the program started again reads it.
    ASSERT_TRUE(child::writeDoorData(services, dir.file("QKDOOR.DAT"), runner.data));
  }
  const int before = minutesToday();
  auto d = child::readDoorData(services, dir.file("QKDOOR.DAT"));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->callerName, "Joe Tester");
  EXPECT_EQ(d->authorisations, "DN,DR,UP");
  EXPECT_TRUE(d->flags.nonStop);

  WatchedChannel line{clock};
  Caller caller{line, services, CallerSetup::from(settings, 10), nullptr};
  CallSession session{caller, services, settings, nullptr, counters};
  session.connectSpeed = "2400";
  screen::Screen screen{settings};
  screen::StatusLine status{screen, services, settings};
  status.state.connected = true;
  session.localStatus = &status;
  std::string timeAtMenu; // the status line's time on line at his first prompt
  line.shown = [&](std::string_view text) {
    if (timeAtMenu.empty() && text.find("for help): ") != std::string_view::npos)
      timeAtMenu = status.state.connectTime;
  };
  clock.advance(60000); // the restart
  line.onPrompt("for help): ", "y\r");
  line.onPrompt("graphics? [y/n] ", "n\r");
  line.onPrompt("for help): ", "g\r");
  line.onPrompt("DISCONNECT? ", "y\r");
  EXPECT_EQ(session.resumeCall(*d, false), STATUS_OK);
  const std::string &r = line.remote;
  // No logon again: the menu at once, with the eight minutes of the door and the restart gone
  // from his forty; the statistics know his level, speed and rights.
  EXPECT_EQ(r.find("Password"), std::string::npos);
  EXPECT_EQ(r.find(" 32 Minutes left"), r.find("Minutes left") - 4);
  EXPECT_NE(r.find("Access Level . B"), std::string::npos);
  EXPECT_NE(r.find("DCE Baud ..... 2400"), std::string::npos);
  EXPECT_NE(r.find("DOORs"), std::string::npos);
  EXPECT_NE(r.find("Goodbye, Joe Tester"), std::string::npos);
  EXPECT_EQ(session.classLetter, 'K');
  EXPECT_TRUE(session.doors.mayOpen);
  // The minutes of the whole call, from the first logon, go into his record at the end.
  EXPECT_EQ(minutesToday() - before, 8);
  EXPECT_EQ(timeAtMenu, "00:08"); // the status line counts from the first logon too
}

// After the logon door the door runner ran, the call goes on with the logon's mail check, under
// the -M and -MN the first program was started with; after any other door the menu comes at
// once.
TEST_F(CallResumeTest, TheMailCheckFollowsTheReturnFromALogonDoor) {
  dir.write("QKLOGON.BAT", "exit 0\n");
  dir.write("QKPASSWD.BBS", "B  NEWBIE DN,UP,PR\r\nBK CLASS DN,UP,MS\r\n");
  const struct Case {
    const char *what;
    bool logonDoor, check, defaultYes;
    const char *answer; // nullptr: not asked
    bool read;
  } cases[] = {
      {"after the logon door, Enter reads it", true, true, true, "\r", true},
      {"after the logon door, N leaves it", true, true, true, "n\r", false},
      {"after a menu door: the menu at once", false, true, true, nullptr, false},
      {"-M came across: never asked", true, false, true, nullptr, false},
      {"-MN came across: Enter leaves it", true, true, false, "\r", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    for (const char *f : {"MESSAGE.CTL", "USER_MSG.CTL", "USER_MSG.IDX", "QKDOOR.DAT"})
      std::remove(dir.file(f).c_str());
    {
      FakeChannel line{clock};
      Caller caller{line, services, CallerSetup::from(settings, 10), nullptr};
      CallSession session{caller, services, settings, nullptr, counters};
      RestartingRunner runner(session, clock);
      session.doors.runner = &runner;
      session.doors.namedDoorsByRunner = true; // the logon doors go through the runner
      session.mailCheck = c.check;
      session.mailCheckDefaultYes = c.defaultYes;
      line.onPrompt("graphics? [y/n] ", "n\r");
      line.onPrompt("Your FIRST name: ", "joe\r");
      line.onPrompt("LAST name: ", "tester\r");
      line.onPrompt("Joe Tester? [y/n]: ", "y\r");
      line.onPrompt("Password: ", "secret\r");
      line.onPrompt("for help): ", "g\r");
      line.onPrompt("DISCONNECT? ", "y\r");
      ASSERT_EQ(session.takeCall(false), STATUS_OK);
      ASSERT_FALSE(runner.spawned);
      ASSERT_TRUE(child::writeDoorData(services, dir.file("QKDOOR.DAT"), runner.data));
    }
    // While the door ran, Alice wrote to him.
    MessageBase base(fs, clock, false);
    ASSERT_TRUE(base.open(dir.path(), "12-30-26", "09:00"));
    MessageHeader h;
    h.from = "Alice Archer";
    h.to = "Joe Tester";
    h.subject = "For you";
    ASSERT_EQ(base.store(h, {"Personal words"}), 1);
    base.close();

    auto d = child::readDoorData(services, dir.file("QKDOOR.DAT"));
    ASSERT_TRUE(d);
    FakeChannel line{clock};
    Caller caller{line, services, CallerSetup::from(settings, 10), nullptr};
    CallSession session{caller, services, settings, nullptr, counters};
    if (c.answer) {
      line.onPrompt(c.defaultYes ? "Check for personal mail? [Y/n] " : "[y/N] ", c.answer);
      if (c.read)
        line.onPrompt("next: ", "\r");
    }
    line.onPrompt("for help): ", "g\r");
    line.onPrompt("DISCONNECT? ", "y\r");
    EXPECT_EQ(session.resumeCall(*d, c.logonDoor), STATUS_OK);
    const std::string &r = line.remote;
    EXPECT_EQ(r.find("Check for personal mail?") != std::string::npos, c.answer != nullptr) << r;
    EXPECT_EQ(r.find("Personal words") != std::string::npos, c.read) << r;
    EXPECT_EQ(r.find("Password"), std::string::npos);
    EXPECT_NE(r.find("Goodbye, Joe Tester"), std::string::npos) << r;
    EXPECT_EQ(dir.read("MESSAGE.CTL")[128 + 119] != 0, c.read); // received
  }
}

TEST_F(CallResumeTest, NothingIsSavedForACallerWhoIsNotLoggedOn) {
  FakeChannel line{clock};
  Caller caller{line, services, CallerSetup::from(settings, 10), nullptr};
  CallSession session{caller, services, settings, nullptr, counters};
  child::DoorData d;
  session.saveForDoor(d);
  EXPECT_TRUE(d.callerName.empty());
  EXPECT_EQ(d.flags.accessLevel, ' ');
}

} // namespace
} // namespace host
