// The screen layer's bench: one of each part it runs on (virtual clock, real files in a scratch
// directory, services, a headless console, default settings) and small helpers to read cells
// back. Windows and the status line are wired to each other as the Program wires them.
#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/services.h"
#include "core/settings.h"
#include "platform/headless_console.h"
#include "platform/posix/posix_dos_fs.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "screen/status_line.h"
#include "screen/window.h"
#include "tests/support/test_status_watch.h"
#include "tests/support/virtual_clock.h"

namespace screen_test {

using platform::KeyCode;

inline KeyCode ext(uint8_t scan) {
  return KeyCode::extended(scan);
}
inline KeyCode key(char c) {
  return KeyCode::plain(uint8_t(c));
}

inline uint8_t attr(int fg, int bg) {
  return uint8_t(((bg & 7) << 4) | (fg & 0x8F));
}

class ScratchDir {
public:
  ScratchDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / ("qk_screen_" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string str() const { return path_.string(); }

private:
  std::filesystem::path path_;
};

class ScreenFixture : public ::testing::Test {
protected:
  ScreenFixture() {
    fs.changeDirectory(dir.str());
    services.homeDirectory = dir.str();
    services.addWaitable(&console.input());
    services.setPresenter([this] { console.present(screen.grid, screen.cursorState()); });
    status.windows = &windows;
    watch.key = [this] { return keyboard.hit(); };
    watch.consume = [this] { keyboard.readKey(); };
  }

  // The characters of part of a row (1-based column, inclusive length).
  std::string text(int col, int row, int length) const {
    return screen.grid.rowText(row).substr(size_t(col - 1), size_t(length));
  }
  uint8_t attrAt(int col, int row) const { return screen.grid.at(col, row).attr; }
  // A screen where every cell differs from its neighbours, to see what was touched.
  void fillPattern() {
    for (int row = 1; row <= 25; ++row)
      for (int col = 1; col <= 80; ++col)
        screen.grid.at(col, row) = {uint8_t('A' + (col + row) % 26),
                                    uint8_t((col * 7 + row) & 0x7F)};
  }
  static bool sameGrid(const platform::CellGrid &a, const platform::CellGrid &b) {
    for (int row = 1; row <= 25; ++row)
      for (int col = 1; col <= 80; ++col)
        if (!(a.at(col, row) == b.at(col, row)))
          return false;
    return true;
  }

  ScratchDir dir;
  VirtualClock clock;
  platform::PosixDosFs fs;
  platform::HeadlessConsole console;
  core::Settings settings;
  core::ProgramState state; // the mode the status line shows
  core::Services services{clock, fs, &console, &state};
  screen::Screen screen{settings};
  TestStatusWatch watch;
  screen::StatusLine status{screen, services, settings, &watch};
  screen::Window windows{screen, services, &status};
  screen::Keyboard keyboard{console, services, screen, status};
};

} // namespace screen_test
