// The real build/qkbimod, started the way the calling program starts it: in a session of its
// own with a pseudo-terminal's slave as standard input and output (the line), messages on a
// pipe, in a work directory holding TWOWAY.BBS. The test plays the remote on the master side.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bidriver/bimodem_files.h"
#include "bidriver_fixture.h"

using namespace bidriver_test;

namespace {

// Generous bounds so that a broken program fails the test instead of hanging it; nothing is
// measured against them.
constexpr int kSafetyMs = 30'000;

std::string programPath() {
  if (const char *dir = std::getenv("QK_BUILD_DIR"))
    return std::string(dir) + "/qkbimod";
  // Run by hand: the test binary stands in build/tests/.
  return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "qkbimod").string();
}

class Qkbimod {
public:
  // Standard input and output: a pty's slave (the line), the slave of a pty whose master has
  // already closed (a line without carrier), or /dev/null and the message pipe.
  enum Stdin { kPty, kHungUpPty, kNull };
  Qkbimod(const std::vector<std::string> &args, const fs::path &cwd, Stdin how,
          std::map<std::string, std::string> env = {}) {
    bool line = how != kNull;
    int slave = -1;
    if (line) {
      master_ = posix_openpt(O_RDWR | O_NOCTTY);
      EXPECT_GE(master_, 0);
      EXPECT_EQ(grantpt(master_), 0);
      EXPECT_EQ(unlockpt(master_), 0);
      slave = ::open(ptsname(master_), O_RDWR | O_NOCTTY);
      EXPECT_GE(slave, 0);
      if (how == kHungUpPty) {
        ::close(master_);
        master_ = -1;
      }
    }
    int err[2];
    EXPECT_EQ(pipe(err), 0);
    std::string program = programPath();
    pid_ = fork();
    if (pid_ == 0) {
      // The program must hold only the slave: a master left open here would keep carrier up.
      if (master_ >= 0)
        ::close(master_);
      ::close(err[0]);
      setsid();
      int in = line ? slave : ::open("/dev/null", O_RDONLY);
      dup2(in, 0);
      dup2(line ? slave : err[1], 1);
      dup2(err[1], 2);
      if (in > 2)
        ::close(in);
      ::close(err[1]);
      if (chdir(cwd.c_str()) != 0)
        _exit(127);
      unsetenv("QKLINE");
      for (auto &[k, v] : env)
        setenv(k.c_str(), v.c_str(), 1);
      std::vector<char *> argv{const_cast<char *>(program.c_str())};
      for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    if (slave >= 0)
      ::close(slave);
    ::close(err[1]);
    err_ = err[0];
  }
  ~Qkbimod() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0)
      ::close(master_);
    ::close(err_);
  }

  // Reads what the program sends down the line until text has come (or the line closes).
  bool readUntil(const std::string &text) {
    while (fromLine.find(text) == std::string::npos) {
      if (!readSome(master_, fromLine))
        return false;
    }
    return true;
  }
  void hangUp() {
    ::close(master_);
    master_ = -1;
  }
  void send(const std::string &bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Everything that is still to come on the line and the pipe, then the exit code.
  int finish() {
    if (master_ >= 0)
      while (readSome(master_, fromLine)) {
      }
    while (readSome(err_, messages)) {
    }
    int status = 0;
    // The pipe has closed, so the program has ended or closed its messages; a program that is
    // still there long after is stuck, and is stopped rather than waited for forever.
    for (int waited = 0; waitpid(pid_, &status, WNOHANG) == 0; waited += 100) {
      if (waited >= kSafetyMs) {
        ADD_FAILURE() << "qkbimod did not end";
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      poll(nullptr, 0, 100);
    }
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string fromLine;
  std::string messages;

private:
  static bool readSome(int fd, std::string &into) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, kSafetyMs) <= 0)
      return false;
    char buf[4096];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0)
      return false; // the program has gone (a pty master reads EIO then)
    into.append(buf, static_cast<size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int master_ = -1;
  int err_ = -1;
  bool reaped_ = false;
};

class QkbimodTest : public ::testing::Test {
protected:
  void SetUp() override { writeAll(tree.bi / "BIMODEM.CFG", cfg); }
  std::string cfgNow() { return readAll(tree.bi / "BIMODEM.CFG"); }
  std::vector<std::string> args() { return {"1", "38400", tree.bipath()}; }

  TempTree tree;
  std::string cfg = sampleCfg();
};

TEST_F(QkbimodTest, HostWaitsForTheRemotesEnter) {
  writeAll(tree.work / "TWOWAY.BBS", "HOST:45\r\nC:\\BBS\\UP\r\nC:\\BBS\\QK$WORK$\r\n");
  Qkbimod p(args(), tree.work, Qkbimod::kPty);
  ASSERT_TRUE(p.readUntil("Press ENTER when you are ready: "));
  EXPECT_EQ(p.fromLine, "\r\n\nThe HOST is ready.   Press ENTER when you are ready: ");
  p.send("go\r");
  EXPECT_EQ(p.finish(), 3) << p.messages;
  EXPECT_EQ(p.fromLine.substr(p.fromLine.find("ready: ") + 7), "go\r\n\n");

  std::string now = cfgNow();
  EXPECT_EQ(now.substr(0, 4), std::string("\0\0\x2d\0", 4));
  EXPECT_EQ(now[37], static_cast<char>(0x65));
  EXPECT_EQ(now.substr(41, 80), bidriver::padField("C:\\BBS\\UP", 80));
  EXPECT_EQ(now.substr(121, 80), bidriver::padField("C:\\BBS\\QK$WORK$", 80));
  EXPECT_EQ(now.substr(201, 80), bidriver::padField(tree.bipath() + "\\BIMODEM.LOG", 80));
  EXPECT_EQ(now.substr(281), cfg.substr(281));
  EXPECT_EQ(readAll(tree.work / "TWOWAY.BBS").substr(0, tree.bipath().size() + 16),
            "L " + tree.bipath() + "\\BIMODEM.LOG\r\n");
  EXPECT_NE(p.messages.find("PORT = 1\nBAUD = 38400\nPATH = " + tree.bipath() + "\n"),
            std::string::npos);
  EXPECT_NE(p.messages.find("\nMODE = HOST\nXMIT = C:\\BBS\\UP\nRECV = C:\\BBS\\QK$WORK$\n"
                            "\nTIME = 45"),
            std::string::npos)
      << p.messages;
}

