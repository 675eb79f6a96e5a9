// The built-in modem on real loopback sockets. Its own time (guard time, rings, S7) runs on the
// virtual clock and moves only by advance(); the sockets are waited for with a real poll, bounded
// by a generous limit so that a fault fails the test instead of hanging it.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/posix/modem_line.h"
#include "platform/posix/real_clock.h"
#include "platform/posix/telnet.h"
#include "tests/support/virtual_clock.h"

namespace {

using namespace std::string_literals;
using platform::ListenAddress;
using platform::ModemLine;
using platform::TelnetCodec;
using platform::TelnetListener;
using platform::TelnetStream;
using platform::Waitable;

std::string allBytes() {
  std::string s;
  for (int i = 0; i < 256; ++i)
    s += char(i);
  return s;
}

// The far end of a call, with what it has received so far.
struct Peer {
  std::unique_ptr<TelnetStream> stream;
  std::string got;
  void take() { got += stream->take(); }
};

// Hands a waitable to the real clock without its virtual-clock moments.
class RealWaitOnly : public Waitable {
public:
  explicit RealWaitOnly(Waitable &w) : w_(w) {}
  void pollFds(std::vector<int> &out) const override { w_.pollFds(out); }
  bool inputPending() const override { return w_.inputPending(); }
  void service() override { w_.service(); }

private:
  Waitable &w_;
};

class ModemTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string error;
    modem = ModemLine::open(clock, ListenAddress{}, error);
    ASSERT_TRUE(modem) << error;
    listener = TelnetListener::open(ListenAddress{}, error);
    ASSERT_TRUE(listener) << error;
  }

  void type(const std::string &s) {
    size_t off = 0;
    while (off < s.size()) {
      long n = modem->write(reinterpret_cast<const uint8_t *>(s.data()) + off, s.size() - off);
      ASSERT_GE(n, 0);
      off += size_t(n);
      if (n == 0)
        pumpOnce();
    }
  }

  void drain() {
    uint8_t buf[8192];
    long n;
    while ((n = modem->read(buf, sizeof buf)) > 0)
      got.append(reinterpret_cast<char *>(buf), n);
  }

  // What the modem has given the program since the last call.
  std::string output() {
    drain();
    std::string s = std::move(got);
    got.clear();
    return s;
  }

  void pumpOnce() {
    std::vector<Waitable *> w;
    RealWaitOnly m(*modem);
    w.push_back(&m);
    std::vector<std::unique_ptr<RealWaitOnly>> more;
    for (ModemLine *node : nodes) {
      more.push_back(std::make_unique<RealWaitOnly>(*node));
      w.push_back(more.back().get());
    }
    w.push_back(listener.get());
    for (Peer *p : peers)
      w.push_back(p->stream.get());
    real.wait(real.nowMs() + 1000, w);
    for (Peer *p : peers)
      p->take();
    drain();
  }

  // Runs the sockets until done() holds.
  template <class Pred> void until(Pred done, const char *what) {
    const int64_t limit = real.nowMs() + 15000;
    drain();
    while (!done()) {
      ASSERT_LT(real.nowMs(), limit) << "stalled waiting for " << what;
      pumpOnce();
    }
  }

  bool gotText(const std::string &text) {
    drain();
    return got.find(text) != std::string::npos;
  }

  // Dials the test listener and takes the call there; the telnet options are settled after.
  void dialListener(Peer &far) {
    type("ATE0\r");
    EXPECT_EQ(output(), "ATE0\r\r\nOK\r\n");
    type("ATDT localhost:" + std::to_string(listener->port()) + "\r");
    until([&] { return (far.stream = listener->accept(TelnetCodec::Role::Answered)) != nullptr; },
          "the call to arrive");
    peers.push_back(&far);
    far.stream->start();
    until([&] { return gotText("CONNECT"); }, "CONNECT");
    EXPECT_EQ(output(), "\r\nCONNECT 19200/ARQ\r\n");
    until(
        [&] {
          return modem->binary() && far.stream->codec().sendsBinary() &&
                 far.stream->codec().receivesBinary();
        },
        "binary both ways");
  }

  VirtualClock clock;
  platform::RealClock real;
  std::unique_ptr<ModemLine> modem;
  std::unique_ptr<TelnetListener> listener;
  std::vector<Peer *> peers;
  std::vector<ModemLine *> nodes; // more modems on the same port
  std::string got;
};

