// The Program frame on a headless console and the virtual clock, with real files in a
// temporary home directory: the first start, the start-up actions, and the frame's commands.
#include "app/program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "phonedir/phone_directory_file.h"
#include "platform/headless_console.h"
#include "platform/line.h"
#include "platform/posix/posix_dos_fs.h"
#include "platform/posix/posix_process.h"
#include "tests/support/fake_line.h"
#include "tests/support/virtual_clock.h"

namespace {

namespace fs = std::filesystem;
using platform::KeyCode;
namespace scan = platform::scan;

// A virtual clock that stops a test which would otherwise wait forever for keys it never gets.
class GuardedClock : public VirtualClock {
public:
  void wait(int64_t deadline, std::span<platform::Waitable *const> w) override {
    if (nowMs() > 6 * 3600 * 1000) {
      ADD_FAILURE() << "the program waited for more than six virtual hours";
      std::_Exit(3);
    }
    if (beforeWait)
      beforeWait();
    VirtualClock::wait(deadline, w);
  }
  std::function<void()> beforeWait; // the program is about to block
};

// A headless console that remembers every screen line shown while a key was read, as the user
// would have seen them when typing it.
class WatchedConsole : public platform::HeadlessConsole {
public:
  std::optional<KeyCode> readKey() override {
    if (grid && pendingKeys() > 0)
      for (int row = 1; row <= 25; ++row)
        seen.push_back(grid->rowText(row));
    return HeadlessConsole::readKey();
  }
  void present(const platform::CellGrid &g, const platform::CursorState &c) override {
    if (shown.empty() || shown.back() != g.rowText(11)) shown.push_back(g.rowText(11));
    HeadlessConsole::present(g, c);
  }
  const platform::CellGrid *grid = nullptr;
  std::vector<std::string> seen;
  std::vector<std::string> shown; // row 11 of each screen presented, when it changed
};

// A modem on the line that answers every dial with CONNECT 2400 and keeps the carrier up until
// DTR drops or the test takes it down (the far end hanging up).
class AnsweringModemLine : public platform::Line {
public:
  explicit AnsweringModemLine(bool &carrier) : carrier_(carrier) {}
  long read(uint8_t *buf, size_t max) override {
    size_t n = std::min(max, pending_.size());
    std::copy(pending_.begin(), pending_.begin() + long(n), buf);
    pending_.erase(0, n);
    return long(n);
  }
  long write(const uint8_t *buf, size_t len) override {
    for (size_t i = 0; i < len; ++i) {
      if (buf[i] != 13) {
        typing_ += char(buf[i]);
        continue;
      }
      if (typing_.find("ATD") != std::string::npos && !carrier_) {
        pending_ += "\r\nCONNECT 2400\r\n";
        carrier_ = true;
      }
      sent += typing_ + "\r";
      typing_.clear();
    }
    return long(len);
  }
  bool writable() override { return true; }
  bool inputPending() const override { return !pending_.empty(); }
  int64_t nextEventMs() const override { return pending_.empty() ? platform::kNever : 0; }
  bool setSpeed(long) override { return true; }
  bool setFormat(int, int, int) override { return true; }
  void setDtr(bool on) override {
    if (!on)
      carrier_ = false;
  }
  void setRts(bool) override {}
  void sendBreak(int) override {}
  bool carrier() override { return carrier_; }
  bool cts() override { return true; }
  std::string name() const override { return "answering modem"; }
  int descriptor() const override { return -1; }
  std::string sent; // every command line that went out, CR-terminated

private:
  bool &carrier_;
  std::string pending_, typing_;
};

class ProgramTest : public ::testing::Test {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qk-app-XXXXXX";
    home = mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(home); }

