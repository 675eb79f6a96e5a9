// The fake line pair. Times come from the virtual clock when there is one (0 otherwise), so that
// delays and the recorded moments follow virtual time.
#include "tests/support/fake_line.h"

#include <algorithm>

#include "tests/support/virtual_clock.h"

// Two in-memory inboxes carry bytes between the ends: writing on one end appends to the other
// end's inbox with a due time, and reading takes bytes off the front once that time has come. End
// is a thin handle holding just the pair and an end number, so several handles on one end see the
// same state. One mutex guards both sides. The clock has a lock of its own, so the pair asks it
// for the time and notifies it only while its own mutex is free.
class FakeLinePair::End : public platform::Line {
public:
  End(FakeLinePair &pair, int end) : pair_(pair), end_(end) {}
  long read(uint8_t *buf, size_t max) override { return pair_.read(end_, buf, max); }
  long write(const uint8_t *buf, size_t len) override { return pair_.write(end_, buf, len); }
  bool writable() override { return pair_.writable(end_); }
  bool inputPending() const override { return pair_.inputPending(end_); }
  int64_t nextEventMs() const override { return pair_.nextEventMs(end_); }
  bool setSpeed(long bps) override {
    std::lock_guard lock(pair_.mutex_);
    pair_.sides_[end_].control.speed = bps;
    pair_.record(end_, "speed " + std::to_string(bps));
    return true;
  }
  bool setFormat(int dataBits, int parity, int stopBits) override {
    // A refused format leaves the recorded one untouched, since the check comes before any
    // assignment.
    if ((dataBits != 7 && dataBits != 8) || parity < 0 || parity > 3 ||
        (stopBits != 1 && stopBits != 2))
      return false;
    std::lock_guard lock(pair_.mutex_);
    Control &c = pair_.sides_[end_].control;
    c.dataBits = dataBits;
    c.parity = parity;
    c.stopBits = stopBits;
    return true;
  }
  void setDtr(bool on) override {
    std::lock_guard lock(pair_.mutex_);
    // Only a change is logged, so the comparison has to come before the assignment; setSpeed, by
    // contrast, logs repeated calls too.
    if (pair_.sides_[end_].control.dtr != on)
      pair_.record(end_, on ? "dtr 1" : "dtr 0");
    pair_.sides_[end_].control.dtr = on;
  }
  void setRts(bool on) override {
    std::lock_guard lock(pair_.mutex_);
    if (pair_.sides_[end_].control.rts != on)
      pair_.record(end_, on ? "rts 1" : "rts 0");
    pair_.sides_[end_].control.rts = on;
  }
  void sendBreak(int ms) override {
    std::lock_guard lock(pair_.mutex_);
    pair_.record(end_, "break " + std::to_string(ms));
  }
  bool carrier() override {
    std::lock_guard lock(pair_.mutex_);
    const Side &s = pair_.sides_[end_];
    // A failed end reports no carrier, whatever setCarrier last said.
    return s.carrier && !s.failed;
  }
  bool pacedBySpeed() const override { return pair_.paced; }
  bool isModem() const override { return pair_.modem; }
  bool cts() override {
    std::lock_guard lock(pair_.mutex_);
    return pair_.sides_[end_].cts;
  }
  std::string name() const override { return end_ == 0 ? "fake line A" : "fake line B"; }
  int descriptor() const override { return -1; }

private:
  // Not owned: the pair must outlive the handles that open() gave out.
  FakeLinePair &pair_;
  int end_;
};

FakeLinePair::FakeLinePair(VirtualClock *clock, size_t capacity, uint32_t seed)
    : clock_(clock) {
  for (int end = 0; end < 2; ++end) {
    // Mixing in the end number gives the two directions different noise from one seed.
    std::seed_seq seq{seed, uint32_t(end)};
    sides_[end].rng.seed(seq);
    sides_[end].capacity = capacity;
  }
}

std::unique_ptr<platform::Line> FakeLinePair::open(int end) {
  return std::make_unique<End>(*this, end);
}

int64_t FakeLinePair::nowMs() const {
  return clock_ ? clock_->nowMs() : 0;
}

void FakeLinePair::notify() {
  if (clock_)
    clock_->notify();
}

// The caller must already hold mutex_; locking here again would deadlock, as the mutex is not
// recursive.
void FakeLinePair::record(int end, const std::string &event) {
  sides_[end].control.events.push_back(event);
}

long FakeLinePair::read(int end, uint8_t *buf, size_t max) {
  int64_t now = nowMs();
  bool madeRoom = false;
  long n = 0;
  {
    std::lock_guard lock(mutex_);
    Side &s = sides_[end];
    if (s.failed)
      return -1;
    // Judged before bytes are taken out, and with >= because a duplicated byte can push the inbox
    // one past its capacity.
    madeRoom = s.inbox.size() >= s.capacity;
    // Strictly first in, first out: a front byte that is not yet due holds back those behind it.
    // Zero means nothing has arrived yet, while -1 means the end has failed.
    while (static_cast<size_t>(n) < max && !s.inbox.empty() && s.inbox.front().dueMs <= now) {
      buf[n++] = s.inbox.front().byte;
      s.inbox.pop_front();
    }
  }
  if (n > 0 && madeRoom)
    notify(); // a writer waiting for room may go on
  return n;
}

