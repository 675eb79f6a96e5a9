// The dialogue of the integrity checker. Texts are printed exactly as the user has always seen
// them, with the table's DOS names, whatever the files are called on this system.
#include "checker/checker.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <istream>
#include <ostream>
#include <string>

#include "checker/checksum.h"

namespace checker {

namespace {

constexpr size_t kAnswerChars = 32;

bool sameIgnoringCase(std::string_view x, std::string_view y) {
  return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), [](char p, char q) {
           return std::tolower((unsigned char)p) == std::tolower((unsigned char)q);
         });
}

// Among other spellings the smallest wins, so that the choice does not follow directory order:
// the file system lists them sorted.
std::optional<std::string> findName(platform::DosFs &fs, std::string_view wanted) {
  std::optional<std::string> best;
  for (const platform::FileInfo &entry : fs.find(std::string(wanted))) {
    if (!sameIgnoringCase(entry.name, wanted) || !entry.regular)
      continue;
    if (entry.name == wanted)
      return fs.hostPath(entry.name);
    if (!best)
      best = entry.name;
  }
  if (best)
    return fs.hostPath(*best);
  return std::nullopt;
}

std::string format(const char *fmt, std::string_view text) {
  std::string s(text);
  int n = std::snprintf(nullptr, 0, fmt, s.c_str());
  std::string out(size_t(std::max(n, 0)), '\0');
  std::snprintf(out.data(), out.size() + 1, fmt, s.c_str());
  return out;
}

// One answer line, of which only the first 32 characters are taken; the end of the input is "no".
char readAnswer(std::istream &in) {
  std::string line;
  if (!std::getline(in, line))
    return 'N';
  if (line.size() > kAnswerChars)
    line.resize(kAnswerChars);
  if (line.empty())
    return '\0';
  return char(std::toupper((unsigned char)line[0]));
}

} // namespace

std::optional<std::string> locateProgramFile(platform::DosFs &fs, std::string_view tableName) {
  std::string_view stem = tableName;
  if (stem.size() > 4 && sameIgnoringCase(stem.substr(stem.size() - 4), ".EXE"))
    stem.remove_suffix(4);
  if (auto found = findName(fs, stem))
    return found;
  if (stem != tableName)
    return findName(fs, tableName);
  return std::nullopt;
}

void checkFile(std::ostream &out, std::string_view tableName, const std::string &file,
               const TableEntry &entry) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    out << format("\n    ERROR: Cannot locate %s\n", tableName);
    return;
  }
  StreamSource source(in);
  uint32_t value = fileChecksum(source, {entry.regionA, entry.regionB});
  char line[128];
  std::snprintf(line, sizeof line, "%04X-%04X", unsigned(value >> 16), unsigned(value & 0xFFFF));
  out << format("\n    The CRC-32 for %s: ", tableName) << line;
  if (uint16_t(value >> 16) == entry.expectedHigh && uint16_t(value) == entry.expectedLow) {
    out << " -> PASSED!\n";
  } else {
    out << format("\n\n    ERROR: This program file, %s, fails to pass the CRC check.", tableName)
        << "\n    ERROR: It may be dangerous to run.  I advise you to erase it NOW!\n";
  }
}

void runChecker(CheckerRun &run) {
  std::ostream &out = run.out;
  if (run.clearScreen)
    out << kClearScreen;
  out << "QK KIVRA 15.01 Integrity Checker"
      << "\n\nCopies of the programs to be checked must be in the current working"
      << "\ndirectory to run this program.\n";
  for (size_t i = 0; i < kEntryCount; ++i) {
    std::string_view name = kEntryNames[i];
    std::string prompt = "\nDo you wish to check " + std::string(name) + "?";
    out << format("%-35s  [y/N] ", prompt) << std::flush;
    if (readAnswer(run.in) != 'Y')
      continue;
    auto file = locateProgramFile(run.fs, name);
    if (!file) {
      out << format("\n    ERROR: Cannot locate %s\n", name);
      continue;
    }
    checkFile(out, name, *file, run.table[i]);
  }
  out << std::flush;
}

} // namespace checker
