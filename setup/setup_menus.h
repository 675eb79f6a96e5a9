// The setup menus behind Alt-I: the Reconfigure screen and its sub-menus, driven by the item
// table of menu_table.h. They edit the settings record in place; when the screen closes after
// an item was chosen, the settings are normalized and QK.CNF is written. What the rest of the
// program must then do (new online colours, the port reopened) is told to the caller.
#pragma once

#include <string>
#include <vector>

#include "setup/field_editor.h"
#include "setup/menu_table.h"

namespace core {
class Services;
struct Settings;
} // namespace core
namespace screen {
class Screen;
class StatusLine;
class Window;
class Keyboard;
} // namespace screen

namespace setup {

struct SetupParts {
  core::Services &services;
  core::Settings &settings;
  screen::Screen &screen;
  screen::Window &windows;
  screen::Keyboard &keyboard;
  screen::StatusLine &status;
  bool hostEdition = true; // false: the host-mode items show "n/a" and cannot be chosen
};

// How a Reconfigure session ended.
struct ReconfigureResult {
  bool chosen = false;     // an item was chosen: the settings were normalized and saved
  bool portChosen = false; // item 1 was chosen: the port is to be reopened
  bool coloursChanged = false;
  bool onlineColoursChanged = false; // FG or BG differ from their values at the start
  int saveResult = 0;                // SaveSettings' result when it ran
};

class SetupMenus {
public:
  explicit SetupMenus(const SetupParts &parts);

  // The Reconfigure screen, until Enter, Esc or 0 at its prompt.
  ReconfigureResult reconfigure();

  // The text a value shows on its menu line (cut to its field; "n/a" for a host-mode item in
  // the terminal-only edition); empty for a sub-menu item.
  std::string shownValue(const Item &item) const;
  // A menu's lines as drawn in its window, the first one blank, the question last.
  std::vector<std::string> menuLines(const Menu &menu) const;

private:
  SetupParts p_;
  FieldEditor editor_;
  bool coloursChanged_ = false;

  // Run one sub-menu until it is closed.
  void runMenu(const Menu &menu);
  void runProtocols();
  // Open a window that fits the lines (and lines of at least widest columns) and draw them.
  void openMenuWindow(const char *title, const std::vector<std::string> &lines, size_t widest = 0);
  void drawLines(const std::vector<std::string> &lines);
  // The item number typed at the prompt: 1..count, or 0 when the menu is to close.
  int chooseItem(int count, bool zeroCloses);
  // Edit one item at window column x of row y; the Reconfigure screen's own flags are set by
  // its caller.
  void editItem(const Item &item, int x, int y);
  bool available(const Item &item) const { return p_.hostEdition || !item.hostOnly; }
};

} // namespace setup