  std::unique_ptr<app::Program> make(std::vector<const char *> args = {"qk1501"},
                                     serial::LineFactory openLine = {},
                                     platform::Process *process = nullptr) {
    app::Environment env;
    env.openLine = std::move(openLine);
    env.process = process;
    env.hasQkPath = true;
    env.qkPath = home;
    env.freeMemoryKb = [] { return 4096L; };
    auto p = std::make_unique<app::Program>(clock, dosFs, console, nullptr,
                                            core::ParseOptions(int(args.size()), args.data()), env);
    console.grid = &p->screen.grid;
    return p;
  }
  void writeFile(const std::string &name, const std::string &text) {
    std::ofstream(home + "/" + name, std::ios::binary) << text;
  }
  std::string readFile(const std::string &name) {
    std::ifstream in(home + "/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Start-up as far as the online screen, with the title window dismissed by a key.
  void start(app::Program &p) {
    console.pushText(" ");
    p.findHomeDirectory();
    p.startupInitialization();
    p.prepareTerminalScreen();
    p.present();
  }
  // Whether a screen line seen while a key was read held the text.
  // The port table of a machine with no ports configured, counting each open of a port.
  static serial::LineFactory countingPorts(int &opens) {
    return [&opens](int port, std::string &error) -> std::unique_ptr<platform::Line> {
      ++opens;
      error = "COM" + std::to_string(port) + " is not configured";
      return nullptr;
    };
  }
  bool screenShowed(const std::string &text) {
    for (const std::string &row : console.seen)
      if (row.find(text) != std::string::npos)
        return true;
    return false;
  }

  std::string home;
  GuardedClock clock;
  platform::PosixDosFs dosFs;
  WatchedConsole console;
};

TEST_F(ProgramTest, FirstStartWritesEverySettingAndShowsTheStatusLine) {
  auto p = make();
  start(*p);
  std::string cnf = readFile("QK.CNF");
  int lines = 0;
  for (size_t at = 0; (at = cnf.find("\r\n", at)) != std::string::npos; at += 2)
    ++lines;
  EXPECT_EQ(lines, 136);
  EXPECT_EQ(cnf.rfind("CM=1\r\n", 0), 0u);
  std::string status = console.rowText(25);
  EXPECT_NE(status.find("\263 Alt-H=Help \263"), std::string::npos) << status;
  EXPECT_NE(status.find("\263 OFF LINE    \263"), std::string::npos) << status;
  EXPECT_EQ(p->state.line.speed, 1200);
}

TEST_F(ProgramTest, TitleWindowWaitsThreeSecondsWithoutAKey) {
  auto p = make();
  p->findHomeDirectory();
  int64_t before = clock.nowMs();
  p->startupInitialization();
  EXPECT_GE(clock.nowMs() - before, 3000);
}

TEST_F(ProgramTest, StartupActionsComeInOrder) {
  struct Case {
    std::vector<const char *> args;
    // Keys the reader injects before the keyboard is read; 0 is a turn that gives no key
    // (a start-up script ran in it).
    std::vector<uint8_t> scans;
  } cases[] = {
      {{"qk1501"}, {scan::kAltD}},   {{"qk1501", "-k"}, {scan::kAltC, scan::kAltD}},
      {{"qk1501", "/C"}, {}},        {{"qk1501", "-C", "-K"}, {scan::kAltC}},
      {{"qk1501", "logon.scr"}, {0}},
  };
  for (const auto &c : cases) {
    writeFile("LOGON.SCR", "WRITELN \"logon script ran\"\r\n");
    auto p = make(c.args);
    p->settings.SP = home; // the script directory
    for (uint8_t s : c.scans) {
      KeyCode k = p->readKey();
      KeyCode want = s ? KeyCode::extended(s) : KeyCode{};
      EXPECT_TRUE(k == want) << c.args.back() << " gave scan " << int(k.scan());
    }
    if (std::string(c.args.back()) == "logon.scr") {
      bool ran = false; // the script ran in that turn, and the directory is then not opened
      for (int r = 1; r <= 25; ++r)
        ran = ran || p->screen.grid.rowText(r).find("logon script ran") != std::string::npos;
      EXPECT_TRUE(ran);
    }
    EXPECT_TRUE(p->readKey().empty()) << c.args.back();
    EXPECT_FALSE(p->state.startupPending);
  }
}

TEST_F(ProgramTest, ExitWindowAsksAndOnlyYesEnds) {
  auto p = make({"qk1501", "-C"});
  start(*p);
  console.pushText("n");
  p->handleKey(KeyCode::extended(scan::kAltX));
  EXPECT_FALSE(p->state.exitRequested);
  console.pushText("y");
  p->handleKey(KeyCode::extended(scan::kAltX));
  EXPECT_TRUE(p->state.exitRequested);
  EXPECT_EQ(p->state.exitCode, 0);

  auto q = make({"qk1501", "-C"});
  start(*q);
  q->state.mode = core::ProgramMode::Host;
  q->handleKey(KeyCode::extended(scan::kAltX));
  EXPECT_FALSE(q->state.exitRequested);
  q->state.mode = core::ProgramMode::Script;
  q->handleKey(KeyCode::extended(scan::kAltX)); // no question while a script runs
  EXPECT_TRUE(q->state.exitRequested);
}

TEST_F(ProgramTest, ChangeParametersShowsLoadedSettingsAndTakesAnswers) {
  writeFile("qk.cnf", "cm:3\r\nBA=19\r\nPA=2\r\nDA=7\r\nST=2\r\nLB=1200\r\n");
  int reopened = 0;
  auto p = make({"qk1501", "-C"}, countingPorts(reopened));
  start(*p);
  reopened = 0;

  struct Case {
    const char *typed;
    int port;
    long speed;
    int parity, data, stop;
  } cases[] = {
      // Enter keeps a value; Esc stops asking.
      {"\r\r\r\r\r", 3, 19200, 2, 7, 2},
      {"2\r2400\rn\r8\r1\r", 2, 2400, 0, 8, 1},
      {"\r57600\r\r\r\r", 2, 19200, 0, 8, 1},  // not a rate: the default speed BA
      {"\r300\r\r\r\r", 2, 1200, 0, 8, 1},     // clamped up to LB
      {"\r115\rm\r9\r3\r", 2, 19200, 3, 7, 2}, // above MB; bad bits give DA and ST
      {"4\x1b", 2, 19200, 3, 7, 2},            // Esc drops the answer it ends
  };
  bool first = true;
  for (const auto &c : cases) {
    console.pushBytes(c.typed);
    p->changeParameters();
    if (first) {
      EXPECT_TRUE(screenShowed("Current Setting: COM3 19200 O 7 2"));
      first = false;
    }
    EXPECT_EQ(p->state.line.port, c.port) << c.typed;
    EXPECT_EQ(p->state.line.speed, c.speed) << c.typed;
    EXPECT_EQ(p->state.line.parity, c.parity) << c.typed;
    EXPECT_EQ(p->state.line.dataBits, c.data) << c.typed;
    EXPECT_EQ(p->state.line.stopBits, c.stop) << c.typed;
  }
  EXPECT_EQ(reopened, int(std::size(cases)));
}

TEST_F(ProgramTest, AnEntrysVt100ChoiceReachesTheEmulatorKeysAndStatusLine) {
  struct Case {
    const char *vtSetting;
    uint8_t entryFlag; // 'T', 'F' or 0 (the setting decides)
    bool vt100;
  } cases[] = {
      {"FALSE", 'T', true},
      {"TRUE", 'F', false},
      {"TRUE", 0, true},
      {"FALSE", 0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.vtSetting) + " " + char(c.entryFlag ? c.entryFlag : '-'));
    auto p = make({"qk1501", "-C"});
    start(*p);
    p->settings.VT = c.vtSetting;
    p->dialer.directory.page[0] = phonedir::PhoneEntry{};
    p->dialer.directory.page[0].setByte(phonedir::field::kVt100, c.entryFlag);
    p->dialer.applyEntryLine(0);
    EXPECT_EQ(p->emulator.vt100(), c.vt100);

    // The remote's identify request is answered only in VT-100 mode.
    for (char ch : std::string("\x1b[c"))
      p->emulator.put(uint8_t(ch));
    EXPECT_EQ(p->emulator.hasReplies(), c.vt100);
    p->emulator.takeReplies();

    // PgUp is the keypad's in VT-100 mode; otherwise it opens Transmit (left with Esc).
    console.seen.clear();
    console.pushKey(KeyCode::plain(27));
    p->handleKey(KeyCode::extended(scan::kPgUp));
    EXPECT_EQ(screenShowed("Protocol Menu"), !c.vt100);
    if (c.vt100) {
      EXPECT_EQ(console.pendingKeys(), 1u);
      console.readKey();
    }

    // Clearing the screen keeps the mode and its indicator.
    p->handleKey(KeyCode::extended(scan::kAltW));
    p->present();
    EXPECT_EQ(p->emulator.vt100(), c.vt100);
    EXPECT_EQ(console.rowText(25).find("\263VT\263") != std::string::npos, c.vt100)
        << console.rowText(25);
  }
}

TEST_F(ProgramTest, QuietOptionAndAlt9ShareOneState) {
  // The indicator sits between the HDX and PR fields of the status line.
  auto quietShown = [this] {
    return console.rowText(25).find("   \263Q\263  \263") != std::string::npos;
  };
  auto p = make({"qk1501", "-C", "-Q"});
  start(*p);
  EXPECT_TRUE(quietShown()) << console.rowText(25);
  int bells = console.bellCount();
  p->services.beep();
  EXPECT_EQ(console.bellCount(), bells);

  for (bool quiet : {false, true}) {
    SCOPED_TRACE(quiet);
    clock.advance(1000);                   // the bell rings a few times a second at most
    p->handleKey(KeyCode::extended(0x80)); // Alt-9
    p->status.draw();
    p->present();
    EXPECT_EQ(quietShown(), quiet) << console.rowText(25);
    bells = console.bellCount();
    p->services.beep();
    EXPECT_EQ(console.bellCount() > bells, !quiet);
  }
}

TEST_F(ProgramTest, TransferBytesAreCreditedToTheCallTheyWereMovedIn) {
  // A file sent before the call counts for no entry; what moves during the call goes to the
  // entry called, however the call is closed out: a new dial, redial, circular dialing or
  // another directory.
  struct Case {
    const char *name;
    std::function<void(app::Program &)> closeOut;
  } cases[] = {
      {"new dial", [](app::Program &p) { p.dialer.dialEntry(1); }},
      {"redial",
       [this](app::Program &p) {
         console.pushKey(KeyCode::plain(27));
         p.dialer.redial();
       }},
      {"circular dial",
       [](app::Program &p) {
         p.dialer.directory.toggleMark(2);
         p.dialer.circularDial(1); // the second entry's script spares the banner's key wait
       }},
      {"directory exchange",
       [this](app::Program &p) {
         console.pushText("eOTHER\r");
         console.pushKey(KeyCode::plain(27));
         p.directory.run();
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(home + "/QK.DIR");
    fs::remove(home + "/OTHER.DIR");
    bool carrier = false;
    auto p = make({"qk1501", "-C"}, [&carrier](int, std::string &) {
      return std::unique_ptr<platform::Line>(std::make_unique<AnsweringModemLine>(carrier));
    });
    start(*p);
    phonedir::PhoneDirectory &d = p->dialer.directory;
    ASSERT_TRUE(d.open(false));
    for (const char *name : {"First Board", "Second Board"}) {
      int slot = d.addEntry();
      d.page[size_t(slot)].setText(phonedir::field::kName, name);
      d.page[size_t(slot)].setText(phonedir::field::kNumber, "555");
      if (slot == 1)
        d.page[size_t(slot)].setText(phonedir::field::kScript, "LOGON");
      d.writePage();
    }
    d.readPage(0);

    p->transfer.bytesSent = 5000; // before the call
    console.pushText(" ");        // the connect banner's key
    ASSERT_EQ(p->dialer.dialEntry(0), phonedir::CallResult::Connected);
    p->transfer.bytesSent += 2048;
    p->transfer.bytesReceived += 4096;
    carrier = false; // the far end hangs up; the next command closes the call out
    c.closeOut(*p);

    d.close();
    p->settings.PD = "QK"; // back from another directory
    ASSERT_TRUE(d.open(false));
    d.readPage(0);
    EXPECT_EQ(d.page[0].sent(), 2048u);
    EXPECT_EQ(d.page[0].received(), 4096u);
    EXPECT_EQ(d.page[1].sent(), 0u);
    d.close();
  }
}

TEST_F(ProgramTest, TheCallsTransferBytesGoAcrossTheDoorRunner) {
  bool carrier = true;
  auto line = [&carrier](int, std::string &) {
    return std::unique_ptr<platform::Line>(std::make_unique<AnsweringModemLine>(carrier));
  };
  auto p = make({"qk1501", "-C"}, line);
  start(*p);
  p->status.state.connected = true;
  p->dialer.call.active = true;
  p->dialer.call.sentBytes = 100; // taken from the transfers earlier in the call
  p->dialer.call.receivedBytes = 50;
  p->transfer.bytesSent = 2000; // not yet taken
  p->transfer.bytesReceived = 4000;
  child::DoorData d;
  p->saveCallForDoor(d);
  EXPECT_EQ(d.flags.bytesSent, 2100);
  EXPECT_EQ(d.flags.bytesReceived, 4050);

  // The program started again goes on counting from there.
  auto q = make({"qk1501", "-C"}, line);
  start(*q);
  ASSERT_TRUE(child::writeDoorData(p->services, home + "/QKDOOR.DAT", d));
  std::optional<child::DoorData> back = child::readDoorData(q->services, home + "/QKDOOR.DAT");
  ASSERT_TRUE(back);
  q->resumeAfterDoor(*back, child::kExecPort);
  EXPECT_TRUE(q->dialer.call.active);
  EXPECT_EQ(q->dialer.call.sentBytes, 2100u);
  EXPECT_EQ(q->dialer.call.receivedBytes, 4050u);
}

TEST_F(ProgramTest, TheTerminalsModesGoAcrossTheDoorRunner) {
  // The modes in force (an entry's, or Alt-E's) come back, not the configured ones.
  struct Case {
    bool on;
    const char *configured; // the settings file the restarted program reads
  } cases[] = {
      {true, "VT=FALSE\r\nSR=FALSE\r\n"},
      {false, "VT=TRUE\r\nSR=TRUE\r\n"},
  };
  bool carrier = false;
  auto line = [&carrier](int, std::string &) {
    return std::unique_ptr<platform::Line>(std::make_unique<AnsweringModemLine>(carrier));
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.configured);
    fs::remove(home + "/QK.CNF");
    writeFile("QK.CNF", c.configured);
    auto p = make({"qk1501", "-C"}, line);
    start(*p);
    p->emulator.setVt100(c.on);
    p->terminal.setHalfDuplex(c.on);
    child::DoorData d;
    d.flags.stripBit7 = c.on; // the port's, as the door runner's launcher notes it
    p->saveCallForDoor(d);
    ASSERT_TRUE(child::writeDoorData(p->services, home + "/QKDOOR.DAT", d));

    auto q = make({"qk1501", "-C"}, line);
    start(*q);
    std::optional<child::DoorData> back = child::readDoorData(q->services, home + "/QKDOOR.DAT");
    ASSERT_TRUE(back);
    q->resumeAfterDoor(*back, child::kExecPort);
    q->prepareTerminalScreen();
    q->present();
    EXPECT_EQ(q->emulator.vt100(), c.on);
    EXPECT_EQ(q->terminal.halfDuplex(), c.on);
    EXPECT_EQ(q->port.stripBit7, c.on);
    EXPECT_EQ(console.rowText(25).find("\263VT\263HDX\263") != std::string::npos, c.on)
        << console.rowText(25);
  }
}

TEST_F(ProgramTest, SetupReopensThePortForItemOneAndRedrawsForNewOnlineColours) {
  int reopened = 0;
  auto p = make({"qk1501", "-C"}, countingPorts(reopened));
  start(*p);
  struct Case {
    const char *typed;
    int reopens, port, fg;
  } cases[] = {
      {"\x1b", 0, 1, 7},             // nothing chosen
      {"2\r2\r\x1b", 0, 1, 7},       // stop bits: the port stays as it is
      {"1\r\r\x1b", 1, 1, 7},        // item 1 kept as it was still reopens
      {"1\r2\r\x1b", 1, 2, 7},       // on the new port
      {"281\r4\r\x1b\x1b", 0, 2, 4}, // online foreground: the screen in the new colour
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typed);
    reopened = 0;
    p->screen.putsAt(1, 1, "left over");
    console.pushText(c.typed);
    p->handleKey(KeyCode::extended(scan::kAltI));
    EXPECT_EQ(console.pendingKeys(), 0u);
    EXPECT_EQ(reopened, c.reopens);
    EXPECT_EQ(p->state.line.port, c.port);
    EXPECT_EQ(p->settings.FG, c.fg);
    const platform::Cell cell = p->screen.grid.at(1, 1);
    if (c.fg != 7) {
      EXPECT_EQ(cell.ch, ' ');
      EXPECT_EQ(cell.attr, uint8_t(c.fg));
    } else {
      EXPECT_EQ(cell.ch, 'l') << "the online screen was cleared although its colours stayed";
    }
  }
}

TEST_F(ProgramTest, SetupLeftWithoutAChoiceKeepsTheEmulationInForce) {
  // VT-100 on by a script's EMULATE (or an entry) while the setting says ANSI: only choosing an
  // item, after which the settings are normalized and saved, gives the setting's mode again.
  struct Case {
    const char *typed;
    bool vt100;
  } cases[] = {
      {"\x1b", true},
      {"2\r2\r\x1b", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typed);
    auto p = make({"qk1501", "-C"});
    start(*p);
    ASSERT_FALSE(p->settings.vt100());
    p->emulator.setVt100(true);
    console.pushText(c.typed);
    p->handleKey(KeyCode::extended(scan::kAltI));
    EXPECT_EQ(console.pendingKeys(), 0u);
    EXPECT_EQ(p->emulator.vt100(), c.vt100);
  }
}

TEST_F(ProgramTest, VersionWindowShowsSpeedIndexAndRestoresTheScreen) {
  auto p = make({"qk1501", "-C"});
  start(*p);
  platform::CellGrid before = p->screen.grid;
  console.pushText(" ");
  p->versionWindow();
  p->present();
  for (int row = 1; row <= 24; ++row)
    EXPECT_EQ(console.rowText(row), before.rowText(row)) << "row " << row;
  EXPECT_EQ(p->services.loopsPerMs, 0); // calibrated by the program body, not by the window
}

TEST_F(ProgramTest, RunShowsInitializingFirstAndEndsWithExitCodeZeroAfterAltXAndYes) {
  auto p = make({"qk1501", "-C"});
  console.pushText(" ");
  console.pushKey(KeyCode::extended(scan::kAltX));
  console.pushText("y");
  EXPECT_EQ(p->run(), 0);
  EXPECT_GT(p->services.loopsPerMs, 0);
  ASSERT_FALSE(console.shown.empty());
  EXPECT_EQ(console.shown.front(), std::string(33, ' ') + "Initializing" + std::string(35, ' '));
}

TEST_F(ProgramTest, AnAllocationFailureEndsThroughTheFatalExit) {
  struct Exited {
    int code;
  };
  auto p = make({"qk1501", "-C"});
  p->services.hooks.exitProcess = [](int code) { throw Exited{code}; };
  bool portReleased = false;
  p->services.hooks.beforeFatal.insert(p->services.hooks.beforeFatal.begin(),
                                       [&] { portReleased = true; });
  p->terminal.bind(scan::kAltJ, []() -> KeyCode { throw std::bad_alloc(); });
  console.pushText(" ");
  console.pushKey(KeyCode::extended(scan::kAltJ));
  int code = -1;
  try {
    p->run();
  } catch (const Exited &e) {
    code = e.code;
  }
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(portReleased);
  ASSERT_FALSE(console.plainLines().empty());
  EXPECT_EQ(console.plainLines().back(), "Program aborted!   Out of memory!\n");
  for (int row = 1; row <= 25; ++row)
    EXPECT_EQ(console.rowText(row), std::string(80, ' ')) << "row " << row;
  EXPECT_NE(console.cursor().shape, platform::CursorShape::Hidden);
}

TEST_F(ProgramTest, UpSinceIsKeptOnlyForExitCode255) {
  for (int code : {255, 0}) {
    auto p = make({"qk1501", "-C"});
    start(*p);
    p->upSince = " 6-15-26 12:00.00";
    p->hostCalls = 7;
    p->crashMailRuns = 2;
    writeFile("UPSINCE.BBS", "old\r\n");
    p->state.exitCode = code;
    p->processEnd();
    if (code == 255) {
      EXPECT_EQ(readFile("UPSINCE.BBS"), " 6-15-26 12:00.00\r\n7\r\n2\r\n");
    }
    else
      EXPECT_FALSE(fs::exists(home + "/UPSINCE.BBS"));
  }
}

// Alt-minus enters host mode; an event that ends the program with 255 keeps host mode's counts
// in UPSINCE.BBS for the program started after it, which reads them back.
TEST_F(ProgramTest, AltMinusEntersHostModeAndItsCountsOutliveAnExitWith255) {
  writeFile("SCHEDULE.BBS", "12:00-13:00 QUIT 255\r\n");
  writeFile("UPSINCE.BBS", " 6-14-126 08:15\r\n41\r\n3\r\n");
  auto p = make({"qk1501", "-C"});
  start(*p);
  console.pushKey(KeyCode::extended(scan::kAltMinus));
  p->mainLoop();
  p->shutdown();
  p->processEnd();
  EXPECT_EQ(p->state.exitCode, 255);
  EXPECT_EQ(readFile("UPSINCE.BBS"), " 6-14-126 08:15\r\n41\r\n3\r\n");
  EXPECT_TRUE(fs::exists(home + "/QKPASSWD.BBS"));
}

TEST_F(ProgramTest, TheScriptCommandHostEntersHostMode) {
  writeFile("SCHEDULE.BBS", "12:00-13:00 QUIT 3\r\n");
  writeFile("GO.SCR", "HOST\n");
  writeFile("QK.CNF", "SP=" + home + "\r\n");
  auto p = make({"qk1501", "-C", "GO"});
  start(*p);
  p->mainLoop();
  EXPECT_EQ(p->state.exitCode, 3);
}

TEST_F(ProgramTest, InvalidQkPathIsReportedAndTheCurrentDirectoryUsed) {
  app::Environment env;
  env.hasQkPath = true;
  env.qkPath = home + "/missing";
  const char *args[] = {"qk1501", "-C"};
  app::Program p(clock, dosFs, console, nullptr, core::ParseOptions(2, args), env);
  console.grid = &p.screen.grid;
  console.pushText(" ");
  p.findHomeDirectory();
  EXPECT_TRUE(screenShowed("ERROR: QKPATH=" + home + "/missing is INVALID"));
  EXPECT_EQ(p.services.homeDirectory, dosFs.currentDirectory());
}

// A flood from the remote, a few hundred steps of coloured scrolling text, ends on a screen of
// its own. While the steps are busy the screen is shown at a frame rate (and a frame's time never
// passes on the virtual clock), and when the program is about to block, the terminal shows
// exactly what the emulator holds: every cell, colour and the cursor.
TEST_F(ProgramTest, AFloodIsShownAtAFrameRateAndItsLastScreenBeforeTheWait) {
  FakeLinePair pair(&clock);
  pair.paced = false; // a telnet call, not a serial line held to its speed
  auto p = make({"qk1501", "-C"}, [&](int, std::string &) { return pair.open(0); });
  start(*p);
  std::string flood;
  for (int n = 0; flood.size() < 300000; ++n)
    flood += "\x1b[" + std::to_string(30 + n % 8) + ";" + std::to_string(40 + n / 8 % 8) + "m" +
             std::to_string(n) + " the quick brown fox jumps over the lazy dog\r\n";
  flood += "\x1b[0m\x1b[2J";
  for (int r = 1; r <= 24; ++r)
    flood += "\x1b[" + std::to_string(r) + ";" + std::to_string(r) + "H\x1b[1;3" +
             std::to_string(r % 8) + "mrow " + std::to_string(r);
  flood += "\x1b[12;40H\x1b[0;44mFLOOD END";
  auto remote = pair.open(1);
  remote->write(reinterpret_cast<const uint8_t *>(flood.data()), flood.size());

  int presentsBefore = console.presentCount();
  int presentsDuringFlood = -1;
  platform::CellGrid shown, held;
  platform::CursorState shownCursor, heldCursor;
  clock.beforeWait = [&] {
    if (presentsDuringFlood >= 0)
      return;
    presentsDuringFlood = console.presentCount() - presentsBefore;
    shown = console.HeadlessConsole::grid();
    shownCursor = console.cursor();
    held = p->screen.grid;
    heldCursor = p->screen.cursorState();
    p->state.exitRequested = true;
  };
  p->mainLoop();

  EXPECT_EQ(pair.pending(0), 0u) << "the flood was not all read before the program blocked";
  EXPECT_LE(presentsDuringFlood, 3) << "a flood of 300 steps was shown step by step";
  for (int r = 1; r <= 25; ++r)
    EXPECT_EQ(shown.rowText(r), held.rowText(r)) << "row " << r;
  EXPECT_TRUE(std::equal(&shown.cells[0][0], &shown.cells[0][0] + 25 * 80, &held.cells[0][0]))
      << "the colours shown differ from the emulator's";
  EXPECT_EQ(shownCursor.col, heldCursor.col);
  EXPECT_EQ(shownCursor.row, heldCursor.row);
  EXPECT_EQ(held.rowText(12).substr(11, 6), "row 12");
  EXPECT_EQ(held.rowText(12).substr(39, 9), "FLOOD END");
  EXPECT_EQ(held.at(40, 12).attr, 0x17);
  EXPECT_EQ(held.rowText(24).substr(23, 6), "row 24");
  EXPECT_EQ(heldCursor.col, 49);
  EXPECT_EQ(heldCursor.row, 12);
}

} // namespace

