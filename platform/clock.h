// The one clock of a Program: monotonic milliseconds for time-outs, the wall clock for dates and
// the time of day, and the blocking wait every delay goes through. The real clock blocks in
// poll(); the virtual clock of the tests jumps to the earliest deadline once every participant
// waits.
#pragma once

#include <cstdint>
#include <span>

#include "platform/waitable.h"

namespace platform {

struct WallTime {
  int year = 1980; // full year, e.g. 2026
  int month = 1;   // 1-12
  int day = 1;     // 1-31
  int hour = 0;    // 0-23
  int minute = 0;
  int second = 0;
  int hundredths = 0;
  int weekday = 0; // 0 Sunday
};

class Clock {
public:
  virtual ~Clock() = default;
  // Milliseconds on a monotonic scale; only differences mean anything.
  virtual int64_t nowMs() = 0;
  // The local date and time.
  virtual WallTime wallTime() = 0;
  // Block until nowMs() >= deadlineMs, or until one of the waitables has input or reaches its
  // nextEventMs. Returns at once when one already has input pending. Never spins.
  virtual void wait(int64_t deadlineMs, std::span<Waitable *const> waitables) = 0;
  // Delay-loop iterations per millisecond, measured once ("Speed Index").
  virtual int32_t measureSpeedIndex() = 0;
};

} // namespace platform
