// The real clock: poll() is the only place the program blocks for time or input. The Speed
// Index calibration sleeps to the next hundredth boundary and then times a volatile loop, which
// is a measurement made once at start-up, not a wait.
#include "platform/posix/real_clock.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>
#include <poll.h>
#include <vector>

namespace platform {

namespace {

int64_t monotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

constexpr int64_t kHundredthNs = 10000000;

// Sleeps until CLOCK_MONOTONIC stands on a hundredth boundary and returns that moment.
int64_t sleepToNextHundredth() {
  int64_t next = (monotonicNs() / kHundredthNs + 1) * kHundredthNs;
  timespec ts{static_cast<time_t>(next / 1000000000), static_cast<long>(next % 1000000000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
  return next;
}

// Every store to the volatile counter is kept, so the loop cannot be folded away.
void delayLoop(int64_t count) {
  volatile int64_t sink = 0;
  for (int64_t i = 0; i < count; ++i)
    sink = i;
  (void)sink;
}

} // namespace

int64_t RealClock::nowMs() {
  return monotonicNs() / 1000000;
}

WallTime RealClock::wallTime() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm t{};
  localtime_r(&ts.tv_sec, &t);
  WallTime w;
  w.year = t.tm_year + 1900;
  w.month = t.tm_mon + 1;
  w.day = t.tm_mday;
  w.hour = t.tm_hour;
  w.minute = t.tm_min;
  w.second = std::min(t.tm_sec, 59); // a leap second reads as :59, as the DOS clock would
  w.hundredths = static_cast<int>(ts.tv_nsec / kHundredthNs);
  w.weekday = t.tm_wday;
  return w;
}

void RealClock::wait(int64_t deadlineMs, std::span<Waitable *const> waitables) {
  auto serviceAll = [&] {
    for (Waitable *w : waitables)
      w->service();
  };
  for (Waitable *w : waitables) {
    if (w->inputPending()) {
      serviceAll();
      return;
    }
  }
  int64_t until = deadlineMs;
  std::vector<int> fds;
  for (Waitable *w : waitables) {
    until = std::min(until, w->nextEventMs());
    w->pollFds(fds);
  }
  std::vector<pollfd> pfds;
  pfds.reserve(fds.size());
  for (int fd : fds)
    pfds.push_back(pollfd{fd, POLLIN, 0});

  // poll() counts whole milliseconds and never returns early, but nowMs() truncates, so a
  // time-out can end a hair before the millisecond ticks over: poll again for what is left.
  for (;;) {
    int timeout = -1;
    if (until != kNever) {
      int64_t left = until - nowMs();
      if (left <= 0)
        break;
      timeout = static_cast<int>(std::min<int64_t>(left, INT_MAX));
    } else if (pfds.empty()) {
      // Nothing can ever end this wait; block for a long while rather than spin, and let the
      // caller look again.
      timeout = INT_MAX;
    }
    int n = poll(pfds.data(), pfds.size(), timeout);
    if (n != 0)
      break; // input, or a signal (EINTR): the caller looks again
  }
  serviceAll();
}

int32_t RealClock::measureSpeedIndex() {
  int64_t count = 1320;
  int64_t elapsed = 0;
  for (;;) {
    int64_t start = sleepToNextHundredth();
    delayLoop(count);
    elapsed = (monotonicNs() - start) / kHundredthNs;
    // The cap only guards against a clock that does not move; a real machine stops long before.
    if (elapsed > 5 || count > (int64_t{1} << 40))
      break;
    count *= 5;
  }
  if (elapsed <= 0)
    elapsed = 1;
  int64_t perMs = count / (elapsed * 10);
  return static_cast<int32_t>(std::clamp<int64_t>(perMs, 1, INT32_MAX));
}

} // namespace platform
