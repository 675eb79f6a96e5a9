// The lists of message areas (QKMDIR.BBS) and file sections (QKDIR.BBS): one area a line, an
// optional "*" for a restricted area, the access column (blank: every caller; a level letter
// and a blank: callers of that level or one that sorts before it; "=" and a letter: that level
// only), attribute characters before the path ("~" net mail, "^" no private messages, "$"
// private area, "<" read-only), the path and the description. Areas a caller may not see are
// neither shown nor numbered.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace host {

struct AreaLine {
  enum class Access { Everyone, UpTo, Only };
  bool restricted = false;
  Access access = Access::Everyone;
  char level = ' ';
  bool netMail = false, noPrivate = false, privateOnly = false, readOnly = false;
  std::string path;
  std::string description;
};

AreaLine parseAreaLine(const std::string &line);
bool visibleTo(const AreaLine &area, char callerLevel, bool sysop);

struct Area {
  int number = 0; // 1-based among the lines this caller sees
  AreaLine line;
};
// The areas of a list that a caller sees, numbered.
std::vector<Area> visibleAreas(const std::string &listText, char callerLevel, bool sysop);
// An area's name for the prompts: "#n - description", or the description alone when it starts
// with "[", cut to 82 characters.
std::string areaName(const Area &area);

} // namespace host
