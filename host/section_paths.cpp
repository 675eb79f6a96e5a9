// Download and upload paths of the file sections. The checks run on what the file system says
// (stat, the real path), never on the name alone, and the section's own directory is resolved
// the same way, so a section reached through a link still holds its files.
#include "host/section_paths.h"

#include <algorithm>
#include <cctype>

#include "transfer/received_names.h"

namespace host {
namespace {

std::string upper(std::string s) {
  for (char &c : s)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string trimSlashes(std::string s) {
  while (s.size() > 1 && s.back() == '/')
    s.pop_back();
  return s;
}

std::string extensionOf(const std::string &upperName) {
  const size_t dot = upperName.rfind('.');
  return dot == std::string::npos ? std::string() : upperName.substr(dot + 1);
}

bool hasPathOrControl(const std::string &name) {
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':')
      return true;
  return name == "." || name == "..";
}

std::string join(const std::string &dir, const std::string &name) {
  if (dir.empty())
    return name;
  const char last = dir.back();
  return (last == '/' || last == '\\' || last == ':') ? dir + name : dir + "/" + name;
}

} // namespace

bool isControlFileName(const std::string &name, const std::vector<std::string> &bareNames) {
  if (transfer::isRefusedName(name) || transfer::isProgramFileName(name, bareNames))
    return true;
  // Beyond what a far end may never write anywhere: the settings, logs and message texts.
  static const char *const kExtensions[] = {"CNF", "LOG", "MSG"};
  const std::string ext = extensionOf(upper(name));
  return std::any_of(std::begin(kExtensions), std::end(kExtensions),
                     [&](const char *e) { return ext == e; });
}

bool isExecutableName(const std::string &name) {
  // What DOS or this system would run; a section may offer such files, a caller never leaves
  // one.
  static const char *const kExtensions[] = {"EXE", "COM", "BAT", "CMD", "PIF", "BTM", "SH"};
  const std::string ext = extensionOf(upper(name));
  return std::any_of(std::begin(kExtensions), std::end(kExtensions),
                     [&](const char *e) { return ext == e; });
}

SectionPaths::SectionPaths(platform::DosFs &fs, std::vector<std::string> bareNames)
    : fs_(fs), bareNames_(std::move(bareNames)) {
  for (std::string &n : bareNames_)
    n = upper(n);
}

void SectionPaths::protect(const std::string &name) {
  platform::FileInfo info;
  if (fs_.stat(name, info))
    protected_.push_back(info);
}

bool SectionPaths::ownFile(const platform::FileInfo &info) const {
  return std::any_of(protected_.begin(), protected_.end(),
                     [&](const platform::FileInfo &p) { return p.sameFileAs(info); });
}

std::vector<OfferedFile> SectionPaths::downloads(const std::string &section,
                                                 const std::string &typed) {
  std::vector<OfferedFile> out;
  if (typed.empty() || hasPathOrControl(typed) || typed.find("..") != std::string::npos)
    return out;
  if (!fs_.isDirectory(section))
    return out;
  const std::string root = trimSlashes(fs_.canonicalPath(section));
  const std::string inside = root == "/" ? root : root + "/";
  for (const platform::FileInfo &entry : fs_.find(join(section, typed))) {
    if (entry.name.empty() || entry.name[0] == '.' || entry.name[0] == '-' ||
        isControlFileName(entry.name, bareNames_))
      continue;
    const std::string name = join(section, entry.name);
    platform::FileInfo info; // through links: what would be read
    if (!fs_.stat(name, info) || !info.regular || ownFile(info))
      continue;
    const std::string real = fs_.canonicalPath(name);
    if (real.compare(0, inside.size(), inside) != 0 || real.size() == inside.size())
      continue;
    // A link inside the section to a name the program keeps as its own is refused too.
    const std::string realName = real.substr(real.find_last_of('/') + 1);
    if (isControlFileName(realName, bareNames_))
      continue;
    info.name = entry.name;
    out.push_back({real, info});
  }
  return out;
}

UploadName SectionPaths::checkUpload(const std::string &name) const {
  if (name.empty())
    return UploadName::Empty;
  if (name.find_first_of("*?") != std::string::npos)
    return UploadName::Wildcard;
  if (hasPathOrControl(name) || name[0] == '.' || name[0] == '-' ||
      isControlFileName(name, bareNames_) || isExecutableName(name))
    return UploadName::Refused;
  return UploadName::Ok;
}

SectionPaths::Created SectionPaths::createUpload(const std::string &uploadDirectory,
                                                 const std::string &name) {
  Created c;
  c.name = checkUpload(name);
  if (c.name != UploadName::Ok)
    return c;
  const std::string dosName = join(uploadDirectory, name);
  // A link under the name, even one pointing nowhere, counts as taken: O_EXCL would refuse it
  // anyway, and the caller is told the name is in use rather than that the disk failed.
  if (fs_.isLink(dosName)) {
    c.exists = true;
    c.error = platform::doserr::kFileExists;
    return c;
  }
  c.path = fs_.hostPath(dosName);
  c.file = fs_.createNew(dosName);
  if (!c.file) {
    c.error = fs_.error();
    c.exists = c.error == platform::doserr::kFileExists;
  }
  return c;
}

} // namespace host
