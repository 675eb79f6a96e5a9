// Shared pieces of the checker's tests: a second, independent way of computing the check value,
// a scratch directory, and running the real qkck1501 with its answers fed through a pipe.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace checker_test {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The check value by another road. A register that starts at FFFFFFFFh holds what 32 one bits
// shifted into an empty register leave, and the four zero bytes at the end make the bit-serial
// register equal to a byte-wise division that starts from 0. So: the table-driven reflected
// CRC with initial value 0 and no inversion, over FF FF FF FF followed by the file with its
// regions overwritten, position by position.
inline uint32_t referenceChecksum(std::span<const uint8_t> data, uint64_t regionA = ~0ull,
                                  uint64_t regionB = ~0ull) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k)
        c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  uint32_t crc = 0;
  auto feed = [&](uint8_t b) { crc = (crc >> 8) ^ table[(crc ^ b) & 0xFF]; };
  for (int i = 0; i < 4; ++i)
    feed(0xFF);
  for (uint64_t p = 0; p < data.size(); ++p) {
    uint8_t b = data[p];
    if (p >= regionA && p < regionA + 7)
      b = 'x';
    if (p == regionB)
      b = 'y';
    feed(b);
  }
  return crc;
}

inline Bytes randomBytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  Bytes b(n);
  for (auto &x : b)
    x = uint8_t(gen());
  return b;
}

inline Bytes readFile(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeFile(const fs::path &p, std::span<const uint8_t> bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::string readText(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class TempDir {
public:
  TempDir() {
    std::random_device rd;
    path_ =
        fs::temp_directory_path() / ("qkck-test-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const fs::path &path() const { return path_; }
  fs::path operator/(const std::string &name) const { return path_ / name; }

private:
  fs::path path_;
};

// Where the built programs are: QK_BUILD_DIR from the test registration, else the directory of
// this test binary or the nearest one above it that holds qkck1501.
inline fs::path buildDir() {
  if (const char *dir = std::getenv("QK_BUILD_DIR"); dir && *dir)
    return dir;
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec)
    return fs::current_path();
  for (fs::path dir = self.parent_path(); !dir.empty(); dir = dir.parent_path()) {
    if (fs::exists(dir / "qkck1501"))
      return dir;
    if (dir == dir.root_path())
      break;
  }
  return self.parent_path();
}

inline std::string quoted(const fs::path &p) {
  std::string s = "'";
  for (char c : p.string())
    s += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return s + "'";
}

// Runs the checker in dir with the answers piped to its standard input; returns what it wrote.
inline std::string runChecker(const fs::path &checker, const fs::path &dir,
                              const std::string &answers) {
  writeFile(dir / "answers.txt",
            std::span(reinterpret_cast<const uint8_t *>(answers.data()), answers.size()));
  std::string cmd =
      "cd " + quoted(dir) + " && cat answers.txt | " + quoted(checker) + " > output.txt 2>&1";
  int rc = std::system(cmd.c_str());
  EXPECT_EQ(rc, 0) << cmd;
  std::string out = readText(dir / "output.txt");
  fs::remove(dir / "answers.txt");
  fs::remove(dir / "output.txt");
  return out;
}

} // namespace checker_test
