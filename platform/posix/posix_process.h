// Child programs on Linux: fork and exec with every descriptor but the three standard ones
// closed in the child, signal dispositions back to their defaults, and for a line child its own
// session on a pseudo-terminal. The end of a child is seen through a pidfd, so waiting for it is
// one more descriptor in the Program's poll().
#pragma once

#include "platform/clock.h"
#include "platform/process.h"

namespace platform {

class PosixProcess : public Process {
public:
  explicit PosixProcess(Clock &clock) : clock_(clock) {}

  std::unique_ptr<ChildProcess> start(const ChildSpec &spec, StartError &error) override;
  StartError replace(const ChildSpec &spec, int keepDescriptor) override;
  std::string selfPath() override;

private:
  Clock &clock_;
};

// Ctrl-C and Ctrl-\ are ordinary keys sent to the line: the program ignores SIGINT and SIGQUIT
// from the start. Children get them back at their defaults.
void ignoreKeyboardSignals();

} // namespace platform
