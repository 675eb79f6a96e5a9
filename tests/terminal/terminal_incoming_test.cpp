// Received bytes in the terminal step: at most 1000 a step, the emulator's replies sent back on
// the line, the Zmodem start detector, and a call dialled by hand showing its time on line.
#include "tests/terminal/terminal_fixture.h"

namespace terminal_test {
namespace {

class TerminalIncomingTest : public TerminalFixture {};

TEST_F(TerminalIncomingTest, CursorReportIsAnsweredAfterAFloodOfArt) {
  openPort();
  std::string art;
  for (int n = 0; art.size() < 100000; ++n)
    art += "\x1b[" + std::to_string(n % 23 + 1) + ";" + std::to_string(n % 60 + 1) + "H\x1b[" +
           std::to_string(30 + n % 8) + ";" + std::to_string(40 + (n / 8) % 8) +
           "m\xdb\xb2\xb1\xb0 art " + std::to_string(n) + " ";
  art += "\x1b[0m\x1b[2J\x1b[12;30H\x1b[1;36mFINAL SCREEN\x1b[0m";
  remoteSends(art);
  runSteps(1000);
  EXPECT_EQ(row(12), std::string(29, ' ') + "FINAL SCREEN");
  drainRemote();
  remoteSends("\x1b[5;10H\x1b[6n");
  runSteps();
  EXPECT_EQ(drainRemote(), "\x1b[5;10R");
}

} // namespace
} // namespace terminal_test
