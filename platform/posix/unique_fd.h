// An owned file descriptor: closed when its owner goes, moved and never copied. -1 is none.
// Everything here is a plain close(), so a forked child may use it before exec (close is
// async-signal-safe); a descriptor a child must keep is release()d, or simply not closed.
#pragma once

#include <unistd.h>
#include <utility>

namespace platform {

class UniqueFd {
public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) noexcept : fd_(fd) {}
  UniqueFd(UniqueFd &&other) noexcept : fd_(other.release()) {}
  UniqueFd &operator=(UniqueFd &&other) noexcept {
    if (this != &other)
      reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd &) = delete;
  UniqueFd &operator=(const UniqueFd &) = delete;
  ~UniqueFd() { reset(); }

  int get() const noexcept { return fd_; }
  bool valid() const noexcept { return fd_ >= 0; }
  explicit operator bool() const noexcept { return valid(); }

  // Gives the descriptor up without closing it.
  int release() noexcept { return std::exchange(fd_, -1); }
  // Closes the one held (if any) and holds fd instead.
  void reset(int fd = -1) noexcept {
    int old = std::exchange(fd_, fd);
    if (old >= 0)
      ::close(old);
  }
  // Closes it now, for a caller that wants close()'s answer (errno is left as close set it).
  // 0 when none was held.
  int close() noexcept {
    int old = release();
    return old >= 0 ? ::close(old) : 0;
  }

private:
  int fd_ = -1;
};

} // namespace platform
