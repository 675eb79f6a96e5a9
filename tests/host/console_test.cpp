// The sysop's console on a fake channel: the caller sits at a prompt, the sysop presses keys,
// and the table checks what each key did (the local screen, the caller's line, the session).
// Then the class change over CLASS lines, chat from either side with its colours and word
// wrap, and the time in chat.
#include "host/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <vector>

#include "core/activity_log.h"
#include "core/services.h"
#include "core/settings.h"
#include "fake_channel.h"
#include "host/caller.h"
#include "host/page.h"
#include "host/schedule.h"
#include "platform/posix/posix_dos_fs.h"
#include "screen/screen.h"
#include "screen/window.h"
#include "tests/core/temp_dir.h"

namespace host {
namespace {

using platform::KeyCode;
namespace scan = platform::scan;

// The cast makes the value unsigned first, so a char above 127 does not arrive negative where char
// is signed.
KeyCode key(char c) {
  return KeyCode::plain(uint8_t(c));
}
// '@' is 64, so 'D' (68) becomes 4 and 'Z' (90) becomes 26. The letter must be a capital: 'd'
// would give 36, which is a printable character.
KeyCode ctrl(char c) {
  return KeyCode::plain(uint8_t(c - '@'));
}
// Takes a scan code instead of a character. PgUp goes through here too, being an extended key like
// the Alt ones.
KeyCode alt(uint8_t s) {
  return KeyCode::extended(s);
}

// The call session as the console reaches it: what was asked of it is recorded.
class FakeSession : public ConsoleSession {
public:
  // The change is noted and not applied, so a test sees exactly what the console handed over and
  // the caller keeps his old values.
  void changeClass(const ClassChange &c) override { changes.push_back(c); }
  void resetConnectTime() override { ++resets; }
  int sysopShell() override {
    ++shells;
    return STATUS_OK;
  }
  std::vector<ClassChange> changes;
  int resets = 0, shells = 0;
};

// One console wired to a fake line, a virtual clock and a temporary directory. A test queues the
// keys and the caller's typing ahead of time, then makes one blocking call on the caller. The
// console works inside that call, and the test looks afterwards at the line's output, the
// session's records and the fields here.
class ConsoleTest : public ::testing::Test {
public:
  // The home directory is where the tests write SCHEDULE.BBS and QKPASSWD.BBS. TP is the upload
  // path expected for a CLASS line that names none. The caller is built before the console, so the
  // link back to it can be set only here.
  ConsoleTest() {
    services.homeDirectory = dir.path();
    settings.TP = "/srv/files";
    caller.startSession(true, 60);
    caller.values.name = "Joe Tester";
    caller.console = &console;
  }
  void write(const std::string &name, const std::string &text) { dir.write(name, text); }
  // The keys of one call share the same delay, counted from the call and not from the key before.
  // A script therefore gives rising delays to successive calls.
  void press(const std::vector<KeyCode> &keys, int64_t afterMs = 0) {
    for (const KeyCode &k : keys)
      line.localPress(k, afterMs);
  }
  // The caller at a prompt; he types "x" and Enter at 5 s. The status of his line.
  int prompt(std::string &answer) {
    // The five seconds let the sysop's undelayed keys be handled first. What he types for the
    // caller thus stands before the x, as in "abx".
    line.type("x\r", 5000);
    return caller.readLine(answer, 30);
  }

