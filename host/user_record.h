// The caller's record in USER.CTL: 176 bytes, little-endian, fields packed without gaps, the
// name as key. Text fields are zero-terminated within their bytes and never spill into the next
// field; a date field may be filled to its last byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// Blanks at both ends removed, control characters blank, the first letter of each word upper
// case and the rest lower; a comma gets a blank after it; "-" and "_" upper-case what follows;
// a "." upper-cases an initial before it ("j." becomes "J.").
std::string properCase(const std::string &text);

class UserRecord {
public:
  static constexpr size_t kSize = 176;
  struct Field {
    size_t offset, size;
  };
  static constexpr Field kName{1, 31}, kFirstDate{32, 9}, kFirstTime{41, 6}, kLastDate{47, 9},
      kLastTime{56, 6}, kCity{71, 31}, kPhone{102, 11}, kPassword{113, 21};
  static constexpr size_t kNetCredit = 62, kNetSent = 64, kCalls = 66, kBanned = 68, kExpert = 69,
                          kNonStop = 70, kLevel = 134, kCallsToday = 135, kMinutesToday = 137,
                          kKbUp = 142, kFilesUp = 144, kKbDown = 146, kFilesDown = 148,
                          kCallerNumber = 150, kKeyHash = 154;

  UserRecord() : bytes(kSize, 0) {}
  explicit UserRecord(std::vector<uint8_t> b) : bytes(std::move(b)) { bytes.resize(kSize, 0); }

  std::string text(Field f) const;
  // Writes the text within the field: cut to leave its terminating zero (a date may fill it).
  void setText(Field f, const std::string &text, bool mayFill = false);
  uint16_t word(size_t offset) const;
  void setWord(size_t offset, uint16_t value);
  int32_t callerNumber() const;
  void setCallerNumber(int32_t n);

  std::vector<uint8_t> bytes;
};

} // namespace host
