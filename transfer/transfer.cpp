// What both directions share: protocol selection, the frame receiver, the cancel sequence, the
// abort check and the "Continue? y/n" question, and the line helpers over the serial port.
#include "transfer/transfer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "core/operation_watch.h"
#include "core/program_state.h"
#include "core/services.h"
#include "core/settings.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "screen/window.h"
#include "serial/serial_port.h"
#include "transfer/engine.h"

namespace transfer {

// Sets up a protocol, moves frames and single bytes over the port, and decides when a transfer
// must stop. selectProtocol fills the flags, quote set and byte time-out that receiveFrame and
// Line::sendFrame later work from, so it has to run before them. Timed reads wait in waitChecked,
// which calls pollAbort between slices. A stop is remembered in impl_->carrier: once that is
// false, pollAbort refuses at once and receiveFrame returns an empty frame.
bool isBlockProtocol(ProtocolCode code) {
  switch (code) {
  case ProtocolCode::Telink:
  case ProtocolCode::Telink1k:
  case ProtocolCode::Xmodem:
  case ProtocolCode::Wxmodem:
  case ProtocolCode::Ymodem:
  case ProtocolCode::YmodemBatch:
  case ProtocolCode::Sealink:
  case ProtocolCode::Megalink:
    return true;
  default:
    return false;
  }
}

// keyboard and watch may be null. Keys then come through services, and pollAbort tests Esc and the
// carrier itself.
Transfer::Transfer(core::Services &services, const core::Settings &settings,
                   core::ProgramState &state, serial::SerialPort &port, screen::Screen &screen,
                   screen::Window &windows, screen::Keyboard *keyboard,
                   core::OperationWatch *watch)
    : impl_(std::make_unique<Impl>()), services_(services), settings_(settings), state_(state),
      port_(port), screen_(screen), windows_(windows), keyboard_(keyboard), watch_(watch) {}

void Transfer::armWatch() {
  if (watch_)
    watch_->beginCarrierWatch();
}

// unique_ptr can delete Impl only where that type is complete, as it is here.
Transfer::~Transfer() = default;

// Clears what an earlier choice left behind, such as the 8000 ms and the quote set of Megalink.
// The error counts and impl_->carrier are not touched.
void Transfer::resetProtocol() {
  flags = ProtocolFlags{};
  impl_->quotes = QuoteSet::standard();
  impl_->interByteMs = 2000;
}

void Transfer::selectProtocol(ProtocolCode code, Direction direction) {
  resetProtocol();
  code_ = code;
  direction_ = direction;
  switch (code) {
  case ProtocolCode::Xmodem:
    break;
  case ProtocolCode::Wxmodem:
    // A sender goes windowed only when the receiver starts with "W".
    flags.windowed = direction == Direction::Receive;
    impl_->interByteMs = 3000;
    break;
  case ProtocolCode::Ymodem:
    flags.oneK = true;
    break;
  case ProtocolCode::Telink:
    flags.fileHeader = true;
    break;
  case ProtocolCode::Telink1k:
    flags.oneK = flags.fileHeader = true;
    break;
  case ProtocolCode::YmodemBatch:
    flags.oneK = flags.ymodemBatch = flags.fileHeader = true;
    break;
  case ProtocolCode::Sealink:
    flags.windowed = flags.sliding = flags.seaLink = flags.fileHeader = true;
    break;
  case ProtocolCode::Megalink:
    flags.windowed = flags.sliding = flags.megaLink = flags.fileHeader = true;
    impl_->interByteMs = 8000;
    impl_->quotes = QuoteSet::megaLink();
    break;
  default:
    break;
  }
}

// --- the frame receiver ---

void Transfer::receiveFrame(Frame &frame, int count, int firstTimeoutMs) {
  // Cleared ahead of the abort check, so a caller that gets a refusal sees an empty frame and not
  // the previous one.
  frame.length = 0;
  frame.skipped = 0;
  if (!pollAbort())
    return;
  FrameAssembler::Mode mode;
  // The same condition as in Line::sendFrame: what is quoted on sending is decoded on receiving.
  // Change both together.
  mode.decode = flags.windowed && !flags.seaLink;
  mode.synRestarts = mode.decode && !flags.megaLink;
  mode.hunt = flags.windowed;
  mode.expectStart = flags.checkMode == kCrc32 ? ctl::MEGA : ctl::SOH;
  mode.nakSent = impl_->nakSent;
  mode.megaLink = flags.megaLink;
  FrameAssembler assembler(frame, count, mode);
  int timeout = firstTimeoutMs;
  uint8_t buf[Frame::kCapacity];
  for (;;) {
    // Never take more than the frame can still use: what follows it stays in the ring.
    int left = std::max(assembler.wanted() - frame.length, 1);
    // The start is read in small steps. If wanted() stays at 133, the reads ask for 1 byte, then
    // at most 2, then up to 130.
    size_t want = size_t(frame.length == 0  ? 1
                         : frame.length < 3 ? std::min(3 - frame.length, left)
                                            : left);
    // Bytes already in the ring are taken at once: a wait would first look at every line and
    // the keyboard, costing a fast line a system call or two per piece of each frame.
    size_t n = port_.rxCount() > 0 ? port_.pollBytes(buf, want) : 0;
    // The result of waitChecked is not needed, because n tells it: still 0 after a time-out, an
    // abort or a port gone offline. The deadline is set anew for each piece, so the time-out
    // limits the gap and not the whole frame.
    if (n == 0) {
      int64_t deadline = services_.clock().nowMs() + timeout;
      waitChecked(deadline, [&] {
        n = port_.pollBytes(buf, want);
        return n > 0 || !port_.online();
      });
    }
    if (n == 0)
      return; // time-out: the frame is what arrived
    for (size_t i = 0; i < n; ++i) {
      // The body of a block is copied in one piece; its start and anything decoded go byte
      // by byte.
      if (size_t run = assembler.takeRun(buf + i, n - i)) {
        // The loop adds the last one itself: a run of 128 at i = 0 leaves 127, and ++i goes on at
        // 128.
        i += run - 1;
        // A run yields no event, so the end of the frame has to be tested here.
        if (frame.length >= assembler.wanted())
          return;
        continue;
      }
      FrameAssembler::Event event = assembler.feed(buf[i]);
      frame.skipped = assembler.skipped();
      switch (event) {
      case FrameAssembler::Event::Complete:
      case FrameAssembler::Event::EndNow:
        return;
      case FrameAssembler::Event::ShortWait:
        timeout = 980;
        break;
      case FrameAssembler::Event::More:
        timeout = impl_->interByteMs;
        break;
      }
    }
  }
}

// --- cancel, abort check, too many errors ---

void Transfer::sendCancel() {
  // Drained first so that the cancel bytes follow the data already queued, and again afterwards
  // before returning to the caller.
  port_.drainOutput();
  if (flags.megaLink && core::isTrue(settings_.FD))
    services_.delayMs(5000);
  static const uint8_t seq[] = {ctl::CAN, ctl::CAN, ctl::CAN, ctl::CAN, ctl::CAN,
                                ctl::BS,  ctl::BS,  ctl::BS,  ctl::BS,  ctl::BS};
  port_.sendBytes(seq, sizeof seq);
  port_.drainOutput();
}

namespace {
bool keyWaiting(core::Services &services, screen::Keyboard *keyboard) {
  if (keyboard)
    return keyboard->hit();
  return services.hooks.keyHit && services.hooks.keyHit();
}
// Empty when there is no key source at all. pollAbort asks keyWaiting first so as not to wait
// here; continueAfterErrors calls it directly because it wants to wait for the answer.
std::optional<platform::KeyCode> takeKey(core::Services &services, screen::Keyboard *keyboard) {
  if (keyboard)
    return keyboard->waitKey();
  if (services.keyReaderSet())
    return services.readKey();
  return std::nullopt;
}
} // namespace

bool Transfer::pollAbort() {
  if (!impl_->carrier)
    return false;
  // Once per block is often enough to see Esc or a lost carrier; looking more often (before
  // and after each frame, in every reply wait) cost a fast line a good part of its time.
  const int mark = st_.records + st_.totalErrors;
  const int64_t now = services_.clock().nowMs();
  // Both must hold to skip the look. With 40 records and 2 errors the mark is 42; the next record
  // makes it 43 and the look is taken even within the 100 ms.
  if (mark == impl_->lookedAt && now - impl_->lookedMs < 100)
    return true;
  impl_->lookedAt = mark;
  impl_->lookedMs = now;
  bool go = true;
  if (watch_) {
    go = watch_->checkKeysAndCarrier();
  } else {
    if (keyWaiting(services_, keyboard_)) {
      // The key is taken out whatever it is, so a key other than Esc is dropped here.
      auto key = takeKey(services_, keyboard_);
      if (key && !key->isExtended() && key->ch() == 27)
        go = services_.askContinue();
    }
    // Skipped when the user has already chosen to stop, and when the carrier is forced.
    if (go && !port_.carrierForced() && !port_.carrierPresent()) {
      showAt(screen_, 2, 11, " Carrier Loss");
      go = false;
    }
  }
  if (!go)
    impl_->carrier = false;
  return go;
}

namespace {
constexpr int64_t kAbortPollMs = 1000; // the longest a wait goes without the abort check
} // namespace

bool Transfer::waitChecked(int64_t deadlineMs, const std::function<bool()> &done) {
  for (;;) {
    // A wait of 2500 ms runs in slices ending at about 1000, 2000 and 2500 ms, with an abort check
    // after the first two.
    int64_t slice = std::min(deadlineMs, services_.clock().nowMs() + kAbortPollMs);
    if (services_.waitFor(slice, done))
      return true;
    // False means time-out or abort alike; a caller that must tell them apart looks at
    // impl_->carrier, as waitSilence does.
    if (slice >= deadlineMs || !pollAbort())
      return false;
  }
}

bool Transfer::continueAfterErrors() {
  // In host mode the question is not put: the transfer is stopped at once.
  if (state_.hostMode()) {
    impl_->carrier = false;
    return false;
  }
  bool shown = windows_.open(60, 18, 76, 21);
  screen_.puts("\n Continue? y/n ");
  services_.present();
  bool go = false;
  for (;;) {
    auto key = takeKey(services_, keyboard_);
    // No key source or an empty key counts as a no, which keeps the loop from spinning.
    if (!key || key->empty())
      break;
    if (key->isExtended())
      continue;
    int c = std::toupper(key->ch());
    // Y in either case and Esc go on; any other plain key stops. Extended keys were passed over
    // above.
    go = c == 'Y' || c == 27;
    break;
  }
  if (shown)
    windows_.close();
  if (go) {
    // Going on starts both counts from zero, so the error figure in the status row starts again
    // too.
    st_.consecutiveErrors = 0;
    st_.totalErrors = 0;
  } else {
    impl_->carrier = false;
  }
  return go;
}

// --- line helpers ---

std::optional<uint8_t> Line::readByte(int ms) {
  std::optional<uint8_t> b;
  t.waitChecked(t.services_.clock().nowMs() + ms, [&] {
    // The byte is polled before the port state is tested, so one that is still there when the port
    // goes offline is returned.
    b = t.port_.pollByte();
    return b.has_value() || !t.port_.online();
  });
  return b;
}

bool Line::inputWaiting() {
  t.port_.service();
  return t.port_.rxCount() > 0;
}

// True can also mean that the port went offline, so a read after it may still find nothing.
bool Line::waitInput(int ms) {
  if (t.port_.rxCount() > 0)
    return true;
  return t.waitChecked(t.services_.clock().nowMs() + ms,
                       [&] { return t.port_.rxCount() > 0 || !t.port_.online(); });
}

void Line::waitSilence(int quietMs, int maxMs) {
  int64_t end = t.services_.clock().nowMs() + maxMs;
  for (;;) {
    int64_t now = t.services_.clock().nowMs();
    if (now >= end)
      return;
    // Input that arrives is purged and the quiet time starts again, but never past end. With
    // quietMs 1000 and maxMs 5000, a byte at 300 ms moves the goal to 1300 ms.
    int64_t until = std::min(end, now + quietMs);
    bool got = t.waitChecked(until, [&] { return t.port_.rxCount() > 0; });
    if (!got || !t.impl_->carrier)
      return;
    t.port_.purgeInput();
  }
}

void Line::send(const uint8_t *bytes, size_t n) {
  t.port_.sendBytes(bytes, n);
}

void Line::sendFrame(const Frame &frame, bool wxmodem) {
  bool quoted = t.flags.windowed && !t.flags.seaLink;
  if (!quoted) {
    send(frame.bytes, size_t(frame.length));
    return;
  }
  std::vector<uint8_t> out;
  // Room for each byte to become two, plus the SYN: 133 bytes reserve 267.
  out.reserve(size_t(frame.length) * 2 + 1);
  // Put in ahead of quoteBytes, so the SYN itself goes out unquoted.
  if (wxmodem)
    out.push_back(ctl::SYN);
  bool mark = false;
  quoteBytes(t.impl_->quotes, frame.bytes, size_t(frame.length), mark, out);
  send(out.data(), out.size());
}

void Line::delay(int ms) {
  t.services_.delayMs(ms);
}

// --- screen texts ---

void showAt(screen::Screen &screen, int col, int row, const std::string &text) {
  screen.putsAt(col, row, text);
}

void clearRow(screen::Screen &screen, int row) {
  screen.clearToEol(1, row);
}

void showRow(screen::Screen &screen, int row, const std::string &text) {
  // Cleared first, or the tail of a longer earlier text would stay behind a shorter one.
  clearRow(screen, row);
  showAt(screen, 1, row, text);
}

std::string estimateText(int64_t size, long bps) {
  // Rounds up to blocks of 128: 128 bytes give 1, 129 give 2, and an empty file gives 0.
  int64_t blocks = size <= 0 ? 0 : (size - 1) / 128 + 1;
  // 100000 bytes at 9600 bps give 100000000 / 806400 = 124 seconds, shown as 2.04: minutes and
  // seconds, not a decimal fraction. An unknown speed of 0 gives 0.00 instead of a division by
  // zero.
  int64_t seconds = bps > 0 ? size * 1000 / (int64_t(bps) * 84) : 0;
  char buf[80];
  std::snprintf(buf, sizeof buf, "%lld Blocks.  %lld.%02lld Transfer Time.",
                static_cast<long long>(blocks), static_cast<long long>(seconds / 60),
                static_cast<long long>(seconds % 60));
  return buf;
}

std::string elapsedText(int32_t hundredths) {
  // Fractions of a second are dropped: 366150 becomes 3661 seconds, shown as 1:01:01.
  int32_t s = hundredths / 100;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
  return buf;
}

} // namespace transfer
