// The setup menus' bench: the screen layer's parts on a virtual clock and a headless console,
// a scratch home directory for QK.CNF, and the menus themselves (both editions). Keys are queued
// before a menu runs; every frame shown is kept so that a test can look at what was on the
// screen before the menus closed.
#pragma once

#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/settings_file.h"
#include "setup/setup_menus.h"
#include "tests/screen/screen_fixture.h"

namespace setup_test {

class SetupFixture : public screen_test::ScreenFixture {
protected:
  SetupFixture() {
    // No window whistle: it shows the screen after every row of a frame drawn, and frames are
    // to be taken only while the menus wait for a key.
    settings.WN = "TRUE";
    services.setPresenter([this] {
      console.present(screen.grid, screen.cursorState());
      frames.push_back(screen.grid);
      // Keys typed one at a time: the next one when the program waits for it.
      if (!later.empty() && console.pendingKeys() == 0) {
        console.pushKey(later.front());
        later.pop_front();
        return;
      }
      // The menus wait for keys that will never come: the test queued too few. Esc closes
      // them level by level so that the test fails instead of hanging.
      if (clock.nowMs() > kStarvedMs && console.pendingKeys() == 0) {
        starved = true;
        console.pushKey(screen_test::key('\x1b'));
      }
    });
  }

  std::string cnfPath() const { return dir.str() + "/QK.CNF"; }
  std::string readCnf() const {
    std::ifstream in(cnfPath(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  void writeCnf(const std::string &text) { std::ofstream(cnfPath(), std::ios::binary) << text; }
  // The lines of QK.CNF without their CR LF.
  std::vector<std::string> cnfLines() const {
    std::vector<std::string> lines;
    std::string text = readCnf();
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find("\r\n", at);
      if (end == std::string::npos)
        end = text.size();
      lines.push_back(text.substr(at, end - at));
      at = end + 2;
    }
    return lines;
  }

  // Type the keys (Esc as "\x1b", Enter as "\n") and run the Reconfigure screen.
  setup::ReconfigureResult run(const std::string &keys, bool hostEdition = true) {
    console.pushText(keys);
    setup::SetupMenus menus(
        setup::SetupParts{services, settings, screen, windows, keyboard, status, hostEdition});
    setup::ReconfigureResult r = menus.reconfigure();
    EXPECT_EQ(console.pendingKeys(), 0u) << "keys left over: the menus closed early";
    EXPECT_FALSE(starved) << "the menus were still open when the keys ran out";
    return r;
  }

  // A frame shown while the menus ran that holds text on some row, or nullptr.
  const platform::CellGrid *frameWith(const std::string &text) const {
    for (auto it = frames.rbegin(); it != frames.rend(); ++it)
      for (int row = 1; row <= 25; ++row)
        if (it->rowText(row).find(text) != std::string::npos)
          return &*it;
    return nullptr;
  }

  static constexpr int64_t kStarvedMs = 3600 * 1000; // an hour of waiting on the virtual clock
  std::vector<platform::CellGrid> frames;
  bool starved = false;
  std::deque<platform::KeyCode> later; // keys given one per wait, each after a frame
};

// A menu reached from the Reconfigure screen, by its title.
inline const setup::Menu *findMenu(const setup::Menu &from, const std::string &title) {
  if (title == from.title)
    return &from;
  for (const setup::Item &item : from.items)
    if (item.menu)
      if (const setup::Menu *m = findMenu(*item.menu, title))
        return m;
  return nullptr;
}

} // namespace setup_test
