// The built-in modem's command mode: the AT command line as it is typed (echo, editing, A/),
// each command on it, and the result codes in their verbal and numeric forms.
#include "platform/posix/modem_line.h"

#include <cctype>
#include <cstdio>

namespace platform {

namespace {

// Collects typed bytes into a line, runs its commands in turn and writes the answers into rx_, the
// same buffer that takes the echo. commandByte() edits the line and hands it to runCommandLine(),
// which calls runCommand() with a shared index until the text ends, a command fails or one sets
// stop. The settings a command changes apply at once, so ATV0 already gets its own answer as a
// number.
constexpr int kDefaultRegs[][2] = {{0, 0},  {1, 0}, {2, 43}, {3, 13},  {4, 10},  {5, 8},  {6, 2},
                                   {7, 50}, {8, 2}, {9, 6},  {10, 14}, {11, 95}, {12, 50}};

const char *resultText(ModemLine::Result r) {
  switch (r) {
  case ModemLine::kOk:
    return "OK";
  case ModemLine::kConnect:
    return "CONNECT";
  case ModemLine::kRing:
    return "RING";
  case ModemLine::kNoCarrier:
    return "NO CARRIER";
  case ModemLine::kError:
    return "ERROR";
  case ModemLine::kNoDialTone:
    return "NO DIAL TONE";
  case ModemLine::kBusy:
    return "BUSY";
  case ModemLine::kNoAnswer:
    return "NO ANSWER";
  case ModemLine::kConnectArq19200:
    return "CONNECT 19200/ARQ";
  }
  return "ERROR";
}

} // namespace

// ---- Command mode ----

void ModemLine::say(const std::string &text) {
  rx_ += text;
}

void ModemLine::result(Result r) {
  if (quiet_)
    return;
  if (verbose_) {
    say(std::string("\r\n") + resultText(r) + "\r\n");
  } else {
    say(std::to_string(int(r)) + "\r");
  }
}

// Registers without a row in the table end at 0; regs_ must have at least 13 entries.
void ModemLine::resetRegisters() {
  regs_.fill(0);
  for (const auto &r : kDefaultRegs)
    regs_[r[0]] = r[1];
  echo_ = true;
  verbose_ = true;
  quiet_ = false;
}

void ModemLine::commandByte(uint8_t b) {
  if (call_ == Call::Dialing) {
    // Any character from the terminal abandons a dial, as on a real modem.
    endCall(kNoCarrier);
    return;
  }
  // Echo comes before any handling, so the line end shows ahead of the result, and the line ATE0
  // is itself still echoed.
  if (echo_)
    rx_ += char(b);
  // The line end is tested before LF and NUL are dropped, so after S3=10 an LF ends the line.
  if (b == regs_[3]) {
    std::string line = std::move(line_);
    line_.clear();
    // An overlong line is not run in part: its tail was dropped, so it gets one ERROR and
    // lastLine_ stays as it was.
    if (lineOverflow_) {
      lineOverflow_ = false;
      result(kError);
      return;
    }
    runCommandLine(line);
    return;
  }
  if (b == regs_[5]) {
    if (!line_.empty())
      line_.pop_back();
    return;
  }
  if (b == '\n' || b == 0)
    return;
  if (b == '/' && line_.size() == 1 && std::toupper(uint8_t(line_[0])) == 'A') {
    line_.clear(); // A/ repeats the last command line at once
    runCommandLine(lastLine_);
    return;
  }
  if (line_.size() >= kMaxCommandLine) {
    lineOverflow_ = true;
    return;
  }
  line_ += char(b);
}

void ModemLine::runCommandLine(const std::string &raw) {
  // Whatever precedes "AT" is noise; a line without it is ignored, as a modem ignores it.
  size_t at = 0;
  while (at + 1 < raw.size() &&
         !(std::toupper(uint8_t(raw[at])) == 'A' && std::toupper(uint8_t(raw[at + 1])) == 'T'))
    ++at;
  if (at + 1 >= raw.size())
    return;
  // For A/ raw is lastLine_ itself; it already starts at AT, so at is 0 and the text stays the
  // same for the loop below.
  lastLine_ = raw.substr(at);
  std::string cmd;
  for (size_t i = at + 2; i < raw.size(); ++i) {
    if (raw[i] != ' ')
      cmd += raw[i];
  }
  size_t i = 0;
  bool stop = false;
  while (i < cmd.size() && !stop) {
    // Commands before a failing one keep their effect: ATE0B turns echo off, then answers ERROR.
    if (!runCommand(cmd, i, stop)) {
      result(kError);
      return;
    }
  }
  if (!stop)
    result(kOk);
}

// One command at cmd[i], advancing i. stop: the command produced its own result (or a call
// state change) and ends the line.
bool ModemLine::runCommand(const std::string &cmd, size_t &i, bool &stop) {
  const char c = char(std::toupper(uint8_t(cmd[i++])));
  // Reads at most four digits, so value stays within 9999; with no digits it is 0, which makes ATE
  // the same as ATE0.
  auto number = [&](int &value) {
    value = 0;
    size_t start = i;
    while (i < cmd.size() && std::isdigit(uint8_t(cmd[i])) && i - start < 4)
      value = value * 10 + (cmd[i++] - '0');
    return i > start;
  };
  int n = 0;
  switch (c) {
  case 'A':
    stop = true;
    answer();
    return true;
  case 'D':
    stop = true;
    // The failure wins over stop, because runCommandLine() checks the return value first: the line
    // gets ERROR.
    if (call_ == Call::Connected)
      return false;
    dial(cmd.substr(i));
    return true;
  case 'E':
    number(n);
    if (n > 1)
      return false;
    echo_ = n;
    return true;
  case 'V':
    number(n);
    if (n > 1)
      return false;
    verbose_ = n;
    return true;
  case 'Q':
    number(n);
    if (n > 1)
      return false;
    quiet_ = n;
    return true;
  case 'X':
    number(n);
    return n <= 4;
  case 'M':
  case 'L':
    number(n);
    return n <= 3;
  case 'H':
    number(n);
    if (n > 1)
      return false;
    if (call_ != Call::None)
      hangUp();
    offHook_ = n == 1;
    return true;
  case 'O':
    number(n);
    if (call_ != Call::Connected)
      return false;
    stop = true;
    online_ = true;
    plusCount_ = 0;
    lastByteMs_ = clock_.nowMs();
    result(kConnectArq19200);
    return true;
  case 'Z':
    number(n);
    if (call_ != Call::None)
      hangUp();
    offHook_ = false;
    resetRegisters();
    return true;
  case 'S': {
    int reg = 0;
    if (!number(reg) || reg >= int(regs_.size()) || i >= cmd.size())
      return false;
    if (cmd[i] == '?') {
      ++i;
      char text[8];
      std::snprintf(text, sizeof text, "%03d", regs_[reg]);
      say(verbose_ ? std::string("\r\n") + text + "\r\n" : std::string(text) + "\r\n");
      return true;
    }
    if (cmd[i++] != '=')
      return false;
    int value = 0;
    number(value);
    // commandByte() compares S3 and S5 with single bytes, so 255 is the ceiling. S7=45 stores 45;
    // S7= without digits stores 0.
    if (value > 255)
      return false;
    regs_[reg] = value;
    return true;
  }
  case '&': {
    if (i >= cmd.size())
      return false;
    const char what = char(std::toupper(uint8_t(cmd[i++])));
    number(n);
    if (what == 'F') {
      resetRegisters();
      return true;
    }
    // C, D, K and W are accepted with any number and change nothing.
    return what == 'C' || what == 'D' || what == 'K' || what == 'W';
  }
  default:
    return false;
  }
}

} // namespace platform
