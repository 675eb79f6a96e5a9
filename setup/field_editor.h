// The setup menus' field editor: the one-line editor's keys in a field of a fixed width on the
// screen that scrolls over a longer value. A value is changed only by the keys typed: opening a
// field and pressing Enter keeps it whole, however narrow the field; Esc gives it back as it was.
#pragma once

#include <cstddef>
#include <string>

namespace screen {
class Screen;
class Keyboard;
} // namespace screen

namespace setup {

enum class FieldEnd { Enter, Esc };

class FieldEditor {
public:
  FieldEditor(screen::Screen &screen, screen::Keyboard &keyboard);

  // Edit text at the cursor in a field of width columns; typing stops at capacity characters
  // (a longer value already there is kept). Enter (or Down) keeps the edit; Esc undoes it.
  // changed tells whether the text differs from what it was.
  FieldEnd edit(std::string &text, size_t capacity, int width, bool *changed = nullptr);

private:
  screen::Screen &screen_;
  screen::Keyboard &keyboard_;
  bool insertMode_ = false;
};

} // namespace setup