TEST_F(ModemTest, CommandsAnswerAsAModemDoes) {
  struct Case {
    const char *what;
    std::string typed;
    std::string answer;
  };
  const std::string ok = "\r\nOK\r\n", error = "\r\nERROR\r\n";
  const Case cases[] = {
      {"echo and verbal result", "AT\r", "AT\r" + ok},
      {"echo off", "ATE0\rAT\r", "ATE0\r" + ok + ok},
      {"numeric results", "ATE0V0\rAT\rATE5\r", "ATE0V0\r0\r0\r4\r"},
      {"quiet", "ATE0Q1\rAT\rATY\r", "ATE0Q1\r"},
      {"lower case, spaces, several commands", "at e0 x4 m1 l2 &c1 &d2 v1\r",
       "at e0 x4 m1 l2 &c1 &d2 v1\r" + ok},
      {"the program's own init string", "AT V1 Q0 E0 X1 S0=0 S2=43\r",
       "AT V1 Q0 E0 X1 S0=0 S2=43\r" + ok},
      {"S registers read back", "ATE0\rATS7=30S7?\r", "ATE0\r" + ok + "\r\n030\r\n" + ok},
      {"default S registers", "ATE0\rATS2?S12?S7?\r",
       "ATE0\r" + ok + "\r\n043\r\n\r\n050\r\n\r\n050\r\n" + ok},
      {"unknown command", "ATE0\rATY\r", "ATE0\r" + ok + error},
      {"out of range", "ATE0\rATE2\rATS100=1\rATS7=256\rATX5\r",
       "ATE0\r" + ok + error + error + error + error},
      {"noise before AT", "ATE0\rxyzAT\r", "ATE0\r" + ok + ok},
      {"a line without AT is ignored", "ATE0\rhello\r", "ATE0\r" + ok},
      {"backspace edits the line", "ATE0\rATE9\b0\r", "ATE0\r" + ok + ok},
      {"A/ repeats the last line", "ATE0\rATS7=12\rA/", "ATE0\r" + ok + ok + ok},
      {"&F restores echo", "ATE0\rAT&F\rAT\r", "ATE0\r" + ok + ok + "AT\r" + ok},
      {"Z resets, and answers in the restored form", "ATE0V0\rATZ\rAT\r",
       "ATE0V0\r0\r" + ok + "AT\r" + ok},
      {"ATO without a call", "ATE0\rATO\r", "ATE0\r" + ok + error},
      {"ATA without a caller", "ATE0\rATA\r", "ATE0\r" + ok + "\r\nNO CARRIER\r\n"},
      {"dial without a target", "ATE0\rATDT\r", "ATE0\r" + ok + error},
      {"a telephone number", "ATE0\rATDT 555-1234\r", "ATE0\r" + ok + "\r\nNO DIAL TONE\r\n"},
      {"a bad port", "ATE0\rATDT localhost:99999\r", "ATE0\r" + ok + error},
      {"an overlong line", "ATE0\rAT" + std::string(10000, 'E') + "\r", "ATE0\r" + ok + error},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string e;
    modem = ModemLine::open(clock, std::nullopt, e);
    type(c.typed);
    EXPECT_EQ(output(), c.answer);
  }
}

TEST_F(ModemTest, DialledCallCarriesEveryByteBothWays) {
  Peer far;
  dialListener(far);
  EXPECT_TRUE(modem->carrier());
  EXPECT_GE(modem->descriptor(), 0);
  EXPECT_TRUE(modem->online());

  const std::string bytes = allBytes() + allBytes();
  far.stream->send(bytes);
  until([&] { return got.size() >= bytes.size(); }, "the remote's bytes");
  EXPECT_EQ(output(), bytes);

  type(bytes);
  until([&] { return far.got.size() >= bytes.size(); }, "the program's bytes");
  EXPECT_EQ(far.got, bytes);

  // The remote hangs up.
  far.stream->close();
  peers.clear();
  until([&] { return gotText("NO CARRIER"); }, "NO CARRIER");
  EXPECT_EQ(output(), "\r\nNO CARRIER\r\n");
  EXPECT_FALSE(modem->carrier());
  EXPECT_EQ(modem->descriptor(), -1);
}

