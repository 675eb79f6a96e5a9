// The ".KEY" file on a real directory: a short file, long lines, a missing file created, an
// unreadable one left alone, saving only what changed, and the function keys' indexes.
#include "terminal/macro_table.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/posix/posix_dos_fs.h"
#include "tests/core/temp_dir.h"

namespace terminal {
namespace {

namespace sc = platform::scan;
using platform::KeyCode;

class MacroTableTest : public ::testing::Test {
protected:
  TempDir home;
  platform::PosixDosFs fs{home.path()};
  MacroTable table;
};

TEST_F(MacroTableTest, AShortFileFillsTheFirstMacrosAndLongLinesAreCut) {
  std::string bytes;
  for (int i = 0; i < 11; ++i)
    bytes += "macro " + std::to_string(i) + "\r\n";
  bytes += std::string(80, 'L') + "\n"; // the twelfth, with a bare LF
  home.write("QK.KEY", bytes);
  EXPECT_EQ(table.load(fs, "qk.key"), MacroTable::Load::Read);
  EXPECT_EQ(table.text(0), "macro 0");
  EXPECT_EQ(table.text(10), "macro 10");
  EXPECT_EQ(table.text(11), std::string(73, 'L'));
  for (int i = 12; i < MacroTable::kMacros; ++i)
    EXPECT_EQ(table.text(i), "") << i;
  EXPECT_FALSE(table.changed());
}

TEST_F(MacroTableTest, AMissingFileIsCreatedWithFortyEmptyLines) {
  EXPECT_EQ(table.load(fs, "QK.KEY"), MacroTable::Load::Created);
  std::string forty;
  for (int i = 0; i < 40; ++i)
    forty += "\r\n";
  EXPECT_EQ(home.read("QK.KEY"), forty);
}

TEST_F(MacroTableTest, SavingWritesEveryLineOnlyAfterAChange) {
  home.write("QK.KEY", "ATDT|\r\n");
  table.load(fs, "QK.KEY");
  EXPECT_TRUE(table.save(fs, "QK.KEY"));
  EXPECT_EQ(home.read("QK.KEY"), "ATDT|\r\n"); // unchanged: not written
  table.setText(39, std::string(90, 'z'));
  EXPECT_TRUE(table.changed());
  EXPECT_TRUE(table.save(fs, "QK.KEY"));
  std::string expected = "ATDT|\r\n";
  for (int i = 1; i < 39; ++i)
    expected += "\r\n";
  expected += std::string(72, 'z') + "\r\n";
  EXPECT_EQ(home.read("QK.KEY"), expected);
  EXPECT_FALSE(home.has("QK.KEY.TMP"));
}

TEST_F(MacroTableTest, AnUnreadableFileIsNeverReplaced) {
  // A name that exists but cannot be opened for reading (here a directory, which root cannot
  // read as a file either).
  mkdir(home.file("QK.KEY").c_str(), 0755);
  home.write("QK.KEY/inside", "keep me");
  EXPECT_EQ(table.load(fs, "QK.KEY"), MacroTable::Load::Failed);
  EXPECT_EQ(home.read("QK.KEY/inside"), "keep me");
  EXPECT_FALSE(home.has("QK.KEY.TMP"));
}

TEST(MacroTableIndexTest, FunctionKeysInEveryShift) {
  EXPECT_EQ(MacroTable::indexOf(KeyCode::extended(sc::kF1)), 0);
  EXPECT_EQ(MacroTable::indexOf(KeyCode::extended(sc::kF10)), 9);
  EXPECT_EQ(MacroTable::indexOf(KeyCode::extended(sc::kShiftF1)), 10);
  EXPECT_EQ(MacroTable::indexOf(KeyCode::extended(sc::kCtrlF1 + 2)), 22);
  EXPECT_EQ(MacroTable::indexOf(KeyCode::extended(sc::kAltF1 + 2)), 32);
  EXPECT_EQ(MacroTable::indexOf(KeyCode::extended(sc::kAltF10)), 39);
  EXPECT_EQ(MacroTable::indexOf(KeyCode::extended(sc::kF11)), std::nullopt);
  EXPECT_EQ(MacroTable::indexOf(KeyCode::plain('a')), std::nullopt);
}

} // namespace
} // namespace terminal