TEST_F(QkbimodTest, TermAndMailPrepareWithoutAsking) {
  // Over-long tokens: the send path and one file name are cut to their 80-character fields.
  std::string longPath = "C:\\" + std::string(90, 'S');
  std::string longName = "C:\\OUT\\" + std::string(100, 'n');
  struct Case {
    std::string twoway;
    int exit;
    std::string time;
    std::string send;
    size_t pthSize; // 0: none written
  };
  const Case cases[] = {
      {"TERM\r\n" + longPath + "\r\nC:\\DN\\QK$WORK$\r\n", 2, std::string("\0\0\0\x0c", 4),
       longPath.substr(0, 80), 0},
      {"MAIL C:\\OUT C:\\IN C:\\OUT\\A.PKT " + longName + " B.PKT\r\n", 4,
       std::string("\0\0\0\x02", 4), "C:\\OUT", 744},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.twoway);
    writeAll(tree.bi / "BIMODEM.CFG", cfg);
    writeAll(tree.work / "TWOWAY.BBS", c.twoway);
    fs::remove(tree.bi / "BIMODEM.PTH");
    Qkbimod p(args(), tree.work, Qkbimod::kPty);
    EXPECT_EQ(p.finish(), c.exit) << p.messages;
    EXPECT_EQ(p.fromLine, ""); // nothing goes down the line but the HOST prompt
    std::string now = cfgNow();
    EXPECT_EQ(now.substr(0, 4), c.time);
    EXPECT_EQ(now.substr(41, 80), bidriver::padField(c.send, 80));
    if (c.pthSize) {
      std::string pth = readAll(tree.bi / "BIMODEM.PTH");
      ASSERT_EQ(pth.size(), c.pthSize);
      EXPECT_EQ(pth.substr(248, 88), "U       " + longName.substr(0, 80));
      EXPECT_EQ(pth.substr(496, 13), "U       B.PKT");
    } else {
      EXPECT_FALSE(fs::exists(tree.bi / "BIMODEM.PTH"));
    }
  }
}

TEST_F(QkbimodTest, NoCarrierPreparesNothing) {
  const std::string twoway = "TERM C:\\UP C:\\DN\r\n";
  writeAll(tree.work / "TWOWAY.BBS", twoway);
  struct Case {
    const char *what;
    Qkbimod::Stdin how;
    const char *message;
  };
  const Case cases[] = {
      // The built-in modem of the port table with no call on it.
      {"idle modem", Qkbimod::kNull, "no carrier on modem"},
      // A handed-down line whose far side has already hung up.
      {"hung-up line", Qkbimod::kHungUpPty, "Cannot open /dev/stdin"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Qkbimod p(args(), tree.work, c.how, {{"QKCOM1", "modem"}});
    EXPECT_EQ(p.finish(), 1);
    EXPECT_NE(p.messages.find(c.message), std::string::npos) << p.messages;
    EXPECT_EQ(cfgNow(), cfg);
    EXPECT_EQ(readAll(tree.work / "TWOWAY.BBS"), twoway);
    EXPECT_FALSE(fs::exists(tree.bi / "BIMODEM.PTH"));
  }
}

TEST_F(QkbimodTest, RemoteHangingUpAtThePromptEndsWithError) {
  writeAll(tree.work / "TWOWAY.BBS", "HOST:30 C:\\UP C:\\DN\r\n");
  Qkbimod p(args(), tree.work, Qkbimod::kPty);
  ASSERT_TRUE(p.readUntil("Press ENTER when you are ready: "));
  p.hangUp();
  EXPECT_EQ(p.finish(), 1) << p.messages;
  EXPECT_EQ(cfgNow().substr(0, 4), std::string("\0\0\x1e\0", 4)); // prepared before asking
}

TEST_F(QkbimodTest, UsageAndDiagnostic) {
  Qkbimod usage({"1", "2400"}, tree.work, Qkbimod::kNull);
  EXPECT_EQ(usage.finish(), 1);
  EXPECT_EQ(usage.messages.substr(0, 42), "\nQKBIMOD usage: qkbimod port baud bipath\\\n");
  EXPECT_NE(usage.messages.find("QKCOM1"), std::string::npos); // how the line is chosen

  // No keyboard to wait on: standard input is not a terminal.
  Qkbimod vm({"-VM"}, tree.work, Qkbimod::kNull);
  EXPECT_EQ(vm.finish(), 0);
  EXPECT_EQ(vm.messages.substr(0, 46), "\nVECTOR 0030 = 00000000\nVECTOR 002C = 00000000");
}

} // namespace
