// Received bytes in the terminal step: at most 1000 a step, the emulator's replies sent back on
// the line, the Zmodem start detector, and a call dialled by hand showing its time on line.
#include "tests/terminal/terminal_fixture.h"

namespace terminal_test {
namespace {

class TerminalIncomingTest : public TerminalFixture {};

TEST_F(TerminalIncomingTest, AStepTakesAtMostAThousandBytes) {
  openPort();
  remoteSends(std::string(2500, 'x'));
  services.serviceAll();
  EXPECT_EQ(terminal.processIncoming(), 1000);
  EXPECT_EQ(terminal.processIncoming(), 1000);
  EXPECT_EQ(terminal.processIncoming(), 500);
  EXPECT_EQ(terminal.processIncoming(), 0);
  EXPECT_FALSE(terminal.step(true)); // nothing to do: the loop may block
}

TEST_F(TerminalIncomingTest, CursorReportIsAnsweredAfterAFloodOfArt) {
  openPort();
  std::string art;
  for (int n = 0; art.size() < 100000; ++n)
    art += "\x1b[" + std::to_string(n % 23 + 1) + ";" + std::to_string(n % 60 + 1) + "H\x1b[" +
           std::to_string(30 + n % 8) + ";" + std::to_string(40 + (n / 8) % 8) +
           "m\xdb\xb2\xb1\xb0 art " + std::to_string(n) + " ";
  art += "\x1b[0m\x1b[2J\x1b[12;30H\x1b[1;36mFINAL SCREEN\x1b[0m";
  remoteSends(art);
  EXPECT_GE(runSteps(), 100); // a thousand bytes a turn
  EXPECT_EQ(row(12), std::string(29, ' ') + "FINAL SCREEN");
  drainRemote();
  remoteSends("\x1b[5;10H\x1b[6n");
  runSteps();
  EXPECT_EQ(drainRemote(), "\x1b[5;10R");
}

// A step hands its bytes to the emulator in runs; a request inside a run is still answered with
// the cursor where it stood, in order, and before a Zmodem start later in the same step.
TEST_F(TerminalIncomingTest, RequestsInsideOneStepAreAnsweredInOrderBeforeAZmodemStart) {
  struct Case {
    const char *name;
    std::string bytes;
    std::string replies;
    std::string rowFive;
  } cases[] = {
      {"text after the request", "\x1b[5;10H\x1b[6nabc\x1b[20;1Hmore", "\x1b[5;10R",
       "         abc"},
      {"two requests", "\x1b[5;1H\x1b[6nxy\x1b[6n", "\x1b[5;1R\x1b[5;3R", "xy"},
      {"a request before a Zmodem start",
       "\x1b[5;2H\x1b[6nrz\r**\x18"
       "B00",
       "\x1b[5;2R", " rz"}, // the start and its header are not shown
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    openPort();
    std::string beforeStart;
    events.zmodem = [&] { beforeStart = drainRemote(); };
    remoteSends(c.bytes);
    services.serviceAll();
    // After a Zmodem start the rest of the header stays on the port for the receiving program.
    const size_t can = c.bytes.find('\x18');
    EXPECT_EQ(terminal.processIncoming(), int(can == std::string::npos ? c.bytes.size() : can + 1));
    EXPECT_EQ(beforeStart + drainRemote(), c.replies);
    if (c.bytes.find('\x18') != std::string::npos) {
      EXPECT_EQ(beforeStart, c.replies);
    }
    EXPECT_EQ(row(5), c.rowFive);
  }
}

// A flood of bells rings the terminal bell a few times a second and never waits: the text after
// them is shown in the same step, with no time gone by.
TEST_F(TerminalIncomingTest, BellsRingWithoutHoldingUpTheDisplay) {
  openPort();
  const int64_t start = clock.nowMs();
  remoteSends(std::string(40, '\a') + "after");
  terminal.step(true);
  EXPECT_EQ(row(1), "after");
  EXPECT_EQ(clock.nowMs(), start);
  EXPECT_EQ(console.bellCount(), 1);

  clock.advance(1000);
  remoteSends("\a\a");
  runSteps();
  EXPECT_EQ(console.bellCount(), 2);

  services.beepsOff = true; // Alt-9
  clock.advance(1000);
  remoteSends("\a");
  runSteps();
  EXPECT_EQ(console.bellCount(), 2);
}

TEST_F(TerminalIncomingTest, ZmodemStartIsSeenOnceAndCanIsNeverShown) {
  struct Case {
    const char *name;
    std::string bytes;
    int starts;
  } cases[] = {
      {"the start",
       "rz\r**\x18"
       "B00000000000000\r\n",
       1},
      {"one star short",
       "rz\r*\x18"
       "B00",
       0},
      {"text before the r",
       "hello, here is rz\r**\x18"
       "B00",
       1},
      {"later CANs of the same header",
       "rz\r**\x18"
       "B0100\x18"
       "h\x18"
       "i\x18",
       1},
      {"two offers",
       "rz\r**\x18"
       "B00\r\nrz\r**\x18"
       "B00",
       2},
      {"no r at all", "z\r**\x18", 0},
      // The sender's cancel sequence after the receiving program has ended: the start it
      // follows has been taken already.
      {"CANs right after a start", "rz\r**\x18\x18\x18\x18\x18\x18\x18\x18\x18\b\b\b\b\b\b\b\b\b\b",
       1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    openPort();
    int starts = 0;
    events.zmodem = [&] { ++starts; };
    remoteSends(c.bytes);
    runSteps();
    EXPECT_EQ(starts, c.starts);
    for (int r = 1; r <= 24; ++r)
      EXPECT_EQ(row(r).find('\x18'), std::string::npos) << "row " << r;
  }
}

// The start ("**" and the header after its CAN) never reaches the screen: the receiving program
// finds the header waiting on the port, whether the start came in one piece or in two.
TEST_F(TerminalIncomingTest, ZmodemStartIsTakenOutOfTheDisplay) {
  const std::string header = "B00000000000000\r\x8a\x11";
  struct Case {
    const char *name;
    std::vector<std::string> pieces;
  } cases[] = {
      {"one piece", {"rz\r**\x18" + header}},
      {"stars then the rest", {"rz\r**", "\x18" + header}},
      {"one star at a time", {"rz\r*", "*", "\x18" + header}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    openPort();
    std::string given;
    events.zmodem = [&] {
      uint8_t buf[256];
      size_t n = port.pollBytes(buf, sizeof buf);
      given.assign(reinterpret_cast<char *>(buf), n);
    };
    for (const std::string &piece : c.pieces) {
      remoteSends(piece);
      runSteps();
    }
    EXPECT_EQ(given, header);
    EXPECT_EQ(row(1), "rz");
    for (int r = 2; r <= 24; ++r)
      EXPECT_EQ(row(r), "") << "row " << r;
  }
}

// Stars that turn out to be no start are shown after all: when text follows them, or when nothing
// has followed them for a while.
TEST_F(TerminalIncomingTest, StarsThatStartNothingAreShown) {
  openPort();
  events.zmodem = [] {};
  remoteSends("rz\r**x\r\n");
  runSteps();
  EXPECT_EQ(row(1), "**x");
  remoteSends("rz\r**");
  runSteps();
  EXPECT_EQ(row(2), "rz");
  clock.advance(1000);
  terminal.step(true);
  EXPECT_EQ(row(2), "**");
}

TEST_F(TerminalIncomingTest, ACallDialledByHandShowsItsNumberAndTimeUntilTheCarrierGoes) {
  openPort();
  console.pushText("ATDT 5551234\r");
  runSteps();
  EXPECT_EQ(pair.writtenText(0), "ATDT 5551234\r");
  // Text without a CONNECT line is no call, even with the carrier up.
  remoteSends("\r\nRINGING\r\n");
  runSteps();
  EXPECT_FALSE(terminal.callActive());

  remoteSends("\r\nCONNECT 2400\r\n");
  runSteps();
  runSteps(); // the call is noticed on the turn after the CONNECT line
  ASSERT_TRUE(terminal.callActive());
  clock.advance(65'000);
  runSteps();
  terminal.step(true);
  std::string line = screen.grid.rowText(25);
  EXPECT_EQ(line.substr(0, 9), " 5551234 ") << line;
  EXPECT_EQ(line.substr(38, 7), "\263"
                                "01:05"
                                "\263")
      << line;
  EXPECT_NE(line.find("CD\263"), std::string::npos) << line;

  events.callsEnded = 0;
  pair.setCarrier(0, false);
  runSteps();
  terminal.step(true);
  EXPECT_FALSE(terminal.callActive());
  EXPECT_EQ(events.callsEnded, 1);
  line = screen.grid.rowText(25);
  EXPECT_NE(line.find("\263 OFF LINE    \263"), std::string::npos) << line;
  EXPECT_NE(line.find("Alt-H=Help"), std::string::npos) << line;
}

TEST_F(TerminalIncomingTest, ACallTheDialerRecordedKeepsItsTimeAndIsNotStartedTwice) {
  openPort();
  modem.connected("Some BBS", "");
  int32_t start = modem.connectStart;
  clock.advance(3'000);
  remoteSends("\r\nCONNECT 2400\r\n");
  runSteps();
  terminal.step(true);
  EXPECT_EQ(modem.connectStart, start);
  EXPECT_EQ(status.state.connectTime, "00:03");
  EXPECT_EQ(screen.grid.rowText(25).substr(1, 8), "Some BBS");
}

} // namespace
} // namespace terminal_test
