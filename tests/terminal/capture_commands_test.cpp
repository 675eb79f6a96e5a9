// The capture commands on the online screen: what the terminal shows is kept and spilled, the
// exit dialog's answers and the save's questions, a failing spill file, the slow disk's XOFF,
// suspend, the screen dump, the script's form of the command, the start-up's leftover spill
// file and the restart that goes on with it, and the review window's Locate.
#include <filesystem>

#include "terminal/capture.h"
#include "tests/core/temp_dir.h"
#include "tests/terminal/terminal_fixture.h"

namespace terminal_test {
namespace {

namespace scan = platform::scan;
constexpr uint8_t kAlt2 = 0x79, kAlt4 = 0x7B, kAlt8 = 0x7F;

// Lines of text that show where each byte came from.
std::string lines(int n) {
  std::string s;
  for (int i = 0; i < n; ++i)
    s += "line " + std::to_string(i) + " of the board's long listing, shown as it came\r\n";
  return s;
}

class CaptureCommandsTest : public TerminalFixture {
protected:
  CaptureCommandsTest() {
    services.homeDirectory = home.path();
    settings.CP = home.path();
    settings.CL = 8;
    capture.bindKeys(terminal);
    events.capture = [this](uint8_t c) { capture.keep(c); };
  }
  void begin(bool restarted = false, int state = 0) {
    capture.begin(restarted, state);
    openPort();
  }
  // The remote's text through the terminal's steps, a chunk at a time as a line delivers it.
  void receive(const std::string &text) {
    for (size_t at = 0; at < text.size(); at += 512) {
      remoteSends(text.substr(at, 512));
      runSteps();
    }
  }
  bool screenHas(const std::string &text) const {
    for (int r = 1; r <= 25; ++r)
      if (screen.grid.rowText(r).find(text) != std::string::npos)
        return true;
    return false;
  }
  terminal::CaptureState state() { return capture.buffer().state(); }

