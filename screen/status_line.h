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

// What the status line watches and wakes, built on the layers above it (the line, the keyboard,
// the terminal's call); given to it once when it is built. The Program answers each with the part
// it belongs to.
class StatusWatch {
public:
  virtual ~StatusWatch() = default;
  // The carrier watch: the line's carrier (the CD indicator), and a call's carrier that dropped
  // (not acted on with a forced carrier or in host mode).
  virtual bool carrierPresent() = 0;
  virtual void carrierLost() = 0;
  // The blanker's waits: a key ends it and is used up; what the line sends meanwhile is dropped;
  // in host mode a host poll result of 1-5 ends it too (0 when there is nothing to report).
  virtual bool keyHit() = 0;
  virtual void consumeKey() = 0;
  virtual void emptyReceiveRing() = 0;
  virtual int hostPoll() = 0;
};

class StatusLine {
public:
  // watch: none in a bench without a line or keyboard (no carrier watch, no key ends the
  // blanker).
  StatusLine(Screen &screen, core::Services &services, const core::Settings &settings,
             StatusWatch *watch = nullptr);

  StatusState state;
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
  StatusWatch *watch_;
  bool redraw_ = true;
  bool lastCarrier_ = false;
  uint32_t ticks_ = 0;
  int32_t lastActivity_ = 0;
  int64_t lastMinuteCheckMs_ = 0; // when the every-1000-ticks work last ran
  bool blanking_ = false;         // the blanker's own key reads must not start it again
};

} // namespace screen
