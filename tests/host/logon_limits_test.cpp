// Failed logons across calls and nodes on the virtual clock: the limit by name and by address,
// two nodes sharing the file, the window, the lockout's end, a good logon clearing its name, a
// rewrite on a full disk that keeps the old counts, and two processes counting at once.
#include "host/logon_limits.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/posix/posix_dos_fs.h"
#include "platform/posix/real_clock.h"
#include "tests/core/temp_dir.h"
#include "tests/support/limited_dos_fs.h"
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

TEST(LogonLimitsFileTest, ARewriteThatCannotBeWrittenKeepsTheOldCounts) {
  TempDir dir;
  LimitedDosFs fs{dir.path()};
  VirtualClock clock;
  LogonLimits limits{fs, clock, dir.path()};
  for (int i = 0; i < 4; ++i)
    ASSERT_FALSE(limits.failed("JOHN SMITH", "192.0.2.7"));
  const std::string before = dir.read("QKFAILS.BBS");
  fs.bytesLeft = 10; // the disk fills up in the middle of the next rewrite
  limits.failed("MARY JONES", "198.51.100.1");
  EXPECT_EQ(dir.read("QKFAILS.BBS"), before);
  EXPECT_FALSE(dir.has("QKFAILS.$$$"));
  fs.bytesLeft = -1;
  EXPECT_TRUE(limits.failed("JOHN SMITH", "192.0.2.7")); // the fifth: none of four was lost
  EXPECT_TRUE(limits.refused("ANYBODY", "192.0.2.7"));
}

// Two nodes as two processes, each failing every name twice at the same time as the other: every
// name has its four failures, so one more locks each out. With this many names each run outlasts
// the other's half-second pause for the lock, so the two really take turns at the file.
TEST(LogonLimitsFileTest, TwoProcessesCountingAtOnceLoseNoFailure) {
  constexpr int kNames = 300;
  TempDir dir;
  int start[2];
  ASSERT_EQ(pipe(start), 0);
  pid_t children[2];
  for (int node = 0; node < 2; ++node) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(start[1]);
      char go;
      (void)!read(start[0], &go, 1); // both begin when the parent closes the pipe
      platform::PosixDosFs fs(dir.path());
      platform::RealClock clock;
      LogonLimits limits(fs, clock, dir.path());
      int lockedOut = 0;
      for (int round = 0; round < 2; ++round)
        for (int i = 0; i < kNames; ++i)
          lockedOut += limits.failed("CALLER " + std::to_string(i), "") ? 1 : 0;
      _exit(lockedOut);
    }
    children[node] = pid;
  }
  close(start[0]);
  close(start[1]);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  platform::PosixDosFs fs(dir.path());
  platform::RealClock clock;
  LogonLimits limits(fs, clock, dir.path());
  for (int i = 0; i < kNames; ++i)
    EXPECT_TRUE(limits.failed("CALLER " + std::to_string(i), "")) << i;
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
