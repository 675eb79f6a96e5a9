// Logon with 30,000 callers in USER.CTL: the table is built (index grown to its largest size),
// then callers are looked up by name through the index and, for comparison, by reading the
// whole file record by record; the probes per lookup are counted from the index itself; a
// logon's user-file work with the password hash (find, Argon2id compare, write back) is timed.
//   cmake -S . -B build-bench -G Ninja -DQK_BENCH=ON
//   cmake --build build-bench --target logon_bench
//   build-bench/bench/logon_bench
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "host/keyed_file.h"
#include "host/password.h"
#include "host/user_file.h"
#include "platform/posix/posix_dos_fs.h"
#include "platform/posix/real_clock.h"

namespace {

constexpr int kUsers = 30000;
constexpr int kLookups = 2000;
constexpr int kScans = 20;
constexpr int kLogons = 10;

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

std::string nameOf(int i) {
  return "Caller" + std::to_string(i) + " Number" + std::to_string(i * 7919 % 100000);
}

// The probe of one name through the index file, as the engine walks it: slots read until the
// slot that names its record.
int probesFor(const std::vector<uint8_t> &idx, const std::vector<uint8_t> &ctl,
              const std::string &name) {
  const int slots = int(idx.size() / 6) - 1;
  const uint16_t hash = host::keyHash(name);
  int current = hash % slots, step = (hash / 256) % slots;
  if (step == 0)
    step = 1;
  const int start = current;
  int probes = 0;
  do {
    ++probes;
    const uint8_t *s = &idx[size_t(current + 1) * 6];
    const int record = s[4] | s[5] << 8;
    if (record == 0)
      return probes;
    if ((s[2] | s[3] << 8) == hash &&
        strncasecmp(reinterpret_cast<const char *>(&ctl[size_t(record) * 176 + 1]), name.c_str(),
                    31) == 0)
      return probes;
    current = (current + step) % slots;
  } while (current != start);
  return probes;
}

std::vector<uint8_t> slurp(const std::filesystem::path &p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

} // namespace

int main() {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / "qk_logon_bench";
  fs::remove_all(dir);
  fs::create_directories(dir);
  platform::RealClock clock;
  platform::PosixDosFs dosFs(dir.string());

  auto t = Clock::now();
  {
    host::KeyedFile table(dosFs, clock, host::kUserTable, dir.string(), false);
    if (!table.create() || !table.open())
      return 1;
    for (int i = 0; i < kUsers; ++i) {
      host::UserRecord r;
      r.setText(host::UserRecord::kName, nameOf(i));
      r.setCallerNumber(i + 1);
      if (table.insert(r.bytes, false) <= 0) {
        std::printf("insert %d refused\n", i);
        return 1;
      }
    }
  }
  std::printf("built %d users: %.0f ms\n", kUsers, msSince(t));

  host::UserFile users(dosFs, clock, dir.string(), false);
  if (!users.open())
    return 1;
  std::printf("index slots: %d, records in use: %d\n", users.table().slotCount(),
              users.table().recordsInUse());

  const std::vector<uint8_t> idx = slurp(dir / "USER.IDX"), ctl = slurp(dir / "USER.CTL");
  std::mt19937 rng{1};
  long probes = 0;
  int worst = 0;
  for (int i = 0; i < kUsers; ++i) {
    const int p = probesFor(idx, ctl, nameOf(i));
    probes += p;
    worst = std::max(worst, p);
  }
  const int missing = probesFor(idx, ctl, "Nobody Here");
  std::printf("probes per lookup: %.2f average, %d worst, %d for a name not there\n",
              double(probes) / kUsers, worst, missing);

  t = Clock::now();
  for (int i = 0; i < kLookups; ++i)
    if (!users.find(nameOf(int(rng() % kUsers))))
      return 1;
  const double indexed = msSince(t) / kLookups;

  t = Clock::now();
  for (int i = 0; i < kScans; ++i) {
    const std::string want = nameOf(int(rng() % kUsers));
    host::KeyedFile::Record r;
    bool found = false;
    for (long n = 1; n <= kUsers && !found; ++n)
      found = users.table().readAt(n, r) &&
              strncasecmp(reinterpret_cast<const char *>(&r[1]), want.c_str(), 31) == 0;
    if (!found)
      return 1;
  }
  const double linear = msSince(t) / kScans;
  std::printf("lookup by index: %.3f ms; by reading the file: %.3f ms (%.0f times slower)\n",
              indexed, linear, linear / indexed);

  // A logon's work on the user file: the caller's record, the password against its hash,
  // the record written back.
  {
    auto found = users.find(nameOf(42));
    host::UserRecord r = found->record;
    if (!host::password::store(r.bytes, "SECRET") || !users.write(found->number, r))
      return 1;
  }
  t = Clock::now();
  for (int i = 0; i < kLogons; ++i) {
    auto found = users.find(nameOf(42));
    if (!found || !host::password::matches(found->record.bytes, "secret"))
      return 1;
    if (!users.write(found->number, found->record))
      return 1;
  }
  std::printf("logon (find, Argon2id compare, write back): %.1f ms\n", msSince(t) / kLogons);
  fs::remove_all(dir);
  return 0;
}
