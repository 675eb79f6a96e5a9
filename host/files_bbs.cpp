// FILES.BBS lines and the names and texts that come from callers.
#include "host/files_bbs.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace host {

// Turns caller-typed names, texts and dates into what the file sections store and compare;
// filesLine builds on filesKilobytes and storedText, while cutoffDate and dosDateKey yield keys on
// one scale, so they compare as plain integers.
std::string cleanName(const std::string &typed) {
  std::string s;
  for (char c : typed)
    if (static_cast<unsigned char>(c) >= 32 && c != 127)
      s += c;
  // "C:\A\x.txt" leaves "x.txt"; a name ending in a separator leaves an empty string.
  const size_t cut = s.find_last_of("/:\\");
  if (cut != std::string::npos)
    s = s.substr(cut + 1);
  for (char &c : s)
    c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

int filesKilobytes(uint64_t bytes) {
  // Rounds to nearest: 1499 bytes give 1, 1500 give 2. The cap keeps the count to seven digits.
  const uint64_t kb = (bytes + 500) / 1000;
  return kb < 1 ? 1 : kb > 9999999 ? 9999999 : int(kb);
}

std::string storedText(const std::string &typed, size_t maxLength) {
  std::string s = typed.substr(0, maxLength);
  for (char &c : s)
    if (static_cast<unsigned char>(c) < 32 || c == 127)
      c = ' ';
  return s;
}

std::string filesLine(const std::string &name, uint64_t bytes, const std::string &date,
                      const std::string &description) {
  char head[64];
  std::snprintf(head, sizeof head, "%-12s%4d ", name.substr(0, 12).c_str(), filesKilobytes(bytes));
  return head + date + " " + storedText(description, 53) + "\n";
}

std::optional<int> cutoffDate(const std::string &typed) {
  int m = 0, d = 0, y = 0;
  char tail = 0;
  // The trailing %c makes the count 4 when anything follows the year, so "12-30-26x" is refused.
  if (std::sscanf(typed.c_str(), "%d-%d-%d%c", &m, &d, &y, &tail) != 3)
    return std::nullopt;
  if (m < 1 || m > 12 || d < 1 || d > 31 || y < 0)
    return std::nullopt;
  if (y >= 1900)
    y -= 1900;
  else if (y < 80)
    y += 100; // two digits below 80 are this century's: "12-30-26" is 2026, not 1926

  // "12-30-26" has y = 126 here and gives 461230.
  return (y - 80) * 10000 + m * 100 + d;
}

int dosDateKey(uint16_t dosDate) {
  return (dosDate >> 9) * 10000 + ((dosDate >> 5) & 15) * 100 + (dosDate & 31);
}

} // namespace host
