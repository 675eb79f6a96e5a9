// The clock of a running Program: CLOCK_MONOTONIC milliseconds for time-outs, the local time
// of day, and waits that block in poll() on the waitables' descriptors until input comes, a
// waitable's own moment comes, or the deadline passes. Nothing here ever spins.
#pragma once

#include "platform/clock.h"

namespace platform {

class RealClock : public Clock {
public:
  RealClock() = default;

  int64_t nowMs() override;
  WallTime wallTime() override;
  // Returns at once when a waitable already holds input or the moment has passed; otherwise
  // polls once (a signal may end the wait early). Every waitable is serviced before returning,
  // so what woke the wait is already in its owner's buffers.
  void wait(int64_t deadlineMs, std::span<Waitable *const> waitables) override;
  // Counts how many iterations of a delay loop one millisecond holds. Runs the loop for a few
  // hundredths of a second, once at start-up.
  int32_t measureSpeedIndex() override;
};

} // namespace platform
