// The serial driver on a real pseudo-terminal: a socat pty pair is the cable, the driver holds one
// end through TtyLine and the test plays the remote on the other. Real clock; a missing socat
// skips. What is checked is what the remote sees byte for byte: the modem initialisation, the
// high-water XOFF and the XON after reading down, mark parity, and a received XOFF holding output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/services.h"
#include "core/settings.h"
#include "platform/posix/posix_dos_fs.h"
#include "platform/posix/real_clock.h"
#include "platform/posix/tty_line.h"
#include "serial/modem.h"
#include "serial/serial_port.h"
#include "tests/core/temp_dir.h"

namespace {

namespace fs = std::filesystem;

bool haveSocat() {
  return std::system("command -v socat >/dev/null 2>&1") == 0;
}

// socat in the background, stopped by the process id the shell reported for it.
class Socat {
public:
  explicit Socat(const fs::path &dir) : dir_(dir) {
    const std::string script = "cd '" + dir.string() +
                               "' && (exec socat pty,raw,echo=0,link=a pty,raw,echo=0,link=b) "
                               ">log 2>&1 & echo $! >'" +
                               (dir / "pid").string() + "'; cd '" + dir.string() +
                               "' && for i in $(seq 300); do [ -e a ] && [ -e b ] && exit 0; "
                               "sleep 0.02; done; exit 1";
    started_ = std::system(script.c_str()) == 0;
    std::ifstream(dir / "pid") >> pid_;
  }
  ~Socat() {
    if (pid_ > 0)
      std::system(("kill " + std::to_string(pid_) + " 2>/dev/null").c_str());
  }
  bool started() const { return started_ && pid_ > 0; }

private:
  fs::path dir_;
  int pid_ = 0;
  bool started_ = false;
};

class SerialPortPeerTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!haveSocat())
      GTEST_SKIP() << "socat is not installed";
    dir = temp.path();
    socat = std::make_unique<Socat>(dir);
    ASSERT_TRUE(socat->started());
    std::string error;
    remote = platform::TtyLine::open((dir / "b").string(), error);
    ASSERT_TRUE(remote) << error;
    services.addWaitable(remote.get());
    port = std::make_unique<serial::SerialPort>(
        services, settings, nullptr, [this](int, std::string &error) {
          return std::unique_ptr<platform::Line>(
              platform::TtyLine::open((dir / "a").string(), error));
        });
  }
  void TearDown() override {
    port.reset();
    if (remote)
      services.removeWaitable(remote.get());
    remote.reset();
    socat.reset();
  }

  // Waits (blocking, on the real clock) until done() holds; the limit only stops a fault from
  // hanging the run.
  bool waitUntil(const std::function<bool()> &done) {
    return services.waitFor(clock.nowMs() + 20000, done);
  }
  void remoteSends(const std::string &bytes) {
    size_t off = 0;
    while (off < bytes.size()) {
      long n =
          remote->write(reinterpret_cast<const uint8_t *>(bytes.data()) + off, bytes.size() - off);
      ASSERT_GE(n, 0);
      off += size_t(n);
      if (off < bytes.size())
        services.delayMs(1);
    }
  }
  void collect() {
    uint8_t buf[4096];
    long n;
    while ((n = remote->read(buf, sizeof buf)) > 0)
      got.append(reinterpret_cast<char *>(buf), n);
  }
  // Collects what the remote receives until it holds at least n bytes.
  std::string remoteReceives(size_t n) {
    waitUntil([&] {
      collect();
      return got.size() >= n;
    });
    return got;
  }

  platform::RealClock clock;
  platform::PosixDosFs fs;
  core::Services services{clock, fs, nullptr};
  core::Settings settings;
  TempDir temp; // removed after the members below it, socat's links with it
  fs::path dir;
  std::unique_ptr<Socat> socat;
  std::unique_ptr<platform::TtyLine> remote;
  std::unique_ptr<serial::SerialPort> port;
  std::string got;
};

TEST_F(SerialPortPeerTest, RemoteReceivesTheModemInitialisationExactly) {
  ASSERT_TRUE(port->open(1, 2400, 1, 8, platform::kParityNone));
  serial::Modem modem(services, settings, *port, nullptr, nullptr);
  modem.sendCommand(settings.MI);
  const std::string expected = "AT V1 Q0 E0 X1 S0=0 S2=43\r";
  EXPECT_EQ(remoteReceives(expected.size()), expected);
}

TEST_F(SerialPortPeerTest, HighWaterXoffAndXonOnARealPty) {
  ASSERT_TRUE(port->open(1, 38400, 1, 8, platform::kParityNone));
  remoteSends(std::string(4097, 'x'));
  ASSERT_TRUE(waitUntil([&] { return port->rxCount() == 4097; }));
  EXPECT_EQ(remoteReceives(1), "\x13");
  while (port->rxCount() > 1047)
    ASSERT_TRUE(port->pollByte());
  EXPECT_EQ(remoteReceives(2), "\x13\x11");
  while (port->pollByte()) {
  }
  // A byte sent after everything else shows that nothing more came in between.
  port->sendByte('.');
  EXPECT_EQ(remoteReceives(3), "\x13\x11.");
}

TEST_F(SerialPortPeerTest, MarkParityBothWays) {
  ASSERT_TRUE(port->open(1, 9600, 1, 8, platform::kParityMark));
  port->sendByte('A');
  EXPECT_EQ(remoteReceives(1), "\xC1");
  remoteSends("\xC1");
  std::optional<uint8_t> b;
  ASSERT_TRUE(waitUntil([&] { return bool(b = port->pollByte()); }));
  EXPECT_EQ(*b, 'A');
}

TEST_F(SerialPortPeerTest, ReceivedXoffHoldsOutputUntilTheNextByte) {
  ASSERT_TRUE(port->open(1, 9600, 1, 8, platform::kParityNone));
  port->setXonXoff(true);
  remoteSends("\x13");
  ASSERT_TRUE(waitUntil([&] { return port->txHeld; }));
  port->sendByte('a');
  services.delayMs(50);
  EXPECT_EQ(port->txCount(), 1) << "held in the ring, not given to the line";
  remoteSends("r");
  ASSERT_TRUE(waitUntil([&] { return !port->txHeld; }));
  EXPECT_EQ(remoteReceives(1), "a");
  EXPECT_EQ(port->rxCount(), 0) << "the byte that resumed sending is not kept";
}

} // namespace
