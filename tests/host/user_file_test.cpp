// USER.CTL shared by nodes: two processes registering callers at the same moment give every
// caller his own record and his own caller number, none lost and none given twice.
#include "host/user_file.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/posix/posix_dos_fs.h"
#include "platform/posix/real_clock.h"
#include "tests/core/temp_dir.h"

namespace host {
namespace {

// Two forked processes add callers to one user file at the same time, and the parent then reads
// the file afresh to check the result. Names are built from node and index, so the parent can work
// out every name the children registered without any channel between them. The file is created
// before the fork and read after both children have ended.
std::string callerName(int node, int i) {
  return "Node" + std::to_string(node) + " Caller" + std::to_string(i);
}

TEST(UserFileTest, TwoProcessesRegisteringAtOnceGiveEveryCallerHisOwnNumber) {
  constexpr int kEach = 200;
  TempDir dir;
  {
    platform::PosixDosFs fs(dir.path());
    platform::RealClock clock;
    UserFile users(fs, clock, dir.path(), true);
    ASSERT_TRUE(users.open()); // made here, so neither node finds it missing
  }
  pid_t children[2];
  for (int node = 1; node <= 2; ++node) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Everything is opened after the fork, so each child has its own descriptors and file
      // positions, as separate nodes would.
      platform::PosixDosFs fs(dir.path());
      platform::RealClock clock;
      UserFile users(fs, clock, dir.path(), true);
      int failed = users.open() ? 0 : 1;
      for (int i = 0; i < kEach && !failed; ++i) {
        UserRecord r;
        r.setText(UserRecord::kName, callerName(node, i));
        if (users.add(r) <= 0)
          failed = 1;
      }
      // Leaves at once with the result as exit status, so the child neither runs the parent's
      // checks nor destroys the TempDir object.
      _exit(failed);
    }
    children[node - 1] = pid;
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The exit status is meaningful only after a normal exit.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }

  platform::PosixDosFs fs(dir.path());
  platform::RealClock clock;
  UserFile users(fs, clock, dir.path(), true);
  ASSERT_TRUE(users.open());
  std::set<int32_t> numbers;
  for (int node = 1; node <= 2; ++node)
    for (int i = 0; i < kEach; ++i) {
      auto found = users.find(callerName(node, i));
      ASSERT_TRUE(found) << callerName(node, i);
      EXPECT_EQ(found->record.text(UserRecord::kName), callerName(node, i));
      numbers.insert(found->record.callerNumber());
    }
  // 400 different numbers with lowest 1 and highest 400 leave no room for a gap or a repeat.
  ASSERT_EQ(numbers.size(), size_t(2 * kEach));
  EXPECT_EQ(*numbers.begin(), 1);
  EXPECT_EQ(*numbers.rbegin(), 2 * kEach);
  KeyedFile::Record header;
  ASSERT_TRUE(users.table().readHeader(header));
  // The header must agree with the highest number given, 400.
  EXPECT_EQ(UserRecord(header).callerNumber(), 2 * kEach);
}

} // namespace
} // namespace host
