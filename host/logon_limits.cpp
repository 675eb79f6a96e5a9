// The failure file: one line per name or address, "N name|count|first|until" or
// "A address|count|first|until" (seconds on the wall scale). It is rewritten whole through a
// temporary file that takes its place in one step, so a full disk or a crash midway leaves the
// old counts; the nodes take turns by a lock on QKFAILS.LCK beside it, which stays the same file
// through every rewrite (a lock on the table itself would leave with the old file). Lines past
// their window and lockout are dropped as the file is rewritten.
#include "host/logon_limits.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>

#include "platform/clock.h"
#include "platform/dos_fs.h"

namespace host {

namespace {

constexpr int kLockTries = 20;
constexpr int kLockPauseMs = 500;
constexpr int64_t kWholeFile = int64_t(1) << 40;
constexpr size_t kMaxFile = 1 << 20; // far more lines than any board has failures

struct Entry {
  int count = 0;
  int64_t first = 0, until = 0;
};
using Table = std::map<std::string, Entry>;

std::string keyOf(char kind, const std::string &text) {
  std::string k(1, kind);
  k += ' ';
  for (char c : text) {
    if (c == '|' || c == '\r' || c == '\n')
      continue; // the file's own separators never come from a caller
    k += char(std::toupper(static_cast<unsigned char>(c)));
  }
  return k;
}

Table parse(const std::string &text) {
  Table t;
  size_t i = 0;
  while (i < text.size()) {
    size_t end = text.find('\n', i);
    if (end == std::string::npos)
      end = text.size();
    std::string line = text.substr(i, end - i);
    i = end + 1;
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    const size_t a = line.find('|'), b = line.find('|', a + 1), c = line.find('|', b + 1);
    if (a == std::string::npos || b == std::string::npos || c == std::string::npos)
      continue; // a damaged line counts for nothing
    Entry e;
    e.count = std::atoi(line.substr(a + 1, b - a - 1).c_str());
    e.first = std::atoll(line.substr(b + 1, c - b - 1).c_str());
    e.until = std::atoll(line.substr(c + 1).c_str());
    t[line.substr(0, a)] = e;
  }
  return t;
}

std::string format(const Table &t, int64_t now) {
  std::string out;
  for (const auto &[key, e] : t) {
    if (now - e.first > LogonLimits::kWindow && now >= e.until)
      continue;
    out += key + "|" + std::to_string(e.count) + "|" + std::to_string(e.first) + "|" +
           std::to_string(e.until) + "\r\n";
  }
  return out;
}

int64_t daysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

} // namespace

int64_t wallSeconds(const platform::WallTime &t) {
  return daysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

LogonLimits::LogonLimits(platform::DosFs &fs, platform::Clock &clock, std::string directory)
    : fs_(fs), clock_(clock) {
  if (!directory.empty() && directory.back() != '\\' && directory.back() != '/')
    directory += '\\';
  path_ = directory + kFileName;
  lockPath_ = directory + "QKFAILS.LCK";
  tempPath_ = directory + "QKFAILS.$$$";
}

// Reads the table under the file's lock, lets `change` work on it, and writes it back when
// change returns true. False when the file could not be had.
template <class Change> bool LogonLimits::update(Change change) {
  std::unique_ptr<platform::File> lock =
      fs_.open(lockPath_, platform::OpenMode::ReadWrite, platform::Share::DenyNone);
  if (!lock)
    lock = fs_.createNew(lockPath_);
  if (!lock) // a race
    lock = fs_.open(lockPath_, platform::OpenMode::ReadWrite, platform::Share::DenyNone);
  if (!lock)
    return false;
  bool locked = false;
  for (int tries = 0; tries < kLockTries && !(locked = lock->lock(0, kWholeFile)); ++tries)
    clock_.wait(clock_.nowMs() + kLockPauseMs, {});
  if (!locked) {
    lock->close();
    return false;
  }
  std::string text;
  if (std::unique_ptr<platform::File> f =
          fs_.open(path_, platform::OpenMode::Read, platform::Share::DenyNone)) {
    char chunk[4096];
    long got;
    while (text.size() < kMaxFile && (got = f->read(chunk, sizeof chunk)) > 0)
      text.append(chunk, size_t(got));
    f->close();
  }
  const int64_t now = wallSeconds(clock_.wallTime());
  Table t = parse(text);
  bool ok = true;
  if (change(t, now)) {
    const std::string out = format(t, now);
    std::unique_ptr<platform::File> f = fs_.create(tempPath_);
    ok = f && f->write(out.data(), out.size()) == long(out.size());
    if (f && f->close() != 0)
      ok = false;
    if (ok)
      ok = fs_.replace(tempPath_, path_);
    if (!ok)
      fs_.remove(tempPath_); // the old table stays as it was
  }
  lock->unlock(0, kWholeFile);
  return lock->close() == 0 && ok;
}

bool LogonLimits::refused(const std::string &name, const std::string &address) {
  // A failure file that cannot be had refuses nobody: the three tries of each call still hold.
  bool out = false;
  update([&](Table &t, int64_t now) {
    for (const std::string &k : {keyOf('N', name), keyOf('A', address)}) {
      auto it = t.find(k);
      if (it != t.end() && now < it->second.until)
        out = true;
    }
    return false;
  });
  return out;
}

bool LogonLimits::failed(const std::string &name, const std::string &address) {
  bool lockedOut = false;
  update([&](Table &t, int64_t now) {
    for (const std::string &k : {keyOf('N', name), keyOf('A', address)}) {
      if (k.size() <= 2)
        continue; // no name or no address to count
      Entry &e = t[k];
      if (now - e.first > kWindow && now >= e.until)
        e = Entry{0, now, 0};
      ++e.count;
      if (e.count >= kLimit && now >= e.until) {
        e.until = now + kLockout;
        e.count = 0;
        e.first = now;
        lockedOut = true;
      }
    }
    return true;
  });
  return lockedOut;
}

void LogonLimits::succeeded(const std::string &name) {
  update([&](Table &t, int64_t) { return t.erase(keyOf('N', name)) > 0; });
}

} // namespace host
