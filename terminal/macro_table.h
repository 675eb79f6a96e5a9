// The forty function-key macros and their ".KEY" file: F1-F10 (0-9), with Shift (10-19), with
// Ctrl (20-29) and with Alt (30-39); one line each in that order, ended by CR LF, an empty macro
// an empty line. The file is written whole to a temporary file that then takes its place, so a
// crash never leaves half a table.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "platform/key_code.h"

namespace platform {
class DosFs;
}

namespace terminal {

class MacroTable {
public:
  static constexpr int kMacros = 40;
  static constexpr size_t kMaxText = 72; // what the editor edits
  static constexpr size_t kMaxLine = 73; // what a line of the file may bring

  enum class Load { Read, Created, Failed };

  // Empties every macro and reads the file; a missing file is created with 40 empty lines. An
  // existing file that cannot be read is left alone (Failed), never replaced.
  Load load(platform::DosFs &fs, const std::string &path);
  // Writes the table when it changed since the last load or save; false when that failed.
  bool save(platform::DosFs &fs, const std::string &path);

  const std::string &text(int index) const { return texts_[size_t(index)]; }
  void setText(int index, const std::string &text);
  bool changed() const { return changed_; }

  // The macro a function key plays: its index, or nothing for any other key.
  static std::optional<int> indexOf(const platform::KeyCode &key);

private:
  bool write(platform::DosFs &fs, const std::string &path);

  std::array<std::string, kMacros> texts_;
  bool changed_ = false;
};

} // namespace terminal
