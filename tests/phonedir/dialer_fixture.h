// The dialer's bench: the directory bench plus a headless screen and keyboard, the serial port
// on a scripted modem, the modem layer, the activity log and the dialer. The scripted modem
// answers each dial command with the next answer of its list after the answer's delay, on the
// virtual clock, and records every command line with the moment its CR arrived; ATH or a DTR
// drop ends its call. Timed actions
// (a key typed, a look at the screen) happen when the clock reaches their moment.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/activity_log.h"
#include "core/program_state.h"
#include "phonedir/dialer.h"
#include "platform/headless_console.h"
#include "platform/line.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "screen/status_line.h"
#include "screen/window.h"
#include "serial/modem.h"
#include "serial/serial_port.h"
#include "tests/phonedir/directory_fixture.h"
#include "tests/support/test_status_watch.h"

struct ScriptedModem {
  struct Answer {
    int64_t afterMs;
    std::string text; // "BUSY", "CONNECT 2400", ... ; empty: silence
  };
  struct Command {
    std::string text;
    int64_t atMs; // when its CR arrived
  };
  VirtualClock &clock;
  std::deque<Answer> answers;
  std::vector<Command> commands;
  std::string typing;
  std::multimap<int64_t, std::string> due; // bytes for the program, by delivery moment
  bool carrier = false;

  explicit ScriptedModem(VirtualClock &c) : clock(c) {}
  std::vector<Command> dials() const {
    std::vector<Command> out;
    for (const Command &c : commands)
      if (c.text.rfind("ATD", 0) == 0)
        out.push_back(c);
    return out;
  }
  void take(uint8_t b) {
    if (b != 13) {
      typing += char(b);
      return;
    }
    commands.push_back({typing, clock.nowMs()});
    if (typing.find("ATH") != std::string::npos)
      carrier = false;
    if (typing.rfind("ATD", 0) == 0 && !answers.empty()) {
      Answer a = answers.front();
      answers.pop_front();
      if (!a.text.empty())
        due.emplace(clock.nowMs() + a.afterMs, "\r\n" + a.text + "\r\n");
    }
    typing.clear();
  }
};

class ScriptedModemLine : public platform::Line {
public:
  explicit ScriptedModemLine(ScriptedModem &m) : m_(m) {}
  long read(uint8_t *buf, size_t max) override {
    size_t n = 0;
    while (n < max && !m_.due.empty() && m_.due.begin()->first <= m_.clock.nowMs()) {
      std::string &text = m_.due.begin()->second;
      if (text.find("CONNECT") != std::string::npos)
        m_.carrier = true;
      size_t k = std::min(max - n, text.size());
      std::copy(text.begin(), text.begin() + long(k), buf + n);
      n += k;
      text.erase(0, k);
      if (text.empty())
        m_.due.erase(m_.due.begin());
    }
    return long(n);
  }
  long write(const uint8_t *buf, size_t len) override {
    for (size_t i = 0; i < len; ++i)
      m_.take(buf[i]);
    return long(len);
  }
  bool writable() override { return true; }
  bool inputPending() const override {
    return !m_.due.empty() && m_.due.begin()->first <= m_.clock.nowMs();
  }
  int64_t nextEventMs() const override {
    return m_.due.empty() ? platform::kNever : m_.due.begin()->first;
  }
  bool setSpeed(long) override { return true; }
  bool setFormat(int, int, int) override { return true; }
  void setDtr(bool on) override {
    if (!on)
      m_.carrier = false;
  }
  void setRts(bool) override {}
  void sendBreak(int) override {}
  bool carrier() override { return m_.carrier; }
  bool cts() override { return true; }
  std::string name() const override { return "scripted modem"; }
  int descriptor() const override { return -1; }

private:
  ScriptedModem &m_;
};

// Things to do when the virtual clock reaches a moment.
class TimedActions : public platform::Waitable {
public:
  explicit TimedActions(VirtualClock &clock) : clock_(clock) {}
  void at(int64_t ms, std::function<void()> action) { actions_.emplace(ms, std::move(action)); }
  int64_t nextEventMs() const override {
    return actions_.empty() ? platform::kNever : actions_.begin()->first;
  }
  void service() override {
    while (!actions_.empty() && actions_.begin()->first <= clock_.nowMs()) {
      auto action = std::move(actions_.begin()->second);
      actions_.erase(actions_.begin());
      action();
    }
  }

private:
  VirtualClock &clock_;
  std::multimap<int64_t, std::function<void()>> actions_;
};

class DialerFixture : public DirectoryFixture {
protected:
  platform::HeadlessConsole console;
  screen::Screen screen{settings};
  TestStatusWatch watch;
  screen::StatusLine status{screen, services, settings, &watch};
  screen::Window windows{screen, services, &status};
  screen::Keyboard keyboard{console, services, screen, status};
  core::ActivityLog log{settings, services, nullptr};
  core::ProgramState state;
  ScriptedModem modemSide{clock};
  serial::SerialPort port{services, settings, &status, [this](int, std::string &) {
                            return std::make_unique<ScriptedModemLine>(modemSide);
                          }};
  serial::Modem modem{services, settings, port, &status, &log};
  core::Context core{services, settings, state, log};
  screen::UiContext ui{screen, windows, status, keyboard};
  phonedir::Dialer dialer{core, ui, port, modem};
  TimedActions timed{clock};

  DialerFixture() {
    settings.LO = dir.path();
    settings.LG = "TRUE";
    settings.PO = "|"; // no pause after the dial command, so times read plainly
    services.hooks.print = [this](const std::string &text) { screen.puts(text); };
    services.hooks.keyHit = [this] { return keyboard.hit(); };
    services.hooks.readKey = [this] { return keyboard.waitKey(); };
    services.addWaitable(&console.input());
    services.addWaitable(&timed);
    watch.key = [this] { return keyboard.hit(); };
    watch.consume = [this] { keyboard.readKey(); };
    modem.screen = &screen;
    port.open(1, 2400, 1, 8, 0);
  }
  ~DialerFixture() override { log.close(); }

  // Adds entries to the directory (open) and leaves page 0 in the buffer.
  void addEntries(const std::vector<std::pair<std::string, std::string>> &entries,
                  bool marked = false) {
    if (!dialer.directory.isOpen()) {
      ASSERT_TRUE(dialer.directory.open(false));
    }
    for (const auto &[name, number] : entries) {
      phonedir::EntryRef ref = add(dialer.directory, name, number);
      if (marked)
        dialer.directory.toggleMark(ref.number());
    }
    dialer.directory.readPage(0);
  }
  void keyAt(int64_t ms, platform::KeyCode k) {
    timed.at(ms, [this, k] { console.pushKey(k); });
  }
  std::string row(int r) const { return screen.grid.rowText(r); }
  bool screenShows(const std::string &text) const {
    for (int r = 1; r <= 25; ++r)
      if (row(r).find(text) != std::string::npos)
        return true;
    return false;
  }
  std::string logText() const { return dir.read("QK.LOG"); }
};
