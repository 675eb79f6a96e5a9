// Directories are compared as canonical Linux paths, so "C:\QK", "/qk/" and a link to it are one
// place; a directory that does not exist yet compares by the path it would have.
#include "transfer/received_names.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "core/services.h"
#include "core/settings.h"
#include "core/text.h"
#include "platform/dos_fs.h"

namespace transfer {

namespace {

using core::upper;

// Judges a received file's path in two steps. The fixed tables refuse a name in whatever directory
// it lands; the program's own file names are refused only where the directory, made canonical,
// equals one noted by the ReceivedNames constructor. Names are compared in upper case. The noted
// directories are resolved once, at construction, while the path under test is resolved at each
// call, so a change of current directory in between affects only the latter.
std::string namePart(const std::string &path) {
  size_t cut = path.find_last_of("/\\:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Keeps the closing separator, so "C:RUN.BAT" gives "C:" and not a bare letter. A plain name gives
// an empty string, which canonical() reads as the current directory.
std::string directoryPart(const std::string &path) {
  size_t cut = path.find_last_of("/\\:");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

} // namespace

bool isRefusedName(const std::string &path) {
  const std::string up = upper(namePart(path));
  for (const char *r : kRefusedNames)
    if (up == r)
      return true;
  for (const RefusedStem &r : kRefusedStems) {
    const size_t stem = std::string_view(r.stem).size();
    // The extension is sought from the end of the stem onward and need not come last:
    // "ANSWER1.BBS.TXT" matches as well.
    if (up.rfind(r.stem, 0) == 0 && up.find(r.extension, stem) != std::string::npos)
      return true;
  }
  // Cut at the first dot, so "con.tar.gz" is tested as "CON", while "CONSOLE.TXT" passes this test
  // because the whole base must be equal.
  const std::string base = up.substr(0, up.find('.'));
  for (const char *d : kDosDevices)
    if (base == d)
      return true;
  return false;
}

bool isRefusedName(platform::DosFs &fs, const std::string &path) {
  if (isRefusedName(path))
    return true;
  // Reached only when the name itself passes. A path that cannot be opened is not refused here,
  // which lets a new file through.
  auto f = fs.open(path, platform::OpenMode::Read);
  return f && f->isCharacterDevice();
}

// The entries of bareNames must already be upper case, since only name is converted here.
bool isProgramFileName(const std::string &name, const std::vector<std::string> &bareNames) {
  const std::string up = upper(namePart(name));
  static const char *const kOwnFiles[] = {"DOOR.EXE", "QK1501A.EXE", "QKDOOR.DAT", "CISB.COM",
                                          "QK.CNF"};
  for (const char *own : kOwnFiles)
    if (up == own)
      return true;
  // The last dot decides, so "GAME.V2.BAT" counts as a BAT file. The bare names are compared only
  // when there is no dot at all.
  const size_t dot = up.rfind('.');
  if (dot == std::string::npos)
    return std::find(bareNames.begin(), bareNames.end(), up) != bareNames.end();
  static const char *const kOwnExtensions[] = {"BAT", "KEY", "MAC", "DIR", "SCR", "BBS",
                                               "CBS", "CTL", "IDX", "NDX", "BAK"};
  const std::string ext = up.substr(dot + 1);
  for (const char *own : kOwnExtensions)
    if (ext == own)
      return true;
  return false;
}

ReceivedNames::ReceivedNames(core::Services &services, const core::Settings &settings)
    : fs_(&services.fs()) {
  // The empty string stands for the current directory. Settings that lead to the same place are
  // noted once.
  for (const std::string &dir :
       {services.homeDirectory, std::string(), settings.UP, settings.DP, settings.SP}) {
    std::string c = canonical(dir);
    if (std::find(directories_.begin(), directories_.end(), c) == directories_.end())
      directories_.push_back(c);
  }
  bareNames_.push_back("CISB");
  for (const core::ExternalProtocol &e : settings.E) {
    if (!e.used())
      continue;
    bareNames_.push_back(upper(e.batCode + "TX"));
    bareNames_.push_back(upper(e.batCode + "RX"));
  }
}

std::string ReceivedNames::canonical(const std::string &dosDirectory) const {
  std::string out = fs_->canonicalPath(dosDirectory.empty() ? "." : dosDirectory);
  // Trailing slashes go so that equal directories compare equal as strings; the size test leaves
  // the root "/" intact.
  while (out.size() > 1 && out.back() == '/')
    out.pop_back();
  return out;
}

bool ReceivedNames::refused(const std::string &path) const {
  if (isRefusedName(path))
    return true;
  if (!isProgramFileName(path, bareNames_))
    return false;
  // "C:\DL\RUN.BAT" is refused only if C:\DL is a noted directory; elsewhere a program file name
  // is accepted.
  const std::string where = canonical(directoryPart(path));
  return std::find(directories_.begin(), directories_.end(), where) != directories_.end();
}

std::string refusedNameText(const std::string &name) {
  return "Refused name " + name;
}

} // namespace transfer
