// The driver on a virtual clock, real files in a temporary tree and a fake line: the carrier
// test, the files each mode writes, hostile transfer descriptions and configurations, the
// shared open's retries and the HOST ready handshake with its time-out.
#include "bidriver/driver.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bidriver/bimodem_files.h"
#include "bidriver_fixture.h"
#include "platform/posix/posix_dos_fs.h"
#include "tests/support/virtual_clock.h"

using namespace bidriver;
using namespace bidriver_test;

namespace {

// The last seven characters are what Remote::promptSeen() looks for. The earlier "ready." does not
// match it, so a half-sent prompt is not taken for a whole one.
constexpr const char *kPrompt = "\r\n\nThe HOST is ready.   Press ENTER when you are ready: ";

// What the far end of the fake line does and what it has seen.
struct Remote {
  // Must point at the clock of the driver under test before carrier() is called, which reads it
  // without a check. Assigning a fresh Remote clears it, so it has to be set again.
  platform::Clock *clock = nullptr;
  std::deque<bool> carrierAnswers; // answered first; then carrierOn
  bool carrierOn = true;
  bool dropCarrierAfterPrompt = false;
  std::string replyAfterPrompt; // typed once the whole prompt has arrived
  std::string input;
  std::string sent;
  std::vector<int64_t> carrierAsked; // clock moments of the first carrier looks
  bool opened = false;
  long speed = 0;
  int dataBits = 0, parity = -1, stopBits = 0;

  bool promptSeen() const { return sent.find("ready: ") != std::string::npos; }
};

// Keeps its state in a Remote held by reference, so that a test can still read what was sent after
// the driver has destroyed the line. The Remote must outlive the line.
class FakeLine : public platform::Line {
public:
  explicit FakeLine(Remote &r) : r_(r) {}
  // Hands over at most max bytes and removes them from the input; with nothing waiting it returns
  // 0 at once.
  long read(uint8_t *buf, size_t max) override {
    size_t n = std::min(max, r_.input.size());
    std::copy_n(r_.input.begin(), n, buf);
    r_.input.erase(0, n);
    return static_cast<long>(n);
  }
  long write(const uint8_t *buf, size_t len) override {
    r_.sent.append(reinterpret_cast<const char *>(buf), len);
    // The search runs over everything sent so far, so the prompt may arrive in one write or in
    // many. Clearing the reply keeps it from being typed again on each later write, as
    // promptSeen() stays true.
    if (r_.promptSeen() && !r_.replyAfterPrompt.empty()) {
      r_.input += r_.replyAfterPrompt;
      r_.replyAfterPrompt.clear();
    }
    return static_cast<long>(len);
  }
  bool writable() override { return true; }
  bool inputPending() const override { return !r_.input.empty(); }
  bool setSpeed(long bps) override {
    r_.speed = bps;
    return bps > 0;
  }
  bool setFormat(int dataBits, int parity, int stopBits) override {
    r_.dataBits = dataBits;
    r_.parity = parity;
    r_.stopBits = stopBits;
    return true;
  }
  void setDtr(bool) override {}
  void setRts(bool) override {}
  void sendBreak(int) override {}
  // The queued answers come first, then the drop after the prompt, then the steady state. A test
  // can thus script the first looks and leave the rest to carrierOn.
  bool carrier() override {
    // The limit is above the two looks that NoCarrierPreparesNothing expects, so a third look
    // would still be recorded and fail that test.
    if (r_.carrierAsked.size() < 4)
      r_.carrierAsked.push_back(r_.clock->nowMs());
    if (!r_.carrierAnswers.empty()) {
      bool on = r_.carrierAnswers.front();
      r_.carrierAnswers.pop_front();
      return on;
    }
    if (r_.dropCarrierAfterPrompt && r_.promptSeen())
      return false;
    return r_.carrierOn;
  }
  bool cts() override { return true; }
  std::string name() const override { return "fake"; }
  int descriptor() const override { return -1; }

private:
  Remote &r_;
};

class FakeLocal : public Local {
public:
  class Keys : public platform::Waitable {
  public:
    bool inputPending() const override { return !keys.empty(); }
    std::deque<int> keys;
  };
  void show(std::string_view text) override { shown.append(text); }
  // A null pointer stands for a machine without a keyboard; otherwise the returned object lives as
  // long as this FakeLocal.
  platform::Waitable *keyboard() override { return hasKeyboard ? &keys : nullptr; }
  int readKey() override {
    if (keys.keys.empty())
      return -1;
    int k = keys.keys.front();
    keys.keys.pop_front();
    return k;
  }
  std::string shown;
  bool hasKeyboard = true;
  Keys keys;
};

class DriverTest : public ::testing::Test {
protected:
  void SetUp() override {
    remote.clock = &clock;
    // The description is looked for in the current directory, while the configuration is found
    // through the bipath argument. Without this change of directory the driver would not see the
    // test's TWOWAY.BBS.
    ASSERT_TRUE(dosFs.changeDirectory(tree.work.string()));
  }

