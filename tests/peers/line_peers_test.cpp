// Lines against real programs on the real clock: a socat pseudo-terminal pair as a serial cable,
// and the Debian telnet client calling the built-in modem. A missing program skips its test. The
// peers run in the background under a shell; each is stopped by the process id it reported.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/posix/modem_line.h"
#include "platform/posix/real_clock.h"
#include "platform/posix/tty_line.h"

namespace {

namespace fs = std::filesystem;
using platform::Line;

bool have(const char *program) {
  return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

// A background program started through the shell, stopped by its own pid.
class Background {
public:
  // Runs command in dir's shell; ready is a shell test that holds once the program is set up.
  Background(const fs::path &dir, const std::string &command, const std::string &ready)
      : pidFile_(dir / "pid") {
    // The shell looks for the program's files a few times a second until they appear (bounded):
    // the start-up of an outside program, not a wait of ours.
    const std::string script = "cd '" + dir.string() + "' || exit 1; (" + command +
                               ") >log 2>&1 & echo $! >'" + pidFile_.string() +
                               "'; for i in $(seq 300); do " + ready +
                               " && exit 0; sleep 0.02; done; exit 1";
    started_ = std::system(script.c_str()) == 0;
    std::ifstream(pidFile_) >> pid_;
  }
  ~Background() { stop(); }
  bool started() const { return started_ && pid_ > 0; }
  void stop() {
    if (pid_ > 0)
      std::system(("kill " + std::to_string(pid_) + " 2>/dev/null").c_str());
    pid_ = 0;
  }

private:
  fs::path pidFile_;
  int pid_ = 0;
  bool started_ = false;
};

fs::path scratchDir(const std::string &name) {
  fs::path dir = fs::temp_directory_path() /
                 ("qk-peers-" + name + "-" +
                  std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

class PeerTest : public ::testing::Test {
protected:
  // Moves bytes until done() holds; the limit only keeps a fault from hanging the run.
  template <class Pred> void until(std::vector<Line *> lines, Pred done, const char *what) {
    const int64_t limit = clock.nowMs() + 20000;
    for (;;) {
      collect(lines);
      if (done())
        return;
      ASSERT_LT(clock.nowMs(), limit) << "stalled waiting for " << what;
      std::vector<platform::Waitable *> w(lines.begin(), lines.end());
      clock.wait(std::min(limit, clock.nowMs() + 1000), w);
    }
  }
  void collect(const std::vector<Line *> &lines) {
    for (Line *l : lines) {
      uint8_t buf[4096];
      long n;
      while ((n = l->read(buf, sizeof buf)) > 0)
        got[l].append(reinterpret_cast<char *>(buf), n);
    }
  }
  static void send(Line &line, const std::string &s) {
    size_t off = 0;
    while (off < s.size()) {
      long n = line.write(reinterpret_cast<const uint8_t *>(s.data()) + off, s.size() - off);
      ASSERT_GE(n, 0) << "line failed while writing";
      off += size_t(n);
    }
  }
  platform::RealClock clock;
  std::map<Line *, std::string> got;
};

TEST_F(PeerTest, SocatPtyPairIsACable) {
  if (!have("socat"))
    GTEST_SKIP() << "socat is not installed";
  fs::path dir = scratchDir("socat");
  Background socat(dir, "exec socat pty,raw,echo=0,link=a pty,raw,echo=0,link=b",
                   "[ -e a ] && [ -e b ]");
  ASSERT_TRUE(socat.started());
  std::string error;
  auto a = platform::TtyLine::open((dir / "a").string(), error);
  ASSERT_TRUE(a) << error;
  auto b = platform::TtyLine::open((dir / "b").string(), error);
  ASSERT_TRUE(b) << error;
  EXPECT_TRUE(a->isPty());
  EXPECT_FALSE(a->isModem());

  for (long bps : {300L, 2400L, 9600L, 19200L, 38400L, 57600L, 115200L})
    EXPECT_TRUE(a->setSpeed(bps));
  EXPECT_FALSE(a->setSpeed(12345));
  EXPECT_TRUE(a->setFormat(7, platform::kParityEven, 1));
  EXPECT_TRUE(a->setFormat(8, platform::kParityMark, 2));
  EXPECT_FALSE(a->setFormat(9, platform::kParityNone, 1));
  EXPECT_TRUE(a->setFormat(8, platform::kParityNone, 1));
  a->setDtr(true);
  a->setRts(true);
  a->sendBreak(250); // a pty has no BREAK: returns at once
  EXPECT_TRUE(a->carrier());
  EXPECT_TRUE(a->cts());

  // 64 KB of every byte value one way, a short text the other.
  std::string bytes;
  for (int i = 0; i < 64 * 1024; ++i)
    bytes += char(i & 0xFF);
  size_t off = 0;
  until(
      {a.get(), b.get()},
      [&] {
        if (off < bytes.size()) {
          long n =
              a->write(reinterpret_cast<const uint8_t *>(bytes.data()) + off, bytes.size() - off);
          if (n > 0)
            off += size_t(n);
        }
        return got[b.get()].size() >= bytes.size();
      },
      "the bytes at the other end");
  EXPECT_TRUE(got[b.get()] == bytes);
  send(*b, "reply\r");
  until(
      {a.get()}, [&] { return got[a.get()] == "reply\r"; }, "the reply");

  // The far side goes away: carrier drops and the line stops offering its descriptor.
  socat.stop();
  until(
      {a.get()}, [&] { return !a->carrier(); }, "carrier to drop");
  std::vector<int> fds;
  a->pollFds(fds);
  EXPECT_TRUE(fds.empty());
  uint8_t byte;
  EXPECT_EQ(a->read(&byte, 1), -1);
  fs::remove_all(dir);
}

TEST_F(PeerTest, TelnetClientCallsTheModem) {
  if (!have("socat") || !have("telnet"))
    GTEST_SKIP() << "socat or telnet is not installed";
  std::string error;
  auto modem = platform::ModemLine::open(clock, platform::ListenAddress{}, error);
  ASSERT_TRUE(modem) << error;
  send(*modem, "ATE0\r");
  until(
      {modem.get()}, [&] { return got[modem.get()] == "ATE0\r\r\nOK\r\n"; }, "OK");
  got[modem.get()].clear();

  // The telnet client runs on a pty of its own, as on a user's terminal; we type into it and read
  // its screen through the other end.
  fs::path dir = scratchDir("telnet");
  Background telnet(dir,
                    "exec socat pty,raw,echo=0,link=term exec:'telnet 127.0.0.1 " +
                        std::to_string(modem->listenPort()) + "',pty,setsid,ctty,stderr",
                    "[ -e term ]");
  ASSERT_TRUE(telnet.started());
  auto term = platform::TtyLine::open((dir / "term").string(), error);
  ASSERT_TRUE(term) << error;
  std::string &screen = got[term.get()];
  std::string &program = got[modem.get()];

  until(
      {modem.get(), term.get()}, [&] { return program.find("RING") != std::string::npos; }, "RING");
  EXPECT_FALSE(modem->carrier());
  send(*modem, "ATA\r");
  until(
      {modem.get(), term.get()},
      [&] { return program.find("CONNECT 19200/ARQ\r\n") != std::string::npos; }, "CONNECT");
  EXPECT_TRUE(modem->carrier());
  until(
      {modem.get(), term.get()},
      [&] { return screen.find("Escape character") != std::string::npos; }, "the client's banner");

  send(*modem, "Welcome to the board\r\n");
  until(
      {modem.get(), term.get()},
      [&] { return screen.find("Welcome to the board") != std::string::npos; }, "our text");
  program.clear();
  send(*term, "typed text\r");
  until(
      {modem.get(), term.get()}, [&] { return program.find("typed text\r") != std::string::npos; },
      "the typed text");
  // We answered, so we echo: the client shows nothing of its own.
  EXPECT_EQ(screen.find("typed text"), std::string::npos);

  modem->setDtr(false);
  until(
      {modem.get(), term.get()},
      [&] { return screen.find("Connection closed by foreign host") != std::string::npos; },
      "the client to see the hang-up");
  EXPECT_FALSE(modem->carrier());
  fs::remove_all(dir);
}

} // namespace
