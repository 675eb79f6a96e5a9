// The pick list window. The current name is shown in the window's colours reversed; a marked
// name carries the character 10h before it. Names longer than the column (Linux names need not
// be 8.3) are cut on the screen only.
#include "transfer/pick_list.h"

#include <algorithm>

#include "platform/key_code.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "screen/window.h"
#include "transfer/transfer_list.h"

namespace transfer {

namespace {

constexpr int kPageRows = 22;
// The window's 16 columns less the mark and the last column, which a write would wrap from.
constexpr int kNameWidth = 14;

void drawRow(screen::Screen &screen, const TransferEntry *entry, int row, bool current, int fg,
             int bg) {
  screen.setColors(current ? bg : fg, current ? fg : bg);
  screen.gotoXY(1, row);
  // The mark, the name padded to 12 ("%-12s") and cut to the column, blanks to the edge.
  std::string text(1 + kNameWidth, ' ');
  if (entry) {
    text[0] = entry->flag ? '\020' : ' ';
    text.replace(1, kNameWidth, entry->name.substr(0, kNameWidth));
    text.resize(1 + kNameWidth, ' ');
  }
  for (char c : text)
    screen.putGlyph(uint8_t(c));
  screen.setColors(fg, bg);
}

} // namespace

int pickList(screen::Screen &screen, screen::Window &windows, screen::Keyboard &keyboard,
             TransferList &list) {
  namespace sc = platform::scan;
  sortByName(list);
  for (TransferEntry &e : list.files)
    e.flag = 1;
  if (list.files.empty())
    return 0;

  windows.open(61, 1, 78, 24, "[Esc] Exit");
  const int fg = screen.foreground(), bg = screen.background();
  const int last = int(list.files.size()) - 1;
  int current = 0;
  int shownPage = -1;
  for (;;) {
    const int page = current / kPageRows;
    if (page != shownPage) {
      for (int r = 0; r < kPageRows; ++r) {
        int i = page * kPageRows + r;
        drawRow(screen, i <= last ? &list.files[size_t(i)] : nullptr, r + 1, i == current, fg, bg);
      }
      shownPage = page;
    }
    drawRow(screen, &list.files[size_t(current)], current % kPageRows + 1, true, fg, bg);
    screen.gotoXY(1, current % kPageRows + 1);

    platform::KeyCode k = keyboard.waitKey();
    int next = current;
    if (k.isExtended()) {
      switch (k.scan()) {
      case sc::kUp:
        next = current - 1;
        break;
      case sc::kDown:
        next = current + 1;
        break;
      case sc::kPgUp:
        next = current - kPageRows;
        break;
      case sc::kPgDn:
        next = current + kPageRows;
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
    } else if (k.ch() == 27) {
      break;
    } else if (k.ch() == 13 || k.ch() == ' ') {
      uint8_t &flag = list.files[size_t(current)].flag;
      flag = flag ? 0 : 1;
    }
    next = std::clamp(next, 0, last);
    if (next != current) {
      drawRow(screen, &list.files[size_t(current)], current % kPageRows + 1, false, fg, bg);
      current = next;
    }
  }
  windows.close();
  std::erase_if(list.files, [](const TransferEntry &e) { return e.flag == 0; });
  return int(list.files.size());
}

} // namespace transfer
