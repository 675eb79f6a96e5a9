// The built-in modem's calls: dialing, ringing, answering, the online data path and the escape to
// command mode (the commands themselves are in modem_line_commands.cpp). Every entry point first
// catches up with the sockets and the clock (update) and last re-arms the epoll interests (rearm),
// so a wait on pollFds wakes for exactly what the modem can act on now: never for data it has no
// room for, never for a socket already dealt with.
#include "platform/posix/modem_line.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A dial string of digits and dialing marks only is a telephone number: there is no telephone.
bool isPhoneNumber(const std::string &s) {
  return !s.empty() && s.find_first_not_of("0123456789-()+*#,!@Ww") == std::string::npos;
}

// "host", "host:port", "[v6]:port". False when the port is not a number from 1 to 65535.
bool splitHostPort(const std::string &s, int defaultPort, std::string &host, int &port) {
  port = defaultPort;
  std::string rest;
  if (!s.empty() && s[0] == '[') {
    size_t close = s.find(']');
    if (close == std::string::npos)
      return false;
    host = s.substr(1, close - 1);
    rest = s.substr(close + 1);
    if (!rest.empty() && rest[0] != ':')
      return false;
  } else {
    size_t colon = s.find(':');
    if (colon != std::string::npos && s.find(':', colon + 1) != std::string::npos) {
      host = s; // a bare IPv6 address
      return true;
    }
    host = s.substr(0, colon);
    if (colon != std::string::npos)
      rest = s.substr(colon);
  }
  if (rest.empty())
    return !host.empty();
  std::string digits = rest.substr(1);
  if (digits.empty() || digits.size() > 5 ||
      digits.find_first_not_of("0123456789") != std::string::npos)
    return false;
  port = std::stoi(digits);
  return !host.empty() && port >= 1 && port <= 65535;
}

} // namespace

// ---- Opening and the epoll set ----

std::unique_ptr<ModemLine> ModemLine::open(Clock &clock, std::optional<ListenAddress> listen,
                                           std::string &error) {
  UniqueFd ep(epoll_create1(EPOLL_CLOEXEC));
  if (!ep) {
    error = std::string("Cannot start the built-in modem: ") + std::strerror(errno);
    return nullptr;
  }
  std::unique_ptr<ModemLine> modem(new ModemLine(clock, std::move(ep)));
  if (!listen)
    return modem;
  modem->listenAt_ = *listen;
  if (!modem->startListening(error))
    return nullptr;
  modem->listenName_ = listen->host + ":" + std::to_string(modem->listenPort_);
  modem->rearm();
  return modem;
}

