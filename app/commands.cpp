// The Program's turn of the main loop (a step of the current mode), and the commands of the services layer that need the whole Program: change line
// parameters (Alt-S, which reopens the port), the version window (Alt-J) and what follows the
// setup menus (Alt-I).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "app/program.h"
#include "core/settings_file.h"
#include "platform/clock.h"
#include "script/script_picker.h"
#include "serial/line_setup.h"

namespace app {

using platform::KeyCode;
namespace scan = platform::scan;

void Program::mainLoop() {
  while (!state.exitRequested)
    step();
}

void Program::step() {
  if (!modes.step())
    idleWait(); // a mode this build has none of: the loop still blocks
}

void Program::presentFrame() {
  // The first busy turn after a quiet spell shows at once (a remote's echo of a key); during a
  // flood the steps of a frame's time go by unshown, and the wait that follows shows the last.
  int64_t now = clock.nowMs();
  if (now < nextFrameMs_)
    return;
  present();
  nextFrameMs_ = now + kFrameMs;
}

void Program::idleWait() {
  // Wake at the next whole second so the status line's clock, the connection time and the
  // blanker keep time; a key or a received byte wakes it sooner.
  int64_t now = clock.nowMs();
  int64_t next = now + 1000 - (clock.wallTime().hundredths * 10) % 1000;
  services.waitFor(next, [this] { return keyboard.hit() || port.rxCount() > 0; });
}

void Program::bindCommands() {
  utilities.bindKeys();
  macros.bindKeys(terminal);
  terminal.bind(scan::kAltS, [this] {
    changeParameters();
    return KeyCode{};
  });
  terminal.bind(scan::kAltJ, [this] {
    versionWindow();
    return KeyCode{};
  });
  terminal.bind(scan::kAltT, [this] {
    transfer.checksumSwitch = terminal.checksumReceive();
    return transfers.transmit();
  });
  terminal.bind(scan::kAltR, [this] {
    transfer.checksumSwitch = terminal.checksumReceive();
    return transfers.receive();
  });
  // A call made from the directory runs its entry's script once connected.
  auto openDirectory = [this] {
    platform::KeyCode next = directory.run();
    if (directory.connected() && !dialer.call.script.empty())
      runScript(dialer.call.script);
    return next;
  };
  terminal.bind(scan::kAlt1 + 2, [this] { // Alt-3
    executeScript();
    return platform::KeyCode{};
  });
  terminal.bind(scan::kAltD, openDirectory);
  terminal.bind(scan::kAltG, [this, openDirectory] {
    if (!dialer.hasDialCommand())
      return openDirectory();
    if (dialer.redial() && !dialer.call.script.empty())
      runScript(dialer.call.script);
    return KeyCode{};
  });
  terminal.bind(scan::kAlt1 + 5, [this, openDirectory] { // Alt-6: the circular dialer
    phonedir::CircularResult r = dialer.circularDial(directory.highlightedEntry());
    if (r == phonedir::CircularResult::NothingMarked)
      return openDirectory();
    if (r == phonedir::CircularResult::Connected && !dialer.call.script.empty())
      runScript(dialer.call.script);
    return KeyCode{};
  });
  terminal.bind(scan::kAltO, [this, openDirectory] {
    directory.sortCommand();
    return openDirectory();
  });
  terminal.bind(scan::kAltI, [this] {
    applySettingsChange(setupMenus.reconfigure());
    return KeyCode{};
  });
  terminal.bind(scan::kAlt0, [this] {
    dialer.manualLogEntry();
    return KeyCode{};
  });
  if (child) {
    auto bindChild = [this](uint8_t key, void (child::Child::*command)()) {
      terminal.bind(key, [this, command] {
        child->environment = childEnvironment;
        (child.get()->*command)();
        return KeyCode{};
      });
    };
    bindChild(scan::kAlt1, &child::Child::shell);
    bindChild(scan::kAltEquals, &child::Child::executeCommand);
    bindChild(scan::kShiftF11, &child::Child::execPort);
  }
}

namespace {

constexpr const char kParityLetters[] = "NEOM";

// The typed speed: a rate of the list or its short form, anything else the default speed BA.
long speedFromAnswer(const std::string &answer, long fallback) {
  int32_t value = int32_t(std::atol(answer.c_str()));
  return core::NormalizeBaudRate(value) ? value : fallback;
}

} // namespace

void Program::changeParameters() {
  windows.open(12, 6, 69, 18, "Change Parameters");
  screen.printf("\n   Current Setting: COM%d %ld %c %d %d", state.line.port, state.line.speed,
                kParityLetters[state.line.parity & 3], state.line.dataBits, state.line.stopBits);
  screen.puts("\n   Enter New Parameters.\n   ");
  screen.puts(std::string(48, '\304'));

  struct Question {
    const char *prompt;
    size_t width;
  };
  const Question questions[] = {
      {"\n   Port:            1, 2, 3 or 4              : ", 1},
      {"\n   Baud: 300,1200,2400,4800,9600,19k,38k,115k : ", 6},
      {"\n   Parity:    N)one, E)ven, O)dd, M)ark       : ", 1},
      {"\n   Data Bits: 7 or 8                          : ", 1},
      {"\n   Stop Bits: 1 or 2                          : ", 1},
  };
  core::LineSettings next = state.line;
  for (int i = 0; i < 5; ++i) {
    std::string answer;
    if (keyboard.promptLine(questions[i].prompt, answer, questions[i].width) ==
        screen::EditEnd::Esc)
      break;
    if (answer.empty())
      continue;
    char c = char(std::toupper(static_cast<unsigned char>(answer[0])));
    int n = std::atoi(answer.c_str());
    switch (i) {
    case 0:
      if (n >= 1 && n <= 4)
        next.port = n;
      break;
    case 1:
      next.speed =
          std::clamp<long>(speedFromAnswer(answer, settings.BA), std::min(settings.LB, settings.MB),
                           std::max(settings.LB, settings.MB));
      break;
    case 2:
      if (const char *p = std::strchr(kParityLetters, c); p && c)
        next.parity = int(p - kParityLetters);
      break;
    case 3:
      next.dataBits = (n == 7 || n == 8) ? n : settings.DA;
      break;
    case 4:
      next.stopBits = (n == 1 || n == 2) ? n : settings.ST;
      break;
    }
  }
  state.line = next;
  status.state.speedText = std::to_string(state.line.speed).substr(0, 5);
  serial::reopenPort(port, state.line);
  windows.close();
  status.markRedraw();
}

void Program::applySettingsChange(const setup::ReconfigureResult &r) {
  // The transfer buffers need nothing here: each transfer takes MX x 128 bytes when it starts.
  if (r.chosen) // the settings were normalized: VT is the emulation again
    emulator.setVt100(settings.vt100());
  if (r.portChosen) {
    state.line.port = settings.CM;
    terminal.portReopenRequested = true;
  }
  // The online screen is drawn afresh only when its own colours changed.
  if (r.onlineColoursChanged)
    terminal.prepareScreen();
  status.markRedraw();
}

void Program::versionWindow() {
  windows.open(11, 8, 70, 15, state.titleWord + kVersion);
  long freeKb = env.freeMemoryKb ? env.freeMemoryKb() : 0;
  screen.printfAt(22, 2, "Free memory: %ldk", freeKb);
  screen.printfAt(22, 3, "Speed Index: %ld", long(services.loopsPerMs));
  screen.putsAt(21, 5, " Strike any key...");
  keyboard.waitKey();
  windows.close();
}

void Program::runScript(const std::string &name) {
  if (!dialer.call.name.empty())
    scripts->callName = dialer.call.name;
  scripts->run(name);
}

void Program::executeScript() {
  if (scripts->running())
    return;
  std::optional<std::string> name =
      script::pickScript(services, screen, windows, keyboard, settings.SP);
  if (name)
    runScript(*name);
}

} // namespace app
