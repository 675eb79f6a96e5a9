// Telnet streams and listeners on plain non-blocking sockets. A stream reads whatever has arrived
// on each service and sends what it can; a closed or broken connection only sets closed().
#include "platform/posix/telnet.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

int boundPort(int fd) {
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
  // The port is stored in network byte order. If getsockname fails, the zeroed storage takes the
  // IPv4 branch and yields 0.
  return ntohs(a.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6 *>(&a)->sin6_port
                                       : reinterpret_cast<sockaddr_in *>(&a)->sin_port);
}

} // namespace

// ---- TelnetStream ----

std::unique_ptr<TelnetStream> TelnetStream::connect(const std::string &host, int port,
                                                    TelnetCodec::Role role, std::string &error,
                                                    bool raw) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *found = nullptr;
  if (int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found); rc != 0) {
    error = "Cannot find " + host + ": " + gai_strerror(rc);
    return nullptr;
  }
  UniqueFd fd;
  // Addresses are tried in the resolver's order until one connects. A failed attempt leaves its
  // message in error even when a later address succeeds, so only the null result tells failure.
  for (addrinfo *a = found; a && !fd; a = a->ai_next) {
    // Left blocking so that connect() waits for its result; the constructor turns on O_NONBLOCK.
    fd.reset(socket(a->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd && ::connect(fd.get(), a->ai_addr, a->ai_addrlen) != 0) {
      error =
          "Cannot connect to " + host + ":" + std::to_string(port) + ": " + std::strerror(errno);
      fd.reset();
    }
  }
  freeaddrinfo(found);
  if (!fd)
    return nullptr;
  return std::make_unique<TelnetStream>(std::move(fd), role, raw);
}

TelnetStream::TelnetStream(UniqueFd fd, TelnetCodec::Role role, bool raw)
    : fd_(std::move(fd)), codec_(role), raw_(raw) {
  fcntl(fd_.get(), F_SETFL, fcntl(fd_.get(), F_GETFL) | O_NONBLOCK);
  int one = 1;
  // Without this, Nagle's algorithm could hold back small writes such as single keystrokes.
  setsockopt(fd_.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

TelnetStream::~TelnetStream() {
  close();
}

void TelnetStream::close() {
  fd_.reset();
  closed_ = true;
}

void TelnetStream::start() {
  if (!raw_)
    sendRaw(codec_.start());
}

void TelnetStream::send(const std::string &data) {
  if (raw_) {
    sendRaw(data);
    return;
  }
  codec_.encode(reinterpret_cast<const uint8_t *>(data.data()), data.size(), out_);
  flush();
}

void TelnetStream::sendRaw(const std::string &bytes) {
  // Appending behind what is already queued keeps the byte order when the socket took only part of
  // an earlier send.
  out_ += bytes;
  flush();
}

std::string TelnetStream::take() {
  // Unless paused, this reads the socket first, so bytes that have arrived are returned even if no
  // wait has run.
  service();
  std::string data = std::move(in_);
  in_.clear();
  return data;
}

void TelnetStream::flush() {
  // With 1000 bytes queued and 600 accepted, 400 stay at the front; on EAGAIN they wait for the
  // next send or service. Other errors except EINTR close the stream.
  while (fd_ && !out_.empty()) {
    // MSG_NOSIGNAL turns a write to a broken connection into EPIPE instead of a SIGPIPE that would
    // end the process.
    ssize_t n = ::send(fd_.get(), out_.data(), out_.size(), MSG_NOSIGNAL);
    if (n > 0) {
      out_.erase(0, size_t(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      if (n < 0 && errno != EAGAIN)
        close();
      return;
    }
  }
}

void TelnetStream::pollFds(std::vector<int> &out) const {
  // A paused descriptor with unread data would make every poll() return at once.
  if (fd_ && !paused_)
    out.push_back(fd_.get());
}

void TelnetStream::service() {
  flush();
  if (paused_)
    return;
  uint8_t buf[4096];
  while (fd_) {
    ssize_t n = recv(fd_.get(), buf, sizeof buf, 0);
    if (n > 0) {
      if (raw_) {
        in_.append(reinterpret_cast<char *>(buf), size_t(n));
      } else {
        std::string replies;
        codec_.decode(buf, size_t(n), in_, replies);
        // Replies go out through sendRaw() because send() would encode them as data.
        if (!replies.empty())
          sendRaw(replies);
      }
      continue;
    }
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && errno == EAGAIN)
      break;
    // Reached at end of stream (0) or on a real error. Resetting fd_ ends the loop, while bytes
    // already in in_ remain for take().
    close();
  }
  flush();
}

// ---- TelnetListener ----

std::unique_ptr<TelnetListener> TelnetListener::open(const ListenAddress &at, std::string &error,
                                                     int backlog) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo *found = nullptr;
  if (int rc = getaddrinfo(at.host.c_str(), std::to_string(at.port).c_str(), &hints, &found);
      rc != 0) {
    error = "Cannot listen on " + at.host + ": " + gai_strerror(rc);
    return nullptr;
  }
  // Only the first resolved address is used, unlike connect().
  UniqueFd fd(socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  int one = 1;
  if (fd)
    setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (!fd || bind(fd.get(), found->ai_addr, found->ai_addrlen) != 0 ||
      listen(fd.get(), backlog) != 0) {
    error =
        "Cannot listen on " + at.host + ":" + std::to_string(at.port) + ": " + std::strerror(errno);
    freeaddrinfo(found);
    return nullptr;
  }
  freeaddrinfo(found);
  // With at.port 0 the kernel picks the port, so the real number is read back.
  int port = boundPort(fd.get());
  return std::unique_ptr<TelnetListener>(new TelnetListener(std::move(fd), port));
}

TelnetListener::~TelnetListener() = default;

std::unique_ptr<TelnetStream> TelnetListener::accept(TelnetCodec::Role role, bool raw) {
  // Any failure, including no caller waiting (EAGAIN), gives null.
  UniqueFd fd(accept4(fd_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
  if (!fd)
    return nullptr;
  return std::make_unique<TelnetStream>(std::move(fd), role, raw);
}

int unusedLoopbackPort() {
  // Bound but never listening, and closed on the way out: nothing answers there.
  UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // sin_port is still 0, so the kernel picks a free port.
  bind(fd.get(), reinterpret_cast<sockaddr *>(&a), sizeof a);
  return boundPort(fd.get());
}

} // namespace platform
