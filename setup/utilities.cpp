// The small file commands: the shared file-name question, disk directory, change directory,
// copy, kill and the time report, and the binding of every utility to its command key. Names
// are taken as typed (no wildcards except the directory mask, no shell); a refused name is
// reported as "Cannot access NAME" and asked for again.
#include "setup/utilities.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/program_state.h"
#include "core/services.h"
#include "core/settings.h"
#include "platform/dos_fs.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "screen/window.h"
#include "terminal/terminal.h"

namespace setup {

using platform::KeyCode;
namespace scan = platform::scan;

namespace {

constexpr int kDirColumns = 5, kDirColumnWidth = 15, kDirFirstColumn = 3;
constexpr size_t kDirNameMax = kDirColumns * kDirColumnWidth - 2; // one whole row
constexpr int32_t kHundredthsPerDay = 24 * 360000;

bool cancelled(screen::EditEnd end, const std::string &answer) {
  return end == screen::EditEnd::Esc || answer.empty();
}

// The attribute shown before a listed name: blank for a plain file, else the attribute byte of
// a directory or a read-only file.
uint8_t attributeGlyph(const platform::FileInfo &f) {
  uint8_t shown = f.attrib & (platform::kDirectory | platform::kReadOnly);
  return shown == 0 ? ' ' : shown;
}

} // namespace

Utilities::Utilities(const UtilityParts &parts, int32_t sessionStart)
    : p_(parts), sessionStart_(sessionStart) {}

void Utilities::bindKeys() {
  auto bind = [this](uint8_t key, void (Utilities::*command)()) {
    p_.terminal.bind(key, [this, command] {
      (this->*command)();
      return KeyCode{};
    });
  };
  bind(scan::kAltL, &Utilities::diskDirectory);
  bind(scan::kAltN, &Utilities::changeDirectory);
  bind(scan::kAltY, &Utilities::copyFile);
  bind(scan::kAltV, &Utilities::viewFile);
  bind(scan::kAltP, &Utilities::printFile);
  bind(scan::kAltK, &Utilities::killFile);
  bind(scan::kAltU, &Utilities::timeReport);
  p_.terminal.bind(scan::kAltA, [this] {
    transmitAsciiFile();
    return KeyCode{};
  });
}

// ------------------------------------------------------------------ the file-name question

std::unique_ptr<core::TextReader> Utilities::openOrdinary(const std::string &name) {
  platform::FileInfo info;
  if (p_.services.fs().stat(name, info) && info.regular)
    if (auto reader = p_.services.openTextShared(name))
      return reader;
  p_.services.reportAccess(name);
  return nullptr;
}

std::unique_ptr<core::TextReader> Utilities::askFileName(std::string &shownName) {
  for (;;) {
    std::string name;
    if (cancelled(p_.keyboard.promptLine(" Enter Filename: ", name, kNameWidth), name))
      return nullptr;
    if (auto reader = openOrdinary(name)) {
      shownName = name;
      return reader;
    }
  }
}

// ------------------------------------------------------------------------ disk directory

void Utilities::diskDirectory() {
  p_.windows.open(1, 1, 80, 24, "Disk Directory");
  std::string mask;
  if (p_.keyboard.promptLine("            Dir Mask: ", mask, kNameWidth) == screen::EditEnd::Esc) {
    p_.windows.close();
    return;
  }
  if (mask.empty() || mask.back() == '\\' || mask.back() == '/' || mask.back() == ':')
    mask += "*.*";
  platform::DosFs &fs = p_.services.fs();
  std::vector<platform::FileInfo> found = fs.find(mask, true);
  p_.screen.puts("\n");
  if (found.empty()) {
    p_.screen.printf("   File %s not found.\n", mask.c_str());
  } else {
    // A Linux name longer than a column takes as many columns as it needs, on a row of its own
    // when the rest of the row is too short.
    int column = 0;
    for (const platform::FileInfo &f : found) {
      std::string shown = f.name.substr(0, kDirNameMax);
      int span = int(shown.size() + 2 + kDirColumnWidth - 1) / kDirColumnWidth;
      if (column > 0 && column + span > kDirColumns) {
        column = 0;
        p_.screen.puts("\n");
      }
      p_.screen.gotoXY(kDirFirstColumn + column * kDirColumnWidth, p_.screen.whereY());
      p_.screen.putGlyph(attributeGlyph(f));
      for (char c : shown) // a Linux name may hold control characters: shown, never obeyed
        p_.screen.putGlyph(uint8_t(c));
      column += span;
      if (column >= kDirColumns) {
        column = 0;
        p_.screen.puts("\n");
      }
    }
    if (column != 0)
      p_.screen.puts("\n");
  }
  // The free space of the directory listed, not of wherever the program stands.
  size_t cut = mask.find_last_of("\\/:");
  std::string dir = cut == std::string::npos ? "." : mask.substr(0, cut + 1);
  p_.screen.printf("\n   Bytes Available: %lld\n  ", static_cast<long long>(fs.freeSpace(dir)));
  p_.keyboard.pressAnyKey();
  p_.windows.close();
}

// ---------------------------------------------------------------------- change directory

void Utilities::changeDirectory() {
  p_.windows.open(5, 8, 76, 15, "Change Directory");
  std::string current = p_.services.fs().currentDirectory();
  if (current.size() > 46) // a long Linux path shows its end, within the window
    current = "..." + current.substr(current.size() - 43);
  p_.screen.printf("\n    Current Directory: %s\n\n", current.c_str());
  for (;;) {
    std::string answer;
    if (cancelled(p_.keyboard.promptLine("  Enter New Directory: ", answer, kNameWidth), answer))
      break;
    if (p_.services.changeDirectory(answer))
      break;
    p_.screen.puts("\n Can't access that directory!\n");
  }
  p_.windows.close();
}

// ------------------------------------------------------------------------------- copy

void Utilities::copyFile() {
  platform::DosFs &fs = p_.services.fs();
  core::Services &sv = p_.services;
  p_.windows.open(10, 7, 71, 17, "File Copy");
  std::unique_ptr<platform::File> source;
  std::string from;
  platform::FileInfo sourceInfo;
  while (!source) {
    from.clear();
    if (cancelled(p_.keyboard.promptLine("\n   Copy from: ", from, kNameWidth), from)) {
      p_.windows.close();
      return;
    }
    if (fs.stat(from, sourceInfo) && sourceInfo.regular)
      source = fs.open(from, platform::OpenMode::Read, platform::Share::DenyWrite);
    if (!source)
      sv.reportAccess(from);
  }

  std::unique_ptr<platform::File> target;
  std::string to;
  while (!target) {
    to.clear();
    if (cancelled(p_.keyboard.promptLine("\n   Copy to  : ", to, kNameWidth), to)) {
      p_.windows.close();
      return;
    }
    platform::FileInfo targetInfo;
    if (fs.stat(to, targetInfo)) {
      // Creating the target would empty the source when they are one file.
      if (targetInfo.sameFileAs(sourceInfo)) {
        sv.reportError("A file cannot be copied onto itself");
        continue;
      }
      if (!targetInfo.regular) {
        sv.reportAccess(to);
        continue;
      }
      p_.screen.puts("\n   Overwrite existing file? ");
      char answer = p_.keyboard.askYesNo();
      if (answer == 27) {
        p_.windows.close();
        return;
      }
      if (answer != 'Y')
        continue;
    }
    target = fs.create(to);
    if (!target)
      sv.reportAccess(to);
  }

  // Until the end of the file, however the chunks fall; a failure is told, not called done.
  std::vector<uint8_t> buffer(size_t(std::clamp<int>(p_.settings.MX, 1, 64)) * 128);
  bool ok = true;
  for (;;) {
    long got = source->read(buffer.data(), buffer.size());
    if (got < 0) {
      sv.reportCannot("read " + from);
      ok = false;
      break;
    }
    if (got == 0)
      break;
    if (target->write(buffer.data(), size_t(got)) != got) {
      sv.reportCannot("write " + to);
      ok = false;
      break;
    }
  }
  source->close();
  if (sv.closeFile(std::move(target), to) != 0)
    ok = false;
  if (!ok)
    p_.keyboard.pressAnyKey();
  p_.windows.close();
}

// ------------------------------------------------------------------------------- kill

void Utilities::killFile() {
  platform::DosFs &fs = p_.services.fs();
  p_.windows.open(10, 8, 71, 15, "Kill File");
  for (;;) {
    std::string name;
    if (cancelled(p_.keyboard.promptLine("\n Enter Filename to Kill: ", name, kNameWidth), name))
      break;
    // A read-only file stays, as DOS kept it; Linux alone would delete it.
    platform::FileInfo info;
    if (fs.stat(name, info) && !(info.attrib & platform::kReadOnly) && fs.remove(name))
      break;
    p_.services.reportAccess(name);
  }
  p_.windows.close();
}

// ------------------------------------------------------------------------ time report

std::string durationText(int32_t hundredths) {
  if (hundredths < 0)
    hundredths = 0;
  int32_t seconds = hundredths / 100;
  char text[24];
  std::snprintf(text, sizeof text, "%2d:%02d.%02d", int(seconds / 3600), int(seconds / 60 % 60),
                int(seconds % 60));
  return text;
}

std::string Utilities::hundredthsAsClock(int32_t hundredths) const {
  hundredths = ((hundredths % kHundredthsPerDay) + kHundredthsPerDay) % kHundredthsPerDay;
  platform::WallTime t;
  t.hour = hundredths / 360000;
  t.minute = hundredths / 6000 % 60;
  t.second = hundredths / 100 % 60;
  return core::Services::timeString(t);
}

void Utilities::timeReport() {
  core::Services &sv = p_.services;
  // Without a time fix the program's start stands in for it.
  int32_t fix = p_.terminal.timeFixStart >= 0 ? p_.terminal.timeFixStart : sessionStart_;
  const char *rule = "            --------   --------\n";
  screen::Screen &s = p_.screen;
  s.puts("\n            Time Fix   Session\n");
  s.puts(rule);
  s.printf("Starting :  %s", hundredthsAsClock(fix).c_str());
  s.gotoXY(24, s.whereY());
  s.printf("%s\n", hundredthsAsClock(sessionStart_).c_str());
  std::string now = sv.timeString();
  s.printf("Current  :  %s", now.c_str());
  s.gotoXY(24, s.whereY());
  s.printf("%s\n", now.c_str());
  s.puts(rule);
  s.printf("Used     :  %s", durationText(sv.elapsedSince(fix)).c_str());
  s.gotoXY(24, s.whereY());
  s.printf("%s\n", durationText(sv.elapsedSince(sessionStart_)).c_str());
}

} // namespace setup
