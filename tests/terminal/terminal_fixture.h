// The terminal's bench: the parts a Program builds for it (services on the virtual clock, a
// headless console, screen, status line, windows, keyboard, the serial port on end 0 of a fake
// line pair, the modem, the emulator) with end 1 as the remote the test plays.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/mode.h"
#include "core/options.h"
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
#include "serial/modem.h"
#include "serial/port_channel.h"
#include "serial/serial_port.h"
#include "terminal/emulator.h"
#include "terminal/terminal.h"
#include "tests/support/test_status_watch.h"
#include "tests/support/test_terminal_events.h"
#include "tests/support/fake_line.h"
#include "tests/support/virtual_clock.h"

namespace terminal_test {

using platform::KeyCode;

class TerminalFixture : public ::testing::Test {
protected:
  TerminalFixture() {
    services.addWaitable(&console.input());
    services.hooks.print = [this](const std::string &text) { screen.puts(text); };
    services.hooks.keyHit = [this] { return keyboard.hit(); };
    services.hooks.readKey = [this] { return keyboard.waitKey(); };
    watch.carrier = [this] {
      bool up = port.carrierPresent();
      status.state.carrier = up;
      return up;
    };
    watch.key = [this] { return keyboard.hit(); };
    watch.lost = [this] { terminal.endCall(); }; // as the Program wires it
    port.screen = &screen;
    port.windows = &windows;
    modem.screen = &screen;
    modem.windows = &windows;
    options.openDirectoryAtStart = false;
    state.startupPending = false;
  }

  // The port opened on the fake line, with nothing yet written to the remote.
  void openPort(long bps = 2400) {
    ASSERT_TRUE(port.open(1, bps, 1, 8, platform::kParityNone));
    services.serviceAll();
    drainRemote();
    pair.clearWritten(0);
    terminal.prepareScreen();
  }
  void remoteSends(const std::string &bytes) {
    remote->write(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
  }
  // What the remote has received so far (the port is serviced first).
  std::string drainRemote() {
    services.serviceAll();
    std::string got;
    uint8_t buf[4096];
    long n;
    while ((n = remote->read(buf, sizeof buf)) > 0)
      got.append(reinterpret_cast<char *>(buf), size_t(n));
    return got;
  }
  // The bytes the port wrote on its line, with the moment each went out relative to `from`.
  std::vector<std::pair<char, int64_t>> sentSince(int64_t from) {
    services.serviceAll();
    std::vector<std::pair<char, int64_t>> out;
    for (const WrittenByte &w : pair.written(0))
      out.emplace_back(char(w.byte), w.atMs - from);
    return out;
  }
  // Steps until neither the line nor the keyboard has anything left (a bound keeps a fault
  // from looping the test).
  int runSteps(int limit = 1000) {
    int n = 0;
    while (n < limit && terminal.step(true))
      ++n;
    return n;
  }
  std::string row(int r) const {
    std::string s = screen.grid.rowText(r);
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
  void press(uint8_t scan) { terminal.handleKey(KeyCode::extended(scan)); }

  VirtualClock clock;
  platform::PosixDosFs fs;
  platform::HeadlessConsole console;
  core::Settings settings;
  core::Options options;
  core::ProgramState state;
  core::ModeTable modes{state};
  core::Services services{clock, fs, &console, &state};
  screen::Screen screen{settings};
  TestStatusWatch watch;
  screen::StatusLine status{screen, services, settings, &watch};
  screen::Window windows{screen, services, &status};
  screen::Keyboard keyboard{console, services, screen, status};
  FakeLinePair pair{&clock};
  std::unique_ptr<platform::Line> remote = pair.open(1);
  serial::SerialPort port{services, settings, &status,
                          [this](int, std::string &) { return pair.open(0); }};
  serial::Modem modem{services, settings, port, &status, nullptr};
  serial::PortChannel channel{services, screen, keyboard, port, modem};
  terminal::Emulator emulator{screen, settings, &state};
  TestTerminalEvents events;
  core::ActivityLog log{settings, services, nullptr};
  terminal::Terminal terminal{core::Context{services, settings, state, log},
                              screen::UiContext{screen, windows, status, keyboard},
                              terminal::TerminalParts{options, modes, channel, port, modem, emulator,
                                                      events, nullptr}};
};

} // namespace terminal_test
