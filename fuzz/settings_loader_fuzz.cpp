// Feeds arbitrary bytes to the QK.CNF loader as if they were the file: the DOS text reader's line
// rules, every line through ApplyLine, then normalization and the writer. Besides the sanitizers'
// findings it checks that the result is always 136 CR LF lines and that what was written reads
// back to the same file.
//
// Build (clang only) and run:
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQK_FUZZ=ON
//   cmake --build build-fuzz --target settings_loader_fuzz
//   mkdir -p /tmp/cnf-corpus && build-fuzz/fuzz/settings_loader_fuzz -max_len=8192 \
//       -max_total_time=300 /tmp/cnf-corpus
// A QK.CNF written by the program (or by its first start) makes a good seed in the corpus.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/services.h"
#include "core/settings_file.h"
#include "platform/dos_fs.h"

namespace {

// The file's bytes in memory, read in small uneven pieces so that lines straddle refills.
class MemoryFile : public platform::File {
public:
  explicit MemoryFile(std::string bytes) : bytes_(std::move(bytes)) {}
  long read(void *buf, size_t n) override {
    size_t take = std::min({n, bytes_.size() - pos_, size_t(1 + pos_ % 97)});
    std::memcpy(buf, bytes_.data() + pos_, take);
    pos_ += take;
    return long(take);
  }
  long write(const void *, size_t) override { return -1; }
  int64_t seek(int64_t offset, int whence) override { return -1; }
  int64_t size() override { return int64_t(bytes_.size()); }
  bool truncate(int64_t) override { return false; }
  bool lock(int64_t, int64_t) override { return true; }
  bool unlock(int64_t, int64_t) override { return true; }
  bool isCharacterDevice() override { return false; }
  bool setTime(int64_t) override { return false; }
  bool setLocalTime(uint16_t, uint16_t) override { return false; }
  int close() override { return 0; }
  int error() const override { return 0; }
  const platform::CriticalError &critical() const override { return critical_; }

private:
  std::string bytes_;
  size_t pos_ = 0;
  platform::CriticalError critical_;
};

std::vector<std::string> splitCrLf(const std::string &text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    if (end == std::string::npos)
      std::abort(); // the writer ends every line with CR LF
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  core::TextReader reader(
      std::make_unique<MemoryFile>(std::string(reinterpret_cast<const char *>(data), size)));
  core::Settings s;
  core::ApplyDefaults(s, {"/home/qk", "/home/qk/start"});
  std::string line;
  while (reader.readLine(line, 255)) {
    if (line.size() > 255)
      std::abort();
    core::ApplyLine(s, line);
  }
  core::NormalizeSettings(s);

  std::string text = core::FormatSettings(s);
  std::vector<std::string> lines = splitCrLf(text);
  if (lines.size() != 136)
    std::abort();

  core::Settings back;
  core::ApplyDefaults(back, {"", ""});
  for (const std::string &l : lines)
    core::ApplyLine(back, l);
  if (core::FormatSettings(back) != text)
    std::abort();
  return 0;
}
