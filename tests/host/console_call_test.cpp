// The sysop's console on a whole call: while Joe waits at the main menu the sysop resets his
// connect time and then gives him a class of QKPASSWD.BBS; his statistics and his minutes left
// show both, and his user record keeps the new level and the minutes he had used before the
// reset. Then the status line through two calls: the caller's name and city, his time on line
// (which Ctrl-R sets back to 00:00), that he paged, and the next caller not marked as paged.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <utility>

#include "core/activity_log.h"
#include "core/program_state.h"
#include "core/services.h"
#include "core/settings.h"
#include "fake_channel.h"
#include "host/call_session.h"
#include "host/caller.h"
#include "host/console.h"
#include "host/password.h"
#include "host/schedule.h"
#include "host/user_file.h"
#include "host/user_record.h"
#include "platform/posix/posix_dos_fs.h"
#include "screen/screen.h"
#include "screen/status_line.h"
#include "screen/window.h"
#include "tests/core/temp_dir.h"

namespace host {
namespace {

struct ClassCase {
  const char *classLine;
  int usedToday;   // minutes of his earlier calls today
  int leftAfter;   // the minutes left his prompt shows after the change
  int recordAfter; // minutes today in his record at the end
};

void classChangeAndReset(const ClassCase &c) {
  TempDir dir;
  VirtualClock clock;
  platform::PosixDosFs fs{dir.path()};
  core::Services services{clock, fs, nullptr};
  core::Settings settings;
  settings.LO = dir.path();
  services.homeDirectory = dir.path();
  dir.write("QKSYSID.BBS", "Test Board\r\n");
  dir.write("QKWELCOM.BBS", "Welcome!\r\n");
  dir.write("QKPASSWD.BBS", std::string("B  NEWBIE DN,UP,PR\r\n") + c.classLine + "\r\n");
  {
    UserFile users(fs, clock, dir.path(), false);
    ASSERT_TRUE(users.open());
    UserRecord joe;
    joe.setText(UserRecord::kName, "Joe Tester");
    joe.setText(UserRecord::kCity, "Springfield, Il");
    joe.setText(UserRecord::kPhone, "5551234");
    joe.bytes[UserRecord::kLevel] = 'B';
    joe.setText(UserRecord::kLastDate, core::Services::dateString(clock.wallTime()), true);
    joe.setWord(UserRecord::kMinutesToday, uint16_t(c.usedToday));
    ASSERT_TRUE(password::store(joe.bytes, "secret"));
    ASSERT_GT(users.add(joe), 0);
  }
  core::ActivityLog activity{settings, services, nullptr};
  FakeChannel line{clock};
  Caller caller{line, services, CallerSetup::from(settings, 10), &activity};
  HostCounters counters;
  CallSession session{caller, services, settings, &activity, counters};
  session.connectSpeed = "19200";
  screen::Screen screen{settings};
  screen::Window windows{screen, services};
  Schedule schedule;
  bool terminate = false;
  Console console{ConsoleParts{caller,
                               line,
                               services,
                               settings,
                               screen,
                               windows,
                               activity,
                               schedule,
                               terminate,
                               session,
                               {}}};
  caller.console = &console;

  line.onPrompt("graphics? [y/n] ", "n\r");
  line.onPrompt("Your FIRST name: ", "joe\r");
  line.onPrompt("LAST name: ", "tester\r");
  line.onPrompt("Joe Tester? [y/n]: ", "y\r");
  line.onPrompt("Password: ", "secret\r");
  // Joe waits at the menu; the sysop resets his time at two minutes and then gives him class
  // C; when the console shows the class taken, Joe asks for his statistics.
  line.localPress(platform::KeyCode::plain(18), 150000); // Ctrl-R
  line.localPress(platform::KeyCode::plain(14), 160000); // Ctrl-N
  line.localPress(platform::KeyCode::plain('y'), 160000);
  line.onPrompt("UPLOAD PATH   : ", "y\r");
  line.onPrompt("graphics? [y/n] ", "n\r");
  line.onPrompt("for help): ", "g\r");
  line.onPrompt("DISCONNECT? ", "y\r");
  EXPECT_EQ(session.takeCall(false), STATUS_OK);

  const std::string &r = line.remote;
  const size_t stats = r.find("Access Level . ");
  ASSERT_NE(stats, std::string::npos) << r;
  EXPECT_EQ(r.substr(stats, 16), "Access Level . C");
  EXPECT_NE(r.find("DOS Shell", stats), std::string::npos);
  EXPECT_NE(r.find(" 60 Minutes left"), std::string::npos); // before: the class default
  EXPECT_NE(r.find(" " + std::to_string(c.leftAfter) + " Minutes left", stats), std::string::npos)
      << r.substr(stats);

  UserFile users(fs, clock, dir.path(), false);
  ASSERT_TRUE(users.open());
  const std::optional<UserFile::Found> joe = users.find("Joe Tester");
  ASSERT_TRUE(joe);
  EXPECT_EQ(joe->record.bytes[UserRecord::kLevel], 'C');
  // The two minutes before the reset went in at the reset; none came after it.
  EXPECT_EQ(joe->record.word(UserRecord::kMinutesToday), c.recordAfter);
}

TEST(ConsoleCall, AClassChangeAndATimeResetReachTheCallAndTheRecord) {
  const ClassCase cases[] = {
      {"C [00:30] CLASS DN,UP,SH", 0, 30, 2},
      // 40 minutes a day, 25 used before and 2 now: 13 are left.
      {"C [00:30,3,00:40] CLASS DN,UP,SH", 25, 13, 27},
  };
  for (const ClassCase &c : cases) {
    SCOPED_TRACE(c.classLine);
    classChangeAndReset(c);
  }
}

// A channel that notes row 25 of the local screen whenever a text it waits for is shown, and
// runs `first` once when the first of them is shown.
class RowNotingChannel : public FakeChannel {
public:
  RowNotingChannel(VirtualClock &clock, const screen::Screen &screen)
      : FakeChannel(clock), screen_(screen) {}
  void showLocal(std::string_view text) override {
    FakeChannel::showLocal(text);
    for (auto &[wanted, rows] : noted)
      if (text.find(wanted) != std::string_view::npos)
        rows.push_back(screen_.grid.rowText(25));
    if (first && !noted.empty() && !noted.begin()->second.empty())
      std::exchange(first, nullptr)();
  }
  std::function<void()> first;
  std::map<std::string, std::vector<std::string>> noted; // the texts waited for, and the rows

private:
  const screen::Screen &screen_;
};

TEST(ConsoleCall, TheStatusLineShowsTheCallerHisTimeAndHisPage) {
  TempDir dir;
  VirtualClock clock; // 12:00, inside the built-in office hours
  platform::PosixDosFs fs{dir.path()};
  core::ProgramState state;
  state.mode = core::ProgramMode::Host;
  core::Services services{clock, fs, nullptr, &state};
  core::Settings settings;
  settings.LO = dir.path();
  services.homeDirectory = dir.path();
  dir.write("QKSYSID.BBS", "Test Board\r\n");
  dir.write("QKPASSWD.BBS", "B  NEWBIE DN,UP,PR\r\n");
  {
    UserFile users(fs, clock, dir.path(), false);
    ASSERT_TRUE(users.open());
    for (const char *name : {"Joe Tester", "Ann Other"}) {
      UserRecord r;
      r.setText(UserRecord::kName, name);
      r.setText(UserRecord::kCity, "Springfield, Il");
      r.setText(UserRecord::kPhone, "5551234");
      r.bytes[UserRecord::kLevel] = 'B';
      r.setText(UserRecord::kLastDate, core::Services::dateString(clock.wallTime()), true);
      ASSERT_TRUE(password::store(r.bytes, "secret"));
      ASSERT_GT(users.add(r), 0);
    }
  }
  core::ActivityLog activity{settings, services, nullptr};
  screen::Screen screen{settings};
  screen::StatusLine status{screen, services, settings};
  status.state.connected = true; // host mode's, for a remote caller
  status.state.speedText = "19200";
  RowNotingChannel line{clock, screen};
  Caller caller{line, services, CallerSetup::from(settings, 10), &activity};
  HostCounters counters;
  CallSession session{caller, services, settings, &activity, counters};
  session.connectSpeed = "19200";
  session.localStatus = &status;
  screen::Window windows{screen, services};
  Schedule schedule;
  bool terminate = false;
  Console console{ConsoleParts{caller,
                               line,
                               services,
                               settings,
                               screen,
                               windows,
                               activity,
                               schedule,
                               terminate,
                               session,
                               {}}};
  caller.console = &console;
  session.page.console = &console;
  const std::string prompt = "for help): ";
  line.noted[prompt];
  line.noted["here is the SYSOP."];
  auto logon = [&](const char *first, const char *last) {
    line.onPrompt("graphics? [y/n] ", "n\r");
    line.onPrompt("Your FIRST name: ", std::string(first) + "\r");
    line.onPrompt("LAST name: ", std::string(last) + "\r");
    line.onPrompt("? [y/n]: ", "y\r");
    line.onPrompt("Password: ", "secret\r");
  };
  const int64_t t0 = clock.nowMs();
  logon("joe", "tester");
  // From his first prompt: at 2:30 Joe presses Enter; at 2:50 the sysop resets his time as Joe
  // presses Enter again; at 3:20 he pages, the sysop answers with a key and ends the chat with
  // Ctrl-Z; then goodbye.
  line.first = [&] {
    line.type("\r", 150000);
    line.localPress(platform::KeyCode::plain(18), 170000); // Ctrl-R
    line.type("\r", 170000);
    line.type("p\r", 200000);
    line.localPress(platform::KeyCode::plain(' '), 203000);
    line.localPress(platform::KeyCode::plain(26), 205000); // Ctrl-Z
    line.type("g\r", 210000);
    line.onPrompt("DISCONNECT? ", "y\r");
  };
  EXPECT_EQ(session.takeCall(false), STATUS_OK);
  ASSERT_GE(clock.nowMs() - t0, 210000);

  // Name and city, then the time: "00:02" before the reset, "00:00" at once after it.
  auto field = [](const std::string &row) { return row.substr(1, 37); };
  auto time = [](const std::string &row) { return row.substr(38, 7); };
  const std::vector<std::string> &atPrompt = line.noted[prompt];
  ASSERT_EQ(atPrompt.size(), 4u);
  EXPECT_EQ(field(atPrompt[0]), "Joe Tester~Springfield, Il           ");
  EXPECT_EQ(time(atPrompt[0]), "\26300:00\263");
  EXPECT_EQ(time(atPrompt[1]), "\26300:02\263");
  EXPECT_EQ(time(atPrompt[2]), "\26300:00\263");
  // The page shows on the line from the answer on, and stays for the rest of the call.
  ASSERT_EQ(line.noted["here is the SYSOP."].size(), 1u);
  EXPECT_EQ(field(line.noted["here is the SYSOP."][0]), "Joe Tester - HAS PAGED!              ");
  EXPECT_EQ(field(atPrompt[3]), "Joe Tester - HAS PAGED!              ");
  // After the logoff the field is the help hint's again.
  EXPECT_EQ(screen.grid.rowText(25).substr(0, 31), std::string(17, ' ') + "\263 Alt-H=Help \263");

  // The next caller has not paged.
  line.noted[prompt].clear();
  logon("ann", "other");
  line.onPrompt(prompt, "g\r");
  line.onPrompt("DISCONNECT? ", "y\r");
  EXPECT_EQ(session.takeCall(false), STATUS_OK);
  ASSERT_EQ(line.noted[prompt].size(), 1u);
  EXPECT_EQ(field(line.noted[prompt][0]), "Ann Other~Springfield, Il            ");
}

} // namespace
} // namespace host
