// Small text helpers used all over the program. Case changes are ASCII only, as DOS did them:
// code page 437 letters above 127 keep their case (the C library's would follow the locale).
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

namespace core {

inline char upper(char c) {
  return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}
inline char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}
inline std::string upper(std::string_view s) {
  std::string out(s);
  for (char &c : out)
    c = upper(c);
  return out;
}
inline std::string lower(std::string_view s) {
  std::string out(s);
  for (char &c : out)
    c = lower(c);
  return out;
}

// Without the leading and trailing characters found in blanks (spaces unless told).
inline std::string trimmed(std::string_view s, std::string_view blanks = " ") {
  const size_t from = s.find_first_not_of(blanks);
  if (from == std::string_view::npos)
    return {};
  return std::string(s.substr(from, s.find_last_not_of(blanks) - from + 1));
}

// printf into a string of whatever length the text needs.
std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string vformat(const char *fmt, va_list args);

} // namespace core