// Several nodes may listen on one port (SO_REUSEPORT): the kernel hands each new connection to
// one of the sockets listening, so a node that has a caller closes its socket and the next
// caller reaches a node that is free; with none listening, a caller is refused.
bool ModemLine::startListening(std::string &error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo *found = nullptr;
  const int port = listenPort_ ? listenPort_ : listenAt_->port;
  const std::string where = listenAt_->host + ":" + std::to_string(port);
  int rc = getaddrinfo(listenAt_->host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (rc != 0 || !found) {
    error = "Built-in modem cannot listen on " + where + ": " + gai_strerror(rc);
    return false;
  }
  UniqueFd fd(socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  int one = 1;
  if (fd) {
    setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    setsockopt(fd.get(), SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
  }
  if (!fd || bind(fd.get(), found->ai_addr, found->ai_addrlen) != 0 || ::listen(fd.get(), 4) != 0) {
    error = "Built-in modem cannot listen on " + where + ": " + std::strerror(errno);
    freeaddrinfo(found);
    return false;
  }
  freeaddrinfo(found);
  sockaddr_storage bound{};
  socklen_t len = sizeof bound;
  getsockname(fd.get(), reinterpret_cast<sockaddr *>(&bound), &len);
  listenPort_ =
      ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6 *>(&bound)->sin6_port
                                        : reinterpret_cast<sockaddr_in *>(&bound)->sin_port);
  listenFd_ = std::move(fd);
  return true;
}

void ModemLine::stopListening() {
  if (!listenFd_)
    return;
  watch(listenFd_.get(), 0);
  listenFd_.reset(); // callers still queued on it are refused
}

ModemLine::ModemLine(Clock &clock, UniqueFd epollFd) : clock_(clock), epollFd_(std::move(epollFd)) {
  resetRegisters();
  lastByteMs_ = clock_.nowMs();
}

ModemLine::~ModemLine() = default;

void ModemLine::watch(int fd, uint32_t events) {
  auto it =
      std::find_if(watched_.begin(), watched_.end(), [fd](const auto &w) { return w.first == fd; });
  epoll_event ev{};
  ev.events = events;
  ev.data.fd = fd;
  if (it == watched_.end()) {
    if (events == 0)
      return;
    epoll_ctl(epollFd_.get(), EPOLL_CTL_ADD, fd, &ev);
    watched_.push_back({fd, events});
  } else if (events == 0) {
    epoll_ctl(epollFd_.get(), EPOLL_CTL_DEL, fd, nullptr);
    watched_.erase(it);
  } else if (it->second != events) {
    if (epoll_ctl(epollFd_.get(), EPOLL_CTL_MOD, fd, &ev) != 0 && errno == ENOENT)
      epoll_ctl(epollFd_.get(), EPOLL_CTL_ADD, fd, &ev);
    it->second = events;
  }
}

void ModemLine::rearm() {
  // Listening only while the line is free and on the hook.
  const bool free = call_ == Call::None && !offHook_;
  if (!free) {
    stopListening();
  } else if (!listenFd_ && listenAt_) {
    std::string error;
    startListening(error); // when the port is taken meanwhile, the next turn tries again
  }
  // While the program's DTR is down a caller waits in the queue: a modem does not answer for a
  // terminal that is not ready.
  if (listenFd_)
    watch(listenFd_.get(), dtr_ ? uint32_t(EPOLLIN) : 0u);
  if (!sock_)
    return;
  uint32_t ev = 0;
  switch (call_) {
  case Call::Dialing:
    ev = EPOLLOUT;
    break;
  case Call::Ringing:
    ev = EPOLLRDHUP;
    break; // only the caller giving up matters yet
  case Call::Connected:
    if (!online_)
      ev = EPOLLRDHUP; // data waits in the kernel until ATO
    else if (rx_.size() - rxHead_ < kRxCap)
      ev = EPOLLIN;
    if (txHead_ < tx_.size())
      ev |= EPOLLOUT;
    break;
  case Call::None:
    break;
  }
  watch(sock_.get(), ev);
}

void ModemLine::pollFds(std::vector<int> &out) const {
  out.push_back(epollFd_.get());
}

bool ModemLine::inputPending() const {
  return rxHead_ < rx_.size();
}

int64_t ModemLine::nextEventMs() const {
  switch (call_) {
  case Call::Dialing:
    return dialDeadlineMs_;
  case Call::Ringing:
    return nextRingMs_;
  case Call::Connected:
    return (online_ && plusCount_ == 3) ? escapeAtMs_ : kNever;
  case Call::None:
    return kNever;
  }
  return kNever;
}

// ---- The program's side ----

long ModemLine::read(uint8_t *buf, size_t max) {
  update();
  size_t n = std::min(max, rx_.size() - rxHead_);
  std::memcpy(buf, rx_.data() + rxHead_, n);
  rxHead_ += n;
  // A call that keeps streaming is never read to the end: what was read goes once it is as much
  // as what waits, so the buffer stays within twice its cap (each byte moved about once).
  if (rxHead_ == rx_.size()) {
    rx_.clear();
    rxHead_ = 0;
  } else if (rxHead_ >= rx_.size() - rxHead_) {
    rx_.erase(0, rxHead_);
    rxHead_ = 0;
  }
  rearm();
  return long(n);
}

long ModemLine::write(const uint8_t *buf, size_t len) {
  update();
  size_t taken = 0;
  while (taken < len) {
    if (call_ == Call::Connected && online_) {
      // Telnet escaping at most doubles a byte.
      size_t room = (tx_.size() - txHead_ < kTxCap) ? (kTxCap - (tx_.size() - txHead_)) / 2 : 0;
      size_t n = std::min(room, len - taken);
      if (n == 0)
        break;
      onlineBytes(buf + taken, n);
      taken += n;
      flushTx();
    } else {
      commandByte(buf[taken++]);
    }
  }
  rearm();
  return long(taken);
}

bool ModemLine::writable() {
  update();
  rearm();
  return !(call_ == Call::Connected && online_) || tx_.size() - txHead_ + 2 <= kTxCap;
}

void ModemLine::service() {
  update();
  rearm();
}

bool ModemLine::carrier() {
  update();
  rearm();
  return call_ == Call::Connected;
}

long ModemLine::windowRate(uint64_t cwnd, uint64_t mss, uint64_t rttUs) {
  if (rttUs == 0)
    return 0;
  // On loopback or a LAN the round trip is microseconds and the quotient says more about the
  // kernel than about what a transfer through this program moves: hence the ceiling.
  const long double cps = (long double)cwnd * mss * 1e6L / rttUs;
  return cps >= kMaxMeasuredCps ? kMaxMeasuredCps : long(cps);
}

long ModemLine::measuredCps() const {
  if (call_ != Call::Connected || !sock_)
    return 0;
  tcp_info info{};
  socklen_t len = sizeof info;
  if (getsockopt(sock_.get(), IPPROTO_TCP, TCP_INFO, &info, &len) != 0 ||
      len < offsetof(tcp_info, tcpi_snd_cwnd) + sizeof info.tcpi_snd_cwnd)
    return 0;
  return windowRate(info.tcpi_snd_cwnd, info.tcpi_snd_mss, info.tcpi_rtt);
}

int ModemLine::descriptor() const {
  return call_ == Call::Connected ? sock_.get() : -1;
}

std::string ModemLine::handOver() {
  update();
  if (call_ != Call::Connected)
    return {};
  flush(kHandOverMs);
  return call_ == Call::Connected ? telnet_->handOverText() : std::string();
}

void ModemLine::flush(int idleMs) {
  update();
  // Until all is sent, or the socket has taken nothing for idleMs (the peer stopped reading).
  while (call_ == Call::Connected && txHead_ < tx_.size()) {
    pollfd p{sock_.get(), POLLOUT, 0};
    int n = poll(&p, 1, idleMs);
    if (n == 0 || (n < 0 && errno != EINTR))
      break;
    flushTx();
  }
  rearm();
}

std::unique_ptr<ModemLine> ModemLine::adopt(Clock &clock, std::optional<ListenAddress> listen,
                                            int fd, const std::string &telnetState,
                                            std::string &notice, std::string &error) {
  std::unique_ptr<ModemLine> modem = open(clock, listen, error);
  if (!modem)
    return nullptr;
  struct stat st{};
  int type = 0;
  socklen_t len = sizeof type;
  sockaddr_storage peer{};
  socklen_t peerLen = sizeof peer;
  if (fd < 3 || fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode) ||
      getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_STREAM ||
      getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peerLen) != 0) {
    notice = "Built-in modem: the handed-over call is not a connected socket; starting without it";
    return modem;
  }
  int flags = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  fcntl(fd, F_SETFD, FD_CLOEXEC); // only a later hand-over passes it on
  modem->sock_.reset(fd);
  modem->call_ = Call::Connected;
  modem->online_ = true;
  modem->regs_[1] = 0;
  modem->lastByteMs_ = clock.nowMs();
  if (auto resumed = TelnetCodec::resume(telnetState))
    modem->telnet_ = *resumed;
  else
    modem->telnet_.emplace(TelnetCodec::Role::Dialled);
  modem->rearm();
  return modem;
}

