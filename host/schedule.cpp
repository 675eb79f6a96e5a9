// Reading SCHEDULE.BBS and choosing the next event. Events are taken in file order: the first
// one still ahead today (or whose window holds the present time) is chosen; when none is left
// today, the first whose time has passed is tomorrow's. Only lines that start with a time of day
// are events; any other line is kept for the display and does nothing.
#include "host/schedule.h"

#include <cctype>
#include <cstdlib>

namespace host {

namespace {

bool isDigit(char c) {
  return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// "HH:MM" as minutes of the day; a blank first digit counts as "0".
int minutesOf(const std::string &hhmm) {
  auto digit = [&](size_t i) { return i < hhmm.size() && isDigit(hhmm[i]) ? hhmm[i] - '0' : 0; };
  return (digit(0) * 10 + digit(1)) * 60 + digit(3) * 10 + digit(4);
}

std::string hhmm(int hour, int minute) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d:%02d", hour % 100, minute % 100);
  return buf;
}

// A time at `at` with a one-digit hour ("1:00") gets its leading "0".
void padHour(std::string &s, size_t at) {
  if (at + 1 < s.size() && isDigit(s[at]) && s[at + 1] == ':')
    s.insert(at, 1, '0');
}

bool isWindow(const std::string &line) {
  return line.size() > 5 && line[5] == '-';
}

// "HH:MM" at `at`, hours 00-23 and minutes 00-59.
bool isTime(const std::string &s, size_t at) {
  if (s.size() < at + 5 || s[at + 2] != ':')
    return false;
  for (size_t i : {at, at + 1, at + 3, at + 4})
    if (!isDigit(s[i]))
      return false;
  return (s[at] - '0') * 10 + (s[at + 1] - '0') < 24 && s[at + 3] < '6';
}

// An event line in its fixed form with a time (and a window's end) that a clock can show; any
// other line that starts with a digit is a typing error, kept for the display and never run.
bool isEvent(const std::string &line) {
  return isTime(line, 0) && (!isWindow(line) || isTime(line, 6));
}

} // namespace

EventCommand parseEventCommand(const std::string &command) {
  EventCommand c;
  c.text = command;
  auto numberAfter = [&](size_t n) {
    return command.size() > n ? std::atol(command.c_str() + n) : 0L;
  };
  if (command.compare(0, 4, "QUIT") == 0) {
    c.kind = EventCommand::Kind::Quit;
    c.number = numberAfter(4);
  } else if (command.compare(0, 7, "OUTCALL") == 0) {
    c.kind = EventCommand::Kind::Outcall;
    c.number = numberAfter(7);
  }
  return c;
}

std::string Schedule::normalizeEvent(const std::string &line) {
  std::string s = line;
  padHour(s, 0);
  size_t after = 5;
  if (isWindow(s)) {
    padHour(s, 6);
    after = 11;
  }
  if (s.size() <= after)
    return s;
  size_t rest = after;
  while (rest < s.size() &&
         (isDigit(s[rest]) || s[rest] == ' ' || s[rest] == ':' || s[rest] == '\t'))
    ++rest;
  return s.substr(0, after) + " " + s.substr(rest);
}

void Schedule::parse(const std::string &text) {
  lines_.clear();
  officeFrom_ = "01:00";
  officeTo_ = "24:59";
  ownNet_ = 0;
  size_t i = 0;
  while (i < text.size()) {
    size_t end = text.find_first_of("\r\n", i);
    if (end == std::string::npos)
      end = text.size();
    std::string line = text.substr(i, end - i);
    i = end + 1;
    if (line.size() > kMaxLine)
      line.resize(kMaxLine);
    for (char &c : line)
      c = char(std::toupper(static_cast<unsigned char>(c)));
    if (line.empty() || line[0] == ';' || line.size() < 5)
      continue;
    if (isDigit(line[0])) {
      lines_.push_back(normalizeEvent(line));
      continue;
    }
    if (line[1] == 'E') {
      ownNet_ = std::atoi(line.substr(4, 4).c_str());
    } else if (line[1] == 'F' && line.size() > 7) {
      const size_t dash = line.find('-', 7);
      officeFrom_ = line.substr(7, std::min<size_t>(dash == std::string::npos ? 5 : dash - 7, 5));
      if (dash != std::string::npos)
        officeTo_ = line.substr(dash + 1, 5);
    }
    lines_.push_back(line);
  }
}

Schedule::Next Schedule::nextEvent(int hour, int minute,
                                   const std::function<bool(const std::string &)> &spent) const {
  const std::string now = hhmm(hour, minute);
  const int nowMinutes = minutesOf(now);
  auto chosen = [](const std::string &line, int minutes) {
    Next n;
    n.minutes = minutes;
    n.start = line.substr(0, 5);
    n.command = line.substr(std::min(line.size(), size_t(isWindow(line) ? 12 : 6)), kMaxCommand);
    n.line = line;
    return n;
  };
  for (const std::string &line : lines_) {
    if (!isEvent(line))
      continue;
    const std::string start = line.substr(0, 5);
    if (isWindow(line)) {
      // Inside its window the event is due, also in a window across midnight (23:00-01:00
      // at 00:30).
      const std::string end = line.substr(6, 5);
      const bool inside = start <= end ? (start <= now && now < end) : (now >= start || now < end);
      if (inside && !(spent && spent(line)))
        return chosen(line, 0);
    }
    const int d = minutesOf(start) - nowMinutes;
    if (d > 0 || (d == 0 && !(spent && spent(line))))
      return chosen(line, d);
  }
  for (const std::string &line : lines_) {
    if (isEvent(line) && line.substr(0, 5) <= now)
      return chosen(line, 1440 - (nowMinutes - minutesOf(line.substr(0, 5))));
  }
  return {};
}

} // namespace host
