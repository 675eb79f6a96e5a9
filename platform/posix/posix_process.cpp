// fork/exec and the line bridge. Everything the child needs (paths, argument and environment
// vectors) is built before fork, so the child only calls async-signal-safe functions before its
// exec; an exec failure comes back through a close-on-exec pipe as an errno. Descriptors: every
// one from 3 up is marked close-on-exec in the child, so the pty master, the port, the modem's
// sockets and whatever a library opened never leak into it.
#include "platform/posix/posix_process.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "platform/line.h"
#include "platform/posix/unique_fd.h"

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

extern char **environ;

namespace platform {

namespace {

// The cap is tested before a read, not after, so a buffer can pass it: at 16383 bytes held, one
// more read of up to 4096 gives 20479.
constexpr size_t kBridgeCap = 16 * 1024; // bytes held in each direction before reading pauses
constexpr int64_t kRetryMs = 10;         // look again at a direction whose receiver was full
constexpr int64_t kKillGraceMs = 2000;   // SIGTERM, then SIGKILL this much later
constexpr int64_t kFlushGiveUpMs =
    5000; // after the child's end, time for the line to take the rest
// Tested before each append of up to 1024 bytes. Beyond it the child's messages are still read but
// dropped, so a talkative child doesn't block on a full pipe.
constexpr size_t kMessageCap = 64 * 1024;
// A device's carrier drop wakes no poll (the line runs with CLOCAL): it is looked at this often.
constexpr int64_t kCarrierCheckMs = 1000;

// The program and argument vector to exec, and the command-processor fallback for a file that
// is neither a binary nor a script with "#!" (execve answers ENOEXEC; DOS ran such files too).
struct ExecPlan {
  // The file given to execve; argv[0] may be spelled differently, as the caller named it.
  std::string path;
  std::vector<std::string> argv;
  // Left empty where there is no fallback to try.
  std::vector<std::string> shArgv;
};

bool isExecutableFile(const std::string &path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// A variable that is set but empty counts as unset.
std::string envOr(const char *name, const char *fallback) {
  const char *v = std::getenv(name);
  return v && *v ? v : fallback;
}

// A name with a slash is taken as it stands and can give NotExecutable. A bare name is searched
// for on PATH, where unusable files are passed over, so the search can only end in NotFound.
StartError findProgram(const std::string &name, std::string &path) {
  if (name.find('/') != std::string::npos) {
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0)
      return StartError::NotFound;
    if (!S_ISREG(st.st_mode) || access(name.c_str(), X_OK) != 0)
      return StartError::NotExecutable;
    path = name;
    return StartError::None;
  }
  std::string dirs = envOr("PATH", "/usr/local/bin:/usr/bin:/bin");
  size_t start = 0;
  // The test is <= so that an empty last part still counts. "/bin:" has length 5: after "/bin"
  // start is 5, the empty part becomes ".", and start 6 ends the loop.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos)
      end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (isExecutableFile(candidate)) {
      path = candidate;
      return StartError::None;
    }
    start = end + 1;
  }
  return StartError::NotFound;
}

// An empty program means the command processor, with the command if there is one; otherwise the
// program is run through sh or directly. The checks here come before fork, but execve can still
// fail later.
StartError plan(const ChildSpec &spec, ExecPlan &out) {
  if (spec.program.empty()) {
    bool interactive = spec.command.empty();
    std::string processor = envOr("COMSPEC", "");
    // COMSPEC wins in both cases. SHELL is used only for an interactive shell; a given command
    // otherwise goes to /bin/sh.
    if (processor.empty())
      processor = interactive ? envOr("SHELL", "/bin/sh") : "/bin/sh";
    StartError e = findProgram(processor, out.path);
    if (e != StartError::None)
      return e;
    out.argv = {processor};
    if (!interactive) {
      out.argv.push_back("-c");
      out.argv.push_back(spec.command);
    }
    return StartError::None;
  }
  // Read permission is enough for a script, since sh opens it as data and execve never sees it.
  if (spec.script) {
    struct stat st {};
    if (::stat(spec.program.c_str(), &st) != 0)
      return StartError::NotFound;
    if (!S_ISREG(st.st_mode) || access(spec.program.c_str(), R_OK) != 0)
      return StartError::NotExecutable;
    out.path = "/bin/sh";
    out.argv = {"/bin/sh", spec.program};
    out.argv.insert(out.argv.end(), spec.args.begin(), spec.args.end());
    return StartError::None;
  }
  StartError e = findProgram(spec.program, out.path);
  if (e != StartError::None)
    return e;
  out.argv = {spec.program};
  out.argv.insert(out.argv.end(), spec.args.begin(), spec.args.end());
  // The path found is passed, not the name given, so sh runs the very file that execve refused
  // instead of searching again.
  out.shArgv = {"/bin/sh", out.path};
  out.shArgv.insert(out.shArgv.end(), spec.args.begin(), spec.args.end());
  return StartError::None;
}

// Going through a map leaves one entry for each name, with the spec's values replacing inherited
// ones. The split is at the first '=', so "A=b=c" keeps the value "b=c".
std::vector<std::string> buildEnvironment(const ChildSpec &spec) {
  std::map<std::string, std::string> vars;
  for (char **e = environ; e && *e; ++e) {
    std::string s = *e;
    size_t eq = s.find('=');
    if (eq != std::string::npos)
      vars[s.substr(0, eq)] = s.substr(eq + 1);
  }
  for (const auto &[k, v] : spec.environment)
    vars[k] = v;
  std::vector<std::string> out;
  for (const auto &[k, v] : vars)
    out.push_back(k + "=" + v);
  return out;
}

// The pointers lead into the strings passed in, which must outlive the exec and not change
// meanwhile. An empty list gives just the closing null, which is why callers test shArgv.size() >
// 1 before using the fallback.
std::vector<char *> pointers(std::vector<std::string> &strings) {
  std::vector<char *> p;
  for (std::string &s : strings)
    p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

// When the sh fallback was tried, the errno is the one from that second execve.
StartError fromErrno(int err) {
  switch (err) {
  case ENOENT:
  case ENOTDIR:
    return StartError::NotFound;
  case EACCES:
  case EISDIR:
  case ENOEXEC:
  case EPERM:
  case ETXTBSY:
    return StartError::NotExecutable;
  case ENOMEM:
  case E2BIG:
  case EAGAIN:
    return StartError::NoMemory;
  default:
    return StartError::Other;
  }
}

// Every descriptor from 3 up closes at exec.
void closeOnExecAbove2() {
  // Descriptors are marked, not closed, because the report pipe has to stay usable until exec
  // succeeds. If the call fails, as on a kernel without it, the loop below does the marking.
  if (syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
    return;
  long max = sysconf(_SC_OPEN_MAX);
  // A limit of 1024 marks 3 to 1023; an unknown limit, or one of 65536 and up, marks 3 to 4095.
  for (int fd = 3; fd < (max > 0 && max < 65536 ? max : 4096); ++fd)
    fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// Exec resets caught signals but keeps ignored ones and the blocked mask, so without this the
// child would inherit the SIGINT and SIGQUIT that ignoreKeyboardSignals() turned off.
void defaultSignals() {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig)
    if (sig != SIGKILL && sig != SIGSTOP)
      sigaction(sig, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

// The table rises, so the last match is the highest rate not above bps: 14400 gives B9600. Below
// 300 nothing matches and B1200 stands.
speed_t speedCode(long bps) {
  struct Rate {
    long bps;
    speed_t code;
  };
  static constexpr Rate kRates[] = {{300, B300},       {1200, B1200},     {2400, B2400},
                                    {4800, B4800},     {9600, B9600},     {19200, B19200},
                                    {38400, B38400},   {57600, B57600},   {115200, B115200},
                                    {230400, B230400}, {460800, B460800}, {921600, B921600}};
  speed_t code = B1200;
  for (const Rate &r : kRates)
    if (bps >= r.bps)
      code = r.code;
  return code;
}

// A pseudo-terminal whose slave passes bytes unchanged (raw, 8 bits), reporting the line's speed.
bool openPty(long speed, UniqueFd &masterFd, UniqueFd &slaveFd) {
  // Both ends stay in local owners until all has worked, so a failure closes them and leaves the
  // caller's descriptors untouched.
  UniqueFd ownMaster(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  int master = ownMaster.get();
  if (!ownMaster)
    return false;
  char name[128];
  if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0)
    return false;
  UniqueFd ownSlave(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  int slave = ownSlave.get();
  if (!ownSlave)
    return false;
  termios tio{};
  tcgetattr(slave, &tio);
  cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  cfsetspeed(&tio, speedCode(speed > 0 ? speed : 1200));
  tcsetattr(slave, TCSANOW, &tio);
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  ioctl(slave, TIOCSWINSZ, &ws);
  // pump() reads and writes the master until EAGAIN; a blocking master would hang the whole
  // program there.
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  masterFd = std::move(ownMaster);
  slaveFd = std::move(ownSlave);
  return true;
}

void setNonBlocking(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// A bridge buffer: bytes not yet taken by their receiver.
struct Pending {
  std::string bytes;
  // Bytes before head have been taken already.
  size_t head = 0;
  size_t size() const { return bytes.size() - head; }
  const char *data() const { return bytes.data() + head; }
  void append(const void *p, size_t n) {
    if (head > 0 && head == bytes.size()) {
      bytes.clear();
      head = 0;
    }
    bytes.append(static_cast<const char *>(p), n);
  }
  // Moves head instead of shifting the string. With 100 bytes, consume(40) leaves head 40 and size
  // 60; consume(60) then clears it all.
  void consume(size_t n) {
    head += n;
    if (head >= bytes.size()) {
      bytes.clear();
      head = 0;
    }
  }
};

// A started child, driven by repeated service() calls and never by a blocking wait, save in the
// destructor. It passes through two ends: exited_ when the process is reaped, then finished_ once
// the key pause is over and its output is delivered or given up. pollFds() and nextEventMs() tell
// the caller when to call service() again.
class PosixChild : public ChildProcess {
public:
  PosixChild(Clock &clock, pid_t pid, const ChildSpec &spec, UniqueFd master, UniqueFd errFd)
      : clock_(clock), pid_(pid), io_(spec.io),
        line_(spec.io == ChildIo::Line ? spec.line : nullptr), master_(std::move(master)),
        err_(std::move(errFd)), pauseText_(spec.pauseText) {
    // The pidfd turns readable when the child ends. If it can't be had, nextEventMs() asks for a
    // look every 50 ms instead.
    pidfd_.reset(int(syscall(SYS_pidfd_open, pid, 0)));
    if (line_) {
      // A line with no carrier at the start is never judged lost for lacking one.
      carrierAtStart_ = line_->carrier();
      // Only queued here; the first pump() sends it, ahead of anything read from the line.
      toChild_.append(spec.initialInput.data(), spec.initialInput.size());
    }
    if (err_)
      setNonBlocking(err_.get());
  }

  ~PosixChild() override {
    // A child not yet reaped is killed and waited for, so no zombie outlives this object.
    if (!exited_) {
      ::kill(target(), SIGKILL);
      int status = 0;
      while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    }
    endPause();
  } // the descriptors close after this, with their owners

  // Stays true after the process has ended while a pause or undelivered output remains.
  bool running() const override { return !finished_; }
  int exitStatus() const override { return exited_ ? status_ : -1; }
  std::string takeMessages() override { return std::exchange(messages_, {}); }
  bool lineLost() const override { return lineLost_; }
  uint64_t bytesToLine() const override { return toLineCount_; }
  uint64_t bytesFromLine() const override { return fromLineCount_; }

  // Only asks the child to end and returns at once. SIGCONT goes first so that a stopped process
  // can act on the others. Called at 10000 ms, it makes the first service() from 12000 on send
  // SIGKILL.
  void stop() override {
    if (exited_ || killAtMs_ != 0)
      return;
    ::kill(target(), SIGCONT);
    ::kill(target(), SIGHUP);
    ::kill(target(), SIGTERM);
    killAtMs_ = clock_.nowMs() + kKillGraceMs;
  }

  // The conditions match those under which service() would read. A descriptor left in while its
  // buffer is full would wake the poll again and again with nothing done.
  void pollFds(std::vector<int> &out) const override {
    if (!exited_ && pidfd_)
      out.push_back(pidfd_.get());
    if (master_ && !masterEof_ && toLine_.size() < kBridgeCap)
      out.push_back(master_.get());
    if (line_ && master_ && !lineLost_ && toChild_.size() < kBridgeCap)
      line_->pollFds(out);
    if (err_)
      out.push_back(err_.get());
    if (pausing_)
      out.push_back(0);
  }

  // False while the buffer is full, as pump() would not take the input then.
  bool inputPending() const override {
    return line_ && master_ && !lineLost_ && toChild_.size() < kBridgeCap && line_->inputPending();
  }

  int64_t nextEventMs() const override {
    if (finished_)
      return kNever;
    int64_t now = clock_.nowMs();
    int64_t t = kNever;
    if (line_ && master_ && !lineLost_) {
      t = std::min(t, line_->nextEventMs());
      if (carrierAtStart_)
        t = std::min(t, now + kCarrierCheckMs);
    }
    // The descriptor list carries no direction, so room at a full receiver can't be waited for
    // there; it is tried again by time.
    if ((toChild_.size() > 0 && master_) || (toLine_.size() > 0 && !lineLost_))
      t = std::min(t, now + kRetryMs);
    if (killAtMs_ > 0 && !exited_)
      t = std::min(t, killAtMs_);
    if (!exited_ && !pidfd_)
      t = std::min(t, now + 50); // no pidfd on this kernel: look for the end now and then
    return t;
  }

  // reap() must come before pump(): an empty master read then surely follows the exit, which is
  // what drainedAfterExit_ relies on. Messages are read after it too, so the child's last words
  // are in before finished_ is set.
  void service() override {
    if (finished_)
      return;
    reap();
    if (line_)
      pump();
    readMessages();
    if (killAtMs_ > 0 && !exited_ && clock_.nowMs() >= killAtMs_) {
      ::kill(target(), SIGKILL);
      killAtMs_ = -1; // sent; the pidfd tells when it has gone
    }
    if (exited_ && io_ == ChildIo::Terminal && !pauseDone_)
      pause();
    finished_ = exited_ && pauseDone_ && bridgeDone();
  }

private:
  // Outside Terminal mode the child called setsid(), so its pid is also its group's id and -pid_
  // reaches its descendants in that group. A Terminal child shares this program's group, so only
  // the process itself is signalled.
  pid_t target() const { return io_ == ChildIo::Terminal ? pid_ : -pid_; }

  void reap() {
    if (exited_)
      return;
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r != pid_)
      return;
    // From here the pid may be reused by the system, so stop() and the destructor test exited_
    // before they signal.
    exited_ = true;
    exitMs_ = clock_.nowMs();
    // The shell's convention: exit(3) gives 3, death by SIGKILL (9) gives 137.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    pidfd_.reset();
    if (io_ == ChildIo::Terminal) {
      regainTerminal();
      pauseDone_ = pauseText_.empty() || !isatty(0);
    }
  }

  // A shell that did job control may have left another process group in the foreground.
  static void regainTerminal() {
    if (!isatty(0) || tcgetpgrp(0) == getpgrp())
      return;
    sigset_t block, old;
    sigemptyset(&block);
    // Setting the foreground group from the background raises SIGTTOU, which by default stops the
    // caller; with it blocked the call goes through.
    sigaddset(&block, SIGTTOU);
    sigprocmask(SIG_BLOCK, &block, &old);
    tcsetpgrp(0, getpgrp());
    sigprocmask(SIG_SETMASK, &old, nullptr);
  }

  // Runs over several service() calls: the first shows the text and changes the terminal, later
  // ones look for a key without waiting.
  void pause() {
    if (!pausing_) {
      if (tcgetattr(0, &savedTio_) != 0) {
        pauseDone_ = true;
        return;
      }
      termios raw = savedTio_;
      // Without ICANON a single key arrives with no Enter, and without ECHO it isn't shown.
      raw.c_lflag &= ~(ICANON | ECHO);
      raw.c_cc[VMIN] = 1;
      raw.c_cc[VTIME] = 0;
      tcsetattr(0, TCSANOW, &raw);
      pausing_ = true;
      std::string text = pauseText_;
      (void)!::write(1, text.data(), text.size());
    }
    pollfd p{0, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0)
      return;
    char buf[64];
    ssize_t n = ::read(0, buf, sizeof buf); // the whole key, an escape sequence included
    (void)n;
    endPause();
    (void)!::write(1, "\r\n", 2);
    pauseDone_ = true;
  }

  // Harmless to call twice; the destructor uses it too, so an abandoned pause doesn't leave the
  // terminal changed.
  void endPause() {
    if (!pausing_)
      return;
    tcsetattr(0, TCSANOW, &savedTio_);
    pausing_ = false;
  }

  // Moves what it can in both directions without waiting. A lost line is acted on only at the end,
  // so bytes read before the loss are still offered to the child.
  void pump() {
    line_->service();
    uint8_t buf[4096];
    if (master_ && !lineLost_) {
      // The line to the child.
      while (toChild_.size() < kBridgeCap) {
        long n = line_->read(buf, sizeof buf);
        if (n < 0) {
          lineLost_ = true;
          break;
        }
        if (n == 0)
          break;
        toChild_.append(buf, size_t(n));
        fromLineCount_ += uint64_t(n);
      }
      if (carrierAtStart_ && !line_->carrier())
        lineLost_ = true;
      while (toChild_.size() > 0 && master_) {
        ssize_t n = ::write(master_.get(), toChild_.data(), toChild_.size());
        if (n > 0) {
          toChild_.consume(size_t(n));
          continue;
        }
        if (n < 0 && errno == EINTR)
          continue;
        // Dropping the bytes also ends the 10 ms retries that nextEventMs() asks for while any are
        // held.
        if (n < 0 && errno != EAGAIN)
          toChild_ = {}; // nobody reads the slave any more
        break;
      }
    }
    // The child to the line.
    while (master_ && !masterEof_ && toLine_.size() < kBridgeCap) {
      ssize_t n = ::read(master_.get(), buf, sizeof buf);
      if (n > 0) {
        toLine_.append(buf, size_t(n));
        continue;
      }
      if (n < 0 && errno == EINTR)
        continue;
      if (n < 0 && errno == EAGAIN) {
        // EIO may never come if a background process keeps the slave open, so an empty master
        // after the child's exit also counts as the end of its output.
        if (exited_)
          drainedAfterExit_ = true;
        break;
      }
      masterEof_ = true; // EIO: every holder of the slave has closed it
    }
    while (toLine_.size() > 0 && !lineLost_) {
      long n = line_->write(reinterpret_cast<const uint8_t *>(toLine_.data()), toLine_.size());
      if (n < 0) {
        lineLost_ = true;
        break;
      }
      if (n == 0)
        break;
      toLine_.consume(size_t(n));
      toLineCount_ += uint64_t(n);
    }
    if (lineLost_) {
      // Hang the child's terminal up: its reads and writes fail from now on.
      master_.reset();
      // With both buffers empty and the master gone, bridgeDone() holds at once.
      toChild_ = {};
      toLine_ = {};
    }
  }

  // Meaningful only after the exit, when exitMs_ is set. If the child ended at 1000 ms with bytes
  // left over, this is false until they are taken or until 6000; after that the leftover itself
  // makes it true and is abandoned.
  bool bridgeDone() const {
    if (!line_)
      return true;
    if (!master_)
      return true;
    if (toLine_.size() > 0 && clock_.nowMs() - exitMs_ < kFlushGiveUpMs)
      return false;
    return masterEof_ || drainedAfterExit_ || toLine_.size() > 0;
  }

  void readMessages() {
    while (err_) {
      char buf[1024];
      ssize_t n = ::read(err_.get(), buf, sizeof buf);
      if (n > 0) {
        if (messages_.size() < kMessageCap)
          messages_.append(buf, size_t(n));
        continue;
      }
      if (n < 0 && errno == EINTR)
        continue;
      if (n == 0)
        err_.reset(); // every writer has gone
      // Nothing more to read for now; the pipe is non-blocking and is tried again at the next
      // service().
      break;
    }
  }

  Clock &clock_;
  pid_t pid_;
  ChildIo io_;
  // Not owned, and null unless io_ is Line; the bridge code tests it for that reason.
  Line *line_;
  UniqueFd master_;
  UniqueFd err_;
  UniqueFd pidfd_;
  std::string pauseText_;
  bool exited_ = false;
  bool finished_ = false;
  int status_ = -1;
  int64_t exitMs_ = 0;
  // 0: no stop asked for; above 0: when SIGKILL is due; -1: SIGKILL sent.
  int64_t killAtMs_ = 0;
  bool carrierAtStart_ = false;
  bool lineLost_ = false;
  bool masterEof_ = false;
  bool drainedAfterExit_ = false;
  // Starts true so that only a Terminal child with a pause text and a terminal on descriptor 0 has
  // to wait for a key.
  bool pauseDone_ = true;
  bool pausing_ = false;
  // Holds real settings only while pausing_ is true.
  termios savedTio_{};
  Pending toChild_, toLine_;
  std::string messages_;
  uint64_t toLineCount_ = 0, fromLineCount_ = 0;
};

} // namespace

// Returns null with error set on failure. Success is learnt from the report pipe: a working exec
// closes its last write end, so the parent reads nothing, while a failed one sends two ints first.
std::unique_ptr<ChildProcess> PosixProcess::start(const ChildSpec &spec, StartError &error) {
  error = StartError::None;
  ExecPlan p;
  if ((error = plan(spec, p)) != StartError::None)
    return nullptr;
  if (spec.io == ChildIo::Line && !spec.line) {
    error = StartError::Other;
    return nullptr;
  }
  std::vector<std::string> env = buildEnvironment(spec);
  std::vector<char *> argv = pointers(p.argv), shArgv = pointers(p.shArgv), envp = pointers(env);
  std::string directory = spec.directory;

  // Every descriptor closes on the way out of here; the child's copies go at its exec.
  UniqueFd master, slave, errRead, errWrite, devNull;
  if (spec.io == ChildIo::Line && !openPty(spec.lineSpeed, master, slave)) {
    error = StartError::Other;
    return nullptr;
  }
  // In Quiet mode both standard output and standard error go into this pipe, so takeMessages()
  // returns both; in Line mode only standard error does.
  if (spec.io != ChildIo::Terminal) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
      error = StartError::Other;
      return nullptr;
    }
    errRead.reset(fds[0]);
    errWrite.reset(fds[1]);
  }
  if (spec.io == ChildIo::Quiet)
    devNull.reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    error = StartError::Other;
    return nullptr;
  }
  UniqueFd reportRead(report[0]), reportWrite(report[1]);

  pid_t pid = fork();
  if (pid == 0) {
    // The child: only async-signal-safe calls from here, and it never returns (exec or _exit),
    // so no owner's destructor runs in it.
    reportRead.reset();
    if (spec.io != ChildIo::Terminal) {
      // A new session takes the child off the program's terminal and gives it the process group
      // that target() signals.
      setsid();
      int in = spec.io == ChildIo::Line ? slave.get() : devNull.get();
      int out = spec.io == ChildIo::Line ? slave.get() : errWrite.get();
      if (in >= 0)
        dup2(in, 0);
      dup2(out, 1);
      dup2(errWrite.get(), 2);
    }
    // fail[0] is 1 when chdir failed, so that a missing directory is reported as Other and not as
    // a program NotFound; fail[1] is the errno.
    int fail[2] = {0, 0};
    if (!directory.empty() && chdir(directory.c_str()) != 0) {
      fail[0] = 1;
      fail[1] = errno;
    } else {
      defaultSignals();
      closeOnExecAbove2();
      execve(p.path.c_str(), argv.data(), envp.data());
      if (errno == ENOEXEC && shArgv.size() > 1)
        execve("/bin/sh", shArgv.data(), envp.data());
      fail[1] = errno;
    }
    (void)!::write(reportWrite.get(), fail, sizeof fail);
    // _exit skips the exit handlers and the stdio buffers copied from the parent, which would
    // otherwise run or be written twice.
    _exit(127);
  }
  // The parent must drop its own write end, or the read below would never see the end of the pipe.
  // Its slave copy goes too, since the master reports EIO only once no one holds the slave.
  reportWrite.reset();
  slave.reset();
  errWrite.reset();
  devNull.reset();
  if (pid < 0) {
    error = StartError::NoMemory;
    return nullptr;
  }
  int fail[2] = {0, 0};
  ssize_t got;
  while ((got = ::read(reportRead.get(), fail, sizeof fail)) < 0 && errno == EINTR) {
  }
  reportRead.reset();
  if (got > 0) {
    int status = 0;
    // The failed child is reaped here, as no PosixChild will exist to do it.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    error = fail[0] == 1 ? StartError::Other : fromErrno(fail[1]);
    return nullptr;
  }
  return std::make_unique<PosixChild>(clock_, pid, spec, std::move(master), std::move(errRead));
}

// Execs in place with no fork, so it returns only on failure, after restoring the directory, the
// signals and the kept descriptor's flags.
StartError PosixProcess::replace(const ChildSpec &spec, int keepDescriptor) {
  ExecPlan p;
  StartError e = plan(spec, p);
  if (e != StartError::None)
    return e;
  std::vector<std::string> env = buildEnvironment(spec);
  std::vector<char *> argv = pointers(p.argv), shArgv = pointers(p.shArgv), envp = pointers(env);
  char here[PATH_MAX];
  bool haveHere = getcwd(here, sizeof here) != nullptr;
  if (!spec.directory.empty() && chdir(spec.directory.c_str()) != 0)
    return StartError::Other;
  // Ignored signals stay ignored across exec; the next program gets them as they were meant.
  const int ignored[] = {SIGINT, SIGQUIT, SIGPIPE};
  struct sigaction saved[3], dfl{};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int i = 0; i < 3; ++i)
    sigaction(ignored[i], &dfl, &saved[i]);
  closeOnExecAbove2();
  // The line passed on is read as programs read their input, waiting for bytes (the program
  // started again makes it non-blocking once more).
  const int keptFlags = keepDescriptor >= 0 ? fcntl(keepDescriptor, F_GETFL) : -1;
  if (keepDescriptor >= 0) {
    // Has to follow closeOnExecAbove2(), which marked this descriptor along with the others.
    fcntl(keepDescriptor, F_SETFD, 0);
    if (keptFlags >= 0)
      fcntl(keepDescriptor, F_SETFL, keptFlags & ~O_NONBLOCK);
  }
  execve(p.path.c_str(), argv.data(), envp.data());
  if (errno == ENOEXEC && shArgv.size() > 1)
    execve("/bin/sh", shArgv.data(), envp.data());
  // Saved first, because the restoring calls below may change errno.
  int err = errno;
  // Still here: put things back as they were.
  for (int i = 0; i < 3; ++i)
    sigaction(ignored[i], &saved[i], nullptr);
  if (keepDescriptor >= 0) {
    fcntl(keepDescriptor, F_SETFD, FD_CLOEXEC);
    if (keptFlags >= 0)
      fcntl(keepDescriptor, F_SETFL, keptFlags);
  }
  if (haveHere)
    (void)!chdir(here);
  return fromErrno(err);
}

// Holds for the whole process and would pass through exec, which is why start() and replace() set
// the defaults again.
void ignoreKeyboardSignals() {
  std::signal(SIGINT, SIG_IGN);
  std::signal(SIGQUIT, SIG_IGN);
}

std::string PosixProcess::selfPath() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  // readlink adds no closing zero, so the length comes from n; a failure gives an empty string.
  return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

} // namespace platform
