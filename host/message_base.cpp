// Message headers, byte for byte:
//   0 deleted, 3 From (31), 34 To (31), 65 subject (31), 96 date (9), 105 net (2), 107 time (6),
//   113 weekday, 116 node (2), 118 kind, 119 flags, 120 three replies (2 each), 126 replied-to.
#include "host/message_base.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/text.h"
#include "host/message_text.h"
#include "platform/clock.h"
#include "platform/dos_fs.h"

namespace host {

namespace {

constexpr int kLockTries = 20;
constexpr int kLockPauseMs = 500;
constexpr size_t kSearchBlock = 4096;

void putText(uint8_t *p, size_t size, const std::string &s) {
  std::memset(p, 0, size);
  std::memcpy(p, s.data(), std::min(s.size(), size - 1));
}
// A field is its text and a NUL; one filled to the last byte (another program's, or a torn
// write) gives no more than the text a header can hold.
std::string getText(const uint8_t *p, size_t size) {
  return std::string(reinterpret_cast<const char *>(p),
                     strnlen(reinterpret_cast<const char *>(p), size - 1));
}
uint16_t get16(const uint8_t *p) {
  return uint16_t(p[0] | p[1] << 8);
}
void put16(uint8_t *p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

using core::lower;

} // namespace

MessageHeader MessageHeader::decode(const uint8_t *b) {
  MessageHeader h;
  h.deleted = b[0] != 0;
  h.from = getText(b + 3, 31);
  h.to = getText(b + 34, 31);
  h.subject = getText(b + 65, 31);
  h.date = getText(b + 96, 9);
  h.destNet = get16(b + 105);
  h.time = getText(b + 107, 6);
  h.weekday = b[113];
  h.destNode = get16(b + 116);
  h.kind = b[118];
  h.flags = b[119];
  for (size_t i = 0; i < 3; ++i)
    h.replies[i] = get16(b + 120 + 2 * i);
  h.repliesTo = get16(b + 126);
  return h;
}

void MessageHeader::encode(uint8_t *b) const {
  std::memset(b, 0, kSize);
  b[0] = deleted ? 1 : 0;
  putText(b + 3, 31, from);
  putText(b + 34, 31, to);
  putText(b + 65, 31, subject);
  putText(b + 96, 9, date);
  put16(b + 105, destNet);
  putText(b + 107, 6, time);
  b[113] = weekday;
  put16(b + 116, destNode);
  b[118] = kind;
  b[119] = flags;
  for (size_t i = 0; i < 3; ++i)
    put16(b + 120 + 2 * i, replies[i]);
  put16(b + 126, repliesTo);
}

MessageBase::MessageBase(platform::DosFs &fs, platform::Clock &clock, bool shared)
    : fs_(fs), clock_(clock), shared_(shared) {}

MessageBase::~MessageBase() {
  close();
}

bool MessageBase::open(const std::string &areaDirectory, const std::string &date,
                       const std::string &time) {
  close();
  dir_ = areaDirectory;
  if (!dir_.empty() && dir_.back() != '\\' && dir_.back() != '/')
    dir_ += '\\';
  const std::string ctl = dir_ + "MESSAGE.CTL";
  // A new area's control record names itself and its date.
  uint8_t record[MessageHeader::kSize] = {};
  std::memcpy(record + 34, "SYS CTL", 7);
  putText(record + 96, 9, date);
  putText(record + 107, 6, time);
  record[118] = 1;
  if (!fs_.exists(ctl)) {
    std::unique_ptr<platform::File> f = fs_.createNew(ctl);
    if (f) {
      const bool ok = f->write(record, sizeof record) == long(sizeof record);
      if (f->close() != 0 || !ok)
        return false;
    } else if (fs_.error() != platform::doserr::kFileExists) {
      return false; // another node made it meanwhile: that one is used
    }
  }
  ctl_ = fs_.open(ctl, platform::OpenMode::ReadWrite,
                  shared_ ? platform::Share::DenyNone : platform::Share::Compat);
  if (!ctl_)
    return false;
  if (ctl_->size() < int64_t(sizeof record) && !mendControl(record)) {
    close();
    return false;
  }
  if (!fs_.isDirectory(dir_ + "QKMSGS") && !fs_.makeDirectory(dir_ + "QKMSGS")) {
    close();
    return false;
  }
  return true;
}

void MessageBase::close() {
  if (ctl_)
    ctl_->close();
  ctl_.reset();
}

bool MessageBase::mendControl(const uint8_t *fresh) {
  // A control record cut short (a node stopped while making the area): what it holds is kept
  // and the rest is a new area's, so that no message is ever written over record 0.
  if (!lockControl())
    return false;
  uint8_t record[MessageHeader::kSize];
  std::memcpy(record, fresh, sizeof record);
  const int64_t size = ctl_->size();
  bool ok = size >= int64_t(sizeof record); // another node mended it meanwhile
  if (!ok && size >= 0 && ctl_->seek(0, 0) == 0) {
    const long got = size ? ctl_->read(record, size_t(size)) : 0;
    ok = got == long(size) && ctl_->seek(0, 0) == 0 &&
         ctl_->write(record, sizeof record) == long(sizeof record);
  }
  unlockControl();
  return ok;
}

bool MessageBase::lockControl() {
  // Taken whether or not the area is shared: two nodes may name one area directory without a
  // LAN path, and the number and the text must still be one node's alone.
  for (int tries = 0; tries < kLockTries; ++tries) {
    if (ctl_->lock(0, MessageHeader::kSize))
      return true;
    clock_.wait(clock_.nowMs() + kLockPauseMs, {});
  }
  return false;
}

void MessageBase::unlockControl() {
  ctl_->unlock(0, MessageHeader::kSize);
}

uint16_t MessageBase::base() {
  uint8_t b[5];
  if (!ctl_ || ctl_->seek(0, 0) != 0 || ctl_->read(b, sizeof b) != long(sizeof b))
    return 0;
  return get16(b + 3);
}

long MessageBase::nextNumber() {
  return ctl_ ? long(ctl_->size() / int64_t(MessageHeader::kSize)) + base() : -1;
}

std::string MessageBase::textPath(long number) const {
  char name[32];
  std::snprintf(name, sizeof name, "QKMSGS\\%05ld.MSG", number);
  return dir_ + name;
}

bool MessageBase::readHeader(long number, MessageHeader &h) {
  const long record = number - base();
  uint8_t b[MessageHeader::kSize];
  if (!ctl_ || record < 1 || ctl_->seek(int64_t(record) * int64_t(sizeof b), 0) < 0 ||
      ctl_->read(b, sizeof b) != long(sizeof b))
    return false;
  h = MessageHeader::decode(b);
  return true;
}

bool MessageBase::writeHeader(long number, const MessageHeader &h) {
  const long record = number - base();
  uint8_t b[MessageHeader::kSize];
  h.encode(b);
  return ctl_ && record >= 1 && ctl_->seek(int64_t(record) * int64_t(sizeof b), 0) >= 0 &&
         ctl_->write(b, sizeof b) == long(sizeof b);
}

long MessageBase::store(MessageHeader h, const std::vector<std::string> &lines) {
  if (!ctl_ || !lockControl())
    return kNotStored;
  const long number = nextNumber();
  if (number > kMaxNumber) {
    unlockControl();
    return kAreaFull;
  }
  long result = kNotStored;
  std::unique_ptr<platform::File> text = fs_.createNew(textPath(number));
  if (!text && fs_.error() == platform::doserr::kFileExists) {
    // Under the lock no other node is writing this number: the file is what a node that
    // stopped between the text and its header left behind, and no header shows it.
    fs_.remove(textPath(number));
    text = fs_.createNew(textPath(number));
  }
  if (text) {
    std::string bytes;
    for (const std::string &l : lines)
      bytes += cleanMessageLine(l) + "\n";
    const bool written = text->write(bytes.data(), bytes.size()) == long(bytes.size());
    if (text->close() == 0 && written && writeHeader(number, h))
      result = number;
    else
      fs_.remove(textPath(number));
  }
  unlockControl();
  return result;
}

bool MessageBase::remove(long number) {
  if (!ctl_ || !lockControl())
    return false;
  MessageHeader h;
  bool ok = readHeader(number, h);
  if (ok && !h.deleted) {
    h.deleted = true;
    ok = writeHeader(number, h);
    fs_.remove(textPath(number));
    MessageHeader other;
    if (h.repliesTo != 0 && readHeader(h.repliesTo, other)) {
      auto &r = other.replies;
      auto it = std::find(r.begin(), r.end(), uint16_t(number));
      if (it != r.end()) {
        std::move(it + 1, r.end(), it);
        r.back() = 0;
        writeHeader(h.repliesTo, other);
      }
    }
    for (uint16_t reply : h.replies) {
      if (reply != 0 && readHeader(reply, other)) {
        other.repliesTo = h.repliesTo;
        writeHeader(reply, other);
      }
    }
  }
  unlockControl();
  return ok;
}

bool MessageBase::findText(long number, const std::string &text) {
  if (text.empty())
    return false;
  std::unique_ptr<platform::File> f = fs_.open(textPath(number), platform::OpenMode::Read);
  if (!f)
    return false;
  const std::string want = lower(text);
  std::string carry; // the end of the previous block, so a match across two blocks is found
  char block[kSearchBlock];
  long got;
  bool found = false;
  while (!found && (got = f->read(block, sizeof block)) > 0) {
    std::string window = carry + lower(std::string(block, size_t(got)));
    found = window.find(want) != std::string::npos;
    carry = window.substr(window.size() - std::min(window.size(), want.size() - 1));
  }
  f->close();
  return found;
}

} // namespace host
