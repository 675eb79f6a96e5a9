// Feeds arbitrary bytes to the phone directory as if they were a .DIR file: open (the tag
// check), every page through ReadPage, then the operations that write (a mark, an Add, all
// marks, a connection recorded, a sort). Besides the sanitizers' findings it checks that the
// forced zeros hold in every slot read, that a refused file is left byte for byte as it was, and
// that every write lies inside the file's pages: whole pages at page offsets, never past the
// page after the last one, never over the header.
//
// Build (clang only) and run:
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQK_FUZZ=ON
//   cmake --build build-fuzz --target phonedir_fuzz
//   mkdir -p /tmp/dir-corpus && build-fuzz/fuzz/phonedir_fuzz -max_len=20000 \
//       -max_total_time=300 /tmp/dir-corpus
// A QK.DIR written by the program makes a good seed in the corpus.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "core/services.h"
#include "core/settings.h"
#include "phonedir/phone_directory_file.h"
#include "platform/clock.h"
#include "platform/posix/posix_dos_fs.h"

namespace {

using phonedir::kHeaderSize;
using phonedir::kPageSize;

// Time that passes only when waited for.
class StepClock : public platform::Clock {
public:
  int64_t nowMs() override { return now_; }
  platform::WallTime wallTime() override { return {2026, 6, 15, 12, 0, 0, 0, 1}; }
  void wait(int64_t deadlineMs, std::span<platform::Waitable *const>) override {
    now_ = std::max(now_, deadlineMs);
  }
  int32_t measureSpeedIndex() override { return 1000; }

private:
  int64_t now_ = 0;
};

// Every write checked against the page grid before it reaches the file.
class CheckedFile : public platform::File {
public:
  explicit CheckedFile(std::unique_ptr<platform::File> f) : f_(std::move(f)) {}
  long read(void *buf, size_t n) override { return f_->read(buf, n); }
  long write(const void *buf, size_t n) override {
    int64_t at = f_->seek(0, 1);
    int64_t size = f_->size();
    bool header = at == 0 && n == size_t(kHeaderSize) && size == 0; // creating
    bool page = at >= kHeaderSize && (at - kHeaderSize) % kPageSize == 0 &&
                n == size_t(kPageSize) &&
                at <= kHeaderSize + (size - kHeaderSize + kPageSize - 1) / kPageSize * kPageSize;
    bool sorted = at == 0 && n >= size_t(kHeaderSize) && size == 0; // a sort's new file
    if (!header && !page && !sorted)
      std::abort();
    return f_->write(buf, n);
  }
  int64_t seek(int64_t offset, int whence) override { return f_->seek(offset, whence); }
  int64_t size() override { return f_->size(); }
  bool truncate(int64_t) override { std::abort(); }
  bool lock(int64_t o, int64_t l) override { return f_->lock(o, l); }
  bool unlock(int64_t o, int64_t l) override { return f_->unlock(o, l); }
  bool isCharacterDevice() override { return f_->isCharacterDevice(); }
  bool setTime(int64_t t) override { return f_->setTime(t); }
  bool setLocalTime(uint16_t d, uint16_t t) override { return f_->setLocalTime(d, t); }
  int close() override { return f_->close(); }
  int error() const override { return f_->error(); }
  const platform::CriticalError &critical() const override { return f_->critical(); }

private:
  std::unique_ptr<platform::File> f_;
};

class CheckedFs : public platform::PosixDosFs {
public:
  std::unique_ptr<platform::File> open(const std::string &name, platform::OpenMode mode,
                                       platform::Share share) override {
    auto f = PosixDosFs::open(name, mode, share);
    return f ? std::make_unique<CheckedFile>(std::move(f)) : nullptr;
  }
  std::unique_ptr<platform::File> create(const std::string &name) override {
    auto f = PosixDosFs::create(name);
    return f ? std::make_unique<CheckedFile>(std::move(f)) : nullptr;
  }
};

std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void checkPage(const phonedir::PhoneDirectory &d) {
  for (const phonedir::PhoneEntry &e : d.page)
    for (const phonedir::TextField &f : phonedir::field::kAllTexts)
      if (e.bytes[size_t(f.offset + f.capacity())] != 0)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string dir = [] {
    auto p = std::filesystem::temp_directory_path() / ("qk_dir_fuzz_" + std::to_string(getpid()));
    std::filesystem::create_directories(p);
    return p.string();
  }();
  const std::string path = dir + "/QK.DIR";
  std::filesystem::remove(dir + "/QK.BAK");
  std::string input(reinterpret_cast<const char *>(data), size);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << input;
  }

  StepClock clock;
  CheckedFs fs;
  core::Services services(clock, fs, nullptr);
  services.hooks.print = [](const std::string &) {};
  core::Settings settings;
  settings.DP = dir;
  phonedir::PhoneDirectory d(services, settings);
  d.pressAnyKey = [] {};

  if (!d.open(false)) {
    if (slurp(path) != input)
      std::abort(); // a refused file is never touched
    return 0;
  }
  // An empty file is given its header; any other header is never rewritten.
  std::string header = input.empty() ? slurp(path) : input.substr(0, kHeaderSize);
  int pages = d.pageCount();
  for (int p = 0; p <= pages && p < 64; ++p) {
    d.readPage(p);
    checkPage(d);
  }
  d.toggleMark(1);
  int slot = d.addEntry();
  if (slot >= 0) {
    d.page[size_t(slot)].setText(phonedir::field::kName, "fuzz");
    d.writePage();
  }
  if (pages < 8) {
    d.setAllMarks(phonedir::kMarked);
    d.callEntry = phonedir::EntryRef{0, 0};
    d.recordConnect();
    d.recordDisconnect(10, 20, 30);
    d.sort(phonedir::SortOrder(1 + size % 7));
  }
  d.close();
  if (slurp(path).substr(0, kHeaderSize) != header)
    std::abort(); // the header is never rewritten
  return 0;
}