TEST_F(ModemTest, DialFailuresGiveTheirResults) {
  type("ATE0\r");
  output();
  type("ATDT 127.0.0.1:" + std::to_string(platform::unusedLoopbackPort()) + "\r");
  until([&] { return gotText("\r\n"); }, "the dial result");
  EXPECT_EQ(output(), "\r\nBUSY\r\n");

  // A listener whose queue is full never answers: the dial gives up after S7 seconds.
  std::string error;
  auto full = TelnetListener::open(ListenAddress{}, error, 0);
  ASSERT_TRUE(full) << error;
  std::vector<std::unique_ptr<ModemLine>> fillers;
  for (int i = 0; i < 3; ++i) {
    fillers.push_back(ModemLine::open(clock, std::nullopt, error));
    std::string dial = "ATDT127.0.0.1:" + std::to_string(full->port()) + "\r";
    fillers.back()->write(reinterpret_cast<const uint8_t *>(dial.data()), dial.size());
  }
  type("ATS7=20\r");
  EXPECT_EQ(output(), "\r\nOK\r\n");
  type("ATDT127.0.0.1:" + std::to_string(full->port()) + "\r");
  modem->service();
  EXPECT_EQ(modem->nextEventMs(), clock.nowMs() + 20000);
  clock.advance(19999);
  modem->service();
  EXPECT_EQ(output(), "");
  EXPECT_FALSE(modem->carrier());
  clock.advance(1);
  modem->service();
  EXPECT_EQ(output(), "\r\nNO ANSWER\r\n");

  // A key typed while dialing abandons the dial.
  type("ATDT127.0.0.1:" + std::to_string(full->port()) + "\r");
  type("A");
  EXPECT_EQ(output(), "\r\nNO CARRIER\r\n");
}

