// The script list: four columns of 14 characters, 12 rows to a page, the highlight shown in the
// window's colours reversed; the name field on the line under the list shows the highlighted
// name, so the user sees what Enter runs.
#include "script/script_picker.h"

#include <algorithm>
#include <cctype>

#include "core/services.h"
#include "platform/dos_fs.h"
#include "platform/key_code.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "screen/window.h"

namespace script {

namespace {

// Shows a directory's script files as pages of names and hands back the one chosen or typed;
// running it is left to the caller. The list is read and sorted once, then a loop draws, waits for
// a key and moves an index, which is the only state carried between turns: page and highlight are
// worked out from it. An empty list and a typed character both end in the same name field, so
// blank input and Esc mean the same in each.
constexpr int kColumns = 4;
constexpr int kRows = 12;
constexpr int kPage = kColumns * kRows;
// A name is drawn 13 wide and columns step by 15, so the fourth starts at 2 + 3 * 15 = 47 and ends
// at 59, inside the window's 60 columns.
constexpr int kColumnWidth = 14;
constexpr size_t kNameMax = 40;
constexpr const char *kTitle = " Execute Script ";
constexpr const char *kPrompt = " Script name: ";

std::string lower(std::string s) {
  for (char &c : s)
    c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::optional<std::string> typedName(screen::Keyboard &keyboard, std::string name) {
  if (keyboard.editLine(name, kNameMax) == screen::EditEnd::Esc ||
      name.find_first_not_of(' ') == std::string::npos)
    return std::nullopt;
  return name;
}

// Names are cut to 12 characters on screen only, then padded so that the highlight bar is equally
// wide for each. The colours are put back for whatever is drawn next.
void drawName(screen::Screen &screen, const std::string &name, int col, int row, bool current) {
  const int fg = screen.foreground(), bg = screen.background();
  if (current)
    screen.setColors(bg, fg);
  std::string text = " " + name.substr(0, kColumnWidth - 2);
  text.resize(kColumnWidth - 1, ' ');
  screen.putsAt(col, row, text);
  screen.setColors(fg, bg);
}

} // namespace

std::vector<std::string> scriptFiles(core::Services &services, const std::string &directory) {
  std::string pattern = "*.SCR";
  if (!directory.empty()) {
    const char last = directory.back();
    // A backslash goes in only where none is needed already: "C:\S" gives "C:\S\*.SCR", while "C:"
    // gives "C:*.SCR" and so stays the drive's current directory.
    pattern = (last == '\\' || last == '/' || last == ':' ? directory : directory + "\\") + pattern;
  }
  std::vector<std::string> names;
  for (const platform::FileInfo &f : services.fs().find(pattern))
    if (f.regular)
      names.push_back(f.name);
  std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
    const std::string la = lower(a), lb = lower(b);
    // Names that differ only in letter case fall back to an exact comparison, so their order does
    // not depend on the directory search.
    return la != lb ? la < lb : a < b;
  });
  return names;
}

std::optional<std::string> pickScript(core::Services &services, screen::Screen &screen,
                                      screen::Window &windows, screen::Keyboard &keyboard,
                                      const std::string &directory) {
  namespace sc = platform::scan;
  const std::vector<std::string> names = scriptFiles(services, directory);
  // Returning here also keeps last from becoming -1 below, where the clamp needs an upper bound of
  // at least 0.
  if (names.empty()) {
    windows.open(20, 10, 62, 14, kTitle);
    screen.puts("\n");
    screen.puts(kPrompt);
    std::optional<std::string> name = typedName(keyboard, "");
    windows.close();
    return name;
  }

  // Inside: 60 columns; the list on rows 2-13, the field on row 15, the keys on row 16.
  windows.open(10, 4, 71, 21, kTitle);
  const int last = int(names.size()) - 1;
  const int fieldRow = kRows + 3;
  int current = 0;
  std::optional<std::string> chosen;
  for (;;) {
    const int page = current / kPage;
    screen.clearWindow();
    for (int i = 0; i < kPage && page * kPage + i <= last; ++i) {
      const int n = page * kPage + i;
      // Names run down a column before the next one starts: i = 13 lands at column 17, row 3.
      drawName(screen, names[size_t(n)], 2 + (i / kRows) * (kColumnWidth + 1), 2 + i % kRows,
               n == current);
    }
    screen.putsAt(1, fieldRow + 1,
                  " [\030\031\033\032] Choose, [Enter] Run, [Esc] Exit; or type a name");
    screen.putsAt(1, fieldRow, kPrompt);
    screen.puts(names[size_t(current)].substr(0, kNameMax));
    screen.gotoXY(int(std::string(kPrompt).size()) + 1, fieldRow);

    platform::KeyCode k = keyboard.waitKey();
    if (k.empty())
      continue;
    int next = current;
    if (k.isExtended()) {
      switch (k.scan()) {
      case sc::kUp:
        next = current - 1;
        break;
      case sc::kDown:
        next = current + 1;
        break;
      case sc::kLeft:
        next = current - kRows;
        break;
      // A column is 12 names, so Right from the last column turns the page: 40 becomes 52, the
      // same row in the first column of page 1.
      case sc::kRight:
        next = current + kRows;
        break;
      case sc::kPgUp:
        next = current - kPage;
        break;
      case sc::kPgDn:
        next = current + kPage;
        break;
      case sc::kHome:
        next = 0;
        break;
      case sc::kEnd:
        next = last;
        break;
      default:
        break;
      }
      // A move past either end stops on the first or last name; with 20 names, Right from 15 aims
      // at 27 and lands on 19.
      current = std::clamp(next, 0, last);
      continue;
    }
    const uint8_t c = k.ch();
    if (c == 27)
      break;
    if (c == 13) {
      // Taken from the list, not from the cut text on screen, and without the directory in front.
      chosen = names[size_t(current)];
      break;
    }
    if (c < ' ')
      continue;
    // A name typed: the field starts with this key, in place of the highlighted name.
    screen.putsAt(int(std::string(kPrompt).size()) + 1, fieldRow, std::string(kNameMax, ' '));
    screen.gotoXY(int(std::string(kPrompt).size()) + 1, fieldRow);
    // The key goes back to the keyboard so that the line editor reads it as its own first
    // character. Esc in that field ends the whole window, not just the field.
    keyboard.push(k);
    chosen = typedName(keyboard, "");
    break;
  }
  windows.close();
  return chosen;
}

} // namespace script
