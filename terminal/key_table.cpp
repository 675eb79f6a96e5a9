// The command keys: a table of 256 commands by scan code. The terminal binds the ones it owns
// here (toggles, exit, hang-up, BREAK, the time fix, and the cursor and keypad sequences); the
// other layers bind theirs through Terminal::bind. A key nobody has bound does nothing.
#include <cstdio>

#include "core/program_state.h"
#include "core/services.h"
#include "core/settings.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "screen/status_line.h"
#include "screen/window.h"
#include "serial/serial_port.h"
#include "terminal/emulator.h"
#include "terminal/terminal.h"

namespace terminal {

namespace scan = platform::scan;

namespace {

constexpr uint8_t kAlt5 = 0x7C, kAlt7 = 0x7E, kAlt9 = 0x80;
constexpr uint8_t kNulKey = 0xFF; // the key that sends a NUL byte
// A command can hand back a key that runs another command; a chain this long is a loop.
constexpr int kMaxDispatchDepth = 8;

// Keys that always send the same sequence.
struct FixedSequence {
  uint8_t scan;
  const char *bytes;
};
constexpr FixedSequence kFixedSequences[] = {
    {scan::kHome, "\033[H"}, {scan::kEnd, "\033OR"},      {scan::kCtrlEnd, "\033OS"},
    {scan::kIns, "\033On"},  {scan::kShiftTab, "\033Ox"},
};

// The arrows: ESC O x while the remote has set cursor-key application mode, else ESC [ x.
struct Arrow {
  uint8_t scan;
  char final;
};
constexpr Arrow kArrows[] = {
    {scan::kUp, 'A'}, {scan::kDown, 'B'}, {scan::kRight, 'C'}, {scan::kLeft, 'D'}};

} // namespace

void Terminal::bind(uint8_t scan, Command command) {
  commands_[scan] = std::move(command);
}

bool Terminal::bound(uint8_t scan) const {
  return bool(commands_[scan]);
}

void Terminal::command(uint8_t scan) {
  if (!commands_[scan] || dispatchDepth_ >= kMaxDispatchDepth)
    return;
  ++dispatchDepth_;
  KeyCode next = commands_[scan]();
  if (!next.empty())
    handleKey(next);
  --dispatchDepth_;
}

void Terminal::toggle(bool &flag, bool &shown) {
  flag = !flag;
  shown = flag;
  ui_.status.markRedraw();
}

void Terminal::bindOwnCommands() {
  screen::StatusState &st = ui_.status.state;
  auto none = [](auto action) {
    return [action]() -> KeyCode {
      action();
      return {};
    };
  };

  bind(scan::kAltQ, none([this] { hangUp(); }));
  bind(scan::kAltW, none([this] { prepareScreen(); }));
  bind(scan::kAltE, none([this] { setHalfDuplex(!halfDuplex_); }));
  bind(scan::kAltF, none([this] {
         timeFixStart = core_.services.timeOfDay();
         ui_.screen.printf("\nTime Fix :  %s\n", core_.services.timeString().c_str());
       }));
  bind(scan::kAltH, none([this] { helpScreen(); }));
  bind(scan::kAltZ, none([this] { p_.emulator.setMonitorMode(!p_.emulator.monitorMode()); }));
  bind(scan::kAltX, none([this] { exitWindow(); }));
  bind(scan::kAltB, none([this] { p_.port.sendBreak(); }));
  bind(kAlt5, none([this, &st] { toggle(checksum_, st.checksumMode); }));
  bind(kAlt7, none([this] {
         split_ = !split_;
         prepareScreen();
       }));
  // The beeps-off flag is the services' own (-Q sets it); the status line reads it there.
  bind(kAlt9, none([this] {
         core_.services.beepsOff = !core_.services.beepsOff;
         ui_.status.markRedraw();
       }));
  bind(scan::kF11, none([this] {
         if (p_.events.stopRecording())
           ui_.screen.puts("\nKeyboard Recording Stopped.\n");
       }));
  bind(scan::kShiftF12, none([this, &st] {
         st.frozen = !st.frozen;
         if (!st.frozen)
           ui_.status.draw();
       }));
  bind(scan::kCtrlPrtSc, none([this, &st] {
         bool on = !p_.emulator.printerEcho();
         p_.emulator.setPrinterEcho(on);
         st.printerEcho = on;
         ui_.status.markRedraw();
       }));

  // PgUp and PgDn are the keypad's in VT-100 mode and the transfer keys otherwise.
  bind(scan::kPgUp, [this]() -> KeyCode {
    if (!p_.emulator.vt100())
      return KeyCode::extended(scan::kAltT);
    sendSequence("\033Or");
    return {};
  });
  bind(scan::kPgDn, [this]() -> KeyCode {
    if (!p_.emulator.vt100())
      return KeyCode::extended(scan::kAltR);
    sendSequence("\033Oq");
    return {};
  });
  for (const Arrow &a : kArrows) {
    char final = a.final;
    bind(a.scan, none([this, final] {
           sendSequence(std::string(p_.emulator.cursorKeysApplication() ? "\033O" : "\033[") +
                        final);
         }));
  }
  for (const FixedSequence &f : kFixedSequences) {
    std::string bytes = f.bytes;
    bind(f.scan, none([this, bytes] { sendSequence(bytes); }));
  }
  // The Del key is DEL whatever the BackSpace swap says.
  bind(scan::kDel, none([this] { sendSequence(std::string(1, '\177')); }));
  bind(kNulKey, none([this] { sendSequence(std::string(1, '\0')); }));
}

void Terminal::exitWindow() {
  if (core_.state.hostMode())
    return;
  if (core_.state.scriptRunning()) {
    core_.state.exitRequested = true;
    core_.state.exitCode = 0;
    return;
  }
  ui_.windows.open(57, 18, 78, 22);
  ui_.screen.puts("\n Exit Program? ");
  char answer = ui_.keyboard.askYesNo();
  ui_.windows.close();
  if (answer == 'Y') {
    core_.state.exitRequested = true;
    core_.state.exitCode = 0;
  }
}

} // namespace terminal
