// The virtual clock. A waiter registers the moment it waits for; when the number of waiters
// reaches the number of participants, time jumps to the earliest such moment. Waitables are
// asked for input outside the lock, because a fake line may call notify() while holding its
// own lock; the generation count catches a notify() that falls between asking and sleeping.
#include "tests/support/virtual_clock.h"

#include <algorithm>
#include <cstdio>

using platform::kNever;
using platform::WallTime;

namespace {

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian calendar).
int64_t daysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int &y, int &m, int &d) {
  z += 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

} // namespace

VirtualClock::VirtualClock(int participants, WallTime start)
    : participants_(participants), wallBase_(start) {}

int64_t VirtualClock::nowMs() {
  std::lock_guard lock(mutex_);
  return now_;
}

WallTime VirtualClock::wallTime() {
  int64_t elapsed;
  WallTime base;
  {
    std::lock_guard lock(mutex_);
    elapsed = now_ - wallBaseMs_;
    base = wallBase_;
  }
  int64_t days = daysFromCivil(base.year, base.month, base.day);
  int64_t ms = ((base.hour * 60 + base.minute) * 60 + base.second) * int64_t{1000} +
               base.hundredths * 10 + elapsed;
  days += ms / 86400000;
  ms %= 86400000;
  WallTime t;
  civilFromDays(days, t.year, t.month, t.day);
  t.hour = static_cast<int>(ms / 3600000);
  t.minute = static_cast<int>(ms / 60000 % 60);
  t.second = static_cast<int>(ms / 1000 % 60);
  t.hundredths = static_cast<int>(ms / 10 % 100);
  t.weekday = static_cast<int>((days % 7 + 11) % 7); // 1970-01-01 was a Thursday
  return t;
}

void VirtualClock::setWallTime(const WallTime &t) {
  std::lock_guard lock(mutex_);
  wallBase_ = t;
  wallBaseMs_ = now_;
}

void VirtualClock::advance(int64_t ms) {
  std::lock_guard lock(mutex_);
  now_ += std::max<int64_t>(ms, 0);
  wakeDueLocked();
}

void VirtualClock::notify() {
  std::lock_guard lock(mutex_);
  ++generation_;
  // Take the waiters off the list here, not when their threads get to run: until they have
  // looked at their input again they are busy, and time must not move past them.
  for (Waiter *w : waiters_)
    w->woken = true;
  waiters_.clear();
  cv_.notify_all();
}

void VirtualClock::join(int participants) {
  std::lock_guard lock(mutex_);
  participants_ += participants;
}

void VirtualClock::leave() {
  std::lock_guard lock(mutex_);
  --participants_;
  maybeJumpLocked();
}

void VirtualClock::wakeDueLocked() {
  bool any = false;
  for (Waiter *w : waiters_) {
    if (w->until <= now_) {
      w->woken = true;
      any = true;
    }
  }
  if (!any)
    return;
  std::erase_if(waiters_, [](Waiter *w) { return w->woken; });
  cv_.notify_all();
}

void VirtualClock::maybeJumpLocked() {
  if (waiters_.empty() || static_cast<int>(waiters_.size()) < participants_)
    return;
  int64_t earliest = kNever;
  for (Waiter *w : waiters_)
    earliest = std::min(earliest, w->until);
  if (earliest == kNever) {
    // Everyone waits for input nobody will send: only a notify() from outside can help now.
    if (!warnedStuck_)
      std::fprintf(stderr, "VirtualClock: every participant waits with no deadline\n");
    warnedStuck_ = true;
    return;
  }
  now_ = std::max(now_, earliest);
  wakeDueLocked();
}

void VirtualClock::wait(int64_t deadlineMs, std::span<platform::Waitable *const> waitables) {
  auto serviceAll = [&] {
    for (platform::Waitable *w : waitables)
      w->service();
  };
  for (;;) {
    uint64_t seen;
    {
      std::lock_guard lock(mutex_);
      seen = generation_;
    }
    int64_t until = deadlineMs;
    bool pending = false;
    for (platform::Waitable *w : waitables) {
      pending = pending || w->inputPending();
      until = std::min(until, w->nextEventMs());
    }
    if (pending)
      break;
    std::unique_lock lock(mutex_);
    if (now_ >= until)
      break;
    if (generation_ != seen)
      continue; // something arrived while we were looking
    Waiter me{until};
    waiters_.push_back(&me);
    maybeJumpLocked();
    cv_.wait(lock, [&] { return me.woken; });
    // Woken by time reaching our moment or by notify(): look at input and the clock again.
  }
  serviceAll();
}
