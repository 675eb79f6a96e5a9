// Row 25: the help hint, the connected party, capture, connection time or OFF LINE / CABLE
// MODE, the indicators, the time and the speed. The tick keeps it, the carrier watch and the
// screen blanker up to date; the layers above fill in the state it shows.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace core {
class Services;
struct Settings;
} // namespace core
namespace platform {
class Console;
}

namespace screen {

class Screen;
class Window;

// What the status line shows, set by the terminal, the dialer, capture and host mode.
struct StatusState {
  std::string partyName;
  bool redrawName = false;
  bool connected = false;  // a call is up: show the connection time
  std::string connectTime; // the elapsed connection time text
  bool cableMode = false;
  int captureState = 0; // 0 off, 1 capturing, 2 suspended
  int captureCount = 0;
  char hostLetter = ' ';
  bool pagedSysop = false;
  std::string callerCity;
  bool vt100 = false;
  bool halfDuplex = false;
  bool printerEcho = false;
  bool carrier = false;
  bool checksumMode = false;
  std::string speedText = "1200"; // 5 characters
  bool frozen = false;            // Shift-F12
};

class StatusLine {
public:
  StatusLine(Screen &screen, core::Services &services, const core::Settings &settings);

  StatusState state;
  // Carrier watch: how to read the carrier, and what to do when a call's carrier drops.
  std::function<bool()> carrierPresent;
  std::function<void()> onCarrierLost;
  // Waits while blanked: the keyboard, and in host mode the host poll (1-5 ends the blanker).
  std::function<bool()> keyHit;
  std::function<void()> consumeKey;
  std::function<void()> emptyReceiveRing;
  std::function<int()> hostPoll;
  Window *windows = nullptr; // for the blanker's window

  void draw();
  void markRedraw() { redraw_ = true; }
  // The background tick, called by every key and line poll.
  void tick(bool activity);
  void noteActivity();
  // Run the screen blanker until a key (or, in host mode, a host poll result of 1-5).
  void blank();

private:
  Screen &screen_;
  core::Services &services_;
  const core::Settings &settings_;
  bool redraw_ = true;
  bool lastCarrier_ = false;
  uint32_t ticks_ = 0;
  int32_t lastActivity_ = 0;
  int64_t lastMinuteCheckMs_ = 0; // when the every-1000-ticks work last ran
  bool blanking_ = false;         // the blanker's own key reads must not start it again
};

} // namespace screen
