// Reading the area lists. Lines are read up to 260 characters; an empty line is an area open to
// every caller with no path.
#include "host/area_list.h"

#include "core/text.h"

namespace host {

namespace {

// Turns the text of an area list into the numbered areas one caller sees. visibleAreas cuts the
// text into lines, parseAreaLine splits each line into its columns, and visibleTo decides whether
// the caller gets it; areaName later builds the prompt text from the result. Nothing is kept
// between calls.
constexpr size_t kMaxLine = 260;
constexpr size_t kMaxName = 82;

using core::upper;

} // namespace

// The columns are taken strictly left to right, with i at the first unread character. "*=b ~$/mail
// Staff" gives restricted, Only with level 'B', netMail, privateOnly, path "/mail" and description
// "Staff".
AreaLine parseAreaLine(const std::string &text) {
  AreaLine a;
  const std::string line = text.substr(0, kMaxLine);
  size_t i = 0;
  if (i < line.size() && line[i] == '*') {
    a.restricted = true;
    ++i;
  }
  if (i < line.size()) {
    if (line[i] == '=' && i + 1 < line.size()) {
      a.access = AreaLine::Access::Only;
      a.level = upper(line[i + 1]);
      i += 2;
    } else if (line[i] != ' ' && line[i] != '\t') {
      // A line with no level must begin with a blank: "MAIL x" would read as level 'M' and path
      // "AIL".
      a.access = AreaLine::Access::UpTo;
      a.level = upper(line[i]);
      ++i;
    }
  }
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
    ++i;
  for (; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '~')
      a.netMail = true;
    else if (c == '^')
      a.noPrivate = true;
    else if (c == '$')
      a.privateOnly = true;
    else if (c == '<')
      a.readOnly = true;
    else
      break;
  }
  const size_t end = line.find_first_of(" \t", i);
  a.path = line.substr(i, end == std::string::npos ? std::string::npos : end - i);
  if (end != std::string::npos) {
    const size_t d = line.find_first_not_of(" \t", end);
    if (d != std::string::npos)
      a.description = line.substr(d);
  }
  return a;
}

bool visibleTo(const AreaLine &area, char callerLevel, bool sysop) {
  if (sysop)
    return true;
  const char level = upper(callerLevel);
  switch (area.access) {
  case AreaLine::Access::Everyone:
    return true;
  case AreaLine::Access::UpTo:
    // Levels compare as characters: 'A' passes an area marked 'C', 'D' does not.
    return level <= area.level;
  case AreaLine::Access::Only:
    return level == area.level;
  }
  return false;
}

std::vector<Area> visibleAreas(const std::string &listText, char callerLevel, bool sysop) {
  std::vector<Area> out;
  size_t i = 0;
  int number = 0;
  while (i < listText.size()) {
    size_t end = listText.find('\n', i);
    if (end == std::string::npos)
      end = listText.size();
    std::string line = listText.substr(i, end - i);
    // Without a final newline this lands past the end and stops the loop; with one, no extra empty
    // area follows.
    i = end + 1;
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    AreaLine a = parseAreaLine(line);
    // The number rises only for visible areas, so it is not the line's position in the list.
    if (visibleTo(a, callerLevel, sysop))
      out.push_back({++number, std::move(a)});
  }
  return out;
}

std::string areaName(const Area &area) {
  const std::string &d = area.line.description;
  std::string name = !d.empty() && d[0] == '[' ? d : "#" + std::to_string(area.number) + " - " + d;
  // The cut counts the "#n - " prefix too.
  return name.substr(0, kMaxName);
}

} // namespace host
