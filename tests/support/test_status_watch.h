// The status line's watch for benches without a Program: each answer is what the test sets
// (unset: no carrier, no key, nothing to do), wired the way the Program wires its parts.
#pragma once

#include <functional>

#include "screen/status_line.h"

struct TestStatusWatch : screen::StatusWatch {
  std::function<bool()> carrier;
  std::function<void()> lost;
  std::function<bool()> key;
  std::function<void()> consume;

  bool carrierPresent() override { return carrier && carrier(); }
  void carrierLost() override {
    if (lost)
      lost();
  }
  bool keyHit() override { return key && key(); }
  void consumeKey() override {
    if (consume)
      consume();
  }
  void emptyReceiveRing() override {}
  int hostPoll() override { return 0; }
};
