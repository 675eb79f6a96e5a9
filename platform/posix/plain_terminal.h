// The terminal of a small program that prints plain lines rather than drawing a screen (the
// transfer driver): what standard input is, and a keyboard that gives one key at a time without
// echo or line editing, never blocking. The terminal's own settings come back when the keyboard
// is closed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/posix/unique_fd.h"
#include "platform/waitable.h"

namespace platform {

enum class StdinKind {
  NotTerminal,   // a file, a pipe, /dev/null
  OwnTerminal,   // the process's controlling terminal: the user's keyboard
  OtherTerminal, // a terminal that is not the controlling one (or there is none): a line that a
                 // parent program handed down
};
StdinKind standardInputKind();
// True when standard output is a character device: a terminal, or /dev/null.
bool standardOutputIsCharacterDevice();
// True when standard input and standard output are both terminals (someone can watch and type).
bool standardStreamsAreTerminals();

class PlainKeyboard : public Waitable {
public:
  // Opens a terminal ("/dev/tty", "/dev/stdin") as the keyboard; null when path is not one.
  static std::unique_ptr<PlainKeyboard> open(const std::string &path);
  ~PlainKeyboard() override;
  PlainKeyboard(const PlainKeyboard &) = delete;
  PlainKeyboard &operator=(const PlainKeyboard &) = delete;

  void pollFds(std::vector<int> &out) const override;
  // The next key byte, -1 when none is waiting, -2 when the terminal has gone.
  int readKey();

private:
  struct Saved;
  PlainKeyboard(UniqueFd fd, std::unique_ptr<Saved> saved);

  UniqueFd fd_;
  bool gone_ = false;
  std::unique_ptr<Saved> saved_;
};

} // namespace platform
