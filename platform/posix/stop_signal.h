// SIGTERM as something a wait wakes for: the handler only notes the signal and writes a byte to
// a pipe that every wait polls, and the program acts on it in service(), outside the handler.
#pragma once

#include <functional>

#include "platform/waitable.h"

namespace platform {

class StopSignal : public Waitable {
public:
  // Installs the handler; one per process.
  StopSignal();
  ~StopSignal() override;
  StopSignal(const StopSignal &) = delete;
  StopSignal &operator=(const StopSignal &) = delete;

  // Called once, from a wait, when SIGTERM has come.
  std::function<void()> onStop;

  void pollFds(std::vector<int> &out) const override;
  bool inputPending() const override;
  void service() override;

private:
  bool handled_ = false;
};

} // namespace platform
