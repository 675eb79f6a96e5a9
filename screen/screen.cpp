// The cell grid and its console-style output. Every position the output calls take is relative
// to the current text window; the grid, fillRect and the cursor fields are absolute. Output
// wraps the way the run-time library's console output did: writing the last column moves to the
// next line at once, and the next line past the bottom scrolls the window up.
#include "screen/screen.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>

#include "core/settings.h"
#include "core/text.h"

namespace screen {

namespace {
constexpr int kCols = platform::CellGrid::kCols;
constexpr int kRows = platform::CellGrid::kRows;

using core::vformat;
} // namespace

Screen::Screen(const core::Settings &settings) : settings_(settings) {}

// --- text window and colours ---

void Screen::setWindow(int left, int top, int right, int bottom) {
  // Like the library's window(): an impossible window is ignored, a valid one homes the cursor.
  if (left < 1 || top < 1 || right > kCols || bottom > kRows || left > right || top > bottom)
    return;
  window_ = {left, top, right, bottom};
  curX_ = left;
  curY_ = top;
}

void Screen::setColors(int fg, int bg) {
  fg_ = fg & 0x8F;
  bg_ = bg & 0x07;
}

uint8_t Screen::attribute() const {
  return uint8_t(((bg_ & 7) << 4) | (fg_ & 0x0F) | (fg_ & 0x80));
}

// --- cursor ---

void Screen::gotoXY(int x, int y) {
  int col = window_.left + x - 1, row = window_.top + y - 1;
  // Outside the window the call is ignored, as the library's gotoxy() did.
  if (x < 1 || y < 1 || col > window_.right || row > window_.bottom)
    return;
  curX_ = col;
  curY_ = row;
}

void Screen::placeCursor(int col, int row) {
  curX_ = std::clamp(col, 1, kCols);
  curY_ = std::clamp(row, 1, kRows);
}

void Screen::hideCursor() {
  hidden_ = true;
}

void Screen::showCursor() {
  hidden_ = false;
  shape_ = platform::CursorShape::Underline;
}

void Screen::setCursorShape(platform::CursorShape shape) {
  if (shape == platform::CursorShape::Hidden) {
    hidden_ = true;
    return;
  }
  // Setting a visible shape through the BIOS also shows the cursor.
  hidden_ = false;
  shape_ = shape;
}

platform::CursorState Screen::cursorState() const {
  platform::CursorState s;
  s.col = curX_;
  s.row = curY_;
  s.shape = hidden_ ? platform::CursorShape::Hidden : shape_;
  return s;
}

// --- output ---

void Screen::newLine() {
  curX_ = window_.left;
  if (curY_ < window_.bottom) {
    ++curY_;
  } else {
    curY_ = window_.bottom;
    scrollUp(1);
  }
}

void Screen::putChar(uint8_t c) {
  switch (c) {
  case '\n':
    newLine();
    return;
  case '\r':
    curX_ = window_.left;
    return;
  case '\b':
    if (curX_ > window_.left)
      --curX_;
    return;
  case '\a':
    return;
  default:
    putGlyph(c);
  }
}

void Screen::putGlyph(uint8_t c) {
  // The cursor can stand outside the window after setWindow() shrank it around a cursor kept by
  // useFullScreen(); bring it in before writing.
  curX_ = std::clamp(curX_, window_.left, window_.right);
  curY_ = std::clamp(curY_, window_.top, window_.bottom);
  grid.at(curX_, curY_) = {c, attribute()};
  if (++curX_ > window_.right)
    newLine();
}

void Screen::puts(const std::string &text) {
  for (char c : text)
    putChar(uint8_t(c));
}

void Screen::printf(const char *format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = vformat(format, args);
  va_end(args);
  puts(text);
}

void Screen::putsAt(int x, int y, const std::string &text) {
  gotoXY(x, y);
  puts(text);
}

void Screen::printfAt(int x, int y, const char *format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = vformat(format, args);
  va_end(args);
  putsAt(x, y, text);
}

void Screen::clearToEol(int x, int y) {
  gotoXY(x, y);
  clearToEol();
}

void Screen::clearToEol() {
  if (curY_ < window_.top || curY_ > window_.bottom)
    return;
  for (int col = std::max(curX_, window_.left); col <= window_.right; ++col)
    grid.at(col, curY_) = {' ', attribute()};
}

void Screen::clearWindow() {
  fillRect(window_.left, window_.top, window_.right, window_.bottom, ' ', attribute());
  curX_ = window_.left;
  curY_ = window_.top;
}

void Screen::putsMarked(const std::string &text) {
  const int fg = fg_, bg = bg_;
  const core::Settings &s = settings_;
  bool blinking = false;
  setColors(s.OF, s.OB);
  for (char ch : text) {
    uint8_t c = uint8_t(ch);
    if (c == '[') {
      setColors(s.HF, s.HB);
      putChar(c);
    } else if (c == ']') {
      setColors(s.HF, s.HB);
      putChar(c);
      setColors(s.OF, s.OB);
    } else if (c == '%') {
      blinking = !blinking;
      setColors(blinking ? (s.HF | 0x80) : s.HF, s.HB);
    } else {
      putChar(c);
    }
  }
  setColors(fg, bg);
}

void Screen::scrollUp(int lines) {
  const TextWindow &w = window_;
  scrollRect(w.left, w.top, w.right, w.bottom, std::max(lines, 0), attribute());
}

void Screen::scrollDown(int lines) {
  const TextWindow &w = window_;
  scrollRect(w.left, w.top, w.right, w.bottom, -std::max(lines, 0), attribute());
}

void Screen::insertLine() {
  // The lines from the cursor's row down move one down inside the window.
  TextWindow whole = window_;
  if (curY_ < whole.top || curY_ > whole.bottom)
    return;
  window_.top = curY_;
  scrollDown(1);
  window_ = whole;
}

void Screen::deleteLine() {
  TextWindow whole = window_;
  if (curY_ < whole.top || curY_ > whole.bottom)
    return;
  window_.top = curY_;
  scrollUp(1);
  window_ = whole;
}

void Screen::fillRect(int left, int top, int right, int bottom, uint8_t ch, uint8_t attr) {
  left = std::max(left, 1);
  top = std::max(top, 1);
  right = std::min(right, kCols);
  bottom = std::min(bottom, kRows);
  for (int row = top; row <= bottom; ++row)
    for (int col = left; col <= right; ++col)
      grid.at(col, row) = {ch, attr};
}

void Screen::scrollRect(int left, int top, int right, int bottom, int lines, uint8_t attr) {
  left = std::max(left, 1);
  top = std::max(top, 1);
  right = std::min(right, kCols);
  bottom = std::min(bottom, kRows);
  if (left > right || top > bottom)
    return;
  const int n = std::min(std::abs(lines), bottom - top + 1);
  if (n == 0)
    return;
  if (lines > 0) {
    for (int row = top; row + n <= bottom; ++row)
      std::copy(&grid.at(left, row + n), &grid.at(right, row + n) + 1, &grid.at(left, row));
    fillRect(left, bottom - n + 1, right, bottom, ' ', attr);
  } else {
    for (int row = bottom; row - n >= top; --row)
      std::copy(&grid.at(left, row - n), &grid.at(right, row - n) + 1, &grid.at(left, row));
    fillRect(left, top, right, top + n - 1, ' ', attr);
  }
}

// --- whole-screen helpers ---

void Screen::useFullScreen() {
  window_ = {1, 1, kCols, kRows - 1};
}

void Screen::useOnlineArea() {
  int top = std::clamp(onlineTop, 1, kRows - 1);
  int bottom = std::clamp(onlineBottom, top, kRows - 1);
  window_ = {1, top, kCols, bottom};
}

void Screen::saveState() {
  saved_ = {window_, fg_, bg_, curX_, curY_};
  window_ = {1, 1, kCols, kRows};
  setColors(settings_.TF, settings_.TB);
}

void Screen::restoreState() {
  window_ = saved_.window;
  fg_ = saved_.fg;
  bg_ = saved_.bg;
  curX_ = saved_.x;
  curY_ = saved_.y;
}

} // namespace screen
