// The user record's fields and the proper case of names and cities.
#include "host/user_record.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace host {

namespace {

bool isLetter(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

} // namespace

// Builds the result one character at a time, with upperNext carrying whether the next one starts a
// word. "JOHN  o. SMITH-JONES" becomes "John O. Smith-Jones", and "lisse,nl" becomes "Lisse, Nl".
std::string properCase(const std::string &text) {
  std::string s = text;
  for (char &c : s)
    if (static_cast<unsigned char>(c) < 32 || c == 127)
      c = ' ';
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos)
    return "";
  s = s.substr(first, s.find_last_not_of(' ') - first + 1);
  std::string out(1, char(std::toupper(static_cast<unsigned char>(s[0]))));
  bool upperNext = false;
  auto blank = [&]() {
    // Runs of blanks shrink to one. out already holds the first character, so back() is valid.
    if (out.back() != ' ')
      out += ' ';
    upperNext = true;
  };
  for (size_t i = 1; i < s.size(); ++i) {
    const char c = s[i];
    if (c == ' ') {
      blank();
      continue;
    }
    if (c == ',') {
      out += ',';
      blank();
      continue;
    }
    if (c == '.') {
      // An initial: the letter before is upper case unless it ends a longer word.
      if (!(out.size() >= 2 && isLetter(out[out.size() - 2])))
        out.back() = char(std::toupper(static_cast<unsigned char>(out.back())));
      out += '.';
      // A letter right after a dot is lowered at first and raised again only if a dot follows it:
      // "j.r." gives "J.R.", but "j.smith" gives "J.smith".
      upperNext = false;
      continue;
    }
    if (upperNext)
      out += char(std::toupper(static_cast<unsigned char>(c)));
    else if (c >= 'A' && c <= 'Z')
      out += char(c - 'A' + 'a');
    else
      out += c;
    upperNext = c == '-' || c == '_';
  }
  return out;
}

std::string UserRecord::text(Field f) const {
  const char *p = reinterpret_cast<const char *>(bytes.data() + f.offset);
  // The length is bounded by the field, so a text that fills it with no closing zero is still read
  // correctly.
  return std::string(p, strnlen(p, f.size));
}

void UserRecord::setText(Field f, const std::string &text, bool mayFill) {
  // Unless mayFill is set, the last byte stays zero: a field of 31 bytes takes at most 30
  // characters.
  const size_t n = std::min(text.size(), mayFill ? f.size : f.size - 1);
  // The whole field is cleared first, so no tail of a longer earlier text remains behind a shorter
  // one.
  std::fill_n(bytes.begin() + long(f.offset), f.size, 0);
  std::memcpy(bytes.data() + f.offset, text.data(), n);
}

uint16_t UserRecord::word(size_t offset) const {
  return uint16_t(bytes[offset] | bytes[offset + 1] << 8);
}

void UserRecord::setWord(size_t offset, uint16_t value) {
  bytes[offset] = uint8_t(value);
  bytes[offset + 1] = uint8_t(value >> 8);
}

int32_t UserRecord::callerNumber() const {
  uint32_t v = 0;
  // Stored low byte first, so the loop starts at the highest byte and shifts it up.
  for (int i = 3; i >= 0; --i)
    v = v << 8 | bytes[kCallerNumber + size_t(i)];
  return int32_t(v);
}

void UserRecord::setCallerNumber(int32_t n) {
  for (int i = 0; i < 4; ++i)
    bytes[kCallerNumber + size_t(i)] = uint8_t(uint32_t(n) >> (8 * i));
}

} // namespace host
