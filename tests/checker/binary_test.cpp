// The real qkck1501 of the build, run in a scratch directory that holds copies of the programs
// the build made, with its answers fed through a pipe. Its table is the one the build stamped.
#include <gtest/gtest.h>

#include "checker/check_table.h"
#include "checker/stamp.h"
#include "tests/checker/checker_fixture.h"

namespace {

using checker_test::Bytes;
using checker_test::readFile;
using checker_test::referenceChecksum;
using checker_test::TempDir;
using checker_test::writeFile;
namespace fs = std::filesystem;

// The index ties everything together: kLinuxNames[i], present[i], table[i] and name(i) all speak
// of the same checker entry, so the order here must follow the table's. Entries from 3 on have no
// file in the scratch directory.
const char *const kLinuxNames[] = {"qkck1501", "qk1501", "qko1501"};

// Prints the high half first, each half padded to four digits: 0x0012ABCD becomes "0012-ABCD".
std::string valueText(uint32_t v) {
  char s[16];
  std::snprintf(s, sizeof s, "%04X-%04X", v >> 16, v & 0xFFFF);
  return s;
}

std::string passedLine(const std::string &name, uint32_t v) {
  return "\n    The CRC-32 for " + name + ": " + valueText(v) + " -> PASSED!\n";
}

std::string failedLines(const std::string &name, uint32_t v) {
  return "\n    The CRC-32 for " + name + ": " + valueText(v) +
         "\n\n    ERROR: This program file, " + name +
         ", fails to pass the CRC check.\n    ERROR: It may be dangerous to run.  I advise " +
         "you to erase it NOW!\n";
}

// One line for each table entry, so that input does not run out before the last question.
std::string answersAll(const std::string &answer) {
  std::string s;
  for (size_t i = 0; i < checker::kEntryCount; ++i)
    s += answer + "\n";
  return s;
}

class CheckerBinary : public testing::Test {
protected:
  // The expected values come from the checker binary itself, so the tests need no fixed checksums.
  // A program that was not built is skipped and its present flag stays false; only the checker
  // must exist.
  void SetUp() override {
    fs::path build = checker_test::buildDir();
    checker = build / "qkck1501";
    ASSERT_TRUE(fs::exists(checker)) << "no qkck1501 in " << build;
    std::string error;
    auto t = checker::readStampedTable(checker, error);
    ASSERT_TRUE(t) << error;
    table = *t;
    for (size_t i = 0; i < 3; ++i) {
      fs::path built = build / kLinuxNames[i];
      if (!fs::exists(built))
        continue;
      fs::copy_file(built, dir / kLinuxNames[i]);
      present[i] = true;
    }
  }
  // Starts the checker from the build directory but with the scratch directory as its working
  // directory, so a test may alter the copy of qkck1501 without touching the program that runs.
  std::string run(const std::string &answers) {
    return checker_test::runChecker(checker, dir.path(), answers);
  }
  // The value the checker ought to print for a file, by the reference and the stamped regions.
  uint32_t expectedValue(size_t entry) {
    // Reads the copy afresh on each call: after a test has rewritten the file, this gives the
    // value of the changed bytes, not the stamped one.
    return referenceChecksum(readFile(dir / kLinuxNames[entry]), table[entry].regionA,
                             table[entry].regionB);
  }
  std::string name(size_t entry) { return std::string(checker::kEntryNames[entry]); }

