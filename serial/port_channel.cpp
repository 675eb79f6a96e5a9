// The Program's channel over the serial port, the modem, the keyboard and the screen. Every
// wait goes through the services' clock, so that unit tests run it on the virtual clock.
#include "serial/port_channel.h"

#include <string>

#include "core/services.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "serial/modem.h"
#include "serial/serial_port.h"

namespace serial {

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
  if (port_.rxCount() == 0)
    return std::nullopt;
  uint8_t b = 0;
  if (port_.pollBytes(&b, 1) != 1)
    return std::nullopt;
  return b;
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
  if (!modem_.cableMode)
    modem_.hangUp();
}

int64_t PortChannel::nowMs() {
  return services_.clock().nowMs();
}

void PortChannel::waitInput(int64_t deadlineMs) {
  services_.waitFor(deadlineMs, [this] { return keyboard_.hit() || port_.rxCount() > 0; });
}

} // namespace serial