  int run(std::vector<std::string> args) {
    // The opener notes the port and that it was called, so a test can tell a run that ended before
    // opening a line from one that went on.
    LineOpener opener = [this](int port, std::string &error) -> std::unique_ptr<platform::Line> {
      remote.opened = true;
      openedPort = port;
      return std::make_unique<FakeLine>(remote);
    };
    return driver.run(args, opener);
  }
  int runOnBipath() { return run({"1", "38400", tree.bipath()}); }

  fs::path cfgPath() const { return tree.bi / "BIMODEM.CFG"; }
  fs::path twowayPath() const { return tree.work / "TWOWAY.BBS"; }
  fs::path pthPath() const { return tree.bi / "BIMODEM.PTH"; }
  // The separator is a backslash even on a POSIX tree, because that is what the driver adds to a
  // bipath given without one; the written log name must match it exactly.
  std::string logName() const { return tree.bipath() + "\\BIMODEM.LOG"; }

  // Checks every byte of a written configuration against the one it was made from.
  void expectCfg(const std::string &before, std::array<uint8_t, 4> time, const std::string &send,
                 const std::string &recv) {
    std::string after = readAll(cfgPath());
    // The sizes must agree before bytes are compared by index. A failed assertion here leaves only
    // this helper, and the calling test goes on.
    ASSERT_EQ(after.size(), before.size());
    // Starting from the old bytes means that whatever is not replaced below must have survived.
    // The three 80-byte fields start at 41, 121 and 201 and end at byte 280. Byte 37 only gains
    // bits: 0x05 | 0x60 gives 0x65.
    std::string want = before;
    want.replace(0, 4, reinterpret_cast<const char *>(time.data()), 4);
    want[37] = static_cast<char>(before[37] | 0x60);
    want.replace(41, 80, padField(send, 80));
    want.replace(121, 80, padField(recv, 80));
    want.replace(201, 80, padField(logName(), 80));
    for (size_t i = 0; i < want.size(); ++i)
      ASSERT_EQ(static_cast<uint8_t>(after[i]), static_cast<uint8_t>(want[i])) << "offset " << i;
  }

