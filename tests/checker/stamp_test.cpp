// The stamp tool's work on stand-in files in a scratch directory: a checker-like file holding
// the table marker, and program files with and without a reserved block.
#include "checker/stamp.h"

#include <gtest/gtest.h>

#include "checker/stamp_block.h"
#include "tests/checker/checker_fixture.h"

namespace {

using checker_test::Bytes;
using checker_test::randomBytes;
using checker_test::readFile;
using checker_test::referenceChecksum;
using checker_test::TempDir;
using checker_test::writeFile;

// Inserts a block made of the 16-byte marker and zeros at the given position. The bytes behind it
// move up rather than being overwritten, so the file grows by the block's length. The position
// must not exceed the data's size.
Bytes withBlock(Bytes data, size_t at, const char *marker, size_t blockBytes) {
  Bytes block(blockBytes, 0);
  std::copy_n(marker, 16, block.begin());
  data.insert(data.begin() + long(at), block.begin(), block.end());
  return data;
}

// The seed is fixed, so calls with the same position give identical files.
Bytes fakeChecker(size_t tableAt) {
  return withBlock(randomBytes(30000, 11), tableAt, QKCK_TABLE_MARKER, checker::kTableBytes);
}

Bytes fakeProgram(size_t blockAt) {
  return withBlock(randomBytes(50000, 12), blockAt, QKCK_STAMP_BLOCK_MARKER,
                   checker::kStampBlockBytes);
}

class Stamp : public testing::Test {
protected:
  void SetUp() override {
    writeFile(dir / "qkck1501", fakeChecker(kTableAt));
    writeFile(dir / "qk1501", fakeProgram(kBlockAt));
    writeFile(dir / "qko1501", randomBytes(20000, 13)); // no reserved block
  }
  // Entry 0 is not passed in: the stamp tool works out the checker's own entry itself.
  checker::StampResult stampBoth() {
    return checker::stampChecker(dir / "qkck1501", {{1, dir / "qk1501"}, {2, dir / "qko1501"}});
  }
  // The region A of the checker's own entry straddles a 16 KB boundary on purpose.
  static constexpr size_t kTableAt = 0x4000 - checker::kMarkerBytes - checker::kExpectedOffset - 3;
  // The marker takes 16 bytes, so region A starts at 7FFCh and runs to 8002h, across a chunk
  // boundary, with B right behind it at 8003h.
  static constexpr size_t kBlockAt = 0x8000 - 20;
  TempDir dir;
};

TEST_F(Stamp, FillsEveryEntryAndTheCheckerPassesItself) {
  Bytes before = readFile(dir / "qkck1501");
  checker::StampResult r = stampBoth();
  ASSERT_TRUE(r.ok) << r.error;
  Bytes after = readFile(dir / "qkck1501");
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) {
    // Only the table's body may change. The marker in front of it has to survive, or the table
    // could not be found again.
    if (i < kTableAt + checker::kMarkerBytes || i >= kTableAt + checker::kTableBytes) {
      ASSERT_EQ(after[i], before[i]) << "byte " << i << " outside the table changed";
    }
  }

  std::string error;
  auto table = checker::readStampedTable(dir / "qkck1501", error);
  ASSERT_TRUE(table) << error;
  const checker::Table &t = *table;

  Bytes prog = readFile(dir / "qk1501");
  // In a program with a reserved block, region A begins right behind the marker and B follows its
  // seven bytes.
  uint32_t a = uint32_t(kBlockAt + 16);
  EXPECT_EQ(t[1].regionA, a);
  EXPECT_EQ(t[1].regionB, a + 7);
  uint32_t v = referenceChecksum(prog, a, a + 7);
  EXPECT_EQ(t[1].expectedHigh, v >> 16);
  EXPECT_EQ(t[1].expectedLow, v & 0xFFFF);

  // Without a reserved block there is nothing to mask, so the entry holds the plain checksum of
  // the whole file and both regions say so.
  uint32_t w = referenceChecksum(readFile(dir / "qko1501"));
  EXPECT_EQ(t[2].regionA, checker::kNoRegion);
  EXPECT_EQ(t[2].regionB, checker::kNoRegion);
  EXPECT_EQ(uint32_t(t[2].expectedHigh) << 16 | t[2].expectedLow, w);

  for (size_t i = 3; i < checker::kEntryCount; ++i)
    EXPECT_EQ(t[i], checker::TableEntry{}) << i;

