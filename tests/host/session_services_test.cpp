// The call session reaches the bulletins, questionnaires, page, type and door commands: a whole
// call on a fake channel with a logon bulletin, a bulletin, an answered questionnaire and the
// refusals of an unwired node.
#include <gtest/gtest.h>

#include "core/activity_log.h"
#include "core/services.h"
#include "core/settings.h"
#include "fake_channel.h"
#include "host/call_session.h"
#include "host/caller.h"
#include "host/password.h"
#include "host/user_file.h"
#include "host/user_record.h"
#include "platform/posix/posix_dos_fs.h"
#include "tests/core/temp_dir.h"

namespace host {
namespace {

// Plays one complete call from a script and then judges it by the transcript and by the answer
// file left on disk. The display files and a user record for Joe are written first, because the
// session finds its menus, questionnaire and caller there. The script then answers each prompt in
// turn: logon, bulletins, questionnaire, the door and page commands, and goodbye. Null pointers
// are passed where a wired node would supply its parts, so doors and paging must end in a polite
// refusal.
TEST(SessionServices, ACallThroughBulletinsAQuestionnaireAndTheUnwiredCommands) {
  TempDir dir;
  VirtualClock clock;
  platform::PosixDosFs fs{dir.path()};
  core::Services services{clock, fs, nullptr};
  services.homeDirectory = dir.path();
  fs.changeDirectory(dir.path());
  core::Settings settings;
  FakeChannel line{clock};
  Caller caller{line, services, CallerSetup::from(settings, 10), nullptr};
  HostCounters counters;
  CallSession session{caller, services, settings, nullptr, counters};
  dir.write("QKBULLET.BBS", "Logon news\r\n");
  dir.write("QKBMENU.BBS", "1) Rules\r\n");
  dir.write("1", "Be nice.\r\n");
  dir.write("QKQMENU.BBS", "1) You\r\n");
  dir.write("QUEST1.BBS", "[-----]\r\nCity:\r\n");
  dir.write("QKDOORS.BBS", "1) Game\r\n");
  dir.write("QKPASSWD.BBS", "B  NEWBIE DN,UP,PR\r\n"
                            "B  CLASS DN,UP,PR,DR\r\n"); // DR: he may open doors
  {
    // Joe has called before.
    UserFile users(fs, clock, dir.path(), false);
    ASSERT_TRUE(users.open());
    // This record and its UserFile live in an inner block, so they are gone before the session
    // takes the call.
    UserRecord joe;
    joe.setText(UserRecord::kName, "Joe Tester");
    joe.setText(UserRecord::kCity, "Springfield, Il");
    joe.setText(UserRecord::kPhone, "5551234");
    joe.setText(UserRecord::kLastDate, " 6-14-126", true);
    joe.setText(UserRecord::kLastTime, "21:30");
    joe.setWord(UserRecord::kCalls, 1);
    // The level letter ties Joe to the B lines of QKPASSWD.BBS above.
    joe.bytes[UserRecord::kLevel] = 'B';
    // The password goes into the record's bytes before add, so that the stored record accepts
    // "secret" at logon.
    ASSERT_TRUE(password::store(joe.bytes, "secret"));
    ASSERT_GT(users.add(joe), 0);
  }

  // Several prompts come more than once, so the order of these entries matters: "for help): " gets
  // b;1, q, o, p and g in that order.
  line.onPrompt("graphics? [y/n] ", "n\r");
  line.onPrompt("Your FIRST name: ", "joe\r");
  line.onPrompt("LAST name: ", "tester\r");
  line.onPrompt("Joe Tester? [y/n]: ", "y\r");
  line.onPrompt("Password: ", "secret\r");
  line.onPrompt("continue: ", "\r");
  line.onPrompt("bulletin number: ", "q\r"); // the menu at logon
  line.onPrompt("for help): ", "b;1\r");
  line.onPrompt("continue: ", "\r");
  line.onPrompt("bulletin number: ", "q\r");
  // At the command prompt q opens the questionnaires; at the bulletin prompt above it left the
  // menu.
  line.onPrompt("for help): ", "q\r");
  line.onPrompt("questionnaire number: ", "1\r");
  line.onPrompt("[y/n]  ", "y\r");
  line.onPrompt("City:", "Paris\r");
  line.onPrompt("answers? [y/n] ", "y\r");
  line.onPrompt("for help): ", "o\r");
  line.onPrompt("for help): ", "p\r");
  line.onPrompt("for help): ", "g\r");
  line.onPrompt("DISCONNECT? ", "y\r");
  EXPECT_EQ(session.takeCall(false), STATUS_OK) << line.remote;

  const std::string &r = line.remote;
  EXPECT_LT(r.find("Logon news"), r.find("1) Rules"));
  // The number typed after the semicolon answers ahead, so the bulletin's text follows the echo
  // directly with no menu between.
  EXPECT_NE(r.find("b;1\r\nBe nice."), std::string::npos);
  // The answer file holds the caller's name, his answer and a closing line with a dot.
  EXPECT_EQ(dir.read("ANSWER1.BBS"), "<< Joe Tester >>\r\nParis\r\n.\r\n");
  EXPECT_NE(r.find("DOORs are not available at this time."), std::string::npos);
  EXPECT_NE(r.find("Sorry, the SYSOP is not available."), std::string::npos);
  // Every command in the script must have been recognised.
  EXPECT_EQ(r.find("Invalid option"), std::string::npos);
}

} // namespace
} // namespace host
