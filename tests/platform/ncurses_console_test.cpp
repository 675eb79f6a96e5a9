// The ncurses console on a real pseudo-terminal: a child process owns the console on the pty's
// slave side, the test plays the terminal on the master side. It checks what a user's terminal
// would receive (UTF-8 glyphs, ANSI colours, nothing for an unchanged frame), what keys typed on
// it become, the too-small message on resize, and that the terminal modes come back afterwards.
#include "platform/posix/ncurses_console.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "platform/posix/real_clock.h"

namespace platform {
namespace {

void say(const char *text) {
  [[maybe_unused]] ssize_t n = write(1, text, strlen(text));
}

CellGrid testFrame() {
  CellGrid g;
  const char *hello = "Hello";
  for (int i = 0; hello[i]; ++i)
    g.at(1 + i, 1) = {uint8_t(hello[i]), 0x1E}; // yellow on blue
  const uint8_t box[] = {0xC9, 0xCD, 0xCD, 0xBB};
  for (int i = 0; i < 4; ++i)
    g.at(1 + i, 3) = {box[i], 0x07};
  g.at(10, 3) = {'R', 0x04};  // red on black
  g.at(11, 3) = {0x01, 0x87}; // blinking smiley
  g.at(80, 25) = {'#', 0x07}; // the bottom-right cell
  return g;
}

// The child: the program's side of the terminal. Reports progress in-band, after the console's
// own output, so the test sees both in order.
[[noreturn]] void runChild(const char *slaveName, const char *term) {
  prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlive a test run that was stopped
  setsid();
  int fd = open(slaveName, O_RDWR);
  if (fd < 0)
    _exit(10);
  ioctl(fd, TIOCSCTTY, 0);
  dup2(fd, 0);
  dup2(fd, 1);
  dup2(fd, 2);
  if (fd > 2)
    close(fd);
  setenv("TERM", term, 1);
  unsetenv("LC_ALL");
  unsetenv("LC_CTYPE");
  unsetenv("LANG"); // the console must still draw UTF-8
  int code = 0;
  {
    RealClock clock;
    auto con = NcursesConsole::create(clock);
    if (!con)
      _exit(11);
    CellGrid g = testFrame();
    CursorState cur{3, 2, CursorShape::Underline};
    con->present(g, cur);
    say("<<M1>>");
    con->present(g, cur);
    say("<<M2>>");
    cur.col = 7; // the cursor alone moves
    con->present(g, cur);
    say("<<M3>>");
    g.at(20, 5) = {'Z', 0x07}; // one cell alone changes
    con->present(g, cur);
    say("<<M4>>");
    for (bool done = false; !done;) {
      Waitable *w[] = {&con->input()};
      clock.wait(clock.nowMs() + 600000, w);
      while (auto k = con->readKey()) {
        if (*k == KeyCode::plain('s')) { // a child program runs
          con->suspend();
          say("<<SUSPENDED>>");
          con->resume();
          continue;
        }
        if (*k == KeyCode::plain('p')) { // a fatal message, and the program ends
          con->printPlain("Fatal \xCD");
          done = true;
          break;
        }
        char buf[32];
        snprintf(buf, sizeof buf, "<<K%02X%02X>>", k->bytes[0], k->bytes[1]);
        say(buf);
      }
    }
  }
  _exit(code);
}

class NcursesConsoleTest : public ::testing::Test {
protected:
  void SetUp() override {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    slaveName_ = ptsname(master_);
    setSize(25, 80);
    slave_ = open(slaveName_.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave_, 0);
    ASSERT_EQ(tcgetattr(slave_, &before_), 0);
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (slave_ >= 0)
      close(slave_);
    if (master_ >= 0)
      close(master_);
  }

  void setSize(int rows, int cols) {
    winsize ws{};
    ws.ws_row = rows;
    ws.ws_col = cols;
    ioctl(master_, TIOCSWINSZ, &ws);
  }
  void start(const char *term = "xterm-256color") {
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0)
      runChild(slaveName_.c_str(), term);
  }
  void type(const std::string &bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  // Reads the terminal output until `needle` appears after `from`; returns where it starts. A
  // generous limit only keeps a broken child from hanging the test run.
  size_t waitFor(const std::string &needle, size_t from = 0) {
    for (int idle = 0; idle < 300;) {
      size_t at = out_.find(needle, from);
      if (at != std::string::npos)
        return at;
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) {
        ++idle;
        continue;
      }
      char buf[4096];
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0)
        break;
      out_.append(buf, size_t(n));
    }
    ADD_FAILURE() << "never saw \"" << needle << "\" in:\n" << out_;
    return std::string::npos;
  }
  // The child's exit status; a child that does not end within ten seconds is a failure and is
  // killed, so a broken console cannot hang the test run.
  int finish() {
    int status = 0;
    for (int i = 0; i < 100; ++i) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return status;
      }
      poll(nullptr, 0, 100);
    }
    ADD_FAILURE() << "the console's child did not end; its terminal output was:\n" << out_;
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

  int master_ = -1;
  int slave_ = -1;
  std::string slaveName_;
  termios before_{};
  pid_t pid_ = -1;
  std::string out_;
};