std::string ModemLine::name() const {
  return listenName_.empty() ? "modem" : "modem:" + listenName_;
}

bool ModemLine::setFormat(int dataBits, int parity, int stopBits) {
  return (dataBits == 7 || dataBits == 8) && parity >= kParityNone && parity <= kParityMark &&
         (stopBits == 1 || stopBits == 2);
}

void ModemLine::setDtr(bool on) {
  update();
  dtr_ = on;
  // DTR dropped: a call in progress ends, as with &D2, whatever is still queued for it: as a
  // telephone hangs up, the remote is not waited for.
  if (!on && (call_ == Call::Connected || call_ == Call::Dialing))
    endCall(kNoCarrier, txHead_ < tx_.size());
  rearm();
}

void ModemLine::sendBreak(int) {
  update();
  if (call_ == Call::Connected && online_) {
    tx_ += TelnetCodec::breakCommand();
    flushTx();
  }
  rearm();
}

void ModemLine::update() {
  acceptCallers();
  const int64_t now = clock_.nowMs();
  switch (call_) {
  case Call::Dialing:
    checkDial();
    break;
  case Call::Ringing: {
    pollfd p{sock_.get(), POLLRDHUP, 0};
    if (poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) {
      hangUp(); // the caller gave up before we answered
      regs_[1] = 0;
    } else if (now >= nextRingMs_) {
      ring();
    }
    break;
  }
  case Call::Connected:
    pumpCall();
    // The guard time after "+++" has passed with nothing more from the program: back to command
    // mode, the call held.
    if (call_ == Call::Connected && online_ && plusCount_ == 3 && now >= escapeAtMs_) {
      plusCount_ = 0;
      online_ = false;
      result(kOk);
    }
    break;
  case Call::None:
    break;
  }
}