TEST_F(ModemTest, EscapeNeedsTheGuardTimeOnBothSides) {
  struct Case {
    const char *what;
    int64_t silenceBefore;
    const char *after; // typed once half the guard time has passed; null for nothing
    bool escapes;
  };
  const Case cases[] = {
      {"silence both sides", 1000, nullptr, true},
      {"too little silence before", 999, nullptr, false},
      {"a byte after the pluses", 1000, "x", false},
      {"a fourth plus", 1000, "+", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Peer far;
    peers.clear();
    std::string error;
    modem = ModemLine::open(clock, ListenAddress{}, error);
    ASSERT_TRUE(modem) << error;
    dialListener(far);
    clock.advance(c.silenceBefore);
    type("+++");
    clock.advance(500);
    if (c.after)
      type(c.after);
    clock.advance(499);
    modem->service();
    EXPECT_EQ(output(), "");
    clock.advance(1);
    modem->service();
    EXPECT_EQ(output(), c.escapes ? "\r\nOK\r\n" : "");
    EXPECT_EQ(modem->online(), !c.escapes);
    EXPECT_TRUE(modem->carrier());
    // The pluses reach the remote, as a modem sends them on.
    until([&] { return far.got.size() >= 3; }, "the pluses");
    EXPECT_EQ(far.got.substr(0, 3), "+++");
  }
}

TEST_F(ModemTest, CommandModeHoldsTheCallUntilATH) {
  Peer far;
  dialListener(far);
  clock.advance(1000);
  type("+++");
  clock.advance(1000);
  modem->service();
  EXPECT_EQ(output(), "\r\nOK\r\n");

  // Back online, data flows again.
  type("ATO\r");
  EXPECT_EQ(output(), "\r\nCONNECT 19200/ARQ\r\n");
  far.stream->send("hello");
  until([&] { return gotText("hello"); }, "data after ATO");
  output();

  clock.advance(1000);
  type("+++");
  clock.advance(1000);
  modem->service();
  EXPECT_EQ(output(), "\r\nOK\r\n");
  type("ATH\r");
  EXPECT_EQ(output(), "\r\nOK\r\n");
  EXPECT_FALSE(modem->carrier());
  until([&] { return far.stream->closed(); }, "the remote to see the close");
}

TEST_F(ModemTest, DroppingDtrHangsUp) {
  Peer far;
  dialListener(far);
  modem->setDtr(true);
  EXPECT_TRUE(modem->carrier());
  modem->setDtr(false);
  EXPECT_EQ(output(), "\r\nNO CARRIER\r\n");
  EXPECT_FALSE(modem->carrier());
  until([&] { return far.stream->closed(); }, "the remote to see the close");
}

// The remote has stopped reading and everything between is full: dropping DTR still ends the call
// at once, and the remote learns of it without reading the backlog first.
TEST_F(ModemTest, DroppingDtrEndsACallWhoseRemoteReadsNothing) {
  Peer far;
  dialListener(far);
  far.stream->pause(true);
  const std::string chunk(256 * 1024, 'x');
  for (size_t offered = 0; modem->writable(); offered += chunk.size()) {
    ASSERT_LT(offered, 64u * 1024 * 1024) << "the kernel buffers never filled";
    ASSERT_GE(modem->write(reinterpret_cast<const uint8_t *>(chunk.data()), chunk.size()), 0);
  }
  modem->setDtr(false);
  EXPECT_EQ(output(), "\r\nNO CARRIER\r\n");
  EXPECT_FALSE(modem->carrier());
  std::vector<int> fds;
  far.stream->pause(false); // for its descriptor; nothing is read from it
  far.stream->pollFds(fds);
  ASSERT_FALSE(fds.empty());
  pollfd p{fds[0], POLLRDHUP, 0};
  ASSERT_EQ(poll(&p, 1, 10000), 1) << "the remote still sees the call up";
  EXPECT_NE(p.revents & (POLLHUP | POLLERR | POLLRDHUP), 0);
}

// The rate a call is measured at: TCP's window over its round trip, within the ceiling.
TEST(ModemRateTest, WindowOverRoundTrip) {
  struct Case {
    uint64_t cwnd, mss, rttUs;
    long cps;
  };
  const Case cases[] = {
      {10, 1448, 50000, 289600},                           // ten segments across a continent
      {1, 536, 1000000, 536},                              // one small segment a second
      {10, 65483, 30, ModemLine::kMaxMeasuredCps},         // loopback
      {10, 1448, 0, 0},                                    // no round trip seen yet
      {4000000000u, 65535, 1, ModemLine::kMaxMeasuredCps}, // nonsense from the kernel
  };
  for (const Case &c : cases)
    EXPECT_EQ(ModemLine::windowRate(c.cwnd, c.mss, c.rttUs), c.cps) << c.cwnd << " " << c.rttUs;
}

TEST_F(ModemTest, CallerRingsUntilAnswered) {
  type("ATE0\r");
  output();
  std::string error;
  Peer caller;
  caller.stream =
      TelnetStream::connect("127.0.0.1", modem->listenPort(), TelnetCodec::Role::Dialled, error);
  ASSERT_TRUE(caller.stream) << error;
  peers.push_back(&caller);
  until([&] { return gotText("RING"); }, "the first ring");
  EXPECT_EQ(output(), "\r\nRING\r\n");
  EXPECT_FALSE(modem->carrier());
  EXPECT_EQ(modem->nextEventMs(), clock.nowMs() + ModemLine::kRingIntervalMs);
  clock.advance(ModemLine::kRingIntervalMs);
  modem->service();
  EXPECT_EQ(output(), "\r\nRING\r\n");
  EXPECT_EQ(modem->sRegister(1), 2);

  // A second caller while this one rings is refused: the modem no longer listens.
  EXPECT_FALSE(modem->listening());
  EXPECT_FALSE(
      TelnetStream::connect("127.0.0.1", modem->listenPort(), TelnetCodec::Role::Dialled, error));
  EXPECT_EQ(modem->peerAddress(), "127.0.0.1");
  EXPECT_EQ(modem->measuredCps(), 0); // ringing: no call to measure

  type("ATA\r");
  EXPECT_EQ(output(), "\r\nCONNECT 19200/ARQ\r\n");
  EXPECT_TRUE(modem->carrier());
  caller.stream->start();
  until([&] { return caller.stream->codec().remoteEchoes(); }, "WILL ECHO from the answering side");
  until(
      [&] {
        return caller.stream->codec().sendsBinary() && caller.stream->codec().receivesBinary();
      },
      "binary both ways");

  caller.stream->send("hi\r");
  until([&] { return gotText("hi\r"); }, "the caller's text");
  type("Welcome\r\n");
  until([&] { return caller.got.find("Welcome\r\n") != std::string::npos; }, "our text");
  // The answered call has a round trip behind it: its rate is measured, within the ceiling.
  EXPECT_GT(modem->measuredCps(), 0);
  EXPECT_LE(modem->measuredCps(), ModemLine::kMaxMeasuredCps);
}

TEST_F(ModemTest, AutoAnswerAfterS0RingsAndAGivenUpCallStopsRinging) {
  type("ATE0S0=2\r");
  EXPECT_EQ(output(), "ATE0S0=2\r\r\nOK\r\n");
  std::string error;
  Peer caller;
  caller.stream =
      TelnetStream::connect("127.0.0.1", modem->listenPort(), TelnetCodec::Role::Dialled, error);
  ASSERT_TRUE(caller.stream) << error;
  peers.push_back(&caller);
  until([&] { return gotText("RING"); }, "the first ring");
  EXPECT_EQ(output(), "\r\nRING\r\n");
  clock.advance(ModemLine::kRingIntervalMs);
  modem->service();
  EXPECT_EQ(output(), "\r\nRING\r\n\r\nCONNECT 19200/ARQ\r\n");
  EXPECT_TRUE(modem->carrier());
  modem->setDtr(false);
  output();

  // While DTR is down the next caller waits unanswered; DTR up, he rings.
  Peer quitter;
  quitter.stream =
      TelnetStream::connect("127.0.0.1", modem->listenPort(), TelnetCodec::Role::Dialled, error);
  ASSERT_TRUE(quitter.stream) << error;
  pumpOnce();
  EXPECT_EQ(output(), "");
  modem->setDtr(true);
  until([&] { return gotText("RING"); }, "the ring");
  EXPECT_EQ(output(), "\r\nRING\r\n");
  quitter.stream->close();
  until([&] { return modem->nextEventMs() == platform::kNever; }, "ringing to stop");
  clock.advance(ModemLine::kRingIntervalMs);
  modem->service();
  EXPECT_EQ(output(), "");
}

// Nodes on one port: each caller reaches a node that is free, a caller finding every node busy
// is refused, and a node listens again once its call is over.
TEST_F(ModemTest, NodesOnOnePortShareTheCallersAndRefuseOneTooMany) {
  std::string error;
  std::unique_ptr<ModemLine> node2 =
      ModemLine::open(clock, ListenAddress{"127.0.0.1", modem->listenPort()}, error);
  ASSERT_TRUE(node2) << error;
  nodes.push_back(node2.get());
  for (ModemLine *m : {modem.get(), node2.get()}) {
    const std::string answer = "ATE0S0=1\r";
    m->write(reinterpret_cast<const uint8_t *>(answer.data()), answer.size());
  }
  output();
  auto call = [&](Peer &p) {
    p.stream =
        TelnetStream::connect("127.0.0.1", modem->listenPort(), TelnetCodec::Role::Dialled, error);
    return p.stream != nullptr;
  };
  auto online = [&] { return int(modem->carrier()) + int(node2->carrier()); };
  Peer first, second;
  ASSERT_TRUE(call(first)) << error;
  peers.push_back(&first);
  until([&] { return online() == 1; }, "the first caller answered");
  ASSERT_TRUE(call(second)) << error;
  peers.push_back(&second);
  until([&] { return online() == 2; }, "the second caller answered by the other node");
  EXPECT_EQ(node2->peerAddress(), "127.0.0.1");
  Peer third;
  EXPECT_FALSE(call(third)) << "a third caller reached a busy node";

  ModemLine *freed = modem->carrier() && modem->peerAddress() == "127.0.0.1" ? modem.get() : nullptr;
  ASSERT_TRUE(freed);
  freed->setDtr(false);
  freed->setDtr(true);
  until([&] { return freed->listening(); }, "the freed node to listen again");
  Peer fourth;
  ASSERT_TRUE(call(fourth)) << error;
  peers.push_back(&fourth);
  until([&] { return online() == 2; }, "the fourth caller answered");
  nodes.clear();
}

// What is queued when the call ends goes out whole before the line drops (a goodbye screen),
// to a caller that reads at his own pace on his own side.
TEST_F(ModemTest, WhatIsQueuedIsSentBeforeTheHangUp) {
  type("ATE0S0=1\r");
  output();
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(uint16_t(modem->listenPort()));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to), 0);
  std::string received;
  std::thread reader([&] {
    char buf[4096];
    for (;;) {
      ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0)
        break;
      received.append(buf, size_t(n));
      usleep(200); // slower than the program writes
    }
  });
  until([&] { return modem->carrier(); }, "the answer");
  std::string goodbye;
  for (int i = 0; goodbye.size() < 3 * ModemLine::kTxCap; ++i)
    goodbye += "Goodbye, line " + std::to_string(i) + "\n"; // no CR: it would travel as CR NUL
  goodbye += "END";
  type(goodbye);
  modem->flush(ModemLine::kHandOverMs);
  modem->setDtr(false);
  reader.join();
  ::close(fd);
  EXPECT_NE(received.find(goodbye), std::string::npos) << received.size() << " bytes arrived";

}

