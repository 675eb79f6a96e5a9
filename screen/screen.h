// The 80x25 text screen: a grid of code page 437 cells with PC attributes, a current text
// window (1-based, inclusive) with its colours and cursor, and positioned, windowed, coloured
// output. Coordinates passed to the output calls are relative to the text window, as the
// console routines of the run-time library had them. Nothing here touches the terminal: the
// Program hands the grid to its Console.
#pragma once

#include <cstdint>
#include <string>

#include "platform/console.h"

namespace core {
struct Settings;
}

namespace screen {

struct TextWindow {
  int left = 1, top = 1, right = 80, bottom = 25;
};

class Screen {
public:
  explicit Screen(const core::Settings &settings);

  platform::CellGrid grid;
  const core::Settings &settings() const { return settings_; }

  // --- text window and colours ---
  void setWindow(int left, int top, int right, int bottom);
  const TextWindow &window() const { return window_; }
  void setColors(int fg, int bg); // fg 0-15 (OR 80h blinks), bg 0-7
  int foreground() const { return fg_; }
  int background() const { return bg_; }
  uint8_t attribute() const;

  // --- cursor (window-relative) ---
  void gotoXY(int x, int y);
  int whereX() const { return curX_ - window_.left + 1; }
  int whereY() const { return curY_ - window_.top + 1; }
  int cursorCol() const { return curX_; } // absolute
  int cursorRow() const { return curY_; }
  // Put the cursor at an absolute screen position (clamped to the screen), whatever the window.
  void placeCursor(int col, int row);
  void hideCursor();
  void showCursor();
  void setCursorShape(platform::CursorShape shape);
  bool cursorHidden() const { return hidden_; }
  platform::CursorState cursorState() const;

  // --- output ---
  // One character: "\n" new line, "\r" to the window's left, "\b" back, "\a" nothing here
  // (the bell is a service); others are shown as code page 437 glyphs. Wraps at the window's
  // right edge and scrolls the window at its bottom.
  void putChar(uint8_t c);
  // The glyph itself, with no control meaning, at the cursor, advancing.
  void putGlyph(uint8_t c);
  void puts(const std::string &text);
  void printf(const char *format, ...) __attribute__((format(printf, 2, 3)));
  void putsAt(int x, int y, const std::string &text);
  void printfAt(int x, int y, const char *format, ...) __attribute__((format(printf, 4, 5)));
  void clearToEol(int x, int y);
  void clearToEol();
  void clearWindow();
  // The highlight markup of menus: "[" and "]" in HF/HB, "%" toggles blinking HF.
  void putsMarked(const std::string &text);
  void scrollUp(int lines = 1);
  void scrollDown(int lines = 1);
  void insertLine();
  void deleteLine();
  void fillRect(int left, int top, int right, int bottom, uint8_t ch, uint8_t attr); // absolute
  // The rectangle's rows (absolute, inclusive, clipped to the screen) move up by lines, or down
  // when lines is negative; the rows left behind become blanks in attr.
  void scrollRect(int left, int top, int right, int bottom, int lines, uint8_t attr);
  void eraseRect(int left, int top, int right, int bottom, uint8_t attr) {
    fillRect(left, top, right, bottom, ' ', attr);
  }

  // --- whole-screen helpers ---
  void useFullScreen();                 // rows 1-24, keeping the cursor
  void useOnlineArea();                 // rows 1-24, or the split-screen part
  int onlineTop = 1, onlineBottom = 24; // set by the terminal's split layout
  // Around writes to the status line: save cursor, whole screen with status colours.
  void saveState();
  void restoreState();

private:
  const core::Settings &settings_;
  TextWindow window_;
  int fg_ = 7, bg_ = 0;
  int curX_ = 1, curY_ = 1;
  bool hidden_ = false;
  platform::CursorShape shape_ = platform::CursorShape::Underline;
  struct Saved {
    TextWindow window;
    int fg, bg, x, y;
  } saved_{};
  void newLine();
};

} // namespace screen
