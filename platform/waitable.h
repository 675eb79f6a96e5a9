// Something a wait can be woken by: a descriptor to poll (the keyboard, a line, a listening
// socket), input a fake already holds, or a moment at which it wants attention (a lone Esc's
// timeout). Waits never spin: they block in poll() (or, under test, on the virtual clock) until
// one of these, or their own deadline, comes.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

namespace platform {

inline constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

class Waitable {
public:
  virtual ~Waitable() = default;
  // Descriptors to poll for input. Leave out a descriptor whose owner cannot take more now
  // (a full ring), or the wait would return at once forever.
  virtual void pollFds(std::vector<int> &out) const {}
  // True when input is already there to be taken (fakes, or bytes a service left buffered).
  virtual bool inputPending() const { return false; }
  // The clock moment (Clock::nowMs) at which this wants service even without input.
  virtual int64_t nextEventMs() const { return kNever; }
  // Move whatever has arrived into the owner's buffers. Never blocks.
  virtual void service() {}
};

} // namespace platform
