// The block-protocol engine against independent peers over a socat pty pair, on the real clock:
// lrzsz's rx/rb receiving what we send and sx/sb sending what we receive, and python3-xmodem as
// a second Xmodem peer. Files of the edge sizes and 1 MB of random data must arrive intact:
// byte for byte with Ymodem batch in both directions, Xmodem padding aside. A missing peer skips.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/program_state.h"
#include "core/services.h"
#include "core/settings.h"
#include "platform/posix/posix_dos_fs.h"
#include "platform/posix/real_clock.h"
#include "platform/posix/tty_line.h"
#include "screen/screen.h"
#include "screen/window.h"
#include "serial/serial_port.h"
#include "transfer/transfer.h"

namespace {

namespace fs = std::filesystem;
using transfer::ProtocolCode;
using transfer::TransferResult;

// Relies on the shell's command -v, which exits 0 only when the name is found. The name is pasted
// into the shell line as it is, so pass a bare command name.
bool have(const std::string &program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}
// The probe below and the peer runs share this path, so the interpreter that was probed is the one
// that runs.
const char *kPython = "/usr/bin/python3";
// A missing interpreter and a missing module both end in a non-zero status, so one check covers
// both.
bool havePythonXmodem() {
  return std::system((std::string(kPython) + " -c 'import xmodem' >/dev/null 2>&1").c_str()) == 0;
}

// A 32-bit xorshift generator: the same size and seed give the same bytes on every run, so a
// failing case can be repeated. The + 1 keeps seed 0 from starting at x = 0, a state xorshift
// never leaves.
std::string bytesOf(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    s[i] = char(x >> 24);
  }
  return s;
}
// A file that cannot be opened reads as an empty string, so a 129-byte file that never arrived is
// reported as 0 bytes for 129.
std::string readFile(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
// Replaces old contents. The temporary stream closes at the end of the statement, so the bytes are
// out before a peer opens the file.
void writeFile(const fs::path &p, const std::string &bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}
::testing::AssertionResult samePrefixThenPad(const std::string &got, const std::string &want,
                                             bool exact) {
  // The size test comes first, then the contents, then the tail, which may hold only 0x1A. 129
  // bytes sent in 128-byte blocks arrive as 256, so 127 pad bytes are checked.
  bool ok = got.size() >= want.size() && got.compare(0, want.size(), want) == 0;
  for (size_t i = want.size(); ok && i < got.size(); ++i)
    ok = got[i] == '\x1a';
  if (exact)
    ok = got == want;
  // Padding must stay under one 1024-byte block: 1025 bytes may grow to 2048, which is 1023 of
  // padding, but not to 2049.
  if (ok && got.size() < want.size() + 1024)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got " << got.size() << " bytes for " << want.size();
}

// One byte either side of the 128-byte block and one past the 1024-byte block, where the count of
// blocks or the padding changes. Size 0 is tried only in the batch tests.
const size_t kSizes[] = {1, 127, 128, 129, 1024, 1025, 1 << 20};
// A megabyte in 128-byte blocks is some 8000 turns of the line with the peer's flushes between
// them: the 128-byte forms stop at 64 KB here; the benchmark sends the big files.
constexpr size_t kMaxSmallBlocks = 64 * 1024;

// Our engine holds end a of the pty pair and the peer program end b. Each side has its own folder,
// so a test writes the source in one and reads the result from the other.
class TransferPeers : public ::testing::Test {
protected:
  void SetUp() override {
    if (!have("socat") || !have("sx"))
      GTEST_SKIP() << "socat or lrzsz missing";
    dir = fs::temp_directory_path() /
          ("qk-transfer-peer-" +
           std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
           std::to_string(std::random_device{}()));
    fs::remove_all(dir);
    // The name of a parameterized test contains a slash, which makes dir two levels deep, so the
    // parents must be created too.
    fs::create_directories(dir / "ours");
    fs::create_directories(dir / "peer");
    // The first cd runs inside the background job and does not move the foreground shell, hence
    // the second. The loop then waits for both links, at most 300 x 0.02 = 6 seconds, and exit 1
    // fails the assertion below. Raw mode without echo keeps the ptys from altering or returning
    // bytes.
    const std::string script = "cd '" + dir.string() +
                               "' && (exec socat pty,raw,echo=0,link=a pty,raw,echo=0,link=b) "
                               ">socat.log 2>&1 & echo $! >'" +
                               (dir / "socat.pid").string() + "'; cd '" + dir.string() +
                               "' && for i in $(seq 300); do [ -e a ] && [ -e b ] && exit 0; "
                               "sleep 0.02; done; exit 1";
    ASSERT_EQ(std::system(script.c_str()), 0);
    fsys = std::make_unique<platform::PosixDosFs>((dir / "ours").string());
    services = std::make_unique<core::Services>(clock, *fsys, nullptr, &state);
    services->hooks.print = [](const std::string &) {};
    scr = std::make_unique<screen::Screen>(settings);
    windows = std::make_unique<screen::Window>(*scr, *services);
    // The opener ignores the port number it is given and opens end a of the pair.
    port = std::make_unique<serial::SerialPort>(
        *services, settings, nullptr, [this](int, std::string &error) {
          return std::unique_ptr<platform::Line>(
              platform::TtyLine::open((dir / "a").string(), error));
        });
    ASSERT_TRUE(port->open(1, 115200, 1, 8, platform::kParityNone));
    engine =
        std::make_unique<transfer::Transfer>(*services, settings, state, *port, *scr, *windows);
  }
  // Also runs after a skip or a failed SetUp, so each step must cope with members that were never
  // set. The engine goes before the port it was built on.
  void TearDown() override {
    engine.reset();
    port.reset();
    int pid = 0;
    std::ifstream(dir / "socat.pid") >> pid;
    // Without a readable pid file pid stays 0, and kill 0 would signal the whole process group,
    // this test included.
    if (pid > 0)
      std::system(("kill " + std::to_string(pid) + " 2>/dev/null").c_str());
    if (peer.joinable())
      peer.join(); // the peer ends on its own time-outs once the pty is gone
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }

  // The peer runs on a thread of its own in dir/peer with the pty as its line; peerStatus()
  // joins it and gives its exit status.
  void startPeer(const std::string &command) {
    // The log lies beside the peer's folder, not in it, and is appended to, so a test that runs
    // several peers keeps the output of all of them.
    const std::string script = "cd '" + (dir / "peer").string() + "' && ( " + command + " ) >>'" +
                               (dir / "peer.log").string() + "' 2>&1";
    // Assigning to a thread that is still joinable ends the program, so call peerStatus() before
    // starting the next peer. The script is captured by value because the local is gone before the
    // thread ends.
    peer = std::thread([this, script] { peerRc = std::system(script.c_str()); });
  }
  std::string pty() const { return (dir / "b").string(); }
  // The join also orders the thread's write of peerRc before this read. The value is what
  // std::system returned, so compare it with 0 only.
  int peerStatus() {
    if (peer.joinable())
      peer.join();
    return peerRc;
  }

  TransferResult send(ProtocolCode code, const std::vector<std::string> &names) {
    engine->selectProtocol(code, transfer::Direction::Send);
    transfer::TransferList list;
    for (const auto &n : names)
      list.files.push_back({n, 1});
    return engine->sendFiles(list);
  }
  // Xmodem sends no file name, so target names the file; a batch gets its names from the sender
  // and passes "*".
  TransferResult receive(ProtocolCode code, const std::string &target) {
    engine->selectProtocol(code, transfer::Direction::Receive);
    return engine->receiveFiles(target);
  }

  // Members are destroyed in reverse order, so keep each one below the objects its constructor is
  // given.
  platform::RealClock clock;
  core::Settings settings;
  core::ProgramState state;
  fs::path dir;
  std::unique_ptr<platform::PosixDosFs> fsys;
  std::unique_ptr<core::Services> services;
  std::unique_ptr<screen::Screen> scr;
  std::unique_ptr<screen::Window> windows;
  std::unique_ptr<serial::SerialPort> port;
  std::unique_ptr<transfer::Transfer> engine;
  std::thread peer;
  // Stays -1 until a peer has finished, so a peer that never ran cannot pass for a success.
  int peerRc = -1;
};

struct XCase {
  ProtocolCode code;
  const char *peer; // the receiving command, reading the pty from < and writing it to >
  const char *name;
};
// Without -c rx asks for checksums, with it for CRC, so both Xmodem block checks are covered. The
// last field becomes part of the test name and may hold only letters, digits and underscores.
const XCase kRxPeers[] = {{ProtocolCode::Xmodem, "rx -b", "XmodemToRx"},
                          {ProtocolCode::Xmodem, "rx -b -c", "XmodemToRxCrc"},
                          {ProtocolCode::Ymodem, "rx -b -c", "YmodemToRxCrc"}};

// One peer and one size a test, so a slow or failing case is seen by its name.
class OurSenderToRx : public TransferPeers,
                      public ::testing::WithParamInterface<std::tuple<XCase, size_t>> {};

TEST_P(OurSenderToRx, ArrivesWhole) {
  const auto &[c, wanted] = GetParam();
  size_t size = wanted;
  // The test name keeps the wanted size: XmodemToRx_1048576 really sends 65536 bytes.
  if (c.code == ProtocolCode::Xmodem && size > kMaxSmallBlocks)
    size = kMaxSmallBlocks;
  std::string data = bytesOf(size, uint32_t(size));
  writeFile(dir / "ours" / "OUT.BIN", data);
  // The receiver starts when our start wait begins, as a user starts rx on the board and
  // then sends; its first start character is taken, whenever it comes.
  bool started = false;
  // The presenter can run many times during one transfer, so started lets only the first match
  // launch a peer. The command is copied in the capture list because a C++17 lambda cannot capture
  // the structured binding c.
  services->setPresenter([&, peer = std::string(c.peer)] {
    if (!started && scr->grid.rowText(2).find("Wait for receiver to begin.") != std::string::npos) {
      started = true;
      startPeer(peer + " OUT.BIN <'" + pty() + "' >'" + pty() + "'");
    }
  });
  EXPECT_EQ(send(c.code, {"OUT.BIN"}), TransferResult::Done);
  ASSERT_TRUE(started);
  EXPECT_EQ(peerStatus(), 0);
  EXPECT_TRUE(samePrefixThenPad(readFile(dir / "peer" / "OUT.BIN"), data, false));
}

// Three peers by seven sizes make 21 tests, with names such as XmodemToRx_129.
INSTANTIATE_TEST_SUITE_P(PeersAndSizes, OurSenderToRx,
                         ::testing::Combine(::testing::ValuesIn(kRxPeers),
                                            ::testing::ValuesIn(kSizes)),
                         [](const auto &info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::to_string(std::get<1>(info.param));
                         });

TEST_F(TransferPeers, OurYmodemBatchToRbIsExact) {
  std::vector<std::string> names;
  std::vector<std::string> datas;
  for (size_t size : {size_t(0), size_t(1), size_t(127), size_t(128), size_t(129), size_t(1024),
                      size_t(1025), size_t(1 << 20)}) {
    names.push_back("F" + std::to_string(size) + ".BIN");
    // The seed follows the size, so each file has its own contents and bytes saved under the wrong
    // name would show.
    datas.push_back(bytesOf(size, uint32_t(size) + 5));
    writeFile(dir / "ours" / names.back(), datas.back());
  }
  // rb flushes its last ACK only into a pipe; -u keeps our upper-case names.
  startPeer("sleep 0.3; rb -u -y <'" + pty() + "' | cat >'" + pty() + "'");
  EXPECT_EQ(send(ProtocolCode::YmodemBatch, names), TransferResult::Done);
  EXPECT_EQ(peerStatus(), 0);
  // Ymodem's block 0 carries the file length, so the receiver can cut the padding and an exact
  // match is due.
  for (size_t i = 0; i < names.size(); ++i)
    EXPECT_TRUE(samePrefixThenPad(readFile(dir / "peer" / names[i]), datas[i], true)) << names[i];
}

TEST_F(TransferPeers, SxToOurReceiver) {
  for (const char *peer : {"sx -b", "sx -b -k"}) {
    for (size_t size : kSizes) {
      // Only -k makes sx use 1024-byte blocks, so only that form sends the full megabyte. The loop
      // variable is a copy, and capping it leaves kSizes alone.
      if (std::string(peer).find("-k") == std::string::npos && size > kMaxSmallBlocks)
        size = kMaxSmallBlocks;
      SCOPED_TRACE(std::string(peer) + " size " + std::to_string(size));
      std::string data = bytesOf(size, uint32_t(size) + 1);
      writeFile(dir / "peer" / "IN.BIN", data);
      // Removes the last round's result, so the comparison can only see what this transfer wrote.
      fs::remove(dir / "ours" / "IN.BIN");
      // The sender may start first: in Xmodem it waits for the receiver's start character.
      startPeer(std::string(peer) + " IN.BIN <'" + pty() + "' >'" + pty() + "'");
      EXPECT_EQ(receive(ProtocolCode::Xmodem, "IN.BIN"), TransferResult::Done);
      EXPECT_EQ(peerStatus(), 0);
      EXPECT_TRUE(samePrefixThenPad(readFile(dir / "ours" / "IN.BIN"), data, false));
    }
  }
}

TEST_F(TransferPeers, SbBatchToOurReceiverIsExact) {
  std::string files;
  std::vector<std::pair<std::string, std::string>> sent;
  for (size_t size : {size_t(0), size_t(1), size_t(127), size_t(128), size_t(129), size_t(1024),
                      size_t(1025), size_t(1 << 20)}) {
    std::string name = "S" + std::to_string(size) + ".BIN";
    sent.push_back({name, bytesOf(size, uint32_t(size) + 9)});
    writeFile(dir / "peer" / name, sent.back().second);
    files += " " + name;
  }
  startPeer("sb -b" + files + " <'" + pty() + "' >'" + pty() + "'");
  EXPECT_EQ(receive(ProtocolCode::YmodemBatch, "*"), TransferResult::Done);
  EXPECT_EQ(peerStatus(), 0);
  for (const auto &[name, data] : sent) {
    EXPECT_TRUE(samePrefixThenPad(readFile(dir / "ours" / name), data, true)) << name;
    // The time stamp travels in block 0 as well, in whole seconds.
    auto apart =
        fs::last_write_time(dir / "ours" / name) - fs::last_write_time(dir / "peer" / name);
    // The fraction of a second is lost on the way: a file stamped at 10.7 s may arrive as 10 s,
    // 0.7 apart.
    EXPECT_LT(std::chrono::abs(apart), std::chrono::seconds(1)) << name;
  }
}

// python3-xmodem on the pty through a small script: "send FILE" or "recv FILE".
TEST_F(TransferPeers, PythonXmodemBothWays) {
  if (!havePythonXmodem())
    GTEST_SKIP() << "python3-xmodem missing";
  const std::string script = (dir / "px.py").string();
  // getc gives None on a time-out, which the xmodem module takes as no data. recv returns None on
  // failure and a byte count otherwise, hence the test against None. The exit status carries the
  // outcome to peerStatus().
  writeFile(script, "import sys, os, termios, tty\n"
                    "from xmodem import XMODEM\n"
                    "fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)\n"
                    "tty.setraw(fd)\n"
                    "import select\n"
                    "def getc(n, timeout=1):\n"
                    "    r, _, _ = select.select([fd], [], [], timeout)\n"
                    "    return os.read(fd, n) if r else None\n"
                    "def putc(d, timeout=1):\n"
                    "    return os.write(fd, d)\n"
                    "m = XMODEM(getc, putc)\n"
                    "if sys.argv[2] == 'send':\n"
                    "    ok = m.send(open(sys.argv[3], 'rb'))\n"
                    "else:\n"
                    "    ok = m.recv(open(sys.argv[3], 'wb'), crc_mode=1) is not None\n"
                    "sys.exit(0 if ok else 1)\n");
  // In 128-byte blocks these sizes arrive as 128, 256 and 5120 bytes; 5000 fills 39 blocks and
  // part of a 40th.
  for (size_t size : {size_t(1), size_t(129), size_t(5000)}) {
    SCOPED_TRACE(size);
    std::string data = bytesOf(size, uint32_t(size) + 3);
    writeFile(dir / "ours" / "P.BIN", data);
    fs::remove(dir / "peer" / "P.BIN");
    startPeer("sleep 0.3; " + std::string(kPython) + " '" + script + "' '" + pty() +
              "' recv P.BIN");
    EXPECT_EQ(send(ProtocolCode::Xmodem, {"P.BIN"}), TransferResult::Done);
    EXPECT_EQ(peerStatus(), 0);
    EXPECT_TRUE(samePrefixThenPad(readFile(dir / "peer" / "P.BIN"), data, false));

    // The way back uses another file name, so neither direction can pass on the other's file.
    writeFile(dir / "peer" / "Q.BIN", data);
    fs::remove(dir / "ours" / "Q.BIN");
    startPeer(std::string(kPython) + " '" + script + "' '" + pty() + "' send Q.BIN");
    EXPECT_EQ(receive(ProtocolCode::Xmodem, "Q.BIN"), TransferResult::Done);
    EXPECT_EQ(peerStatus(), 0);
    EXPECT_TRUE(samePrefixThenPad(readFile(dir / "ours" / "Q.BIN"), data, false));
  }
}

} // namespace
