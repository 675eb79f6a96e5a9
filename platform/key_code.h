// A key as the program sees it: one character (its code page 437 code), or ESC followed by the
// BIOS scan code of an extended key (Alt-D is 27, 20h; F1 is 27, 3Bh).
#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct KeyCode {
  uint8_t bytes[3] = {0, 0, 0};

  static KeyCode plain(uint8_t c) {
    KeyCode k;
    k.bytes[0] = c;
    return k;
  }
  static KeyCode extended(uint8_t scan) {
    KeyCode k;
    k.bytes[0] = 27;
    k.bytes[1] = scan;
    return k;
  }
  bool empty() const { return bytes[0] == 0; }
  bool isExtended() const { return bytes[0] == 27 && bytes[1] != 0; }
  uint8_t ch() const { return bytes[0]; }
  uint8_t scan() const { return bytes[1]; }
  bool operator==(const KeyCode &o) const {
    return bytes[0] == o.bytes[0] && bytes[1] == o.bytes[1];
  }
  std::string text() const { return isExtended() ? std::string{char(27), char(bytes[1])} : std::string(1, char(bytes[0])); }
};

// Scan codes of the keys the program binds.
namespace scan {
inline constexpr uint8_t kShiftTab = 0x0F;
inline constexpr uint8_t kAltQ = 0x10, kAltW = 0x11, kAltE = 0x12, kAltR = 0x13, kAltT = 0x14,
                         kAltY = 0x15, kAltU = 0x16, kAltI = 0x17, kAltO = 0x18, kAltP = 0x19;
inline constexpr uint8_t kAltA = 0x1E, kAltS = 0x1F, kAltD = 0x20, kAltF = 0x21, kAltG = 0x22,
                         kAltH = 0x23, kAltJ = 0x24, kAltK = 0x25, kAltL = 0x26;
inline constexpr uint8_t kAltZ = 0x2C, kAltX = 0x2D, kAltC = 0x2E, kAltV = 0x2F, kAltB = 0x30,
                         kAltN = 0x31, kAltM = 0x32;
inline constexpr uint8_t kF1 = 0x3B, kF10 = 0x44;
inline constexpr uint8_t kHome = 0x47, kUp = 0x48, kPgUp = 0x49, kLeft = 0x4B, kRight = 0x4D,
                         kEnd = 0x4F, kDown = 0x50, kPgDn = 0x51, kIns = 0x52, kDel = 0x53;
inline constexpr uint8_t kShiftF1 = 0x54, kCtrlF1 = 0x5E, kAltF1 = 0x68, kAltF10 = 0x71;
inline constexpr uint8_t kCtrlPrtSc = 0x72, kCtrlLeft = 0x73, kCtrlRight = 0x74, kCtrlEnd = 0x75,
                         kCtrlPgDn = 0x76, kCtrlHome = 0x77;
inline constexpr uint8_t kAlt1 = 0x78, kAlt0 = 0x81, kAltMinus = 0x82, kAltEquals = 0x83;
inline constexpr uint8_t kCtrlPgUp = 0x84, kF11 = 0x85, kF12 = 0x86, kShiftF11 = 0x87,
                         kShiftF12 = 0x88, kCtrlF11 = 0x89, kCtrlF12 = 0x8A, kAltF11 = 0x8B,
                         kAltF12 = 0x8C;
// The scan code Alt gives a letter, a digit, "-" or "=" on the PC keyboard, or 0.
inline uint8_t altScanOf(uint8_t c) {
  // The letters in the keyboard's rows: a-m, then n-z.
  constexpr uint8_t kAltLetter[26] = {
      0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
      0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
  };
  if (c >= 'a' && c <= 'z')
    return kAltLetter[c - 'a'];
  if (c >= 'A' && c <= 'Z')
    return kAltLetter[c - 'A'];
  if (c >= '1' && c <= '9')
    return uint8_t(kAlt1 + (c - '1'));
  if (c == '0')
    return kAlt0;
  if (c == '-')
    return kAltMinus;
  if (c == '=')
    return kAltEquals;
  return 0;
}

} // namespace scan

} // namespace platform
