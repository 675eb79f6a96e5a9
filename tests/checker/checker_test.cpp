// The dialogue run in-process on string streams and real files in a scratch directory: finding
// a program file under its Linux or DOS name, the exact texts, and the verdicts.
#include "checker/checker.h"

#include <sstream>

#include <gtest/gtest.h>

#include "checker/checksum.h"
#include "platform/posix/posix_dos_fs.h"
#include "tests/checker/checker_fixture.h"

namespace {

using checker_test::Bytes;
using checker_test::TempDir;
using checker_test::writeFile;
namespace fs = std::filesystem;

// The cases pin the search order. With both qk1501.exe and qk1501 present, the bare Linux name
// wins although the DOS name was written first, and names that merely contain or extend the wanted
// one count as nothing.
TEST(LocateProgramFile, LinuxNameFirstThenDosNameAnyCase) {
  struct Case {
    std::vector<std::string> files;
    std::string expected; // "" when nothing stands for QK1501.EXE
  };
  const Case cases[] = {
      {{"qk1501"}, "qk1501"},
      {{"QK1501.EXE"}, "QK1501.EXE"},
      {{"Qk1501.exe"}, "Qk1501.exe"},
      {{"qk1501.exe", "qk1501"}, "qk1501"},
      {{"qk1501", "QK1501"}, "QK1501"}, // the spelling looked for wins
      {{"qk1501a", "qk1501.com", "xqk1501"}, ""},
  };
  for (const Case &c : cases) {
    // A fresh directory for each case, so a file left by one case cannot satisfy the search of the
    // next.
    TempDir dir;
    for (const std::string &f : c.files)
      writeFile(dir / f, Bytes{1});
    platform::PosixDosFs files(dir.path().string());
    auto found = checker::locateProgramFile(files, "QK1501.EXE");
    // Only the last path component is compared, because the scratch directory differs each time.
    // No result becomes an empty string, which matches the last case.
    std::string got = found ? fs::path(*found).filename().string() : "";
    EXPECT_EQ(got, c.expected) << "first file " << c.files[0];
  }
}

TEST(LocateProgramFile, DirectoriesDoNotCount) {
  TempDir dir;
  fs::create_directory(dir / "qk1501");
  platform::PosixDosFs files(dir.path().string());
  EXPECT_FALSE(checker::locateProgramFile(files, "QK1501.EXE"));
  // The directory qk1501 is still there, so the search has to step over it and go on to the DOS
  // name.
  writeFile(dir / "QK1501.EXE", Bytes{1});
  EXPECT_EQ(*checker::locateProgramFile(files, "QK1501.EXE"), (dir / "QK1501.EXE").string());
}

// Builds the question as the checker prints it, padded to 35 characters with the leading newline
// counted. "QK1501.EXE" gives 22 + 10 + 1 = 33 and gets two spaces; the twelve-character names
// fill all 35. A longer name would be cut short by the resize.
std::string prompt(const std::string &name) {
  std::string p = "\nDo you wish to check " + name + "?";
  p.resize(35, ' ');
  return p + "  [y/N] ";
}

const std::string kTitle = "QK KIVRA 15.01 Integrity Checker\n\nCopies of the programs to be "
                           "checked must be in the current working\ndirectory to run this "
                           "program.\n";

// Runs the whole dialogue on the given answers and returns everything it printed. The answers are
// not echoed, so they do not appear in the result.
std::string run(const fs::path &dir, const checker::Table &table, const std::string &input,
                bool clear = false) {
  std::istringstream in(input);
  std::ostringstream out;
  platform::PosixDosFs files(dir.string());
  checker::CheckerRun r{in, out, files, table, clear};
  checker::runChecker(r);
  return out.str();
}

TEST(RunChecker, TextsOfARunThatPassesFailsAndMisses) {
  TempDir dir;
  Bytes good = checker_test::randomBytes(5000, 1);
  Bytes bad = checker_test::randomBytes(5000, 2);
  writeFile(dir / "qk1501", good);
  writeFile(dir / "qko1501", bad);
  uint32_t goodValue = checker_test::referenceChecksum(good, 100, 200);
  checker::Table table{};
  table[1] = {100, 200, uint16_t(goodValue >> 16), uint16_t(goodValue)};
  // The second edition is given the first one's value although its file holds other random bytes,
  // so it must fail.
  table[2] = {100, 200, uint16_t(goodValue >> 16), uint16_t(goodValue)};

  // No to the checker itself, yes to the two editions and to the first re-exec name.
  std::string out = run(dir.path(), table, "n\ny\nY\nyes\n", true);
  char value[16];
  std::snprintf(value, sizeof value, "%04X-%04X", goodValue >> 16, goodValue & 0xFFFF);
  char badValue[16];
  uint32_t b = checker_test::referenceChecksum(bad, 100, 200);
  std::snprintf(badValue, sizeof badValue, "%04X-%04X", b >> 16, b & 0xFFFF);
  // Four answers are given for eight questions. Once the input ends, the remaining prompts follow
  // each other directly, because end of input counts as no.
  std::string expected =
      std::string(checker::kClearScreen) + kTitle + prompt("QKCK1501.EXE") + prompt("QK1501.EXE") +
      "\n    The CRC-32 for QK1501.EXE: " + value + " -> PASSED!\n" + prompt("QKO1501.EXE") +
      "\n    The CRC-32 for QKO1501.EXE: " + badValue +
      "\n\n    ERROR: This program file, QKO1501.EXE, fails to pass the CRC check."
      "\n    ERROR: It may be dangerous to run.  I advise you to erase it NOW!\n" +
      prompt("QK1501A.EXE") + "\n    ERROR: Cannot locate QK1501A.EXE\n" + prompt("QKO1501A.EXE") +
      prompt("QKF1501.EXE") + prompt("QKOF1501.EXE") + prompt("QK1501V.EXE");
  EXPECT_EQ(out, expected);
}

TEST(RunChecker, OnlyTheFirstOfThirtyTwoCharactersCounts) {
  TempDir dir;
  checker::Table table{};
  // A long line is one answer: its tail must not answer the next question.
  std::string input = "n" + std::string(40, 'y') + "\n" + "y\n";
  std::string out = run(dir.path(), table, input);
  // In a prompt the name is followed by a question mark, so the name right before a newline can
  // come only from the message about a missing file.
  EXPECT_EQ(out.find("QKCK1501.EXE\n"), std::string::npos) << "the first question was answered no";
  EXPECT_NE(out.find("Cannot locate QK1501.EXE\n"), std::string::npos);
  // The first line has 41 characters. If the nine beyond the 32nd were kept, they would answer the
  // second question, and the real "y" would reach the third and produce this message.
  EXPECT_EQ(out.find("Cannot locate QKO1501.EXE"), std::string::npos);
}

TEST(RunChecker, ADirectoryInTheFilesPlaceIsReportedAsMissing) {
  TempDir dir;
  fs::create_directory(dir / "QKO1501.EXE");
  // Two refusals lead to the third question, the one about QKO1501.EXE; the input ends after its
  // answer.
  std::string out = run(dir.path(), checker::Table{}, "n\nn\ny\n");
  EXPECT_NE(out.find("\n    ERROR: Cannot locate QKO1501.EXE\n"), std::string::npos);
}

} // namespace