  // A file cannot simply contain its own checksum, since writing the value would change it. Region
  // A therefore starts at the expected value of the checker's own entry, here 3FFDh, and region B
  // lies in the same entry.
  EXPECT_EQ(t[0].regionA, kTableAt + checker::kMarkerBytes + checker::kExpectedOffset);
  EXPECT_EQ(t[0].regionB, kTableAt + checker::kMarkerBytes + checker::kLastSpareOffset);
  // Computed over the finished file: the other entries are not masked, so they must be in place
  // before the checker's own value is worked out.
  uint32_t self = referenceChecksum(after, t[0].regionA, t[0].regionB);
  EXPECT_EQ(uint32_t(t[0].expectedHigh) << 16 | t[0].expectedLow, self);
}

// The second run starts from a filled table, so this fails if old contents leak into the new
// values.
TEST_F(Stamp, StampingAgainChangesNothing) {
  ASSERT_TRUE(stampBoth().ok);
  Bytes once = readFile(dir / "qkck1501");
  ASSERT_TRUE(stampBoth().ok);
  EXPECT_EQ(readFile(dir / "qkck1501"), once);
}

TEST_F(Stamp, EntriesNotGivenAreCleared) {
  ASSERT_TRUE(stampBoth().ok);
  // Only entry 2 is given this time, so entry 1 must return to its default instead of keeping a
  // value from the earlier run.
  checker::StampResult r = checker::stampChecker(dir / "qkck1501", {{2, dir / "qko1501"}});
  ASSERT_TRUE(r.ok) << r.error;
  std::string error;
  auto t = checker::readStampedTable(dir / "qkck1501", error);
  ASSERT_TRUE(t);
  EXPECT_EQ((*t)[1], checker::TableEntry{});
  EXPECT_NE((*t)[2], checker::TableEntry{});
}

TEST_F(Stamp, BadInputFailsClearlyAndLeavesTheCheckerAlone) {
  struct Case {
    const char *what;
    Bytes checker;
    Bytes program;
    bool programMissing;
    const char *message;
  };
  Bytes twice = withBlock(fakeChecker(100), 20000, QKCK_TABLE_MARKER, checker::kTableBytes);
  Bytes blockTwice =
      withBlock(fakeProgram(100), 30000, QKCK_STAMP_BLOCK_MARKER, checker::kStampBlockBytes);
  // With the table at position 0 the marker is intact, but the file ends ten bytes before the
  // table does.
  Bytes cut = fakeChecker(0);
  cut.resize(checker::kTableBytes - 10); // the table runs past the end of the file
  const Case cases[] = {
      {"no table", randomBytes(4000, 1), fakeProgram(10), false, "not found"},
      {"two tables", twice, fakeProgram(10), false, "more than once"},
      {"table cut short", cut, fakeProgram(10), false, "cut short"},
      {"two reserved blocks", fakeChecker(100), blockTwice, false, "more than once"},
      {"program missing", fakeChecker(100), {}, true, "cannot open"},
  };
  // Each pass writes the checker file anew, so no case inherits another's state. In the last two
  // the checker is sound and the program is at fault, which shows that a late failure leaves no
  // half-written table.
  for (const Case &c : cases) {
    writeFile(dir / "qkck1501", c.checker);
    if (c.programMissing)
      std::filesystem::remove(dir / "qk1501");
    else
      writeFile(dir / "qk1501", c.program);
    checker::StampResult r = checker::stampChecker(dir / "qkck1501", {{1, dir / "qk1501"}});
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_NE(r.error.find(c.message), std::string::npos) << c.what << ": " << r.error;
    EXPECT_EQ(readFile(dir / "qkck1501"), c.checker) << c.what;
  }
}

// Case is ignored and the .EXE ending may be left out, but a partial ending is refused. The result
// is an optional: entry 0 is a valid answer, distinct from no match.
TEST(EntryForName, TableNamesAndLinuxNames) {
  EXPECT_EQ(checker::entryForName("QKCK1501.EXE"), 0u);
  EXPECT_EQ(checker::entryForName("qk1501"), 1u);
  EXPECT_EQ(checker::entryForName("Qko1501.exe"), 2u);
  EXPECT_EQ(checker::entryForName("QK1501V"), 7u);
  EXPECT_FALSE(checker::entryForName("qkbimod"));
  EXPECT_FALSE(checker::entryForName("QK1501.EX"));
  EXPECT_FALSE(checker::entryForName(""));
}

} // namespace
