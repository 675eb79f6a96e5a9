// A connected pair of fake lines for tests: what one end writes the other reads, through a
// channel that can drop, corrupt, duplicate or delay bytes (seeded, so a run repeats exactly).
// With `transit` set (and a virtual clock) each byte also takes its time on the wire at the
// writer's speed, ten bits a character, one after another: a reply can never come back before
// the block it answers has arrived, as on a real line.
// Each end records what was written into it with the clock moment, and the modem-control calls
// made on it. Thread-safe, so the two ends can belong to Programs on their own threads; after a
// write (and after a read that makes room) it calls VirtualClock::notify() so a waiting peer looks
// again. Delayed bytes are announced through nextEventMs.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "platform/line.h"

class VirtualClock;

// Noise on the bytes travelling in one direction. Probabilities are per byte.
struct FakeNoise {
  double drop = 0;
  double corrupt = 0;   // one bit flipped
  double duplicate = 0; // delivered twice
  int64_t delayMs = 0;  // every byte arrives this much later
};

// One byte as it was offered to the channel, before noise.
struct WrittenByte {
  uint8_t byte;
  int64_t atMs;
};

class FakeLinePair {
public:
  // capacity: bytes a direction holds before write takes no more. seed: the noise of each
  // direction draws from its own generator, both made from it, so what one end suffers never
  // depends on how much the other end wrote before.
  explicit FakeLinePair(VirtualClock *clock = nullptr, size_t capacity = 1 << 20,
                        uint32_t seed = 1);

  // A new handle on end 0 or 1 (for a LineFactory: each open gets its own handle; they share
  // the end's state).
  std::unique_ptr<platform::Line> open(int end);

  // --- what a test reaches into ---
  void setNoise(int fromEnd, const FakeNoise &noise);
  // Limit how much the direction towards `toEnd` holds; 0 stalls the writer of the other end.
  void setCapacity(int toEnd, size_t capacity);
  void setCarrier(int end, bool up);
  void setCts(int end, bool up);
  void fail(int end); // the end's reads and writes return -1 from now on
  // Whether the ends stand for a real serial device (held to its speed) or a pty or socket.
  bool paced = true;
  // Whether the ends stand for the built-in modem.
  bool modem = false;
  // Whether bytes take their time on the wire at the writer's speed (with a virtual clock).
  bool transit = false;
  // With transit: the wire's speed when set, instead of the speed each end programmed (a port
  // programs at most 115200 bps, and a speed it has no code for runs at 1200).
  long wireBps = 0;
  // Everything written by end (before noise), with times.
  std::vector<WrittenByte> written(int end) const;
  std::string writtenText(int end) const;
  void clearWritten(int end);
  // Bytes waiting to be read at end (delivered ones only).
  size_t pending(int end) const;
  // Drop every byte travelling to end, delivered or still on the wire (a fresh start between
  // two runs on one pair: nothing one run left on the line reaches the next).
  void discard(int end);
  // Modem-control state of an end, as the driver last set it.
  struct Control {
    long speed = 0;
    int dataBits = 8, parity = platform::kParityNone, stopBits = 1;
    bool dtr = false, rts = false;
    std::vector<std::string> events; // "dtr 0", "rts 1", "speed 2400", "break 250", ...
  };
  Control control(int end) const;

  // The fake end itself, for tests that hold one directly.
  class End;

private:
  struct Queued {
    uint8_t byte;
    int64_t dueMs;
  };
  struct Side {
    std::deque<Queued> inbox; // bytes travelling to this end
    size_t capacity;
    FakeNoise noiseOut; // noise on what this end writes
    std::mt19937 rng;   // draws the noise on what this end writes
    int64_t wireFreeUs = 0; // when the last byte this end wrote has left the wire
    std::vector<WrittenByte> written;
    bool carrier = true, cts = true, failed = false;
    Control control;
  };
  friend class End;

  int64_t nowMs() const;
  void notify();
  long read(int end, uint8_t *buf, size_t max);
  long write(int end, const uint8_t *buf, size_t len);
  bool writable(int end);
  bool inputPending(int end) const;
  int64_t nextEventMs(int end) const;
  void record(int end, const std::string &event);

  VirtualClock *clock_;
  mutable std::mutex mutex_;
  Side sides_[2];
};
