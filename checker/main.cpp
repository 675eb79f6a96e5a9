// qkck1501: checks the program files in the current directory against the table that the build
// stamped into this very file. The table's bytes are read through a volatile view so that the
// compiler cannot fold the unstamped zeros into the comparisons.
#include <filesystem>
#include <iostream>
#include <system_error>

#include "checker/check_table.h"
#include "checker/checker.h"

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

// A terminal is a character device; so is /dev/null, where the clear sequence does no harm. A
// pipe or a file gets none, so that the output stays plain text.
bool outputIsTerminal() {
  std::error_code ec;
  return std::filesystem::is_character_file("/dev/stdout", ec);
}

} // namespace

int main() {
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::current_path(ec);
  if (ec)
    dir = ".";
  checker::CheckerRun run{std::cin, std::cout, dir, loadTable(), outputIsTerminal()};
  checker::runChecker(run);
  return 0;
}
