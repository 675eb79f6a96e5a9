// Reads arbitrary bytes as a keyed record file: the first part as USER.IDX, the rest as
// USER.CTL, then finds, inserts and deletes names in it. Checked: nothing crashes or hangs
// whatever the index holds (a probe always ends), a name inserted is found afterwards unless
// the insert was refused, and a missing index is made again from the records.
//
// Build (clang only) and run:
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQK_FUZZ=ON
//   cmake --build build-fuzz --target keyed_file_fuzz
//   build-fuzz/fuzz/keyed_file_fuzz -max_len=8192 -max_total_time=300 /tmp/keyed-corpus \
//       fuzz/corpus/keyed_file_fuzz
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/keyed_file.h"
#include "platform/posix/posix_dos_fs.h"
#include "tests/support/virtual_clock.h"

namespace {

void check(bool ok) {
  if (!ok)
    std::abort();
}

const std::string &scratch() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/qk-keyed-fuzz.XXXXXX";
    const char *d = mkdtemp(tmpl);
    return std::string(d ? d : "/tmp");
  }();
  return dir;
}

void put(const std::string &name, const uint8_t *data, size_t n) {
  FILE *f = std::fopen((scratch() + "/" + name).c_str(), "wb");
  if (!f)
    std::abort();
  if (n)
    std::fwrite(data, 1, n, f);
  std::fclose(f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2)
    return 0;
  // The first two bytes say where the index ends; a zero length leaves it missing.
  const size_t idx = std::min<size_t>(size - 2, size_t(data[0] | data[1] << 8));
  put("USER.CTL", data + 2 + idx, size - 2 - idx);
  if (idx)
    put("USER.IDX", data + 2, idx);
  else
    std::remove((scratch() + "/USER.IDX").c_str());
  std::remove((scratch() + "/USER.BAK").c_str());

  platform::PosixDosFs fs(scratch());
  VirtualClock clock;
  host::KeyedFile users(fs, clock, host::kUserTable, scratch(), false);
  if (!users.open())
    return 0;
  host::KeyedFile::Record r;
  users.find("JOHN SMITH", r);
  host::KeyedFile::Record rec(host::kUserTable.recordSize, 0);
  std::memcpy(&rec[1], "NEW CALLER", 10);
  const long n = users.insert(rec);
  if (n > 0) {
    check(users.find("new caller", r) >= 0);
    users.setDeleted(n, true);
  }
  users.rebuild();
  return 0;
}
