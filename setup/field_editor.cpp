// The scrolling field editor. The keys are the one-line editor's: characters overwrite (or, in
// insert mode, are inserted) at the cursor, a first printable key clears the field from the
// cursor on, Backspace, Del, Left, Right, Home, End, Ctrl-End, Ctrl-Home and Ins as usual. The
// field shows width columns of the text from its first shown character; the view follows the
// cursor.
#include "setup/field_editor.h"

#include <algorithm>

#include "platform/key_code.h"
#include "screen/keyboard.h"
#include "screen/screen.h"

namespace setup {

namespace {
constexpr uint8_t kEnter = 13, kEsc = 27;
}

FieldEditor::FieldEditor(screen::Screen &screen, screen::Keyboard &keyboard)
    : screen_(screen), keyboard_(keyboard) {}

FieldEnd FieldEditor::edit(std::string &text, size_t capacity, int width, bool *changed) {
  namespace sc = platform::scan;
  const std::string original = text;
  const size_t cols = size_t(std::max(width, 1));
  const int col0 = screen_.cursorCol(), row0 = screen_.cursorRow();
  size_t pos = 0, first = 0;

  auto show = [&] {
    // Keep the cursor inside the field: a cursor just past the last column shifts the view.
    if (pos < first)
      first = pos;
    if (pos >= first + cols)
      first = pos - cols + 1;
    screen_.placeCursor(col0, row0);
    for (size_t i = first; i < first + cols; ++i)
      screen_.putGlyph(i < text.size() ? uint8_t(text[i]) : ' ');
    screen_.placeCursor(col0 + int(pos - first), row0);
  };
  auto shapeForMode = [&] {
    screen_.setCursorShape(insertMode_ ? platform::CursorShape::Block
                                       : platform::CursorShape::Underline);
  };

  shapeForMode();
  show();
  bool firstKey = true;
  FieldEnd end = FieldEnd::Enter;
  for (bool done = false; !done;) {
    platform::KeyCode k = keyboard_.waitKey();
    const bool wasFirst = firstKey;
    firstKey = false;
    if (screen::applyEditKey(k, text, pos, capacity, insertMode_, wasFirst)) {
      if (text.empty())
        first = 0; // Ctrl-Home (or Backspace to nothing): the field shows from its start
    } else if (k.isExtended()) {
      if (k.scan() == sc::kIns) {
        insertMode_ = !insertMode_;
        shapeForMode();
      } else if (k.scan() == sc::kDown) {
        done = true;
      }
    } else if (k.ch() == kEnter) {
      done = true;
    } else if (k.ch() == kEsc) {
      text = original;
      end = FieldEnd::Esc;
      done = true;
    }
    if (!done)
      show();
  }
  screen_.setCursorShape(platform::CursorShape::Underline);
  // The field is left showing the start of the value.
  pos = first = 0;
  show();
  if (changed)
    *changed = text != original;
  return end;
}

} // namespace setup
