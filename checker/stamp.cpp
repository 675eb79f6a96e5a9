// The stamp tool's work, on whole files held in memory. The checker's file is written back in
// place (only the table's bytes), so that its permissions and identity stay as the linker left
// them.
#include "checker/stamp.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "checker/stamp_block.h"

namespace checker {

namespace {

// Loads the file into memory in one go; nullopt with error set means it could not be loaded, while
// an empty file gives an empty vector.
std::optional<std::vector<uint8_t>> readWhole(const std::string &file, std::string &error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot open " + file;
    return std::nullopt;
  }
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = "cannot read " + file;
    return std::nullopt;
  }
  return bytes;
}

// Two zero-padded halves of four digits, as the checker prints them: DEBB20E3h becomes
// "DEBB-20E3".
std::string hex(uint32_t v) {
  char s[16];
  std::snprintf(s, sizeof s, "%04X-%04X", unsigned(v >> 16), unsigned(v & 0xFFFF));
  return s;
}

std::string upper(std::string_view s) {
  std::string u(s);
  // The cast matters because toupper is undefined for negative values other than EOF, which a
  // plain char may hold.
  for (char &c : u)
    c = char(std::toupper((unsigned char)c));
  return u;
}

} // namespace

// Returns the marker's offset only when it occurs exactly once, since with two matches there is no
// telling which one to use.
std::optional<size_t> findUniqueMarker(std::span<const uint8_t> bytes, std::string_view marker,
                                       std::string &error) {
  auto equal = [](uint8_t b, char c) { return b == uint8_t(c); };
  auto first = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end(), equal);
  if (first == bytes.end()) {
    error = "marker \"" + std::string(marker) + "\" not found";
    return std::nullopt;
  }
  // Searching again from one byte past the first match also catches a second copy that overlaps
  // it.
  auto second = std::search(first + 1, bytes.end(), marker.begin(), marker.end(), equal);
  if (second != bytes.end()) {
    error = "marker \"" + std::string(marker) + "\" occurs more than once";
    return std::nullopt;
  }
  return size_t(first - bytes.begin());
}

std::optional<Regions> programRegions(std::span<const uint8_t> bytes, std::string &error) {
  std::string_view marker{QKCK_STAMP_BLOCK_MARKER, kStampMarkerBytes};
  std::string why;
  auto at = findUniqueMarker(bytes, marker, why);
  if (!at) {
    // Tells the two failures apart by the message text, so this phrase must stay in step with the
    // wording in findUniqueMarker.
    if (why.find("more than once") != std::string::npos) {
      error = why;
      return std::nullopt;
    }
    return Regions{}; // no reserved block: nothing masked
  }
  // Checked before the casts below, which would otherwise cut a large offset down to its low 32
  // bits.
  if (*at + kStampBlockBytes > 0xFFFFFFFFu) {
    error = "reserved block lies beyond a 32-bit offset";
    return std::nullopt;
  }
  // Region A starts right after the marker and region B is the byte after its seven: with a at
  // 1000, b is 1007.
  uint32_t a = uint32_t(*at + kStampMarkerBytes);
  return Regions{a, a + uint32_t(kRegionABytes)};
}

// Case is ignored and ".EXE" is optional, so "qk1501a" gives 3. Index 0, the checker itself, is a
// valid result, so test the optional and not the number.
std::optional<size_t> entryForName(std::string_view name) {
  std::string wanted = upper(name);
  for (size_t i = 0; i < kEntryCount; ++i) {
    std::string_view full = kEntryNames[i];
    std::string_view stem = full.substr(0, full.size() - 4); // every table name ends ".EXE"
    if (wanted == full || wanted == stem)
      return i;
  }
  return std::nullopt;
}

