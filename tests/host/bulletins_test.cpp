// Bulletins on a fake channel: the logon bulletins (general and per class, colour versions for
// ANSI callers), the bulletin menu's answers, and the menu command of a whole call.
#include "host/bulletins.h"

#include <gtest/gtest.h>

#include "core/services.h"
#include "fake_channel.h"
#include "host/caller.h"
#include "platform/posix/posix_dos_fs.h"
#include "tests/core/temp_dir.h"

namespace host {
namespace {

// bulletins is built from caller, and caller from line and services, so these members must keep
// their order.
class BulletinsTest : public ::testing::Test {
protected:
  BulletinsTest() {
    services.homeDirectory = dir.path();
    caller.startSession(true, 60);
    caller.nonStop = false;
  }
  // What reached the caller, with CR LF as "|" and the erased pause prompts dropped.
  std::string seen() const {
    std::string out;
    const std::string &r = line.remote;
    for (size_t i = 0; i < r.size(); ++i) {
      if (r.compare(i, 2, "\r\n") == 0) {
        out += '|';
        ++i;
      } else if (r.compare(i, 3, "\b \b") == 0) {
        // Only the three-byte erase sequences are dropped; the text of a prompt stays, which is
        // why the expected strings contain it. i moves by 2 here and the loop adds the third step.
        i += 2;
      } else {
        out += r[i];
      }
    }
    return out;
  }

  TempDir dir;
  VirtualClock clock;
  platform::PosixDosFs fs{dir.path()};
  core::Services services{clock, fs, nullptr};
  FakeChannel line{clock};
  Caller caller{line, services, CallerSetup{}, nullptr};
  Bulletins bulletins{caller, services, dir.path()};
};

TEST_F(BulletinsTest, LogonBulletinsGeneralThenTheClassLettersEachWithAPause) {
  dir.write("QKBULLET.BBS", "News\r\n");
  dir.write("BULLETB.BBS", "For class B\r\n");
  // The caller is of class B, so this file must stay out of the output.
  dir.write("BULLETC.BBS", "For class C\r\n");
  line.onPrompt("continue: ", "\r");
  line.onPrompt("continue: ", "\r");
  EXPECT_EQ(bulletins.logon('B'), STATUS_OK);
  EXPECT_EQ(seen(), "|News|Press RETURN to continue: For class B|Press RETURN to continue: ");
}

TEST_F(BulletinsTest, AnAnsiCallerGetsTheColourVersionAndAStackedAnswerSkipsThePause) {
  caller.ansi = true;
  dir.write("QKBULLET.BBS", "plain\r\n");
  dir.write("QKBULLET.CBS", "\x1b[1mcolour\r\n");
  // The stacked answer is used up by the pause, so the prompt never reaches the caller.
  caller.stack.assign("1");
  EXPECT_EQ(bulletins.logon(' '), STATUS_OK);
  EXPECT_EQ(seen(), "|\x1b[1mcolour|");
}

TEST_F(BulletinsTest, WithoutAnyLogonBulletinNothingIsSent) {
  EXPECT_EQ(bulletins.logon('A'), STATUS_OK);
  // Not even the line break that comes before a first bulletin goes out.
  EXPECT_EQ(line.remote, "");
}

TEST_F(BulletinsTest, TheMenuShowsNumberedBulletinsUntilItsEnds) {
  dir.write("QKBMENU.BBS", "1) Rules\r\n");
  dir.write("QKBULLET.BBS", "News\r\n");
  // A bulletin is a file named by its bare number, so answering 7 finds nothing here.
  dir.write("1", "Be nice.\r\n");
  const char *menu = "1) Rules|Enter desired bulletin number: ";
  struct Case {
    const char *typed;
    std::string shows; // after the first menu and its answer
    bool again;        // the menu comes back (and is left with Q)
  } cases[] = {
      {"1", std::string("Be nice.|Press RETURN to continue: ") + menu + "q|", true},
      {"7",
       std::string("|Sorry cannot find that bulletin.||Press RETURN to continue: ") + menu + "q|",
       true},
      {"l", std::string("|News|Press RETURN to continue: ") + menu + "q|", true},
      {"0", "", false},
      {"x", "", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typed);
    line.clearOutput();
    line.onPrompt("number: ", std::string(c.typed) + "\r");
    if (c.again) {
      line.onPrompt("continue: ", "\r");
      line.onPrompt("number: ", "q\r");
    }
    EXPECT_EQ(bulletins.menu(false, ' '), STATUS_OK);
    // The output is the menu, the echoed answer, a line break and then what the answer leads to.
    // For 1 that is the menu with "1|", "Be nice.|", the pause prompt, and the menu again with
    // "q|".
    EXPECT_EQ(seen(), std::string(menu) + c.typed + "|" + c.shows);
  }
}

TEST_F(BulletinsTest, WithoutTheMenuFileTheCommandShowsTheLogonBulletinsButLogonDoesNot) {
  dir.write("QKBULLET.BBS", "News\r\n");
  // The first call sends nothing and leaves the stacked x in place. The second call spends it on
  // the pause after the bulletin, so no prompt appears in its output.
  caller.stack.assign("x");
  EXPECT_EQ(bulletins.menu(true, ' '), STATUS_OK);
  EXPECT_EQ(line.remote, "");
  EXPECT_EQ(bulletins.menu(false, ' '), STATUS_OK);
  EXPECT_EQ(seen(), "|News|");
}

TEST_F(BulletinsTest, ALostCarrierEndsTheMenu) {
  dir.write("QKBMENU.BBS", "1) Rules\r\n");
  dir.write("1", "Be nice.\r\n");
  line.onPrompt("number: ", "1\r");
  // The drop is timed on the virtual clock, and only one answer is scripted. The menu must hand
  // the lost carrier back as its result instead of asking again.
  line.carrierDropsAtMs = 150;
  EXPECT_EQ(bulletins.menu(false, ' '), STATUS_CARRIER_LOST);
}

} // namespace
} // namespace host