  TempTree tree;
  VirtualClock clock;
  platform::PosixDosFs dosFs;
  FakeLocal local;
  // Must stay below clock, dosFs and local: members are initialised in the order of their
  // declaration, and the driver is built from those three.
  Driver driver{clock, dosFs, local};
  Remote remote;
  int openedPort = 0;
};

TEST_F(DriverTest, EachModeWritesItsFilesAndExitCode) {
  struct Case {
    const char *twoway;
    const char *reply; // the remote's answer to the HOST prompt
    int exit;
    std::array<uint8_t, 4> time;
    const char *send;
    const char *recv;
    std::vector<std::string> pth; // the files listed; empty: no BIMODEM.PTH afterwards
    bool pthKept;                 // an old BIMODEM.PTH is left alone
  };
  const Case cases[] = {
      {"TERM\r\nC:\\UP\r\nC:\\DN\\QK$WORK$\r\n",
       "",
       kExitTerm,
       {0, 0, 0, 12},
       "C:\\UP",
       "C:\\DN\\QK$WORK$",
       {},
       true},
      {"HOST:45\r\n/srv/bbs/up\r\n/srv/bbs\\QK$WORK$\r\n",
       "\r",
       kExitHostReady,
       {0, 0, 45, 0},
       "/srv/bbs/up",
       "/srv/bbs\\QK$WORK$",
       {},
       false},
      {"MAIL C:\\OUT C:\\IN A.PKT B.PKT C:\\OUT\\C.ARC\r\n",
       "",
       kExitMail,
       {0, 0, 0, 2},
       "C:\\OUT",
       "C:\\IN",
       {"A.PKT", "B.PKT", "C:\\OUT\\C.ARC"},
       false},
      {"XFER C:\\A C:\\B\r\n", "", kExitOther, {0, 0, 0, 2}, "C:\\A", "C:\\B", {}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.twoway);
    std::string cfg = sampleCfg();
    writeAll(cfgPath(), cfg);
    // Blanks reach past the new first line, so that what it leaves standing shows.
    std::string twoway = std::string(c.twoway) + std::string(300, ' ');
    writeAll(twowayPath(), twoway);
    writeAll(tree.bi / "bimodem.log", "last transfer\r\n"); // found whatever its case
    writeAll(pthPath(), "old list");
    // A fresh Remote drops what the case before sent and received, so that an old prompt in the
    // sent text cannot release this case's reply too early.
    remote = Remote{};
    remote.clock = &clock;
    remote.replyAfterPrompt = c.reply;
    local.shown.clear();

    EXPECT_EQ(runOnBipath(), c.exit);
    EXPECT_EQ(openedPort, 1);
    EXPECT_EQ(remote.speed, 38400);
    EXPECT_EQ(remote.dataBits, 8);
    EXPECT_EQ(remote.parity, platform::kParityNone);
    EXPECT_EQ(remote.stopBits, 1);
    expectCfg(cfg, c.time, c.send, c.recv);

    std::string line = "L " + logName() + "\r\n";
    std::string after = readAll(twowayPath());
    // The log line overwrites the start of the description and the file keeps its length, so the
    // old text must continue right where the new line ends.
    EXPECT_EQ(after, line + twoway.substr(line.size()));
    EXPECT_FALSE(fs::exists(tree.bi / "bimodem.log"));

    if (!c.pth.empty()) {
      std::string want;
      for (const std::string &f : c.pth)
        want += pthRecord(f);
      EXPECT_EQ(readAll(pthPath()), want);
    } else {
      // With no files to list, TERM and the unknown mode leave the old list standing, while HOST
      // removes it.
      EXPECT_EQ(fs::exists(pthPath()), c.pthKept);
    }
    EXPECT_NE(local.shown.find("\nMODE = " + std::string(c.twoway, 4)), std::string::npos);
    EXPECT_NE(local.shown.find("\nXMIT = " + std::string(c.send)), std::string::npos);
    EXPECT_NE(local.shown.find("\nTIME = "), std::string::npos);
  }
}

// A configuration of 281 bytes is the smallest that holds the log name field, which ends at byte
// 280. Three records of 248 bytes make 744.
TEST_F(DriverTest, MailWithThreeFilesWrites744Bytes) {
  writeAll(cfgPath(), sampleCfg(281));
  writeAll(twowayPath(), "MAIL\r\nC:\\OUT\r\nC:\\IN\r\nONE.ZIP\r\nTWO.ZIP\r\nTHREE.ZIP\r\n");
  EXPECT_EQ(runOnBipath(), kExitMail);
  EXPECT_EQ(fs::file_size(pthPath()), 744u);
}

TEST_F(DriverTest, DisplayCutsPathsToFiftyCharacters) {
  writeAll(cfgPath(), sampleCfg());
  std::string longPath(70, 'x');
  writeAll(twowayPath(), "TERM " + longPath + " C:\\DN\r\n");
  EXPECT_EQ(runOnBipath(), kExitTerm);
  // The newline straight after the fiftieth x proves the cut; without it a display of all 70 would
  // match too.
  EXPECT_NE(local.shown.find("\nXMIT = " + std::string(50, 'x') + "\n"), std::string::npos);
  EXPECT_EQ(readAll(cfgPath()).substr(41, 80), padField(longPath, 80)); // the file gets all 70
}

TEST_F(DriverTest, NoCarrierPreparesNothing) {
  std::string cfg = sampleCfg();
  writeAll(cfgPath(), cfg);
  writeAll(twowayPath(), "TERM C:\\UP C:\\DN\r\n");
  remote.carrierOn = false;
  EXPECT_EQ(runOnBipath(), kExitError);
  // Looked at twice, 10 ms apart.
  ASSERT_EQ(remote.carrierAsked.size(), 2u);
  EXPECT_EQ(remote.carrierAsked[1] - remote.carrierAsked[0], 10);
  EXPECT_EQ(readAll(cfgPath()), cfg);
  EXPECT_EQ(readAll(twowayPath()), "TERM C:\\UP C:\\DN\r\n");
  EXPECT_NE(local.shown.find("no carrier"), std::string::npos);
}

TEST_F(DriverTest, CarrierFoundOnTheSecondLookIsEnough) {
  writeAll(cfgPath(), sampleCfg());
  writeAll(twowayPath(), "TERM C:\\UP C:\\DN\r\n");
  // The first look fails and the second succeeds; any later look falls through to carrierOn, which
  // is true by default.
  remote.carrierAnswers = {false, true};
  EXPECT_EQ(runOnBipath(), kExitTerm);
}

TEST_F(DriverTest, HostileTransferDescriptions) {
  // 10 KB of file names for MAIL: only the first 3120 bytes are read.
  std::string big = "MAIL C:\\OUTBOX C:\\IN"; // puts the 3120th byte inside a name
  // The start is 20 bytes and each name adds 11 with its blank. Of the first 3120 bytes, 3100 are
  // left for names: 281 whole ones take 3091, and the last 9 hold a blank and "F10281.Z". That
  // makes 282 records.
  for (int i = 0; big.size() < 10 * 1024; ++i)
    big += " F" + std::to_string(10000 + i) + ".ZIP";
  // Every byte value in turn, a dozen times.
  std::string binary;
  // Twelve rounds are 3072 bytes, so this description is read whole. Bytes 33 to 255 form one
  // token of 223 characters per round, which is longer than any field.
  for (int round = 0; round < 12; ++round)
    for (int b = 0; b < 256; ++b)
      binary += static_cast<char>(b);

  struct Case {
    const char *what;
    std::string twoway;
    int exit;
  };
  const Case cases[] = {
      {"10 KB", big, kExitMail},
      {"binary", binary, kExitOther},
      {"empty", "", kExitOther},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string cfg = sampleCfg();
    writeAll(cfgPath(), cfg);
    writeAll(twowayPath(), c.twoway);
    // Removes the list an earlier case wrote, so that a BIMODEM.PTH found afterwards can only come
    // from this run.
    fs::remove(pthPath());
    EXPECT_EQ(runOnBipath(), c.exit);

    // What the driver should have made of it, worked out here independently.
    std::string seen = c.twoway.substr(0, std::min<size_t>(c.twoway.size(), 3120));
    std::vector<std::string> tokens;
    std::string cur;
    // The added blank closes the last token, which would otherwise never be pushed when the text
    // ends inside a name.
    for (char ch : seen + ' ') {
      // The cast matters where char is signed: bytes above 127 would be negative there and pass
      // for separators.
      if (static_cast<unsigned char>(ch) <= 32) {
        if (!cur.empty())
          tokens.push_back(cur);
        cur.clear();
      } else {
        cur += ch;
      }
    }
    auto token = [&](size_t i, size_t cap) {
      return i < tokens.size() ? tokens[i].substr(0, cap) : std::string();
    };
    expectCfg(cfg, {0, 0, 0, 2}, token(1, 80), token(2, 80));

    std::string line = "L " + logName() + "\r\n";
    std::string after = readAll(twowayPath());
    // The empty description has nothing to leave standing, so the file grows to exactly the log
    // line. The branch also keeps substr from being called past the end of the text.
    if (c.twoway.size() > line.size())
      EXPECT_EQ(after, line + c.twoway.substr(line.size()));
    else
      EXPECT_EQ(after, line);

    if (c.exit == kExitMail) {
      ASSERT_GT(tokens.size(), 3u);
      // The first three tokens are the mode and the two paths; each one after them gets a record.
      EXPECT_EQ(fs::file_size(pthPath()), (tokens.size() - 3) * 248);
      // The last record is the name the 3120th byte cut short.
      std::string pth = readAll(pthPath());
      EXPECT_EQ(pth.substr(pth.size() - 248), pthRecord(tokens.back()));
      // A whole name such as F10000.ZIP has 10 characters. Another length shows that the limit
      // really fell inside a name, without which this case would not test the cut.
      EXPECT_NE(tokens.back().size(), 10u);
    } else {
      EXPECT_FALSE(fs::exists(pthPath()));
    }
  }
}

TEST_F(DriverTest, ShortConfigurationIsLeftAsItIs) {
  // 280 is one byte short of the end of the log name field. Both files must come through
  // unchanged, so the size has to be checked before anything is written.
  for (size_t size : {size_t{0}, size_t{40}, size_t{280}}) {
    SCOPED_TRACE(size);
    std::string cfg = sampleCfg(size);
    writeAll(cfgPath(), cfg);
    writeAll(twowayPath(), "TERM C:\\UP C:\\DN\r\n");
    local.shown.clear();
    EXPECT_EQ(runOnBipath(), kExitError);
    EXPECT_EQ(readAll(cfgPath()), cfg);
    EXPECT_EQ(readAll(twowayPath()), "TERM C:\\UP C:\\DN\r\n");
    EXPECT_NE(local.shown.find("BIMODEM.CFG holds " + std::to_string(size) + " bytes"),
              std::string::npos)
        << local.shown;
  }
}

TEST_F(DriverTest, MissingFilesFailWithTheirNames) {
  struct Case {
    const char *what;
    std::string bipath;
    bool cfg, twoway;
    std::string named;
  };
  const Case cases[] = {
      {"missing bipath", (tree.root / "nowhere").string(), false, true,
       (tree.root / "nowhere").string() + "\\BIMODEM.CFG"},
      {"no configuration", tree.bipath(), false, true, tree.bipath() + "\\BIMODEM.CFG"},
      {"no description", tree.bipath(), true, false, "TWOWAY.BBS"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(cfgPath());
    fs::remove(twowayPath());
    std::string cfg = sampleCfg();
    if (c.cfg)
      writeAll(cfgPath(), cfg);
    if (c.twoway)
      writeAll(twowayPath(), "TERM C:\\UP C:\\DN\r\n");
    local.shown.clear();
    int64_t start = clock.nowMs();
    EXPECT_EQ(run({"2", "2400", c.bipath}), kExitError);
    EXPECT_NE(local.shown.find("\nQKBIMODSFOPEN: Unable to open: " + c.named), std::string::npos)
        << local.shown;
    EXPECT_EQ(clock.nowMs() - start, 2000); // not in use by anyone: no retries, the 2 s pause
    if (c.cfg) {
      // When only the description is missing, the configuration must still be untouched: it may
      // not be written until the description has been opened.
      EXPECT_EQ(readAll(cfgPath()), cfg);
    }
    if (c.twoway) {
      EXPECT_EQ(readAll(twowayPath()), "TERM C:\\UP C:\\DN\r\n");
    }
  }
}

// Another node holds the configuration until a given open attempt.
class BusyFs : public platform::PosixDosFs {
public:
  std::unique_ptr<platform::File> open(const std::string &name, platform::OpenMode mode,
                                       platform::Share share) override {
    // Only opens of the configuration are counted. The holder lets go just before the attempt
    // numbered releaseAt, so that very attempt succeeds. The count starts at 1, so a releaseAt of
    // 0 never matches.
    if (name.find("BIMODEM.CFG") != std::string::npos && ++cfgAttempts == releaseAt)
      holder.reset();
    return PosixDosFs::open(name, mode, share);
  }
  std::unique_ptr<platform::File> holder;
  int cfgAttempts = 0;
  int releaseAt = 0;
};

TEST_F(DriverTest, SharedOpenRetriesWhileAnotherNodeHoldsTheFile) {
  struct Case {
    int releaseAt; // 0: never
    int exit;
    int attempts;
    int64_t ms;
  };
  // Attempts are one second apart, so 4 attempts take 3 waits and 11 take 10. The case that is
  // never freed adds the 2 second pause that follows the error message.
  const Case cases[] = {
      {4, kExitTerm, 4, 3 * 1000},           // free on the third retry
      {11, kExitTerm, 11, 10 * 1000},        // free on the tenth and last retry
      {0, kExitError, 11, 10 * 1000 + 2000}, // never free: ten retries, then the message
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.releaseAt);
    BusyFs busy;
    ASSERT_TRUE(busy.changeDirectory(tree.work.string()));
    std::string cfg = sampleCfg();
    writeAll(cfgPath(), cfg);
    writeAll(twowayPath(), "TERM C:\\UP C:\\DN\r\n");
    // The qualified call goes past the override, so the holder's own open is not counted as an
    // attempt.
    busy.holder = busy.PosixDosFs::open(cfgPath().string(), platform::OpenMode::ReadWrite,
                                        platform::Share::DenyAll);
    ASSERT_NE(busy.holder, nullptr);
    busy.releaseAt = c.releaseAt;
    // A new clock for each case starts at zero, which lets the time be compared directly with c.ms
    // below.
    VirtualClock vclock;
    FakeLocal vlocal;
    Driver d(vclock, busy, vlocal);
    remote.clock = &vclock;
    int code = d.run({"1", "2400", tree.bipath()}, [this](int, std::string &) {
      return std::unique_ptr<platform::Line>(std::make_unique<FakeLine>(remote));
    });
    EXPECT_EQ(code, c.exit);
    EXPECT_EQ(busy.cfgAttempts, c.attempts);
    EXPECT_EQ(vclock.nowMs(), c.ms);
    if (c.exit == kExitError) {
      EXPECT_EQ(readAll(cfgPath()), cfg);
    }
  }
}

TEST_F(DriverTest, ReadyHandshake) {
  struct Case {
    const char *what;
    std::string reply;
    int key; // a key pressed locally once the prompt is out, or -1
    bool dropCarrier;
    int exit;
    std::string sentAfterPrompt;
  };
  // Four bytes of backspaces and blanks count as an answer, three do not. A local Enter is sent on
  // as two line feeds without a carriage return, and other local keys are not sent at all. A lost
  // carrier ends the wait with no time-out message.
  const Case cases[] = {
      {"enter", "\r", -1, false, kExitHostReady, "\r\n\n"},
      {"typing, then enter", "ok\r", -1, false, kExitHostReady, "ok\r\n\n"},
      {"rubbing out blanks", "\b \b ", -1, false, kExitHostReady, "\b \b "},
      {"two rub-outs are not enough", "\b \b", -1, false, kExitError,
       "\b \b\r\n\nTimeout...\r\n\n"},
      {"local enter", "", '\n', false, kExitHostReady, "\n\n"},
      {"other local keys", "", 'x', false, kExitError, "\r\n\nTimeout...\r\n\n"},
      {"carrier lost", "", -1, true, kExitError, ""},
      {"silence", "", -1, false, kExitError, "\r\n\nTimeout...\r\n\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    VirtualClock vclock;
    FakeLocal vlocal;
    // The key is queued before the handshake starts, yet the whole prompt must still go out first,
    // as the checks below show.
    if (c.key >= 0)
      vlocal.keys.keys.push_back(c.key);
    Driver d(vclock, dosFs, vlocal);
    Remote r;
    r.clock = &vclock;
    r.replyAfterPrompt = c.reply;
    r.dropCarrierAfterPrompt = c.dropCarrier;
    FakeLine line(r);
    EXPECT_EQ(d.readyHandshake(line), c.exit);
    // This has to be an ASSERT: the substr on the following line throws if less than the prompt
    // was sent.
    ASSERT_EQ(r.sent.substr(0, std::string(kPrompt).size()), kPrompt);
    EXPECT_EQ(r.sent.substr(std::string(kPrompt).size()), c.sentAfterPrompt);
    EXPECT_EQ(vlocal.shown.substr(0, std::string(kPrompt).size()), kPrompt);
    // The expected text decides the time check: a time-out must last its full length, while an
    // answer or a lost carrier must end the wait within a second of virtual time.
    if (c.sentAfterPrompt.find("Timeout") != std::string::npos)
      EXPECT_GE(vclock.nowMs(), kReadyTimeoutMs);
    else
      EXPECT_LT(vclock.nowMs(), 1000);
  }
}

TEST_F(DriverTest, UsageAndDiagnostic) {
  driver.lineNote = "\nHOW THE LINE IS CHOSEN\n";
  // The list includes -VM with a second argument: it selects the diagnostic only when it stands
  // alone, and otherwise gives the usage text like any wrong count.
  for (std::vector<std::string> args :
       {std::vector<std::string>{}, {"1"}, {"1", "2400"}, {"-VM", "x"}}) {
    local.shown.clear();
    EXPECT_EQ(run(args), kExitError);
    EXPECT_EQ(local.shown.substr(0, 42), "\nQKBIMOD usage: qkbimod port baud bipath\\\n");
    EXPECT_NE(local.shown.find("\n                 3.  BIMODEM.PTH\n\nHOW THE LINE IS CHOSEN\n"),
              std::string::npos);
  }
  EXPECT_FALSE(remote.opened);

  local.shown.clear();
  // Queued in advance, because nothing else can press a key while run() has control.
  local.keys.keys.push_back(' ');
  EXPECT_EQ(run({"-VM"}), kExitOther);
  EXPECT_EQ(local.shown.substr(0, 46), "\nVECTOR 0030 = 00000000\nVECTOR 002C = 00000000");
  EXPECT_NE(local.shown.find("\nPress ANY key to continue: \n\n"), std::string::npos);
  EXPECT_TRUE(local.keys.keys.empty()); // the key was taken
  EXPECT_FALSE(remote.opened);
}

} // namespace
