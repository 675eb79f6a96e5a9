// The password file QKPASSWD.BBS: one line each for a password (level, class letter, optional
// [session,calls,minutes,upload path], password, authorisation list, optionally the one caller's
// first and last name and a call-back number), or with the word CLASS in the password's place,
// the limits of every caller of that level. Also the refused-names file TRASHCAN.BBS and the
// authorisation codes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

// The session's permissions, one bit per authorisation code.
enum Permission : uint16_t {
  kSysop = 1 << 0,
  kShell = 1 << 1,
  kDoors = 1 << 2,
  kUpload = 1 << 3,
  kDownload = 1 << 4,
  kPrivateMail = 1 << 5,
  kChangeDir = 1 << 6,
  kFileAttach = 1 << 7,
  kFileRequest = 1 << 8,
  kMessages = 1 << 9,
  kNoEntry = 1 << 10,
  kKill = 1 << 11,
  kNoList = 1 << 12,
  kDx = 1 << 13,
};
struct AuthCode {
  const char *code;
  const char *name; // as the statistics command shows it
  Permission permission;
};
extern const AuthCode kAuthCodes[14];
// The permissions an authorisation list ("DN,UP,PR") switches on.
uint16_t permissionsOf(const std::string &list);

struct PasswordLine {
  char level = ' ';
  char classLetter = ' ';
  std::string sessionLimit = "99:60"; // HH:MM
  int dailyCalls = 1000;
  std::string dailyMinutes = "24:00"; // 1440 minutes
  std::string uploadPath;
  std::string password; // upper case, at most 20 characters; "CLASS" for a class line
  std::string authList = "DN,UP,PR";
  std::string firstName, lastName; // upper case; empty: a line for any caller who knows it
  std::string callBack;
  bool isClass() const { return password == "CLASS"; }
  bool forOneCaller() const { return !firstName.empty(); }
};

std::optional<PasswordLine> parsePasswordLine(const std::string &line);
std::vector<PasswordLine> parsePasswordFile(const std::string &text);
// Minutes of an HH:MM limit.
int limitMinutes(const std::string &hhmm);

// Whether a TRASHCAN.BBS line refuses a caller: it equals his first or his last name over its
// whole length, "?" standing for any one character.
bool trashcanMatches(const std::string &line, const std::string &firstName,
                     const std::string &lastName);

} // namespace host