  TempDir home;
  terminal::Capture capture{terminal::CaptureParts{services, settings, screen, windows, keyboard,
                                                   status, port}};
};

TEST_F(CaptureCommandsTest, SpilledAndSavedTextIsWhatTheRemoteSentInOrder) {
  begin();
  press(scan::kAltC);
  ASSERT_EQ(state(), terminal::CaptureState::On);
  const std::string text = lines(200); // about 14 KB: several spills with a limit of 8
  receive(text);
  EXPECT_TRUE(home.has("$$SPILL"));
  EXPECT_LE(capture.buffer().fullBlocks(), 8u);
  status.draw();
  EXPECT_NE(screen.grid.rowText(25).find(" CAPTURE: " +
                                         std::to_string(capture.buffer().blocksCaptured())),
            std::string::npos);

  console.pushText("y" "SESSION.TXT\r");
  press(scan::kAltC);
  EXPECT_EQ(state(), terminal::CaptureState::Off);
  EXPECT_EQ(home.read("SESSION.TXT"), text);
  EXPECT_FALSE(home.has("$$SPILL"));
  EXPECT_EQ(capture.saveName, "SESSION.TXT");
}

TEST_F(CaptureCommandsTest, LocalEchoAndBackspacesAreKeptAsShown) {
  begin();
  terminal.setHalfDuplex(true);
  press(scan::kAltC);
  receive(std::string(1024, 'a')); // a block boundary right before the echo's backspace
  console.pushText("\by");
  runSteps();
  console.pushText("\r" "ECHO.TXT\r");
  press(scan::kAltC);
  // "\b \b" on the screen: the last 'a' (in the block before) and the blank are taken back.
  EXPECT_EQ(home.read("ECHO.TXT"), std::string(1023, 'a') + "y");
}

TEST_F(CaptureCommandsTest, ExitDialogAnswers) {
  struct Case {
    const char *name, *keys;
    terminal::CaptureState after;
    bool saved;
  } cases[] = {
      {"Esc keeps capture on", "\x1b", terminal::CaptureState::On, false},
      {"stray keys leave the question up", "q \x1b", terminal::CaptureState::On, false},
      {"only N discards", "zn", terminal::CaptureState::Off, false},
      {"Esc at the name keeps capture on", "y\x1b", terminal::CaptureState::On, false},
      {"Enter saves under the default name", "\r\r", terminal::CaptureState::Off, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(home.file("CAPTURE.QK"));
    capture.begin(false, 0);
    openPort();
    press(scan::kAltC);
    receive("kept text");
    capture.spillAll();
    console.pushText(c.keys);
    press(scan::kAltC);
    EXPECT_EQ(console.pendingKeys(), 0u);
    EXPECT_EQ(state(), c.after);
    EXPECT_EQ(home.has("CAPTURE.QK"), c.saved);
    EXPECT_EQ(home.has("$$SPILL"), c.after != terminal::CaptureState::Off);
    if (c.saved) {
      EXPECT_EQ(home.read("CAPTURE.QK"), "kept text");
    }
    capture.buffer().discard();
  }
}

TEST_F(CaptureCommandsTest, SavingToAnExistingFile) {
  struct Case {
    const char *name, *answers, *file;
    terminal::CaptureState after;
  } cases[] = {
      {"Y appends", "y", "old;new", terminal::CaptureState::Off},
      {"N then Y overwrites", "ny", "new", terminal::CaptureState::Off},
      {"N then N leaves it", "nn", "old;", terminal::CaptureState::On},
      {"Esc leaves it", "\x1b", "old;", terminal::CaptureState::On},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    home.write("LOG.TXT", "old;");
    capture.begin(false, 0);
    openPort();
    press(scan::kAltC);
    receive("new");
    console.pushText(std::string("y" "LOG.TXT\r") + c.answers);
    press(scan::kAltC);
    EXPECT_EQ(home.read("LOG.TXT"), c.file);
    EXPECT_EQ(state(), c.after);
    capture.buffer().discard();
  }
}

TEST_F(CaptureCommandsTest, TheSpillFileIsRefusedAsASaveTargetAndTheNameAskedAgain) {
  begin();
  press(scan::kAltC);
  receive(lines(200));
  const std::string spilled = home.read("$$SPILL");
  bool refused = false;
  services.setPresenter([&] {
    if (!refused && console.pendingKeys() == 0 &&
        screenHas("ERROR: Cannot create capture file.") && screenHas("Try another filename:")) {
      refused = true;
      console.pushText("GOOD.TXT\r");
    }
  });
  console.pushText("y" "$$spill\r");
  press(scan::kAltC);
  EXPECT_TRUE(refused);
  EXPECT_EQ(home.read("GOOD.TXT"), lines(200));
  EXPECT_EQ(state(), terminal::CaptureState::Off);
  EXPECT_EQ(console.pendingKeys(), 0u);
}

TEST_F(CaptureCommandsTest, AFailingSpillFileIsReportedOnceAndCaptureSuspended) {
  begin();
  std::filesystem::create_directory(home.file("$$SPILL")); // cannot be opened as a file
  press(scan::kAltC);
  services.setPresenter([&] { // the key the message waits for
    if (console.pendingKeys() == 0 && screenHas("ERROR: Cannot access SPILL file."))
      console.pushText(" ");
  });
  receive(lines(300));
  EXPECT_EQ(console.pendingKeys(), 0u); // the message came once and took its key
  EXPECT_EQ(state(), terminal::CaptureState::Suspended);
  EXPECT_EQ(capture.buffer().fullBlocks(), 9u); // nothing was lost, and nothing more kept
  EXPECT_EQ(status.state.captureState, 2);
}

TEST_F(CaptureCommandsTest, ASlowDiskHoldsTheRemoteWhileSpilling) {
  settings.DM = "SLOW";
  begin();
  press(scan::kAltC);
  int64_t start = clock.nowMs();
  receive(std::string(9 * 1024, 'z'));
  auto sent = sentSince(start);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].first, char(19));
  EXPECT_EQ(sent[1].first, char(17));
  EXPECT_GE(sent[1].second - sent[0].second, 2000);
  EXPECT_EQ(home.read("$$SPILL"), std::string(4 * 1024, 'z'));
}

TEST_F(CaptureCommandsTest, SuspendedTextIsNotKept) {
  begin();
  press(scan::kAltC);
  receive("one ");
  press(kAlt4);
  status.draw();
  EXPECT_NE(screen.grid.rowText(25).find(" suspend: 0"), std::string::npos);
  receive("two ");
  press(kAlt4);
  receive("three");
  EXPECT_EQ(capture.buffer().memoryText(), "one three");
}

TEST_F(CaptureCommandsTest, ScreenDumpAppendsTheTwentyFiveRows) {
  begin();
  receive("top row   \r\nsecond");
  press(kAlt2);
  press(kAlt2);
  const std::string dump = home.read("$$SCREEN");
  std::string once = "top row\r\nsecond\r\n";
  for (int r = 3; r <= 24; ++r)
    once += "\r\n";
  once += screen.grid.rowText(25).substr(0, screen.grid.rowText(25).find_last_not_of(' ') + 1) +
          "\r\n";
  EXPECT_EQ(dump, once + once);
  EXPECT_EQ(screen.cursorRow(), 2);
}

TEST_F(CaptureCommandsTest, TheScriptsCommand) {
  begin();
  EXPECT_TRUE(capture.scriptCommand("ON"));
  receive("first");
  EXPECT_TRUE(capture.scriptCommand("on")); // already on: no file named ON
  EXPECT_FALSE(home.has("ON"));
  home.write("S.TXT", "before;");
  EXPECT_TRUE(capture.scriptCommand("S.TXT")); // appends without a question
  EXPECT_EQ(home.read("S.TXT"), "before;first");
  EXPECT_EQ(state(), terminal::CaptureState::Off);
  EXPECT_EQ(console.pendingKeys(), 0u);

  EXPECT_TRUE(capture.scriptCommand("ON"));
  receive("kept");
  EXPECT_FALSE(capture.scriptCommand("NODIR/X.TXT")); // fails, nothing lost
  EXPECT_EQ(state(), terminal::CaptureState::On);
  EXPECT_EQ(capture.buffer().memoryText(), "kept");
}

TEST_F(CaptureCommandsTest, LeftoverSpillIsSetAsideAtAFreshStartAndContinuedAfterARestart) {
  home.write("$$SPILL", "crashed run;");
  begin();
  EXPECT_FALSE(home.has("$$SPILL"));
  EXPECT_EQ(home.read("$$SPILL.OLD"), "crashed run;");
  EXPECT_EQ(state(), terminal::CaptureState::Off);

  // Before a door: everything to the spill file; the restarted program goes on with it.
  press(scan::kAltC);
  receive("before the door;");
  capture.spillAll();
  EXPECT_EQ(capture.stateCode(), 1);
  capture.begin(true, 1);
  EXPECT_EQ(state(), terminal::CaptureState::On);
  receive("after");
  EXPECT_TRUE(capture.scriptCommand("DOOR.TXT"));
  EXPECT_EQ(home.read("DOOR.TXT"), "before the door;after");
}

TEST_F(CaptureCommandsTest, ReviewOpensOnTheLastLinesAndLocateFindsALine) {
  begin();
  press(scan::kAltC);
  receive(lines(40));
  bool lastShown = false, locatedShown = false;
  // Each time the review waits for a key with none typed: look at the screen, type the next.
  int stage = 0;
  services.setPresenter([&] {
    if (console.pendingKeys() > 0)
      return;
    if (stage == 0) {
      lastShown = screenHas("line 39 of") && screenHas("line 18 of") && !screenHas("line 17 of");
      console.pushText("L" "LINE 5 OF\r");
    } else if (stage == 1) {
      locatedShown = screen.grid.rowText(2).find("line 5 of") != std::string::npos &&
                     !screenHas("line 4 of");
      console.pushText("\x1b");
    }
    ++stage;
  });
  press(kAlt8);
  EXPECT_TRUE(lastShown);
  EXPECT_TRUE(locatedShown);
  EXPECT_FALSE(screenHas("Review Capture Buffer"));
}

TEST_F(CaptureCommandsTest, ReviewKeysMoveTheViewAndStopAtItsEnds) {
  begin();
  press(scan::kAltC);
  receive(lines(40)); // 40 lines: the last page starts at line 18
  struct Step {
    KeyCode key;
    int top; // the line shown first after the key
  };
  const Step steps[] = {
      {KeyCode::extended(scan::kUp), 17},
      {KeyCode::extended(scan::kDown), 18},
      {KeyCode::extended(scan::kPgUp), 0},
      {KeyCode::extended(scan::kPgUp), 0},
      {KeyCode::extended(scan::kUp), 0},
      {KeyCode::extended(scan::kPgDn), 22},
      {KeyCode::extended(scan::kPgDn), 22},
      {KeyCode::extended(scan::kHome), 0},
      {KeyCode::plain(' '), 22},
      {KeyCode::extended(scan::kEnd), 18},
      {KeyCode::extended(scan::kDown), 19},
      {KeyCode::extended(scan::kHome), 0},
      {KeyCode::extended(scan::kDown), 1},
  };
  // The first line of the view, from the window's first row.
  auto top = [&] {
    std::string row = screen.grid.rowText(2);
    size_t at = row.find("line ");
    return at == std::string::npos ? -1 : std::atoi(row.c_str() + at + 5);
  };
  std::vector<int> seen;
  size_t next = 0;
  services.setPresenter([&] {
    if (console.pendingKeys() > 0 || seen.size() > std::size(steps))
      return;
    seen.push_back(top());
    console.pushKey(next < std::size(steps) ? steps[next++].key : KeyCode::plain(27));
  });
  press(kAlt8);
  std::vector<int> expected{18};
  for (const Step &s : steps)
    expected.push_back(s.top);
  EXPECT_EQ(seen, expected);
  EXPECT_FALSE(screenHas("Review Capture Buffer"));
}

} // namespace
} // namespace terminal_test
