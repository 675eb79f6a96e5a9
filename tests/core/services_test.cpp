// The services on a virtual clock and a headless console: time texts, midnight arithmetic,
// waits that take exactly their time, the critical-error dialog, shared opens and the fatal exit.
#include "core/services.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "platform/headless_console.h"
#include "platform/posix/posix_dos_fs.h"
#include "temp_dir.h"
#include "tests/support/virtual_clock.h"

namespace {

using platform::KeyCode;
using platform::WallTime;

struct ExitCalled : std::runtime_error {
  explicit ExitCalled(int code) : std::runtime_error("exit"), code(code) {}
  int code;
};

class ServicesTest : public ::testing::Test {
protected:
  ServicesTest() {
    fs.changeDirectory(dir.path());
    services.hooks.print = [this](const std::string &t) { printed += t; };
    services.hooks.exitProcess = [](int code) { throw ExitCalled(code); };
  }

  void at(int hour, int minute, int second, int hundredths = 0, int day = 15) {
    clock.setWallTime({2026, 6, day, hour, minute, second, hundredths, 0});
  }
  // Keys for hooks.readKey, taken in order.
  void typeKeys(const std::string &keys) {
    for (char c : keys)
      queued.push_back(KeyCode::plain(uint8_t(c)));
    services.hooks.readKey = [this] {
      if (queued.empty())
        return KeyCode();
      KeyCode k = queued.front();
      queued.pop_front();
      return k;
    };
  }

