// The serial line's start-up and shutdown steps.
#include "serial/line_setup.h"

#include <algorithm>

#include "core/program_state.h"
#include "core/settings.h"
#include "screen/screen.h"
#include "screen/status_line.h"
#include "serial/modem.h"
#include "serial/serial_port.h"

namespace serial {

// Connects the port and modem to the screen, then takes the line through start-up, reopening and
// shutdown. attach stores plain pointers, so the screen and windows must outlive their use by the
// port and modem.
void attach(SerialPort &port, Modem &modem, screen::StatusLine &status, screen::Screen &screen,
            screen::Window &windows) {
  port.screen = &screen;
  port.windows = &windows;
  modem.screen = &screen;
  modem.windows = &windows;
}

void initializeModem(Modem &modem, screen::Screen &screen, const core::Settings &settings,
                     bool restarted) {
  if (restarted || settings.MI.empty())
    return;
  screen.putsAt(31, 11, "Initializing Modem");
  // Blocks while the string is paced out, 30 ms before each character.
  modem.sendCommand(settings.MI);
}

void reopenPort(SerialPort &port, const core::LineSettings &line) {
  port.close();
  port.open(line.port, line.speed, line.stopBits, line.dataBits, line.parity);
}

void shutdownLine(SerialPort &port, const core::Settings &settings, bool keepDtr) {
  if (port.isOpen()) {
    // LB and MB may stand in either order, but clamp needs its lower bound first. With BA 38400,
    // LB 19200 and MB 300 the result is 19200.
    long bps = std::clamp<long>(settings.BA, std::min(settings.LB, settings.MB),
                                std::max(settings.LB, settings.MB));
    port.configure(bps, bps, settings.ST, settings.DA, settings.PA);
    if (!keepDtr)
      port.setDtrRts(false);
  }
  port.release();
}

} // namespace serial
