// The SIGTERM handler and its self-pipe.
#include "platform/posix/stop_signal.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

int pipeFds[2] = {-1, -1};
// Written in the handler and read by normal code, which volatile sig_atomic_t allows.
volatile sig_atomic_t stopRaised = 0;

void onTerm(int) {
  stopRaised = 1;
  if (pipeFds[1] >= 0) {
    const char b = 1;
    // A failed write loses nothing: a full pipe already holds a byte that wakes poll().
    [[maybe_unused]] ssize_t n = write(pipeFds[1], &b, 1);
  }
}

} // namespace

StopSignal::StopSignal() {
  // Without O_NONBLOCK, the drain loop in service() would block once the pipe is empty.
  if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
    pipeFds[0] = pipeFds[1] = -1;
  struct sigaction sa{};
  sa.sa_handler = onTerm;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
}

StopSignal::~StopSignal() {
  signal(SIGTERM, SIG_DFL);
  for (int &fd : pipeFds) {
    if (fd >= 0)
      close(fd);
    fd = -1;
  }
}

void StopSignal::pollFds(std::vector<int> &out) const {
  if (pipeFds[0] >= 0 && !handled_)
    out.push_back(pipeFds[0]);
}

bool StopSignal::inputPending() const {
  return stopRaised && !handled_;
}

void StopSignal::service() {
  char buf[16];
  while (pipeFds[0] >= 0 && read(pipeFds[0], buf, sizeof buf) > 0) {
  }
  if (stopRaised && !handled_) {
    // Set before the callback, so a wait started inside onStop cannot call it again.
    handled_ = true;
    if (onStop)
      onStop();
  }
}

} // namespace platform