// ---- Calls ----

void ModemLine::dial(const std::string &dialString) {
  std::string target = dialString;
  if (!target.empty() &&
      (std::toupper(uint8_t(target[0])) == 'T' || std::toupper(uint8_t(target[0])) == 'P'))
    target.erase(0, 1);
  while (!target.empty() && target.back() == ';')
    target.pop_back();
  if (target.empty()) {
    result(kError);
    return;
  }
  if (isPhoneNumber(target)) {
    result(kNoDialTone); // a telephone number, and no telephone line here
    return;
  }
  std::string host;
  int port = 0;
  if (!splitHostPort(target, 23, host, port)) {
    result(kError);
    return;
  }
  if (call_ == Call::Ringing)
    hangUp();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo *found = nullptr;
  // Name lookup blocks briefly; numeric addresses and /etc/hosts names do not wait on anything.
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found) {
    result(kNoCarrier);
    return;
  }
  addresses_.clear();
  for (addrinfo *a = found; a; a = a->ai_next) {
    Address addr{};
    std::memcpy(&addr.addr, a->ai_addr, a->ai_addrlen);
    addr.len = a->ai_addrlen;
    addresses_.push_back(addr);
  }
  freeaddrinfo(found);
  nextAddress_ = 0;
  lastDialError_ = 0;
  call_ = Call::Dialing;
  dialDeadlineMs_ = clock_.nowMs() + int64_t(regs_[7]) * 1000;
  connectNext();
}

