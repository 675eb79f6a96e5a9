// The setup menus as data: every menu is a title, its items in order and the question that
// ends it. An item is the text shown before its value, the setting it edits (a key of QK.CNF,
// or a slot of one of the tables), the width of its field and its kind. The Reconfigure screen
// shows its items in two columns; the colour menu has the colour names beside its values.
#pragma once

#include <span>

namespace setup {

enum class Kind {
  Number,     // edited as text, takes the leading number
  Text,       // a text, word or path setting
  Char,       // one character; an empty answer keeps it
  Parity,     // PA, shown and typed as N, E, O or M
  Colour,     // a number that marks the colours changed
  ResultCode, // RC entry `slot`
  Speed,      // non-Hayes speed command, slot `slot`
  Format,     // non-Hayes data-format command, slot `slot`
  Menu,       // opens `menu`
  Protocols,  // the external protocol table's own screen
};

// What an item does besides storing its value.
enum class Effect { None, Vt100, Blanker, Port };

struct Menu;

struct Item {
  const char *label; // the text before the value, as shown
  const char *key;   // the setting's key in QK.CNF (number, text and colour kinds)
  int width;         // the field's width on the screen
  Kind kind;
  int slot = 0;
  const Menu *menu = nullptr;
  bool hostOnly = false; // "n/a" in the terminal-only edition
  Effect effect = Effect::None;
};

struct Menu {
  const char *title;
  std::span<const Item> items;
  const char *prompt;      // the last line, after a blank one
  int rightColumnFrom = 0; // the first item of the right column; 0: one column
  // Texts after the values of items legendFrom.. (the colour names); values before them are
  // padded to legendPad columns.
  std::span<const char *const> legend = {};
  int legendFrom = 0;
  int legendPad = 0;
};

extern const Menu kReconfigure;
extern const Menu kProtocolsMenu; // its title and prompt; the rows are drawn by the menus

// The right column of the Reconfigure screen starts at this window column (a left value is
// shown in at most 13 columns, so it never reaches it).
inline constexpr int kRightColumn = 43;

} // namespace setup
