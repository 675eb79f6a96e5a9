// One phone directory entry exactly as the .DIR file holds it: 256 bytes, numbers little-endian,
// texts zero-terminated in fixed fields. The bytes are the truth; the accessors read and write
// them in place, so an entry read from a file goes back out unchanged except where edited.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace phonedir {

inline constexpr int kEntrySize = 256;
inline constexpr uint8_t kMarked = 0x10; // marked for circular dialing
inline constexpr uint8_t kUnmarked = 0x20;
inline constexpr uint8_t kNoProtocol = 0x1B; // no default transfer protocol chosen

// A text field: where it starts and how many bytes it spans, the last one always zero.
struct TextField {
  int offset;
  int size;
  int capacity() const { return size - 1; }
};

namespace field {
inline constexpr TextField kName{2, 31};
inline constexpr TextField kHours{33, 10};
inline constexpr TextField kPassword{43, 31};
inline constexpr TextField kNumber{88, 15};
inline constexpr TextField kDate{103, 9};
inline constexpr TextField kTime{112, 6};
inline constexpr TextField kScript{126, 13};
inline constexpr TextField kComment1{142, 33};
inline constexpr TextField kComment2{176, 43};
inline constexpr std::array<TextField, 9> kAllTexts{kName, kHours,  kPassword, kNumber,  kDate,
                                                    kTime, kScript, kComment1, kComment2};
inline constexpr int kFree = 0, kMark = 1, kCalls = 74, kElapsed = 76, kSent = 80, kReceived = 84,
                     kBaud = 118, kParity = 122, kDataBits = 123, kStopBits = 124, kProtocol = 125,
                     kVt100 = 139, kStrip = 140, kHalfDuplex = 141;
} // namespace field

struct PhoneEntry {
  std::array<uint8_t, kEntrySize> bytes{};

  // A new entry: every byte zero except the mark, the line settings and the protocol.
  static PhoneEntry fresh(int32_t baud);
  // A slot past the end of the file, or one the user killed.
  static PhoneEntry freeSlot();

  bool inUse() const { return bytes[field::kFree] == 0; }
  void setFree() { bytes[field::kFree] = 1; }
  uint8_t mark() const { return bytes[field::kMark]; }
  void setMark(uint8_t m) { bytes[field::kMark] = m; }
  bool marked() const { return mark() == kMarked; }

  std::string text(TextField f) const;
  // Cut to the field's capacity; the rest of the field is zeroed.
  void setText(TextField f, const std::string &value);
  // Put the terminating zero of every text field back where it belongs.
  void forceTerminators();

  std::string name() const { return text(field::kName); }
  std::string number() const { return text(field::kNumber); }

  uint16_t calls() const { return uint16_t(get(field::kCalls, 2)); }
  void setCalls(uint16_t v) { put(field::kCalls, 2, v); }
  uint32_t elapsed() const { return get(field::kElapsed, 4); }
  void setElapsed(uint32_t v) { put(field::kElapsed, 4, v); }
  uint32_t sent() const { return get(field::kSent, 4); }
  void setSent(uint32_t v) { put(field::kSent, 4, v); }
  uint32_t received() const { return get(field::kReceived, 4); }
  void setReceived(uint32_t v) { put(field::kReceived, 4, v); }
  int32_t baud() const { return int32_t(get(field::kBaud, 4)); }
  void setBaud(int32_t v) { put(field::kBaud, 4, uint32_t(v)); }
  uint8_t parity() const { return bytes[field::kParity]; }
  uint8_t dataBits() const { return bytes[field::kDataBits]; }
  uint8_t stopBits() const { return bytes[field::kStopBits]; }
  uint8_t protocol() const { return bytes[field::kProtocol]; }
  void setByte(int offset, uint8_t v) { bytes[size_t(offset)] = v; }

  uint32_t get(int offset, int size) const;
  void put(int offset, int size, uint32_t value);
};

// The parity letters N, E, O, M by index; '?' for anything else a file may hold.
char parityLetter(int parity);

} // namespace phonedir
