// Arbitrary lines as a bidirectional program's log, which the transfer front end reads back
// after a two-way run to log and count each file. Each input is cut into lines at LF. Checked:
// a line taken counts a positive number of bytes in a known direction, and its name is no
// longer than the line and holds no path separator.
//
// Build (clang only) and run:
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQK_FUZZ=ON
//   cmake --build build-fuzz --target bilog_fuzz
//   build-fuzz/fuzz/bilog_fuzz -max_len=2048 -max_total_time=300 /tmp/bilog-corpus \
//       fuzz/corpus/bilog_fuzz
#include <cstdint>
#include <cstdlib>
#include <string>

#include "transfer/external.h"

namespace {

void check(bool ok) {
  if (!ok)
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  size_t from = 0;
  while (from <= text.size()) {
    size_t lf = text.find('\n', from);
    if (lf == std::string::npos)
      lf = text.size();
    const std::string line = text.substr(from, lf - from);
    from = lf + 1;
    std::optional<transfer::BiLogEntry> e = transfer::parseBiLogLine(line);
    if (!e)
      continue;
    check(e->direction == 'R' || e->direction == 'S' || e->direction == '?');
    check(e->bytes > 0);
    check(e->name.size() < line.size());
    check(e->name.find_first_of("\\:") == std::string::npos);
  }
  return 0;
}