TEST_F(ModemTest, NothingIsLostWhenEitherSideStopsReading) {
  Peer far;
  dialListener(far);
  std::string big;
  for (int i = 0; i < 1024 * 1024; ++i)
    big += char((i * 7 + i / 251) & 0xFF);

  // The remote sends 1 MB while the program reads nothing: the modem stops taking it in.
  far.stream->send(big);
  for (int i = 0; i < 50; ++i)
    modem->service();
  std::vector<uint8_t> first(big.size());
  long held = modem->read(first.data(), first.size());
  EXPECT_LE(size_t(held), ModemLine::kRxCap + 4096); // the rest waits in TCP
  got.assign(reinterpret_cast<char *>(first.data()), size_t(held));
  until([&] { return got.size() >= big.size(); }, "the megabyte");
  EXPECT_TRUE(output() == big);

  // The remote reads nothing: once the kernel's buffers are full (their size depends on the
  // machine, so keep offering until then) write takes less; everything it took arrives once the
  // remote reads again.
  far.stream->pause(true);
  const std::string chunk = big.substr(0, 256 * 1024);
  std::string taken;
  bool refused = false;
  while (taken.size() < 64u * 1024 * 1024) {
    long n = modem->write(reinterpret_cast<const uint8_t *>(chunk.data()), chunk.size());
    ASSERT_GE(n, 0);
    taken.append(chunk, 0, size_t(n));
    if (size_t(n) < chunk.size()) {
      refused = true;
      break;
    }
  }
  EXPECT_TRUE(refused);
  EXPECT_FALSE(modem->writable());
  far.stream->pause(false);
  until([&] { return far.got.size() >= taken.size(); }, "what was taken, at the remote");
  EXPECT_TRUE(far.got == taken);
}

