// How the Program puts the serial line to work and away again: the hooks into the status line
// and the screen, the modem initialisation of start-up, and the shutdown order (configured line
// settings back, DTR and RTS down unless kept, port released).
#pragma once

namespace core {
class Services;
struct Settings;
struct LineSettings;
} // namespace core
namespace screen {
class Screen;
class StatusLine;
class Window;
} // namespace screen

namespace serial {

class Modem;
class SerialPort;

// The BREAK and hang-up windows and the result texts go to the screen. Call once, after building the port and the modem.
void attach(SerialPort &port, Modem &modem, screen::StatusLine &status, screen::Screen &screen,
            screen::Window &windows);

// Start-up, once the status line is drawn: unless restarted or MI is empty, show
// "Initializing Modem" at column 31, row 11 and send MI.
void initializeModem(Modem &modem, screen::Screen &screen, const core::Settings &settings,
                     bool restarted);

// The port opened again with the line settings in force (Alt-S, setup's port item, a restart,
// start-up); its receive ring starts empty.
void reopenPort(SerialPort &port, const core::LineSettings &line);

// Shutdown: the port re-programmed with the configured speed (BA within LB..MB) and ST, DA, PA;
// DTR and RTS dropped unless keepDtr (-D); the port closed and its line given up.
void shutdownLine(SerialPort &port, const core::Settings &settings, bool keepDtr);

} // namespace serial
