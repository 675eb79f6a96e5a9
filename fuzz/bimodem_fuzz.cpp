// Arbitrary bytes as the bidirectional transfer driver's inputs: the transfer description
// TWOWAY.BBS and the bidirectional program's BIMODEM.CFG, which the driver fills in, with the
// path list BIMODEM.PTH it writes. The first byte says how much of the rest is TWOWAY.BBS and
// how much BIMODEM.CFG (grown to its least size when the next byte asks). Checked: the driver
// ends with one of its exit codes, a configuration keeps its size (a short one is left alone),
// the path list holds whole records, and the parsed tokens keep to their fields.
//
// Build (clang only) and run:
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQK_FUZZ=ON
//   cmake --build build-fuzz --target bimodem_fuzz
//   build-fuzz/fuzz/bimodem_fuzz -max_len=4096 -max_total_time=300 /tmp/bimodem-corpus \
//       fuzz/corpus/bimodem_fuzz
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bidriver/bimodem_files.h"
#include "bidriver/driver.h"
#include "platform/posix/posix_dos_fs.h"
#include "tests/support/virtual_clock.h"

namespace {

void check(bool ok) {
  if (!ok)
    std::abort();
}

class Quiet : public bidriver::Local {
public:
  void show(std::string_view) override {}
  platform::Waitable *keyboard() override { return nullptr; }
  int readKey() override { return -2; }
};

const std::string &scratchDir() {
  static const std::string dir = [] {
    char d[] = "/tmp/qk-bimodem-fuzz-XXXXXX";
    check(mkdtemp(d) != nullptr);
    check(chdir(d) == 0); // the driver reads TWOWAY.BBS from the current directory
    return std::string(d) + "/";
  }();
  return dir;
}

void writeBytes(const std::string &path, std::string_view bytes) {
  std::FILE *f = std::fopen(path.c_str(), "wb");
  check(f != nullptr);
  check(std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size());
  std::fclose(f);
}

long sizeOf(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? long(st.st_size) : -1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2)
    return 0;
  const std::string &dir = scratchDir();
  std::string_view rest(reinterpret_cast<const char *>(data + 2), size - 2);
  const size_t split = std::min(rest.size(), size_t(data[0]) * 16);
  const std::string_view twoway = rest.substr(0, split);
  std::string cfg(rest.substr(split));
  if (data[1] & 1)
    cfg.resize(std::max(cfg.size(), size_t(bidriver::kCfgMinSize)), ' ');

  // The pure parts.
  const bidriver::Twoway t = bidriver::parseTwoway(twoway);
  check(t.modeToken.size() <= bidriver::kModeMax);
  check(t.sendPath.size() <= bidriver::kPathMax && t.recvPath.size() <= bidriver::kPathMax);
  for (const std::string &f : t.files)
    check(!f.empty() && f.size() <= bidriver::kPathMax);
  const int minutes = bidriver::transferMinutes(t);
  check(minutes >= 0 && minutes <= bidriver::kMaxMinutes);
  const auto time = bidriver::timeBytes(minutes);
  check(time[2] * 1 + time[3] * 60 == minutes);
  for (const std::string &f : t.files)
    check(bidriver::pthRecord(f).size() == bidriver::kPthRecordSize);

  // The driver on the files.
  std::remove((dir + "BIMODEM.PTH").c_str());
  writeBytes(dir + "TWOWAY.BBS", twoway);
  writeBytes(dir + "BIMODEM.CFG", cfg);
  VirtualClock clock;
  platform::PosixDosFs fs;
  Quiet local;
  bidriver::Driver driver(clock, fs, local);
  const int code = driver.prepareFiles(dir);
  check(code >= bidriver::kExitOther && code <= bidriver::kExitMail);
  check(sizeOf(dir + "BIMODEM.CFG") == long(cfg.size()));
  const long pth = sizeOf(dir + "BIMODEM.PTH");
  check(pth <= 0 || pth % long(bidriver::kPthRecordSize) == 0);
  return 0;
}
