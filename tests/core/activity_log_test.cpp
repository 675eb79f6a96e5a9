// QK.LOG written into a real temp directory on the virtual clock: when it is touched at all,
// the header of a new log, the line format, and what happens when it cannot be opened.
#include "core/activity_log.h"

#include <gtest/gtest.h>

#include "core/services.h"
#include "core/settings.h"
#include "platform/posix/posix_dos_fs.h"
#include "platform/printer.h"
#include "temp_dir.h"
#include "tests/support/virtual_clock.h"

namespace {

// Compares the bytes a log leaves in three places: the file in the temporary directory, the
// recording printer and the text sent to the print hook. The fixture turns logging on and sets the
// clock, and a test adjusts the settings before it builds its log. The printer joins all it
// receives into one string, so an empty string proves that nothing was printed.
struct RecordingPrinter : platform::Printer {
  std::string got;
  bool write(const uint8_t *data, size_t n) override {
    got.append(reinterpret_cast<const char *>(data), n);
    return true;
  }
};

// Members are built in declaration order, so clock and fs exist before services is given them.
class ActivityLogTest : public ::testing::Test {
protected:
  ActivityLogTest() {
    settings.LG = "TRUE";
    settings.LO = dir.path();
    services.hooks.print = [this](const std::string &t) { printed += t; };
    clock.setWallTime({2026, 6, 15, 14, 30, 5, 0, 1});
  }

  TempDir dir;
  VirtualClock clock;
  platform::PosixDosFs fs;
  core::Services services{clock, fs, nullptr};
  core::Settings settings;
  RecordingPrinter printer;
  std::string printed;
};

TEST_F(ActivityLogTest, LogOffTouchesNothing) {
  settings.LG = "FALSE";
  core::ActivityLog log(settings, services, &printer);
  // With a printer attached and on, its empty text shows that LG stops printing as well as the
  // file.
  log.printerOn = true;
  log.write("CONNECT 2400");
  EXPECT_TRUE(dir.names().empty());
  EXPECT_EQ(printer.got, "");
}

TEST_F(ActivityLogTest, FirstWriteCreatesWithHeaderThenAppends) {
  {
    core::ActivityLog log(settings, services, nullptr);
    log.write("CONNECT 2400");
    clock.setWallTime({2026, 6, 16, 0, 15, 0, 0, 2}); // a quarter past midnight
    log.write("DISCONNECT  Board");
  }
  {
    core::ActivityLog again(settings, services, nullptr); // an existing log: no second header
    again.write("later");
  }
  // The year counts from 1900, so 2026 gives 126. The hour after midnight is written as 24, under
  // the new date: 00:15 on the 16th becomes 6-16 24:15.
  EXPECT_EQ(dir.read("QK.LOG"), "\r\nLOG STARTED:  6-15-126\r\n\r\n"
                                " 6-15 14:30 CONNECT 2400\r\n"
                                " 6-16 24:15 DISCONNECT  Board\r\n"
                                " 6-16 24:15 later\r\n");
  EXPECT_EQ(printed, "");
}

TEST_F(ActivityLogTest, ExistingLogIsFoundAndKept) {
  dir.write("qk.log", "old line\r\n");
  core::ActivityLog log(settings, services, nullptr);
  log.write("new");
  // The lower-case file must be matched, or a second QK.LOG would be listed here.
  EXPECT_EQ(dir.names(), std::vector<std::string>{"qk.log"});
  EXPECT_EQ(dir.read("qk.log"), "old line\r\n 6-15 14:30 new\r\n");
}

TEST_F(ActivityLogTest, ControlCharactersBecomeUnderscoresInTheCallersText) {
  core::ActivityLog log(settings, services, &printer);
  log.printerOn = true;
  // The literal is split because D is a hex digit and would be taken into the \x1b escape.
  std::string text = "A\rB\tC\x1b"
                     "D\xe9";
  log.write(text);
  // write changes the string passed to it, and the byte \xe9 is kept.
  EXPECT_EQ(text, "A_B_C_D\xe9");
  std::string line = " 6-15 14:30 A_B_C_D\xe9\r\n";
  EXPECT_NE(dir.read("QK.LOG").find(line), std::string::npos);
  // The printer gets the line alone, without the new file's header.
  EXPECT_EQ(printer.got, line);
}

TEST_F(ActivityLogTest, LogThatCannotBeOpenedSaysSoOnEveryWrite) {
  settings.LO = dir.path() + "/missing";
  core::ActivityLog log(settings, services, nullptr);
  log.write("one");
  log.write("two");
  std::string message = "ERROR: Cannot open log: " + dir.path() + "/missing\\QK.LOG";
  EXPECT_EQ(printed, message + message);

  // Once the directory is there, the next write opens the log.
  std::filesystem::create_directory(dir.file("missing"));
  log.write("three");
  EXPECT_NE(dir.read("missing/QK.LOG").find(" 6-15 14:30 three\r\n"), std::string::npos);
}

TEST_F(ActivityLogTest, EmptyLogPathMeansTheCurrentDirectory) {
  settings.LO.clear();
  fs.changeDirectory(dir.path());
  core::ActivityLog log(settings, services, nullptr);
  log.write("here");
  EXPECT_TRUE(dir.has("QK.LOG"));
}

} // namespace
