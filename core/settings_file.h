// Reading and writing QK.CNF: defaults, the loader's line rules, normalization and the writer
// that gives every key in the table's order (136 lines, CR LF).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/settings.h"

namespace platform {
class DosFs;
}

namespace core {

struct SettingsPaths {
  std::string home;             // the home directory (empty: the current directory)
  std::string currentDirectory; // the directory current at start, for DD
};

class Services;

// The start-up defaults: the built-in values, DP, MP, CP and LO set to the home directory, DD to
// the current directory.
void ApplyDefaults(Settings &s, const SettingsPaths &paths);
// Apply one line of the file (CR LF already removed).
void ApplyLine(Settings &s, const std::string &line);
// The whole file's text, in the table's order.
std::string FormatSettings(const Settings &s);
// Load: defaults, then QK.CNF (written with the defaults when it cannot be opened), then
// normalization. Returns false when the file was missing and had to be created.
bool LoadSettings(Settings &s, Services &services, const SettingsPaths &paths);
// Write the whole file; returns the result of closing it (0 on success).
int SaveSettings(const Settings &s, Services &services);
void NormalizeSettings(Settings &s);
// A path setting (or QKPATH) as the program keeps it: leading and trailing blanks removed, one
// trailing "\" or "/" removed (a root stays a root), ":" after a lone drive letter. The case
// is kept: on Linux upper-casing a path would name another directory.
std::string NormalizePath(std::string path);
// A valid rate (300 ... 115200, with 19, 38 and 115 standing for 19200, 38400 and 115200):
// true, and the short forms spelled out.
bool NormalizeBaudRate(int32_t &rate);
// One setting of the key table, for the setup menus: its field (a number, a long or a text) and
// the capacity the file gives a text. All empty for an unknown key or a table key (P, S, E, RC).
struct SettingField {
  int16_t *i16 = nullptr;
  int32_t *i32 = nullptr;
  std::string *str = nullptr;
  size_t capacity = 0;
};
SettingField FindSetting(Settings &s, const std::string &key);
// The settings file's name in the home directory.
inline constexpr const char *kSettingsFile = "QK.CNF";

} // namespace core
