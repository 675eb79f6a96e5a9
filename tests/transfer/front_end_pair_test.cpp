// The front-end driving the real engine against a second program's receiver and sender, each on
// its own thread, joined by a fake line pair on one virtual clock: Alt-T with the pick list
// sends exactly the marked files, Alt-R takes a batch into the download directory, and both log
// their files and count their bytes.
#include "core/operation_watch.h"
#include "front_end_fixture.h"

#include <thread>

namespace front_end_test {
namespace {

using transfer::ProtocolCode;

// What the far end's program brings to a transfer: its own files, services, screen and port.
struct Peer {
  Peer(VirtualClock &clock, FakeLinePair &pair, const std::string &dir)
      : fs(dir), services(clock, fs, nullptr, &state), screen(settings), windows(screen, services),
        port(services, settings, nullptr, [&pair](int, std::string &) { return pair.open(1); }),
        engine(services, settings, state, port, screen, windows) {
    services.hooks.print = [](const std::string &) {};
    port.open(1, 38400, 1, 8, platform::kParityNone);
  }
  core::Settings settings;
  core::ProgramState state;
  platform::PosixDosFs fs;
  core::Services services;
  screen::Screen screen;
  screen::Window windows;
  serial::SerialPort port;
  transfer::Transfer engine;
};

class FrontEndPair : public FrontEndFixture {
protected:
  FrontEndPair() : FrontEndFixture(2) {
    pair.transit = true; // bytes take their time on the wire, as on a real line
    fs::create_directories(far.str());
  }
  // Runs the front-end command here and the far end's part beside it.
  void run(const std::function<void()> &near, const std::function<void(Peer &)> &farSide) {
    std::thread peer([&] {
      Peer p(clock, pair, far.str());
      farSide(p);
      clock.leave();
    });
    port.open(1, 38400, 1, 8, platform::kParityNone);
    near();
    clock.leave();
    peer.join();
  }
  static std::string bytes(size_t n, uint32_t seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) {
      seed = seed * 1103515245u + 12345u;
      s[i] = char(seed >> 16);
    }
    return s;
  }
  std::string farFile(const std::string &name) const {
    std::ifstream in(far.str() + "/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  ScratchDir far;
  // The terminal's check in place of the engine's own: it must not eat the keys typed ahead.
  struct GoOn : core::OperationWatch {
    void beginCarrierWatch() override {}
    bool checkKeysAndCarrier() override { return true; }
  } goOn;
  transfer::Transfer::WatchScope terminalCheck{engine, goOn};
};

TEST_F(FrontEndPair, AltTSendsTheFilesLeftMarkedInThePickList) {
  const std::string one = bytes(1000, 1), two = bytes(3000, 2), three = bytes(129, 3);
  writeFile("up/one.txt", one);
  writeFile("up/two.txt", two);
  writeFile("up/three.txt", three);
  settings.UP = "up";
  type("b");       // Ymodem batch
  type("*.TXT\t"); // and the pick list: one.txt, three.txt, two.txt
  press(scan::kDown);
  type("\r"); // three.txt stays home
  pressEsc();
  type("k"); // for " Strike any key..."
  transfer::TransferResult received{};
  run([&] { EXPECT_TRUE(frontEnd.commandKey(KeyCode::extended(scan::kAltT))); },
      [&](Peer &p) {
        p.engine.selectProtocol(ProtocolCode::YmodemBatch, transfer::Direction::Receive);
        received = p.engine.receiveFiles("*");
      });

  EXPECT_EQ(received, transfer::TransferResult::Done);
  EXPECT_EQ(farFile("one.txt"), one);
  EXPECT_EQ(farFile("two.txt"), two);
  EXPECT_FALSE(fs::exists(far.str() + "/three.txt"));
  EXPECT_EQ(engine.bytesSent, 4000);
  const std::string logText = readFile("QK.LOG");
  EXPECT_NE(logText.find("BYMODM TX: one.txt"), std::string::npos) << logText;
  EXPECT_NE(logText.find("BYMODM TX: two.txt"), std::string::npos) << logText;
  EXPECT_EQ(logText.find("three.txt"), std::string::npos) << logText;
  EXPECT_EQ(console.pendingKeys(), 0u) << "the last key answered \" Strike any key...\"";
  EXPECT_EQ(windows.depth(), 0);
  EXPECT_EQ(fs::path(dosFs.currentDirectory()), fs::path(home.str()));
}

TEST_F(FrontEndPair, AltRTakesABatchIntoTheDownloadDirectory) {
  const std::string data = bytes(2500, 7);
  std::ofstream(far.str() + "/GIFT.BIN", std::ios::binary) << data;
  fs::create_directories(home.str() + "/down");
  settings.TP = "down";
  type("y");  // there is room enough
  type("s");  // SEAlink: the sender names the files
  type("\r"); // begin
  type("k");
  transfer::TransferResult sent{};
  run([&] { EXPECT_TRUE(frontEnd.commandKey(KeyCode::extended(scan::kAltR))); },
      [&](Peer &p) {
        p.engine.selectProtocol(ProtocolCode::Sealink, transfer::Direction::Send);
        transfer::TransferList list;
        list.files.push_back({"GIFT.BIN", 1});
        sent = p.engine.sendFiles(list);
      });

  EXPECT_EQ(sent, transfer::TransferResult::Done);
  EXPECT_EQ(readFile("down/GIFT.BIN"), data);
  EXPECT_EQ(engine.bytesReceived, 2500);
  EXPECT_NE(readFile("QK.LOG").find("SEALNK RX: GIFT.BIN"), std::string::npos);
  EXPECT_EQ(fs::path(dosFs.currentDirectory()), fs::path(home.str()));
}

// A script sent by the far end: a plain file in a download directory of its own, refused in the
// home directory the program works in (where Alt-3 would find it). Where the program works is
// noted before Alt-R changes into the download directory.
TEST_F(FrontEndPair, AltRRefusesAScriptOnlyWhereTheProgramLooksScriptsUp) {
  std::ofstream(far.str() + "/LOGON.SCR") << "SEND \"planted\"\r\n";
  fs::create_directories(home.str() + "/down");
  for (const char *download : {"down", ""}) {
    SCOPED_TRACE(download);
    settings.TP = download;
    type("y");
    type("s");
    type("\r");
    type("k");
    transfer::TransferResult sent{};
    run([&] { EXPECT_TRUE(frontEnd.commandKey(KeyCode::extended(scan::kAltR))); },
        [&](Peer &p) {
          p.engine.selectProtocol(ProtocolCode::Sealink, transfer::Direction::Send);
          transfer::TransferList list;
          list.files.push_back({"LOGON.SCR", 1});
          sent = p.engine.sendFiles(list);
        });
    const bool own = *download != '\0';
    EXPECT_EQ(sent, own ? transfer::TransferResult::Done : transfer::TransferResult::Canceled);
    EXPECT_EQ(fs::exists(home.str() + "/down/LOGON.SCR"), own);
    EXPECT_FALSE(fs::exists(home.str() + "/LOGON.SCR"));
    fs::remove(home.str() + "/down/LOGON.SCR");
  }
}

} // namespace
} // namespace front_end_test
