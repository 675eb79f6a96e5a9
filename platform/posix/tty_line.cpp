// The termios line. HUPCL is cleared so that closing the device leaves DTR as the program set it
// (it lowers DTR itself at exit unless told not to); the line's settings are not restored on
// close for the same reason.
#include "platform/posix/tty_line.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

struct SpeedCode {
  long bps;
  speed_t code;
};

constexpr SpeedCode kSpeeds[] = {
    {50, B50},       {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},     {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

} // namespace

std::unique_ptr<TtyLine> TtyLine::open(const std::string &path, std::string &error) {
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    error = "Cannot open " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  termios tio{};
  if (!isatty(fd.get()) || tcgetattr(fd.get(), &tio) != 0) {
    error = "Cannot use " + path + ": not a serial device or terminal";
    return nullptr;
  }
  cfmakeraw(&tio);
  tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
  tio.c_cflag |= CLOCAL | CREAD;
  tio.c_cflag &= ~(HUPCL | CRTSCTS);
  // VMIN 1 with O_NONBLOCK: "nothing yet" is EAGAIN, so a read of 0 means the other side hung up.
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  if (tcsetattr(fd.get(), TCSANOW, &tio) != 0) {
    error = "Cannot set up " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  int bits = 0;
  bool modemLines = ioctl(fd.get(), TIOCMGET, &bits) == 0;
  return std::unique_ptr<TtyLine>(new TtyLine(std::move(fd), path, modemLines));
}

TtyLine::TtyLine(UniqueFd fd, std::string path, bool hasModemLines)
    : fd_(std::move(fd)), path_(std::move(path)), hasModemLines_(hasModemLines) {}

TtyLine::~TtyLine() = default;

bool TtyLine::hungUp() {
  if (gone_)
    return true;
  pollfd p{fd_.get(), POLLOUT, 0};
  if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)))
    gone_ = true;
  return gone_;
}

long TtyLine::read(uint8_t *buf, size_t max) {
  if (gone_)
    return -1;
  for (;;) {
    ssize_t n = ::read(fd_.get(), buf, max);
    if (n > 0)
      return long(n);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && errno == EAGAIN)
      return 0;
    if (n == 0 && !hungUp())
      return 0;
    gone_ = true;
    return -1;
  }
}

long TtyLine::write(const uint8_t *buf, size_t len) {
  if (gone_)
    return -1;
  for (;;) {
    ssize_t n = ::write(fd_.get(), buf, len);
    if (n >= 0)
      return long(n);
    if (errno == EINTR)
      continue;
    if (errno == EAGAIN)
      return 0;
    gone_ = true;
    return -1;
  }
}

bool TtyLine::writable() {
  if (gone_)
    return false;
  pollfd p{fd_.get(), POLLOUT, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & POLLOUT) && !(p.revents & POLLHUP);
}

void TtyLine::pollFds(std::vector<int> &out) const {
  // A hung-up descriptor polls readable forever; leave it out so waits keep blocking.
  if (!gone_)
    out.push_back(fd_.get());
}

void TtyLine::pollOutFds(std::vector<int> &out) const {
  if (!gone_)
    out.push_back(fd_.get());
}

bool TtyLine::setSpeed(long bps) {
  for (const SpeedCode &s : kSpeeds) {
    if (s.bps != bps)
      continue;
    termios tio{};
    if (tcgetattr(fd_.get(), &tio) != 0)
      return false;
    cfsetispeed(&tio, s.code);
    cfsetospeed(&tio, s.code);
    return tcsetattr(fd_.get(), TCSANOW, &tio) == 0;
  }
  return false;
}

bool TtyLine::setFormat(int dataBits, int parity, int stopBits) {
  if ((dataBits != 7 && dataBits != 8) || parity < kParityNone || parity > kParityMark ||
      (stopBits != 1 && stopBits != 2))
    return false;
  // A pseudo-terminal has no wire to frame: the format means nothing there (and some kernels
  // refuse CS7 or PARENB on one), so it is taken as it is.
  if (!hasModemLines_)
    return true;
  termios tio{};
  if (tcgetattr(fd_.get(), &tio) != 0)
    return false;
  tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB);
  // Mark parity is the driver's: the byte leaves here with bit 7 already set.
  bool eight = dataBits == 8 || parity == kParityMark;
  tio.c_cflag |= eight ? CS8 : CS7;
  if (parity == kParityEven)
    tio.c_cflag |= PARENB;
  if (parity == kParityOdd)
    tio.c_cflag |= PARENB | PARODD;
  if (stopBits == 2)
    tio.c_cflag |= CSTOPB;
  return tcsetattr(fd_.get(), TCSANOW, &tio) == 0;
}

void TtyLine::setModemBit(int bit, bool on) {
  if (!hasModemLines_ || gone_)
    return;
  ioctl(fd_.get(), on ? TIOCMBIS : TIOCMBIC, &bit);
}

void TtyLine::setDtr(bool on) {
  setModemBit(TIOCM_DTR, on);
}
void TtyLine::setRts(bool on) {
  setModemBit(TIOCM_RTS, on);
}

void TtyLine::sendBreak(int ms) {
  if (!hasModemLines_ || gone_ || ms <= 0)
    return;
  if (ioctl(fd_.get(), TIOCSBRK, 0) != 0)
    return;
  poll(nullptr, 0, ms); // the BREAK lasts ms; a blocking pause, not a loop
  ioctl(fd_.get(), TIOCCBRK, 0);
}

bool TtyLine::carrier() {
  if (hungUp())
    return false;
  if (!hasModemLines_)
    return true;
  int bits = 0;
  if (ioctl(fd_.get(), TIOCMGET, &bits) != 0)
    return false;
  return bits & TIOCM_CAR;
}

bool TtyLine::cts() {
  if (!hasModemLines_ || gone_)
    return true;
  int bits = 0;
  if (ioctl(fd_.get(), TIOCMGET, &bits) != 0)
    return true;
  return bits & TIOCM_CTS;
}

} // namespace platform
