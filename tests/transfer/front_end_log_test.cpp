// The transfer-time estimate and the per-file log line: tables of figures, then the line as it
// lands in a real QK.LOG through the engine's hook, with the session totals it feeds.
#include "front_end_fixture.h"

#include "transfer/transfer_log.h"

namespace front_end_test {
namespace {

struct EstimateCase {
  int64_t size;
  long bps;
  long blocks, seconds;
  const char *line;
};

TEST(TransferEstimate, BlocksAndTimeAtEightyFourPerCent) {
  const EstimateCase cases[] = {
      {0, 2400, 0, 0, "0 Blocks.  0.00 Transfer Time."},
      {1, 2400, 1, 0, "1 Blocks.  0.00 Transfer Time."},
      {128, 2400, 1, 0, "1 Blocks.  0.00 Transfer Time."},
      {129, 2400, 2, 0, "2 Blocks.  0.00 Transfer Time."},
      {100000, 2400, 782, 496, "782 Blocks.  8.16 Transfer Time."},
      {1048576, 9600, 8192, 1300, "8192 Blocks.  21.40 Transfer Time."},
      {4096000, 300, 32000, 162539, "32000 Blocks.  2708.59 Transfer Time."},
      {500, 0, 4, 0, "4 Blocks.  0.00 Transfer Time."}, // no line speed known
  };
  for (const EstimateCase &c : cases) {
    EXPECT_EQ(transfer::estimateBlocks(c.size), c.blocks) << c.size;
    EXPECT_EQ(transfer::estimateSeconds(c.size, c.bps), c.seconds) << c.size;
    EXPECT_EQ(transfer::estimateLine(c.size, c.bps), c.line) << c.size;
  }
}

struct LogCase {
  const char *label, *file;
  int64_t bytes;
  int32_t elapsed; // hundredths
  long bps;
  const char *shown, *logged;
  int64_t counted;
  bool sent;
  bool paced = true; // a serial device held to its speed
};

TEST(TransferLogLine, RatingCpsAndTheLogLine) {
  const LogCase cases[] = {
      {"XMODEM TX:", "A.TXT", 2400, 1000, 2400, " Performance Rating:    100 %.  240 cps.\n",
       "  XMODEM TX: A.TXT           2400  0:00:10     100 %", 2400, true},
      {"BYMODM RX:", "BIG.ZIP", 1000000, 30000, 38400,
       " Performance Rating:     86 %.  3333 cps.\n",
       "  BYMODM RX: BIG.ZIP      1000000  0:05:00      86 %", 1000000, false},
      // Under a second counts as one.
      {"TELINK TX:", "X", 100, 50, 2400, " Performance Rating:     41 %.  100 cps.\n",
       "  TELINK TX: X                100  0:00:00      41 %", 100, true},
      {"SEALNK RX:", "LONG.ARC", 441000, 367500, 1200, " Performance Rating:    100 %.  120 cps.\n",
       "  SEALNK RX: LONG.ARC      441000  1:01:15     100 %", 441000, false},
      // Faster than the line can go: the clock or the count is wrong, the bytes do not count.
      {"XMODEM RX:", "F", 100000, 100, 2400, " Performance Rating:     ??  .  100000 cps.\n",
       "  XMODEM RX: F                  0  0:00:01      ??  ", 0, false},
      {"YMODEM TX:", "G", 500, 100, 0, " Performance Rating:     ??  .  500 cps.\n",
       "  YMODEM TX: G                  0  0:00:01      ??  ", 0, true},
      // A label longer than the column pushes the rest along.
      {"MEGLNK TX:", "AVERYLONGNAME.EXT", 9000, 1000, 9600,
       " Performance Rating:     93 %.  900 cps.\n",
       "  MEGLNK TX: AVERYLONGNAME.EXT    9000  0:00:10      93 %", 9000, true},
      // "TX:" counts only after the label's first character.
      {"TX:", "H", 10, 100, 2400, " Performance Rating:      4 %.  10 cps.\n",
       "  TX: H                        10  0:00:01       4 %", 10, false},
      // A pty or the built-in modem outruns its nominal speed: the bytes are real and count.
      {"XMODEM RX:", "F", 100000, 100, 2400, " Performance Rating:  41666 %.  100000 cps.\n",
       "  XMODEM RX: F             100000  0:00:01   41666 %", 100000, false, false},
      {"YMODEM TX:", "G", 500, 100, 0, " Performance Rating:     ??  .  500 cps.\n",
       "  YMODEM TX: G                500  0:00:01      ??  ", 500, true, false},
  };
  for (const LogCase &c : cases) {
    transfer::FileLogLine line =
        transfer::fileLogLine(c.label, c.file, c.bytes, c.elapsed, c.bps, c.paced);
    EXPECT_EQ(line.shown, c.shown) << c.label << c.file;
    EXPECT_EQ(line.logged, c.logged) << c.label << c.file;
    EXPECT_EQ(line.counted, c.counted) << c.label << c.file;
    EXPECT_EQ(line.sent, c.sent) << c.label << c.file;
  }
}

using TransferLogFile = FrontEndFixture;

TEST_F(TransferLogFile, EngineFilesLandInQkLogAndTheSessionTotals) {
  clock.setWallTime({2026, 6, 15, 14, 30, 20, 0, 0});
  port.connectBps = 2400;
  const int32_t now = services.timeOfDay();
  ASSERT_TRUE(engine.logFile) << "the front-end installs the engine's log hook";
  engine.logFile("XMODEM TX:", "A.TXT", 2400, now - 1000);
  engine.logFile("XMODEM RX:", "B.TXT", 24000, now - 100); // unbelievable: not counted
  engine.logFile("BYMODM RX:", "C.TXT", 1200, now - 500);
  EXPECT_NE(screen.grid.rowText(1).find(" Performance Rating:    100 %.  240 cps."),
            std::string::npos);

  const std::string logText = readFile("QK.LOG");
  EXPECT_EQ(logText, "\r\nLOG STARTED:  6-15-126\r\n\r\n"
                     " 6-15 14:30   XMODEM TX: A.TXT           2400  0:00:10     100 %\r\n"
                     " 6-15 14:30   XMODEM RX: B.TXT              0  0:00:01      ??  \r\n"
                     " 6-15 14:30   BYMODM RX: C.TXT           1200  0:00:05     100 %\r\n");

  EXPECT_EQ(frontEnd.log().sessionSent(), 2400);
  EXPECT_EQ(frontEnd.log().sessionReceived(), 1200);
  int64_t sent = 0, received = 0;
  frontEnd.log().takeSessionTotals(sent, received);
  EXPECT_EQ(sent, 2400);
  EXPECT_EQ(received, 1200);
  EXPECT_EQ(engine.bytesSent, 0);
  EXPECT_EQ(engine.bytesReceived, 0);
}

// On a pty or the built-in modem the engine's files are logged and totalled as they went.
TEST_F(TransferLogFile, AnUnpacedLineLogsAndCountsWhatMoved) {
  clock.setWallTime({2026, 6, 15, 14, 30, 20, 0, 0});
  port.connectBps = 2400;
  pair.paced = false;
  port.open(1, 2400, 1, 8, platform::kParityNone);
  const int32_t now = services.timeOfDay();
  engine.logFile("XMODEM RX:", "B.TXT", 24000, now - 100);
  engine.logFile("XMODEM TX:", "A.TXT", 48000, now - 100);
  const std::string logText = readFile("QK.LOG");
  EXPECT_NE(logText.find("   XMODEM RX: B.TXT          24000  0:00:01   10000 %\r\n"),
            std::string::npos)
      << logText;
  EXPECT_EQ(frontEnd.log().sessionReceived(), 24000);
  EXPECT_EQ(frontEnd.log().sessionSent(), 48000);
}

TEST_F(TransferLogFile, ACrossingOfMidnightStillMeasuresTheFile) {
  clock.setWallTime({2026, 6, 15, 0, 0, 5, 0, 0});
  port.connectBps = 1200;
  // Started at 23:59:55 the day before, as the time of day had it.
  engine.logFile("XMODEM TX:", "M.TXT", 1200, 23 * 360000 + 59 * 6000 + 55 * 100);
  const std::string logText = readFile("QK.LOG");
  EXPECT_NE(logText.find("24:00   XMODEM TX: M.TXT           1200  0:00:10     100 %\r\n"),
            std::string::npos)
      << logText;
}

} // namespace
} // namespace front_end_test
