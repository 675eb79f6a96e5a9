// PID_FILE.BBS: nothing without a LAN path, the record layout, records past the end, a lock held
// too long, and two real processes (this test binary run twice) creating and updating one file
// at the same time, each on its own record and both on a shared one.
#include "core/node_status.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <stdexcept>

#include "core/services.h"
#include "core/settings.h"
#include "platform/posix/posix_dos_fs.h"
#include "platform/posix/real_clock.h"
#include "temp_dir.h"
#include "tests/support/virtual_clock.h"

namespace {

constexpr int kRec = core::NodeStatus::kRecordSize;

struct ExitCalled : std::runtime_error {
  ExitCalled() : std::runtime_error("exit") {}
};

// A NUL-terminated field of a record.
std::string field(const std::string &file, int record, int offset, int width) {
  std::string raw = file.substr(size_t(record * kRec + offset), size_t(width));
  return raw.substr(0, raw.find('\0'));
}
int code(const std::string &file, int record) {
  return uint8_t(file[size_t(record * kRec)]) | uint8_t(file[size_t(record * kRec + 1)]) << 8;
}
bool allZero(const std::string &file, int record) {
  return file.substr(size_t(record * kRec), kRec) == std::string(kRec, '\0');
}

class NodeStatusTest : public ::testing::Test {
protected:
  NodeStatusTest() {
    fs.changeDirectory(dir.path());
    settings.LR = dir.path();
    settings.LD = "NODE TWO";
    settings.LN = 2;
    services.hooks.print = [this](const std::string &t) { printed += t; };
    services.hooks.exitProcess = [](int) { throw ExitCalled(); };
  }

