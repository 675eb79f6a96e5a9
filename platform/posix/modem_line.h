// The built-in modem: a Hayes-style AT command interpreter whose "telephone line" is TCP and
// whose calls speak telnet. In command mode the program's bytes are AT commands (echoed with E1)
// and the results come back as bytes to read, as a real modem sends them; online, bytes pass
// through the telnet codec both ways. All sockets are non-blocking and gathered in one epoll
// descriptor, so a wait that polls it wakes for any of them (including a connect completing).
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/socket.h>

#include "platform/clock.h"
#include "platform/line.h"
#include "platform/posix/unique_fd.h"
#include "platform/telnet_codec.h"

namespace platform {

struct ListenAddress {
  std::string host = "127.0.0.1"; // loopback unless the user names an address
  int port = 0;                   // 0: any free port (tests)
};

class ModemLine : public Line {
public:
  // Result codes: the numeric form (V0) is the code; the verbal form is its text. A connection
  // reports "CONNECT 19200/ARQ" (code 18): a TCP call is error-corrected, and the default
  // result-code table maps that text to 19200 bit/s, a speed that re-programs no port.
  enum Result {
    kOk = 0,
    kConnect = 1,
    kRing = 2,
    kNoCarrier = 3,
    kError = 4,
    kNoDialTone = 6,
    kBusy = 7,
    kNoAnswer = 8,
    kConnectArq19200 = 18,
  };
  // Longest command line taken; a longer one answers "ERROR" when its CR comes.
  static constexpr size_t kMaxCommandLine = 255;
  // Received bytes held for the program before reading from the socket stops, and bytes held for
  // the socket before write takes no more (TCP then holds the rest, so nothing is lost).
  static constexpr size_t kRxCap = 64 * 1024;
  static constexpr size_t kTxCap = 64 * 1024;
  static constexpr int64_t kRingIntervalMs = 6000;

  // A modem that dials out only, or also answers on listen. Null with error set when the listen
  // address cannot be used.
  static std::unique_ptr<ModemLine> open(Clock &clock, std::optional<ListenAddress> listen,
                                         std::string &error);
  // A modem whose call was placed by an earlier program and handed over across an exec: fd is
  // the call's connected socket, telnetState what handOver() returned there (empty: the options
  // are taken as not negotiated). The modem is online at once and says no result. When fd is not
  // a connected stream socket the modem starts without a call and notice says why; null only
  // when the modem itself cannot start (error set).
  static std::unique_ptr<ModemLine> adopt(Clock &clock, std::optional<ListenAddress> listen,
                                          int fd, const std::string &telnetState,
                                          std::string &notice, std::string &error);
  ~ModemLine() override;
  ModemLine(const ModemLine &) = delete;
  ModemLine &operator=(const ModemLine &) = delete;

  long read(uint8_t *buf, size_t max) override;
  long write(const uint8_t *buf, size_t len) override;
  bool writable() override;

  // One descriptor: the epoll set of the listen socket and the call. It turns readable when a
  // caller arrives, a dial completes, call data arrives, or queued output can move on; service()
  // then does the work. There is no separate output descriptor: room for write() appears after a
  // service.
  void pollFds(std::vector<int> &out) const override;
  bool inputPending() const override;
  // The next ring, the end of a dial's S7 wait, or the end of the guard time after "+++".
  int64_t nextEventMs() const override;
  void service() override;

  bool setSpeed(long) override { return true; }
  bool setFormat(int dataBits, int parity, int stopBits) override;
  void setDtr(bool on) override;
  void setRts(bool) override {}
  // Online: the telnet BREAK command. In command mode: nothing.
  void sendBreak(int ms) override;
  bool carrier() override;
  bool cts() override { return true; }

