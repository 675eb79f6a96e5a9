// Command T. The name is cleaned as file-section names are, so it never leaves the section.
#include "host/type_file.h"

#include "core/services.h"
#include "host/caller.h"
#include "host/files_bbs.h"

namespace host {

namespace {

constexpr int kNameLength = 12;

bool endsWith(const std::string &s, const std::string &tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

bool typeRefused(const std::string &name) {
  static const char *const kControlFiles[] = {"QKPASSWD.BBS", "QK.LOG",    "USER.CTL",
                                              "MESSAGE.CTL",  "QKNET.LOG", "QK.CNF"};
  if (name.empty())
    return true;
  for (const char *f : kControlFiles)
    if (name == f)
      return true;
  if (name.rfind("ANSWER", 0) == 0 && name.find(".BBS") != std::string::npos)
    return true;
  // Keyed files, their indexes and the batch files of doors are no reading for callers either.
  for (const char *ext : {".CTL", ".IDX", ".NDX", ".BAT"})
    if (endsWith(name, ext))
      return true;
  return name[0] == '.' || name[0] == '-';
}

int typeFile(Caller &caller, core::Services &services) {
  std::string typed;
  if (!caller.takeStacked(typed, kNameLength))
    if (int st = caller.ask("$\rEnter filename: ", typed, kNameLength))
      return st;
  const std::string name = cleanName(typed);
  if (typeRefused(name))
    return STATUS_OK;
  platform::DosFs &fs = services.fs();
  platform::FileInfo info;
  if (fs.isLink(name) || !fs.stat(name, info) || !info.regular)
    return STATUS_OK; // a device, a directory, or a link that may lead out of the section
  const bool wasRestricted = caller.restricted;
  caller.restricted = true;
  int st = caller.showFile(name, 0, false);
  caller.restricted = wasRestricted;
  if (st == STATUS_STOPPED)
    st = STATUS_OK;
  if (st)
    return st;
  caller.status = STATUS_OK;
  caller.pressReturn();
  return caller.status;
}

} // namespace host
