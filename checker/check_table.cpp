// Reading and writing the table's records, byte by byte so that the layout does not depend on
// the host's byte order or on structure padding.
#include "checker/check_table.h"

namespace checker {

namespace {

uint32_t get32(const uint8_t *p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t get16(const uint8_t *p) {
  return uint16_t(p[0] | p[1] << 8);
}
void put32(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    p[i] = uint8_t(v >> (8 * i));
}
void put16(uint8_t *p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

} // namespace

Table decodeTable(std::span<const uint8_t, kTableBytes> bytes) {
  Table table;
  for (size_t i = 0; i < kEntryCount; ++i) {
    const uint8_t *r = bytes.data() + kMarkerBytes + i * kRecordBytes;
    table[i] = {get32(r), get32(r + 4), get16(r + 8), get16(r + 10)};
  }
  return table;
}

void encodeTable(const Table &table, std::span<uint8_t, kTableBytes> bytes) {
  for (size_t i = 0; i < kEntryCount; ++i) {
    uint8_t *r = bytes.data() + kMarkerBytes + i * kRecordBytes;
    put32(r, table[i].regionA);
    put32(r + 4, table[i].regionB);
    put16(r + 8, table[i].expectedHigh);
    put16(r + 10, table[i].expectedLow);
  }
}

TableEntry selfRegions(uint32_t tableOffset) {
  TableEntry e;
  e.regionA = tableOffset + uint32_t(kMarkerBytes + kExpectedOffset);
  e.regionB = tableOffset + uint32_t(kMarkerBytes + kLastSpareOffset);
  return e;
}

} // namespace checker
