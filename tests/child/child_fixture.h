// The bench for child programs: real processes, real files in a scratch home directory, a
// headless console, the serial port on a fake line pair, and a clock that polls real
// descriptors (a child's end, its pseudo-terminal) but skips straight to the deadline when no
// waitable has one, so the program's own pauses (the three seconds after a failure) cost no
// real time.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child/child.h"
#include "core/activity_log.h"
#include "core/program_state.h"
#include "core/services.h"
#include "core/settings.h"
#include "platform/headless_console.h"
#include "platform/posix/posix_dos_fs.h"
#include "platform/posix/posix_process.h"
#include "platform/posix/real_clock.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "screen/status_line.h"
#include "screen/window.h"
#include "serial/serial_port.h"
#include "tests/core/temp_dir.h"
#include "tests/support/test_status_watch.h"
#include "tests/support/fake_line.h"

namespace child_test {

class SkippingClock : public platform::Clock {
public:
  int64_t nowMs() override { return real_.nowMs() + offset_; }
  platform::WallTime wallTime() override { return real_.wallTime(); }
  int32_t measureSpeedIndex() override { return 1000; }

  void wait(int64_t deadlineMs, std::span<platform::Waitable *const> waitables) override {
    std::vector<int> fds;
    bool pending = false;
    int64_t until = deadlineMs;
    for (platform::Waitable *w : waitables) {
      w->pollFds(fds);
      pending = pending || w->inputPending();
      until = std::min(until, w->nextEventMs());
    }
    if (fds.empty() && !pending) {
      if (until == platform::kNever) {
        // Nothing can ever end this wait (a key that no test typed): fail rather than spin.
        std::fprintf(stderr, "SkippingClock: a wait that nothing can end\n");
        std::abort();
      }
      // Nothing real can happen before then: go there.
      int64_t now = nowMs();
      if (until > now)
        offset_ += until - now;
      for (platform::Waitable *w : waitables)
        w->service();
      return;
    }
    std::vector<Shifted> shifted;
    shifted.reserve(waitables.size());
    for (platform::Waitable *w : waitables)
      shifted.emplace_back(w, offset_);
    std::vector<platform::Waitable *> list;
    for (Shifted &s : shifted)
      list.push_back(&s);
    real_.wait(deadlineMs == platform::kNever ? deadlineMs : deadlineMs - offset_, list);
  }

private:
  // A waitable seen on the real clock's scale.
  class Shifted : public platform::Waitable {
  public:
    Shifted(platform::Waitable *w, int64_t offset) : w_(w), offset_(offset) {}
    void pollFds(std::vector<int> &out) const override { w_->pollFds(out); }
    bool inputPending() const override { return w_->inputPending(); }
    int64_t nextEventMs() const override {
      int64_t t = w_->nextEventMs();
      return t == platform::kNever ? t : t - offset_;
    }
    void service() override { w_->service(); }

  private:
    platform::Waitable *w_;
    int64_t offset_;
  };
  platform::RealClock real_;
  int64_t offset_ = 0;
};

class ChildFixture : public ::testing::Test {
protected:
  ChildFixture() {
    fs.changeDirectory(dir.path());
    services.homeDirectory = dir.path();
    services.addWaitable(&console.input());
    services.setPresenter([this] { console.present(screen.grid, screen.cursorState()); });
    services.hooks.print = [this](const std::string &t) { screen.puts(t); };
    services.hooks.keyHit = [this] { return keyboard.hit(); };
    services.hooks.readKey = [this] { return keyboard.waitKey(); };
    status.windows = &windows;
    watch.key = [this] { return keyboard.hit(); };
    watch.consume = [this] { keyboard.readKey(); };
    state.line = {1, 2400, 0, 8, 1, 9600};
    port.open(1, 2400, 1, 8, 0);
    port.connectBps = 9600;
    remote = pair.open(1);
  }

  // A screen where every cell differs from its neighbours, to see what a child left behind.
  void fillPattern() {
    for (int row = 1; row <= 24; ++row)
      for (int col = 1; col <= 80; ++col)
        screen.grid.at(col, row) = {uint8_t('A' + (col + row) % 26),
                                    uint8_t((col * 7 + row) & 0x7F)};
    screen.setWindow(5, 3, 70, 20);
    screen.setColors(14, 1);
    screen.gotoXY(7, 4);
  }
  std::string rows(int from, int to) const {
    std::string s;
    for (int r = from; r <= to; ++r)
      s += screen.grid.rowText(r) + "\n";
    return s;
  }
  // What the remote end of the line has received.
  std::string remoteGot() {
    std::string s;
    uint8_t buf[4096];
    long n;
    while ((n = remote->read(buf, sizeof buf)) > 0)
      s.append(reinterpret_cast<char *>(buf), size_t(n));
    return s;
  }

  TempDir dir;
  SkippingClock clock;
  platform::PosixDosFs fs;
  platform::HeadlessConsole console;
  core::Settings settings;
  core::ProgramState state;
  core::Services services{clock, fs, &console, &state};
  screen::Screen screen{settings};
  TestStatusWatch watch;
  screen::StatusLine status{screen, services, settings, &watch};
  screen::Window windows{screen, services, &status};
  screen::Keyboard keyboard{console, services, screen, status};
  FakeLinePair pair;
  std::unique_ptr<platform::Line> remote;
  int lineOpens = 0;
  serial::SerialPort port{services, settings, &status, [this](int, std::string &) {
                            ++lineOpens;
                            return pair.open(0);
                          }};
  platform::PosixProcess process{clock};
  // What the other layers do around a child, as a test sets it (unset: nothing).
  struct Links : child::ChildLinks {
    std::function<void(child::DoorData &)> fill;
    std::function<void(const child::DoorData &, int)> resume;
    std::function<void()> end, clearTotals;
    void beforeChild() override {}
    void afterChild() override {}
    void fillDoorData(child::DoorData &d) override {
      if (fill)
        fill(d);
    }
    void resumeSession(const child::DoorData &d, int kind) override {
      if (resume)
        resume(d, kind);
    }
    void endSession() override {
      if (end)
        end();
    }
    void clearSessionTotals() override {
      if (clearTotals)
        clearTotals();
    }
  } links;
  core::ActivityLog log{settings, services, nullptr};
  child::Child child{core::Context{services, settings, state, log},
                     screen::UiContext{screen, windows, status, keyboard},
                     console,
                     port,
                     process,
                     &links};
};

} // namespace child_test
