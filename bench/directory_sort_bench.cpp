// Sorting a phone directory of 2000 entries on a real file, each of the seven orders: build the
// file, time PhoneDirectory::sort (reading every page, sorting, writing the new file and putting
// it in place), and print the time per order. The goal is well under a second each.
//   cmake -S . -B build-bench -G Ninja -DQK_BENCH=ON
//   cmake --build build-bench --target directory_sort_bench
//   build-bench/bench/directory_sort_bench
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "core/services.h"
#include "core/settings.h"
#include "phonedir/phone_directory_file.h"
#include "platform/posix/posix_dos_fs.h"
#include "platform/posix/real_clock.h"

int main() {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / "qk_sort_bench";
  fs::create_directories(dir);
  platform::RealClock clock;
  platform::PosixDosFs dosFs;
  core::Services services(clock, dosFs, nullptr);
  services.hooks.print = [](const std::string &) {};
  core::Settings settings;
  settings.DP = dir.string();
  const char *names[] = {"", "Name", "Number", "Date", "Baud", "Calls", "Elapsed", "Comments"};
  double worst = 0;
  for (int order = 1; order <= 7; ++order) {
    fs::remove(dir / "QK.DIR");
    phonedir::PhoneDirectory d(services, settings);
    if (!d.open(false))
      return 1;
    std::mt19937 rng{uint32_t(order)};
    for (int i = 0; i < 2000; ++i) {
      int slot = d.addEntry();
      phonedir::PhoneEntry &e = d.page[size_t(slot)];
      char text[40];
      std::snprintf(text, sizeof text, "System %08u", unsigned(rng()));
      e.setText(phonedir::field::kName, text);
      std::snprintf(text, sizeof text, "555-%04u", unsigned(rng() % 10000));
      e.setText(phonedir::field::kNumber, text);
      std::snprintf(text, sizeof text, "%2u-%02u-%02u", unsigned(1 + rng() % 12),
                    unsigned(1 + rng() % 28), unsigned(rng() % 100));
      e.setText(phonedir::field::kDate, text);
      e.setBaud(int32_t(300 << (rng() % 7)));
      e.setCalls(uint16_t(rng() % 50));
      e.setElapsed(rng() % 100000);
      e.setText(phonedir::field::kComment1, rng() % 2 ? "alpha" : "beta");
      d.writePage();
    }
    auto start = std::chrono::steady_clock::now();
    phonedir::SortResult r = d.sort(phonedir::SortOrder(order));
    double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    worst = std::max(worst, ms);
    std::printf("sort by %-9s 2000 entries: %8.2f ms%s\n", names[order], ms,
                r == phonedir::SortResult::Sorted ? "" : "  (failed)");
  }
  std::printf("slowest: %.2f ms (goal: under 1000 ms)\n", worst);
  fs::remove_all(dir);
  return 0;
}
