// Keys as the rest of the program sees them: pushed-back keys first, then macro playback, then
// the typed keys; function keys expand into their macros; every read ticks the status line.
// Waits block on the console's input (registered with Services by the Program) and wake once
// a second so that the status line's clock and the blanker run inside long key waits too.
#include "screen/keyboard.h"

#include <algorithm>

#include "core/services.h"
#include "core/text.h"
#include "platform/console.h"
#include "screen/screen.h"
#include "screen/status_line.h"

namespace screen {

namespace {
constexpr uint8_t kEnter = 13, kBackspace = 8, kTab = 9, kEsc = 27, kRubout = 127;
// A macro that names its own key would expand for ever; this many expansions in one read is
// more than any real nesting needs.
constexpr int kMaxExpansions = 16;

bool isEsc(const KeyCode &k) {
  return k.ch() == kEsc && !k.isExtended();
}

// The function-key macro a key selects: F1-F10 are 0-9, Shift-, Ctrl- and Alt-F1..F10 10-39.
int macroNumber(const KeyCode &k) {
  if (!k.isExtended())
    return -1;
  int s = k.scan();
  if (s >= platform::scan::kF1 && s <= platform::scan::kF10)
    return s - platform::scan::kF1;
  if (s >= platform::scan::kShiftF1 && s <= platform::scan::kAltF10)
    return s - 0x4A;
  return -1;
}

using core::upper;
} // namespace

Keyboard::Keyboard(platform::Console &console, core::Services &services, Screen &screen,
                   StatusLine &status)
    : console_(console), services_(services), screen_(screen), status_(status) {}

bool Keyboard::typedWaiting() {
  if (typed_)
    return true;
  if (auto k = console_.readKey(); k && !k->empty())
    typed_ = *k;
  return typed_.has_value();
}

KeyCode Keyboard::rawKey() {
  if (!typedWaiting())
    return {};
  KeyCode k = *typed_;
  typed_.reset();
  return k;
}

bool Keyboard::escapeWaiting() {
  return typedWaiting() && isEsc(*typed_);
}

bool Keyboard::hit() {
  return !pending_.empty() || typedWaiting();
}

KeyCode Keyboard::nextKey() {
  KeyCode key;
  bool typed = false;
  if (!pending_.empty()) {
    key = pending_.front();
    pending_.pop_front();
  } else if (macros && macros->playing()) {
    // A typed Esc stops the playback and is swallowed; any other typed key waits its turn
    // behind the macro.
    if (typedWaiting() && isEsc(*typed_)) {
      typed_.reset();
      macros->stopPlayback();
      status_.tick(true);
      return {};
    }
    if (auto k = macros->playbackNext()) {
      key = *k;
    } else if (typedWaiting()) {
      key = rawKey();
      typed = true;
    }
  } else if (typedWaiting()) {
    key = rawKey();
    typed = true;
  }
  if (typed && macros)
    macros->record(key);
  status_.tick(!key.empty());
  return key;
}

KeyCode Keyboard::readKey() {
  for (int i = 0; i <= kMaxExpansions; ++i) {
    KeyCode key = nextKey();
    int n = macroNumber(key);
    if (n < 0)
      return key;
    std::deque<KeyCode> keys;
    if (!macros || !macros->expand(n, keys))
      return {}; // an empty macro: nothing this press
    // The expansion is delivered from the front; a macro started inside the hooks' own
    // playback (no keys handed back) is read on the next pass.
    pending_.insert(pending_.begin(), keys.begin(), keys.end());
  }
  pending_.clear(); // a macro that expands into itself: drop what it left
  return {};
}

KeyCode Keyboard::waitKey() {
  for (;;) {
    KeyCode k = readKey();
    if (!k.empty())
      return k;
    if (macros && macros->playing() && !macros->paused())
      continue;
    // waitFor shows the screen before it blocks.
    services_.waitFor(services_.clock().nowMs() + 1000, [this] { return hit(); });
  }
}

char Keyboard::waitKeyTimeout(int hundredths) {
  const int64_t deadline = services_.clock().nowMs() + int64_t(std::max(hundredths, 0)) * 10;
  for (;;) {
    KeyCode k = readKey();
    if (!k.empty())
      return upper(k.ch());
    int64_t now = services_.clock().nowMs();
    if (now >= deadline)
      return 'Y';
    if (macros && macros->playing() && !macros->paused())
      continue;
    services_.waitFor(std::min(deadline, now + 1000), [this] { return hit(); });
  }
}

bool applyEditKey(const KeyCode &k, std::string &text, size_t &pos, size_t capacity,
                  bool insertMode, bool firstKey) {
  namespace sc = platform::scan;
  if (k.isExtended()) {
    switch (k.scan()) {
    case sc::kLeft:
      if (pos > 0)
        --pos;
      return true;
    case sc::kRight:
      if (pos < text.size())
        ++pos;
      return true;
    case sc::kHome:
      pos = 0;
      return true;
    case sc::kEnd:
      pos = text.size();
      return true;
    case sc::kDel:
      if (pos < text.size())
        text.erase(pos, 1);
      return true;
    case sc::kCtrlEnd:
      text.erase(pos);
      return true;
    case sc::kCtrlHome:
      text.clear();
      pos = 0;
      return true;
    default:
      return false;
    }
  }
  const uint8_t c = k.ch();
  if (c == kBackspace || c == kRubout) {
    if (pos > 0)
      text.erase(--pos, 1);
    return true;
  }
  if (c < ' ' || c == kRubout)
    return false;
  // Typing straight away replaces the old answer instead of editing it.
  if (firstKey)
    text.erase(pos);
  if (insertMode || pos >= text.size()) {
    if (text.size() < capacity)
      text.insert(pos++, 1, char(c));
  } else {
    text[pos++] = char(c);
  }
  return true;
}

EditEnd Keyboard::editLine(std::string &text, size_t maxLength, bool allowTabEsc) {
  namespace sc = platform::scan;
  if (text.size() > maxLength)
    text.resize(maxLength);
  const int col0 = screen_.cursorCol(), row0 = screen_.cursorRow();
  size_t pos = 0, shown = 0;
  // Rewrite the field from its start, blanking what a deletion left behind, and put the cursor
  // at the edit position.
  auto show = [&] {
    screen_.placeCursor(col0, row0);
    int atCol = col0, atRow = row0;
    size_t width = std::max(text.size(), shown);
    auto here = [&] {
      atCol = screen_.cursorCol();
      atRow = screen_.cursorRow();
    };
    for (size_t i = 0; i < width; ++i) {
      if (i == pos)
        here();
      screen_.putGlyph(i < text.size() ? uint8_t(text[i]) : ' ');
    }
    if (pos >= width)
      here();
    shown = text.size();
    screen_.placeCursor(atCol, atRow);
  };
  auto shapeForMode = [&] {
    screen_.setCursorShape(insertMode_ ? platform::CursorShape::Block
                                       : platform::CursorShape::Underline);
  };

  shapeForMode();
  show();
  bool first = true;
  std::optional<EditEnd> end;
  while (!end) {
    KeyCode k = waitKey();
    const bool wasFirst = first;
    first = false;
    if (applyEditKey(k, text, pos, maxLength, insertMode_, wasFirst)) {
      // an editing key: the line is shown again below
    } else if (k.isExtended()) {
      if (k.scan() == sc::kIns) {
        insertMode_ = !insertMode_;
        shapeForMode();
      } else if (k.scan() == sc::kDown) {
        end = EditEnd::Enter;
      }
    } else if (k.ch() == kEnter) {
      end = EditEnd::Enter;
    } else if ((k.ch() == kTab || k.ch() == kEsc) && allowTabEsc) {
      end = k.ch() == kTab ? EditEnd::Tab : EditEnd::Esc;
    }
    show();
  }
  screen_.setCursorShape(platform::CursorShape::Underline);
  return *end;
}

EditEnd Keyboard::promptLine(const std::string &prompt, std::string &text, size_t maxLength,
                             bool allowTabEsc) {
  screen_.puts(prompt);
  return editLine(text, maxLength, allowTabEsc);
}

char Keyboard::askYesNo() {
  for (;;) {
    KeyCode k = waitKey();
    if (k.isExtended())
      continue;
    char c = upper(k.ch());
    if (c == 'Y' || c == 'N') {
      screen_.putChar(uint8_t(c));
      return c;
    }
    if (c == kEsc)
      return char(kEsc);
  }
}

char Keyboard::askYesNoField() {
  constexpr size_t kWidth = 3;
  const int col0 = screen_.cursorCol(), row0 = screen_.cursorRow();
  for (;;) {
    screen_.placeCursor(col0, row0);
    std::string answer;
    if (editLine(answer, kWidth) == EditEnd::Esc)
      return char(kEsc);
    if (answer.empty())
      return char(kEnter);
    char c = upper(uint8_t(answer[0]));
    if (c == 'Y' || c == 'N')
      return c;
    screen_.placeCursor(col0, row0);
    for (size_t i = 0; i < kWidth; ++i)
      screen_.putGlyph(' ');
  }
}

void Keyboard::pressAnyKey() {
  screen_.puts(" Strike any key...");
  waitKey();
}

} // namespace screen