// The function-key macros are loaded at start-up from the .KEY file KY names; the script's
// FUNCTION plays a macro through the online loop and EXCH MACROS changes the file.
TEST_F(ProgramTest, TheKeyFileLoadsAtStartAndScriptsPlayAndExchangeIt) {
  FakeLinePair pair(&clock);
  pair.paced = false;
  auto p = make({"qk1501", "-C"}, [&](int, std::string &) { return pair.open(0); });
  writeFile("QK.KEY", "hi|\r\n\r\n%P\r\n");
  start(*p);
  EXPECT_EQ(p->macros.table().text(0), "hi|");
  auto remote = pair.open(1);
  auto received = [&] {
    p->services.serviceAll();
    std::string got;
    uint8_t buf[256];
    for (long n; (n = remote->read(buf, sizeof buf)) > 0;)
      got.append(reinterpret_cast<char *>(buf), size_t(n));
    return got;
  };
  received(); // the modem's initialisation
  p->dialer.call.password = "Sesame";
  EXPECT_EQ(p->scriptActions.functionKey(0), script::Outcome::Done);
  EXPECT_EQ(p->scriptActions.functionKey(2), script::Outcome::Done);
  EXPECT_EQ(received(), "hi\rSesame");

  EXPECT_EQ(p->scriptActions.loadMacros("bad name"), script::Outcome::Failed);
  EXPECT_EQ(p->settings.KY, "QK");
  EXPECT_EQ(p->scriptActions.loadMacros("other"), script::Outcome::Done);
  EXPECT_EQ(p->settings.KY, "OTHER");
  EXPECT_EQ(p->macros.table().text(0), "");
  std::string empty;
  for (int i = 0; i < 40; ++i)
    empty += "\r\n";
  EXPECT_EQ(readFile("OTHER.KEY"), empty);
  EXPECT_NE(readFile("QK.CNF").find("OTHER"), std::string::npos);
}