  // The order of these members matters: C++ initialises them as declared, and later ones are built
  // from earlier ones. The console comes last because it takes nearly all of the others. The
  // directory comes first, so it is destroyed last.
  TempDir dir;
  VirtualClock clock;
  platform::PosixDosFs fs{dir.path()};
  core::Services services{clock, fs, nullptr};
  core::Settings settings;
  screen::Screen screen{settings};
  screen::Window windows{screen, services};
  core::ActivityLog log{settings, services, nullptr};
  Schedule schedule;
  // The console switches this very variable on Ctrl-T, so the tests read the result here.
  bool terminateAfterCaller = false;
  FakeSession session;
  std::vector<uint8_t> terminalKeys;
  FakeChannel line{clock};
  Caller caller{line, services, CallerSetup::from(settings, 10), nullptr};
  // The last part is the console's way out for terminal keys. Here it just notes the scan code, so
  // an empty terminalKeys shows that a key was refused.
  Console console{ConsoleParts{caller, line, services, settings, screen, windows, log, schedule,
                               terminateAfterCaller, session,
                               [this](uint8_t s) { terminalKeys.push_back(s); }}};
};

TEST_F(ConsoleTest, EachKeyWhileTheCallerWaitsAtAPrompt) {
  const struct Case {
    const char *name;
    std::vector<KeyCode> keys;
    // Compared with the local screen, which also holds the echo of what the sysop answers, such as
    // the "N" after Ctrl-X.
    std::vector<const char *> shown; // on the local screen, in order
    int status;
    // Compared only when the status is STATUS_OK, so the empty text in the carrier-lost case is
    // not checked.
    const char *answer; // the caller's line
    // May be left empty; the loop tests it before calling it.
    std::function<void(ConsoleTest &)> check;
  } cases[] = {
      {"Ctrl-D shows the schedule until a key",
       {ctrl('D'), key('q')},
       {" SCHEDULE TABLE\n --------------\n", " 03:00 QUIT 7\n", " Strike any key..."},
       STATUS_OK,
       "x",
       {}},
      {"Ctrl-L switches the log printer",
       {ctrl('L')},
       {"\nLog Printer ON.\n"},
       STATUS_OK,
       "x",
       [](ConsoleTest &t) { EXPECT_TRUE(t.log.printerOn); }},
      {"Ctrl-T twice is TRUE then FALSE",
       {ctrl('T'), ctrl('T')},
       {"\n\nSYSOP: Terminate After Caller = TRUE\n\n",
        "\n\nSYSOP: Terminate After Caller = FALSE\n\n"},
       STATUS_OK,
       "x",
       [](ConsoleTest &t) { EXPECT_FALSE(t.terminateAfterCaller); }},
      {"Ctrl-S reloads SCHEDULE.BBS",
       {ctrl('S')},
       {"\n\nSYSOP: New schedule loaded successfully.\n\n"},
       STATUS_OK,
       "x",
       [](ConsoleTest &t) {
         // The loop had loaded "03:00 QUIT 7" before the key. A single line now shows that the
         // reload replaced the table and did not add to it. The size is asserted first because the
         // next line reads element 0.
         ASSERT_EQ(t.schedule.lines().size(), 1u);
         EXPECT_EQ(t.schedule.lines()[0], "05:00 QUIT 1");
       }},
      {"Ctrl-R resets the connect time",
       {ctrl('R')},
       {},
       STATUS_OK,
       "x",
       [](ConsoleTest &t) { EXPECT_EQ(t.session.resets, 1); }},
      {"Ctrl-X answered N leaves the caller on line",
       {ctrl('X'), key('N'), key('\r')},
       {"\n\nSYSOP: Dump this caller!?  Are you sure?  ", "N", "\n\nOkay!  No harm done.\n\n"},
       STATUS_OK,
       "x",
       [](ConsoleTest &t) { EXPECT_EQ(t.line.hangUps, 0); }},
      {"Ctrl-X answered Y throws him off through the carrier-lost path",
       {ctrl('X'), key('y'), key('e'), key('s'), key('\r')},
       {"Are you sure?  ", "\n\nBreaking the connection..."},
       STATUS_CARRIER_LOST,
       "",
       [](ConsoleTest &t) {
         EXPECT_EQ(t.line.hangUps, 1);
         EXPECT_EQ(t.caller.endInput, true);
       }},
      {"Alt-H lists the console's commands",
       {alt(scan::kAltH)},
       {"\n\nSYSOP COMMANDS\n\n   ^D - Display current schedule.\n", "   ^Z - Exit chat mode.\n\n"},
       STATUS_OK,
       "x",
       {}},
      {"Alt-1 gives the sysop a shell and ends the caller's line",
       {alt(scan::kAlt1)},
       {},
       STATUS_OK,
       "",
       [](ConsoleTest &t) { EXPECT_EQ(t.session.shells, 1); }},
      {"a harmless terminal key runs its command",
       {alt(scan::kAltJ)},
       {},
       STATUS_OK,
       "x",
       [](ConsoleTest &t) { EXPECT_EQ(t.terminalKeys, std::vector<uint8_t>{scan::kAltJ}); }},
      {"dialing, line settings, transfers and the program's exit are refused",
       {alt(scan::kAltD), alt(scan::kAltS), alt(scan::kAltR), alt(scan::kPgUp), alt(scan::kAltX),
        alt(scan::kAltMinus)},
       {"\n\nSYSOP: Not while a caller is on line.\n\n"},
       STATUS_OK,
       "x",
       [](ConsoleTest &t) { EXPECT_TRUE(t.terminalKeys.empty()); }},
      {"Ctrl-Z outside chat does nothing", {ctrl('Z')}, {}, STATUS_OK, "x", {}},
      {"other keys are typed for the caller", {key('a'), key('b')}, {}, STATUS_OK, "abx", {}},
  };
  // The cases share one fixture, so whatever a case can change is set back here before its keys
  // are pressed.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // File and loaded table differ on purpose. Ctrl-D must show 03:00 from memory, while Ctrl-S
    // must bring in 05:00 from the file.
    write("SCHEDULE.BBS", "05:00 QUIT 1\r\n");
    schedule.parse("03:00 QUIT 7\r\n");
    log.printerOn = false;
    terminateAfterCaller = false;
    // Assigned in place, since the console was given this object when it was built.
    session = FakeSession{};
    terminalKeys.clear();
    line.hangUps = 0;
    // Needed after a case that threw the caller off: the session must take input again and have
    // its full 60 minutes.
    caller.startSession(true, 60);
    line.clearOutput();
    press(c.keys);
    std::string answer;
    EXPECT_EQ(prompt(answer), c.status);
    if (c.status == STATUS_OK)
      EXPECT_EQ(answer, c.answer);
    // The search goes on from where the last text began, so neighbouring texts may share
    // characters. A missing text leaves the position alone, and the later ones are still looked
    // for.
    size_t at = 0;
    for (const char *text : c.shown) {
      const size_t found = line.local.find(text, at);
      EXPECT_NE(found, std::string::npos) << "not shown: " << text << "\nin: " << line.local;
      at = found == std::string::npos ? at : found;
    }
    // The console's texts are the sysop's alone.
    EXPECT_EQ(line.remote.find("SYSOP"), std::string::npos);
    if (c.check)
      c.check(*this);
    // Ctrl-X with Y and Alt-1 end the line before the x of the fifth second is read. Ten seconds
    // on, that x is due and can be thrown away.
    clock.advance(10000); // what is left of this case is gone before the next
    // The sysop's keys need their own loop, because purgeInput drops only what came from the line.
    while (line.localKey()) {
    }
    caller.purgeInput();
  }
}

TEST_F(ConsoleTest, KeysPressedDuringOutputReachTheConsoleAtTheNextLine) {
  press({alt(scan::kAltH), key('k')});
  // The poll must return without handling either key. The next check finds no command list on the
  // screen yet, and the line read afterwards handles both in the order pressed: first the list,
  // then the k before the caller's x.
  ASSERT_EQ(caller.pollKeys(), STATUS_OK); // output watched: the keys wait for the line reader
  EXPECT_EQ(line.local.find("SYSOP COMMANDS"), std::string::npos);
  std::string answer;
  EXPECT_EQ(prompt(answer), STATUS_OK);
  EXPECT_NE(line.local.find("SYSOP COMMANDS"), std::string::npos);
  EXPECT_EQ(answer, "kx");
}

// The line's purge before a prompt and the caller's pauses drop what came from the line; the
// sysop's keys are still there for the console at the next line.
TEST_F(ConsoleTest, PurgesAndPausesKeepTheSysopsKeys) {
  press({alt(scan::kAltH)});
  caller.purgeInput();
  // Both this key and the caller's text fall due half a second into the one-second pause. The text
  // must be lost, leaving "x" as the answer, while Ctrl-T must still take effect.
  press({ctrl('T')}, 500);
  line.type("dropped", 500);
  caller.pause(1000);
  std::string answer;
  EXPECT_EQ(prompt(answer), STATUS_OK);
  EXPECT_EQ(answer, "x");
  EXPECT_NE(line.local.find("SYSOP COMMANDS"), std::string::npos);
  EXPECT_TRUE(terminateAfterCaller);
}

// A channel that notices a wait spinning: past a thousand looks at the keyboard it hands over
// the key itself, so that a spinning wait ends and says so.
class SpinWatch : public FakeChannel {
public:
  using FakeChannel::FakeChannel;
  // On a virtual clock, a loop that looks for keys without letting time pass would never reach the
  // moment its key is due, and the test would hang. The substitute key gets it out. The flag
  // limits this to one key and makes the test fail with a clear cause.
  std::optional<KeyCode> localKey() override {
    if (++looks > 1000 && !spun) {
      spun = true;
      return key('!');
    }
    return FakeChannel::localKey();
  }
  int looks = 0;
  bool spun = false;
};

TEST(ConsoleWait, TheSysopsKeyWaitBlocksWhateverTheLineHolds) {
  VirtualClock clock;
  TempDir dir;
  platform::PosixDosFs fs{dir.path()};
  core::Services services{clock, fs, nullptr};
  for (const bool remote : {true, false}) {
    SCOPED_TRACE(remote ? "a caller on line" : "a local logon");
    SpinWatch line{clock};
    Caller caller{line, services, CallerSetup{}, nullptr};
    caller.startSession(remote, 60);
    // This input stays unread during the wait. A wait that returned at once because the line holds
    // something would go round without time passing.
    line.type("noise on the line");
    line.localPress(key('k'), 5000);
    // The limit is a point in time, not a length. The key is due after five seconds and the limit
    // falls at ten, so a wait that really blocks ends with 'k'.
    const std::optional<KeyCode> k = caller.waitSysopKey(clock.nowMs() + 10000);
    EXPECT_FALSE(line.spun);
    ASSERT_TRUE(k);
    EXPECT_EQ(k->ch(), 'k');
  }
}

// --- the class change ---

TEST(ConsoleClassLine, ClassLinesAreTakenOverAsTheyStand) {
  // The level is the first character, so "EX[1:15]" gives E, and its limit is filled out to
  // "01:15". Without brackets the limit is "99:60". The path is the fourth item in the brackets;
  // where it is absent, the second argument of classOf stands in.
  const struct {
    const char *line;
    bool isClass;
    char level;
    const char *authorization, *limit, *path;
  } cases[] = {
      {"C [00:30,3,01:00,/srv/up] CLASS DN,UP,SH", true, 'C', "DN,UP,SH", "00:30", "/srv/up"},
      {"D  CLASS   DN,UP,PR,MS", true, 'D', "DN,UP,PR,MS", "99:60", "/srv/files"},
      {"EX[1:15] CLASS DN", true, 'E', "DN", "01:15", "/srv/files"},
      {"B  KIVRAFIX DN,UP,PR", false, 0, "", "", ""},
      {"CLASS DN,UP", false, 0, "", "", ""}, // the word must come after the first character
      {"", false, 0, "", "", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    const std::optional<ClassChange> got = Console::classOf(c.line, "/srv/files");
    ASSERT_EQ(got.has_value(), c.isClass);
    if (!got)
      continue;
    EXPECT_EQ(got->level, c.level);
    EXPECT_EQ(got->authorization, c.authorization);
    EXPECT_EQ(got->timeLimit, c.limit);
    EXPECT_EQ(got->uploadPath, c.path);
  }
}

TEST_F(ConsoleTest, CtrlNOffersEachClassLineUntilOneIsTaken) {
  // The first line is no CLASS line and must not be offered. One offer therefore means C was
  // shown, and two mean C and then D.
  const std::string passwords = "B  KIVRAFIX DN,UP,PR\r\n"
                                "C [00:30,3,01:00,/srv/up] CLASS DN,UP,SH\r\n"
                                "D  CLASS DN,UP,PR,MS\r\n";
  const struct {
    const char *name;
    const char *file; // nullptr: no QKPASSWD.BBS
    std::vector<KeyCode> answers;
    int offers; // "This CLASS? " shown
    char taken; // the level taken over; 0: none
  } cases[] = {
      {"the first class taken", passwords.c_str(), {key('y')}, 1, 'C'},
      {"passed over, the next taken", passwords.c_str(), {key('n'), key('Y')}, 2, 'D'},
      {"Esc stops the search", passwords.c_str(), {KeyCode::plain(27)}, 1, 0},
      {"no line taken", passwords.c_str(), {key('n'), key('n')}, 2, 0},
      {"no CLASS lines", "B  KIVRAFIX DN,UP,PR\r\n", {}, 0, 0},
      {"no password file", nullptr, {}, 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The directory is shared by the cases, so the file left by the one before has to be removed
    // for the case without a file.
    if (c.file)
      write("QKPASSWD.BBS", c.file);
    else
      std::remove(dir.file("QKPASSWD.BBS").c_str());
    session = FakeSession{};
    line.clearOutput();
    press({ctrl('N')});
    press(c.answers);
    std::string answer;
    EXPECT_EQ(prompt(answer), STATUS_OK);
    EXPECT_EQ(answer, "x"); // the answers were the sysop's, not typed for the caller
    size_t offers = 0;
    // Starting one past the last find counts separate offers. The question is shown on the local
    // screen, so it is counted there.
    for (size_t at = line.local.find("This CLASS? "); at != std::string::npos;
         at = line.local.find("This CLASS? ", at + 1))
      ++offers;
    EXPECT_EQ(offers, size_t(c.offers));
    ASSERT_EQ(session.changes.size(), c.taken ? 1u : 0u);
    if (!c.taken)
      continue;
    EXPECT_EQ(session.changes[0].level, c.taken);
    // The confirmation repeats the values taken from the line. C carries its own limit and path,
    // while D has no brackets and so shows 99:60 and the TP setting from the fixture.
    const std::string confirm = c.taken == 'C' ? "\nAUTHORIZATION : DN,UP,SH\nTIME LIMIT    : "
                                                 "00:30\nACCESS LEVEL  : C\nUPLOAD PATH   : "
                                                 "/srv/up\n\n"
                                               : "\nAUTHORIZATION : DN,UP,PR,MS\nTIME LIMIT    : "
                                                 "99:60\nACCESS LEVEL  : D\nUPLOAD PATH   : "
                                                 "/srv/files\n\n";
    EXPECT_NE(line.local.find(confirm), std::string::npos) << line.local;
    clock.advance(10000);
    caller.purgeInput();
  }
}

// --- chat ---

TEST_F(ConsoleTest, SysopChatBothWaysInTheirColoursAndBackToThePrompt) {
  // With this on, the colours go out as escape sequences, which the expected texts below contain.
  caller.ansi = true;
  // The whole chat runs inside the one readLine call below, so both sides are queued beforehand:
  // the sysop's line at once, the caller's at two seconds, Ctrl-Z at three and the caller's Return
  // at four.
  press({ctrl('P')});
  press({key('H'), key('i'), key(' '), key('J'), key('o'), key('e'), key('\r')});
  press({ctrl('P')}, 1000); // chat is on already: nothing
  line.type("hello sysop\r", 2000);
  press({ctrl('Z')}, 3000);
  line.type("\r", 4000); // Return after "Press RETURN..." answers the prompt he was at
  std::string answer;
  ASSERT_EQ(caller.readLine(answer, 30), STATUS_OK);
  EXPECT_EQ(answer, "");
  EXPECT_FALSE(caller.chat);
  EXPECT_TRUE(caller.stacking);

  const std::string &r = line.remote;
  const size_t banner = r.find(" >>> SYSOP INITIATED CHAT.");
  ASSERT_NE(banner, std::string::npos) << r;
  // Looking again just past the first banner proves that the second Ctrl-P did not start another
  // chat.
  EXPECT_EQ(r.find(" >>> SYSOP INITIATED CHAT.", banner + 1), std::string::npos);
  // The sysop's echo in CF (green), the caller's in CR (light cyan).
  const size_t sysop = r.find("\x1b[32mHi Joe\r\n");
  const size_t remote = r.find("\x1b[1;36mhello sysop\r\n");
  EXPECT_NE(sysop, std::string::npos) << r;
  EXPECT_NE(remote, std::string::npos) << r;
  EXPECT_LT(banner, sysop);
  EXPECT_LT(sysop, remote);
  EXPECT_LT(remote, r.find(" >>> END OF CHAT.  Press RETURN..."));
  EXPECT_NE(line.local.find("  Use ^Z to exit CHAT."), std::string::npos);
  EXPECT_EQ(r.find("Use ^Z"), std::string::npos); // the hint is the sysop's
}

TEST_F(ConsoleTest, AChatLinePastTheMarginCarriesItsLastWord) {
  press({ctrl('P')});
  // Eight words of nine letters: the 79th character ends the eighth word.
  std::string typed;
  // Eight words of nine letters and the seven spaces between them make 72 + 7 = 79 characters,
  // once the trailing space is taken off.
  for (char c = 'a'; c <= 'h'; ++c)
    typed += std::string(9, c) + " ";
  typed.pop_back();
  line.type(typed + " tail\r", 1000);
  press({ctrl('Z')}, 5000);
  line.type("\r", 6000);
  std::string answer;
  ASSERT_EQ(caller.readLine(answer, 30), STATUS_OK);
  std::string erased;
  // "\b \b" steps back, blanks the character and steps back again. Nine of them wipe the nine h's,
  // which are then sent again on the new line, followed by " tail".
  for (int i = 0; i < 9; ++i)
    erased += "\b \b";
  EXPECT_NE(line.remote.find("ggggggggg hhhhhhhhh" + erased + "\r\nhhhhhhhhh tail\r\n"),
            std::string::npos)
      << line.remote;
}

TEST_F(ConsoleTest, TheTimeLimitWaitsForTheEndOfChat) {
  caller.startSession(true, 2); // two minutes
  press({ctrl('P')});
  // At three minutes the caller is one minute past his limit, yet his line must still be taken and
  // echoed.
  line.type("still here\r", 3 * 60000);
  // No answer is queued after this key, so the prompt can end only through the time limit. The
  // clock check at the end shows that the chat was not cut off at two minutes.
  press({ctrl('Z')}, 5 * 60000);
  std::string answer;
  // The chat outlasts his time; the prompt he goes back to ends with the time limit.
  EXPECT_EQ(caller.readLine(answer, 30), STATUS_TIME_LIMIT);
  EXPECT_NE(line.remote.find("still here"), std::string::npos);
  EXPECT_NE(line.remote.find(" >>> END OF CHAT."), std::string::npos);
  EXPECT_GE(clock.nowMs(), 5 * 60000);
}

TEST_F(ConsoleTest, ALostCarrierEndsTheChat) {
  press({ctrl('P')});
  // No Ctrl-Z is queued, so the chat must notice the loss itself. The status has to come out
  // through readLine, and the chat flag must be cleared on this way out too.
  line.carrierDropsAtMs = 2000;
  std::string answer;
  EXPECT_EQ(caller.readLine(answer, 30), STATUS_CARRIER_LOST);
  EXPECT_FALSE(caller.chat);
}

TEST_F(ConsoleTest, AnAnsweredPageChats) {
  // Office hours covering the day keep the test from depending on the hour the virtual clock
  // starts at.
  schedule.parse("OFFICE 00:00-23:59\r\n");
  Page page(caller, services, &schedule, &console);
  page.quiet = true;
  press({key(' ')}, 2500); // the third ring is answered
  line.type("hi\r", 4000);
  press({ctrl('Z')}, 5000);
  // Page and chat both run inside this call. Unlike a chat begun at a prompt, no Return is queued
  // after Ctrl-Z, as there is no interrupted line to finish.
  EXPECT_EQ(page.call(), STATUS_OK);
  EXPECT_NE(line.local.find("Press SPACE BAR to answer the PAGE."), std::string::npos);
  const std::string &r = line.remote;
  const size_t greeting = r.find("Joe Tester, here is the SYSOP.\r\n\r\n");
  ASSERT_NE(greeting, std::string::npos) << r;
  EXPECT_NE(r.find("hi\r\n", greeting), std::string::npos);
  EXPECT_NE(r.find(" >>> END OF CHAT.  Press RETURN..."), std::string::npos);
  EXPECT_EQ(r.find("not available"), std::string::npos);
  // An answered page opens with the greeting by name, so the banner of a chat begun by the sysop
  // must not appear as well.
  EXPECT_EQ(r.find("SYSOP INITIATED"), std::string::npos);
}

} // namespace
} // namespace host
