// The sysop's console on a whole call: while Joe waits at the main menu the sysop resets his
// connect time and then gives him a class of QKPASSWD.BBS; his statistics and his minutes left
// show both, and his user record keeps the new level and the minutes he had used before the
// reset.
#include <gtest/gtest.h>

#include "core/activity_log.h"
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

} // namespace
} // namespace host