  TempDir dir;
  VirtualClock clock;
  platform::PosixDosFs fs;
  core::Services services{clock, fs, nullptr};
  core::Settings settings;
  std::string printed;
};

TEST_F(NodeStatusTest, WithoutLanPathOrFileNothingIsTouched) {
  settings.LR.clear();
  core::NodeStatus(settings, services)
      .write(core::NodeStatus::kTerminalMode, "TERMINAL MODE", true);
  EXPECT_TRUE(dir.names().empty());

  // Recording a state never creates the file.
  settings.LR = dir.path();
  core::NodeStatus status(settings, services);
  status.write(core::NodeStatus::kInactive, "INACTIVE");
  status.write(core::NodeStatus::kTerminalMode, "TERMINAL MODE");
  EXPECT_TRUE(dir.names().empty());
}

TEST_F(NodeStatusTest, RecordLayout) {
  core::NodeStatus status(settings, services);
  status.partyName = "John Q. Caller with a name far longer than the field";
  status.messagePath = "C:\\QK\\MSGS";
  status.fileSectionPath = "/srv/files/uploads";
  status.write(core::NodeStatus::kCallerOnline, "CALLER ONLINE", true);
  status.close();

  std::string f = dir.read("PID_FILE.BBS");
  ASSERT_EQ(f.size(), size_t(10 * kRec));
  EXPECT_EQ(f.substr(2 * kRec, 2), std::string("\x02\x00", 2));
  EXPECT_EQ(field(f, 2, 2, 20), "NODE TWO");
  EXPECT_EQ(field(f, 2, 22, 14), "QK Kivra");
  EXPECT_EQ(field(f, 2, 36, 32), "CALLER ONLINE");
  EXPECT_EQ(field(f, 2, 68, 32), "John Q. Caller with a name far "); // 31 and the NUL
  EXPECT_EQ(f[size_t(2 * kRec + 99)], '\0');
  EXPECT_EQ(field(f, 2, 100, 64), "C:\\QK\\MSGS");
  EXPECT_EQ(field(f, 2, 164, 156), "/srv/files/uploads");
  for (int r : {0, 1, 3, 4, 5, 6, 7, 8, 9})
    EXPECT_TRUE(allZero(f, r)) << r;
  // Padding after each text is zero.
  EXPECT_EQ(f.substr(2 * kRec + 22 + 8, 6), std::string(6, '\0'));
}

TEST_F(NodeStatusTest, UpdatesKeepOtherRecordsAndExtendTheFile) {
  std::string before(10 * kRec, '\0');
  before.replace(0, 5, "node0");
  dir.write("pid_file.bbs", before); // another node's record, and a lower-case name
  settings.LN = 15;
  core::NodeStatus status(settings, services);
  status.write(core::NodeStatus::kTerminalMode, "TERMINAL MODE");
  status.write(core::NodeStatus::kInactive, "INACTIVE");
  status.close();

  std::string f = dir.read("pid_file.bbs");
  ASSERT_EQ(f.size(), size_t(16 * kRec));
  EXPECT_EQ(f.substr(0, 5), "node0");
  EXPECT_EQ(code(f, 15), 0);
  EXPECT_EQ(field(f, 15, 36, 32), "INACTIVE");
  for (int r = 10; r < 15; ++r)
    EXPECT_TRUE(allZero(f, r)) << r;
}

TEST_F(NodeStatusTest, RecordLockedForTooLongIsFatal) {
  core::NodeStatus(settings, services).write(3, "TERMINAL MODE", true);
  platform::PosixDosFs other;
  auto holder = other.open(dir.file("PID_FILE.BBS"), platform::OpenMode::ReadWrite);
  ASSERT_NE(holder, nullptr);
  ASSERT_TRUE(holder->lock(2 * kRec, kRec));

  core::NodeStatus status(settings, services);
  int64_t before = clock.nowMs();
  EXPECT_THROW(status.write(0, "INACTIVE"), ExitCalled);
  EXPECT_GE(clock.nowMs() - before, 29000); // about 30 seconds of tries, on the virtual clock
  EXPECT_LE(clock.nowMs() - before, 31000);
}

TEST_F(NodeStatusTest, UnreadableFileIsFatal) {
  std::filesystem::create_directory(dir.file("PID_FILE.BBS")); // a directory where the file goes
  core::NodeStatus status(settings, services);
  EXPECT_THROW(status.write(3, "TERMINAL MODE", true), ExitCalled);
}

// ---------------------------------------------------------------- two processes

constexpr int kHammerRounds = 400;
constexpr int kSharedRecord = 5;

// Run by NodeStatusTest.TwoProcesses as a child process (environment QK_HAMMER_*); skipped
// otherwise. Writes its own record and the shared one kHammerRounds times, each time creating
// the file if it is not there.
TEST(NodeStatusHelper, DISABLED_Hammer) {
  const char *dirEnv = std::getenv("QK_HAMMER_DIR");
  const char *name = std::getenv("QK_HAMMER_NAME");
  const char *ln = std::getenv("QK_HAMMER_LN");
  if (!dirEnv || !name || !ln)
    GTEST_SKIP() << "runs only as a child of TwoProcesses";
  std::string line;
  if (std::getenv("QK_HAMMER_WAIT")) {
    // The other process says it is ready on our standard input: start the same moment.
    while (std::getline(std::cin, line) && line != "QK-HAMMER-READY") {
    }
  }
  platform::RealClock clock;
  platform::PosixDosFs fs;
  core::Services services(clock, fs, nullptr);
  core::Settings own, shared;
  own.LR = shared.LR = dirEnv;
  own.LD = shared.LD = name;
  own.LN = int16_t(std::atoi(ln));
  shared.LN = kSharedRecord;
  core::NodeStatus mine(own, services), common(shared, services);
  if (std::getenv("QK_HAMMER_SIGNAL"))
    std::cout << "\nQK-HAMMER-READY" << std::endl;
  for (int i = 0; i < kHammerRounds; ++i) {
    mine.partyName = common.partyName = std::string(name) + " " + std::to_string(i);
    mine.messagePath = common.messagePath = std::string(name) + " messages";
    mine.write(core::NodeStatus::kTerminalMode, "TERMINAL MODE", true);
    common.write(core::NodeStatus::kCallerOnline, "CALLER ONLINE", true);
    if (i % 2)
      mine.close(); // reopen now and then, as the program does between states
  }
  if (std::getenv("QK_HAMMER_WAIT"))
    while (std::getline(std::cin, line)) {
    } // take the other's output until it ends, so that it never writes into a closed pipe
  std::ofstream(std::string(dirEnv) + "/" + name + ".done") << "ok";
}

TEST_F(NodeStatusTest, TwoProcessesCreateAndUpdateOneFile) {
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string run = "'" + self + "' --gtest_also_run_disabled_tests " +
                    "--gtest_filter=NodeStatusHelper.DISABLED_Hammer";
  std::string env = "QK_HAMMER_DIR='" + dir.path() + "' ";
  std::string command = env + "QK_HAMMER_NAME=BRAVO QK_HAMMER_LN=2 QK_HAMMER_SIGNAL=1 " + run +
                        " 2>'" + dir.file("bravo.err") + "' | " + env +
                        "QK_HAMMER_NAME=ALPHA QK_HAMMER_LN=1 QK_HAMMER_WAIT=1 " + run + " >'" +
                        dir.file("alpha.out") + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << dir.read("alpha.out") << dir.read("bravo.err");
  ASSERT_EQ(dir.read("ALPHA.done"), "ok") << dir.read("alpha.out");
  ASSERT_EQ(dir.read("BRAVO.done"), "ok") << dir.read("bravo.err");

  std::string f = dir.read("PID_FILE.BBS");
  ASSERT_EQ(f.size(), size_t(10 * kRec));
  std::string last = " " + std::to_string(kHammerRounds - 1);
  struct Expect {
    int record;
    std::string node;
  };
  for (const Expect &e : {Expect{1, "ALPHA"}, Expect{2, "BRAVO"}}) {
    SCOPED_TRACE(e.node);
    EXPECT_EQ(code(f, e.record), 3);
    EXPECT_EQ(field(f, e.record, 2, 20), e.node);
    EXPECT_EQ(field(f, e.record, 22, 14), "QK Kivra");
    EXPECT_EQ(field(f, e.record, 36, 32), "TERMINAL MODE");
    EXPECT_EQ(field(f, e.record, 68, 32), e.node + last); // the last update, not lost
    EXPECT_EQ(field(f, e.record, 100, 64), e.node + " messages");
  }
  // The shared record is whole: every field from the one node that wrote it last.
  std::string writer = field(f, kSharedRecord, 2, 20);
  EXPECT_TRUE(writer == "ALPHA" || writer == "BRAVO") << writer;
  EXPECT_EQ(code(f, kSharedRecord), 2);
  EXPECT_EQ(field(f, kSharedRecord, 36, 32), "CALLER ONLINE");
  EXPECT_EQ(field(f, kSharedRecord, 68, 32), writer + last);
  EXPECT_EQ(field(f, kSharedRecord, 100, 64), writer + " messages");
  for (int r : {0, 3, 4, 6, 7, 8, 9})
    EXPECT_TRUE(allZero(f, r)) << r;
}

} // namespace
