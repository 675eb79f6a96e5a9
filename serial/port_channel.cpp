// The Program's channel over the serial port, the modem, the keyboard and the screen. Every
// wait goes through the services' clock, so that unit tests run it on the virtual clock.
#include "serial/port_channel.h"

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
}

PortChannel::PortChannel(core::Services &services, screen::Screen &screen,
                         screen::Keyboard &keyboard, SerialPort &port, Modem &modem)
    : services_(services), screen_(screen), keyboard_(keyboard), port_(port), modem_(modem) {}

void PortChannel::showLocal(std::string_view text) {
  screen_.puts(std::string(text));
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
