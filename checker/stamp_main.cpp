// qkck_stamp: writes the expected check values of the built program files into the checker's
// table. The build runs it after linking qkck1501; a packager runs it again after replacing any
// of the files:
//   qkck_stamp CHECKER [NAME=FILE]...
// NAME is a table name ("QK1501.EXE", or "qk1501"). Entries not named are cleared.
#include <iostream>
#include <string>
#include <vector>

#include "checker/stamp.h"

namespace {

int usage() {
  std::cerr << "usage: qkck_stamp CHECKER [NAME=FILE]...\n"
               "  CHECKER  the qkck1501 executable to stamp in place\n"
               "  NAME     a program file of its table:";
  for (size_t i = 1; i < checker::kEntryCount; ++i)
    std::cerr << ' ' << checker::kEntryNames[i];
  std::cerr << "\n  FILE     the built file that the name stands for\n";
  return 2;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 2)
    return usage();
  std::vector<checker::Deliverable> deliverables;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    size_t eq = arg.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == arg.size())
      return usage();
    auto entry = checker::entryForName(arg.substr(0, eq));
    if (!entry || *entry == 0) {
      std::cerr << "qkck_stamp: " << arg.substr(0, eq) << " is not a program file of the table\n";
      return usage();
    }
    deliverables.push_back({*entry, arg.substr(eq + 1)});
  }
  checker::StampResult result = checker::stampChecker(argv[1], deliverables);
  if (!result.ok) {
    std::cerr << "qkck_stamp: " << result.error << "\n";
    return 1;
  }
  for (const std::string &note : result.notes)
    std::cout << "qkck_stamp: " << note << "\n";
  return 0;
}
