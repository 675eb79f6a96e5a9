// The caller's output and input on a fake channel and the virtual clock: the bytes an ANSI and a
// plain caller receive, line input with its editing keys and the command stack, the pauses,
// the time checks, and the reactions to a status.
#include "host/caller.h"

#include <gtest/gtest.h>

#include "core/activity_log.h"
#include "core/services.h"
#include "core/settings.h"
#include "fake_channel.h"
#include "host/schedule.h"
#include "platform/posix/posix_dos_fs.h"
#include "tests/core/temp_dir.h"

namespace host {
namespace {

class CallerTest : public ::testing::Test {
protected:
  CallerTest() {
    settings.LG = "TRUE";
    settings.LO = dir.path();
    caller.startSession(true, 60);
  }

  std::string logText() { return dir.read("QK.LOG"); }

  TempDir dir;
  VirtualClock clock;
  platform::PosixDosFs fs{dir.path()};
  core::Services services{clock, fs, nullptr};
  core::Settings settings;
  core::ActivityLog activity{settings, services, nullptr};
  FakeChannel line{clock};
  Caller caller{line, services, CallerSetup::from(settings, 10), &activity};
};

TEST_F(CallerTest, MarkedUpTextAsEachCallerReceivesIt) {
  struct Case {
    const char *text;
    bool ansi;
    std::string bytes;
  };
  // Set 1 of the default settings: brown on black, yellow highlight; set 2: green, light cyan.
  const Case cases[] = {
      {"[y]es\r", true, "\x1b[0;33;40m\x1b[1;33my\x1b[0;33mes\r\n\x1b[0m"},
      {"[y]es\r", false, "yes\r\n"},
      {"$Goodbye, [Joe]~\r", true,
       "\x1b[0;33;40m\x1b[32mGoodbye, \x1b[1;36mJoe\x1b[0;32m\x1b[0m\r\n"},
      {"$Goodbye, [Joe]~\r", false, "Goodbye, Joe\r\n"},
      {"%[[y/n]%] ^(x^)", false, "[y/n] (x)"},
  };
  for (const Case &c : cases) {
    line.clearOutput();
    caller.ansi = c.ansi;
    EXPECT_EQ(caller.print(c.text), STATUS_OK);
    EXPECT_EQ(line.remote, c.bytes) << c.text << (c.ansi ? " (ansi)" : " (plain)");
    EXPECT_EQ(line.local, c.bytes) << "the local screen shows the same";
  }
}

TEST_F(CallerTest, ALocalCallerIsShownOnTheScreenOnlyAndALostCarrierStopsOutput) {
  caller.startSession(false, 60);
  line.carrierUp = false; // nobody on the line: a local logon does not look at it
  EXPECT_EQ(caller.write("Hi\b"), STATUS_OK);
  EXPECT_EQ(line.local, "Hi\b \b");
  EXPECT_EQ(line.remote, "");
  // The sysop types at the local keyboard, whose erase key may send DEL too.
  line.localType("ab\x7f"
                 "c\r");
  std::string answer;
  EXPECT_EQ(caller.readLine(answer, 10), STATUS_OK);
  EXPECT_EQ(answer, "ac");

  caller.startSession(true, 60);
  line.clearOutput();
  EXPECT_EQ(caller.write("gone"), STATUS_CARRIER_LOST);
  EXPECT_EQ(line.local, "");
}

struct LineCase {
  const char *name;
  std::string typed;
  int maxLen;
  std::string answer;
  std::string echo;
  std::string stacked = "";
  bool password = false;
  bool stacking = true;
};

TEST_F(CallerTest, LineInputEditingKeysAndStacking) {
  const LineCase cases[] = {
      {"plain line and CR", "abc\r", 10, "abc", "abc\r\n"},
      {"telnet CR LF is one Enter", "ab\r\n", 10, "ab", "ab\r\n"},
      {"telnet CR NUL is one Enter", std::string("ab\r\0", 4), 10, "ab", "ab\r\n"},
      {"a lone LF ends the line", "ab\n", 10, "ab", "ab\r\n"},
      {"CR with the high bit", "ab\x8d", 10, "ab", "ab\r\n"},
      {"BS erases", "abx\bc\r", 10, "abc", "abx\b \bc\r\n"},
      {"DEL erases like BS",
       "abx\x7f"
       "c\r",
       10, "abc", "abx\b \bc\r\n"},
      {"BS at the start does nothing", "\b\ba\r", 10, "a", "a\r\n"},
      {"Esc erases the line",
       "abc\x1b"
       "d\r",
       10, "d", "abc\b \b\b \b\b \bd\r\n"},
      {"a full line takes only CR, BS and Esc", "abcdefgh\br\r", -5, "abcdr", "abcde\b \br", "",
       false, false},
      {"a short answer holds 70 while stacking", "F;D;Q\r", 1, "F", "F;D;Q\r\n", "D;Q"},
      {"blank and semicolon", "F ; D\r", 30, "F ;", "F ; D\r\n", "D"},
      {"a blank separates when there is no semicolon", "joe tester\r", 30, "joe", "joe tester\r\n",
       "tester"},
      {"password echo", "se\bcret\r", 20, "scret", "..\b \b....\r\n", "", true},
      {"other control characters are not taken",
       "a\x05\x01"
       "b\r",
       10, "ab", "ab\r\n"},
  };
  for (const LineCase &c : cases) {
    caller.startSession(true, 60);
    caller.passwordEcho = c.password;
    caller.stacking = c.stacking;
    line.purgeInput(); // what is left of the case before
    line.clearOutput();
    line.type(c.typed);
    std::string answer;
    EXPECT_EQ(caller.readLine(answer, c.maxLen), STATUS_OK) << c.name;
    EXPECT_EQ(answer, c.answer) << c.name;
    EXPECT_EQ(line.remote, c.echo) << c.name;
    EXPECT_EQ(caller.stack.text(), c.stacked) << c.name;
  }
}

TEST_F(CallerTest, StackedAnswersAreTakenInTurnAndTheEditorStoresTheLineWhole) {
  line.type("F;D;Q\r");
  std::string answer;
  ASSERT_EQ(caller.ask("Command? ", answer, 30), STATUS_OK);
  EXPECT_EQ(answer, "F");
  ASSERT_TRUE(caller.takeStacked(answer, 30));
  EXPECT_EQ(answer, "D");
  ASSERT_TRUE(caller.takeStacked(answer, 30));
  EXPECT_EQ(answer, "Q");
  EXPECT_FALSE(caller.takeStacked(answer, 30));

  caller.editorMode = true;
  line.type("F;D;Q\r");
  ASSERT_EQ(caller.readLine(answer, 72), STATUS_OK);
  EXPECT_EQ(answer, "F;D;Q");
  EXPECT_TRUE(caller.stack.empty());
}

// The message editor's lines end by themselves: when full, or when the echo reaches the right
// edge of the screen (the editor then wraps the last word).
TEST_F(CallerTest, EditorLinesEndWhenFullOrAtTheRightEdge) {
  caller.editorMode = true;
  line.type("abcdef");
  std::string answer;
  ASSERT_EQ(caller.readLine(answer, 4), STATUS_OK);
  EXPECT_EQ(answer, "abcd");
  EXPECT_EQ(line.remote, "abcd") << "no CR: the line ended by itself";

  line.purgeInput();
  line.clearOutput();
  ASSERT_EQ(caller.write("\r" + std::string(70, '-')), STATUS_OK); // the cursor in column 71
  line.type("0123456789xyz\x1b");
  ASSERT_EQ(caller.readLine(answer, 79), STATUS_OK);
  EXPECT_EQ(answer, "012345678");
  caller.write("\r"); // the editor starts the next line
  line.type("\r");
  ASSERT_EQ(caller.readLine(answer, 79), STATUS_OK);
  EXPECT_EQ(answer, std::string("9xyz\x1b")) << "Esc is text in the editor";
}

TEST_F(CallerTest, AskNormalisesAndTheNextLineIsNotEndedByTheRestOfAnEnter) {
  line.type("  yes\r\nno\r\n");
  std::string a, b;
  ASSERT_EQ(caller.ask("One? ", a, 5, 0, true), STATUS_OK);
  ASSERT_EQ(caller.ask("Two? ", b, 5, 0, true), STATUS_OK);
  EXPECT_EQ(a, "YES");
  EXPECT_EQ(b, "NO");
  EXPECT_TRUE(caller.stacking);
}

// "F;D": the file list pauses with More? and Press RETURN, and the download still gets "D".
TEST_F(CallerTest, PausesLeaveStackedAnswersAlone) {
  line.type("F;D\r");
  std::string answer;
  ASSERT_EQ(caller.readLine(answer, 30), STATUS_OK);
  line.type("\r");
  EXPECT_EQ(caller.more(), STATUS_OK);
  line.type("\r");
  caller.pressReturn();
  EXPECT_EQ(caller.status, STATUS_OK);
  EXPECT_EQ(caller.stack.text(), "D");
}

TEST_F(CallerTest, MorePauseAndItsAnswers) {
  struct Case {
    std::string typed;
    int result;
  };
  for (const Case &c : {Case{"\r", STATUS_OK}, Case{"y\r", STATUS_OK}, Case{"n\r", STATUS_STOPPED},
                        Case{"N\r", STATUS_STOPPED}, Case{"x\r", STATUS_OK}}) {
    line.clearOutput();
    line.type(c.typed);
    EXPECT_EQ(caller.more(), c.result) << c.typed;
    // The prompt and the typed key are erased again; the closing CR is not echoed.
    EXPECT_EQ(line.remote.substr(0, 6), "More? ");
    EXPECT_EQ(line.remote.find("\r\n"), std::string::npos) << c.typed;
    EXPECT_EQ(caller.column(), 1) << c.typed;
  }
  caller.nonStop = true;
  line.clearOutput();
  EXPECT_EQ(caller.more(), STATUS_OK);
  EXPECT_EQ(line.remote, "");
}

TEST_F(CallerTest, InactivityCarrierAndTimeEndLineInputWithoutSpinning) {
  std::string answer;
  EXPECT_EQ(caller.readLine(answer, 10), STATUS_TIMEOUT);
  EXPECT_GE(clock.nowMs(), 10 * 60000);
  EXPECT_LE(clock.nowMs(), 10 * 60000 + Caller::kHousekeepingMs);
  // Ten minutes of waiting cost one wake per time check, not a loop.
  EXPECT_LE(line.waits, 10 * 60000 / Caller::kHousekeepingMs + 2);

  // A local logon does not read the line, and what arrives there does not keep it awake.
  caller.startSession(false, 60);
  line.type("RING\r\n");
  line.waits = 0;
  EXPECT_EQ(caller.readLine(answer, 10), STATUS_TIMEOUT);
  EXPECT_LE(line.waits, 10 * 60000 / Caller::kHousekeepingMs + 2);

  caller.startSession(true, 60);
  line.carrierDropsAtMs = clock.nowMs() + 3000;
  EXPECT_EQ(caller.readLine(answer, 10), STATUS_CARRIER_LOST);

  line.carrierDropsAtMs = -1;
  caller.startSession(true, 60);
  caller.endInput = true; // the console, or the program's end, ends the input
  EXPECT_EQ(caller.readLine(answer, 10), STATUS_CARRIER_LOST);

  caller.startSession(true, 1); // one minute left at logon
  EXPECT_EQ(caller.readLine(answer, 10), STATUS_TIME_LIMIT);
}

TEST_F(CallerTest, TheTwoMinuteWarningIsGivenOnceASession) {
  caller.startSession(true, 5);
  clock.advance(3 * 60000);
  EXPECT_EQ(caller.minutesLeft(), 2);
  EXPECT_EQ(line.remote, "\a\a\a\r\n>>> TWO MINUTE WARNING! <<<\r\n");
  line.clearOutput();
  clock.advance(60000);
  EXPECT_EQ(caller.minutesLeft(), 1);
  EXPECT_EQ(line.remote, "");
  clock.advance(60000);
  EXPECT_EQ(caller.minutesLeft(), 0);

  caller.startSession(true, 5); // a new session warns again
  clock.advance(4 * 60000);
  EXPECT_EQ(caller.minutesLeft(), 1);
  EXPECT_NE(line.remote.find("TWO MINUTE WARNING"), std::string::npos);
}

// The clock starts at 12:00. An event 1 to 4 minutes away ends output and input; one that is
// due now ends output only.
TEST_F(CallerTest, ADueEventEndsOutputAndInput) {
  struct Case {
    const char *schedule;
    int output, input;
  };
  const Case cases[] = {
      {"12:03 QUIT 1\r\n", STATUS_TIME_LIMIT, STATUS_TIME_LIMIT},
      {"12:00 QUIT 1\r\n", STATUS_TIME_LIMIT, STATUS_OK},
      {"12:30 QUIT 1\r\n", STATUS_OK, STATUS_OK},
  };
  for (const Case &c : cases) {
    clock.setWallTime({2026, 6, 15, 12, 0, 0, 0, 1});
    Schedule schedule;
    schedule.parse(c.schedule);
    Caller withEvents(line, services, CallerSetup::from(settings, 10), &activity, &schedule);
    withEvents.startSession(true, 60);
    EXPECT_EQ(withEvents.write(std::string(2001, 'x')), c.output) << c.schedule;
    line.type("ok\r", 30000);
    std::string answer;
    EXPECT_EQ(withEvents.readLine(answer, 10), c.input) << c.schedule;
    clock.advance(60000);
    line.purgeInput(); // the line the first case never read
  }
}

TEST_F(CallerTest, ReactionsToEachStatus) {
  struct Case {
    int code;
    std::string shown;
    std::string logged;
    int hangUps;
  };
  const Case cases[] = {
      {STATUS_TIMEOUT, "\r\nTimeout...disconnecting...\r\n", "  ; TIMEOUT", 0},
      {STATUS_CARRIER_LOST, "", "  ; CARRIER LOSS", 0},
      {STATUS_NOT_AUTHORIZED, "\r\nFUNCTION is not currently authorized.\r\n", "", 0},
      {STATUS_STOPPED, "", "", 0},
      {STATUS_TIME_LIMIT, "\r\nTime limit has expired!\r\n", "  ; TIME LIMIT", 0},
      {STATUS_TWIT, "\r\nDISCONNECT", "  ; TWIT", 1},
      {STATUS_HANGUP, "", "", 1},
  };
  for (const Case &c : cases) {
    line.clearOutput();
    line.hangUps = 0;
    const std::string before = dir.has("QK.LOG") ? logText() : "";
    caller.handleStatus(c.code);
    EXPECT_EQ(line.remote, c.shown) << c.code;
    EXPECT_EQ(line.hangUps, c.hangUps) << c.code;
    const std::string added = (dir.has("QK.LOG") ? logText() : "").substr(before.size());
    if (c.logged.empty())
      EXPECT_EQ(added, "") << c.code;
    else
      EXPECT_NE(added.find(c.logged + "\r\n"), std::string::npos) << c.code << added;
  }
}

TEST_F(CallerTest, CtrlCStopsOutputAndCtrlSHoldsItUntilTheNextKey) {
  caller.stopAllowed = true;
  line.type("\x03");
  EXPECT_EQ(caller.pollKeys(), STATUS_STOPPED);
  EXPECT_EQ(line.outputPurges, 1);

  caller.stopAllowed = false;
  line.type("\x03");
  EXPECT_EQ(caller.pollKeys(), STATUS_OK);

  // A hold lasts until the caller sends something else; what he sends stays typed ahead.
  line.type("\x13");
  line.type("a", 4000);
  const int64_t start = clock.nowMs();
  EXPECT_EQ(caller.pollKeys(), STATUS_OK);
  EXPECT_EQ(clock.nowMs() - start, 4000);
  line.type("\r");
  std::string answer;
  ASSERT_EQ(caller.readLine(answer, 10), STATUS_OK);
  EXPECT_EQ(answer, "a");

  // A flood while output goes on is kept only as far as a receive ring would; a control key at
  // its end still counts.
  caller.stopAllowed = true;
  line.type(std::string(3 * Caller::kTypeAhead, 'x'));
  EXPECT_EQ(caller.pollKeys(), STATUS_OK);
  EXPECT_EQ(caller.typedAhead(), Caller::kTypeAhead);
  line.type(std::string(3 * Caller::kTypeAhead, 'x') + "\x0b");
  EXPECT_EQ(caller.pollKeys(), STATUS_STOPPED);
  EXPECT_EQ(caller.typedAhead(), 0u);

  // A caller who is gone: what was queued for him is dropped.
  line.carrierUp = false;
  const int purges = line.outputPurges;
  EXPECT_EQ(caller.pollKeys(), STATUS_CARRIER_LOST);
  EXPECT_EQ(line.outputPurges, purges + 1);
  line.carrierUp = true;

  // Unanswered, a hold ends by itself.
  line.type("\x13");
  const int64_t held = clock.nowMs();
  EXPECT_EQ(caller.pollKeys(), STATUS_OK);
  EXPECT_EQ(clock.nowMs() - held, Caller::kHoldMs);
}

// Display files: paging, line codes, inclusion.
class ShowFileTest : public CallerTest {
protected:
  static std::string lines(int from, int to) {
    std::string text;
    for (int i = from; i <= to; ++i)
      text += "line" + std::to_string(i) + "\r\n";
    return text;
  }
  // The same lines as the caller receives them, with CR LF as "|".
  static std::string shownLines(int from, int to) {
    std::string text;
    for (int i = from; i <= to; ++i)
      text += "line" + std::to_string(i) + "|";
    return text;
  }
  // What the caller received, with CR LF as "|".
  std::string received() const {
    std::string out;
    for (size_t i = 0; i < line.remote.size(); ++i) {
      if (line.remote.compare(i, 2, "\r\n") == 0) {
        out += '|';
        ++i;
      } else {
        out += line.remote[i];
      }
    }
    return out;
  }
};

TEST_F(ShowFileTest, ThirtyLinesPauseOnceAfterTheTwentySecond) {
  struct Case {
    const char *name;
    std::string head; // before the thirty lines
    bool nonStop;
    std::string pausedAfter; // the line the single pause follows; empty: no pause
  };
  const Case cases[] = {
      {"paged", "", false, "line22"},
      {"Ctrl-R: no paging", "\x12", false, ""},
      {"non-stop", "", true, ""},
      {"Ctrl-E pauses even non-stop, then no more", "\x05", true, ""},
  };
  for (const Case &c : cases) {
    dir.write("LIST.BBS", c.head + lines(1, 30));
    line.clearOutput();
    caller.nonStop = c.nonStop;
    line.onPrompt("More? ", "\r");
    EXPECT_EQ(caller.showFile("LIST.BBS", 0, false), STATUS_OK) << c.name;
    const std::string got = received();
    const size_t pause = got.find("More? ");
    EXPECT_NE(got.find("line30|"), std::string::npos) << c.name;
    EXPECT_EQ(caller.nonStop, c.nonStop) << c.name;
    if (c.head == "\x05") {
      EXPECT_EQ(pause, 0u) << c.name << ": the pause comes first";
    } else if (c.pausedAfter.empty()) {
      EXPECT_EQ(pause, std::string::npos) << c.name;
    } else {
      EXPECT_EQ(got.substr(0, pause), shownLines(1, 22)) << c.name;
    }
    if (pause != std::string::npos) {
      EXPECT_EQ(got.find("More? ", pause + 1), std::string::npos) << c.name << ": only once";
    }
    line.purgeInput();
  }
}

TEST_F(ShowFileTest, NAtMoreStopsTheListing) {
  dir.write("LIST.BBS", lines(1, 30));
  line.onPrompt("More? ", "n\r");
  EXPECT_EQ(caller.showFile("LIST.BBS", 0, false), STATUS_STOPPED);
  EXPECT_EQ(received().find("line23"), std::string::npos);
  // Lines already on the screen count towards the first page.
  line.clearOutput();
  line.onPrompt("More? ", "n\r");
  EXPECT_EQ(caller.showFile("LIST.BBS", 20, false), STATUS_STOPPED);
  EXPECT_NE(received().find("line2|More? "), std::string::npos);
}

TEST_F(ShowFileTest, LineCodes) {
  dir.write("PART.BBS", "inside\r\n");
  caller.values.name = "Joe Tester";
  caller.values.callerNumber = 42;
  struct Case {
    const char *name;
    std::string file;
    std::string shown;
    bool restricted = false;
  };
  const Case cases[] = {
      {"a protocol line is not shown", ";xzm\r\nhello\r\n", "hello|"},
      {"variable line", "\x15N\" #\"C\r\n", "Joe Tester #42|"},
      {"minutes left and the time of day", "\x15L\" at \"T\r\n", "60 at 12:00|"},
      {"an included file", "a\r\n\x06PART.BBS\r\nb\r\n", "a|inside|b|"},
      {"a missing included file is reported", "\x06NONE.BBS\r\nb\r\n",
       "|Cannot find file: NONE.BBS||b|"},
      {"restricted: no variables, no inclusion", "\x15N\r\n\x06PART.BBS\r\nb\r\n", "||b|", true},
      // A message text is shown restricted: its writer must not choose the reader's protocols.
      {"restricted: a protocol line is only text", ";a\r\n", ";a|", true},
      {"other control characters stay", "\x01x\r\n\x12\x14y\r\n", "\x01x|y|"},
      {"LF line ends and ANSI pass through", "\x1b[1mz\n", "\x1b[1mz|"},
  };
  for (const Case &c : cases) {
    dir.write("CODES.BBS", c.file);
    line.clearOutput();
    caller.restricted = c.restricted;
    EXPECT_EQ(caller.showFile("CODES.BBS", 0, false), STATUS_OK) << c.name;
    EXPECT_EQ(received(), c.shown) << c.name;
  }
  EXPECT_EQ(caller.protocolLetters, "XZM");
}

TEST_F(ShowFileTest, MissingFilesAndColourVersions) {
  line.clearOutput();
  EXPECT_EQ(caller.showFile("GONE.BBS", 0, false), STATUS_OK);
  EXPECT_EQ(received(), "|Cannot find file: GONE.BBS||");
  line.clearOutput();
  EXPECT_EQ(caller.showFile("GONE.BBS", 0, true), STATUS_OK);
  EXPECT_EQ(line.remote, "");

  dir.write("WELCOME.BBS", "plain\r\n");
  dir.write("WELCOME.CBS", "colour\r\n");
  line.clearOutput();
  caller.showFile("WELCOME.BBS", 0, false);
  EXPECT_EQ(received(), "plain|");
  caller.ansi = true;
  line.clearOutput();
  caller.showFile("WELCOME.BBS", 0, false);
  EXPECT_EQ(received(), "colour|");
}

TEST_F(ShowFileTest, AFileThatIncludesItselfEnds) {
  dir.write("SELF.BBS", "top\r\n\x06SELF.BBS\r\nend\r\n");
  caller.nonStop = true;
  EXPECT_EQ(caller.showFile("SELF.BBS", 0, false), STATUS_OK);
  const std::string got = received();
  size_t tops = 0, ends = 0;
  for (size_t at = got.find("top|"); at != std::string::npos; at = got.find("top|", at + 1))
    ++tops;
  for (size_t at = got.find("end|"); at != std::string::npos; at = got.find("end|", at + 1))
    ++ends;
  EXPECT_EQ(tops, size_t(Caller::kMaxFileDepth));
  EXPECT_EQ(ends, size_t(Caller::kMaxFileDepth));
}

TEST_F(ShowFileTest, CtrlCStopsAFileUnlessCtrlTForbidsIt) {
  dir.write("LIST.BBS", lines(1, 5));
  caller.nonStop = true;
  line.type("\x03");
  EXPECT_EQ(caller.showFile("LIST.BBS", 0, false), STATUS_STOPPED);
  EXPECT_EQ(received(), "line1||");
  EXPECT_FALSE(caller.stopAllowed) << "restored after the file";

  dir.write("LIST.BBS", "\x14" + lines(1, 5));
  line.clearOutput();
  line.type("\x03");
  EXPECT_EQ(caller.showFile("LIST.BBS", 0, false), STATUS_OK);
  EXPECT_NE(received().find("line5|"), std::string::npos);
}

} // namespace
} // namespace host
