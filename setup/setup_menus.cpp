// The setup menus: drawing a menu from its items, the item chooser, the edit of one item by its
// kind, the external protocol table's rows, and the close of the Reconfigure screen (normalize,
// redraw in new colours, save).
#include "setup/setup_menus.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/services.h"
#include "core/settings.h"
#include "core/settings_file.h"
#include "core/text.h"
#include "platform/key_code.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "screen/status_line.h"
#include "screen/window.h"

namespace setup {

namespace {

// Both 8 and 127 are accepted as the key that takes back a typed digit.
constexpr uint8_t kEnter = 13, kBackspace = 8, kEsc = 27, kRubout = 127;
// A letter's position is the value stored in PA: N is 0, E is 1, O is 2 and M is 3. Reordering the
// string would change the meaning of saved settings.
constexpr const char kParityLetters[] = "NEOM";
constexpr uint8_t kDoubleLine = 205; // code page 437

// The value's leading number as the loader reads one: leading blanks, an optional sign,
// digits; 0 when there are none.
int32_t leadingNumber(const std::string &v) {
  // Whatever follows the digits is ignored, so "12ab" gives 12 and "-5" gives -5. A field that was
  // cleared gives 0.
  size_t i = 0;
  while (i < v.size() && v[i] == ' ')
    ++i;
  bool negative = false;
  // The increment happens for either sign, so a plus is stepped over as well.
  if (i < v.size() && (v[i] == '+' || v[i] == '-'))
    negative = v[i++] == '-';
  // Unsigned arithmetic makes too many digits wrap around, where a signed sum would be undefined
  // behaviour.
  uint32_t n = 0;
  for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i)
    n = n * 10u + uint32_t(v[i] - '0');
  return int32_t(negative ? 0u - n : n);
}

using core::upper;

// Only ever lengthens: a string already at or over width comes back whole, so callers can't rely
// on it to cut.
std::string padded(std::string s, size_t width) {
  if (s.size() < width)
    s.append(width - s.size(), ' ');
  return s;
}

// Where an item's line and value stand in its menu's window (1-based window coordinates).
struct Place {
  int row, labelX, valueX;
};
// Drawing and editing both take positions from here, which is what puts the field editor exactly
// over the drawn value.
Place placeOf(const Menu &menu, int index) {
  const Item &item = menu.items[size_t(index)];
  const int len = int(std::strlen(item.label));
  // index counts from 0 and rightColumnFrom from 1. On the Reconfigure screen item 20 has index
  // 19, and 19 + 2 - 20 + 1 gives row 2, level with item 1.
  if (menu.rightColumnFrom > 0 && index + 1 >= menu.rightColumnFrom)
    return {index + 2 - menu.rightColumnFrom + 1, kRightColumn, kRightColumn + len};
  return {index + 2, 1, 1 + len};
}

// The external protocol screen's rows: the header on rows 2-4, entries on rows 5-14.
constexpr int kFirstProtocolRow = 5;
// width is what shows and capacity what may be typed, so a protocol name of 14 characters scrolls
// in 12 columns.
struct ProtocolField {
  int x, width;
  size_t capacity;
};
// The x values must follow the row format in protocolLines: five blanks, two digits and three
// blanks put the name at column 11, then 12 characters and four blanks put the BAT code at 27.
constexpr ProtocolField kProtocolFields[] = {
    {11, 12, 14}, // name
    {27, 2, 2},   // BAT code
    {36, 1, 1},   // menu character
    {43, 1, 1},   // batch
    {51, 1, 1},   // two-way
    {58, 1, 1},   // overlay
};

std::string doubleLine(int n) {
  return std::string(size_t(n), char(kDoubleLine));
}

// Four lines come before the entries, which is why the first entry is on kFirstProtocolRow. Adding
// a header line means changing both.
std::vector<std::string> protocolLines(const core::Settings &s) {
  std::vector<std::string> lines{"", "            Protocol     BAT     Menu   Batch   Two    Over",
                                 "     No      Name        File    Char   XFER?   Way?   Lay(1)",
                                 "     " + doubleLine(2) + "   " + doubleLine(12) + "   " +
                                     doubleLine(5) + "   " + doubleLine(4) + "   " + doubleLine(5) +
                                     "   " + doubleLine(4) + "   " + doubleLine(4)};
  char buf[96];
  for (int i = 0; i < core::Settings::kProtocols; ++i) {
    const core::ExternalProtocol &p = s.E[size_t(i)];
    // A menu character of blank or below marks the entry as unused, and it is drawn empty even if
    // a name is still stored. The cast keeps characters from 128 up from counting as negative.
    if (uint8_t(p.menuChar) < uint8_t('!'))
      std::snprintf(buf, sizeof buf, "     %2d   ____________    __       _      _       _      _",
                    i + 1);
    else
      std::snprintf(buf, sizeof buf, "     %2d   %-12s    %-2s       %c      %c       %c      %c",
                    i + 1, p.name.substr(0, 12).c_str(), p.batCode.substr(0, 2).c_str(), p.menuChar,
                    p.batch, p.twoWay, p.overlay);
    lines.push_back(buf);
  }
  lines.push_back("");
  lines.push_back("    (1)  Requires the /V:E command line option to activate.");
  lines.push_back("");
  lines.push_back(kProtocolsMenu.prompt);
  return lines;
}

} // namespace

