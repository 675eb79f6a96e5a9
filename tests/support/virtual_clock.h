// A clock for tests on which time moves only when every participant is waiting: then it jumps
// to the earliest deadline (or nextEventMs) among the waiters, so a 40-second time-out costs no
// real time and the same test runs the same way every time. Thread-safe; nowMs() starts at 0.
// It lives in the global namespace, beside the other test helpers.
//
// One participant (the test thread itself): wait() jumps time to its deadline, or to the
// earliest nextEventMs of its waitables, and returns; advance() moves time between calls.
// Several participants (a sender and a receiver on their own threads, joined by a fake line
// pair): each calls wait() as usual; a fake line calls notify() after it writes so that a
// waiting peer looks at its input again; a thread that is done calls leave() so that the
// others are not held up waiting for it. A waiter whose waitable has input returns at once.
// Descriptors (pollFds) are not polled: under this clock only inputPending and nextEventMs count.
// As on the real clock, every waitable is serviced before wait() returns.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/clock.h"

class VirtualClock : public platform::Clock {
public:
  explicit VirtualClock(int participants = 1,
                        platform::WallTime start = {2026, 6, 15, 12, 0, 0, 0, 1});

  int64_t nowMs() override;
  // The start moment (or the one last set) plus the virtual time elapsed since.
  platform::WallTime wallTime() override;
  void wait(int64_t deadlineMs, std::span<platform::Waitable *const> waitables) override;
  // A fixed Speed Index, so that delays computed from it are the same on every machine.
  int32_t measureSpeedIndex() override { return 1000; }

  // Moves time forward by ms and wakes the waiters whose moment has come.
  void advance(int64_t ms);
  // The wall clock reads t from now on (time of day, date; the weekday is computed).
  void setWallTime(const platform::WallTime &t);
  // Something a waiter may be waiting for has happened: every waiter looks at its input again.
  void notify();
  // The calling participant is finished and will not wait again.
  void leave();
  // Participants that take part (again): a fixture that runs several exchanges in a row, each
  // of whose participants left at its end.
  void join(int participants = 1);

private:
  struct Waiter {
    int64_t until;
    bool woken = false;
  };
  // With every participant waiting, jump to the earliest moment and wake who has reached it.
  void maybeJumpLocked();
  void wakeDueLocked();

  std::mutex mutex_;
  std::condition_variable cv_;
  int participants_;
  int64_t now_ = 0;
  uint64_t generation_ = 0; // bumped by notify()
  std::vector<Waiter *> waiters_;
  platform::WallTime wallBase_;
  int64_t wallBaseMs_ = 0;
  bool warnedStuck_ = false;
};