  TempDir dir;
  VirtualClock clock;
  platform::PosixDosFs fs;
  platform::HeadlessConsole console;
  core::ProgramState state; // host mode is switched on here
  core::Services services{clock, fs, &console, &state};
  std::string printed;
  std::deque<KeyCode> queued;
};

TEST_F(ServicesTest, TimeAndDateTexts) {
  struct Case {
    WallTime t;
    const char *time, *date;
  };
  for (const Case &c : {Case{{2026, 6, 15, 0, 5, 9}, "24:05.09", " 6-15-126"},
                        Case{{1999, 12, 31, 23, 59, 59}, "23:59.59", "12-31-99"},
                        Case{{1989, 1, 2, 9, 0, 0}, " 9:00.00", " 1-02-89"}}) {
    EXPECT_EQ(core::Services::timeString(c.t), c.time);
    EXPECT_EQ(core::Services::dateString(c.t), c.date);
  }
  at(0, 5, 9);
  EXPECT_EQ(services.timeString(), "24:05.09");
  EXPECT_EQ(services.timeOfDay(), 5 * 6000 + 9 * 100);
}

TEST_F(ServicesTest, ElapsedSinceAcrossMidnight) {
  at(23, 59, 0);
  int32_t start = services.timeOfDay();
  at(0, 1, 0, 50, 16);
  EXPECT_EQ(services.elapsedSince(start), 2 * 6000 + 50);
  at(23, 59, 30);
  EXPECT_EQ(services.elapsedSince(start), 3000);
  // Half a day back from the start: the 12-hour correction applies once.
  at(11, 59, 0);
  EXPECT_EQ(services.elapsedSince(start), 0);
}

TEST_F(ServicesTest, WaitsTakeTheirTimeOnTheClockAndShowTheScreenFirst) {
  struct Case {
    int hundredths, seconds;
    int64_t ms;
  };
  // The hundredths come round to where they started, but never later than 90.
  for (const Case &c : {Case{40, 3, 3000}, Case{95, 2, 1950}, Case{0, 1, 1000}, Case{50, 0, 0}}) {
    SCOPED_TRACE(c.hundredths);
    at(10, 0, 0, c.hundredths);
    int64_t before = clock.nowMs();
    services.waitSeconds(c.seconds);
    EXPECT_EQ(clock.nowMs() - before, c.ms);
  }

  int presents = 0;
  services.setPresenter([&] { ++presents; });
  int64_t before = clock.nowMs();
  services.delayMs(250);
  EXPECT_EQ(clock.nowMs() - before, 250);
  EXPECT_GE(presents, 1);
}

TEST_F(ServicesTest, WaitKeyTimeout) {
  int64_t before = clock.nowMs();
  EXPECT_EQ(services.waitKeyTimeout(150), KeyCode::plain('Y'));
  EXPECT_EQ(clock.nowMs() - before, 1500);

  console.pushText("n");
  before = clock.nowMs();
  EXPECT_EQ(services.waitKeyTimeout(150), KeyCode::plain('N'));
  EXPECT_EQ(clock.nowMs(), before);
}

// A standing answer speaks for the person while it stands, nested ones one over the other, and
// the typed keys are his again, untouched, once it goes.
TEST_F(ServicesTest, AStandingAnswerSpeaksForThePersonUntilItGoes) {
  typeKeys("ab");
  {
    core::Services::StandingAnswer no(services, KeyCode::plain('N'));
    EXPECT_EQ(services.readKey(), KeyCode::plain('N'));
    {
      core::Services::StandingAnswer yes(services, KeyCode::plain('Y'));
      EXPECT_EQ(services.readKey(), KeyCode::plain('Y'));
    }
    EXPECT_EQ(services.readKey(), KeyCode::plain('N'));
  }
  EXPECT_EQ(services.readKey(), KeyCode::plain('a'));
  EXPECT_EQ(services.readKey(), KeyCode::plain('b'));
}

TEST_F(ServicesTest, CriticalErrorRetriesFourTimesThenAsks) {
  platform::CriticalError disk;
  disk.happened = true;
  disk.write = true;
  disk.drive = 'C';
  disk.area = 3;
  for (int i = 1; i <= 4; ++i)
    EXPECT_TRUE(services.handleCritical(disk));
  EXPECT_EQ(printed.find("Retry or Abort"), std::string::npos);
  EXPECT_NE(printed.find("\nCritical Error #4, WRITE ERROR on drive C: in the data area of the "
                         "disk.\n"),
            std::string::npos)
      << printed;

  typeKeys("xr");
  printed.clear();
  EXPECT_TRUE(services.handleCritical(disk));
  EXPECT_EQ(printed, "\nCritical Error #5, WRITE ERROR on drive C: in the data area of the disk.\n"
                     "\nRetry or Abort Operation? (R/A) xr\n\n");

  // The count starts again after the question, and on a new drive or device.
  printed.clear();
  EXPECT_TRUE(services.handleCritical(disk));
  platform::CriticalError read = disk;
  read.write = false;
  read.drive = 'D';
  read.area = 1;
  EXPECT_TRUE(services.handleCritical(read));
  platform::CriticalError printer;
  printer.characterDevice = true;
  printer.device = "LPT1PRINTER";
  EXPECT_TRUE(services.handleCritical(printer));
  EXPECT_EQ(printed, "\nCritical Error #1, WRITE ERROR on drive C: in the data area of the disk.\n"
                     "\nCritical Error #1, READ ERROR on drive D: in the FAT.\n"
                     "\nCritical Error #1, Non-Disk Error on device LPT1PRIN");
}

TEST_F(ServicesTest, CriticalErrorAbortIsAFatalExit) {
  std::vector<std::string> undone;
  services.hooks.beforeFatal = {[&] { undone.push_back("port"); },
                                [&] { undone.push_back("screen"); }};
  platform::CriticalError disk;
  disk.drive = 'A';
  for (int i = 0; i < 4; ++i)
    services.handleCritical(disk);
  typeKeys("a");
  try {
    services.handleCritical(disk);
    FAIL() << "abort must end the program";
  } catch (const ExitCalled &e) {
    EXPECT_EQ(e.code, 1);
  }
  EXPECT_EQ(undone, (std::vector<std::string>{"port", "screen"}));
  EXPECT_EQ(console.plainLines(), std::vector<std::string>{"Program aborted!   Aborted By User\n"});
}

TEST_F(ServicesTest, SharedOpen) {
  // Missing: nothing, silently.
  EXPECT_EQ(services.openTextShared("NOPE.TXT"), nullptr);
  EXPECT_EQ(printed, "");

  dir.write("some.txt", "one\r\ntwo\n");
  auto reader = services.openTextShared("SOME.TXT");
  ASSERT_NE(reader, nullptr);
  std::string line;
  ASSERT_TRUE(reader->readLine(line));
  EXPECT_EQ(line, "one");
  ASSERT_TRUE(reader->readLine(line));
  EXPECT_EQ(line, "two");
  EXPECT_FALSE(reader->readLine(line));
  reader.reset();

  // Held by another station for good: 30 tries a second apart, then the message.
  platform::PosixDosFs other;
  auto holder =
      other.open(dir.file("some.txt"), platform::OpenMode::ReadWrite, platform::Share::DenyAll);
  ASSERT_NE(holder, nullptr);
  int64_t before = clock.nowMs();
  EXPECT_EQ(services.openTextShared("SOME.TXT"), nullptr);
  EXPECT_EQ(clock.nowMs() - before, 29000);
  EXPECT_EQ(printed, "\nSFOPEN: Unable to open: SOME.TXT\n");
}

TEST_F(ServicesTest, OnlyASharingConflictIsRetried) {
  // Access denied (here a name that is a directory, which no permission bit lets anyone open
  // as a file) is no other station's doing: the message comes at once. A file held by another
  // open is worth waiting for.
  std::filesystem::create_directory(dir.file("busy.dir"));
  dir.write("held.txt", "x\r\n");
  platform::PosixDosFs other;
  auto holder =
      other.open(dir.file("held.txt"), platform::OpenMode::ReadWrite, platform::Share::DenyAll);
  ASSERT_NE(holder, nullptr);
  struct Case {
    const char *name;
    std::function<bool()> attempt; // true when it failed
    int64_t ms;
    const char *message;
  } cases[] = {
      {"open denied", [&] { return services.openTextShared("BUSY.DIR") == nullptr; }, 0,
       "\nSFOPEN: Unable to open: BUSY.DIR\n"},
      {"create denied", [&] { return services.createFile("BUSY.DIR") == nullptr; }, 0,
       "\nSFCREATE: Unable to create: BUSY.DIR\n"},
      {"open shared away", [&] { return services.openTextShared("HELD.TXT") == nullptr; }, 29000,
       "\nSFOPEN: Unable to open: HELD.TXT\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    printed.clear();
    int64_t before = clock.nowMs();
    EXPECT_TRUE(c.attempt());
    EXPECT_EQ(clock.nowMs() - before, c.ms);
    EXPECT_EQ(printed, c.message);
  }
}

TEST_F(ServicesTest, PathsAndDirectories) {
  EXPECT_EQ(services.homePath("QK.CNF"), "QK.CNF");
  services.homeDirectory = "C:\\QK";
  EXPECT_EQ(services.homePath("QK.CNF"), "C:\\QK\\QK.CNF");

  platform::PosixDosFs drives({{'Q', dir.path()}});
  core::Services s2(clock, drives, nullptr);
  std::filesystem::create_directory(dir.file("sub"));
  EXPECT_TRUE(s2.changeDirectory(""));
  EXPECT_TRUE(s2.changeDirectory("Q:\\SUB"));
  EXPECT_EQ(drives.currentDirectory(), dir.file("sub"));
  EXPECT_FALSE(s2.changeDirectory("Q:\\MISSING"));
  EXPECT_EQ(drives.currentDirectory(), dir.file("sub"));
  EXPECT_TRUE(s2.changeDirectory("Q:")); // a bare drive is its root
  EXPECT_EQ(drives.currentDirectory(), dir.path());
}

TEST_F(ServicesTest, AlarmStopsAtAKeyAndRingsAFewTimesASecond) {
  int64_t before = clock.nowMs();
  EXPECT_EQ(services.alarm(0), 0);
  int64_t took = clock.nowMs() - before;
  EXPECT_EQ(took, 75 * 60); // 75 rounds of two 30 ms tones
  EXPECT_GE(console.bellCount(), 1);
  EXPECT_LE(console.bellCount(), 3 * took / 1000 + 1);

  console.pushText("x");
  EXPECT_EQ(services.alarm(2), 1);
  EXPECT_EQ(console.pendingKeys(), 0u); // the key that stopped it is used up

  state.mode = core::ProgramMode::Host;
  before = clock.nowMs();
  EXPECT_EQ(services.alarm(1), 0);
  EXPECT_EQ(clock.nowMs(), before);
  state.mode = core::ProgramMode::Terminal;

  // Beeps off and no limit: it waits for the key instead of looping on it.
  services.beepsOff = true;
  console.pushText("q");
  EXPECT_EQ(services.alarmUntilKey(0), 1);
  services.beepsOff = false;
  before = clock.nowMs();
  EXPECT_EQ(services.alarmUntilKey(1), 0);
  EXPECT_EQ(clock.nowMs() - before, 100 * 60);
}

TEST_F(ServicesTest, AskContinueAndMessages) {
  typeKeys("?y");
  EXPECT_TRUE(services.askContinue());
  typeKeys("N");
  EXPECT_FALSE(services.askContinue());
  EXPECT_EQ(printed, "\n Continue? y/n \n Continue? y/n ");

  printed.clear();
  services.reportAccess("qk.log");
  services.reportTagged("SFOPEN", "Unable to open: X");
  EXPECT_EQ(printed, "\n ERROR: Cannot access QK.LOG.\n\nSFOPEN: Unable to open: X\n");
}

} // namespace