// All fields share one editor, so insert mode switched on in one field is still on in the next.
SetupMenus::SetupMenus(const SetupParts &parts)
    : p_(parts), editor_(parts.screen, parts.keyboard) {}

// Gives the text for drawing, and the starting text when a number, character or parity is edited.
// For the text kinds it may be cut to the field, so editItem reads the setting itself.
std::string SetupMenus::shownValue(const Item &item) const {
  core::Settings &s = p_.settings;
  std::string v;
  switch (item.kind) {
  case Kind::Menu:
  case Kind::Protocols:
    return "";
  case Kind::Number:
  case Kind::Colour: {
    // The lookup gives a pointer for the type the setting has. With neither integer pointer set,
    // the value shows as empty.
    core::SettingField f = core::FindSetting(s, item.key);
    v = f.i16 ? std::to_string(*f.i16) : f.i32 ? std::to_string(*f.i32) : std::string();
    break;
  }
  case Kind::Text: {
    core::SettingField f = core::FindSetting(s, item.key);
    v = f.str ? *f.str : std::string();
    break;
  }
  case Kind::Char:
    // A zero character becomes an empty string, not a string holding a NUL.
    v = s.CC ? std::string(1, s.CC) : std::string();
    break;
  case Kind::Parity:
    v = std::string(1, s.PA >= 0 && s.PA <= 3 ? kParityLetters[s.PA] : '?');
    break;
  case Kind::ResultCode:
    v = s.RC[size_t(item.slot)];
    break;
  case Kind::Speed:
    v = s.speedCommand[size_t(item.slot)];
    break;
  case Kind::Format:
    v = s.dataFormat[size_t(item.slot)];
    break;
  }
  // Tested after the switch, so the replacement covers every kind that has a value, while sub-menu
  // items have already returned empty.
  if (!available(item))
    return "n/a";
  // A text shows as much as its field; a number, never longer than a few digits, shows whole
  // rather than as other digits.
  if (item.kind == Kind::Number || item.kind == Kind::Colour)
    return v;
  return v.substr(0, size_t(item.width));
}

std::vector<std::string> SetupMenus::menuLines(const Menu &menu) const {
  std::vector<std::string> lines(1);
  const int count = int(menu.items.size());
  for (int i = 0; i < count; ++i) {
    const Item &item = menu.items[size_t(i)];
    const Place at = placeOf(menu, i);
    // Rows are added as the left column grows. A right-column item normally finds its row already
    // there and is appended to it.
    if (int(lines.size()) <= at.row - 1)
      lines.resize(size_t(at.row));
    std::string &line = lines[size_t(at.row - 1)];
    std::string value = shownValue(item);
    // Zero for the item numbered legendFrom: in the colour menu, item 4 has i = 3, and 3 + 1 - 4
    // is 0.
    const int legendIndex = i + 1 - menu.legendFrom;
    const bool legend =
        menu.legendFrom > 0 && legendIndex >= 0 && legendIndex < int(menu.legend.size());
    if (legend)
      value = padded(value, size_t(menu.legendPad)) + menu.legend[size_t(legendIndex)];
    if (at.labelX == 1) {
      line = item.label + value;
    } else {
      // A right-column item: the left part is padded out to its column.
      std::string left = line;
      // Padding the left part to 42 columns starts the label at column 43, where placeOf says it
      // is. The left item must be drawn first, because it assigns the whole line.
      line = padded(left, size_t(kRightColumn - 1)) + item.label + value;
    }
  }
  lines.push_back("");
  lines.push_back(menu.prompt);
  return lines;
}

