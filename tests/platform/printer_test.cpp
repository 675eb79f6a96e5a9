// The printer on real files and a real shell command.
#include "platform/posix/posix_printer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using platform::PosixPrinter;

namespace {

class PrinterTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The test's name and a random number keep overlapping test runs apart.
    dir_ = fs::temp_directory_path() /
           ("qk_printer_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
            std::to_string(std::random_device{}()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string contents(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static bool print(PosixPrinter &p, const std::string &s) {
    return p.write(reinterpret_cast<const uint8_t *>(s.data()), s.size());
  }
  fs::path dir_;
};

TEST_F(PrinterTest, FileIsAppendedTo) {
  fs::path out = dir_ / "prn.txt";
  // The temporary stream closes at the end of the statement, so the text is in the file before the
  // printer writes.
  std::ofstream(out) << "before\r\n";
  PosixPrinter printer(out.string());
  EXPECT_TRUE(print(printer, "line one\r\n"));
  EXPECT_EQ(contents(out), "before\r\nline one\r\n"); // each write reaches the file at once
  EXPECT_TRUE(print(printer, std::string("\x0c\0bin", 5)));
  printer.flush();
  // 23 is 8 + 10 + 5 bytes. The length is given because a string built from the literal alone
  // would end at the NUL.
  EXPECT_EQ(contents(out), std::string("before\r\nline one\r\n\x0c\0bin", 23));

  PosixPrinter nowhere((dir_ / "no" / "such" / "dir").string());
  EXPECT_FALSE(print(nowhere, "x"));
}

TEST_F(PrinterTest, CommandGetsTheJobThroughAPipe) {
  fs::path out = dir_ / "spool.txt";
  // The bar makes the rest a shell command. It appends because flush ends a job and the next one
  // starts cat anew: with a single > the second job would wipe out the first.
  PosixPrinter printer("|cat >> '" + out.string() + "'");
  EXPECT_TRUE(print(printer, "first "));
  EXPECT_TRUE(print(printer, "job\n"));
  printer.flush(); // the job ends: the command has finished when flush returns
  EXPECT_EQ(contents(out), "first job\n");
  EXPECT_TRUE(print(printer, "second\n"));
  printer.flush();
  EXPECT_EQ(contents(out), "first job\nsecond\n");
}

TEST_F(PrinterTest, CommandThatQuitsIsAFailedWriteNotADeadProgram) {
  PosixPrinter printer("|true");
  std::string big(1 << 20, 'x'); // more than a pipe holds, so the write meets the closed end
  // Writing to a pipe without a reader raises SIGPIPE, which by default ends the process, so
  // getting false back at all is part of the test.
  EXPECT_FALSE(print(printer, big));
  // The next job starts the command again.
  EXPECT_FALSE(print(printer, big));
}

TEST_F(PrinterTest, BareWordIsACommandOnlyWhenOnPath) {
  fs::path bin = dir_ / "bin";
  fs::create_directories(bin);
  fs::path out = dir_ / "spooled.txt";
  std::ofstream(bin / "qkspool") << "#!/bin/sh\ncat >> '" << out.string() << "'\n";
  fs::permissions(bin / "qkspool", fs::perms::owner_all);
  std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
  fs::path oldCwd = fs::current_path();
  fs::current_path(dir_);
  {
    // Both printers live only while PATH and the current directory are changed, so the bare words
    // are looked up in bin and a file lands in dir_.
    PosixPrinter command("qkspool");
    PosixPrinter file("qknotaprogram");
    EXPECT_TRUE(print(command, "to the spooler\n"));
    command.flush();
    EXPECT_TRUE(print(file, "to a file\n"));
  }
  // Restored before TearDown deletes dir_, which would otherwise still be the current directory
  // for later tests.
  fs::current_path(oldCwd);
  setenv("PATH", oldPath.c_str(), 1);
  EXPECT_EQ(contents(out), "to the spooler\n");
  EXPECT_EQ(contents(dir_ / "qknotaprogram"), "to a file\n");
  EXPECT_FALSE(fs::exists(dir_ / "qkspool"));
}

TEST_F(PrinterTest, NoSettingDiscards) {
  PosixPrinter printer("");
  // Success here means only that the bytes were accepted, so a caller cannot tell from write that
  // nothing is printed.
  EXPECT_TRUE(print(printer, "gone"));
  printer.flush();
  // ...and says there is no printer, so that printing a file can tell the user.
  EXPECT_FALSE(printer.available());
  EXPECT_TRUE(PosixPrinter((dir_ / "prn").string()).available());
  EXPECT_TRUE(PosixPrinter("|cat").available());
}

} // namespace
