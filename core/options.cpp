// The command line: each argument copied (61 characters at most) and upper-cased, "-" and "/"
// alike, applied in order so that later options win. Numbers are read as atoi reads them;
// "$hhhh" as a hexadecimal word.
#include "core/options.h"

#include <algorithm>

namespace core {

namespace {

constexpr size_t kMaxArgLength = 61;
constexpr int kPitches[10] = {156, 208, 277, 370, 494, 660, 740, 831, 933, 1047};

long number(const std::string &s, size_t from = 0) {
  size_t i = from;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
    ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-'))
    negative = s[i++] == '-';
  unsigned long n = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
    n = (n * 10 + unsigned(s[i] - '0')) & 0xFFFFFFFFul;
  long v = long(int32_t(uint32_t(n)));
  return negative ? -v : v;
}

uint16_t hexWord(const std::string &s, size_t from) {
  uint32_t n = 0;
  for (size_t i = from; i < s.size(); ++i) {
    char c = s[i];
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0)
      break;
    n = (n << 4 | uint32_t(d)) & 0xFFFF;
  }
  return uint16_t(n);
}

std::string copyArg(const char *arg) {
  std::string s(arg ? arg : "");
  if (s.size() > kMaxArgLength)
    s.resize(kMaxArgLength);
  for (char &c : s)
    if (c >= 'a' && c <= 'z')
      c = char(c - 'a' + 'A');
  return s;
}

// -E: the launcher that ended this process put the line settings and state at positions 2..7.
void readRestart(Options &o) {
  o.restarted = true;
  auto arg = [&](size_t i) { return i < o.args.size() ? o.args[i] : std::string(); };
  if (o.args.size() > 2)
    o.restartSpeed = number(arg(2));
  if (o.args.size() > 3)
    o.restartParity = int(number(arg(3)));
  if (o.args.size() > 4)
    o.restartDataBits = int(number(arg(4)));
  if (o.args.size() > 5)
    o.restartStopBits = int(number(arg(5)));
  if (o.args.size() > 6) {
    std::string letters = arg(6).substr(0, 19);
    o.restartLetters.replace(0, letters.size(), letters);
  }
  if (o.args.size() > 7)
    o.restartConnectSpeed = number(arg(7));
  if (o.restartLetters[0] == 'X')
    o.openDirectoryAtStart = false; // host mode is re-entered
  // Cable mode and the log printer go on as they were before the door runner; cable mode
  // keeps the directory closed at start, as -C does.
  o.cableMode = o.restartLetter(2) == 1;
  if (o.cableMode)
    o.openDirectoryAtStart = false;
  o.logPrinter = o.restartLetter(3) == 1;
}

void applyV(Options &o, const std::string &a) {
  for (size_t i = 2; i < a.size(); ++i) {
    switch (a[i]) {
    case '-':
      o.restartOnEvent = false;
      break;
    case 'D':
      o.doorFlag = false;
      break;
    case 'E':
      o.noOverlay = false;
      break;
    case 'L':
      o.logonScript = false;
      break;
    case 'S':
      o.dosShellFlag = !o.dosShellFlag;
      break;
    default:
      break; // "/V:E": the colon means nothing
    }
  }
}

} // namespace

Options ParseOptions(int argc, const char *const *argv) {
  Options o;
  o.argCountGiven = argc;
  int count = std::min(std::max(argc, 0), Options::kMaxArgs);
  for (int i = 0; i < count; ++i)
    o.args.push_back(copyArg(argv[i]));

  for (size_t i = 1; i < o.args.size(); ++i) {
    const std::string &a = o.args[i];
    if (a.empty())
      continue;
    if (a[0] == '$') {
      uint16_t base = hexWord(a, 1);
      if (base != 0 && o.selectedPort >= 1 && o.selectedPort <= 4)
        o.portBase[size_t(o.selectedPort - 1)] = base;
      continue;
    }
    if (a[0] != '-' && a[0] != '/') {
      o.startupScript = a;
      continue;
    }
    char letter = a.size() > 1 ? a[1] : '\0';
    char next = a.size() > 2 ? a[2] : '\0';
    switch (letter) {
    case '1':
    case '2':
    case '3':
    case '4':
      o.selectedPort = letter - '0';
      break;
    case 'C':
      o.cableMode = true;
      o.openDirectoryAtStart = false;
      break;
    case 'D':
      o.keepDtr = true;
      break;
    case 'E':
      readRestart(o);
      i = std::max<size_t>(i, 7); // parsing goes on after position 7, never back before it
      break;
    case 'K':
      o.captureAtStart = true;
      break;
    case 'L':
      if (next >= '0' && next <= '9')
        o.alarmPitch = kPitches[next - '0'];
      break;
    case 'M':
      if (next == 'N')
        o.mailCheck1 = o.mailCheck2 = false;
      else
        o.mailCheck1 = true;
      break;
    case 'P':
      o.logPrinter = true;
      break;
    case 'Q':
      o.quiet = true;
      break;
    case 'R':
      if (next == 'B') {
        o.ringBack = true;
        o.ringBackFrom = int(number(a, 3));
        size_t comma = a.find(',', 3);
        o.ringBackTo = comma == std::string::npos ? 0 : int(number(a, comma + 1));
      } else {
        o.ringInterval = int(number(a, 2));
        if (o.ringInterval == 0)
          o.ringInterval = 2;
      }
      break;
    case 'S':
      o.pageWhileQuiet = true;
      break;
    case 'T':
      o.sysopTimeLimit = int(number(a, 2));
      break;
    case 'V':
      applyV(o, a);
      break;
    default:
      break; // unknown options are ignored
    }
  }
  return o;
}

} // namespace core