  std::string name() const override;
  bool isModem() const override { return true; }
  bool pacedBySpeed() const override { return false; }
  // The call's rate as the kernel's TCP sees it: the congestion window over the smoothed round
  // trip, what the connection carries a second once a transfer keeps it full; at most
  // kMaxMeasuredCps, and 0 without a call or a round-trip sample.
  long measuredCps() const override;
  static constexpr long kMaxMeasuredCps = 10000000;
  // Bytes a second with cwnd segments of mss bytes sent each round trip of rttUs microseconds,
  // at most kMaxMeasuredCps; 0 without a round trip.
  static long windowRate(uint64_t cwnd, uint64_t mss, uint64_t rttUs);
  int descriptor() const override;
  // Sends what is queued (giving up when the socket takes nothing for kHandOverMs) and returns
  // the call's telnet state; empty without a call.
  std::string handOver() override;
  static constexpr int kHandOverMs = 2000;
  void flush(int idleMs) override;

  // The port the listen socket is bound to (the chosen one when 0 was asked), or 0. The modem
  // listens only while it has no call and is on the hook.
  int listenPort() const { return listenPort_; }
  bool listening() const { return listenFd_.valid(); }
  // The numeric address of the last caller that rang (kept after the call, for its log lines).
  std::string peerAddress() const override { return callerAddress_; }
  bool online() const { return online_; }
  // The call's telnet runs binary in both directions (8-bit data passes unchanged).
  bool binary() const { return telnet_ && telnet_->sendsBinary() && telnet_->receivesBinary(); }
  int sRegister(int n) const { return regs_.at(n); }
  // Memory the modem holds for the program and for the socket.
  size_t bufferedBytes() const { return rx_.capacity() + tx_.capacity(); }

private:
  enum class Call { None, Dialing, Ringing, Connected };
  struct Address {
    sockaddr_storage addr;
    socklen_t len;
  };

  ModemLine(Clock &clock, UniqueFd epollFd);

  // Everything time or the sockets may have changed, then the epoll interests to match.
  void update();
  void rearm();
  void watch(int fd, uint32_t events);

  // Command mode.
  void commandByte(uint8_t b);
  void runCommandLine(const std::string &line);
  bool runCommand(const std::string &cmd, size_t &i, bool &stop);
  void result(Result r);
  void say(const std::string &text);
  void resetRegisters();

  // Calls.
  void dial(const std::string &dialString);
  void connectNext();
  void checkDial();
  void acceptCallers();
  bool startListening(std::string &error);
  void stopListening();
  void ring();
  void answer();
  void connected(TelnetCodec::Role role);
  // abort: the connection is reset rather than closed, so that what the kernel still holds for a
  // remote that reads nothing is dropped and the remote sees the end at once.
  void hangUp(bool abort = false);
  void endCall(Result r, bool abort = false);
  void pumpCall();
  bool flushTx();
  void onlineBytes(const uint8_t *buf, size_t n);

  Clock &clock_;
  UniqueFd epollFd_;
  std::optional<ListenAddress> listenAt_;
  UniqueFd listenFd_;
  int listenPort_ = 0;
  std::string callerAddress_;
  std::string listenName_;
  std::vector<std::pair<int, uint32_t>> watched_;

  Call call_ = Call::None;
  UniqueFd sock_;
  bool online_ = false;
  bool offHook_ = false; // ATH1: busy to callers
  bool dtr_ = true;      // dropped: no call is answered
  std::optional<TelnetCodec> telnet_;
  std::vector<Address> addresses_;
  size_t nextAddress_ = 0;
  int lastDialError_ = 0;
  int64_t dialDeadlineMs_ = 0;
  int64_t nextRingMs_ = 0;

  std::string rx_; // for the program, from rxHead_
  size_t rxHead_ = 0;
  std::string tx_; // for the socket, from txHead_
  size_t txHead_ = 0;

  std::string line_; // the command line being typed
  bool lineOverflow_ = false;
  std::string lastLine_; // for A/
  bool echo_ = true, verbose_ = true, quiet_ = false;
  std::array<int, 100> regs_{};

  // "+++": how many escape characters in a row, when the last byte from the program came, and
  // when the guard time after the third one ends.
  int plusCount_ = 0;
  int64_t lastByteMs_ = 0;
  int64_t escapeAtMs_ = 0;
};

} // namespace platform
