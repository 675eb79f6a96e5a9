// The stack of framed pop-up windows (at most 10). Each window saves the screen area it covers
// and the text window, colours and cursor in force when it opened; closing it restores all of
// them byte for byte.
#pragma once

#include <string>
#include <vector>

#include "platform/console.h"

namespace core {
class Services;
}

namespace screen {

class Screen;
class StatusLine;

class Window {
public:
  static constexpr int kMaxDepth = 10;
  Window(Screen &screen, core::Services &services, StatusLine *status = nullptr);

  // Frame (213 184 212 190, 205 and 179), title "\021 %s \020" centred on the top border,
  // interior cleared in WF/WB and made the text window. Returns false (and opens nothing) when
  // the stack is full.
  bool open(int left, int top, int right, int bottom, const std::string &title = "");
  // Restore what the top window covered; nothing when the stack is empty.
  void close();
  int depth() const { return int(stack_.size()); }

private:
  struct Entry {
    int left, top, right, bottom;
    std::vector<platform::Cell> saved;
    int winLeft, winTop, winRight, winBottom;
    int fg, bg, cursorX, cursorY; // absolute cursor
  };
  Screen &screen_;
  core::Services &services_;
  StatusLine *status_;
  std::vector<Entry> stack_;
  void drawBox(int left, int top, int right, int bottom, int interiorBg, bool sound, int &hz,
               int step, int delay);
};

} // namespace screen
