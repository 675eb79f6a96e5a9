// The file pattern expander. Each part is looked up where the list will open it (the prefix
// directory), so a second part without a directory cannot name a file in one place and have it
// opened from another.
#include "transfer/transfer_list.h"

#include <algorithm>
#include <sstream>

#include "core/text.h"
#include "platform/dos_fs.h"
#include "transfer/received_names.h"

namespace transfer {

namespace {

using core::upper;

bool sameName(const std::string &a, const std::string &b) {
  return upper(a) == upper(b);
}

size_t directoryEnd(const std::string &part) {
  size_t cut = part.find_last_of("\\/:");
  return cut == std::string::npos ? 0 : cut + 1;
}

} // namespace

Expansion expandFileSpec(platform::DosFs &fs, const std::string &spec, TransferList &list,
                         bool hostMode) {
  Expansion out;
  std::string text = spec;
  std::replace(text.begin(), text.end(), ';', ' ');
  std::istringstream words(text);
  std::string part;
  bool first = true;
  while (words >> part) {
    if (first) {
      list.prefix = part.substr(0, directoryEnd(part));
      first = false;
    }
    const std::string pattern = list.prefix + part.substr(directoryEnd(part));
    for (const platform::FileInfo &f : fs.find(pattern)) {
      if (f.attrib & (platform::kDirectory | platform::kHidden | platform::kSystem))
        continue;
      if (hostMode && isRefusedName(fs, list.prefix + f.name))
        continue;
      bool listed = std::any_of(list.files.begin(), list.files.end(),
                                [&](const TransferEntry &e) { return sameName(e.name, f.name); });
      if (listed)
        continue;
      list.files.push_back({f.name, 1});
      ++out.count;
      out.bytes += int64_t(f.size);
    }
  }
  return out;
}

void sortByName(TransferList &list) {
  std::stable_sort(list.files.begin(), list.files.end(),
                   [](const TransferEntry &a, const TransferEntry &b) {
                     return upper(a.name) < upper(b.name);
                   });
}

} // namespace transfer
