// What the driver's tests share: a temporary tree with a work directory (holding TWOWAY.BBS)
// and a bidirectional program's directory (holding BIMODEM.CFG), and whole-file helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace bidriver_test {

namespace fs = std::filesystem;

inline std::string readAll(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeAll(const fs::path &p, const std::string &bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// A configuration as the bidirectional program keeps it: every byte set, so that a byte written
// where it should not be shows. Byte 37 carries bits of its own that must survive.
inline std::string sampleCfg(size_t size = 400) {
  std::string cfg(size, '\0');
  for (size_t i = 0; i < size; ++i)
    cfg[i] = static_cast<char>(0xA0 + i % 31);
  if (size > 37)
    cfg[37] = static_cast<char>(0x05);
  return cfg;
}

class TempTree {
public:
  TempTree() {
    root = fs::temp_directory_path() /
           ("qk_bidriver_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
            std::to_string(std::random_device{}()));
    fs::remove_all(root);
    work = root / "work";
    bi = root / "Bi";
    fs::create_directories(work);
    fs::create_directories(bi);
  }
  ~TempTree() { fs::remove_all(root); }

  fs::path root, work, bi;
  // The bipath argument: the directory without its trailing separator, as users type it.
  std::string bipath() const { return bi.string(); }
};

} // namespace bidriver_test