// Works on an in-memory image and touches the file only at the end, so an earlier error leaves it
// unchanged. Each run rewrites all records, so a deliverable left out loses any value stamped
// before.
StampResult stampChecker(const std::string &checkerFile,
                         const std::vector<Deliverable> &deliverables) {
  StampResult result;
  auto self = readWhole(checkerFile, result.error);
  if (!self)
    return result;
  std::string why;
  auto tableAt = findUniqueMarker(*self, kTableMarker, why);
  if (!tableAt) {
    result.error = checkerFile + ": table " + why;
    return result;
  }
  // The first test keeps the span taken below inside the image; the second lets offsets within the
  // table fit in 32 bits.
  if (*tableAt + kTableBytes > self->size() || *tableAt + kTableBytes > 0xFFFFFFFFu) {
    result.error = checkerFile + ": table cut short or beyond a 32-bit offset";
    return result;
  }

  Table table{}; // files not given keep zero offsets and 0000-0000, which no file passes
  for (const Deliverable &d : deliverables) {
    if (d.entry == 0 || d.entry >= kEntryCount) {
      result.error = "the checker's own entry is stamped from the checker itself";
      return result;
    }
    auto bytes = readWhole(d.file, result.error);
    if (!bytes)
      return result;
    auto regions = programRegions(*bytes, why);
    if (!regions) {
      result.error = d.file + ": " + why;
      return result;
    }
    MemorySource source(*bytes);
    uint32_t value = fileChecksum(source, *regions);
    table[d.entry] = {regions->a, regions->b, uint16_t(value >> 16), uint16_t(value)};
    std::string where = regions->a == kNoRegion ? "no reserved block, nothing masked"
                                                : "regions at " + std::to_string(regions->a) +
                                                      " and " + std::to_string(regions->b);
    result.notes.push_back(std::string(kEntryNames[d.entry]) + " = " + d.file + ": " + hex(value) +
                           " (" + where + ")");
  }

  // Everything else in the table is final before the checker's own value is taken.
  table[0] = selfRegions(uint32_t(*tableAt));
  // A view into the image, not a copy: encoding through it changes the bytes that the checksum
  // then reads.
  std::span<uint8_t, kTableBytes> tableBytes(self->data() + *tableAt, kTableBytes);
  encodeTable(table, tableBytes);
  MemorySource source(*self);
  // Masks bytes 24 to 30 and byte 31 from the table's start, which are the expected words and
  // spare bytes of record 0. The second encoding changes only the expected words, so the value
  // still holds afterwards.
  uint32_t value = fileChecksum(source, {table[0].regionA, table[0].regionB});
  table[0].expectedHigh = uint16_t(value >> 16);
  table[0].expectedLow = uint16_t(value);
  encodeTable(table, tableBytes);

  // Opening for both input and output keeps the existing contents; output alone would truncate the
  // file. A failed open also shows up in the test after the flush.
  std::fstream out(checkerFile, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(std::streamoff(*tableAt));
  out.write(reinterpret_cast<const char *>(tableBytes.data()), std::streamsize(kTableBytes));
  out.flush();
  if (!out) {
    result.error = "cannot write " + checkerFile;
    return result;
  }
  result.notes.insert(result.notes.begin(), std::string(kEntryNames[0]) + " = " + checkerFile +
                                                ": " + hex(value) + " (table at " +
                                                std::to_string(*tableAt) + ")");
  result.ok = true;
  return result;
}

// Reads the table back from the file on disk, with error set when the file, its single marker or
// the full table length is missing.
std::optional<Table> readStampedTable(const std::string &checkerFile, std::string &error) {
  auto self = readWhole(checkerFile, error);
  if (!self)
    return std::nullopt;
  auto at = findUniqueMarker(*self, kTableMarker, error);
  if (!at)
    return std::nullopt;
  if (*at + kTableBytes > self->size()) {
    error = "table cut short";
    return std::nullopt;
  }
  return decodeTable(std::span<const uint8_t, kTableBytes>(self->data() + *at, kTableBytes));
}

} // namespace checker
