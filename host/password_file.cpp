// Reading the password file. Words are separated by blanks; a bracketed word may leave its later
// items out ("[1:00]" sets only the session limit); a one-digit hour gets its leading zero.
#include "host/password_file.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

#include "core/text.h"

namespace host {

// Turns the lines of the password file into PasswordLine records and answers small questions about
// their fields. parsePasswordFile() hands each line to parsePasswordLine(), which fills the record
// by word position and leaves the defaults of PasswordLine where a word or bracket item is absent.
// The limits and the authorisation list stay text in the record; limitMinutes() and
// permissionsOf() turn such text into minutes and permission bits. trashcanMatches() works apart
// from these, on one line of refused names.
const AuthCode kAuthCodes[14] = {
    {"SY", "SYSOP Access", kSysop},
    {"SH", "DOS Shell", kShell},
    {"DR", "DOORs", kDoors},
    {"UP", "UPLOAD", kUpload},
    {"DN", "DOWNLOAD", kDownload},
    {"PR", "Private Mail", kPrivateMail},
    {"CH", "Change Directory", kChangeDir},
    {"FA", "NetMail File Attach", kFileAttach},
    {"FR", "NetMail File Req", kFileRequest},
    {"MS", "Message Services", kMessages},
    {"NE", "Message Entry _NOT_", kNoEntry},
    {"KL", "Killing Messages", kKill},
    {"NL", "File List _NOT_", kNoList},
    {"DX", "DX Delivery", kDx},
};

namespace {

using core::upper;

std::string padHour(std::string t) {
  if (t.size() >= 2 && std::isdigit(static_cast<unsigned char>(t[0])) && t[1] == ':')
    t.insert(0, 1, '0');
  return t.substr(0, 5);
}

} // namespace

// Codes are looked for anywhere in the text, in either case, so their order does not matter:
// "dn,up" gives kDownload and kUpload, 16 + 8 = 24.
uint16_t permissionsOf(const std::string &list) {
  const std::string l = upper(list);
  uint16_t p = 0;
  for (const AuthCode &a : kAuthCodes)
    if (l.find(a.code) != std::string::npos)
      p |= a.permission;
  return p;
}

// The minutes may exceed 59: "99:60" gives 99 * 60 + 60 = 6000. Text without a colon counts as
// hours, so "2" gives 120.
int limitMinutes(const std::string &hhmm) {
  const size_t colon = hhmm.find(':');
  const int h = std::atoi(hhmm.c_str());
  const int m = colon == std::string::npos ? 0 : std::atoi(hhmm.c_str() + colon + 1);
  return h * 60 + m;
}

std::optional<PasswordLine> parsePasswordLine(const std::string &raw) {
  std::string line = raw;
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
    line.pop_back();
  if (line.size() < 3)
    return std::nullopt;
  PasswordLine p;
  p.level = line[0];
  p.classLetter = line[1] == '\t' ? ' ' : line[1];
  std::istringstream words(line.substr(2));
  std::string w;
  if (!(words >> w))
    return std::nullopt;
  if (w[0] == '[') {
    // A bracket that is never closed runs to the end of its word. An empty item keeps its default:
    // "[1:00,,2:00]" sets the session limit to 01:00 and the daily minutes to 02:00, and leaves
    // 1000 calls.
    std::string inside =
        w.substr(1, w.find(']') == std::string::npos ? std::string::npos : w.find(']') - 1);
    std::vector<std::string> items;
    std::string item;
    std::istringstream parts(inside);
    while (std::getline(parts, item, ','))
      items.push_back(item);
    if (items.size() > 0 && !items[0].empty())
      p.sessionLimit = padHour(items[0]);
    if (items.size() > 1 && !items[1].empty())
      p.dailyCalls = std::atoi(items[1].c_str());
    if (items.size() > 2 && !items[2].empty())
      p.dailyMinutes = padHour(items[2]);
    if (items.size() > 3)
      p.uploadPath = items[3];
    if (!(words >> w))
      return std::nullopt;
  }
  p.password = upper(w).substr(0, 20);
  if (words >> w)
    p.authList = upper(w);
  if (words >> w)
    p.firstName = upper(w);
  if (words >> w)
    p.lastName = upper(w);
  if (words >> w)
    p.callBack = w;
  return p;
}

std::vector<PasswordLine> parsePasswordFile(const std::string &text) {
  std::vector<PasswordLine> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (auto p = parsePasswordLine(line))
      out.push_back(*p);
  return out;
}

bool trashcanMatches(const std::string &raw, const std::string &firstName,
                     const std::string &lastName) {
  std::string line = raw;
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' '))
    line.pop_back();
  // Without this test a blank line would match a caller whose first or last name is empty, since
  // both lengths would be 0.
  if (line.empty())
    return false;
  auto matches = [&](const std::string &name) {
    const std::string n = upper(name);
    if (n.size() != line.size())
      return false;
    for (size_t i = 0; i < n.size(); ++i)
      if (line[i] != '?' && upper(std::string(1, line[i]))[0] != n[i])
        return false;
    return true;
  };
  return matches(firstName) || matches(lastName);
}

} // namespace host
