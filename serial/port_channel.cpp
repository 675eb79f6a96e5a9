// The Program's channel over the serial port, the modem, the keyboard and the screen. Every
// wait goes through the services' clock, so that unit tests run it on the virtual clock.
#include "serial/port_channel.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/line.h"

#include "core/services.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "serial/modem.h"
#include "serial/serial_port.h"

namespace serial {

namespace {
constexpr int kGoodbyeIdleMs = 2000; // how long the line may take to send what it holds
constexpr size_t kMaxParams = 32;    // a colour sequence's parameters kept, no more
} // namespace

PortChannel::PortChannel(core::Services &services, screen::Screen &screen,
                         screen::Keyboard &keyboard, SerialPort &port, Modem &modem)
    : services_(services), screen_(screen), keyboard_(keyboard), port_(port), modem_(modem) {}

void PortChannel::showLocal(std::string_view text) {
  std::string plain;
  for (const char c : text) {
    if (esc_ == 0) {
      if (c == 27) {
        screen_.puts(plain);
        plain.clear();
        esc_ = 1;
        params_.clear();
      } else {
        plain += c;
      }
    } else if (esc_ == 1) {
      esc_ = c == '[' ? 2 : 0;
    } else if ((c >= '0' && c <= '9') || c == ';') {
      if (params_.size() < kMaxParams)
        params_ += c;
    } else {
      if (c == 'm')
        colour(params_);
      esc_ = 0; // any other final byte: a sequence the local screen does not act on
    }
  }
  screen_.puts(plain);
}

// SGR - select graphic rendition: 0 back to the colours before, 1 bright, 5 blink, 30-37 and
// 40-47 the ANSI colours in the PC's order.
void PortChannel::colour(const std::string &params) {
  static constexpr int kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  if (atBase_)
    base_ = screen_.attribute();
  int fg = screen_.attribute() & 0x8F, bg = (screen_.attribute() >> 4) & 7;
  size_t at = 0;
  do {
    const size_t end = std::min(params.find(';', at), params.size());
    const int n = end > at ? std::atoi(params.substr(at, end - at).c_str()) : 0;
    if (n == 0) {
      fg = base_ & 0x8F;
      bg = (base_ >> 4) & 7;
      atBase_ = true;
      bold_ = false;
    } else if (n == 1) {
      fg |= 8;
      atBase_ = false;
      bold_ = true;
    } else if (n == 5) {
      fg |= 0x80;
      atBase_ = false;
    } else if (n >= 30 && n <= 37) {
      fg = (fg & 0x80) | (bold_ ? 8 : 0) | kPc[n - 30];
      atBase_ = false;
    } else if (n >= 40 && n <= 47) {
      bg = kPc[n - 40];
      atBase_ = false;
    }
    at = end + 1;
  } while (at <= params.size());
  screen_.setColors(fg, bg);
}

void PortChannel::sendRemote(std::string_view bytes) {
  port_.sendBytes(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
}

std::optional<platform::KeyCode> PortChannel::localKey() {
  platform::KeyCode key = keyboard_.readKey();
  if (key.empty())
    return std::nullopt;
  return key;
}

std::optional<uint8_t> PortChannel::remoteByte() {
  return port_.pollByte(); // what the line holds counts as waiting, as it would in the ring
}

bool PortChannel::online() {
  return port_.online();
}

bool PortChannel::carrier() {
  return port_.carrierForced() || port_.carrierPresent();
}

void PortChannel::purgeInput() {
  port_.purgeInput();
}

void PortChannel::purgeOutput() {
  port_.purgeOutput();
}

bool PortChannel::drainOutput() {
  return port_.drainOutput() && carrier();
}

size_t PortChannel::outputPending() {
  return size_t(port_.txCount());
}

void PortChannel::hangUp() {
  if (!services_.hostMode()) {
    if (!modem_.cableMode)
      modem_.hangUp();
    return;
  }
  // Host mode's planned hang-up: the goodbye arrives whole, the line's own buffer included,
  // before DTR drops.
  if (port_.drainOutput() && port_.line())
    port_.line()->flush(kGoodbyeIdleMs);
  if (modem_.cableMode)
    return;
  port_.dropDtr();
  port_.raiseDtr();
  port_.purgeInput(); // the modem's NO CARRIER
}

int64_t PortChannel::nowMs() {
  return services_.clock().nowMs();
}

void PortChannel::waitInput(int64_t deadlineMs) {
  services_.waitFor(deadlineMs, [this] { return keyboard_.hit() || port_.rxCount() > 0; });
}

} // namespace serial
