// The serial driver. The rings and holds work as they did under the UART interrupt handler;
// service() plays the handler, reading what the line has and feeding it what the transmit ring
// holds. Writing to the line is batched: sendByte writes at once only when the transmitter is
// idle (txBusy clear), the rest of a burst goes out on the next service, like the transmit-empty
// interrupt that followed each byte.
#include "serial/serial_port.h"

#include <algorithm>
#include <cstring>

#include "core/services.h"
#include "core/settings.h"
#include "screen/screen.h"
#include "screen/status_line.h"
#include "screen/window.h"
#include "serial/speed_table.h"

namespace serial {

namespace {
constexpr int kEscapeWaits = 3000; // 10 ms waits, about 30 s
// How long a line may take nothing of what is queued before that is dropped. A device held to its
// speed keeps the design's 30 s; a socket or pty that takes nothing for a second has a reader
// that has stopped, and the keyboard must not wait on it.
constexpr int64_t kPacedStallMs = 30000;
constexpr int64_t kUnpacedStallMs = 1000;
// A hostile remote may stream without end: purgeInput drops at most this many ring-fulls that
// the line already holds, so it cannot be kept busy forever.
constexpr int kPurgeRounds = 64;
} // namespace

SerialPort::SerialPort(core::Services &services, const core::Settings &settings,
                       screen::StatusLine *status, LineFactory factory)
    : services_(services), settings_(settings), status_(status), factory_(std::move(factory)) {}

SerialPort::~SerialPort() {
  release();
}

bool SerialPort::open(int port, long bps, int stop, int data, int par) {
  if (open_)
    close();
  if (line_ && port != port_)
    line_.reset();
  port_ = port;
  openError_.clear();
  if (!line_) {
    std::string error;
    if (factory_)
      line_ = factory_(port, error);
    if (line_ && !error.empty())
      services_.reportError(error);
    if (!line_) {
      openError_ = "Cannot open COM" + std::to_string(port) + ": " +
                   (error.empty() ? std::string("no line for this port") : error) +
                   "; going on off line";
      services_.reportError(openError_);
    }
  }
  open_ = true;
  if (!registered_) {
    services_.addWaitable(this);
    registered_ = true;
  }
  rxHead = rxTail = txHead = txTail = 0;
  xoffSent = false;
  rxHighWater = kRxHighWater;
  pendingControl_ = -1;
  txBusy = txHeld = ctsHeld = false;
  holdPolls = 0;
  carrierWasUp = false;
  stalledSinceMs_ = -1;
  configure(bps, bps, stop, data, par);
  purgeOutput();
  return line_ != nullptr;
}

void SerialPort::close() {
  if (!open_)
    return;
  if (line_)
    transmit(); // what the line takes now; a closed port sends nothing more
  open_ = false;
  if (registered_) {
    services_.removeWaitable(this);
    registered_ = false;
  }
}

void SerialPort::release() {
  close();
  line_.reset();
}

void SerialPort::sendModem(const std::string &text) {
  if (text.empty())
    return;
  if (sendModemString) {
    sendModemString(text);
    return;
  }
  for (char c : text) {
    if (c == '|') {
      sendByte(13);
    } else if (c == '~') {
      drainOutput();
      waitMs(settings_.TL);
    } else {
      sendByte(static_cast<uint8_t>(c));
    }
  }
}

void SerialPort::configure(long bps, long connect, int stop, int data, int par) {
  connectBps = connect;
  SpeedCode code = speedCodeFor(bps);
  if (status_)
    status_->state.speedText = speedText(bps);
  // Both strings go out at the old speed, before the line changes.
  int slot = (data - 7) * 4 + par;
  if (slot >= 0 && slot < core::Settings::kDataFormats && slot != lastSlot_) {
    lastSlot_ = slot;
    sendModem(settings_.dataFormat[slot]);
  }
  if (bps != lastPortBps_) {
    lastPortBps_ = bps;
    sendModem(settings_.speedCommand[code.stringSlot]);
  }
  portBps = bps;
  stopBits = stop;
  dataBits = data;
  parity = par;
  setBit7 = stripBit7 = par == platform::kParityMark;
  if (settings_.stripBit7())
    stripBit7 = true;
  drainOutput();
  holdPolls = 0;
  txHeld = ctsHeld = false;
  if (line_) {
    line_->setSpeed(programmedBps(code));
    // Mark parity is ours: the line then carries 8 bits without parity.
    if (par == platform::kParityMark)
      line_->setFormat(8, platform::kParityNone, stop == 2 ? 2 : 1);
    else
      line_->setFormat(data == 7 ? 7 : 8, par >= 0 && par <= 2 ? par : 0, stop == 2 ? 2 : 1);
    line_->setDtr(true);
    line_->setRts(true);
    lastCts_ = line_->cts();
  }
  waitMs(10);
}

// --- sending ---

void SerialPort::sendByte(uint8_t byte) {
  if (!online())
    return;
  auto nextOf = [](uint16_t i) { return static_cast<uint16_t>(i + 1 == kTxSize ? 0 : i + 1); };
  int waits = 0;
  while (nextOf(txHead) == txTail) {
    if (stalledTooLong()) {
      // The line has taken nothing for its limit: what is queued is stale and goes, and this
      // byte waits no longer than the first one did.
      txTail = txHead;
      txBusy = false;
      break;
    }
    waitMs(10, [&] { return nextOf(txHead) != txTail || !online() || stalledTooLong(); });
    if (!online())
      return;
    if (++waits == kEscapeWaits) {
      // Nobody has taken a byte for 30 s: give up the holds and what is queued.
      ctsHeld = txBusy = txHeld = false;
      holdPolls = 0;
      if (nextOf(txHead) == txTail)
        txTail = txHead;
    }
  }
  if (setBit7)
    byte |= 0x80;
  tx_[txHead] = byte;
  txHead = nextOf(txHead);
  ++bytesSent;
  if (!txBusy && !txHeld) {
    txBusy = true;
    transmit();
  }
}

void SerialPort::sendBytes(const uint8_t *data, size_t len) {
  while (len > 0 && online()) {
    size_t room = static_cast<size_t>(kTxSize - 1 - txCount());
    if (room == 0 && !txHeld) {
      transmit(); // what a transmit-empty interrupt would have done by now
      room = static_cast<size_t>(kTxSize - 1 - txCount());
    }
    if (room == 0) {
      sendByte(*data++); // waits for room as sendByte does
      --len;
      continue;
    }
    size_t n = std::min({len, room, static_cast<size_t>(kTxSize - txHead)});
    std::memcpy(tx_ + txHead, data, n);
    if (setBit7)
      for (size_t i = 0; i < n; ++i)
        tx_[txHead + i] |= 0x80;
    txHead = static_cast<uint16_t>((txHead + n) % kTxSize);
    bytesSent += n;
    data += n;
    len -= n;
    if (!txBusy && !txHeld) {
      txBusy = true;
      transmit();
    }
  }
}

void SerialPort::sendText(const std::string &text) {
  sendBytes(reinterpret_cast<const uint8_t *>(text.data()), text.size());
}

bool SerialPort::writeControl(uint8_t byte) {
  if (!line_)
    return false;
  long n = line_->write(&byte, 1);
  if (n == 1) {
    pendingControl_ = -1;
    return true;
  }
  if (n < 0)
    lineFailed();
  else
    pendingControl_ = byte;
  return false;
}

void SerialPort::transmit() {
  if (!line_)
    return;
  if (pendingControl_ >= 0 && !writeControl(static_cast<uint8_t>(pendingControl_))) {
    noteStall();
    return;
  }
  while (txHead != txTail && !txHeld) {
    size_t end = txHead > txTail ? txHead : kTxSize;
    size_t len = end - txTail;
    long n = line_->write(tx_ + txTail, len);
    if (n < 0) {
      lineFailed();
      return;
    }
    if (n == 0) {
      noteStall();
      return;
    }
    stalledSinceMs_ = -1;
    txTail = static_cast<uint16_t>((txTail + n) % kTxSize);
    if (static_cast<size_t>(n) < len)
      return; // the line is full; the rest waits for it
  }
  if (txHead == txTail) {
    txHead = txTail = 0; // an empty ring starts again at 0, so the next burst is one write
    // Emptied by dropping what was stuck: the stall lasts while the line still takes nothing,
    // so that the next bytes do not wait on it all over again.
    if (stalledSinceMs_ >= 0 && line_->writable())
      stalledSinceMs_ = -1;
  }
}

void SerialPort::noteStall() {
  if (stalledSinceMs_ < 0)
    stalledSinceMs_ = services_.clock().nowMs();
}

bool SerialPort::stalledTooLong() const {
  // A line that has room again is no longer stalled, however long it refused before.
  if (stalledSinceMs_ < 0 || txHeld || !line_ || line_->writable())
    return false;
  int64_t limit = line_->pacedBySpeed() ? kPacedStallMs : kUnpacedStallMs;
  return services_.clock().nowMs() - stalledSinceMs_ >= limit;
}

void SerialPort::lineFailed() {
  // The device or the other side is gone for good: off line from here, nothing queued is kept.
  line_.reset();
  txTail = txHead;
  txBusy = txHeld = ctsHeld = false;
  holdPolls = 0;
  pendingControl_ = -1;
  carrierWasUp = false;
  stalledSinceMs_ = -1;
}

// --- the interrupt handler's work ---

void SerialPort::releaseHold() {
  ctsHeld = false;
  holdPolls = 0;
  txHeld = false;
  stalledSinceMs_ = -1; // the time held was no stall of the line
  if (!txBusy && txHead != txTail) {
    txBusy = true;
    transmit();
  }
}

void SerialPort::serviceCts() {
  bool cts = line_->cts();
  if (cts == lastCts_)
    return;
  lastCts_ = cts;
  if (cts)
    releaseHold();
  else if (core::isTrue(settings_.CS))
    ctsHeld = txHeld = true;
}

void SerialPort::receive() {
  uint8_t buf[kRxSize];
  for (;;) {
    int room = kRxSize - 1 - rxCount();
    if (room <= 0 || !line_)
      return;
    long n = line_->read(buf, static_cast<size_t>(room));
    if (n < 0) {
      lineFailed();
      return;
    }
    if (n == 0)
      return;
    long stored = 0;
    if (!txHeld && !xonXoffEnabled) {
      long first = std::min<long>(n, kRxSize - rxHead);
      std::memcpy(rx_ + rxHead, buf, first);
      std::memcpy(rx_, buf + first, n - first);
      rxHead = static_cast<uint16_t>((rxHead + n) % kRxSize);
      stored = n;
    } else {
      for (long i = 0; i < n; ++i) {
        uint8_t b = buf[i];
        if (txHeld && !ctsHeld) {
          releaseHold(); // any byte after the XOFF resumes sending and is dropped
          continue;
        }
        if (xonXoffEnabled && b == static_cast<uint8_t>(settings_.XF)) {
          txHeld = true;
          continue;
        }
        rx_[rxHead] = b;
        rxHead = static_cast<uint16_t>(rxHead + 1 == kRxSize ? 0 : rxHead + 1);
        ++stored;
      }
    }
    bytesReceived += stored;
    if (n < room)
      return; // the line had no more
  }
}

void SerialPort::queueXoff() {
  writeControl(static_cast<uint8_t>(settings_.XF));
  xoffSent = true;
  txBusy = true;
}

void SerialPort::service() {
  if (!open_ || !line_)
    return;
  if (ctsHeld || core::isTrue(settings_.CS))
    serviceCts();
  receive();
  if (!line_)
    return;
  transmit();
  if (!line_)
    return;
  if (txHead == txTail || txHeld)
    txBusy = false;
  // The receive-side XOFF goes out whether or not XON/XOFF is honoured; each one raises the mark,
  // so a remote that ignores the first is told again 1024 bytes later. The built-in modem holds
  // back by not being read (TCP has its own flow control); there an XOFF would only reach the
  // remote as a typed Ctrl-S.
  while (line_ && !line_->isModem() && rxCount() > rxHighWater) {
    queueXoff();
    rxHighWater += 1024;
  }
}

void SerialPort::pollFds(std::vector<int> &out) const {
  if (!online())
    return;
  std::vector<int> in;
  if (rxCount() < kRxSize - 1)
    line_->pollFds(in);
  out.insert(out.end(), in.begin(), in.end());
  if ((txHead != txTail && !txHeld) || pendingControl_ >= 0) {
    // An output descriptor that is also the input one would wake the wait on input the full ring
    // cannot take, for ever; those are left out and nextEventMs looks again instead.
    std::vector<int> outFds;
    line_->pollOutFds(outFds);
    for (int fd : outFds)
      if (std::find(in.begin(), in.end(), fd) == in.end())
        out.push_back(fd);
  }
}

bool SerialPort::inputPending() const {
  if (!online())
    return false;
  if (rxCount() < kRxSize - 1 && line_->inputPending())
    return true;
  bool txWaiting = (txHead != txTail && !txHeld) || pendingControl_ >= 0;
  return txWaiting && line_->writable();
}

int64_t SerialPort::nextEventMs() const {
  if (!online())
    return platform::kNever;
  int64_t next = line_->nextEventMs();
  bool txWaiting = (txHead != txTail && !txHeld) || pendingControl_ >= 0;
  if (txWaiting && !line_->writable())
    next = std::min(next, services_.clock().nowMs() + (stalledTooLong() ? 1000 : 10));
  return next;
}

// --- receiving ---

int SerialPort::rxCount() const {
  int c = rxHead - rxTail;
  return c < 0 ? c + kRxSize : c;
}

int SerialPort::txCount() const {
  int c = txHead - txTail;
  return c < 0 ? c + kTxSize : c;
}

std::optional<uint8_t> SerialPort::pollByte() {
  if (!open_)
    return std::nullopt;
  if (rxHead == rxTail)
    service();
  if (rxHead != rxTail) {
    uint8_t b = rx_[rxTail];
    rxTail = static_cast<uint16_t>(rxTail + 1 == kRxSize ? 0 : rxTail + 1);
    if (stripBit7)
      b &= 0x7f;
    if (xoffSent && rxCount() < kRxLowWater)
      sendXonIfHeld();
    if (status_)
      status_->tick(true);
    return b;
  }
  idlePoll();
  return std::nullopt;
}

void SerialPort::idlePoll() {
  sendXonIfHeld();
  serviceTransmitHold();
  if (status_)
    status_->tick(false);
}

size_t SerialPort::pollBytes(uint8_t *buf, size_t max) {
  if (!open_ || max == 0)
    return 0;
  if (rxHead == rxTail)
    service();
  size_t n = std::min(static_cast<size_t>(rxCount()), max);
  if (n == 0) {
    idlePoll();
    return 0;
  }
  size_t first = std::min(n, static_cast<size_t>(kRxSize - rxTail));
  std::memcpy(buf, rx_ + rxTail, first);
  std::memcpy(buf + first, rx_, n - first);
  rxTail = static_cast<uint16_t>((rxTail + n) % kRxSize);
  if (stripBit7)
    for (size_t i = 0; i < n; ++i)
      buf[i] &= 0x7f;
  if (xoffSent && rxCount() < kRxLowWater)
    sendXonIfHeld();
  if (status_)
    status_->tick(true);
  return n;
}

void SerialPort::unpollBytes(const uint8_t *buf, size_t n) {
  if (!open_)
    return;
  n = std::min(n, static_cast<size_t>(kRxSize - 1 - rxCount()));
  for (size_t i = n; i-- > 0;) {
    rxTail = static_cast<uint16_t>((rxTail + kRxSize - 1) % kRxSize);
    rx_[rxTail] = buf[i];
  }
}

void SerialPort::purgeInput() {
  // What the line already holds had reached the ring on the PC: it goes too.
  for (int i = 0; i < kPurgeRounds && online(); ++i) {
    rxTail = rxHead;
    receive();
    if (rxHead == rxTail)
      break;
  }
  rxTail = rxHead;
  rxHighWater = kRxHighWater;
}

void SerialPort::purgeOutput() {
  while (ctsHeld && online())
    waitMs(5, [&] { return !ctsHeld; });
  txTail = txHead;
  holdPolls = 0;
  txBusy = txHeld = false;
}

bool SerialPort::drainOutput() {
  // A line that takes nothing for its limit (its reader gone quiet) loses what is queued.
  while (online() && txHead != txTail) {
    if (txHeld) {
      serviceTransmitHold();
      continue;
    }
    if (stalledTooLong()) {
      txTail = txHead;
      txBusy = false;
      return false;
    }
    waitMs(10, [&] { return txHead == txTail || txHeld || !online() || stalledTooLong(); });
  }
  return true;
}

void SerialPort::drainAndPurge() {
  drainOutput();
  purgeInput();
}

// --- modem-control lines, carrier, holds ---

bool SerialPort::carrierPresent() {
  if (!line_) {
    carrierWasUp = false;
    return false;
  }
  // Closed for a child, the line is still held: its call goes on and is no loss of carrier.
  if (!open_)
    return line_->carrier();
  bool up = line_->carrier();
  // A short dip is not a loss: look again ten times, 5 ms apart.
  for (int i = 0; !up && carrierWasUp && i < 10; ++i) {
    waitMs(5);
    if (!line_)
      break;
    up = line_->carrier();
  }
  carrierWasUp = up;
  return up;
}

bool SerialPort::carrierForced() const {
  return core::isTrue(settings_.FC);
}

void SerialPort::dropDtr() {
  if (line_) {
    line_->setDtr(false);
    line_->setRts(false);
  }
  waitMs(1000);
}

void SerialPort::raiseDtr() {
  waitMs(1000);
  if (line_) {
    line_->setDtr(true);
    line_->setRts(true);
  }
  waitMs(1000);
}

void SerialPort::setRts(bool on) {
  if (line_)
    line_->setRts(on);
}

void SerialPort::setDtrRts(bool on) {
  if (line_) {
    line_->setDtr(on);
    line_->setRts(on);
  }
}

void SerialPort::sendBreak() {
  bool shown = windows && windows->open(15, 8, 66, 14);
  if (shown && screen)
    screen->putsAt(23, 3, "Break");
  services_.present();
  if (line_)
    line_->sendBreak(settings_.BL);
  if (shown)
    windows->close();
}

void SerialPort::sendXoff() {
  writeControl(static_cast<uint8_t>(settings_.XF));
  xoffSent = true;
  waitMs(1);
}

void SerialPort::sendXonIfHeld() {
  if (!xoffSent)
    return;
  writeControl(static_cast<uint8_t>(settings_.XO));
  rxHighWater = kRxHighWater;
  xoffSent = false;
}

void SerialPort::serviceTransmitHold() {
  if (!txHeld)
    return;
  waitMs(10, [&] { return !txHeld; });
  if (!txHeld)
    return;
  bool key = services_.hooks.keyHit && services_.hooks.keyHit();
  if (key || ++holdPolls > kHoldPollLimit)
    releaseTransmitHold();
}

void SerialPort::releaseTransmitHold() {
  while (ctsHeld && online())
    waitMs(5, [&] { return !ctsHeld; });
  txHeld = false;
  holdPolls = 0;
  stalledSinceMs_ = -1;
  purgeInput();
  txBusy = false;
  sendByte(0); // restarts the transmitter
}

void SerialPort::waitMs(int ms, const std::function<bool()> &done) {
  int64_t deadline = services_.clock().nowMs() + std::max(ms, 0);
  services_.waitFor(
      deadline, done ? done : [] { return false; });
}

} // namespace serial
