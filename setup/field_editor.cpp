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
constexpr uint8_t kEnter = 13, kBackspace = 8, kEsc = 27, kRubout = 127;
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
    if (k.isExtended()) {
      switch (k.scan()) {
      case sc::kLeft:
        if (pos > 0)
          --pos;
        break;
      case sc::kRight:
        if (pos < text.size())
          ++pos;
        break;
      case sc::kHome:
        pos = 0;
        break;
      case sc::kEnd:
        pos = text.size();
        break;
      case sc::kDel:
        if (pos < text.size())
          text.erase(pos, 1);
        break;
      case sc::kCtrlEnd:
        text.erase(pos);
        break;
      case sc::kCtrlHome:
        text.clear();
        pos = first = 0;
        break;
      case sc::kIns:
        insertMode_ = !insertMode_;
        shapeForMode();
        break;
      case sc::kDown:
        done = true;
        break;
      default:
        break;
      }
    } else {
      const uint8_t c = k.ch();
      if (c == kEnter) {
        done = true;
      } else if (c == kEsc) {
        text = original;
        end = FieldEnd::Esc;
        done = true;
      } else if (c == kBackspace || c == kRubout) {
        if (pos > 0)
          text.erase(--pos, 1);
      } else if (c >= ' ') {
        if (wasFirst)
          text.erase(pos);
        if (insertMode_ || pos >= text.size()) {
          if (text.size() < capacity)
            text.insert(pos++, 1, char(c));
        } else {
          text[pos++] = char(c);
        }
      }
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
