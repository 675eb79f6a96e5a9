// The pick list of a send: the files of a TransferList, 22 to a page in a narrow window at the
// right of the screen, every one marked to start with; the user unmarks what should stay home.
#pragma once

#include "transfer/protocol.h"

namespace screen {
class Keyboard;
class Screen;
class Window;
} // namespace screen

namespace transfer {

// Sorts the list by name, lets Enter or blank toggle the mark of the current name (the arrow,
// page, Home and End keys move), and on Esc removes every unmarked name. Returns the number of
// names left.
int pickList(screen::Screen &screen, screen::Window &windows, screen::Keyboard &keyboard,
             TransferList &list);

} // namespace transfer
