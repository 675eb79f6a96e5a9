// The serial driver on a fake line and the virtual clock: flow control both ways, parity in
// software, the speed table and the non-Hayes strings, the 30-second escapes, and a port that
// cannot be opened or whose line fails.
#include <gtest/gtest.h>

#include <ostream>

#include "tests/serial/port_fixture.h"

namespace {

using platform::kParityEven;
using platform::kParityMark;
using platform::kParityNone;

class SerialPortTest : public PortFixture {};

TEST_F(SerialPortTest, HighWaterSendsOneXoffPerMarkAndOneXonWhenReadDown) {
  openPort();
  remoteSends(std::string(4096, 'x'));
  EXPECT_EQ(remoteReceives(), "") << "4096 unread bytes are not above the mark";
  remoteSends("y");
  EXPECT_EQ(remoteReceives(), "\x13");
  EXPECT_TRUE(port.xoffSent);
  EXPECT_EQ(port.rxHighWater, 5120);

  // A remote that goes on regardless is told again past 5120, not before.
  remoteSends(std::string(1023, 'z'));
  EXPECT_EQ(remoteReceives(), "");
  remoteSends("z");
  EXPECT_EQ(remoteReceives(), "\x13");

  // Reading down: the XON comes once, when fewer than 1048 bytes remain.
  while (port.rxCount() > 1048)
    ASSERT_TRUE(port.pollByte());
  EXPECT_EQ(remoteReceives(), "");
  ASSERT_TRUE(port.pollByte());
  EXPECT_EQ(port.rxCount(), 1047);
  EXPECT_EQ(remoteReceives(), "\x11");
  EXPECT_EQ(portReceives().size(), 1047u);
  EXPECT_EQ(remoteReceives(), "") << "no second XON";
  EXPECT_EQ(port.rxHighWater, 4096);
}

// The built-in modem: the flood waits in TCP and no Ctrl-S or Ctrl-Q is ever mixed into what the
// remote receives as typed data.
TEST_F(SerialPortTest, BuiltInModemIsNeverSentXoffOrXon) {
  pair.paced = false;
  pair.modem = true;
  openPort();
  remoteSends(std::string(7000, 'a') + "END");
  EXPECT_EQ(remoteReceives(), "");
  EXPECT_EQ(port.rxCount(), serial::SerialPort::kRxSize - 1);
  EXPECT_FALSE(port.xoffSent);
  std::string got = portReceives();
  EXPECT_EQ(got.size(), 7003u);
  EXPECT_EQ(got.substr(got.size() - 3), "END");
  EXPECT_EQ(remoteReceives(), "");
}

TEST_F(SerialPortTest, FullRingLeavesTheRestOnTheLine) {
  openPort();
  remoteSends(std::string(7000, 'a') + "END");
  services.serviceAll();
  EXPECT_EQ(port.rxCount(), serial::SerialPort::kRxSize - 1);
  // Nothing is lost: what did not fit is read as the ring empties.
  std::string got = portReceives();
  EXPECT_EQ(got.size(), 7003u);
  EXPECT_EQ(got.substr(got.size() - 3), "END");
}

// Bytes taken and given back (the rest of a Zmodem start's header, for the receiving program)
// are read again first and in order, before what arrived since, also where the ring wraps.
TEST_F(SerialPortTest, BytesGivenBackAreReadAgainFirst) {
  openPort();
  std::string sent;
  for (int i = 0; i < 9000; ++i)
    sent += char('a' + i % 26);
  remoteSends(sent.substr(0, 6000));
  services.serviceAll();
  std::string got;
  uint8_t buf[700];
  size_t n;
  for (int turn = 0; (n = port.pollBytes(buf, sizeof buf)) > 0; ++turn) {
    const size_t keep = (n + 1) / 2;
    got.append(reinterpret_cast<char *>(buf), keep);
    port.unpollBytes(buf + keep, n - keep);
    if (turn == 5)
      remoteSends(sent.substr(6000));
  }
  EXPECT_EQ(got, sent);

  // With the ring full again, what would not fit is lost, never written over what is there.
  remoteSends(std::string(7000, 'x') + "END");
  services.serviceAll();
  ASSERT_EQ(port.pollBytes(buf, 10), 10u);
  services.serviceAll();
  port.unpollBytes(reinterpret_cast<const uint8_t *>("0123456789"), 10);
  EXPECT_EQ(port.rxCount(), serial::SerialPort::kRxSize - 1);
  got = portReceives();
  EXPECT_EQ(got.find_first_not_of('x'), got.size() - 3);
}

struct XoffCase {
  bool honoured;
  std::string storedAfterXoff; // what pollByte delivers once "\x13" then "r" have arrived
  bool heldAfterXoff;
};

// Named in test listings instead of as a byte dump.
void PrintTo(const XoffCase &c, std::ostream *os) { *os << (c.honoured ? "XOFF honoured" : "XOFF ignored"); }

class ReceivedXoffTest : public PortFixture, public ::testing::WithParamInterface<XoffCase> {};

TEST_P(ReceivedXoffTest, PausesSendingOnlyWhenHonoured) {
  const XoffCase &c = GetParam();
  openPort();
  port.setXonXoff(c.honoured);
  remoteSends("\x13");
  services.serviceAll();
  EXPECT_EQ(port.txHeld, c.heldAfterXoff);
  port.sendByte('a');
  EXPECT_EQ(remoteReceives(), c.heldAfterXoff ? "" : "a");
  // Whatever comes next resumes sending and, while held, is dropped.
  remoteSends("r");
  services.serviceAll();
  EXPECT_FALSE(port.txHeld);
  if (c.heldAfterXoff) {
    EXPECT_EQ(remoteReceives(), "a");
  }
  EXPECT_EQ(portReceives(), c.storedAfterXoff);
}

INSTANTIATE_TEST_SUITE_P(Xoff, ReceivedXoffTest,
                         ::testing::Values(XoffCase{false, "\x13r", false},
                                           XoffCase{true, "", true}));

TEST_F(SerialPortTest, XoffHoldIsLiftedByAKeyOrAfterThirtySeconds) {
  for (bool key : {true, false}) {
    SCOPED_TRACE(key ? "key" : "30 s");
    openPort();
    services.hooks.keyHit = [key] { return key; };
    port.setXonXoff(true);
    remoteSends("\x13");
    services.serviceAll();
    port.sendByte('a');
    int64_t start = clock.nowMs();
    while (port.txHeld)
      port.pollByte();
    EXPECT_EQ(clock.nowMs() - start, key ? 10 : 30000);
    // The release restarts the transmitter with a NUL.
    EXPECT_EQ(remoteReceives(), std::string("a\0", 2));
  }
}

TEST_F(SerialPortTest, CtsHoldsSendingOnlyWithCtsFlowControl) {
  for (const char *cs : {"TRUE", "FALSE"}) {
    SCOPED_TRACE(cs);
    settings.CS = cs;
    openPort();
    pair.setCts(0, false);
    services.serviceAll();
    port.sendByte('c');
    bool flow = core::isTrue(settings.CS);
    EXPECT_EQ(remoteReceives(), flow ? "" : "c");
    pair.setCts(0, true);
    EXPECT_EQ(remoteReceives(), flow ? "c" : "");
    EXPECT_FALSE(port.ctsHeld);
  }
}

struct ParityCase {
  int dataBits, parity;
  const char *stripWord; // SR
  uint8_t wireOfA;       // what 'A' becomes on the line
  uint8_t deliveredOfC1; // what a received C1h becomes
  int lineDataBits, lineParity;
};

// Named in test listings instead of as a byte dump.
void PrintTo(const ParityCase &c, std::ostream *os) { *os << c.dataBits << " data bits, parity " << c.parity; }

class ParityTest : public PortFixture, public ::testing::WithParamInterface<ParityCase> {};

TEST_P(ParityTest, BitSevenBothWays) {
  const ParityCase &c = GetParam();
  settings.SR = c.stripWord;
  openPort(2400, c.dataBits, c.parity);
  port.sendByte('A');
  EXPECT_EQ(remoteReceives(), std::string(1, char(c.wireOfA)));
  remoteSends("\xC1");
  EXPECT_EQ(portReceives(), std::string(1, char(c.deliveredOfC1)));
  FakeLinePair::Control line = pair.control(0);
  EXPECT_EQ(line.dataBits, c.lineDataBits);
  EXPECT_EQ(line.parity, c.lineParity);
}

INSTANTIATE_TEST_SUITE_P(
    Parity, ParityTest,
    ::testing::Values(ParityCase{8, kParityMark, "FALSE", 0xC1, 0x41, 8, kParityNone},
                      ParityCase{7, kParityMark, "FALSE", 0xC1, 0x41, 8, kParityNone},
                      ParityCase{8, kParityNone, "FALSE", 0x41, 0xC1, 8, kParityNone},
                      ParityCase{8, kParityNone, "TRUE", 0x41, 0x41, 8, kParityNone},
                      ParityCase{7, kParityEven, "FALSE", 0x41, 0xC1, 7, kParityEven}));

struct SpeedCase {
  long portBps;
  long programmed;
  const char *text;
  int stringSlot;
};

// Named in test listings instead of as a byte dump.
void PrintTo(const SpeedCase &c, std::ostream *os) { *os << c.portBps << " bit/s"; }

class SpeedTest : public PortFixture, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(SpeedTest, ProgramsTheTableRateAndSendsItsSpeedString) {
  const SpeedCase &c = GetParam();
  for (int slot = 0; slot < core::Settings::kSpeedSlots; ++slot)
    settings.speedCommand[slot] = "SPEED" + std::to_string(slot) + "|";
  openPort(c.portBps == 2400 ? 9600 : 2400);
  port.configure(c.portBps, c.portBps, 1, 8, kParityNone);
  EXPECT_EQ(pair.control(0).speed, c.programmed);
  EXPECT_EQ(status.state.speedText, c.text);
  EXPECT_EQ(remoteReceives(), "SPEED" + std::to_string(c.stringSlot) + "\r");
  // The same speed again sends nothing.
  port.configure(c.portBps, c.portBps, 1, 8, kParityNone);
  EXPECT_EQ(remoteReceives(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Speeds, SpeedTest,
    ::testing::Values(SpeedCase{300, 300, "  300", 0}, SpeedCase{600, 1200, "  600", 2},
                      SpeedCase{2400, 2400, " 2400", 3}, SpeedCase{38400, 38400, "38400", 7},
                      SpeedCase{57600, 1200, "57600", 2}, SpeedCase{115200, 115200, "115k ", 8}));

TEST_F(SerialPortTest, DataFormatStringsAreChosenBySlot) {
  for (int slot = 0; slot < core::Settings::kDataFormats; ++slot)
    settings.dataFormat[slot] = "FORMAT" + std::to_string(slot) + "|";
  openPort(2400, 8, kParityNone); // slot 4
  // Each string goes out in the format in force before it: the last one still with mark parity.
  auto marked = [](std::string text) {
    for (char &c : text)
      c = char(c | 0x80);
    return text;
  };
  struct {
    int dataBits, parity;
    std::string sent;
  } steps[] = {
      {7, kParityEven, "FORMAT1\r"},
      {7, kParityEven, ""},
      {8, kParityMark, "FORMAT7\r"},
      {8, kParityNone, marked("FORMAT4\r")},
  };
  for (const auto &s : steps) {
    port.configure(2400, 2400, 1, s.dataBits, s.parity);
    EXPECT_EQ(remoteReceives(), s.sent) << s.dataBits << " bits, parity " << s.parity;
  }
}

TEST_F(SerialPortTest, FullTransmitRingOnAStalledLineGivesUpAfterThirtySeconds) {
  openPort();
  pair.setCapacity(1, 0); // the remote never reads
  for (int i = 0; i < serial::SerialPort::kTxSize - 1; ++i)
    port.sendByte('q');
  EXPECT_EQ(port.txCount(), serial::SerialPort::kTxSize - 1);
  int64_t start = clock.nowMs();
  port.sendByte('!');
  EXPECT_EQ(clock.nowMs() - start, 30000);
  EXPECT_EQ(port.txCount(), 1) << "the stuck bytes are discarded, the new one queued";
}

TEST_F(SerialPortTest, DrainOnALineThatNeverTakesGivesUpAfterThirtySeconds) {
  openPort();
  pair.setCapacity(1, 0);
  port.sendText("stuck");
  int64_t start = clock.nowMs();
  port.drainOutput();
  EXPECT_EQ(port.txCount(), 0);
  EXPECT_EQ(clock.nowMs() - start, 30000);
}

// A socket or pty whose reader has stopped: a full ring waits on it for a moment, once; while it
// still takes nothing later bytes and drains do not wait at all; once it moves again a new stall
// is waited for afresh.
TEST_F(SerialPortTest, StalledSocketOrPtyHoldsSendingOnlyAMoment) {
  pair.paced = false;
  openPort();
  pair.setCapacity(1, 0);
  auto fillRing = [&] {
    while (port.txCount() < serial::SerialPort::kTxSize - 1)
      port.sendByte('q');
  };
  fillRing();
  int64_t start = clock.nowMs();
  port.sendByte('!');
  int64_t waited = clock.nowMs() - start;
  EXPECT_GT(waited, 0);
  EXPECT_LE(waited, 1000);
  EXPECT_EQ(port.txCount(), 1) << "the stuck bytes are discarded, the new one queued";

  fillRing();
  start = clock.nowMs();
  port.sendByte('!');
  port.sendText("typed on");
  EXPECT_EQ(port.txCount(), 9);
  EXPECT_FALSE(port.drainOutput());
  EXPECT_EQ(port.txCount(), 0);
  services.serviceAll();
  fillRing();
  port.sendByte('!');
  EXPECT_EQ(clock.nowMs(), start) << "the line is known to be stuck";

  pair.setCapacity(1, 1 << 20);
  port.sendText("moving");
  EXPECT_TRUE(port.drainOutput());
  EXPECT_EQ(remoteReceives(), "!moving");
  pair.setCapacity(1, 0);
  fillRing();
  start = clock.nowMs();
  port.sendByte('!');
  EXPECT_GT(clock.nowMs(), start) << "a new stall is waited for again";
}

TEST_F(SerialPortTest, CarrierDipIsConfirmedOverFiftyMilliseconds) {
  openPort();
  EXPECT_TRUE(port.carrierPresent());
  pair.setCarrier(0, false);
  int64_t start = clock.nowMs();
  EXPECT_FALSE(port.carrierPresent());
  EXPECT_EQ(clock.nowMs() - start, 50);
  start = clock.nowMs();
  EXPECT_FALSE(port.carrierPresent()) << "once down, no more retries";
  EXPECT_EQ(clock.nowMs(), start);
}

TEST_F(SerialPortTest, ClosedForAChildTheHeldLineKeepsItsCarrier) {
  openPort();
  port.close(); // a child runs; the call is not over
  EXPECT_TRUE(port.carrierPresent());
  pair.setCarrier(0, false);
  EXPECT_FALSE(port.carrierPresent());
  port.release();
  pair.setCarrier(0, true);
  EXPECT_FALSE(port.carrierPresent()) << "a released line is gone";
}

TEST_F(SerialPortTest, ALineThatOpensWithANoticeIsUsedAndTheNoticeShown) {
  serial::SerialPort noted(services, settings, &status, [this](int, std::string &error) {
    error = "the handed-over call is not a connected socket";
    return pair.open(0);
  });
  EXPECT_TRUE(noted.open(1, 2400, 1, 8, kParityNone));
  EXPECT_NE(printed.find("the handed-over call is not a connected socket"), std::string::npos)
      << printed;
  EXPECT_TRUE(noted.online());
}

TEST_F(SerialPortTest, PortThatCannotBeOpenedGoesOnOffline) {
  serial::SerialPort offline(services, settings, &status, [](int port, std::string &error) {
    error = "QKCOM" + std::to_string(port) + " is not set";
    return std::unique_ptr<platform::Line>();
  });
  EXPECT_FALSE(offline.open(3, 2400, 1, 8, kParityNone));
  EXPECT_NE(printed.find("COM3"), std::string::npos) << printed;
  EXPECT_NE(printed.find("QKCOM3 is not set"), std::string::npos) << printed;
  EXPECT_FALSE(offline.carrierPresent());
  offline.sendText("dropped");
  offline.drainOutput();
  EXPECT_FALSE(offline.pollByte());
  EXPECT_EQ(offline.txCount(), 0);
}

TEST_F(SerialPortTest, FailedLineTurnsThePortOffline) {
  openPort();
  port.sendText("abc");
  pair.fail(0);
  EXPECT_FALSE(port.pollByte());
  EXPECT_FALSE(port.online());
  EXPECT_FALSE(port.carrierPresent());
  port.sendText("more"); // dropped, no crash
  port.drainOutput();
}

TEST_F(SerialPortTest, ReopeningTheSamePortKeepsItsLine) {
  openPort();
  platform::Line *line = port.line();
  port.close();
  ASSERT_TRUE(port.open(1, 2400, 1, 8, kParityNone));
  EXPECT_EQ(port.line(), line);
  port.release();
  EXPECT_EQ(port.line(), nullptr);
}

TEST_F(SerialPortTest, BreakAndDtrReachTheLine) {
  openPort();
  settings.BL = 300;
  port.sendBreak();
  port.dropDtr();
  port.raiseDtr();
  std::vector<std::string> events = pair.control(0).events;
  std::vector<std::string> tail(events.end() - 5, events.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"break 300", "dtr 0", "rts 0", "dtr 1", "rts 1"}));
}

// The block operations move a stretch at a time; nothing may be lost or reordered at the
// ring's wrap or at the switch between the byte and block forms.
TEST_F(SerialPortTest, BlocksGoThroughUnchanged) {
  openPort();
  std::string block;
  for (int i = 0; i < 100000; ++i)
    block += char((i * 7) & 0xFF);
  port.sendBytes(reinterpret_cast<const uint8_t *>(block.data()), 3000);
  port.sendText(block.substr(3000, 1));
  port.sendBytes(reinterpret_cast<const uint8_t *>(block.data()) + 3001, block.size() - 3001);
  port.drainOutput();
  EXPECT_EQ(remoteReceives(), block);

  remoteSends(block);
  std::string got;
  uint8_t buf[5000];
  size_t n;
  while ((n = port.pollBytes(buf, sizeof buf)) > 0)
    got.append(reinterpret_cast<char *>(buf), n);
  EXPECT_EQ(got, block);
}

} // namespace
