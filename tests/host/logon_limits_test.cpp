// Failed logons across calls and nodes on the virtual clock: the limit by name and by address,
// two nodes sharing the file, the window, the lockout's end, and a good logon clearing its name.
#include "host/logon_limits.h"

#include <gtest/gtest.h>

#include "platform/posix/posix_dos_fs.h"
#include "tests/core/temp_dir.h"
#include "tests/support/virtual_clock.h"

namespace host {
namespace {

class LogonLimitsTest : public ::testing::Test {
protected:
  TempDir dir;
  platform::PosixDosFs fs{dir.path()};
  VirtualClock clock;
  LogonLimits node1{fs, clock, dir.path()}, node2{fs, clock, dir.path()};
  void minutes(int n) { clock.advance(int64_t(n) * 60000); }
};

TEST_F(LogonLimitsTest, FailuresOnTwoNodesLockANameAndAnAddressOut) {
  for (int i = 0; i < 4; ++i) {
    EXPECT_FALSE((i % 2 ? node1 : node2).failed("JOHN SMITH", "192.0.2.7")) << i;
    minutes(1);
  }
  EXPECT_FALSE(node1.refused("john smith", "198.51.100.1"));
  EXPECT_TRUE(node2.failed("John Smith", "192.0.2.7"));
  EXPECT_TRUE(node1.refused("JOHN SMITH", "198.51.100.1")); // the name, from anywhere
  EXPECT_TRUE(node2.refused("MARY JONES", "192.0.2.7"));    // any name from that address
  EXPECT_FALSE(node1.refused("MARY JONES", "198.51.100.1"));
  minutes(16);
  EXPECT_FALSE(node1.refused("JOHN SMITH", "192.0.2.7")); // the lockout is over
  EXPECT_EQ(dir.read("QKFAILS.BBS").find("PASS"), std::string::npos);
}

TEST_F(LogonLimitsTest, FailuresFarApartAndAGoodLogonDoNotAddUp) {
  for (int i = 0; i < 8; ++i) {
    EXPECT_FALSE(node1.failed("SLOW TYPER", "")) << i;
    minutes(20); // each past the window of the one before
  }
  for (int i = 0; i < 4; ++i)
    node1.failed("FORGETFUL ONE", "");
  node2.succeeded("forgetful one");
  EXPECT_FALSE(node1.failed("FORGETFUL ONE", ""));
  EXPECT_FALSE(node1.refused("FORGETFUL ONE", ""));
}

TEST_F(LogonLimitsTest, ADamagedFileCountsForNothingAndIsWrittenAgain) {
  dir.write("QKFAILS.BBS", "garbage\r\nN X|not|a|number\r\n\xff\xfe|||\r\n");
  EXPECT_FALSE(node1.refused("X", ""));
  EXPECT_FALSE(node1.failed("X", "203.0.113.9"));
  EXPECT_EQ(dir.read("QKFAILS.BBS").find("garbage"), std::string::npos);
}

TEST(WallSecondsTest, DaysAndTimesOnOneScale) {
  EXPECT_EQ(wallSeconds({1970, 1, 1, 0, 0, 0, 0, 4}), 0);
  EXPECT_EQ(wallSeconds({2000, 3, 1, 0, 0, 0, 0, 3}) - wallSeconds({2000, 2, 28, 0, 0, 0, 0, 1}),
            2 * 86400); // a leap year
  EXPECT_EQ(
      wallSeconds({2027, 1, 1, 0, 0, 1, 0, 5}) - wallSeconds({2026, 12, 31, 23, 59, 59, 0, 4}), 2);
}

} // namespace
} // namespace host
