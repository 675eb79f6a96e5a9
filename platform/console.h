// The user's terminal as the program sees it: it shows an 80x25 grid of code page 437 cells
// with PC attributes, and delivers decoded keys. The ncursesw console draws only what changed
// since the last present(); the headless console keeps the cells readable for tests and for
// unattended host mode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/key_code.h"
#include "platform/waitable.h"

namespace platform {

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07; // PC text attribute: blink<<7 | background<<4 | foreground
  bool operator==(const Cell &) const = default;
};

struct CellGrid {
  static constexpr int kCols = 80;
  static constexpr int kRows = 25;
  Cell cells[kRows][kCols];
  // 1-based column and row, as everywhere in the program.
  Cell &at(int col, int row) { return cells[row - 1][col - 1]; }
  const Cell &at(int col, int row) const { return cells[row - 1][col - 1]; }
  // The characters of one row (1-based) as code page 437 bytes.
  std::string rowText(int row) const {
    std::string s;
    for (int c = 0; c < kCols; ++c) s += char(cells[row - 1][c].ch);
    return s;
  }
};

enum class CursorShape { Hidden, Underline, Block };

struct CursorState {
  int col = 1; // 1-based screen position
  int row = 1;
  CursorShape shape = CursorShape::Underline;
  bool operator==(const CursorState &) const = default;
};

class Console {
public:
  virtual ~Console() = default;
  // Show the grid: only the cells that changed since the last call reach the terminal.
  virtual void present(const CellGrid &grid, const CursorState &cursor) = 0;
  // The next decoded key, if one is waiting. Never blocks.
  virtual std::optional<KeyCode> readKey() = 0;
  // The keyboard, for waits to block on.
  virtual Waitable &input() = 0;
  // Ring the terminal bell.
  virtual void bell() = 0;
  // Give the terminal back (a child program runs) and take it again afterwards.
  virtual void suspend() {}
  virtual void resume() {}
  // Print a line on the plain terminal after the screen has been given back (fatal messages).
  virtual void printPlain(const std::string &text) {}
};

} // namespace platform
