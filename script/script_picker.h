// The Execute Script window (Alt-3): the .SCR files of the script directory as a list to choose
// from with the cursor keys, and a name field for a script found elsewhere (a path, another
// extension). Without any .SCR file there the window is the name field alone.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace core {
class Services;
}
namespace screen {
class Keyboard;
class Screen;
class Window;
} // namespace screen

namespace script {

// The .SCR files of `directory` (the current directory when empty), regular files only, sorted
// by name in any letter case, as their names stand on disk.
std::vector<std::string> scriptFiles(core::Services &services, const std::string &directory);

// The name to run, or nothing (Esc, or an empty name typed). The arrow keys, PgUp, PgDn, Home
// and End move the highlight and Enter takes it; a character typed starts the name field with
// it, where Enter takes what was typed and Esc cancels.
std::optional<std::string> pickScript(core::Services &services, screen::Screen &screen,
                                      screen::Window &windows, screen::Keyboard &keyboard,
                                      const std::string &directory);

} // namespace script