void SetupMenus::drawLines(const std::vector<std::string> &lines) {
  screen::Screen &scr = p_.screen;
  // Clearing first removes the tail of a longer value and the digits echoed after the question.
  scr.clearWindow();
  for (size_t i = 0; i < lines.size(); ++i) {
    scr.gotoXY(1, int(i) + 1);
    for (char c : lines[i])
      scr.putGlyph(uint8_t(c));
  }
}

// The caller's widest covers fields at full width, and the lines are measured as well because a
// stored number may be longer than its field.
void SetupMenus::openMenuWindow(const char *title, const std::vector<std::string> &lines,
                                size_t widest) {
  for (const std::string &l : lines)
    widest = std::max(widest, l.size());
  // Room for the two digits typed after the question, and never a line that wraps.
  const int inner = int(widest) + 3, rows = int(lines.size());
  // Centres the frame on 80 columns, and the next line on 24 rows. For the baud rate menu widest
  // is 34 and inner 37, so the window runs from column 21 to 59, and its six lines from row 9 to
  // 16.
  const int left = std::max(1, (80 - (inner + 2)) / 2 + 1);
  const int top = std::max(1, (24 - (rows + 2)) / 2 + 1);
  p_.windows.open(left, top, left + inner + 1, top + rows + 1, title);
  drawLines(lines);
}

// Returns an item number from 1 to count, or 0 to close. One digit needs Enter, while a second
// digit decides at once: with 37 items, 3 and Enter gives 3, 3 and 7 gives 37, and 3 and 8 is
// dropped. Two digits are the most it reads, so a menu can't use numbers above 99.
int SetupMenus::chooseItem(int count, bool zeroCloses) {
  screen::Screen &scr = p_.screen;
  // The echo position is wherever the cursor stands, so the menu has to be drawn just before the
  // call.
  const int col0 = scr.cursorCol(), row0 = scr.cursorRow();
  auto clearEcho = [&] {
    scr.placeCursor(col0, row0);
    scr.putGlyph(' ');
    scr.putGlyph(' ');
    scr.placeCursor(col0, row0);
  };
  for (;;) {
    scr.placeCursor(col0, row0);
    platform::KeyCode k = p_.keyboard.waitKey();
    if (k.isExtended())
      continue;
    const uint8_t c = k.ch();
    if (c == kEnter || c == kEsc)
      return 0;
    // Where zero doesn't close the menu, it falls to the range test below and is ignored.
    if (c == '0' && zeroCloses)
      return 0;
    if (c < '1' || c > '9')
      continue;
    const int first = c - '0';
    scr.putGlyph(c);
    for (;;) {
      platform::KeyCode k2 = p_.keyboard.waitKey();
      if (k2.isExtended())
        continue;
      const uint8_t d = k2.ch();
      // A single digit beyond the menu, such as 5 with three items, fails this test and is wiped
      // by the next one.
      if (d == kEnter && first <= count)
        return first;
      // Once a digit is typed, Esc only takes it back. The break leaves the inner loop, and a
      // second Esc closes the menu.
      if (d == kEnter || d == kEsc || d == kBackspace || d == kRubout) {
        clearEcho();
        break;
      }
      if (d < '0' || d > '9')
        continue;
      const int n = first * 10 + (d - '0');
      if (n <= count)
        return n;
      // Outside the menu: ignored, as if nothing had been typed.
      clearEcho();
      break;
    }
  }
}

