// Reads arbitrary bytes as QKDOOR.DAT, the file a door runner (or anyone who edited it) leaves
// for the restarted program, and as the door runner's state letters. Checked: what was read,
// written again and read back is what was read (no value can shift a line or a column), the
// state code reads back as itself, and the terminal-side fields split within their count.
//
// Build (clang only) and run:
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQK_FUZZ=ON
//   cmake --build build-fuzz --target door_data_fuzz
//   build-fuzz/fuzz/door_data_fuzz -max_len=4096 -max_total_time=300 /tmp/door-corpus \
//       fuzz/corpus/door_data_fuzz
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "child/door_data.h"
#include "core/services.h"
#include "platform/posix/posix_dos_fs.h"
#include "tests/support/virtual_clock.h"

namespace {

void check(bool ok) {
  if (!ok)
    std::abort();
}

std::string scratchFile() {
  static const std::string path = [] {
    char dir[] = "/tmp/qk-door-fuzz-XXXXXX";
    check(mkdtemp(dir) != nullptr);
    return std::string(dir) + "/QKDOOR.DAT";
  }();
  return path;
}

void writeBytes(const std::string &path, const std::string &bytes) {
  std::FILE *f = std::fopen(path.c_str(), "wb");
  check(f != nullptr);
  check(std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size());
  std::fclose(f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string bytes(reinterpret_cast<const char *>(data), size);
  VirtualClock clock;
  platform::PosixDosFs fs;
  core::Services services(clock, fs, nullptr);
  const std::string path = scratchFile();

  writeBytes(path, bytes);
  std::optional<child::DoorData> first = child::readDoorData(services, path);
  check(first.has_value());
  const std::string once = child::formatDoorData(*first);
  writeBytes(path, once);
  std::optional<child::DoorData> second = child::readDoorData(services, path);
  check(second.has_value());
  check(child::formatDoorData(*second) == once);

  const child::StateCode code = child::parseStateCode(bytes.substr(0, 12));
  const std::string letters = child::formatStateCode(code);
  check(child::formatStateCode(child::parseStateCode(letters)) == letters);

  for (size_t fields = 1; fields <= 6; ++fields)
    check(child::splitFields(first->terminalTexts[fields % 9], fields).size() <= fields);
  const long n = child::decimalField(first->callerName);
  check(n >= -1 && n <= 999'999'999);
  return 0;
}