// Tries the next address of the dialled name until one is in progress or connected.
void ModemLine::connectNext() {
  while (nextAddress_ < addresses_.size()) {
    const Address &a = addresses_[nextAddress_++];
    sock_.reset(socket(a.addr.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!sock_) {
      lastDialError_ = errno;
      continue;
    }
    int one = 1;
    setsockopt(sock_.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(sock_.get(), reinterpret_cast<const sockaddr *>(&a.addr), a.len) == 0) {
      connected(TelnetCodec::Role::Dialled);
      return;
    }
    if (errno == EINPROGRESS)
      return;
    lastDialError_ = errno;
    sock_.reset();
  }
  // Nobody there: a refused connection is the line being busy.
  endCall(lastDialError_ == ECONNREFUSED ? kBusy : kNoCarrier);
}

void ModemLine::checkDial() {
  pollfd p{sock_.get(), POLLOUT, 0};
  if (poll(&p, 1, 0) > 0) {
    int err = 0;
    socklen_t len = sizeof err;
    getsockopt(sock_.get(), SOL_SOCKET, SO_ERROR, &err, &len);
    if (err == 0) {
      connected(TelnetCodec::Role::Dialled);
      return;
    }
    lastDialError_ = err;
    watch(sock_.get(), 0);
    sock_.reset();
    connectNext();
    return;
  }
  if (clock_.nowMs() >= dialDeadlineMs_)
    endCall(kNoAnswer);
}

void ModemLine::acceptCallers() {
  if (!listenFd_ || !dtr_)
    return;
  for (;;) {
    sockaddr_storage peer{};
    socklen_t peerLen = sizeof peer;
    UniqueFd fd(accept4(listenFd_.get(), reinterpret_cast<sockaddr *>(&peer), &peerLen,
                        SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!fd)
      return;
    if (call_ != Call::None || offHook_)
      continue; // busy: one call at a time (the caller is let go at once)
    char host[NI_MAXHOST] = "";
    getnameinfo(reinterpret_cast<sockaddr *>(&peer), peerLen, host, sizeof host, nullptr, 0,
                NI_NUMERICHOST);
    callerAddress_ = host;
    int one = 1;
    setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sock_ = std::move(fd);
    call_ = Call::Ringing;
    regs_[1] = 0;
    ring();
  }
}

void ModemLine::ring() {
  ++regs_[1];
  nextRingMs_ = clock_.nowMs() + kRingIntervalMs;
  result(kRing);
  if (regs_[0] > 0 && regs_[1] >= regs_[0])
    answer();
}

void ModemLine::answer() {
  if (call_ != Call::Ringing) {
    result(kNoCarrier);
    return;
  }
  connected(TelnetCodec::Role::Answered);
}

void ModemLine::connected(TelnetCodec::Role role) {
  call_ = Call::Connected;
  online_ = true;
  regs_[1] = 0;
  plusCount_ = 0;
  lastByteMs_ = clock_.nowMs();
  telnet_.emplace(role);
  tx_.clear();
  txHead_ = 0;
  tx_ += telnet_->start();
  flushTx();
  result(kConnectArq19200);
}

void ModemLine::hangUp(bool abort) {
  if (sock_) {
    watch(sock_.get(), 0);
    if (abort) {
      linger reset{1, 0};
      setsockopt(sock_.get(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    sock_.reset();
  }
  call_ = Call::None;
  online_ = false;
  plusCount_ = 0;
  telnet_.reset();
  tx_.clear();
  txHead_ = 0;
  addresses_.clear();
}

void ModemLine::endCall(Result r, bool abort) {
  hangUp(abort);
  result(r);
}

// Sends what is queued. False when the call broke.
bool ModemLine::flushTx() {
  while (txHead_ < tx_.size()) {
    ssize_t n = send(sock_.get(), tx_.data() + txHead_, tx_.size() - txHead_, MSG_NOSIGNAL);
    if (n > 0) {
      txHead_ += size_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && errno == EAGAIN)
      break;
    endCall(kNoCarrier);
    return false;
  }
  if (txHead_ == tx_.size()) {
    tx_.clear();
    txHead_ = 0;
  } else if (txHead_ > kTxCap) {
    tx_.erase(0, txHead_);
    txHead_ = 0;
  }
  return true;
}

void ModemLine::pumpCall() {
  if (!flushTx())
    return;
  if (!online_) {
    pollfd p{sock_.get(), POLLRDHUP, 0};
    if (poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)))
      endCall(kNoCarrier);
    return;
  }
  uint8_t buf[4096];
  while (rx_.size() - rxHead_ < kRxCap) {
    ssize_t n = recv(sock_.get(), buf, sizeof buf, 0);
    if (n > 0) {
      std::string replies;
      telnet_->decode(buf, size_t(n), rx_, replies);
      tx_ += replies;
      continue;
    }
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && errno == EAGAIN)
      break;
    endCall(kNoCarrier); // the remote hung up (or the connection broke)
    return;
  }
  if (rx_.size() - rxHead_ >= kRxCap) {
    // Not reading now; a broken connection must still be noticed, or epoll would report it
    // forever.
    pollfd p{sock_.get(), 0, 0};
    if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR))) {
      endCall(kNoCarrier);
      return;
    }
  }
  flushTx();
}

// Program bytes while online: watch for the escape sequence, then pass them on. The escape
// characters themselves go to the remote, as a modem sends them.
void ModemLine::onlineBytes(const uint8_t *buf, size_t n) {
  const int64_t now = clock_.nowMs();
  const int64_t guard = int64_t(regs_[12]) * 20;
  const int esc = regs_[2];
  for (size_t k = 0; k < n; ++k) {
    if (esc <= 127 && buf[k] == esc) {
      if (plusCount_ == 0 && now - lastByteMs_ >= guard)
        plusCount_ = 1;
      else if (plusCount_ > 0 && plusCount_ < 3 && now - lastByteMs_ < guard)
        ++plusCount_;
      else
        plusCount_ = 0;
      if (plusCount_ == 3)
        escapeAtMs_ = now + guard;
    } else {
      plusCount_ = 0;
    }
    lastByteMs_ = now;
  }
  telnet_->encode(buf, n, tx_);
}

} // namespace platform
