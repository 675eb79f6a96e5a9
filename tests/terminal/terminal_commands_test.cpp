// The terminal's own commands and screens: exit, the split-screen layout and its 254-character
// line, the help screen in both editions, the status-line toggles, the time fix, hang-up, and
// the carrier check of long operations.
#include "tests/terminal/terminal_fixture.h"

namespace terminal_test {
namespace {

namespace scan = platform::scan;
// These are the second bytes of the PC's extended key codes, passed as they are to press(). 0x80
// no longer fits a signed char, so the type must stay unsigned.
constexpr uint8_t kAlt5 = 0x7C, kAlt7 = 0x7E, kAlt9 = 0x80;

class TerminalCommandsTest : public TerminalFixture {
protected:
  // Looks at each row by itself, the status line on row 25 included, so text that wraps from one
  // row to the next is not found.
  bool screenHas(const std::string &text) const {
    for (int r = 1; r <= 25; ++r)
      if (screen.grid.rowText(r).find(text) != std::string::npos)
        return true;
    return false;
  }
};

TEST_F(TerminalCommandsTest, ExitAsksUnlessAScriptRunsAndNeverInHostMode) {
  openPort();
  // The answer is queued before the key because press() returns only when the command has
  // finished, question included.
  console.pushText("n");
  press(scan::kAltX);
  EXPECT_FALSE(state.exitRequested);
  state.mode = core::ProgramMode::Host;
  press(scan::kAltX);
  EXPECT_FALSE(state.exitRequested);
  state.mode = core::ProgramMode::Terminal;

  state.mode = core::ProgramMode::Script;
  // Starts from a non-zero code so that the 0 expected below must have been set by the command.
  state.exitCode = 3;
  press(scan::kAltX); // no question: nothing was typed for it
  EXPECT_TRUE(state.exitRequested);
  EXPECT_EQ(state.exitCode, 0);
  EXPECT_EQ(console.pendingKeys(), 0u);
}

TEST_F(TerminalCommandsTest, SplitScreenSendsALineOnCrOrAt254Characters) {
  openPort();
  press(kAlt7);
  ASSERT_TRUE(terminal.splitScreen());
  // Rows count from 1 but substr from 0: the counter of typed characters stands in columns 71 to
  // 75 of the dividing row.
  EXPECT_EQ(screen.grid.rowText(18).substr(70, 5), "[  0]");

  // The backspace edits the local line before anything is sent: "hellp" loses its p, gains an o,
  // and six bytes go out, CR included, with five gaps of 10 ms between them.
  console.pushText("hellp\bo\r");
  int64_t start = clock.nowMs();
  runSteps();
  auto sent = sentSince(start);
  std::string text;
  for (size_t i = 0; i < sent.size(); ++i) {
    text += sent[i].first;
    if (i > 0) {
      EXPECT_EQ(sent[i].second - sent[i - 1].second, 10) << "character " << i;
    }
  }
  EXPECT_EQ(text, "hello\r");
  EXPECT_EQ(row(19), "hello"); // echoed in the local area

  // Remote text stays in its own area while the local line is typed.
  remoteSends("from remote");
  console.pushText("abc");
  runSteps();
  EXPECT_EQ(row(2), "from remote");
  EXPECT_EQ(row(20), "abc");
  EXPECT_EQ(screen.grid.rowText(18).substr(70, 5), "[  3]");

  pair.clearWritten(0);
  // The three characters of "abc" are still waiting unsent, so 251 more make exactly 254 and the
  // line goes out by itself.
  console.pushText(std::string(251, 'x'));
  runSteps(2000);
  services.serviceAll();
  EXPECT_EQ(pair.writtenText(0), "abc" + std::string(251, 'x')); // no CR waited for
  EXPECT_EQ(screen.grid.rowText(18).substr(70, 5), "[  0]");

  press(kAlt7);
  EXPECT_FALSE(terminal.splitScreen());
  EXPECT_EQ(row(18), "");
}

TEST_F(TerminalCommandsTest, HelpScreenListsTheKeysAndStaysUntilCleared) {
  for (bool hostBuilt : {true, false}) {
    SCOPED_TRACE(hostBuilt ? "full edition" : "terminal edition");
    state.hostModeBuilt = hostBuilt;
    openPort();
    remoteSends("waiting");
    // Moves the remote's text into the port's ring without a terminal step, so that the help
    // command has something to discard.
    services.serviceAll();
    press(scan::kAltH);
    EXPECT_EQ(port.rxCount(), 0); // the receive ring is emptied first
    // Help is drawn on the screen itself and not as a pushed window, which is why Alt-W has to
    // clear it.
    EXPECT_EQ(windows.depth(), 0);
    EXPECT_TRUE(screenHas("\021 Help \020"));
    for (const char *text :
         {"File Transfer", "Dialing & Scripts", "Miscellaneous", "Receive ........ Alt-R",
          "In addition, if VT-100", "Select a command or Alt-W to clear screen."})
      EXPECT_TRUE(screenHas(text)) << text;
    EXPECT_EQ(screenHas(" Start Host mode ..  n/a  "), !hostBuilt);
    EXPECT_EQ(screenHas(" Start Host mode .. Alt-- "), hostBuilt);
    press(scan::kAltW);
    EXPECT_FALSE(screenHas("\021 Help \020"));
  }
}

TEST_F(TerminalCommandsTest, TogglesShowOnTheStatusLine) {
  openPort();
  struct Case {
    uint8_t scan;
    // \263 is the vertical bar of code page 437 that closes a status field; with it in the search,
    // a short label such as Q cannot match inside other text.
    const char *shown;
  } cases[] = {
      {scan::kAltE, "HDX\263"},
      {kAlt9, "\263Q\263"},
      {kAlt5, "Chk\263"},
      {scan::kCtrlPrtSc, "PR\263"},
  };
  for (const Case &c : cases) {
    press(c.scan);
    status.draw();
    EXPECT_NE(screen.grid.rowText(25).find(c.shown), std::string::npos) << c.shown;
    // The second press undoes the first, so each case leaves its toggle off for the next one.
    press(c.scan);
    status.draw();
    EXPECT_EQ(screen.grid.rowText(25).find(c.shown), std::string::npos) << c.shown;
  }
  EXPECT_FALSE(services.beepsOff);

  press(scan::kAltZ);
  EXPECT_TRUE(emulator.monitorMode());
  // In monitor mode the escape sequence is shown and not obeyed: ESC appears as ^[ and the rest as
  // plain text.
  remoteSends("\x1b[1m");
  runSteps();
  EXPECT_EQ(row(1), "^[[1m");

  // Frozen, the status line keeps what it showed.
  press(scan::kShiftF12);
  std::string frozen = screen.grid.rowText(25);
  // Half duplex does change here although the frozen row hides it; the second Shift-F12 repaints
  // the row without a draw() call and HDX appears.
  press(scan::kAltE);
  status.draw();
  EXPECT_EQ(screen.grid.rowText(25), frozen);
  press(scan::kShiftF12);
  EXPECT_NE(screen.grid.rowText(25).find("HDX\263"), std::string::npos);
}

TEST_F(TerminalCommandsTest, TimeFixAndRecordingStopPrintTheirLines) {
  openPort();
  press(scan::kAltF);
  EXPECT_EQ(row(2), "Time Fix :  12:00.00");
  EXPECT_EQ(terminal.timeFixStart, services.timeOfDay());

  press(scan::kF11); // nothing records yet: nothing to say
  EXPECT_EQ(row(4), "");
  // Stands in for a running recording, so the same key now has something to stop and prints its
  // line.
  events.recording = [] { return true; };
  press(scan::kF11);
  EXPECT_EQ(row(4), "Keyboard Recording Stopped.");
}

TEST_F(TerminalCommandsTest, AltQHangsUpAndAltBSendsABreak) {
  openPort();
  press(scan::kAltB);
  // This is a copy of the line's control events, and its name hides the fixture's own events
  // member for the rest of the test.
  auto events = pair.control(0).events;
  EXPECT_TRUE(std::any_of(events.begin(), events.end(),
                          [](const std::string &e) { return e.rfind("break", 0) == 0; }));
  // Marks a call as active, so that callActive() being false at the end is the work of the
  // hang-up.
  modem.connected("Some BBS", "");
  pair.clearWritten(0);
  press(scan::kAltQ);
  services.serviceAll();
  EXPECT_EQ(pair.writtenText(0).substr(0, 7), "+++ATH\r");
  EXPECT_FALSE(terminal.callActive());
}

TEST_F(TerminalCommandsTest, CarrierLossIsReportedOnceAndStopsTheOperation) {
  openPort();
  terminal.beginCarrierWatch();
  EXPECT_TRUE(terminal.checkKeysAndCarrier());
  pair.setCarrier(0, false);
  // The user sees the window and presses a key to end the alarm.
  bool shown = false;
  // checkKeysAndCarrier() waits inside the alarm window, so the key has to come from the presenter
  // while the window is on show. The shown flag limits it to one key; a second would be left over
  // for the later checks.
  services.setPresenter([&] {
    if (!shown && screen.grid.rowText(20).find("Carrier Loss") != std::string::npos) {
      shown = true;
      console.pushText(" ");
    }
  });
  EXPECT_FALSE(terminal.checkKeysAndCarrier());
  EXPECT_TRUE(shown);
  EXPECT_EQ(windows.depth(), 0);
  // The carrier is still down, but a loss already reported no longer stops the operation.
  EXPECT_TRUE(terminal.checkKeysAndCarrier()); // said once

  // Esc asks whether to go on.
  console.pushBytes("\x1b");
  // Queued behind the Esc because the question is asked and answered within one call: n gives
  // false, y gives true.
  console.pushText("n");
  EXPECT_FALSE(terminal.checkKeysAndCarrier());
  console.pushBytes("\x1b");
  console.pushText("y");
  EXPECT_TRUE(terminal.checkKeysAndCarrier());
}

} // namespace
} // namespace terminal_test
