// The locked append that upload descriptions go through: two nodes adding FILES.BBS lines at the
// same moment, each through its own open of the file, keep every line whole; a file missing at
// the start is made once.
#include "host/shared_append.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include "core/services.h"
#include "host/files_bbs.h"
#include "platform/posix/posix_dos_fs.h"
#include "tests/core/temp_dir.h"
#include "tests/support/virtual_clock.h"

namespace host {
namespace {

TEST(SharedAppendTest, TwoNodesAddingLinesAtOnceLoseNone) {
  TempDir dir;
  constexpr int kLines = 400;
  VirtualClock clock(2);
  auto node = [&](char id) {
    platform::PosixDosFs fs{dir.path()};
    core::Services services{clock, fs, nullptr};
    for (int i = 0; i < kLines; ++i) {
      const std::string name = std::string(1, id) + std::to_string(i) + ".ZIP";
      EXPECT_TRUE(appendShared(services, "up/files.bbs",
                               filesLine(name, 1000, "12-30-26", std::string(40, id))));
    }
    clock.leave();
  };
  std::filesystem::create_directories(dir.file("up"));
  std::thread a(node, 'A'), b(node, 'B');
  a.join();
  b.join();

  std::istringstream text(dir.read("up/files.bbs"));
  std::map<std::string, int> seen;
  std::string line;
  while (std::getline(text, line)) {
    const std::string name = line.substr(0, line.find(' '));
    const char id = name.empty() ? '?' : name[0];
    EXPECT_EQ(line + "\n", filesLine(name, 1000, "12-30-26", std::string(40, id)))
        << "a line mixed with another";
    ++seen[name];
  }
  for (char id : {'A', 'B'})
    for (int i = 0; i < kLines; ++i)
      EXPECT_EQ(seen[std::string(1, id) + std::to_string(i) + ".ZIP"], 1) << id << i;
}

} // namespace
} // namespace host
