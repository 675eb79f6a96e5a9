// Shows arbitrary bytes to a caller as a display file (F.BBS, which may include itself or any
// other name with Ctrl-F), on a fake channel and the virtual clock. The first byte chooses an
// ANSI or plain caller, non-stop and restricted display; the second how many of the following
// bytes the caller types (his answers to "More? " and his control keys); the rest is the file.
// Checked: showFile ends with one of the caller statuses and leaves the caller's stop and
// non-stop flags as they were, and nothing crashes or hangs.
//
// Build (clang only) and run:
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQK_FUZZ=ON
//   cmake --build build-fuzz --target display_file_fuzz
//   build-fuzz/fuzz/display_file_fuzz -max_len=4096 -max_total_time=300 /tmp/display-corpus \
//       fuzz/corpus/display_file_fuzz
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/services.h"
#include "host/caller.h"
#include "platform/posix/posix_dos_fs.h"
#include "tests/host/fake_channel.h"

namespace {

void check(bool ok) {
  if (!ok)
    std::abort();
}

const std::string &workDirectory() {
  static const std::string dir = [] {
    char pattern[] = "/tmp/qkdisplay.XXXXXX";
    const char *made = mkdtemp(pattern);
    return std::string(made ? made : "/tmp");
  }();
  return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2)
    return 0;
  const uint8_t flags = data[0];
  const size_t typed = std::min<size_t>(data[1] % 32, size - 2);
  const std::string keys(reinterpret_cast<const char *>(data + 2), typed);
  const std::string file(reinterpret_cast<const char *>(data + 2 + typed), size - 2 - typed);
  std::ofstream(workDirectory() + "/F.BBS", std::ios::binary | std::ios::trunc) << file;

  VirtualClock clock;
  platform::PosixDosFs fs(workDirectory());
  core::Services services(clock, fs, nullptr);
  FakeChannel line(clock);
  host::Caller caller(line, services, host::CallerSetup{});
  caller.startSession(true, 60);
  caller.ansi = flags & 1;
  caller.nonStop = flags & 2;
  caller.restricted = flags & 4;
  caller.stopAllowed = flags & 8;
  line.type(keys);

  const int st = caller.showFile("F.BBS", flags >> 4, false);
  check(st >= host::STATUS_OK && st <= host::STATUS_HANGUP);
  check(caller.nonStop == bool(flags & 2));
  check(caller.stopAllowed == bool(flags & 8));
  return 0;
}
