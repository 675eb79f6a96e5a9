// The script interpreter's bench: the parts a Program gives it (services on the virtual clock,
// a headless console, screen, windows, keyboard, the serial port on end 0 of a fake line pair,
// the terminal and its emulator, the activity log) with a recording fake for the program-level
// commands, and a scratch directory as the script directory. A remote on end 1 can be played by
// a thread that answers what it receives, on the same virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/mode.h"
#include "core/activity_log.h"
#include "core/options.h"
#include "core/program_state.h"
#include "core/services.h"
#include "core/settings.h"
#include "platform/headless_console.h"
#include "platform/posix/posix_dos_fs.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "screen/status_line.h"
#include "screen/window.h"
#include "script/interpreter.h"
#include "serial/modem.h"
#include "serial/port_channel.h"
#include "serial/serial_port.h"
#include "terminal/emulator.h"
#include "terminal/terminal.h"
#include "tests/core/temp_dir.h"
#include "tests/support/test_status_watch.h"
#include "tests/support/test_terminal_events.h"
#include "tests/support/fake_line.h"
#include "tests/support/virtual_clock.h"

namespace script_test {

// Records each program-level command as one text ("dial 3 R", "spawn [a] [b c]") and answers
// with the outcome a test set for it.
class FakeActions : public script::ScriptActions {
public:
  std::vector<std::string> calls;
  script::Outcome dialOutcome = script::Outcome::Done;
  script::Outcome nameOutcome = script::Outcome::Done;
  script::Outcome transferOutcome = script::Outcome::Done;
  script::Outcome spawnOutcome = script::Outcome::Done;
  script::Outcome otherOutcome = script::Outcome::Done;
  std::vector<std::string> externals;

  void online() override { calls.push_back("online"); }
  script::Outcome dial(const std::string &what, bool redial) override {
    calls.push_back("dial " + what + (redial ? " R" : ""));
    return dialOutcome;
  }
  script::Outcome dialName(const std::string &name) override {
    calls.push_back("ddial " + name);
    return nameOutcome;
  }
  void hangUp() override { calls.push_back("hang-up"); }
  script::Outcome transfer(const std::string &protocol, bool receive,
                           const std::string &files) override {
    calls.push_back("transfer " + protocol + (receive ? " RX " : " TX ") + files);
    return transferOutcome;
  }
  bool isExternal(const std::string &name) override {
    for (const std::string &e : externals)
      if (e == name)
        return true;
    return false;
  }
  script::Outcome spawn(const std::vector<std::string> &argv) override {
    std::string c = "spawn";
    for (const std::string &a : argv)
      c += " [" + a + "]";
    calls.push_back(c);
    return spawnOutcome;
  }
  script::Outcome shell(const std::string &command) override {
    calls.push_back("shell " + command);
    return otherOutcome;
  }
  script::Outcome capture(const std::string &a) override { return other("capture " + a); }
  script::Outcome functionKey(int n) override { return other("function " + std::to_string(n)); }
  script::Outcome loadMacros(const std::string &n) override { return other("macros " + n); }
  script::Outcome loadDirectory(const std::string &n) override { return other("directory " + n); }
  script::Outcome asciiTransmit(const std::string &f) override { return other("ascii " + f); }
  script::Outcome host() override { return other("host"); }

private:
  script::Outcome other(const std::string &c) {
    calls.push_back(c);
    return otherOutcome;
  }
};

class ScriptFixture : public ::testing::Test {
protected:
  explicit ScriptFixture(int participants = 1) : clock(participants) {
    services.addWaitable(&console.input());
    services.hooks.print = [this](const std::string &text) { screen.puts(text); };
    services.hooks.keyHit = [this] { return keyboard.hit(); };
    services.hooks.readKey = [this] { return keyboard.waitKey(); };
    watch.carrier = [this] { return port.carrierPresent(); };
    watch.key = [this] { return keyboard.hit(); };
    watch.lost = [this] { terminal.endCall(); }; // as the Program wires it
    port.screen = &screen;
    port.windows = &windows;
    options.openDirectoryAtStart = false;
    state.startupPending = false;
    settings.SP = dir.path();
    settings.LO = dir.path();
    settings.LG = "TRUE";
    if (participants == 1)
      openPort();
  }
  // Opening waits on the clock: with a remote thread, only once that thread runs.
  void openPort() {
    port.open(1, 2400, 1, 8, platform::kParityNone);
    services.serviceAll();
    terminal.prepareScreen();
  }

  // Write NAME.SCR in the script directory and run it.
  void run(const std::string &text, const std::string &name = "TEST") {
    dir.write(name + ".SCR", text);
    interpreter.run(name);
  }
  // Everything on the screen, row after row (trailing blanks cut), to look for a message in.
  std::string shown() const {
    std::string all;
    for (int r = 1; r <= 25; ++r) {
      std::string s = screen.grid.rowText(r);
      all += s.substr(0, s.find_last_not_of(' ') + 1) + "\n";
    }
    return all;
  }
  bool showsText(const std::string &text) const { return shown().find(text) != std::string::npos; }
  std::string var(int n) const { return interpreter.vars[size_t(n)]; }
  void remoteSends(const std::string &bytes) {
    remote->write(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
  }
  std::string remoteGot() {
    services.serviceAll();
    std::string got;
    uint8_t buf[4096];
    long n;
    while ((n = remote->read(buf, sizeof buf)) > 0)
      got.append(reinterpret_cast<char *>(buf), size_t(n));
    return got;
  }

  TempDir dir;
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
  FakeActions actions;
  script::Interpreter interpreter{core::Context{services, settings, state, log},
                                  screen::UiContext{screen, windows, status, keyboard},
                                  script::ScriptParts{modes, channel, port, terminal, emulator,
                                                      actions}};
};

// A remote played on its own thread: each step waits until what it has received contains
// `after` (when given), then sends `send`; a step with atMs sends at that moment instead.
struct RemoteStep {
  std::string after;
  std::string send;
  int64_t atMs = -1;
  std::optional<platform::KeyCode> key{}; // typed at the console at that point instead
};

class ScriptRemoteFixture : public ScriptFixture {
protected:
  ScriptRemoteFixture() : ScriptFixture(2) {}

  // Runs the script here while the remote plays its steps; what the remote received is kept.
  void runWithRemote(const std::string &text, const std::vector<RemoteStep> &steps) {
    dir.write("TEST.SCR", text);
    std::thread peer([&] {
      std::string got;
      for (const RemoteStep &s : steps) {
        if (s.atMs >= 0) {
          while (clock.nowMs() < s.atMs)
            clock.wait(s.atMs, {});
        } else if (!s.after.empty()) {
          int64_t giveUp = clock.nowMs() + 600000;
          while (got.find(s.after) == std::string::npos && clock.nowMs() < giveUp) {
            uint8_t buf[256];
            long n = remote->read(buf, sizeof buf);
            if (n > 0) {
              got.append(reinterpret_cast<char *>(buf), size_t(n));
              continue;
            }
            platform::Waitable *w = remote.get();
            clock.wait(giveUp, std::span<platform::Waitable *const>(&w, 1));
          }
          got.erase(0, got.find(s.after) + s.after.size());
        }
        if (s.key)
          console.pushKey(*s.key);
        else
          remoteSends(s.send);
        clock.notify();
      }
      clock.leave();
    });
    openPort();
    interpreter.run("TEST");
    clock.leave();
    peer.join();
  }
};

} // namespace script_test
