// The user interface that most parts work with, handed to each of them in one piece: the
// screen, its windows, the status line and the keyboard.
#pragma once

namespace screen {

class Keyboard;
class Screen;
class StatusLine;
class Window;

struct UiContext {
  Screen &screen;
  Window &windows;
  StatusLine &status;
  Keyboard &keyboard;
};

} // namespace screen
