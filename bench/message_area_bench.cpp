// Reading and scanning a message area of 50,000 messages on real files: build the area once
// (MESSAGE.CTL and a text file a message), then time reading every message in order (header
// and text), scanning every header for a topic as the thread filter does, and searching every
// text for a phrase. The goal: a scan of the whole area well under a second, reading it in a
// few seconds.
//   cmake -S . -B build-bench -G Ninja -DQK_BENCH=ON
//   cmake --build build-bench --target message_area_bench
//   build-bench/bench/message_area_bench [directory]
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/message_base.h"
#include "platform/posix/posix_dos_fs.h"
#include "platform/posix/real_clock.h"

namespace {

constexpr long kMessages = 50000;

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char **argv) {
  namespace fs = std::filesystem;
  const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "qk_msg_bench";
  platform::RealClock clock;
  platform::PosixDosFs dosFs;
  host::MessageBase area(dosFs, clock, true);
  if (!area.open(dir.string(), "12-30-26", "09:30"))
    return 1;
  auto start = std::chrono::steady_clock::now();
  const long had = area.nextNumber() - 1;
  for (long n = had + 1; n <= kMessages; ++n) {
    host::MessageHeader h;
    h.from = "Alice Archer";
    h.to = n % 7 ? "All" : "Bob Baker";
    h.subject = n % 100 ? "Chat " + std::to_string(n) : "Modem help " + std::to_string(n);
    h.date = "12-30-26";
    h.time = "10:00";
    std::vector<std::string> lines(12, "A line of an ordinary message about nothing much at all.");
    if (n % 1000 == 0)
      lines.push_back("the needle");
    if (area.store(h, lines) != n)
      return 1;
  }
  if (had < kMessages)
    std::printf("built %ld messages: %.2f s\n", kMessages - had, secondsSince(start));

  start = std::chrono::steady_clock::now();
  long bytes = 0;
  for (long n = 1; n <= kMessages; ++n) {
    host::MessageHeader h;
    if (!area.readHeader(n, h))
      return 1;
    std::unique_ptr<platform::File> f = dosFs.open(area.textPath(n), platform::OpenMode::Read);
    char block[4096];
    long got;
    while (f && (got = f->read(block, sizeof block)) > 0)
      bytes += got;
    if (f)
      f->close();
  }
  std::printf("read %ld messages (%ld bytes of text): %.2f s\n", kMessages, bytes,
              secondsSince(start));

  start = std::chrono::steady_clock::now();
  long matched = 0;
  for (long n = 1; n <= kMessages; ++n) {
    host::MessageHeader h;
    if (area.readHeader(n, h) && h.subject.find("Modem") != std::string::npos)
      ++matched;
  }
  std::printf("scanned %ld headers for a topic (%ld found): %.3f s\n", kMessages, matched,
              secondsSince(start));

  start = std::chrono::steady_clock::now();
  matched = 0;
  for (long n = 1; n <= kMessages; ++n)
    matched += area.findText(n, "NEEDLE") ? 1 : 0;
  std::printf("searched %ld texts for a phrase (%ld found): %.2f s\n", kMessages, matched,
              secondsSince(start));
  return 0;
}
