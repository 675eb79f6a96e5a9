// The names command T refuses.
#include "host/type_file.h"

namespace host {

namespace {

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

} // namespace host
