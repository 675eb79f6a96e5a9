// The parts of the DOS file model that need no operating system: the date and time words of a
// directory entry and 8.3 wildcard matching. A name is split at its last dot into a base and an
// extension, and each part of the pattern is matched against the same part of the name, the way
// find-first compares its blank-padded 11-character template.
#include "platform/dos_fs.h"

#include <algorithm>
#include <string_view>

namespace platform {

uint16_t dosDate(int year, int month, int day) {
  // A directory entry holds years 1980-2107; older Linux times show as the first day DOS knows.
  if (year < 1980)
    return (1 << 5) | 1;
  year = std::min(year, 2107);
  return static_cast<uint16_t>(((year - 1980) << 9) | ((month & 0x0f) << 5) | (day & 0x1f));
}

uint16_t dosTime(int hour, int minute, int second) {
  return static_cast<uint16_t>(((hour & 0x1f) << 11) | ((minute & 0x3f) << 5) |
                               ((second / 2) & 0x1f));
}

namespace {

char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// One part (base or extension). "*" takes the rest of the part; "?" takes one character, or
// nothing once the name's part has run out (a blank in the padded template).
bool matchPart(std::string_view pattern, std::string_view name) {
  size_t j = 0;
  for (char p : pattern) {
    if (p == '*')
      return true;
    if (p == '?') {
      if (j < name.size())
        ++j;
      continue;
    }
    if (j >= name.size() || lower(p) != lower(name[j]))
      return false;
    ++j;
  }
  return j == name.size();
}

void splitName(std::string_view s, std::string_view &base, std::string_view &ext) {
  size_t dot = s.rfind('.');
  if (dot == std::string_view::npos) {
    base = s;
    ext = {};
  } else {
    base = s.substr(0, dot);
    ext = s.substr(dot + 1);
  }
}

} // namespace

bool matchDosPattern(const std::string &pattern, const std::string &name) {
  if (pattern.empty())
    return false;
  std::string_view pb, pe, nb, ne;
  splitName(pattern, pb, pe);
  splitName(name, nb, ne);
  return matchPart(pb, nb) && matchPart(pe, ne);
}

} // namespace platform
