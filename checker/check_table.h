// The checker's table of program files: their names, in the order they are offered, and the
// stamped bytes that hold each file's two masked regions and its expected check value. The
// bytes sit in the checker's own executable behind a 16-byte marker so that the stamp tool can
// find and fill them after linking; every number in them is little-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// The marker, as a literal so that the table's initializer can hold it without a second copy
// of it appearing elsewhere in the checker's file.
#define QKCK_TABLE_MARKER "@QKCK1501-TABLE@"

namespace checker {

inline constexpr size_t kEntryCount = 8;

// The names as the distribution knows them; the checker itself comes first.
inline constexpr std::array<std::string_view, kEntryCount> kEntryNames = {
    "QKCK1501.EXE", "QK1501.EXE",  "QKO1501.EXE",  "QK1501A.EXE",
    "QKO1501A.EXE", "QKF1501.EXE", "QKOF1501.EXE", "QK1501V.EXE"};

struct TableEntry {
  uint32_t regionA = 0;
  uint32_t regionB = 0;
  uint16_t expectedHigh = 0;
  uint16_t expectedLow = 0;
  bool operator==(const TableEntry &) const = default;
};

using Table = std::array<TableEntry, kEntryCount>;

// Layout: the marker, then one 16-byte record per entry: region A offset (4), region B offset
// (4), expected high word (2), expected low word (2), 4 spare bytes. The checker's own record
// points its region A at its expected words and the first three spare bytes, and its region B
// at the last spare byte, so that stamping its own value does not change its own check value.
inline constexpr std::string_view kTableMarker{QKCK_TABLE_MARKER, 16};
inline constexpr size_t kMarkerBytes = 16;
inline constexpr size_t kRecordBytes = 16;
inline constexpr size_t kTableBytes = kMarkerBytes + kEntryCount * kRecordBytes;
inline constexpr size_t kExpectedOffset = 8; // within a record
inline constexpr size_t kLastSpareOffset = 15;
static_assert(sizeof(QKCK_TABLE_MARKER) - 1 == kMarkerBytes);

using TableBytes = std::array<uint8_t, kTableBytes>;

Table decodeTable(std::span<const uint8_t, kTableBytes> bytes);
// Writes the records; the marker is left as it is.
void encodeTable(const Table &table, std::span<uint8_t, kTableBytes> bytes);

// Where the checker's own regions lie when its table starts at tableOffset in its file.
TableEntry selfRegions(uint32_t tableOffset);

} // namespace checker
