// Feeds arbitrary bytes to the terminal emulator, as a hostile remote would send them. The first
// byte chooses the set-up (VT-100 or ANSI, auto-wrap, auto line feed, host mode, the split
// screen's remote area, monitor mode); the rest arrives in pieces of varying size. After every
// piece the cursor must be inside the text window, the window's rows must be the only ones
// touched, and the replies must stay within their cap.
//
// Build (clang only) and run:
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQK_FUZZ=ON
//   cmake --build build-fuzz --target emulator_fuzz
//   mkdir -p /tmp/emu-corpus && build-fuzz/fuzz/emulator_fuzz -max_len=4096 \
//       -max_total_time=300 /tmp/emu-corpus
// Captured ANSI art or a VT-100 session log makes a good seed.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/settings.h"
#include "screen/screen.h"
#include "terminal/emulator.h"

namespace {

void check(bool ok) {
  if (!ok)
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0)
    return 0;
  const uint8_t setup = data[0];
  core::Settings settings;
  settings.VT = setup & 1 ? "TRUE" : "FALSE";
  settings.AW = setup & 2 ? "FALSE" : "TRUE";
  settings.LF = setup & 4 ? "TRUE" : "FALSE";
  if (setup & 8)
    settings.MM = "FALSE";
  screen::Screen screen(settings);
  const bool split = setup & 16;
  if (split) {
    screen.onlineTop = 2;
    screen.onlineBottom = 17;
  }
  screen.useOnlineArea();
  // A marker below the remote area that nothing the remote sends may overwrite.
  screen.fillRect(1, 18, 80, 25, 0xB0, 0x1E);
  const platform::CellGrid below = screen.grid;

  core::ProgramState state;
  state.mode = (setup & 32) ? core::ProgramMode::Host : core::ProgramMode::Terminal;
  terminal::Emulator emu(screen, settings, &state);
  emu.setMonitorMode(setup & 64);
  size_t printed = 0;
  emu.print = [&](uint8_t) { ++printed; };
  emu.capture = [](uint8_t) {};

  const screen::TextWindow area = screen.window();
  size_t i = 1;
  while (i < size) {
    size_t piece = 1 + (data[i] % 61);
    if (piece > size - i)
      piece = size - i;
    emu.feed(data + i, piece);
    i += piece;
    check(screen.cursorCol() >= area.left && screen.cursorCol() <= area.right);
    check(screen.cursorRow() >= area.top && screen.cursorRow() <= area.bottom);
    check(emu.regionTop() >= 1 && emu.regionBottom() <= 24);
    check(emu.regionTop() + 2 <= emu.regionBottom());
    if (data[i - 1] & 1)
      check(emu.takeReplies().size() <= terminal::Emulator::kMaxReplies);
    if (setup & 128)
      emu.setMonitorMode(data[i - 1] == 0x5A ? !emu.monitorMode() : emu.monitorMode());
  }
  check(emu.takeReplies().size() <= terminal::Emulator::kMaxReplies);
  if (split) {
    for (int row = 18; row <= 25; ++row)
      for (int col = 1; col <= 80; ++col)
        check(screen.grid.at(col, row) == below.at(col, row));
    check(screen.grid.rowText(1) == below.rowText(1));
  }
  return 0;
}
