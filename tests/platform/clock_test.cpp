// The real clock against a real pipe, and the virtual clock of the tests: one participant jumps
// straight to its deadline, two threads ping-pong through a fake mailbox on virtual time. No
// case asserts how long anything took in real time.
#include "platform/posix/real_clock.h"
#include "tests/support/virtual_clock.h"

#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h> // pipe(): the real clock is tested on a real descriptor

using namespace platform;

namespace {

// A waitable read end of a pipe; service() drains it and counts the bytes.
struct PipeWaitable : Waitable {
  int fd = -1;
  int bytes = 0;
  void pollFds(std::vector<int> &out) const override { out.push_back(fd); }
  void service() override {
    char buf[64];
    long n = ::read(fd, buf, sizeof buf);
    if (n > 0)
      bytes += static_cast<int>(n);
  }
};

struct Moment : Waitable {
  int64_t at = kNever;
  bool pending = false;
  bool inputPending() const override { return pending; }
  int64_t nextEventMs() const override { return at; }
};

TEST(RealClockTest, PastDeadlineAndPendingInputReturnAtOnce) {
  RealClock clock;
  clock.wait(clock.nowMs() - 1000, {}); // would block forever if it polled with no descriptors
  Moment ready;
  ready.pending = true;
  Waitable *ws[] = {&ready};
  clock.wait(kNever, ws);
  SUCCEED();
}

TEST(RealClockTest, WakesWhenThePipeBecomesReadable) {
  RealClock clock;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  PipeWaitable p;
  p.fd = fds[0];
  Waitable *ws[] = {&p};
  std::thread writer([&] { ASSERT_EQ(::write(fds[1], "k", 1), 1); });
  int64_t deadline = clock.nowMs() + 600000;
  while (p.bytes == 0 && clock.nowMs() < deadline)
    clock.wait(deadline, ws);
  writer.join();
  EXPECT_EQ(p.bytes, 1); // woken by the byte (and serviced), not by the deadline
  EXPECT_LT(clock.nowMs(), deadline);
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(RealClockTest, WakesAtAWaitablesMoment) {
  RealClock clock;
  Moment m;
  m.at = clock.nowMs() + 20;
  Waitable *ws[] = {&m};
  clock.wait(kNever, ws);
  EXPECT_GE(clock.nowMs(), m.at);
}

TEST(RealClockTest, SpeedIndexIsMeasured) {
  RealClock clock;
  EXPECT_GT(clock.measureSpeedIndex(), 0);
  WallTime w = clock.wallTime();
  EXPECT_GE(w.year, 2024);
  EXPECT_TRUE(w.hundredths >= 0 && w.hundredths < 100);
}

TEST(VirtualClockTest, OneParticipantJumpsToTheEarliestMoment) {
  VirtualClock clock;
  clock.wait(40000, {});
  EXPECT_EQ(clock.nowMs(), 40000);

  Moment m;
  m.at = 40250;
  Waitable *ws[] = {&m};
  clock.wait(90000, ws); // the waitable's moment comes first
  EXPECT_EQ(clock.nowMs(), 40250);
  clock.wait(100, ws); // a deadline already past changes nothing
  EXPECT_EQ(clock.nowMs(), 40250);

  m.at = kNever;
  m.pending = true;
  clock.wait(90000, ws); // input waiting: no jump
  EXPECT_EQ(clock.nowMs(), 40250);
}

TEST(VirtualClockTest, WallTimeFollowsVirtualTime) {
  VirtualClock clock(1, {2026, 12, 31, 23, 59, 59, 50, 4});
  clock.advance(520); // 23:59:59.50 + 0.52 s: next year, a Friday
  WallTime w = clock.wallTime();
  EXPECT_EQ(w.year, 2027);
  EXPECT_EQ(w.month, 1);
  EXPECT_EQ(w.day, 1);
  EXPECT_EQ(w.hour, 0);
  EXPECT_EQ(w.second, 0);
  EXPECT_EQ(w.hundredths, 2);
  EXPECT_EQ(w.weekday, 5);

  clock.setWallTime({2024, 2, 28, 12, 0, 0, 0, 0});
  clock.advance(36 * 3600 * 1000); // through a leap day
  w = clock.wallTime();
  EXPECT_EQ(w.month, 3);
  EXPECT_EQ(w.day, 1);
  EXPECT_EQ(w.hour, 0);
  EXPECT_EQ(w.weekday, 5);
  EXPECT_EQ(clock.measureSpeedIndex(), 1000);
}

// One direction of a fake line: what one thread posts the other takes.
struct Mailbox : Waitable {
  explicit Mailbox(VirtualClock &c) : clock(c) {}
  void post(int v) {
    {
      std::lock_guard lock(mutex);
      queue.push_back(v);
    }
    clock.notify();
  }
  std::optional<int> take() {
    std::lock_guard lock(mutex);
    if (queue.empty())
      return std::nullopt;
    int v = queue.front();
    queue.pop_front();
    return v;
  }
  bool inputPending() const override {
    std::lock_guard lock(mutex);
    return !queue.empty();
  }
  VirtualClock &clock;
  mutable std::mutex mutex;
  std::deque<int> queue;
};

std::optional<int> receive(VirtualClock &clock, Mailbox &box, int64_t timeoutMs) {
  int64_t deadline = clock.nowMs() + timeoutMs;
  Waitable *ws[] = {&box};
  for (;;) {
    if (auto v = box.take())
      return v;
    if (clock.nowMs() >= deadline)
      return std::nullopt;
    clock.wait(deadline, ws);
  }
}

TEST(VirtualClockTest, TwoThreadsPingPongOnVirtualTime) {
  // The pinger pauses 30 s before every ping; the ponger answers at once and gives up after 40 s
  // without one. Each round therefore costs 30 s of virtual time, the last wait 40 s.
  constexpr int kRounds = 50;
  VirtualClock clock(2);
  Mailbox toPonger(clock), toPinger(clock);
  std::vector<int64_t> pongTimes, pingTimes;
  int64_t gaveUpAt = -1;

  std::thread pinger([&] {
    for (int i = 0; i < kRounds; ++i) {
      clock.wait(clock.nowMs() + 30000, {});
      toPonger.post(i);
      auto reply = receive(clock, toPinger, 40000);
      if (!reply || *reply != i)
        break;
      pongTimes.push_back(clock.nowMs());
    }
    clock.leave();
  });
  std::thread ponger([&] {
    for (;;) {
      auto ping = receive(clock, toPonger, 40000);
      if (!ping) {
        gaveUpAt = clock.nowMs();
        break;
      }
      pingTimes.push_back(clock.nowMs());
      toPinger.post(*ping);
    }
    clock.leave();
  });
  pinger.join();
  ponger.join();

  std::vector<int64_t> expected;
  for (int i = 1; i <= kRounds; ++i)
    expected.push_back(i * int64_t{30000});
  EXPECT_EQ(pingTimes, expected);
  EXPECT_EQ(pongTimes, expected);
  EXPECT_EQ(gaveUpAt, kRounds * int64_t{30000} + 40000);
}

} // namespace
