// Standard input's kind and the plain keyboard. Whether a terminal is the controlling one is
// asked with tcgetsid(), which answers only for the caller's own controlling terminal. The
// keyboard turns off line editing, echo and the signal keys (Ctrl-C is a key like any other)
// but leaves output processing alone, so the program's "\n" still starts a new line.
#include "platform/posix/plain_terminal.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

struct PlainKeyboard::Saved {
  termios tio;
};

StdinKind standardInputKind() {
  // A terminal whose other side has hung up answers EIO rather than ENOTTY: it is still the
  // line that was handed down, only without carrier.
  if (!isatty(STDIN_FILENO))
    return errno == EIO ? StdinKind::OtherTerminal : StdinKind::NotTerminal;
  return tcgetsid(STDIN_FILENO) == -1 ? StdinKind::OtherTerminal : StdinKind::OwnTerminal;
}

bool standardOutputIsCharacterDevice() {
  struct stat st {};
  return fstat(STDOUT_FILENO, &st) == 0 && S_ISCHR(st.st_mode);
}

bool standardStreamsAreTerminals() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

std::unique_ptr<PlainKeyboard> PlainKeyboard::open(const std::string &path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd)
    return nullptr;
  auto saved = std::make_unique<Saved>();
  if (!isatty(fd.get()) || tcgetattr(fd.get(), &saved->tio) != 0)
    return nullptr;
  termios raw = saved->tio;
  raw.c_lflag &= ~(ICANON | ECHO | ISIG);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(fd.get(), TCSANOW, &raw) != 0)
    return nullptr;
  return std::unique_ptr<PlainKeyboard>(new PlainKeyboard(std::move(fd), std::move(saved)));
}

PlainKeyboard::PlainKeyboard(UniqueFd fd, std::unique_ptr<Saved> saved)
    : fd_(std::move(fd)), saved_(std::move(saved)) {}

PlainKeyboard::~PlainKeyboard() {
  tcsetattr(fd_.get(), TCSANOW, &saved_->tio);
}

void PlainKeyboard::pollFds(std::vector<int> &out) const {
  // A hung-up terminal polls readable forever: once it has gone it is left out.
  if (!gone_)
    out.push_back(fd_.get());
}

int PlainKeyboard::readKey() {
  if (gone_)
    return -2;
  unsigned char c;
  ssize_t n = ::read(fd_.get(), &c, 1);
  if (n == 1)
    return c;
  if (n < 0 && (errno == EAGAIN || errno == EINTR))
    return -1;
  gone_ = true;
  return -2;
}

} // namespace platform
