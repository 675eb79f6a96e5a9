// The keyed-file engine. Slots are little-endian: deleted flag, dead flag (the slot's record now
// belongs to another key), hash, record number (0: an empty slot). A probe starts at
// hash mod S and steps by (hash / 256) mod S, or 1, until an empty slot or back at its start.
#include "host/keyed_file.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/text.h"
#include "platform/clock.h"
#include "platform/dos_fs.h"
#include "transfer/check_values.h"

namespace host {

namespace {

constexpr size_t kSlotSize = 6;
constexpr int kScanBlock = 128;
constexpr int kLockTries = 20;
constexpr int kLockPauseMs = 500;
// On the LAN path another node's hold on a file passes with time: a file is created in up to 30
// tries a second apart, a read or a write is made in up to 20 tries half a second apart.
constexpr int kCreateTries = 30;
constexpr int kCreatePauseMs = 1000;
constexpr int kIoTries = 20;
constexpr int kIoPauseMs = 500;
constexpr int64_t kWholeFile = int64_t(1) << 40;

using core::upper;

uint16_t get16(const uint8_t *p) {
  return uint16_t(p[0] | p[1] << 8);
}
void put16(uint8_t *p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
int32_t get32(const uint8_t *p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                 uint32_t(p[3]) << 24);
}

int nextSize(int slots) {
  for (int s : KeyedFile::kSizes)
    if (s > slots)
      return s;
  return slots;
}

} // namespace

uint16_t keyHash(const std::string &name) {
  const std::string key = upper(name);
  return transfer::crc16(reinterpret_cast<const uint8_t *>(key.data()), key.size());
}

struct KeyedFile::Probe {
  int start, step, current;
  Probe(uint16_t hash, int slots)
      : start(hash % slots), step((hash / 256) % slots), current(start) {
    if (step == 0)
      step = 1;
  }
  // The next slot of the probe; false once it is back at its start.
  bool advance(int slots) {
    current = (current + step) % slots;
    return current != start;
  }
};

KeyedFile::KeyedFile(platform::DosFs &fs, platform::Clock &clock, const KeyedFileSpec &spec,
                     std::string directory, bool shared)
    : fs_(fs), clock_(clock), spec_(spec), directory_(std::move(directory)), shared_(shared) {}

KeyedFile::~KeyedFile() {
  close();
}

std::string KeyedFile::path(const char *extension) const {
  std::string dir = directory_;
  if (!dir.empty() && dir.back() != '\\' && dir.back() != '/')
    dir += '\\';
  return dir + spec_.name + extension;
}

bool KeyedFile::fail(int error) {
  error_ = error ? error : platform::doserr::kAccessDenied;
  return false;
}

std::unique_ptr<platform::File> KeyedFile::createFile(const std::string &name) {
  for (int tries = 1;; ++tries) {
    if (std::unique_ptr<platform::File> f = fs_.create(name))
      return f;
    const int error = fs_.error();
    if (!shared_ || tries >= kCreateTries) {
      fail(error);
      if (report_)
        report_("Unable to create: " + name);
      return nullptr;
    }
    clock_.wait(clock_.nowMs() + kCreatePauseMs, {});
  }
}

// One read or write of n bytes at offset. A failing call is made again on the LAN path; a short
// one (the end of the file, a full disk) is not: time does not mend it.
bool KeyedFile::transfer(platform::File &f, int64_t offset, size_t n,
                         const std::function<long()> &op) {
  for (int tries = 1;; ++tries) {
    const long done = f.seek(offset, 0) < 0 ? -1 : op();
    if (done == long(n))
      return true;
    if (done >= 0 || !shared_ || tries >= kIoTries)
      return fail(f.error());
    clock_.wait(clock_.nowMs() + kIoPauseMs, {});
  }
}

bool KeyedFile::writeIndex(const std::string &name, int slots, uint16_t count,
                           const std::vector<Slot> &entries) {
  std::vector<uint8_t> bytes(size_t(slots + 1) * kSlotSize, 0);
  put16(&bytes[2], count);
  for (const Slot &e : entries) {
    Probe p(e.hash, slots);
    for (;;) {
      uint8_t *s = &bytes[size_t(p.current + 1) * kSlotSize];
      if (get16(s + 4) == 0) {
        s[0] = e.deleted;
        s[1] = 0;
        put16(s + 2, e.hash);
        put16(s + 4, e.record);
        break;
      }
      if (!p.advance(slots))
        return fail(platform::doserr::kDiskFull); // more entries than slots: never from grow
    }
  }
  std::unique_ptr<platform::File> f = createFile(name);
  if (!f)
    return false;
  const bool ok = transfer(*f, 0, bytes.size(), [&] { return f->write(bytes.data(), bytes.size()); });
  return f->close() == 0 && ok ? true : fail(f->error());
}

bool KeyedFile::create() {
  close();
  if (!writeIndex(path(".IDX"), kSizes[0], 0, {}))
    return false;
  std::unique_ptr<platform::File> f = createFile(path(".CTL"));
  if (!f)
    return false;
  Record header(spec_.recordSize, 0);
  const bool ok =
      transfer(*f, 0, header.size(), [&] { return f->write(header.data(), header.size()); });
  return f->close() == 0 && ok ? true : fail(f->error());
}

bool KeyedFile::open() {
  close();
  const platform::Share share = shared_ ? platform::Share::DenyNone : platform::Share::Compat;
  ctl_ = fs_.open(path(".CTL"), platform::OpenMode::ReadWrite, share);
  if (!ctl_)
    return fail(fs_.error());
  if (!fs_.exists(path(".IDX"))) {
    // One node makes the index again, under the header record's lock; another that waited for
    // the lock finds it made.
    bool locked = !shared_;
    for (int tries = 0; !locked && tries < kLockTries; ++tries) {
      if (!(locked = ctl_->lock(0, int64_t(spec_.recordSize))))
        clock_.wait(clock_.nowMs() + kLockPauseMs, {});
    }
    const bool made = locked && (fs_.exists(path(".IDX")) || indexFromData());
    if (locked && shared_)
      ctl_->unlock(0, int64_t(spec_.recordSize));
    if (!made) {
      if (!locked)
        fail(platform::doserr::kLockViolation);
      close();
      return false;
    }
  }
  if (!openIndex(share)) {
    close();
    return false;
  }
  const int64_t size = idx_->size();
  slots_ = size >= int64_t(2 * kSlotSize) ? int(size / int64_t(kSlotSize)) - 1 : 0;
  if (slots_ <= 0) {
    close();
    return fail(platform::doserr::kInvalidHandle); // not an index
  }
  return true;
}

// A lost index is made again from the records themselves: each keeps its key, its hash and
// its deleted flag, so nothing stored is lost with the index. It is written under another name
// and then takes its own, so an index cut short (a full disk, a crash) is never left behind.
bool KeyedFile::indexFromData() {
  const long records = long(ctl_->size() / int64_t(spec_.recordSize)) - 1;
  if (records > 0xFFFF)
    return fail(platform::doserr::kInvalidHandle);
  int slots = kSizes[0];
  for (int size : kSizes) {
    slots = size;
    if (records * 4 <= long(size) * 3)
      break;
  }
  std::vector<Slot> entries;
  Record record;
  for (long r = 1; r <= records; ++r) {
    if (!readRecord(r, record))
      return false;
    const uint8_t *key = record.data() + spec_.keyOffset;
    const uint16_t hash =
        spec_.key == KeyedFileSpec::Key::Text
            ? keyHash(std::string(reinterpret_cast<const char *>(key),
                                  strnlen(reinterpret_cast<const char *>(key), spec_.keyLength)))
            : get16(record.data() + spec_.hashOffset);
    entries.push_back({uint8_t(record[0] ? 1 : 0), 0, hash, uint16_t(r)});
  }
  if (entries.size() > size_t(slots))
    entries.resize(size_t(slots));
  const std::string temp = path(".$$$");
  const bool written = writeIndex(temp, slots, uint16_t(std::max(records, 0L)), entries);
  if (written && fs_.rename(temp, path(".IDX")))
    return true;
  if (written)
    fail(fs_.error());
  fs_.remove(temp);
  return false;
}

// Opens the index and notes which file it is: a rebuild on another node puts a new file of the
// same size behind the name, and only the file's identity tells the two apart. When the name
// stands for another file after the open than before it, the open is made again.
bool KeyedFile::openIndex(platform::Share share) {
  for (int tries = 0; tries < kLockTries; ++tries) {
    platform::FileInfo before, after;
    const bool known = fs_.stat(path(".IDX"), before);
    idx_ = fs_.open(path(".IDX"), platform::OpenMode::ReadWrite, share);
    if (!idx_)
      return fail(fs_.error());
    if (!known || (fs_.stat(path(".IDX"), after) && after.device == before.device &&
                   after.inode == before.inode)) {
      idxDevice_ = known ? before.device : 0;
      idxInode_ = known ? before.inode : 0;
      return true;
    }
    idx_->close();
    idx_.reset();
  }
  return fail(platform::doserr::kAccessDenied);
}

void KeyedFile::close() {
  if (ctl_)
    ctl_->close();
  if (idx_)
    idx_->close();
  ctl_.reset();
  idx_.reset();
  slots_ = 0;
  lockDepth_ = 0;
}

bool KeyedFile::lockAll() {
  if (!shared_)
    return true;
  if (lockDepth_ > 0) {
    ++lockDepth_; // already held: one unlock of the pair releases nothing
    return true;
  }
  for (int tries = 0; tries < kLockTries; ++tries) {
    if (idx_->lock(0, kWholeFile)) {
      if (ctl_->lock(0, int64_t(spec_.recordSize))) {
        // Another node may have grown or rebuilt the index meanwhile: the name then stands
        // for another file, and this node takes that one before it reads a slot.
        platform::FileInfo info;
        if (!fs_.stat(path(".IDX"), info) ||
            (int64_t(info.size) == idx_->size() &&
             (idxInode_ == 0 || (info.device == idxDevice_ && info.inode == idxInode_)))) {
          lockDepth_ = 1;
          return true;
        }
        ctl_->unlock(0, int64_t(spec_.recordSize));
        idx_->unlock(0, kWholeFile);
        idx_->close();
        if (!openIndex(platform::Share::DenyNone)) {
          close();
          return false;
        }
        slots_ = int(idx_->size() / int64_t(kSlotSize)) - 1;
        continue;
      }
      idx_->unlock(0, kWholeFile);
    }
    clock_.wait(clock_.nowMs() + kLockPauseMs, {});
  }
  return fail(platform::doserr::kLockViolation);
}

void KeyedFile::unlockAll() {
  if (!shared_ || lockDepth_ == 0 || --lockDepth_ > 0)
    return;
  ctl_->unlock(0, int64_t(spec_.recordSize));
  idx_->unlock(0, kWholeFile);
}

bool KeyedFile::readSlot(int index, Slot &slot) {
  uint8_t b[kSlotSize];
  if (!transfer(*idx_, int64_t(index) * int64_t(kSlotSize), sizeof b,
                [&] { return idx_->read(b, sizeof b); }))
    return false;
  slot = {b[0], b[1], get16(b + 2), get16(b + 4)};
  return true;
}

bool KeyedFile::writeSlot(int index, const Slot &slot) {
  uint8_t b[kSlotSize] = {slot.deleted, slot.dead, 0, 0, 0, 0};
  put16(b + 2, slot.hash);
  put16(b + 4, slot.record);
  return transfer(*idx_, int64_t(index) * int64_t(kSlotSize), sizeof b,
                  [&] { return idx_->write(b, sizeof b); });
}

bool KeyedFile::readRecord(long number, Record &record) {
  record.assign(spec_.recordSize, 0);
  return transfer(*ctl_, int64_t(number) * int64_t(spec_.recordSize), record.size(),
                  [&] { return ctl_->read(record.data(), record.size()); });
}

bool KeyedFile::writeRecord(long number, const Record &record) {
  if (record.size() != spec_.recordSize)
    return fail(platform::doserr::kInvalidHandle);
  return transfer(*ctl_, int64_t(number) * int64_t(spec_.recordSize), record.size(),
                  [&] { return ctl_->write(record.data(), record.size()); });
}

bool KeyedFile::keyMatches(const Record &record, const std::string &name, int32_t number) const {
  const uint8_t *key = record.data() + spec_.keyOffset;
  if (spec_.key == KeyedFileSpec::Key::Number)
    return get32(key) == number;
  const size_t n = strnlen(reinterpret_cast<const char *>(key), spec_.keyLength);
  return upper(std::string(reinterpret_cast<const char *>(key), n)) == upper(name);
}

int KeyedFile::search(uint16_t hash, const std::string &name, int32_t number, Record &record) {
  if (!isOpen() || !lockAll())
    return -1;
  int found = -1;
  Probe p(hash, slots_);
  Slot s;
  do {
    if (!readSlot(p.current + 1, s) || s.record == 0)
      break;
    if (s.hash == hash && readRecord(s.record, record) && keyMatches(record, name, number)) {
      found = record[0] ? 1 : 0;
      found_ = s.record;
      break;
    }
  } while (p.advance(slots_));
  unlockAll();
  return found;
}

int KeyedFile::find(const std::string &name, Record &record) {
  return search(keyHash(name), name, 0, record);
}

int KeyedFile::findNumber(int32_t number, uint16_t hash, Record &record) {
  return search(hash, "", number, record);
}

int KeyedFile::recordsInUse() {
  Slot header;
  if (!isOpen() || !readSlot(0, header))
    return -1;
  return header.hash; // the index header keeps the count where a slot keeps its hash
}

long KeyedFile::insert(Record record, bool reuseAnywhere) {
  if (!isOpen() || record.size() != spec_.recordSize || !lockAll())
    return -1;
  const uint8_t *key = record.data() + spec_.keyOffset;
  const std::string name =
      spec_.key == KeyedFileSpec::Key::Text
          ? std::string(reinterpret_cast<const char *>(key),
                        strnlen(reinterpret_cast<const char *>(key), spec_.keyLength))
          : std::string();
  const int32_t number = spec_.key == KeyedFileSpec::Key::Number ? get32(key) : 0;
  // A number table hashes the name its caller gave it; a name table its own key.
  const uint16_t hash = spec_.key == KeyedFileSpec::Key::Text
                            ? keyHash(name)
                            : get16(record.data() + spec_.hashOffset);
  put16(record.data() + spec_.hashOffset, hash);

  long result = -1;
  auto done = [&](long r) {
    unlockAll();
    return r;
  };
  int count = recordsInUse();
  if (count < 0)
    return done(-1);

  Probe p(hash, slots_);
  int target = -1, candidate = -1;
  Slot s, candidateSlot;
  long recordNumber = 0;
  Record existing;
  do {
    if (!readSlot(p.current + 1, s))
      return done(-1);
    if (s.record == 0) {
      target = p.current;
      break;
    }
    if (s.hash == hash && readRecord(s.record, existing) && keyMatches(existing, name, number)) {
      if (!existing[0])
        return done(-1); // the key is in use
      target = p.current;
      recordNumber = s.record;
      break;
    }
    if (candidate < 0 && s.deleted && !s.dead) {
      candidate = p.current;
      candidateSlot = s;
    }
  } while (p.advance(slots_));

  if (recordNumber == 0 && candidate >= 0) {
    // The deleted record on the way is taken over; its old slot no longer speaks for it, so a
    // later insert cannot take the same record a second time.
    recordNumber = candidateSlot.record;
    candidateSlot.dead = 1;
    if (target < 0) {
      target = candidate; // no empty slot left on the probe: the old slot itself serves
      candidateSlot.dead = 0;
    } else if (!writeSlot(candidate + 1, candidateSlot)) {
      return done(-1);
    }
  }
  if (target < 0)
    return done(-1); // the index is full and cannot grow
  if (recordNumber == 0 && reuseAnywhere) {
    for (int base = 0; base < slots_ && recordNumber == 0; base += kScanBlock) {
      for (int i = base; i < std::min(base + kScanBlock, slots_); ++i) {
        if (!readSlot(i + 1, s))
          return done(-1);
        if (s.record != 0 && s.deleted && !s.dead && i != target) {
          s.dead = 1;
          if (!writeSlot(i + 1, s))
            return done(-1);
          recordNumber = s.record;
          break;
        }
      }
    }
  }
  bool appended = false;
  if (recordNumber == 0) {
    recordNumber = long(ctl_->size() / int64_t(spec_.recordSize));
    if (recordNumber > 0xFFFF)
      return done(-1); // a slot holds 16-bit record numbers
    appended = true;
  }
  if (!writeRecord(recordNumber, record))
    return done(-1);
  if (!writeSlot(target + 1, {record[0], 0, hash, uint16_t(recordNumber)}))
    return done(-1);
  if (appended) {
    ++count;
    if (!writeSlot(0, {0, 0, uint16_t(count), 0}))
      return done(-1);
  }
  result = recordNumber;
  if (count * 4 > slots_ * 3 && slots_ < kNoGrowth)
    grow(nextSize(slots_));
  return done(result);
}

bool KeyedFile::update(long recordNumber, const Record &record) {
  if (!isOpen() || !lockAll())
    return false;
  const bool ok = writeRecord(recordNumber, record);
  unlockAll();
  return ok;
}

bool KeyedFile::setDeleted(long recordNumber, bool deleted) {
  if (!isOpen() || !lockAll())
    return false;
  bool ok = false;
  Record record;
  if (readRecord(recordNumber, record)) {
    record[0] = deleted ? 1 : 0;
    ok = writeRecord(recordNumber, record);
    Slot s;
    for (int i = 0; ok && i < slots_; ++i) {
      if (!readSlot(i + 1, s)) {
        ok = false;
      } else if (s.record == recordNumber && !s.dead) {
        s.deleted = record[0];
        ok = writeSlot(i + 1, s);
        break;
      }
    }
  }
  unlockAll();
  return ok;
}

bool KeyedFile::grow(int slots) {
  std::vector<Slot> entries;
  Slot s;
  for (int i = 0; i < slots_; ++i) {
    if (!readSlot(i + 1, s))
      return false;
    if (s.record != 0 && !s.dead)
      entries.push_back(s);
  }
  const int count = recordsInUse();
  if (count < 0 || !writeIndex(path(".NDX"), slots, uint16_t(count), entries))
    return false;
  // The old index is kept as .BAK, the new one takes its place.
  const std::string bak = path(".BAK");
  if (fs_.exists(bak))
    fs_.remove(bak);
  if (shared_)
    idx_->unlock(0, kWholeFile);
  idx_->close();
  idx_.reset();
  const bool moved = fs_.rename(path(".IDX"), bak) && fs_.rename(path(".NDX"), path(".IDX"));
  const platform::Share share = shared_ ? platform::Share::DenyNone : platform::Share::Compat;
  if (!openIndex(share)) {
    close();
    return false;
  }
  slots_ = int(idx_->size() / int64_t(kSlotSize)) - 1;
  if (shared_)
    idx_->lock(0, kWholeFile);
  return moved;
}

bool KeyedFile::rebuild() {
  if (!isOpen() || !lockAll())
    return false;
  const bool ok = grow(slots_);
  unlockAll();
  return ok;
}

bool KeyedFile::lock() {
  return isOpen() && lockAll();
}

void KeyedFile::unlock() {
  if (isOpen())
    unlockAll();
}

bool KeyedFile::readAt(long recordNumber, Record &record) {
  if (!isOpen() || recordNumber < 1 || !lockAll())
    return false;
  const bool ok = readRecord(recordNumber, record);
  unlockAll();
  return ok;
}

bool KeyedFile::readHeader(Record &record) {
  return isOpen() && readRecord(0, record);
}

bool KeyedFile::writeHeader(const Record &record) {
  if (!isOpen() || !lockAll())
    return false;
  const bool ok = writeRecord(0, record);
  unlockAll();
  return ok;
}

} // namespace host
