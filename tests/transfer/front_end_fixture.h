// The front-end's bench: one of each part a Program gives it (virtual clock, a headless console,
// real files in a scratch directory, services wired as the Program wires them, the screen and
// its windows, the keyboard, QK.LOG, a serial port, the block engine), and a console that keeps
// the screen as it stood each time a key was read, so a test can look at every window it typed
// into.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/activity_log.h"
#include "core/program_state.h"
#include "core/services.h"
#include "core/settings.h"
#include "platform/headless_console.h"
#include "platform/posix/posix_dos_fs.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "screen/status_line.h"
#include "screen/window.h"
#include "serial/serial_port.h"
#include "tests/support/test_status_watch.h"
#include "tests/support/fake_line.h"
#include "tests/support/virtual_clock.h"
#include "transfer/front_end.h"
#include "transfer/transfer.h"

namespace front_end_test {

namespace fs = std::filesystem;
using platform::KeyCode;
namespace scan = platform::scan;

// A virtual clock that ends a test which would otherwise wait forever for keys it never gets.
class GuardedClock : public VirtualClock {
public:
  explicit GuardedClock(int participants = 1) : VirtualClock(participants) {}
  void wait(int64_t deadline, std::span<platform::Waitable *const> w) override {
    if (nowMs() > 6 * 3600 * 1000) {
      ADD_FAILURE() << "the front-end waited for more than six virtual hours";
      std::_Exit(3);
    }
    VirtualClock::wait(deadline, w);
  }
};

// Keeps the screen as it was when each key was taken.
class WatchedConsole : public platform::HeadlessConsole {
public:
  std::optional<KeyCode> readKey() override {
    std::optional<KeyCode> k = HeadlessConsole::readKey();
    if (k && grid)
      seen.push_back(*grid);
    return k;
  }
  const platform::CellGrid *grid = nullptr;
  std::vector<platform::CellGrid> seen;
};

class ScratchDir {
public:
  ScratchDir() {
    std::random_device rd;
    path_ = fs::temp_directory_path() / ("qk_front_end_" + std::to_string(rd()));
    fs::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string str() const { return path_.string(); }

private:
  fs::path path_;
};

class FrontEndFixture : public ::testing::Test {
protected:
  // participants: the threads that will wait on the clock (2 when a peer runs beside).
  explicit FrontEndFixture(int participants = 1) : clock(participants) {
    dosFs.changeDirectory(home.str());
    services.homeDirectory = home.str();
    settings.LO = home.str();
    settings.LG = "TRUE";
    services.addWaitable(&console.input());
    services.setPresenter([this] { console.present(screen.grid, screen.cursorState()); });
    services.hooks.print = [this](const std::string &text) { screen.puts(text); };
    services.hooks.keyHit = [this] { return keyboard.hit(); };
    services.hooks.readKey = [this] { return keyboard.waitKey(); };
    status.windows = &windows;
    watch.key = [this] { return keyboard.hit(); };
    watch.consume = [this] { keyboard.readKey(); };
    console.grid = &screen.grid;
    screen.setWindow(1, 1, 80, 24);
  }

  void writeFile(const std::string &name, const std::string &bytes) {
    fs::create_directories((fs::path(home.str()) / name).parent_path());
    std::ofstream(home.str() + "/" + name, std::ios::binary) << bytes;
  }
  std::string readFile(const std::string &name) const {
    std::ifstream in(home.str() + "/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Part of a row (1-based column) of a screen.
  static std::string text(const platform::CellGrid &grid, int col, int row, int length) {
    return grid.rowText(row).substr(size_t(col - 1), size_t(length));
  }
  std::string text(int col, int row, int length) const {
    return text(screen.grid, col, row, length);
  }
  // A row of the Transmit/Receive window's interior (window row 1 is screen row 4), without the
  // blanks at its end.
  static std::string windowRow(const platform::CellGrid &grid, int row) {
    std::string s = grid.rowText(row + 3).substr(1, 78);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  }
  void type(const std::string &keys) { console.pushText(keys); }
  void press(uint8_t scanCode) { console.pushKey(KeyCode::extended(scanCode)); }
  void pressEsc() { console.pushKey(KeyCode::plain(27)); }

  ScratchDir home;
  GuardedClock clock;
  platform::PosixDosFs dosFs{home.str()};
  WatchedConsole console;
  core::Settings settings;
  core::ProgramState state;
  core::Services services{clock, dosFs, &console, &state};
  screen::Screen screen{settings};
  TestStatusWatch watch;
  screen::StatusLine status{screen, services, settings, &watch};
  screen::Window windows{screen, services, &status};
  screen::Keyboard keyboard{console, services, screen, status};
  core::ActivityLog log{settings, services, nullptr};
  FakeLinePair pair{&clock};
  serial::SerialPort port{services, settings, &status,
                          [this](int, std::string &) { return pair.open(0); }};
  transfer::Transfer engine{services, settings, state, port, screen, windows, &keyboard};
  // The windows' links as a test sets them: unset, no call protocol and no external protocols.
  struct Links : transfer::FrontEndLinks {
    std::function<char()> call;
    std::function<transfer::TransferResult(const std::string &, const std::string &,
                                           transfer::ProtocolCode)>
        external;
    std::function<transfer::TransferResult(const std::string &, const std::string &)> cisB;
    char callProtocol() override { return call ? call() : ' '; }
    bool runsExternals() override { return bool(external) || bool(cisB); }
    transfer::TransferResult runExternal(const std::string &d, const std::string &s,
                                         transfer::ProtocolCode code) override {
      return external(d, s, code);
    }
    transfer::TransferResult runCisB(const std::string &d, const std::string &s) override {
      return cisB(d, s);
    }
  } links;
  transfer::FrontEnd frontEnd{core::Context{services, settings, state, log},
                              screen::UiContext{screen, windows, status, keyboard}, port, engine,
                              &links};
};

} // namespace front_end_test
