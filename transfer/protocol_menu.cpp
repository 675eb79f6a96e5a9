// The protocol table is rebuilt from the settings whenever it is made, so a reconfigured
// external entry shows at once. Menu lines keep their first column as the placement mark; the
// menu draws them from the second character, three to a row.
#include "transfer/protocol_menu.h"


#include "core/settings.h"
#include "core/text.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "screen/window.h"

namespace transfer {

namespace {

// Turns the fixed protocol rows and the configured external entries into one vector of lines,
// ordered so that a line's index is its code letter minus 'A'. Lookups by letter index that vector
// directly; lookups by key scan it from the front. The menu filters the lines through shownIn,
// draws what is left, and tests the picked code with shownIn again, so the key of a hidden line
// selects nothing.
struct Internal {
  char code;
  const char *text;
  char key;
  const char *label;
  ProtocolKind kind;
};

// Rows must stay in letter order without gaps, because their position becomes the index that
// line() computes. Key 0 keeps the placeholders out of codeForKey.
constexpr Internal kInternal[] = {
    {'A', "  [T]  Telink", 'T', "TELINK", ProtocolKind::Block},
    {'B', "  [1]  1k Telink", '1', "1k TELINK", ProtocolKind::Block},
    {'C', "p [K]  Kermit", 0, "KERMIT", ProtocolKind::Placeholder},
    {'D', "  [X]  Xmodem", 'X', "XMODEM", ProtocolKind::Block},
    {'E', "  [W]  Wxmodem", 'W', "WXMODEM", ProtocolKind::Block},
    {'F', "  [Y]  Ymodem", 'Y', "YMODEM", ProtocolKind::Block},
    {'G', "  [B]  Ymodem Batch", 'B', "YMODEM BATCH", ProtocolKind::Block},
    {'H', "p [Z]  Zmodem", 0, "ZMODEM", ProtocolKind::Placeholder},
    {'I', "  [S]  SEAlink", 'S', "SEALINK", ProtocolKind::Block},
    {'J', "0 [C]  CIS \"B\"", 'C', "CIS \"B\"", ProtocolKind::CisB},
    {'K', "  [M]  MEGAlink", 'M', "MEGALINK", ProtocolKind::Block},
    {'L', "p [G]  Ymodem-G", 0, "YMODEM-G", ProtocolKind::Placeholder},
};

using core::upper;

// Three columns take 69 of the window's 70 interior columns. The longest external item has 20
// characters (" [x]  " and a 14-character name), so at least three blanks part it from the next.
constexpr int kColumnWidth = 23; // a line from its second character, padded, and "   "
constexpr int kColumns = 3;

} // namespace

bool ProtocolLine::shownIn(MenuPlace place) const {
  // Empty text counts as an unused slot, so text[0] is read only when there is a first character.
  const char mark = text.empty() ? 'x' : text[0];
  if (mark == ' ')
    return true;
  if (mark == '0')
    return place != MenuPlace::Host;
  return false;
}

// Keeps a pointer to the settings, which must outlive the table.
ProtocolTable::ProtocolTable(const core::Settings &settings) : settings_(&settings) {
  for (const Internal &p : kInternal)
    lines_.push_back({ProtocolCode(p.code), p.text, p.key, p.label, p.kind, -1});
  for (int i = 0; i < core::Settings::kProtocols; ++i) {
    const core::ExternalProtocol &e = settings.E[size_t(i)];
    ProtocolLine line;
    line.code = ProtocolCode(char('M' + i));
    line.kind = ProtocolKind::External;
    line.external = i;
    if (e.used()) {
      line.text = std::string("  [") + e.menuChar + "]  " + e.name.substr(0, 14);
      line.key = upper(e.menuChar);
      line.label = upper(e.name.substr(0, 14));
    } else {
      // An unused slot still gets its line, or the letters after it would index the wrong entry.
      // Its key stays 0 and the leading "x" hides it.
      line.text = "x [x]  xxxxxx" + std::to_string(i + 1) + "xxxxxxxx";
    }
    lines_.push_back(line);
  }
}

const ProtocolLine *ProtocolTable::line(char letter) const {
  letter = upper(letter);
  if (letter < 'A' || letter >= 'A' + kCodes)
    return nullptr;
  return &lines_[size_t(letter - 'A')];
}

const ProtocolLine *ProtocolTable::line(ProtocolCode code) const {
  return line(char(code));
}

std::optional<ProtocolCode> ProtocolTable::codeForKey(char key) const {
  key = upper(key);
  if (key == 0 || key == ' ')
    return std::nullopt;
  // Internal lines come first, so an external entry configured with 'X' gives way to Xmodem.
  for (const ProtocolLine &l : lines_)
    if (l.key != 0 && l.key == key)
      return l.code;
  return std::nullopt;
}

// Gives the entry in the settings themselves, not a copy, and does so for an unused slot too.
const core::ExternalProtocol *ProtocolTable::external(ProtocolCode code) const {
  const ProtocolLine *l = line(code);
  if (!l || l->external < 0)
    return nullptr;
  return &settings_->E[size_t(l->external)];
}

std::optional<ProtocolCode> protocolMenu(screen::Screen &screen, screen::Window &windows,
                                         screen::Keyboard &keyboard, const ProtocolTable &table,
                                         MenuPlace place) {
  std::vector<const ProtocolLine *> shown;
  for (const ProtocolLine &l : table.lines())
    if (l.shownIn(place))
      shown.push_back(&l);
  // Rounds up to whole rows: 9 lines give 11 / 3 = 3, 10 lines give 4. With 3 rows the interior is
  // 8 high, and the Esc line below lands on row 8, its last.
  const int itemRows = (int(shown.size()) + kColumns - 1) / kColumns;
  const int interior = 3 + itemRows + 2;
  const int top = 5;
  windows.open(5, top, 76, top + interior + 1, "Protocol Menu");
  screen.puts("\n     Select protocol: ");
  for (size_t i = 0; i < shown.size(); ++i) {
    // Fills row by row: item 4 goes to column 24, row 5.
    screen.gotoXY(1 + int(i % kColumns) * kColumnWidth, 4 + int(i / kColumns));
    // The key in brackets is highlighted; the name is the user's and carries no markup.
    const std::string item = shown[i]->text.substr(1);
    screen.putsMarked(item.substr(0, 4));
    std::string rest = item.substr(4);
    rest.resize(kColumnWidth - 4, ' ');
    screen.puts(rest);
  }
  screen.gotoXY(1, 4 + itemRows + 1);
  screen.putsMarked(" [Esc] Exit ");
  // Puts the cursor back behind the prompt, which ends in column 22 of row 2.
  screen.gotoXY(23, 2);

  std::optional<ProtocolCode> chosen;
  for (;;) {
    platform::KeyCode k = keyboard.waitKey();
    if (k.isExtended())
      continue;
    if (k.ch() == 27)
      break;
    if (auto code = table.codeForKey(char(k.ch()))) {
      if (table.line(*code)->shownIn(place)) {
        chosen = code;
        break;
      }
    }
  }
  // Both ways out of the loop come here; after Esc chosen is still empty.
  windows.close();
  return chosen;
}

} // namespace transfer