// x and y are the value's place from placeOf. The setting is written only when the edit ended with
// Enter and changed the text, but the item's effect runs after Esc too.
void SetupMenus::editItem(const Item &item, int x, int y) {
  core::Settings &s = p_.settings;
  p_.screen.gotoXY(x, y);
  bool changed = false;
  std::string text = shownValue(item);
  if (item.kind == Kind::Text || item.kind == Kind::ResultCode || item.kind == Kind::Speed ||
      item.kind == Kind::Format) {
    std::string *field = item.kind == Kind::ResultCode ? &s.RC[size_t(item.slot)]
                         : item.kind == Kind::Speed    ? &s.speedCommand[size_t(item.slot)]
                         : item.kind == Kind::Format   ? &s.dataFormat[size_t(item.slot)]
                                                       : core::FindSetting(s, item.key).str;
    const size_t capacity =
        item.kind == Kind::Text ? core::FindSetting(s, item.key).capacity : size_t(item.width);
    // Replaces the shown text, which may be cut to the field's width, so that editing a long value
    // doesn't lose its end.
    text = *field;
    if (editor_.edit(text, capacity, item.width, &changed) == FieldEnd::Enter && changed)
      *field = text;
  } else if (item.kind == Kind::Number || item.kind == Kind::Colour) {
    core::SettingField f = core::FindSetting(s, item.key);
    if (editor_.edit(text, size_t(item.width), item.width, &changed) == FieldEnd::Enter &&
        changed) {
      const int32_t n = leadingNumber(text);
      // The casts keep the low 16 bits: 40000 typed into a 16-bit setting is stored as -25536.
      if (f.i16)
        *f.i16 = int16_t(uint16_t(uint32_t(n)));
      if (f.i32)
        *f.i32 = n;
      if (item.kind == Kind::Colour)
        coloursChanged_ = true;
    }
  } else if (item.kind == Kind::Char) {
    // An empty answer keeps the comment character.
    if (editor_.edit(text, 1, 1, &changed) == FieldEnd::Enter && changed && !text.empty())
      s.CC = text[0];
  } else if (item.kind == Kind::Parity) {
    // Lower case is accepted, so e stores 1, and a letter not in the list leaves PA alone. The
    // test of *at is needed because strchr also finds the string's closing NUL.
    if (editor_.edit(text, 1, 1, &changed) == FieldEnd::Enter && changed && !text.empty())
      if (const char *at = std::strchr(kParityLetters, upper(text[0])); at && *at)
        s.PA = int16_t(at - kParityLetters);
  } else if (item.kind == Kind::Menu) {
    // The sub-menu runs its own loop in a window above this one and closes it before returning,
    // after which the caller redraws its own lines.
    runMenu(*item.menu);
  } else if (item.kind == Kind::Protocols) {
    runProtocols();
  }

  // Port has no work here: reconfigure notes that the item was chosen and passes it to its caller.
  switch (item.effect) {
  case Effect::Vt100:
    p_.status.state.vt100 = s.vt100();
    break;
  case Effect::Blanker:
    p_.status.noteActivity();
    break;
  default:
    break;
  }
}

// The window is sized once, when it opens, so the widths are worked out from the fields and not
// from the present values. A value that grows during editing still fits.
void SetupMenus::runMenu(const Menu &menu) {
  // Wide enough for every field at its full width, whatever the values are now.
  size_t widest = 0;
  for (size_t i = 0; i < menu.items.size(); ++i) {
    const Item &item = menu.items[i];
    size_t need = std::strlen(item.label) + size_t(item.width);
    // These items need room for the padded value and the colour name after it, not just for the
    // field.
    if (menu.legendFrom > 0 && int(i) + 1 >= menu.legendFrom &&
        int(i) + 1 - menu.legendFrom < int(menu.legend.size()))
      need = std::strlen(item.label) + size_t(menu.legendPad) +
             std::strlen(menu.legend[i + 1 - size_t(menu.legendFrom)]);
    widest = std::max(widest, need);
  }
  openMenuWindow(menu.title, menuLines(menu), widest);
  for (;;) {
    const int n = chooseItem(int(menu.items.size()), false);
    if (n <= 0)
      break;
    const Item &item = menu.items[size_t(n - 1)];
    if (!available(item))
      continue;
    const Place at = placeOf(menu, n - 1);
    editItem(item, at.valueX, at.row);
    // Besides showing the new value, this puts the cursor back after the question for the next
    // choice.
    drawLines(menuLines(menu));
  }
  p_.windows.close();
}

