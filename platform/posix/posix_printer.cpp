// PosixPrinter. Writes to a command's pipe are made with SIGPIPE blocked, and a SIGPIPE that the
// write itself raised is taken back before it is unblocked, so a printer command that exits
// early shows as a failed write and never ends the program.
#include "platform/posix/posix_printer.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace {

bool onPath(const std::string &word) {
  const char *env = std::getenv("PATH");
  std::string path = env != nullptr ? env : "/usr/bin:/bin";
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find(':', i);
    if (j == std::string::npos)
      j = path.size();
    std::string dir = path.substr(i, j - i);
    i = j + 1;
    std::string full = (dir.empty() ? "." : dir) + "/" + word;
    struct stat st {};
    if (::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(full.c_str(), X_OK) == 0)
      return true;
  }
  return false;
}

bool writeAll(int fd, const uint8_t *data, size_t n) {
  while (n > 0) {
    ssize_t put = ::write(fd, data, n);
    if (put < 0 && errno == EINTR)
      continue;
    if (put <= 0)
      return false;
    data += put;
    n -= static_cast<size_t>(put);
  }
  return true;
}

// Writes to a pipe without letting a closed reader raise SIGPIPE on the program.
bool writeToPipe(int fd, const uint8_t *data, size_t n) {
  sigset_t pipeOnly, old, pending;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeOnly, &old);
  sigpending(&pending);
  bool wasPending = sigismember(&pending, SIGPIPE);
  bool ok = writeAll(fd, data, n);
  int err = errno;
  if (!ok && err == EPIPE && !wasPending) {
    timespec zero{0, 0};
    while (sigtimedwait(&pipeOnly, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return ok;
}

} // namespace

PosixPrinter::PosixPrinter(std::string setting) {
  if (setting.empty()) {
    kind_ = Kind::Discard;
  } else if (setting[0] == '|') {
    kind_ = Kind::Command;
    target_ = setting.substr(1);
  } else if (setting.find('/') == std::string::npos &&
             setting.find_first_of(" \t") == std::string::npos && onPath(setting)) {
    kind_ = Kind::Command;
    target_ = setting;
  } else {
    kind_ = Kind::File;
    target_ = setting;
  }
}

PosixPrinter::~PosixPrinter() {
  endCommand();
}

bool PosixPrinter::startCommand() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0)
    return false;
  UniqueFd readEnd(fds[0]), writeEnd(fds[1]);
  pid_t pid = fork();
  if (pid < 0)
    return false;
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    dup2(readEnd.get(), 0);
    int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 1);
      dup2(null, 2);
    }
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &dfl, nullptr);
    sigaction(SIGINT, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execl("/bin/sh", "sh", "-c", target_.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  pipe_ = std::move(writeEnd);
  child_ = pid;
  return true; // the read end is the command's alone now
}

void PosixPrinter::endCommand() {
  pipe_.reset();
  if (child_ > 0) {
    int status = 0;
    while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
    }
    child_ = -1;
  }
}

bool PosixPrinter::write(const uint8_t *data, size_t n) {
  switch (kind_) {
  case Kind::Discard:
    return true;
  case Kind::Command:
    if (!pipe_ && !startCommand())
      return false;
    if (writeToPipe(pipe_.get(), data, n))
      return true;
    endCommand(); // the next job starts the command afresh
    return false;
  case Kind::File: {
    UniqueFd fd(
        ::open(target_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644));
    if (!fd)
      return false;
    bool ok = writeAll(fd.get(), data, n);
    return fd.close() == 0 && ok;
  }
  }
  return false;
}

void PosixPrinter::flush() {
  endCommand();
}

} // namespace platform
