// Check values. The tables are the bit-serial registers run over each byte value; starting the
// 32-bit table form from the register after four zero bytes gives the same result as feeding
// the four zero bytes after the data, so both forms agree for either start.
#include "transfer/check_values.h"

#include <array>

namespace transfer {

namespace {

constexpr std::array<uint16_t, 256> makeCrc16Table() {
  std::array<uint16_t, 256> t{};
  for (int i = 0; i < 256; ++i) {
    uint16_t c = static_cast<uint16_t>(i << 8);
    for (int b = 0; b < 8; ++b)
      c = static_cast<uint16_t>(c & 0x8000 ? (c << 1) ^ 0x1021 : c << 1);
    t[size_t(i)] = c;
  }
  return t;
}

constexpr std::array<uint32_t, 256> makeCrc32Table() {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int b = 0; b < 8; ++b)
      c = c & 1 ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    t[i] = c;
  }
  return t;
}

constexpr auto kCrc16Table = makeCrc16Table();

// Two bytes a step: the first byte's entry shifted through the second byte's step. The table is
// linear, so the two lookups are independent and the loop runs about twice as fast.
constexpr std::array<uint16_t, 256> makeCrc16PairTable() {
  std::array<uint16_t, 256> t{};
  for (size_t i = 0; i < 256; ++i) {
    uint16_t e = kCrc16Table[i];
    t[i] = static_cast<uint16_t>(((e & 0xff) << 8) ^ kCrc16Table[e >> 8]);
  }
  return t;
}

constexpr auto kCrc16PairTable = makeCrc16PairTable();
constexpr auto kCrc32Table = makeCrc32Table();

// The serial register fed one byte, least significant bit first, entering at bit 31.
uint32_t crc32SerialByte(uint32_t reg, uint8_t byte) {
  for (int b = 0; b < 8; ++b) {
    bool out = reg & 1;
    reg = (reg >> 1) | (uint32_t((byte >> b) & 1) << 31);
    if (out)
      reg ^= 0xEDB88320u;
  }
  return reg;
}

uint32_t onesStart() {
  uint32_t r = 0xFFFFFFFFu;
  for (int i = 0; i < 4; ++i)
    r = crc32SerialByte(r, 0);
  return r;
}

const uint32_t kOnesStart = onesStart();

} // namespace

uint8_t checksum8(const uint8_t *data, size_t n) {
  unsigned sum = 0;
  for (size_t i = 0; i < n; ++i)
    sum += data[i];
  return static_cast<uint8_t>(sum);
}

uint16_t crc16(const uint8_t *data, size_t n, uint16_t crc) {
  size_t i = 0;
  for (; i + 1 < n; i += 2)
    crc = static_cast<uint16_t>(kCrc16PairTable[((crc >> 8) ^ data[i]) & 0xff] ^
                                kCrc16Table[(crc ^ data[i + 1]) & 0xff]);
  if (i < n)
    crc = static_cast<uint16_t>((crc << 8) ^ kCrc16Table[((crc >> 8) ^ data[i]) & 0xff]);
  return crc;
}

uint32_t crc32Value(const uint8_t *data, size_t n, bool fromOnes) {
  uint32_t crc = fromOnes ? kOnesStart : 0;
  for (size_t i = 0; i < n; ++i)
    crc = kCrc32Table[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
  return crc;
}

uint16_t crc16Serial(const uint8_t *data, size_t n) {
  uint16_t reg = 0;
  auto feed = [&](uint8_t byte) {
    for (int b = 7; b >= 0; --b) {
      bool out = reg & 0x8000;
      reg = static_cast<uint16_t>((reg << 1) | ((byte >> b) & 1));
      if (out)
        reg ^= 0x1021;
    }
  };
  for (size_t i = 0; i < n; ++i)
    feed(data[i]);
  feed(0);
  feed(0);
  return reg;
}

uint32_t crc32Serial(const uint8_t *data, size_t n, uint32_t start) {
  uint32_t reg = start;
  for (size_t i = 0; i < n; ++i)
    reg = crc32SerialByte(reg, data[i]);
  for (int i = 0; i < 4; ++i)
    reg = crc32SerialByte(reg, 0);
  return reg;
}

} // namespace transfer
