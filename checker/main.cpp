// qkck1501: checks the program files in the current directory against the table that the build
// stamped into this very file. The table's bytes are read through a volatile view so that the
// compiler cannot fold the unstamped zeros into the comparisons.
#include <iostream>

#include "checker/check_table.h"
#include "checker/checker.h"
#include "platform/posix/plain_terminal.h"
#include "platform/posix/posix_dos_fs.h"

// Filled in after linking by qkck_stamp, which finds it by its marker. It must stay in the
// initialised data of the file: the non-zero marker keeps it out of the zero-filled section.
[[gnu::used]] volatile unsigned char qkckTable[checker::kTableBytes] = QKCK_TABLE_MARKER;

namespace {

checker::Table loadTable() {
  checker::TableBytes bytes;
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = qkckTable[i];
  return checker::decodeTable(bytes);
}

} // namespace

int main() {
  // A terminal is a character device; so is /dev/null, where the clear sequence does no harm. A
  // pipe or a file gets none, so that the output stays plain text.
  platform::PosixDosFs fs; // in the current directory
  checker::CheckerRun run{std::cin, std::cout, fs, loadTable(),
                          platform::standardOutputIsCharacterDevice()};
  checker::runChecker(run);
  return 0;
}
