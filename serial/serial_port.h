// The serial driver: one port, its receive ring (6144 bytes) and transmit ring (1280 bytes), the
// XON/XOFF and CTS holds, the high-water XOFF, mark parity and bit-7 stripping done in software,
// carrier detection, DTR/RTS and BREAK. What was the UART interrupt handler is service(), which
// moves bytes between the platform::Line and the rings; every wait of the Program calls it, because
// the port is registered with core::Services as a waitable. Single-threaded: no locks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/line.h"
#include "platform/waitable.h"

namespace core {
class Services;
struct Settings;
} // namespace core
namespace screen {
class Screen;
class StatusLine;
class Window;
} // namespace screen

namespace serial {

// Makes the line of a port (1-4). Null with a message naming the port's line when it cannot; a
// line with a message is opened with something the user should hear of (the message is shown).
using LineFactory = std::function<std::unique_ptr<platform::Line>(int port, std::string &error)>;

class SerialPort : public platform::Waitable {
public:
  static constexpr int kRxSize = 6144;
  static constexpr int kTxSize = 1280;
  static constexpr int kRxHighWater = 4096;
  static constexpr int kRxLowWater = 1048;
  static constexpr int kHoldPollLimit = 2999; // 10 ms polls, about 30 s

  SerialPort(core::Services &services, const core::Settings &settings, screen::StatusLine *status,
             LineFactory factory);
  ~SerialPort() override;
  SerialPort(const SerialPort &) = delete;
  SerialPort &operator=(const SerialPort &) = delete;

  // For the BREAK window; optional (no window without them).
  screen::Screen *screen = nullptr;
  screen::Window *windows = nullptr;
  // Sends a modem string ("|" CR, "~" pause): the Modem fills this in so that the non-Hayes
  // format and speed strings go out as modem strings. Without it they are sent with "|" as CR.
  std::function<void(const std::string &)> sendModemString;

  // Open port 1-4 with the given line settings (connection speed = port speed): empty both rings,
  // clear xoffSent, program the line, purge output. A port that cannot be opened is reported
  // ("Cannot open COMn: ...") and the driver goes on offline: carrier false, sends dropped.
  // Reopening the port that is already held keeps its line (a call or DTR is not lost).
  bool open(int port, long portBps, int stopBits, int dataBits, int parity);
  // Stop servicing the line. The line itself stays held for a reopen of the same port; release()
  // gives it up for good.
  void close();
  void release();
  bool isOpen() const { return open_; }
  bool online() const { return open_ && line_ != nullptr; }
  const std::string &openError() const { return openError_; }
  platform::Line *line() { return line_.get(); }
  int port() const { return port_; }

  void configure(long portBps, long connectBps, int stopBits, int dataBits, int parity);

  // Queues one byte. With the ring full it waits for the line; a line that has taken nothing for
  // its limit (see drainOutput) loses what is queued instead, so no later byte waits on it again.
  void sendByte(uint8_t byte);
  // sendByte for each byte, copied into the ring a stretch at a time (blocks, relays).
  void sendBytes(const uint8_t *data, size_t len);
  void sendText(const std::string &text);
  // One received byte (bit 7 stripped when asked), or nothing. Never waits.
  std::optional<uint8_t> pollByte();
  // Up to max received bytes at once, as that many pollByte calls would give them (one status
  // tick); 0 when none is waiting. Never waits.
  size_t pollBytes(uint8_t *buf, size_t max);
  // Gives back bytes pollBytes took and nobody used: they are read again first, before what
  // has arrived since (bytes beyond the ring's room are lost).
  void unpollBytes(const uint8_t *buf, size_t n);
  int rxCount() const;
  int txCount() const;
  void purgeInput();
  void purgeOutput();
  // Waits until the line has taken everything queued. False when it took nothing for its limit
  // (30 s on a device held to its speed, a second on a socket or pty) and what was queued was
  // dropped.
  bool drainOutput();
  void drainAndPurge();
  // DCD, with short dips ignored. While the port is closed for a child the held line's carrier
  // is reported as it is.
  bool carrierPresent();
  // FC: carrier loss is never acted on; callers test this before carrierPresent().
  bool carrierForced() const;
  void dropDtr();
  void raiseDtr();
  void setRts(bool on);
  void setDtrRts(bool on); // shutdown: both lines, no waits
  void sendBreak();
  void setXonXoff(bool on) { xonXoffEnabled = on; }
  void sendXoff();
  void sendXonIfHeld();
  void serviceTransmitHold();
  void releaseTransmitHold();

  // Waitable: the line's descriptors while the receive ring has room, its output descriptors
  // while queued bytes wait for it; service() is the interrupt handler's work.
  void pollFds(std::vector<int> &out) const override;
  bool inputPending() const override;
  int64_t nextEventMs() const override;
  void service() override;

  // The driver state, named as the design names it.
  bool txBusy = false;
  bool txHeld = false;
  bool ctsHeld = false;
  int holdPolls = 0;
  bool xonXoffEnabled = false;
  bool xoffSent = false;
  int rxHighWater = kRxHighWater;
  bool setBit7 = false;
  bool stripBit7 = false;
  bool carrierWasUp = false;
  long portBps = 1200;
  long connectBps = 1200;
  int stopBits = 1, dataBits = 8, parity = platform::kParityNone;
  uint16_t rxHead = 0, rxTail = 0, txHead = 0, txTail = 0;
  // Bytes of the current connection, zeroed by Modem::connected.
  uint64_t bytesSent = 0, bytesReceived = 0;

private:
  core::Services &services_;
  const core::Settings &settings_;
  screen::StatusLine *status_;
  LineFactory factory_;
  std::unique_ptr<platform::Line> line_;
  bool open_ = false;
  bool registered_ = false;
  int port_ = 0;
  std::string openError_;
  int lastSlot_ = -1;    // data-format slot whose string was sent last
  long lastPortBps_ = 0; // port speed whose string was sent last
  bool lastCts_ = true;
  int pendingControl_ = -1; // an XON or XOFF the line refused, sent before anything else
  uint8_t rx_[kRxSize + 16]{};
  uint8_t tx_[kTxSize + 16]{};

  void serviceCts();
  void receive();
  void idlePoll(); // a poll that found nothing: XON owed, the transmit hold, the idle tick
  void transmit();
  void releaseHold(); // step 7 of the handler: lift the hold, restart the transmitter
  bool writeControl(uint8_t byte);
  void lineFailed();
  void waitMs(int ms, const std::function<bool()> &done = {});
  void sendModem(const std::string &text);
  void queueXoff();
  void noteStall(); // the line refused queued bytes
  bool stalledTooLong() const;

  int64_t stalledSinceMs_ = -1; // when the line began refusing, with nothing taken since
};

} // namespace serial
