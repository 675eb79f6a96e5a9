// The person at the other end as the program sees them: the local keyboard and screen, and the
// line through the serial port (and the modem for a hang-up). This is the Program's Channel; the
// terminal step and the script interpreter talk to people through it, and host mode's caller
// input and output stand on it.
#pragma once

#include "core/channel.h"

namespace core {
class Services;
}
namespace screen {
class Screen;
class Keyboard;
} // namespace screen

namespace serial {

class SerialPort;
class Modem;

class PortChannel : public core::Channel {
public:
  PortChannel(core::Services &services, screen::Screen &screen, screen::Keyboard &keyboard,
              SerialPort &port, Modem &modem);

  // The caller's colour sequences (ESC [ ... m) colour the local screen as they colour his
  // screen; other sequences of that form are not drawn.
  void showLocal(std::string_view text) override;
  void sendRemote(std::string_view bytes) override;
  std::optional<platform::KeyCode> localKey() override;
  std::optional<uint8_t> remoteByte() override;
  bool online() override;
  bool carrier() override;
  void purgeInput() override;
  void purgeOutput() override;
  bool drainOutput() override;
  size_t outputPending() override;
  // Out of host mode, the modem's hang-up (Alt-Q's): the built-in modem drops the call, a
  // device gets the hang-up string or a DTR drop; nothing in cable mode. In host mode, what is
  // queued goes out first, the line's own buffer included (the goodbye arrives whole), then DTR
  // drops and comes back (not in cable mode); the waiting side sets the modem up again.
  void hangUp() override;
  int64_t nowMs() override;
  void waitInput(int64_t deadlineMs) override;

private:
  void colour(const std::string &params); // one SGR sequence on the local screen

  core::Services &services_;
  screen::Screen &screen_;
  screen::Keyboard &keyboard_;
  SerialPort &port_;
  Modem &modem_;
  int esc_ = 0;         // 1 after ESC, 2 inside ESC [ (a sequence may span two texts)
  std::string params_;  // the sequence's parameters so far (capped)
  bool atBase_ = true;  // no colour set since the last reset
  bool bold_ = false;   // bright foregrounds since ESC [ 1 m
  uint8_t base_ = 0x07; // the screen's colours before the first colour
};

} // namespace serial
