// USER_MSG records byte for byte: 0 un-joined, 1-2 last read, 3-4 highest seen, 5-8 caller
// number, 9-10 key hash, 11 not yet authorised, 12-15 zero. The table is opened shared and
// locked whether or not a LAN path is set: two nodes may name one area directory.
#include "host/user_msg.h"

#include "host/keyed_file.h"
#include "platform/dos_fs.h"

namespace host {

namespace {

// Low byte first: 0x34 then 0x12 gives 0x1234. The caller must make sure that both bytes exist,
// which decode does with its size check.
uint16_t get16(const std::vector<uint8_t> &b, size_t at) {
  return uint16_t(b[at] | b[at + 1] << 8);
}
void put16(std::vector<uint8_t> &b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
// The limit itself is still valid: 65280 stays, 65281 becomes 0. Both decode and encode pass
// through here, so an out-of-range number is neither taken from a record nor put into one.
uint16_t pointer(uint16_t v) {
  return v > MessagePointer::kMaxNumber ? 0 : v;
}

} // namespace

MessagePointer MessagePointer::decode(const std::vector<uint8_t> &b) {
  MessagePointer p;
  // A short record yields the default values, since the fixed offsets below would read past its
  // end.
  if (b.size() < kSize)
    return p;
  p.left = b[0] != 0;
  p.lastRead = pointer(get16(b, 1));
  p.highest = pointer(get16(b, 3));
  // Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more does not run
  // into the sign of an int.
  p.caller =
      int32_t(uint32_t(b[5]) | uint32_t(b[6]) << 8 | uint32_t(b[7]) << 16 | uint32_t(b[8]) << 24);
  p.hash = get16(b, 9);
  p.notAuthorised = b[11] != 0;
  return p;
}

std::vector<uint8_t> MessagePointer::encode() const {
  // Starting from zeros also settles bytes 12-15, which nothing below sets.
  std::vector<uint8_t> b(kSize, 0);
  b[0] = left ? 1 : 0;
  put16(b, 1, pointer(lastRead));
  put16(b, 3, pointer(highest));
  const uint32_t n = uint32_t(caller);
  for (size_t i = 0; i < 4; ++i)
    b[5 + i] = uint8_t(n >> (8 * i));
  put16(b, 9, hash);
  b[11] = notAuthorised ? 1 : 0;
  return b;
}

MessagePointers::MessagePointers(platform::DosFs &fs, platform::Clock &clock, std::string directory)
    : fs_(fs), clock_(clock), directory_(std::move(directory)) {}

// Runs f on the opened and locked table and passes on its result. False can therefore mean a
// failed open, no lock or a refusal by f, and callers cannot tell these apart.
template <typename F> bool MessagePointers::withTable(bool create, F &&f) {
  KeyedFile table(fs_, clock_, kUserMsgTable, directory_, true);
  // Only a table that is not found is created; after any other error it is left as it is.
  if (!table.open() && !(create && table.error() == platform::doserr::kFileNotFound &&
                         table.create() && table.open()))
    return false;
  if (!table.lock())
    return false;
  const bool ok = f(table);
  table.unlock();
  table.close();
  return ok;
}

std::optional<MessagePointer> MessagePointers::find(int32_t caller, uint16_t hash) {
  std::optional<MessagePointer> found;
  // The result can be ignored: found stays empty unless the record was read.
  withTable(false, [&](KeyedFile &t) {
    KeyedFile::Record r;
    if (t.findNumber(caller, hash, r) < 0)
      return false;
    found = MessagePointer::decode(r);
    return true;
  });
  return found;
}

bool MessagePointers::add(const MessagePointer &p) {
  return withTable(true, [&](KeyedFile &t) { return t.insert(p.encode()) > 0; });
}

bool MessagePointers::save(int32_t caller, uint16_t hash, uint16_t lastRead, uint16_t highest) {
  return withTable(false, [&](KeyedFile &t) {
    KeyedFile::Record r;
    if (t.findNumber(caller, hash, r) < 0)
      return false;
    // Only the two numbers are replaced in what was just read under the lock, so both flags keep
    // their present state.
    MessagePointer p = MessagePointer::decode(r);
    p.lastRead = lastRead;
    p.highest = highest;
    return t.update(t.foundRecord(), p.encode());
  });
}

bool MessagePointers::setLeft(int32_t caller, uint16_t hash, bool left) {
  return withTable(false, [&](KeyedFile &t) {
    KeyedFile::Record r;
    // The order matters: foundRecord refers to the search just made, so it is asked for only when
    // that search succeeded.
    return t.findNumber(caller, hash, r) >= 0 && t.setDeleted(t.foundRecord(), left);
  });
}

} // namespace host