namespace {

TEST_F(ProgramTest, CaptureOnAtStartIsOfferedForSavingAtTheEnd) {
  writeFile("QK.CNF", "CP=" + home + "\r\n");
  writeFile("$$SPILL", "an earlier run's text");
  auto p = make({"qk1501", "-C", "-K"});
  console.pushText(" ");
  console.pushKey(KeyCode::extended(scan::kAltX));
  console.pushText("y");             // exit
  console.pushText("y" "END.TXT\r"); // save the captured text
  EXPECT_EQ(p->run(), 0);
  EXPECT_TRUE(screenShowed("Save the captured text?"));
  EXPECT_TRUE(fs::exists(home + "/END.TXT"));
  EXPECT_EQ(readFile("END.TXT"), ""); // the leftover was set aside, not merged
  EXPECT_EQ(readFile("$$SPILL.OLD"), "an earlier run's text");
  EXPECT_FALSE(fs::exists(home + "/$$SPILL"));
}

} // namespace

namespace {

// Capture on across the door runner: the blocks captured so far stand in QKDOOR.DAT's line 11,
// and the program started again (state letter 5 'B') goes on counting and capturing into the
// spill file the first one left, so that the save holds both parts in order.
TEST_F(ProgramTest, CaptureGoesOnAcrossTheDoorRunnerWithItsCount) {
  writeFile("QK.CNF", "CP=" + home + "\r\n");
  const std::string before(3000, 'a'); // two full blocks and part of a third
  auto p = make({"qk1501", "-C"});
  start(*p);
  p->capture.command(); // Alt-C: on
  for (char c : before)
    p->capture.keep(uint8_t(c));
  p->capture.spillAll(); // as before every child
  child::DoorData d;
  p->saveCallForDoor(d);
  ASSERT_TRUE(child::writeDoorData(p->services, home + "/QKDOOR.DAT", d));
  std::string text = readFile("QKDOOR.DAT");
  size_t at = 0;
  for (int line = 1; line < 11; ++line)
    at = text.find("\r\n", at) + 2;
  EXPECT_EQ(text.substr(at, 3), "2\r\n");
  EXPECT_EQ(readFile("$$SPILL"), before);

  platform::PosixProcess process{clock}; // what reads QKDOOR.DAT back is the child programs'
  auto q = make({"qk1501", "-E", "2400", "0", "8", "1", "oBAABA", "2400"}, {}, &process);
  start(*q);
  EXPECT_EQ(q->capture.stateCode(), 1);
  EXPECT_EQ(q->capture.buffer().blocksCaptured(), 2);
  q->status.draw();
  EXPECT_NE(q->screen.grid.rowText(25).find(" CAPTURE: 2"), std::string::npos)
      << q->screen.grid.rowText(25);
  const std::string after(1100, 'b');
  for (char c : after)
    q->capture.keep(uint8_t(c));
  EXPECT_EQ(q->capture.buffer().blocksCaptured(), 3);
  EXPECT_TRUE(q->capture.scriptCommand("BOTH.TXT"));
  EXPECT_EQ(readFile("BOTH.TXT"), before + after);
  EXPECT_FALSE(fs::exists(home + "/$$SPILL"));
}

} // namespace