void SetupMenus::runProtocols() {
  openMenuWindow(kProtocolsMenu.title, protocolLines(p_.settings));
  for (;;) {
    const int n = chooseItem(core::Settings::kProtocols, false);
    if (n <= 0)
      break;
    core::ExternalProtocol &p = p_.settings.E[size_t(n - 1)];
    const int row = kFirstProtocolRow + n - 1;
    // Name, BAT code, then the four one-letter fields, in the order of the row; Esc in any of
    // them ends this entry's edit and keeps what was entered before it.
    for (size_t f = 0; f < std::size(kProtocolFields); ++f) {
      // Entries 0 and 1 of the table are strings and the rest single characters, so flag is null
      // just for those two, and the text below reads through it only from field 2 on.
      const ProtocolField &field = kProtocolFields[f];
      char *flag = f == 2   ? &p.menuChar
                   : f == 3 ? &p.batch
                   : f == 4 ? &p.twoWay
                   : f == 5 ? &p.overlay
                            : nullptr;
      std::string text = f == 0 ? p.name : f == 1 ? p.batCode : std::string(1, *flag);
      p_.screen.gotoXY(field.x, row);
      bool changed = false;
      if (editor_.edit(text, field.capacity, field.width, &changed) == FieldEnd::Esc)
        break;
      if (!changed)
        continue;
      // Each field is stored as soon as it is entered. A one-letter field that was cleared becomes
      // a blank, and a blank menu character makes the whole entry show as unused.
      if (f == 0)
        p.name = text;
      else if (f == 1)
        p.batCode = text;
      else
        *flag = text.empty() ? ' ' : text[0];
    }
    drawLines(protocolLines(p_.settings));
  }
  p_.windows.close();
}

// Edits go straight into the live settings, so leaving the screen undoes nothing. Closing it
// normalizes and saves them, and the result tells the caller what may need to be applied.
ReconfigureResult SetupMenus::reconfigure() {
  core::Settings &s = p_.settings;
  ReconfigureResult r;
  // The flag is a member, set deep inside editItem, and would otherwise keep its value from an
  // earlier call.
  coloursChanged_ = false;
  const int16_t fg = s.FG, bg = s.BG;
  const Menu &menu = kReconfigure;
  auto openScreen = [&] {
    p_.windows.open(1, 1, 80, 24, menu.title);
    drawLines(menuLines(menu));
  };
  // A redraw in the window's colours of the moment: the window is opened again over what it
  // covered.
  auto reopenScreen = [&] {
    p_.windows.close();
    openScreen();
  };

  openScreen();
  for (;;) {
    const int n = chooseItem(int(menu.items.size()), true);
    if (n <= 0)
      break;
    // Set by the choice alone: opening an item and pressing Esc still leads to the normalize and
    // save below.
    r.chosen = true;
    const Item &item = menu.items[size_t(n - 1)];
    if (item.effect == Effect::Port)
      r.portChosen = true;
    // The flag is cleared around each edit to learn whether this one changed a colour, in a
    // sub-menu included, and then joined with the earlier result. So the window is reopened only
    // after edits that touched colours.
    const bool coloursBefore = coloursChanged_;
    coloursChanged_ = false;
    const Place at = placeOf(menu, n - 1);
    editItem(item, at.valueX, at.row);
    const bool coloursNow = coloursChanged_;
    coloursChanged_ = coloursBefore || coloursNow;
    if (coloursNow)
      reopenScreen();
    else
      drawLines(menuLines(menu));
  }

  if (r.chosen) {
    // Comes before the redraw and the save, so both use the normalized values.
    core::NormalizeSettings(s);
    if (coloursChanged_) {
      reopenScreen();
      p_.services.present();
    }
    r.saveResult = core::SaveSettings(s, p_.services);
    // The report of a failed save stands in this window: it stays until it has been read.
    // The settings stay in memory as they were edited.
    if (r.saveResult != 0)
      p_.keyboard.pressAnyKey();
  }
  p_.windows.close();
  r.coloursChanged = coloursChanged_;
  // Compares with the values at entry: FG taken from 7 to 14 and back to 7 leaves this false,
  // while coloursChanged is true.
  r.onlineColoursChanged = s.FG != fg || s.BG != bg;
  return r;
}

} // namespace setup
