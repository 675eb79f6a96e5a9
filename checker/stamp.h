// Filling the checker's table after the build: for each program file given, the offsets of its
// reserved block become its regions and its check value with them masked becomes its expected
// value; then the checker's own value is computed with its own regions masked and written into
// its region A, which is why writing it does not change it. Entries for files not given are
// cleared so that they fail rather than pass by accident.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "checker/check_table.h"
#include "checker/checksum.h"

namespace checker {

struct Deliverable {
  size_t entry = 0; // index into the table
  std::string file; // its path
};

struct StampResult {
  bool ok = false;
  std::string error;              // why it failed
  std::vector<std::string> notes; // one line per entry stamped
};

// The offset of the one occurrence of marker in bytes; nullopt with error set when it is
// missing or occurs more than once.
std::optional<size_t> findUniqueMarker(std::span<const uint8_t> bytes, std::string_view marker,
                                       std::string &error);

// The regions of a program file: its reserved block when it has one, else none (the whole file
// is checked). Fails when the block's marker occurs twice.
std::optional<Regions> programRegions(std::span<const uint8_t> bytes, std::string &error);

// The table entry index for a name given on the command line ("QK1501.EXE", "qk1501").
std::optional<size_t> entryForName(std::string_view name);

// Stamps the checker executable in place.
StampResult stampChecker(const std::string &checkerFile,
                         const std::vector<Deliverable> &deliverables);

// The table as it stands in a checker executable, for tests and for the stamp tool's report.
std::optional<Table> readStampedTable(const std::string &checkerFile, std::string &error);

} // namespace checker
