// Each code gives one item; an item that would take the line past 257 characters ends it.
#include "host/variable_line.h"

#include <cctype>
#include <cstdio>

#include "core/text.h"

namespace host {

namespace {

constexpr size_t kMaxLine = 257;

bool isDigit(char c) {
  return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// One or two digits at i; i moves past them.
int number(const std::string &s, size_t &i) {
  int n = 0;
  for (int k = 0; k < 2 && i < s.size() && isDigit(s[i]); ++k, ++i)
    n = n * 10 + (s[i] - '0');
  return n;
}

using core::trimmed;

} // namespace

std::string variableLine(const std::string &codes, const CallerValues &v) {
  std::string out;
  int width = -1; // a "W" waiting for its item
  size_t i = 0;
  while (i < codes.size()) {
    const char c = char(std::toupper(static_cast<unsigned char>(codes[i++])));
    std::string item;
    auto more = [&](char second) {
      if (i < codes.size() && std::toupper(static_cast<unsigned char>(codes[i])) == second) {
        ++i;
        return true;
      }
      return false;
    };
    if (c == '"') {
      const size_t end = codes.find('"', i);
      item = codes.substr(i, end == std::string::npos ? std::string::npos : end - i);
      i = end == std::string::npos ? codes.size() : end + 1;
    } else if (isDigit(c)) {
      --i;
      item.assign(size_t(number(codes, i)), ' ');
    } else {
      switch (c) {
      case 'C':
        item = std::to_string(v.callerNumber);
        break;
      case 'D':
        item = trimmed(v.date);
        break;
      case 'F':
        item = v.name.substr(0, v.name.find(' '));
        break;
      case 'H':
        item = v.city;
        break;
      case 'L':
        item = std::to_string(v.minutesLeft);
        break;
      case 'M':
        item = v.messageArea;
        break;
      case 'N':
        item = v.name;
        break;
      case 'R':
        item = std::to_string(more('F') ? v.filesUp : v.kbUp);
        break;
      case 'S':
        item = v.fileSection;
        break;
      case 'T': {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%d:%02d", v.hour, v.minute);
        item = buf;
        break;
      }
      case 'W':
        width = number(codes, i);
        continue;
      case 'X':
        item = std::to_string(more('F') ? v.filesDown : v.kbDown);
        break;
      default:
        break; // an item of no characters
      }
    }
    if (width >= 0) {
      item.resize(size_t(width), ' ');
      width = -1;
    }
    if (out.size() + item.size() > kMaxLine)
      break;
    out += item;
  }
  return out;
}

} // namespace host