namespace {

// Alt-C works inside the phone directory: capture goes on with the directory still shown (the
// status line says so), and the second Alt-C asks the exit dialog's question over it.
TEST_F(ProgramTest, AltCInsideThePhoneDirectory) {
  auto p = make({"qk1501", "-C"});
  auto shows = [&](int r, const char *text) {
    return p->screen.grid.rowText(r).find(text) != std::string::npos;
  };
  auto anywhere = [&](const char *text) {
    for (int r = 1; r <= 24; ++r)
      if (shows(r, text))
        return true;
    return false;
  };
  // Each step: what the user must see while the program waits, then the key typed.
  struct Step {
    const char *what;
    std::function<bool()> seen;
    KeyCode key;
  };
  const Step steps[] = {
      {"the title", [&] { return anywhere("Version 15.01"); }, KeyCode::plain(' ')},
      {"the online screen", [&] { return !anywhere("Version 15.01") && shows(25, "CABLE MODE"); },
       KeyCode::extended(scan::kAltD)},
      {"the directory", [&] { return anywhere("Phone Dir:"); }, KeyCode::extended(scan::kAltC)},
      {"capture on over the directory",
       [&] { return anywhere("Phone Dir:") && shows(25, " CAPTURE: 0"); },
       KeyCode::extended(scan::kAltC)},
      {"the exit dialog over the directory",
       [&] { return anywhere("Phone Dir:") && anywhere("Save the captured text?"); },
       KeyCode::plain('n')},
      {"capture off, still in the directory",
       [&] {
         return anywhere("Phone Dir:") && !anywhere("Save the captured text?") &&
                !shows(25, "CAPTURE");
       },
       KeyCode::plain(27)},
      {"the online screen again", [&] { return !anywhere("Phone Dir:"); },
       KeyCode::extended(scan::kAltX)},
      {"the exit question", [&] { return anywhere("Exit Program?"); }, KeyCode::plain('y')},
  };
  size_t next = 0;
  int64_t since = 0;
  clock.beforeWait = [&] {
    if (console.pendingKeys() > 0 || next >= std::size(steps))
      return;
    const Step &s = steps[next];
    if (!s.seen()) {
      if (clock.nowMs() - since < 60000)
        return; // not yet: the program may still be on its way there
      std::string rows;
      for (int r = 1; r <= 25; ++r)
        rows += p->screen.grid.rowText(r) + "\n";
      ADD_FAILURE() << "never saw " << s.what << ":\n" << rows;
    }
    console.pushKey(s.key);
    ++next;
    since = clock.nowMs();
  };
  EXPECT_EQ(p->run(), 0);
  clock.beforeWait = nullptr;
  EXPECT_EQ(next, std::size(steps));
  EXPECT_EQ(p->capture.stateCode(), 0);
}

} // namespace
