// Lookups over the code page 437 glyph table. The reverse direction is a sorted copy of the table
// built once, so that converting typed or imported text costs a binary search per character.
#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/cp437_table.h"

namespace platform {

namespace {

using ReverseEntry = std::pair<char32_t, uint8_t>;

const std::array<ReverseEntry, 256> &reverseTable() {
  static const std::array<ReverseEntry, 256> table = [] {
    std::array<ReverseEntry, 256> t{};
    for (int b = 0; b < 256; ++b)
      t[b] = {kCp437ToUnicode[b], uint8_t(b)};
    // 00h and 20h share the blank; the stable sort keeps 00h first, and ASCII never reaches
    // the table anyway.
    std::stable_sort(t.begin(), t.end(), [](const ReverseEntry &a, const ReverseEntry &b) {
      return a.first < b.first;
    });
    return t;
  }();
  return table;
}

} // namespace

char32_t cp437ToUnicode(uint8_t byte) {
  return kCp437ToUnicode[byte];
}

int unicodeToCp437(char32_t cp) {
  if (cp < 0x80)
    return int(cp);
  const auto &t = reverseTable();
  auto it = std::lower_bound(t.begin(), t.end(), cp,
                             [](const ReverseEntry &e, char32_t v) { return e.first < v; });
  if (it == t.end() || it->first != cp)
    return -1;
  return it->second;
}

} // namespace platform