  TempDir dir;
  fs::path checker;
  checker::Table table;
  bool present[3] = {};
};

TEST_F(CheckerBinary, AnswersDecideWhichFilesAreChecked) {
  struct Case {
    const char *answer;
    bool checks;
  };
  // The first character alone decides: "yes" counts as yes, while " Y" with its leading space
  // counts as no.
  const Case cases[] = {{"", false}, {"n", false}, {" Y", false}, {"N", false},
                        {"y", true}, {"Y", true},  {"yes", true}};
  std::string verdicts[checker::kEntryCount];
  for (size_t i = 0; i < checker::kEntryCount; ++i) {
    bool built = i < 3 && present[i];
    verdicts[i] = built ? passedLine(name(i), expectedValue(i))
                        : "\n    ERROR: Cannot locate " + name(i) + "\n";
  }
  for (const Case &c : cases) {
    std::string out = run(answersAll(c.answer));
    SCOPED_TRACE(std::string("answer \"") + c.answer + "\"");
    EXPECT_EQ(out.find("QK KIVRA 15.01 Integrity Checker\n\n"), 0u);
    for (size_t i = 0; i < checker::kEntryCount; ++i) {
      EXPECT_NE(out.find("\nDo you wish to check " + name(i) + "?"), std::string::npos);
      // Compares two truths, so the verdict must appear after a yes and must be missing after a
      // no.
      EXPECT_EQ(out.find(verdicts[i]) != std::string::npos, c.checks) << verdicts[i];
    }
    if (!c.checks) {
      EXPECT_EQ(out.find("CRC-32"), std::string::npos);
    }
  }
  EXPECT_TRUE(present[0]);
}

TEST_F(CheckerBinary, EndOfInputAnswersNoToTheRest) {
  // Only the first question gets an answer. The later prompts must still be printed, but no
  // further file may be checked or looked for.
  std::string out = run("y\n");
  EXPECT_NE(out.find(passedLine(name(0), expectedValue(0))), std::string::npos) << out;
  EXPECT_EQ(out.find("CRC-32 for QK1501.EXE"), std::string::npos);
  EXPECT_EQ(out.find("Cannot locate"), std::string::npos);
  EXPECT_NE(out.find("check QK1501V.EXE?"), std::string::npos);
}

TEST_F(CheckerBinary, AByteChangedOutsideTheRegionsFails) {
  size_t entry = present[1] ? 1 : 0; // the program when it was built, else the checker's copy
  fs::path file = dir / kLinuxNames[entry];
  Bytes bytes = readFile(file);
  size_t at = bytes.size() / 2;
  // A change inside the region would be masked and leave the checksum as it was, so the position
  // moves past it: with regionA at 100, a start of 103 ends at 108.
  while (at >= table[entry].regionA && at < table[entry].regionA + 8)
    ++at;
  bytes[at] ^= 0x01;
  writeFile(file, bytes);
  uint32_t changed = expectedValue(entry);
  // Guards the test's own premise: the flipped bit must give a value other than the stamped one,
  // whose halves are joined as 1234h and ABCDh to 1234ABCDh.
  ASSERT_NE(changed, uint32_t(table[entry].expectedHigh) << 16 | table[entry].expectedLow);
  std::string out = run(answersAll("y"));
  EXPECT_NE(out.find(failedLines(name(entry), changed)), std::string::npos) << out;
  EXPECT_EQ(out.find(passedLine(name(entry), changed)), std::string::npos);
  for (size_t other = 0; other < 3; ++other) {
    // The other copies were not touched, so one failure must not spoil their verdicts.
    if (other != entry && present[other]) {
      EXPECT_NE(out.find(passedLine(name(other), expectedValue(other))), std::string::npos);
    }
  }
}

TEST_F(CheckerBinary, BytesChangedInsideTheRegionsStillPass) {
  for (size_t entry = 0; entry < 3; ++entry) {
    if (!present[entry])
      continue;
    SCOPED_TRACE(name(entry));
    if (table[entry].regionA == checker::kNoRegion) {
      // Records the failure without leaving the test, so the remaining entries are still tried.
      ADD_FAILURE() << name(entry)
                    << " has no reserved block: its build must include "
                       "checker/stamp_block.h";
      continue;
    }
    fs::path file = dir / kLinuxNames[entry];
    Bytes bytes = readFile(file);
    uint32_t stamped = uint32_t(table[entry].expectedHigh) << 16 | table[entry].expectedLow;
    // Inverts the same eight bytes that referenceChecksum replaces with 'x' and 'y', seven from
    // regionA and one at regionB. Inverting guarantees that each one really changes, yet the
    // stamped value must still come out.
    for (size_t i = 0; i < 7; ++i)
      bytes[table[entry].regionA + i] ^= 0xFF;
    bytes[table[entry].regionB] ^= 0xFF;
    writeFile(file, bytes);
    std::string answers;
    for (size_t i = 0; i < checker::kEntryCount; ++i)
      answers += i == entry ? "y\n" : "n\n";
    std::string out = run(answers);
    EXPECT_NE(out.find(passedLine(name(entry), stamped)), std::string::npos) << out;
  }
}

} // namespace
