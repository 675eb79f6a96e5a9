// Arbitrary bytes from the remote through the terminal step, watched by the Zmodem start
// detector: "rz\r**" followed by CAN starts a receive. The bytes arrive on a fake line in pieces
// of varying size, so starts fall across reads. The emulator is in monitor mode, so that every
// byte it is given shows. Checked against a plain reading of the same bytes: the starts come
// where the detector's rule puts them, no CAN is ever shown, and every other byte is shown once,
// in order, except the stars of a start, which never are.
//
// Build (clang only) and run:
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQK_FUZZ=ON
//   cmake --build build-fuzz --target zmodem_detector_fuzz
//   build-fuzz/fuzz/zmodem_detector_fuzz -max_len=4096 -max_total_time=300 /tmp/zm-corpus \
//       fuzz/corpus/zmodem_detector_fuzz
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/mode.h"
#include "core/options.h"
#include "core/activity_log.h"
#include "core/program_state.h"
#include "core/services.h"
#include "core/settings.h"
#include "platform/headless_console.h"
#include "platform/posix/posix_dos_fs.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "screen/status_line.h"
#include "screen/window.h"
#include "serial/modem.h"
#include "serial/port_channel.h"
#include "serial/serial_port.h"
#include "terminal/emulator.h"
#include "terminal/terminal.h"
#include "tests/support/test_status_watch.h"
#include "tests/support/test_terminal_events.h"
#include "tests/support/fake_line.h"
#include "tests/support/virtual_clock.h"

namespace {

void check(bool ok) {
  if (!ok)
    std::abort();
}

// The bytes the detector holds since the last 'r', compared at each CAN as the rule says.
struct Reference {
  uint8_t buf[16] = {};
  int index = 0;
  int held = 0; // stars after "rz\r" that a start would take out of the display
  std::string shown;
  int starts = 0;

  void show(uint8_t c) {
    if (c == 0xFF) {
      shown += ' ';
    } else if (c < 32) {
      shown += '^';
      shown += char(c + 64);
    } else {
      shown += char(c);
    }
  }
  void showHeld() {
    for (; held > 0; --held)
      show('*');
  }
  void byte(uint8_t c) {
    if (c == 0x18) {
      char text[17];
      std::memcpy(text, buf, 16);
      text[index] = 0;
      const char *from = index > 5 ? text + 1 : text;
      if (std::strcmp(from, "rz\r**") == 0) {
        ++starts;
        held = 0;
        index = 0; // a start is taken once: the next CAN finds nothing standing
      } else {
        showHeld();
      }
      return;
    }
    if (c == 'r')
      index = 0;
    buf[index] = c;
    index = (index + 1) % 16;
    if (c == '*' && (index == 4 || index == 5) && std::memcmp(buf, "rz\r**", size_t(index)) == 0) {
      ++held;
      return;
    }
    showHeld();
    show(c);
  }
};

struct Bench {
  VirtualClock clock;
  platform::PosixDosFs fs;
  platform::HeadlessConsole console;
  core::Settings settings;
  core::Options options;
  core::ProgramState state;
  core::ModeTable modes{state};
  core::Services services{clock, fs, &console, &state};
  screen::Screen screen{settings};
  TestStatusWatch watch;
  screen::StatusLine status{screen, services, settings, &watch};
  screen::Window windows{screen, services, &status};
  screen::Keyboard keyboard{console, services, screen, status};
  FakeLinePair pair{&clock};
  std::unique_ptr<platform::Line> remote = pair.open(1);
  serial::SerialPort port{services, settings, &status,
                          [this](int, std::string &) { return pair.open(0); }};
  serial::Modem modem{services, settings, port, &status, nullptr};
  serial::PortChannel channel{services, screen, keyboard, port, modem};
  terminal::Emulator emulator{screen, settings, &state};
  TestTerminalEvents events;
  core::ActivityLog log{settings, services, nullptr};
  terminal::Terminal terminal{core::Context{services, settings, state, log},
                              screen::UiContext{screen, windows, status, keyboard},
                              terminal::TerminalParts{options, modes, channel, port, modem, emulator,
                                                      events, nullptr}};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Bench b;
  b.options.openDirectoryAtStart = false;
  b.state.startupPending = false;
  check(b.port.open(1, 2400, 1, 8, platform::kParityNone));
  b.terminal.prepareScreen();
  b.emulator.setMonitorMode(true);
  std::string captured;
  int starts = 0;
  b.events.capture = [&](uint8_t c) { captured += char(c); };
  b.events.zmodem = [&] { ++starts; };
  auto run = [&] {
    for (int n = 0; n < 10000 && b.terminal.step(true); ++n) {
    }
  };

  Reference ref;
  size_t i = 0;
  while (i < size) {
    size_t piece = 1 + (data[i] % 23);
    if (piece > size - i)
      piece = size - i;
    check(b.remote->write(data + i, piece) == long(piece));
    for (size_t k = 0; k < piece; ++k)
      ref.byte(data[i + k]);
    i += piece;
    b.services.serviceAll();
    run();
  }
  // Stars that nothing followed are shown once they have waited long enough.
  b.clock.advance(1000);
  run();
  ref.showHeld();
  check(starts == ref.starts);
  check(captured == ref.shown);
  return 0;
}
