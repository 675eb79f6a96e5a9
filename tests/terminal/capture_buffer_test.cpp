// The capture buffer against real files in a temporary home directory: the limit and the spill
// order, backspaces across block boundaries, the save (spill file first), failures of the
// spill file on the way out and back in, a spill file left by an earlier run, and the review
// window's line splitting and search.
#include "terminal/capture_buffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/console.h"
#include "platform/posix/posix_dos_fs.h"
#include "tests/core/temp_dir.h"
#include "tests/support/limited_dos_fs.h"

namespace terminal {
namespace {

// Text of n bytes that shows where each byte came from.
std::string pattern(size_t n, char first = 'a') {
  // The letters repeat every 26 bytes and 1024 is 39 * 26 + 10, so each block starts ten letters
  // after the one before it. Neighbouring blocks that change places therefore change the text.
  std::string s;
  for (size_t i = 0; i < n; ++i)
    s += char(first + int(i % 26));
  return s;
}

class CaptureBufferTest : public ::testing::Test {
protected:
  // Members are built in the order declared, and both fs and capture take home.path(), so home has
  // to stay first.
  TempDir home;
  LimitedDosFs fs{home.path()}; // a full disk or a bad sector when a test asks
  CaptureBuffer capture{fs, home.path(), 8};

  // Keeps every byte, spilling as the terminal does when the limit is passed.
  void keepAll(const std::string &text) {
    for (char c : text) {
      // keep() returns true when the byte completes a block beyond the limit; the caller, not the
      // buffer, then has to spill.
      if (capture.keep(uint8_t(c))) {
        ASSERT_EQ(capture.spill(capture.spillBatch()), "");
      }
    }
  }
  std::string saved() {
    auto out = fs.create("SAVED.TXT");
    // EXPECT and not ASSERT: a fatal assertion needs a function that returns void.
    EXPECT_EQ(capture.saveTo(*out), "");
    out->close();
    return home.read("SAVED.TXT");
  }
};

TEST_F(CaptureBufferTest, TenKilobytesWithALimitOfEightSpillFourBlocksAtATime) {
  capture.start();
  // The 9216th byte completes the ninth block and passes the limit. Four blocks go to the file and
  // five stay; the rest adds a tenth block and 100 loose bytes, so memory ends with 10340 - 4096 =
  // 6244 bytes.
  const std::string text = pattern(10 * 1024 + 100);
  size_t mostFull = 0;
  for (char c : text) {
    if (capture.keep(uint8_t(c))) {
      EXPECT_EQ(capture.fullBlocks(), 9u);
      ASSERT_EQ(capture.spill(capture.spillBatch()), "");
      EXPECT_EQ(capture.fullBlocks(), 5u);
    }
    mostFull = std::max(mostFull, capture.fullBlocks());
  }
  EXPECT_LE(mostFull, 8u + 1);
  EXPECT_EQ(home.read("$$SPILL"), text.substr(0, 4 * 1024));
  EXPECT_EQ(capture.memoryText(), text.substr(4 * 1024));
  // Four spilled blocks plus six in memory; the unfinished one is not counted.
  EXPECT_EQ(capture.blocksCaptured(), 10);
  EXPECT_EQ(saved(), text); // the spilled text first: arrival order
}

TEST_F(CaptureBufferTest, BackspaceTakesBackTheLastKeptCharacter) {
  struct Case {
    const char *name;
    std::string typed;
    std::string kept;
    size_t fullBlocks;
  };
  // Exactly one block, so a backspace after it has to reopen a block already counted as full. With
  // "z\b\b" the first backspace empties the new block and the second reaches into the old one;
  // after "\bQ" the block is full again and counts once, not twice.
  const std::string block = pattern(1024);
  const Case cases[] = {
      {"within a block", "abc\b", "ab", 0},
      {"with nothing kept", "\b\bx", "x", 0},
      {"right after a block boundary", block + "\b", block.substr(0, 1023), 0},
      {"twice across the boundary", block + "z\b\b", block.substr(0, 1023), 0},
      {"then refilled", block + "\bQ", block.substr(0, 1023) + "Q", 1},
  };
  for (const Case &c : cases) {
    // Nothing is discarded between cases, so start() itself must drop the earlier text and set the
    // count back to zero.
    capture.start();
    keepAll(c.typed);
    EXPECT_EQ(capture.memoryText(), c.kept) << c.name;
    EXPECT_EQ(capture.fullBlocks(), c.fullBlocks) << c.name;
    EXPECT_EQ(capture.blocksCaptured(), long(c.fullBlocks)) << c.name;
  }
}

TEST_F(CaptureBufferTest, SuspendedTextIsNotKept) {
  capture.start();
  keepAll("kept ");
  capture.toggleSuspend();
  EXPECT_FALSE(capture.keep('x'));
  capture.toggleSuspend();
  keepAll("again");
  EXPECT_EQ(capture.memoryText(), "kept again");
}

TEST_F(CaptureBufferTest, SpillingEverythingBeforeAChildKeepsCapturingAfterIt) {
  capture.start();
  keepAll(pattern(1500));
  // 1500 bytes are one full block and 476 loose bytes. Passing true sends the unfinished block
  // too, which is why no block is left in memory.
  ASSERT_EQ(capture.spill(SIZE_MAX, true), "");
  EXPECT_EQ(capture.blocksInMemory(), 0u);
  keepAll("after");
  EXPECT_EQ(saved(), pattern(1500) + "after");
}

TEST_F(CaptureBufferTest, AFailedSpillLeavesTheFileAsItWasAndTheBlockInMemory) {
  capture.start();
  const std::string text = pattern(9 * 1024 + 10);
  // One byte short of the ninth block, so no spill is due until the disk limit below is set.
  for (char c : text.substr(0, 9 * 1024 - 1))
    capture.keep(uint8_t(c));
  // Room for the first block and 300 bytes of the second. Those 300 must be taken off the file
  // again, or the retry would leave them in the middle of the saved text.
  fs.bytesLeft = 1024 + 300; // the second block fails part way
  ASSERT_TRUE(capture.keep(uint8_t(text[9 * 1024 - 1])));
  EXPECT_EQ(capture.spill(capture.spillBatch()), "access SPILL file");
  EXPECT_EQ(home.read("$$SPILL"), text.substr(0, 1024)); // no part of the failed block
  EXPECT_EQ(capture.fullBlocks(), 8u);

  fs.bytesLeft = -1; // room again: the retry writes each block once
  ASSERT_EQ(capture.spill(capture.spillBatch()), "");
  keepAll(text.substr(9 * 1024));
  EXPECT_EQ(saved(), text);
}

TEST_F(CaptureBufferTest, ASpillThatCannotBeReadBackFailsTheSaveAndKeepsEverything) {
  capture.start();
  keepAll(pattern(10 * 1024));
  // By now 4 KB are in the spill file and 6 KB in memory, so the save needs both. When the file
  // cannot be read, neither part may be freed and capture stays on.
  fs.readsFail = true;
  auto out = fs.create("SAVED.TXT");
  EXPECT_EQ(capture.saveTo(*out), "write capture file");
  out->close();
  EXPECT_EQ(home.read("$$SPILL").size(), 4u * 1024);
  EXPECT_EQ(capture.memoryText().size(), 6u * 1024);
  EXPECT_EQ(capture.state(), CaptureState::On);
}

TEST_F(CaptureBufferTest, DiscardFreesTheTextAndDeletesTheSpillFile) {
  capture.start();
  keepAll(pattern(10 * 1024));
  ASSERT_TRUE(home.has("$$SPILL"));
  capture.discard();
  EXPECT_FALSE(home.has("$$SPILL"));
  EXPECT_EQ(capture.memoryText(), "");
  EXPECT_EQ(capture.state(), CaptureState::Off);
}

TEST_F(CaptureBufferTest, TheSpillFileIsNoSaveTargetInAnySpelling) {
  // No spill file exists yet, so the answer here cannot depend on finding one on the disk.
  EXPECT_TRUE(capture.isSpillFile(home.path() + "/$$SPILL"));
  home.write("$$spill", "x");
  EXPECT_TRUE(capture.isSpillFile(home.path() + "/$$Spill"));
  EXPECT_FALSE(capture.isSpillFile(home.path() + "/CAPTURE.QK"));
}

TEST_F(CaptureBufferTest, ALeftoverSpillIsSetAsideAtAFreshStartAndContinuedAfterARestart) {
  home.write("$$SPILL", "from a run that crashed");
  home.write("$$SPILL.OLD", "older still");
  // The older $$SPILL.OLD is replaced, not added to. A second call finds no $$SPILL and returns
  // false.
  EXPECT_TRUE(capture.setAsideLeftover());
  EXPECT_FALSE(home.has("$$SPILL"));
  EXPECT_EQ(home.read("$$SPILL.OLD"), "from a run that crashed");
  EXPECT_FALSE(capture.setAsideLeftover());

  home.write("$$SPILL", "before the door ");
  // Unlike a fresh start, resume() leaves $$SPILL in place, and later text is saved after it.
  capture.resume(CaptureState::Suspended);
  EXPECT_EQ(capture.state(), CaptureState::Suspended);
  capture.toggleSuspend();
  keepAll("and after");
  EXPECT_EQ(saved(), "before the door and after");
}

TEST(ReviewLinesTest, SplitsAndCleansLines) {
  struct Case {
    const char *name;
    std::string text;
    std::vector<std::string> lines;
  };
  // In the tab case "ab" is filled to column 8, c stands in column 9, and two tabs lead on to 16
  // and 24, so d lands in column 25. A line over 80 characters loses its tail; it does not go on
  // in a second line.
  const Case cases[] = {
      {"cr, lf and both pairs", "a\rb\nc\r\nd\n\re", {"a", "b", "c", "d", "e"}},
      {"two line ends make an empty line", "a\r\n\r\nb", {"a", "", "b"}},
      {"a trailing line end adds nothing", "a\r\n", {"a"}},
      {"tabs to the next eighth column", "ab\tc\t\td", {"ab      c               d"}},
      {"backspace erases before it", "abx\bc\b\b\bz", {"z"}},
      {"cut at 80", std::string(100, 'w') + "\n", {std::string(80, 'w')}},
      {"nothing", "", {}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(reviewLines(c.text), c.lines) << c.name;
}

TEST(ScreenDumpTest, RowsWithoutTrailingBlanksAndEmptyRowsKept) {
  platform::CellGrid grid;
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col)
      grid.at(col, row) = {uint8_t(' '), 0x07};
  const std::string first = "Welcome \xcd\xcd box";
  for (size_t i = 0; i < first.size(); ++i)
    grid.at(int(i) + 1, 1).ch = uint8_t(first[i]);
  // Only blanks after the last character are dropped, so the 79 before this x must appear in the
  // dump.
  grid.at(80, 2).ch = 'x';
  std::string expected = first + "\r\n" + std::string(79, ' ') + "x\r\n";
  for (int row = 3; row <= 25; ++row)
    expected += "\r\n";
  EXPECT_EQ(screenDumpText(grid), expected);
}

TEST(ReviewLinesTest, SearchGoesOnAfterTheTopLineAndWrapsRound) {
  const std::vector<std::string> lines = {"Welcome", "menu", "NEW files", "bye", "new mail"};
  EXPECT_EQ(findLine(lines, 1, "new"), 2);
  EXPECT_EQ(findLine(lines, 3, "NEW"), 4);
  EXPECT_EQ(findLine(lines, 5, "welcome"), 0); // past the end: from the start
  EXPECT_EQ(findLine(lines, 3, "menu"), 1);    // wraps up to the top line
  EXPECT_EQ(findLine(lines, 0, "absent"), -1);
  EXPECT_EQ(findLine({}, 0, "x"), -1);
}

} // namespace
} // namespace terminal
