// The utilities' bench: the terminal's parts on the virtual clock and a fake line (end 1 is the
// remote), files in a temporary directory that is the current one, a printer that records what
// it is given, and a screen log: at every present (before each blocking wait) the rows are kept
// and the next typed key is given; should the keys run out, Esc keys are supplied so that a
// fault ends the test rather than hanging it.
#pragma once

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "platform/printer.h"
#include "setup/utilities.h"
#include "tests/terminal/terminal_fixture.h"

namespace setup_test {

namespace fsys = std::filesystem;
using platform::KeyCode;

class RecordingPrinter : public platform::Printer {
public:
  bool write(const uint8_t *data, size_t n) override {
    if (failAfter >= 0 && printed.size() + n > size_t(failAfter))
      return false;
    printed.append(reinterpret_cast<const char *>(data), n);
    if (onWrite)
      onWrite();
    return true;
  }
  void flush() override { ++flushes; }
  bool available() const override { return present; }
  std::string printed;
  std::function<void()> onWrite;
  int flushes = 0;
  bool present = true;
  long failAfter = -1; // a write that would pass this many bytes fails
};

class UtilitiesFixture : public terminal_test::TerminalFixture {
protected:
  UtilitiesFixture() {
    dir = fsys::temp_directory_path() /
          ("qk_utils_" +
           std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
           std::to_string(std::random_device{}()));
    fsys::create_directories(dir);
    fs.changeDirectory(dir.string());
    settings.WN = "TRUE"; // windows open without their whistle's waits
    services.setPresenter([this] {
      // Each wait shows the screen first: keep it, then give the next typed key.
      screens.push_back(screenText());
      if (onPresent)
        onPresent();
      if (console.pendingKeys() > 0)
        return;
      if (!script.empty()) {
        console.pushKey(script.front());
        script.pop_front();
        idlePresents = 0;
      } else if (++idlePresents > 3000) {
        keysRanOut = true;
        console.pushKey(KeyCode::plain(27));
      }
    });
    utilities.bindKeys();
  }
  ~UtilitiesFixture() override {
    fsys::permissions(dir, fsys::perms::owner_all, fsys::perm_options::add);
    std::error_code ec;
    fsys::remove_all(dir, ec);
  }
  void TearDown() override { EXPECT_FALSE(keysRanOut) << "the command wanted more keys"; }

  void write(const std::string &name, const std::string &bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
  }
  std::string read(const std::string &name) {
    std::ifstream in(dir / name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Keys typed one at a time, each when the program waits for one.
  void type(const std::string &text) {
    for (char c : text)
      script.push_back(KeyCode::plain(c == '\n' ? 13 : uint8_t(c)));
  }
  void esc() { script.push_back(KeyCode::plain(27)); }
  std::string screenText() const {
    std::string all;
    for (int r = 1; r <= 25; ++r)
      all += row(r) + "\n";
    return all;
  }
  // Whether any screen shown during the command held the text.
  bool shown(const std::string &text) const {
    for (const std::string &s : screens)
      if (s.find(text) != std::string::npos)
        return true;
    return screenText().find(text) != std::string::npos;
  }

  fsys::path dir;
  RecordingPrinter printer;
  std::vector<std::string> screens;
  std::deque<KeyCode> script;
  std::function<void()> onPresent; // what the remote does while the program waits
  int idlePresents = 0;
  bool keysRanOut = false;
  setup::Utilities utilities{setup::UtilityParts{services, settings, state, screen, windows,
                                                 keyboard, port, terminal, &printer},
                             services.timeOfDay()};
};

} // namespace setup_test
