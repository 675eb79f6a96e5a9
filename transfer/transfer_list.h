// Turning a file pattern typed by the user ("*.TXT;README B?.DOC", "UP\*.*") into the
// TransferList of one send. It is only ever a pattern for DosFs::find: it never
// reaches a shell, so quotes, "$(...)" or ";" in it are names and separators, nothing more.
#pragma once

#include <cstdint>
#include <string>

#include "transfer/protocol.h"

namespace platform {
class DosFs;
}

namespace transfer {

struct Expansion {
  int count = 0;     // files added
  int64_t bytes = 0; // their total size
};

// Semicolons count as blanks; the parts are split at blanks; the directory part of the first
// (up to its last "\", "/" or ":") becomes the list's prefix, and every part is looked up in
// that directory, case-insensitively with DOS wildcards. Plain and read-only files are added,
// each selected; directories, hidden and system files are not, nor a name already listed.
// In host mode names the receiver refuses are left out too. The list is appended to.
Expansion expandFileSpec(platform::DosFs &fs, const std::string &spec, TransferList &list,
                         bool hostMode = false);

// Sort the list by name (case-insensitively, as DOS names compare).
void sortByName(TransferList &list);

} // namespace transfer
