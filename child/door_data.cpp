// QKDOOR.DAT and the state code. The flags line is written with every field held to its
// columns' width (a digit is 0 or 1, a counter fits one character), so that a reader taking
// columns can never be thrown off by a value out of range.
#include "child/door_data.h"

#include <algorithm>
#include <cstdio>

#include "core/services.h"
#include "platform/dos_fs.h"

namespace child {

namespace {

int digit(bool b) {
  return b ? 1 : 0;
}
char plus32(int v) {
  return char(std::clamp(v, 0, 223) + 32);
}
long clampL(long v, long hi) {
  return std::clamp(v, 0L, hi);
}
int clampI(int v, int hi) {
  return std::clamp(v, 0, hi);
}

// A field of the flags line; what the line does not hold reads as zero.
char at(const std::string &s, size_t col) {
  return col < s.size() ? s[col] : '\0';
}
bool flagAt(const std::string &s, size_t col) {
  return at(s, col) - '0' == 1;
}
int minus32At(const std::string &s, size_t col) {
  char c = at(s, col);
  return uint8_t(c) >= 32 ? uint8_t(c) - 32 : 0;
}
long numberAt(const std::string &s, size_t col, size_t width) {
  long v = 0;
  for (size_t i = col; i < col + width && i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9')
      break;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

std::string oneLine(std::string s) {
  std::replace(s.begin(), s.end(), '\r', ' ');
  std::replace(s.begin(), s.end(), '\n', ' ');
  return s;
}

int toInt(const std::string &s) {
  long v = 0;
  size_t i = 0;
  bool negative = !s.empty() && s[0] == '-';
  if (negative)
    i = 1;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9' && v < 100000000; ++i)
    v = v * 10 + (s[i] - '0');
  return int(negative ? -v : v);
}

} // namespace

std::string formatFlags(const DoorFlags &f) {
  char buf[128];
  std::snprintf(
      buf, sizeof buf,
      "%c%d%d%d%d%d%d%d%d%d%d%c%c%08ld %08ld %d%d%d%d%d%d%d%d%d%d%d%c%c%04d %d%03d %03d "
      "%03d %03d",
      f.accessLevel >= 32 ? f.accessLevel : ' ', digit(f.ansi), digit(f.noPrivateMessages),
      digit(f.netMail), digit(f.privateArea), digit(f.readOnlyArea), digit(f.offHook),
      digit(f.terminateAfterCaller), digit(f.online), digit(f.quiet), digit(f.stripBit7),
      plus32(f.counter1), plus32(f.counter2), clampL(f.bytesSent, 99999999),
      clampL(f.bytesReceived, 99999999), digit(f.nonStop), digit(f.switchE), digit(f.switchD),
      digit(f.switchL), digit(f.switchS), digit(f.restartExit), digit(f.newCaller),
      digit(f.optionS), digit(f.pagedSysop), digit(f.mailCheckOff), digit(f.mailCheckDefault),
      plus32(f.classCode), plus32(f.counter3), clampI(f.alarmPitch, 9999),
      clampI(f.ringBackMode, 9), clampI(f.ringBackLow, 999), clampI(f.ringBackHigh, 999),
      clampI(f.ringsToAnswer, 999), clampI(f.inactivityLimit, 999));
  return buf;
}

DoorFlags parseFlags(const std::string &s) {
  DoorFlags f;
  f.accessLevel = at(s, 0) ? at(s, 0) : ' ';
  bool *first[] = {&f.ansi,    &f.noPrivateMessages,    &f.netMail, &f.privateArea, &f.readOnlyArea,
                   &f.offHook, &f.terminateAfterCaller, &f.online,  &f.quiet,       &f.stripBit7};
  for (size_t i = 0; i < std::size(first); ++i)
    *first[i] = flagAt(s, 1 + i);
  f.counter1 = minus32At(s, 11);
  f.counter2 = minus32At(s, 12);
  f.bytesSent = numberAt(s, 13, 8);
  f.bytesReceived = numberAt(s, 22, 8);
  bool *second[] = {&f.nonStop,    &f.switchE,      &f.switchD,         &f.switchL,
                    &f.switchS,    &f.restartExit,  &f.newCaller,       &f.optionS,
                    &f.pagedSysop, &f.mailCheckOff, &f.mailCheckDefault};
  for (size_t i = 0; i < std::size(second); ++i)
    *second[i] = flagAt(s, 31 + i);
  f.classCode = minus32At(s, 42);
  f.counter3 = minus32At(s, 43);
  f.alarmPitch = int(numberAt(s, 44, 4));
  f.ringBackMode = int(numberAt(s, 49, 1));
  f.ringBackLow = int(numberAt(s, 50, 3));
  f.ringBackHigh = int(numberAt(s, 54, 3));
  f.ringsToAnswer = int(numberAt(s, 58, 3));
  f.inactivityLimit = int(numberAt(s, 62, 3));
  return f;
}

std::string formatDoorData(const DoorData &d) {
  std::string lines[] = {d.commandLine,
                         d.upSince,
                         d.cityState,
                         d.callerName,
                         d.logonTime,
                         d.allowance,
                         d.connectTime,
                         d.sessionDate,
                         std::to_string(d.hostCalls),
                         std::to_string(d.crashMailRuns),
                         std::to_string(d.statusCounter),
                         d.messageDirectory,
                         d.fileDirectory,
                         d.uploadDirectory,
                         d.authorisations};
  std::string out;
  for (const std::string &line : lines)
    out += oneLine(line) + "\r\n";
  for (const std::string &line : d.terminalTexts)
    out += oneLine(line) + "\r\n";
  out += formatFlags(d.flags) + "\r\n";
  return out;
}

bool writeDoorData(core::Services &services, const std::string &path, const DoorData &data) {
  auto file = services.createFile(path);
  if (!file)
    return false;
  std::string text = formatDoorData(data);
  bool ok = file->write(text.data(), text.size()) == long(text.size());
  if (!ok)
    services.reportCannot("write " + path);
  return services.closeFile(std::move(file), path) == 0 && ok;
}

std::vector<std::string> splitFields(const std::string &line, size_t fields) {
  std::vector<std::string> out;
  size_t from = 0;
  while (out.size() + 1 < fields) {
    size_t comma = line.find(',', from);
    if (comma == std::string::npos)
      break;
    out.push_back(line.substr(from, comma - from));
    from = comma + 1;
  }
  out.push_back(line.substr(from));
  return out;
}

long decimalField(const std::string &text) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
    return -1;
  return std::stol(text);
}

std::optional<DoorData> readDoorData(core::Services &services, const std::string &path) {
  if (!services.fs().exists(path))
    return std::nullopt;
  auto reader = services.openTextShared(path);
  if (!reader)
    return std::nullopt;
  std::string lines[25];
  for (std::string &line : lines)
    if (!reader->readLine(line, kDoorLineMax))
      break;
  DoorData d;
  std::string *text[] = {&d.commandLine, &d.upSince,   &d.cityState,   &d.callerName,
                         &d.logonTime,   &d.allowance, &d.connectTime, &d.sessionDate};
  for (size_t i = 0; i < std::size(text); ++i)
    *text[i] = lines[i];
  d.hostCalls = toInt(lines[8]);
  d.crashMailRuns = toInt(lines[9]);
  d.statusCounter = toInt(lines[10]);
  d.messageDirectory = lines[11];
  d.fileDirectory = lines[12];
  d.uploadDirectory = lines[13];
  d.authorisations = lines[14];
  for (size_t i = 0; i < d.terminalTexts.size(); ++i)
    d.terminalTexts[i] = lines[15 + i];
  d.flags = parseFlags(lines[24]);
  return d;
}

std::string formatStateCode(const StateCode &c) {
  std::string s(6, 'A');
  s[0] = c.hostMode ? 'X' : 'o';
  s[1] = char('A' + digit(c.cableMode));
  s[2] = char('A' + digit(c.logPrinter));
  s[3] = char('A' + std::clamp(c.kind, 0, 25));
  s[4] = char('A' + std::clamp(c.captureState, 0, 25));
  s[5] = char('A' + digit(c.callerOnline));
  return s;
}

StateCode parseStateCode(const std::string &letters) {
  auto value = [&](size_t i) {
    int v = i < letters.size() ? letters[i] - 'A' : 0;
    return std::clamp(v, 0, 25);
  };
  StateCode c;
  c.hostMode = !letters.empty() && letters[0] == 'X';
  c.cableMode = value(1) != 0;
  c.logPrinter = value(2) != 0;
  c.kind = value(3);
  c.captureState = value(4);
  c.callerOnline = value(5) != 0;
  return c;
}

} // namespace child
