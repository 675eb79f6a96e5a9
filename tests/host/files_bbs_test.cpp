// File-section texts: names cleaned of paths, FILES.BBS lines, stored text, cut-off dates.
#include "host/files_bbs.h"

#include <gtest/gtest.h>

#include "platform/dos_fs.h"

namespace host {
namespace {

// Drive colon, slash and backslash each end a path part and what follows the last one is the name,
// so "dir/" leaves an empty name. The result is upper case, and the ESC byte is dropped without a
// blank.
TEST(FilesBbsTest, NamesNeverCarryAPath) {
  EXPECT_EQ(cleanName("c:\\dos\\command.com"), "COMMAND.COM");
  EXPECT_EQ(cleanName("../../etc/passwd"), "PASSWD");
  EXPECT_EQ(cleanName("a:b/c\\d.zip"), "D.ZIP");
  EXPECT_EQ(cleanName("fi\x1b[2Jle.txt"), "FI[2JLE.TXT");
  EXPECT_EQ(cleanName("dir/"), "");
}

TEST(FilesBbsTest, LinesOfFilesBbs) {
  // Sizes are in units of 1000 bytes, rounded, and at least 1: 123456 gives 123, 1500 gives 2, 10
  // gives 1.
  EXPECT_EQ(filesLine("QKDEMO.ZIP", 123456, "12-30-26", "The demo"),
            "QKDEMO.ZIP   123 12-30-26 The demo\n");
  EXPECT_EQ(filesLine("A", 10, "1-02-27", "tiny"), "A              1 1-02-27 tiny\n");
  EXPECT_EQ(filesLine("X", 1500, "d", std::string(60, 'w') + "\x1b[2J"),
            "X              2 d " + std::string(53, 'w') + "\n");
  // Unlike in a name, a control byte becomes a blank here, so the words around it stay apart.
  EXPECT_EQ(storedText("bell\a and\x1b[31m", 80), "bell  and [31m");
}

TEST(FilesBbsTest, CutoffDatesCompareWithFileDates) {
  // The key is years since 1980 * 10000 + month * 100 + day, here 461230, so plain integer
  // comparison orders dates.
  EXPECT_EQ(cutoffDate("12-30-26"), (126 - 80) * 10000 + 1230);
  EXPECT_EQ(cutoffDate("12-30-2026"), cutoffDate("12-30-126"));
  EXPECT_EQ(cutoffDate("13-01-26"), std::nullopt);
  EXPECT_EQ(cutoffDate("tomorrow"), std::nullopt);
  EXPECT_EQ(cutoffDate("1-1-90x"), std::nullopt);
  const uint16_t fileDate = platform::dosDate(2026, 12, 30);
  EXPECT_GE(dosDateKey(fileDate), *cutoffDate("12-30-2026"));
  EXPECT_LT(dosDateKey(platform::dosDate(2026, 12, 29)), *cutoffDate("12-30-26"));
}

} // namespace
} // namespace host
