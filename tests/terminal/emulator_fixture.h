// The emulator's bench: default settings, a Screen with the online area as its text window, and
// an emulator on it whose hooks record what they were given. Helpers read rows (trailing blanks
// cut), attributes and the cursor back, all 1-based and absolute.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/settings.h"
#include "screen/screen.h"
#include "terminal/emulator.h"

namespace terminal_test {

inline uint8_t attr(int fg, int bg) {
  return uint8_t(((bg & 7) << 4) | (fg & 0x8F));
}

class EmulatorFixture : public ::testing::Test {
protected:
  EmulatorFixture() { rebuild(); }

  // A new screen and emulator after the test changed the settings.
  void rebuild() {
    emu.reset();
    screen = std::make_unique<screen::Screen>(settings);
    screen->useOnlineArea();
    emu = std::make_unique<terminal::Emulator>(*screen, settings, &state);
    emu->restoreColours();
    emu->capture = [this](uint8_t c) { captured += char(c); };
    emu->print = [this](uint8_t c) { printed += char(c); };
    emu->bell = [this] { ++bells; };
  }
  void vt100() {
    settings.VT = "TRUE";
    rebuild();
  }

  void feed(std::string_view bytes) { emu->feed(bytes); }
  std::string row(int r) const {
    std::string s = screen->grid.rowText(r);
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
  uint8_t attrAt(int col, int r) const { return screen->grid.at(col, r).attr; }
  uint8_t charAt(int col, int r) const { return screen->grid.at(col, r).ch; }
  std::pair<int, int> cursor() const { return {screen->cursorCol(), screen->cursorRow()}; }

  core::Settings settings;
  core::ProgramState state;
  std::unique_ptr<screen::Screen> screen;
  std::unique_ptr<terminal::Emulator> emu;
  std::string captured, printed;
  int bells = 0;
};

} // namespace terminal_test
