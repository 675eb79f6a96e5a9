// The Program: owns one of everything (settings, services, screen, windows, status line,
// keyboard, activity log, node status) built on the platform parts it is given, and runs the
// start-up sequence, the main loop and the shutdown. Two Programs can live side by side in one
// test process.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "child/child.h"
#include "core/activity_log.h"
#include "core/context.h"
#include "core/node_status.h"
#include "core/options.h"
#include "core/program_state.h"
#include "core/services.h"
#include "core/settings.h"
#include "phonedir/dialer.h"
#include "phonedir/directory_screen.h"
#include "script/interpreter.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "screen/status_line.h"
#include "screen/ui_context.h"
#include "screen/window.h"
#include "serial/modem.h"
#include "serial/port_channel.h"
#include "serial/serial_port.h"
#include "setup/setup_menus.h"
#include "setup/utilities.h"
#include "terminal/capture.h"
#include "terminal/emulator.h"
#include "terminal/keyboard_macros.h"
#include "terminal/terminal.h"
#include "transfer/external.h"
#include "transfer/front_end.h"
#include "transfer/transfer.h"
#include "app/modes.h"
#include "app/program_links.h"
#include "app/script_actions.h"

namespace platform {
class Clock;
class Console;
class DosFs;
class Printer;
} // namespace platform

#if QK_HOST_MODE
namespace host {
class HostMode;
} // namespace host
#endif

namespace app {

#if QK_HOST_MODE
struct HostPart;
#endif

inline constexpr const char *kVersion = "15.01";

// What the Program is started with besides its platform parts.
struct Environment {
  bool hasQkPath = false;
  std::string qkPath;                   // QKPATH
  std::function<long()> freeMemoryKb;   // for the version window
  serial::LineFactory openLine;         // the port table; none: every port is off line
  platform::Process *process = nullptr; // child programs; none: they cannot be run
  bool hostAtStart = false;             // --host: straight into host mode
  bool unattended = false;              // --host without a terminal: nobody at the console
};

class Program {
public:
  Program(platform::Clock &clock, platform::DosFs &fs, platform::Console &console,
          platform::Printer *printer, core::Options options, Environment env);
  ~Program();

  // Start-up, the main loop until an exit is requested, shutdown; returns the exit code.
  int run();

  // The parts, in the order they are built.
  platform::Clock &clock;
  platform::DosFs &fs;
  platform::Console &console;
  core::Options options;
  Environment env;
  core::Settings settings;
  core::ProgramState state; // the mode and the flags that follow it: every part reads this one
  core::ModeTable modes{state}; // switches the mode; Program::step steps the current one
  ProgramLinks links{*this};    // where the parts' events go
  core::Services services;
  screen::Screen screen;
  screen::StatusLine status;
  screen::Window windows;
  screen::Keyboard keyboard;
  core::ActivityLog log;
  core::NodeStatus nodeStatus;
  // The two bundles the parts are built with: the program core and the user interface.
  core::Context core{services, settings, state, log};
  screen::UiContext ui{screen, windows, status, keyboard};
  serial::SerialPort port;
  serial::Modem modem;
  serial::PortChannel channel; // the person at the other end: keyboard, screen and the line
  terminal::Emulator emulator;
  terminal::Terminal terminal;
  terminal::KeyboardMacros macros{services, settings, screen, windows, keyboard};
  terminal::Capture capture;
  transfer::Transfer transfer;
  transfer::FrontEnd transfers;
  phonedir::Dialer dialer;
  phonedir::DirectoryScreen directory;
  setup::SetupMenus setupMenus;
  setup::Utilities utilities;
  std::unique_ptr<child::Child> child;                    // only with a way to run processes
  std::unique_ptr<transfer::ExternalProtocols> externals; // with the child programs
  ProgramScriptActions scriptActions{*this};
  std::unique_ptr<script::Interpreter> scripts;
#if QK_HOST_MODE
  // Host mode's parts (app/host_wiring.h) and the mode itself, plugged into the mode table.
  std::unique_ptr<HostPart> hostPart;
  host::HostMode *hostMode = nullptr;
  void buildHostMode(); // and bind Alt-minus
  void enterHostAtStart(); // --host
  // Back from the door runner into host mode: the line as -E gives it, and QKDOOR.DAT read
  // back (the caller, if any, is taken up again by host mode's first pass).
  void restoreHostCall();
#endif
  // A stop from outside (SIGTERM): the call in progress ends, and the program with exit code 0.
  void requestStop();

  std::string startDirectory;
  std::string defaultPath;
  std::map<std::string, std::string> childEnvironment; // set for child command shells
  // UPSINCE.BBS: host mode's up-since text and counts.
  std::string upSince;
  int hostCalls = 0;
  int crashMailRuns = 0;

  // Show the screen on the terminal (once per loop turn and before every blocking wait).
  void present();
  // Turns of the main loop until an exit is requested.
  void mainLoop();
  // One turn of the main loop: a step of the current mode, which blocks in the clock's wait
  // when it had nothing to do.
  void step();
  // After a busy turn: show the screen when a frame's time has passed since it was last shown
  // this way, so that a flood is shown at a frame rate rather than after every step.
  void presentFrame();
  static constexpr int64_t kFrameMs = 20;
  // Block until a key, a received byte, or the next second (for the status line's clock and
  // the connection time).
  void idleWait();

  // Start-up pieces, in order.
  void programBody();
  void findHomeDirectory();
  void startupInitialization();
  void titleWindow();
  void saveCallForDoor(child::DoorData &d);
  void resumeAfterDoor(const child::DoorData &d, int kind);
  void prepareTerminalScreen();
  void shutdown();
  void processEnd();

  // The terminal's key reader (with the start-up actions) and key dispatch.
  void handleKey(const platform::KeyCode &key) { terminal.handleKey(key); }
  platform::KeyCode readKey() { return terminal.readKey(); }
  // The commands of the services layer, bound into the terminal's key table.
  void changeParameters(); // Alt-S
  void versionWindow();    // Alt-J
  // After the setup menus (Alt-I): the new settings take effect.
  void applySettingsChange(const setup::ReconfigureResult &r);
  void executeScript();    // Alt-3
  // A script by name; with afterConnect, the call's script once a dial has connected.
  void runScript(const std::string &name);

private:
  TerminalMode terminalMode_{*this};
  ScriptMode scriptMode_{*this};
  int64_t nextFrameMs_ = 0; // when a busy turn next shows the screen
  void plugModes();
  void writeUpSince();
  void bindCommands();
};

} // namespace app
