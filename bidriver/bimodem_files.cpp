// The layouts of TWOWAY.BBS, BIMODEM.CFG and BIMODEM.PTH. Bytes are taken as unsigned, so code
// page 437 letters above 127 stay inside a token; only 32 and below separate.
#include "bidriver/bimodem_files.h"

#include <algorithm>

namespace bidriver {

namespace {

bool isSeparator(char c) {
  return static_cast<unsigned char>(c) <= 32;
}

} // namespace

Twoway parseTwoway(std::string_view bytes) {
  Twoway t;
  size_t index = 0;
  size_t i = 0;
  while (i < bytes.size()) {
    if (isSeparator(bytes[i])) {
      ++i;
      continue;
    }
    size_t start = i;
    while (i < bytes.size() && !isSeparator(bytes[i]))
      ++i;
    std::string_view token = bytes.substr(start, i - start);
    size_t cap = index == 0 ? kModeMax : kPathMax;
    std::string cut(token.substr(0, std::min(token.size(), cap)));
    switch (index) {
    case 0:
      t.modeToken = std::move(cut);
      break;
    case 1:
      t.sendPath = std::move(cut);
      break;
    case 2:
      t.recvPath = std::move(cut);
      break;
    default:
      t.files.push_back(std::move(cut));
      break;
    }
    ++index;
  }
  return t;
}

std::string modeWord(const Twoway &t) {
  return t.modeToken.substr(0, 4);
}

int transferMinutes(const Twoway &t) {
  std::string word = modeWord(t);
  if (word == "TERM")
    return kTermMinutes;
  if (word != "HOST")
    return kOtherMinutes;
  // The number starts at the sixth character: "HOST:45". It is read as atoi would, but a
  // hostile length can neither overflow nor wrap the two time bytes.
  std::string_view rest;
  if (t.modeToken.size() > 5)
    rest = std::string_view(t.modeToken).substr(5);
  size_t i = 0;
  bool negative = false;
  if (i < rest.size() && (rest[i] == '-' || rest[i] == '+'))
    negative = rest[i++] == '-';
  long value = 0;
  for (; i < rest.size() && rest[i] >= '0' && rest[i] <= '9'; ++i)
    value = std::min<long>(value * 10 + (rest[i] - '0'), kMaxMinutes);
  if (negative)
    return 0;
  return static_cast<int>(value);
}

std::array<uint8_t, 4> timeBytes(int minutes) {
  minutes = std::clamp(minutes, 0, kMaxMinutes);
  return {0, 0, static_cast<uint8_t>(minutes % 60), static_cast<uint8_t>(minutes / 60)};
}

std::string padField(std::string_view text, size_t width) {
  std::string field(text.substr(0, std::min(text.size(), width)));
  field.resize(width, ' ');
  return field;
}

std::string pthRecord(std::string_view file) {
  std::string record = "U       ";
  record += padField(file, kPathMax);
  record.resize(kPthRecordSize, ' ');
  return record;
}

std::string normaliseBipath(std::string path) {
  if (path.empty() || (path.back() != '\\' && path.back() != '/'))
    path += '\\';
  return path;
}

std::string logLine(const std::string &bipath) {
  return "L " + bipath + "BIMODEM.LOG\r\n";
}

} // namespace bidriver
