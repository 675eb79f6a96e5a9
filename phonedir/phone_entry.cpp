// The entry's byte accessors. Little-endian by hand, so the layout does not depend on the host.
#include "phonedir/phone_entry.h"

#include <algorithm>
#include <cstring>

namespace phonedir {

PhoneEntry PhoneEntry::fresh(int32_t baud) {
  PhoneEntry e;
  e.bytes[field::kFree] = 0;
  e.bytes[field::kMark] = kUnmarked;
  e.setBaud(baud);
  e.bytes[field::kParity] = 0;
  e.bytes[field::kDataBits] = 8;
  e.bytes[field::kStopBits] = 1;
  e.bytes[field::kProtocol] = kNoProtocol;
  return e;
}

PhoneEntry PhoneEntry::freeSlot() {
  PhoneEntry e;
  e.bytes[field::kFree] = 1;
  return e;
}

std::string PhoneEntry::text(TextField f) const {
  const char *start = reinterpret_cast<const char *>(bytes.data()) + f.offset;
  // The search for the zero stops at the capacity, so a field whose last byte is not zero still
  // cannot run into the next one; a name gives at most 30 characters.
  size_t len = strnlen(start, size_t(f.capacity()));
  return std::string(start, len);
}

void PhoneEntry::setText(TextField f, const std::string &value) {
  uint8_t *start = bytes.data() + f.offset;
  // Clearing all of the field first removes the tail of a longer old text and leaves the last byte
  // zero, which the copy never reaches.
  std::memset(start, 0, size_t(f.size));
  std::memcpy(start, value.data(), std::min(value.size(), size_t(f.capacity())));
}

void PhoneEntry::forceTerminators() {
  for (const TextField &f : field::kAllTexts)
    bytes[size_t(f.offset + f.capacity())] = 0;
}

uint32_t PhoneEntry::get(int offset, int size) const {
  uint32_t v = 0;
  // Starts at the highest byte: 60 09 00 00 (hex) gives 0, 0, 9, then 0x960, which is 2400.
  for (int i = size - 1; i >= 0; --i)
    v = (v << 8) | bytes[size_t(offset + i)];
  return v;
}

void PhoneEntry::put(int offset, int size, uint32_t value) {
  for (int i = 0; i < size; ++i) {
    bytes[size_t(offset + i)] = uint8_t(value & 0xFF);
    value >>= 8;
  }
}

char parityLetter(int parity) {
  static constexpr char kLetters[] = "NEOM";
  // The range check also keeps index 4, the string's own terminating zero, from being returned.
  return parity >= 0 && parity <= 3 ? kLetters[parity] : '?';
}

} // namespace phonedir