// A remote that never pauses while the program reads a little at a time, always behind: what the
// modem holds stays within its caps however much passes, and every byte arrives in order.
TEST_F(ModemTest, EndlessStreamReadSlowlyKeepsTheBufferBounded) {
  Peer far;
  dialListener(far);
  std::string big;
  for (int i = 0; i < 8 * 1024 * 1024; ++i)
    big += char((i * 7 + i / 251) & 0xFF);
  far.stream->send(big);
  RealWaitOnly m(*modem);
  std::vector<Waitable *> w{&m, far.stream.get()};
  std::string received;
  uint8_t buf[1000];
  const int64_t limit = real.nowMs() + 30000;
  while (received.size() < big.size()) {
    ASSERT_LT(real.nowMs(), limit) << "stalled at " << received.size();
    far.stream->service();
    long n = modem->read(buf, sizeof buf);
    ASSERT_GE(n, 0);
    received.append(reinterpret_cast<char *>(buf), size_t(n));
    if (n == 0)
      real.wait(real.nowMs() + 1000, w);
  }
  EXPECT_TRUE(received == big);
  EXPECT_LE(modem->bufferedBytes(), 4 * (ModemLine::kRxCap + ModemLine::kTxCap));
}

// The door runner's exec: the socket stays open in the next program, which takes the call over
// with the telnet options as they were, says no CONNECT again, and carries every byte both ways.
TEST_F(ModemTest, HandedOverCallGoesOnInTheNextProgram) {
  Peer far;
  dialListener(far);
  const std::string before = "before the door" + allBytes();
  type(before);
  const std::string state = modem->handOver();
  EXPECT_EQ(state.substr(0, 4), "D1"s + "0" + "1") << state; // binary, no echo of ours, SGA
  int kept = dup(modem->descriptor());
  ASSERT_GE(kept, 0);
  modem.reset(); // what exec does to the old program; its copy of the socket goes with it

  std::string notice, error;
  modem = ModemLine::adopt(clock, std::nullopt, kept, state, notice, error);
  ASSERT_TRUE(modem) << error;
  EXPECT_EQ(notice, "");
  EXPECT_TRUE(modem->online());
  EXPECT_TRUE(modem->carrier());
  EXPECT_TRUE(modem->binary());

  const std::string after = allBytes();
  type(after);
  until([&] { return far.got.size() >= before.size() + after.size(); }, "both halves");
  EXPECT_EQ(far.got, before + after);
  far.stream->send(allBytes());
  until([&] { return got.size() >= 256; }, "the remote's bytes");
  EXPECT_EQ(output(), allBytes()); // and no result code

  far.stream->close();
  peers.clear();
  until([&] { return gotText("NO CARRIER"); }, "NO CARRIER");
}

} // namespace