long FakeLinePair::write(int end, const uint8_t *buf, size_t len) {
  int64_t now = nowMs();
  long taken = 0;
  {
    std::lock_guard lock(mutex_);
    Side &from = sides_[end];
    Side &to = sides_[1 - end];
    if (from.failed)
      return -1;
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    const FakeNoise &noise = from.noiseOut;
    std::mt19937 &rng = from.rng;
    // Ten bits a character at the writer's speed (or the wire's), in microseconds.
    const long bps = wireBps > 0 ? wireBps : from.control.speed;
    // Without transit this is 0 and a byte is due at the current moment plus any noise delay. At
    // 2400 bps it is 10,000,000 / 2400 = 4166 microseconds.
    const int64_t byteUs = transit && clock_ && bps > 0 ? 10'000'000 / bps : 0;
    // Stops when the other inbox is full, so the count returned may be less than len, or 0.
    while (static_cast<size_t>(taken) < len && to.inbox.size() < to.capacity) {
      uint8_t b = buf[taken++];
      from.written.push_back({b, now});
      // A byte starts when the previous one has left the wire, or now if the wire is idle. Dropped
      // bytes come through here too, so they are recorded, counted as taken and use up wire time.
      from.wireFreeUs = std::max(from.wireFreeUs, now * 1000) + byteUs;
      if (noise.drop > 0 && chance(rng) < noise.drop)
        continue;
      if (noise.corrupt > 0 && chance(rng) < noise.corrupt)
        b ^= static_cast<uint8_t>(1u << (rng() % 8));
      // Rounds up to whole milliseconds so that no byte arrives early. Two bytes written at time 0
      // at 2400 bps leave the wire at 4166 and 8332 microseconds and are due at 5 and 9 ms.
      int64_t due = (from.wireFreeUs + 999) / 1000 + noise.delayMs;
      to.inbox.push_back({b, due});
      if (noise.duplicate > 0 && chance(rng) < noise.duplicate)
        to.inbox.push_back({b, due});
    }
  }
  if (taken > 0)
    notify();
  return taken;
}

bool FakeLinePair::writable(int end) {
  std::lock_guard lock(mutex_);
  // Room is measured in the other end's inbox, since that is where this end's bytes go.
  return !sides_[end].failed && sides_[1 - end].inbox.size() < sides_[1 - end].capacity;
}

bool FakeLinePair::inputPending(int end) const {
  int64_t now = nowMs();
  std::lock_guard lock(mutex_);
  const Side &s = sides_[end];
  return !s.failed && !s.inbox.empty() && s.inbox.front().dueMs <= now;
}

int64_t FakeLinePair::nextEventMs(int end) const {
  std::lock_guard lock(mutex_);
  const Side &s = sides_[end];
  if (s.failed || s.inbox.empty())
    return platform::kNever;
  // May lie in the past when the byte has already arrived; VirtualClock::wait then returns without
  // sleeping.
  return s.inbox.front().dueMs;
}

void FakeLinePair::setNoise(int fromEnd, const FakeNoise &noise) {
  std::lock_guard lock(mutex_);
  sides_[fromEnd].noiseOut = noise;
}

void FakeLinePair::setCapacity(int toEnd, size_t capacity) {
  {
    std::lock_guard lock(mutex_);
    // Lowering the limit discards nothing: bytes already queued stay readable, and writes take
    // nothing until the inbox falls below it.
    sides_[toEnd].capacity = capacity;
  }
  notify();
}

void FakeLinePair::setCarrier(int end, bool up) {
  std::lock_guard lock(mutex_);
  sides_[end].carrier = up;
}

void FakeLinePair::setCts(int end, bool up) {
  {
    std::lock_guard lock(mutex_);
    sides_[end].cts = up;
  }
  notify();
}

void FakeLinePair::fail(int end) {
  {
    std::lock_guard lock(mutex_);
    // Only this end is affected: its peer can still write into the inbox and read what was sent
    // earlier.
    sides_[end].failed = true;
  }
  notify();
}

std::vector<WrittenByte> FakeLinePair::written(int end) const {
  std::lock_guard lock(mutex_);
  return sides_[end].written;
}

std::string FakeLinePair::writtenText(int end) const {
  std::lock_guard lock(mutex_);
  std::string text;
  for (const WrittenByte &w : sides_[end].written)
    text += static_cast<char>(w.byte);
  return text;
}

void FakeLinePair::clearWritten(int end) {
  std::lock_guard lock(mutex_);
  sides_[end].written.clear();
}

size_t FakeLinePair::pending(int end) const {
  int64_t now = nowMs();
  std::lock_guard lock(mutex_);
  size_t n = 0;
  // Counts due bytes without removing them; those still on their way add 0.
  for (const Queued &q : sides_[end].inbox)
    n += q.dueMs <= now;
  return n;
}

void FakeLinePair::discard(int end) {
  std::lock_guard lock(mutex_);
  sides_[end].inbox.clear();
}

FakeLinePair::Control FakeLinePair::control(int end) const {
  std::lock_guard lock(mutex_);
  return sides_[end].control;
}