TEST_F(NcursesConsoleTest, DrawsDecodesResizesAndRestores) {
  start();
  size_t m1 = waitFor("<<M1>>");
  size_t m2 = waitFor("<<M2>>", m1);
  ASSERT_NE(m2, std::string::npos);
  std::string first = out_.substr(0, m1);
  EXPECT_NE(first.find("Hello"), std::string::npos);
  EXPECT_NE(first.find("\u2554\u2550\u2550\u2557"), std::string::npos); // the box top, as UTF-8
  EXPECT_NE(first.find("\u263A"), std::string::npos);                   // 01h's smiley
  EXPECT_NE(first.find("\x1b[93m"), std::string::npos); // PC 14 (yellow) -> bright ANSI 3
  EXPECT_NE(first.find("\x1b[44m"), std::string::npos); // PC background 1 (blue) -> ANSI 4
  EXPECT_NE(first.find("\x1b[31m"), std::string::npos); // PC 4 (red) -> ANSI 1
  // Blink may come alone or in a combined SGR ("\x1b[0;5m").
  EXPECT_TRUE(first.find("\x1b[5m") != std::string::npos || first.find(";5m") != std::string::npos);
  // The same frame again: nothing changed, so (almost) nothing is sent.
  EXPECT_LT(m2 - m1 - 6, 16u) << out_.substr(m1, m2 - m1);
  // A moved cursor, then one changed cell, each reach the terminal though the rest is the same.
  size_t m3 = waitFor("<<M3>>", m2);
  size_t m4 = waitFor("<<M4>>", m3);
  ASSERT_NE(m4, std::string::npos);
  EXPECT_GT(m3 - m2, 6u); // the move, however ncurses writes it
  EXPECT_NE(out_.substr(m3, m4 - m3).find('Z'), std::string::npos) << out_.substr(m3, m4 - m3);

  // Keys, including a Ctrl-C, which must arrive as a key and not stop the program.
  type("\x1b[A");
  size_t k = waitFor("<<K1B48>>", m4);
  type("x\x03\x1b[24;5~\xc3\xa9");
  k = waitFor("<<K7800>><<K0300>><<K1B72>><<K8200>>", k);
  kill(pid_, SIGINT);
  type("\x1b");
  k = waitFor("<<K1B00>>", k); // a lone Esc, after its timeout

  // One column short: the screen gives way to the request; back to 80 x 25: the frame returns.
  setSize(25, 79);
  size_t msg = waitFor("QK Kivra needs a terminal of at least 80 x 25; this one is 79 x 25.", k);
  setSize(25, 80);
  waitFor("Hello", msg);

  // Around a child program the screen is given back and afterwards repainted in full.
  type("s");
  size_t susp = waitFor("<<SUSPENDED>>", msg);
  EXPECT_NE(out_.rfind("\x1b[?1049l", susp), std::string::npos); // left the alternate screen
  waitFor("Hello", susp);
  type("p");
  waitFor("Fatal \u2550\r\n", susp);
  int status = finish();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  termios after{};
  ASSERT_EQ(tcgetattr(slave_, &after), 0);
  EXPECT_EQ(after.c_iflag, before_.c_iflag);
  EXPECT_EQ(after.c_oflag, before_.c_oflag);
  EXPECT_EQ(after.c_lflag, before_.c_lflag);
  EXPECT_EQ(after.c_cflag, before_.c_cflag);
}

TEST_F(NcursesConsoleTest, UnknownTerminalTypeGivesNoConsole) {
  // ncurses' initscr would end the process here; the console must just decline.
  start("qk-no-such-terminal");
  int status = finish();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 11);
  termios after{};
  ASSERT_EQ(tcgetattr(slave_, &after), 0);
  EXPECT_EQ(after.c_lflag, before_.c_lflag);
}

TEST(NcursesConsoleCreateTest, NoTerminalGivesNoConsole) {
  // Under the test runner stdin is rarely a terminal; make sure with a pipe.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  int saved = dup(0);
  dup2(fds[0], 0);
  RealClock clock;
  EXPECT_EQ(NcursesConsole::create(clock), nullptr);
  dup2(saved, 0);
  close(saved);
  close(fds[0]);
  close(fds[1]);
}

} // namespace
} // namespace platform
