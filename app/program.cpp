// Building the Program's parts and the start-up sequence: the home directory, the settings,
// the title window, the terminal screen, and the order things are undone at the end.
#include "app/program.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "core/settings_file.h"
#include "core/text.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos_fs.h"
#include "serial/line_setup.h"
#if QK_HOST_MODE
#include "app/host_wiring.h"
#endif

namespace app {

namespace {

#if QK_HOST_MODE
constexpr const char *kTitleWord = "QK Kivra - ";
#else
constexpr const char *kTitleWord = "QKO Kivra - ";
#endif

serial::LineFactory lineFactory(const Environment &env) {
  if (env.openLine)
    return env.openLine;
  return [](int port, std::string &error) -> std::unique_ptr<platform::Line> {
    error = "COM" + std::to_string(port) + " is not configured";
    return nullptr;
  };
}

using core::trimmed;

// QKPATH as the user typed it: blanks trimmed, one trailing separator dropped, ":" after a lone
// drive letter. The case is kept: on Linux upper-casing a path corrupts it.
std::string normalizedHome(std::string path) {
  path = trimmed(path.substr(0, 61));
  if (path.size() > 1 && (path.back() == '\\' || path.back() == '/'))
    path.pop_back();
  if (path.size() == 1 && std::isalpha(static_cast<unsigned char>(path[0])))
    path += ':';
  return path;
}

} // namespace

Program::Program(platform::Clock &clock, platform::DosFs &fs, platform::Console &console,
                 platform::Printer *printer, core::Options opts, Environment environment)
    : clock(clock), fs(fs), console(console), options(std::move(opts)), env(std::move(environment)),
      services(clock, fs, &console, &state), screen(settings), status(screen, services, settings, &links),
      windows(screen, services, &status), keyboard(console, services, screen, status),
      log(settings, services, printer), nodeStatus(settings, services),
      port(services, settings, &status, lineFactory(env)),
      modem(services, settings, port, &status, &log), channel(services, screen, keyboard, port, modem),
      emulator(screen, settings, &state),
      terminal(core, ui,
               terminal::TerminalParts{options, modes, channel, port, modem, emulator, links, printer}),
      capture(terminal::CaptureParts{services, settings, screen, windows, keyboard, status, port}),
      transfer(services, settings, state, port, screen, windows, &keyboard, &terminal),
      transfers(core, ui, port, transfer, &links),
      dialer(core, ui, port, modem, &links),
      directory(core, ui, port, modem, dialer,
                [this](const std::string &) { return core::SaveSettings(settings, services); }),
      setupMenus(setup::SetupParts{services, settings, screen, windows, keyboard, status,
                                   QK_HOST_MODE != 0}),
      utilities(setup::UtilityParts{services, settings, state, screen, windows, keyboard, port,
                                    terminal, printer},
                services.timeOfDay()) {
  state.titleWord = kTitleWord;
  state.hostModeBuilt = QK_HOST_MODE;
  services.addWaitable(&console.input());
  services.setPresenter([this] { present(); });
  services.hooks.print = [this](const std::string &text) { screen.puts(text); };
  services.hooks.keyHit = [this] { return keyboard.hit(); };
  services.hooks.readKey = [this] { return keyboard.waitKey(); };
  services.hooks.beforeFatal.push_back([this] { port.release(); });
  services.hooks.beforeFatal.push_back([this] {
    screen.setWindow(1, 1, 80, 25);
    screen.setColors(7, 0);
    screen.clearWindow();
    screen.showCursor();
    present();
  });
  status.windows = &windows;
  serial::attach(port, modem, status, screen, windows);
  modem.cableMode = options.cableMode;
  capture.bindKeys(terminal);
  directory.captureCommand = [this] { capture.command(); };
  if (env.process) {
    child = std::make_unique<child::Child>(core, ui, console, port, *env.process, &links);
#if !QK_HOST_MODE
    child->restartProgram = "QKO1501A.EXE";
#endif
    externals = std::make_unique<transfer::ExternalProtocols>(services, settings, state, screen,
                                                              log, transfer, *child);
    externals->overlayAllowed = !options.noOverlay;
    child->cableMode = options.cableMode;
  }
  scripts = std::make_unique<script::Interpreter>(
      core, ui, script::ScriptParts{modes, channel, port, terminal, emulator, scriptActions});
  keyboard.macros = &macros;
  macros.context = [this] {
    terminal::MacroContext c;
    c.lineSpeed = std::to_string(port.connectBps);
    c.comPort = char('0' + std::clamp(port.port(), 0, 9));
    c.password = dialer.call.password;
    return c;
  };
  bindCommands();
  plugModes();
  services.beepsOff = options.quiet;
  services.alarmPitch = options.alarmPitch;
  log.printerOn = options.logPrinter;
  status.state.cableMode = options.cableMode;
#if QK_HOST_MODE
  buildHostMode();
#endif
}

Program::~Program() = default;

void Program::present() {
  console.present(screen.grid, screen.cursorState());
}

int Program::run() {
  try {
    programBody();
    processEnd();
  } catch (const std::bad_alloc &) {
    // An allocation that fails anywhere is the program's "out of memory": the port is given up,
    // the screen handed back, the message shown, and the process ends with the fatal exit's code.
    services.fatalExit("Out of memory!");
  }
  return state.exitCode;
}

void Program::programBody() {
  // Step 1: a blank screen while the rest starts.
  screen.setWindow(1, 1, 80, 25);
  screen.setColors(7, 0);
  screen.clearWindow();
  screen.hideCursor();
  screen.putsAt(34, 11, "Initializing");
  present();
  services.calibrateDelay();
  findHomeDirectory();
  startupInitialization();
  prepareTerminalScreen();
#if QK_HOST_MODE
  if (env.hostAtStart)
    enterHostAtStart();
#endif
  mainLoop();
  shutdown();
  log.close();
}

void Program::findHomeDirectory() {
  std::string startedIn = fs.currentDirectory();
  if (!env.hasQkPath)
    return;
  services.homeDirectory = normalizedHome(env.qkPath);
  defaultPath = startedIn;
  if (!services.changeDirectory(services.homeDirectory)) {
    screen.setWindow(1, 1, 80, 25);
    screen.clearWindow();
    screen.gotoXY(1, 1);
    console.bell();
    console.bell();
    screen.printf("\nERROR: QKPATH=%s is INVALID\n", env.qkPath.c_str());
    services.homeDirectory = startedIn;
    keyboard.waitKey();
    screen.clearWindow();
  }
  fs.changeDirectory(startedIn);
  defaultPath = services.homeDirectory;
}

void Program::startupInitialization() {
  startDirectory = fs.currentDirectory();
  core::SettingsPaths paths{defaultPath, startDirectory};
  bool hadFile = core::LoadSettings(settings, services, paths);
  if (settings.SM.empty())
    settings.SM = settings.MP;
  if (services.homeDirectory.empty())
    services.homeDirectory = normalizedHome(settings.DP);
  if (externals)
    transfer::installBatchFiles(services); // the ready ones, when missing
  if (!hadFile && !fs.exists(services.homePath(core::kSettingsFile))) {
    // The first start could not write its settings: say so plainly, then go on with defaults.
    windows.open(10, 8, 71, 15, "Settings");
    screen.printf("\n Cannot write %s in the home directory\n %s\n", core::kSettingsFile,
                  (services.homeDirectory.empty() ? fs.currentDirectory() : services.homeDirectory)
                      .substr(0, 56)
                      .c_str());
    screen.puts(" The defaults are used and nothing is saved.\n");
    keyboard.pressAnyKey();
    windows.close();
  }
  if (options.cableMode)
    settings.FC = "TRUE";

  screen.setColors(settings.FG, settings.BG);
  screen.setWindow(1, 1, 80, 25);

  state.line.port = settings.CM;
  state.line.speed = std::clamp<long>(settings.BA, std::min(settings.LB, settings.MB),
                                      std::max(settings.LB, settings.MB));
  state.line.stopBits = settings.ST;
  state.line.dataBits = settings.DA;
  state.line.parity = settings.PA;
  state.line.connectSpeed = state.line.speed;
  status.state.speedText = std::to_string(state.line.speed).substr(0, 5);
  status.state.vt100 = settings.vt100();
  emulator.setVt100(settings.vt100());

  titleWindow();

  screen.setWindow(1, 1, 80, 25);
  screen.setColors(settings.FG, settings.BG);
  screen.clearWindow();
  port.purgeInput();
  status.draw();
  serial::initializeModem(modem, screen, settings, options.restarted);

  if (options.restarted && !options.restartedIntoHost()) {
    state.line.speed = options.restartSpeed ? options.restartSpeed : state.line.speed;
    state.line.parity = options.restartParity;
    state.line.dataBits = options.restartDataBits;
    state.line.stopBits = options.restartStopBits;
    state.line.connectSpeed =
        options.restartConnectSpeed ? options.restartConnectSpeed : state.line.speed;
    serial::reopenPort(port, state.line);
    if (child)
      child->restoreSession(options.restartLetters);
    status.state.redrawName = true;
  } else {
    childEnvironment["PROMPT"] = "Exit to QK KIVRA$_$p$g";
#if QK_HOST_MODE
    if (options.restartedIntoHost())
      restoreHostCall();
#endif
  }
  const bool doorData = child && child->doorData();
  capture.begin(options.restarted && !options.restartedIntoHost(),
                child::parseStateCode(options.restartLetters).captureState,
                doorData ? child->doorData()->statusCounter : 0);
  nodeStatus.write(core::NodeStatus::kTerminalMode, "TERMINAL MODE");
  nodeStatus.close();
}

// The terminal's side of QKDOOR.DAT (lines 16-24), so that the program the door runner starts
// again goes on where this one stopped: line 16 holds how the call was noticed (T typed, D by
// the dialer), its start in hundredths of the day, whether the dialer records it, its directory
// entry and the protocol letter; 17-19 the status line's name, the call's name and its dial
// command; 20-22 an external transfer that the door runner makes; 23 the VT-100 and half-duplex
// modes in force ("1,0"). The call's transfer bytes travel in the flags line.
void Program::saveCallForDoor(child::DoorData &d) {
  d.statusCounter = int(std::min<long>(capture.blocksCaptured(), INT32_MAX));
  if (state.hostMode())
    return;
  auto &t = d.terminalTexts;
  t[7] = std::string(emulator.vt100() ? "1" : "0") + "," + (terminal.halfDuplex() ? "1" : "0");
  if (status.state.connected) {
    d.connectTime = modem.connectStartText;
    const auto &entry = dialer.directory.callEntry;
    t[0] = std::string(terminal.typedCall() ? "T" : "D") + "," +
           std::to_string(modem.connectStart) + "," + (dialer.call.active ? "1" : "0") + "," +
           std::to_string(entry ? entry->number() : 0) + "," + dialer.call.protocol;
    t[1] = status.state.partyName;
    t[2] = dialer.call.name;
    t[3] = dialer.call.dialCommand;
    // What the transfers moved during the call so far, taken or not yet taken by the dialer.
    d.flags.bytesSent = long(dialer.call.sentBytes) + long(transfer.bytesSent);
    d.flags.bytesReceived = long(dialer.call.receivedBytes) + long(transfer.bytesReceived);
  }
  if (externals) {
    const std::vector<std::string> &overlay = externals->overlayLines();
    for (size_t i = 0; i < overlay.size() && 4 + i < t.size(); ++i)
      t[4 + i] = overlay[i];
  }
}

void Program::resumeAfterDoor(const child::DoorData &d, int kind) {
  const auto &t = d.terminalTexts;
  if (state.hostMode())
    return;
  if (kind == child::kTransfer && externals)
    externals->finishOverlay({t[4], t[5], t[6]});
  // The modes in force before the door (an entry's, Alt-E's), not the configured ones.
  const std::vector<std::string> modes = child::splitFields(t[7], 2);
  auto flag = [](const std::string &s) { return s == "1" ? 1 : s == "0" ? 0 : -1; };
  if (modes.size() == 2 && flag(modes[0]) >= 0 && flag(modes[1]) >= 0) {
    emulator.setVt100(flag(modes[0]) == 1);
    status.state.vt100 = emulator.vt100();
    terminal.setHalfDuplex(flag(modes[1]) == 1);
    port.stripBit7 = d.flags.stripBit7;
  }
  // T|D,start,active,entry,protocol
  const std::vector<std::string> f = child::splitFields(t[0], 5);
  if (f.size() < 5 || (f[0] != "T" && f[0] != "D") || !port.carrierPresent())
    return;
  constexpr long kHundredthsPerDay = 24L * 60 * 60 * 100;
  long start = child::decimalField(f[1]);
  modem.connectStart = start >= 0 && start < kHundredthsPerDay ? int32_t(start)
                                                               : services.timeOfDay();
  modem.connectStartText = d.connectTime;
  dialer.call.active = f[2] == "1";
  long entry = child::decimalField(f[3]);
  if (entry >= 1) // an entry past the file's end reads back free and is left alone
    dialer.directory.callEntry = phonedir::EntryRef::fromNumber(int(entry));
  dialer.call.protocol = f[4].empty() ? ' ' : f[4][0];
  status.state.partyName = t[1];
  dialer.call.name = t[2];
  dialer.call.dialCommand = t[3];
  dialer.call.sentBytes = uint32_t(std::max(0L, d.flags.bytesSent));
  dialer.call.receivedBytes = uint32_t(std::max(0L, d.flags.bytesReceived));
  terminal.resumeCall(f[0] == "T");
}

void Program::titleWindow() {
  windows.open(1, 1, 80, 22, state.titleWord + kVersion);
  screen.hideCursor();
  // The edition's name is the title word without its " - ".
  std::string name = state.titleWord.substr(0, state.titleWord.find(" - "));
  const std::string lines[] = {
    name,
    std::string("Version ") + kVersion,
    "Communications Package",
    "Terminal  -  Dialing Directory  -  Scripts  -  File Transfers",
#if QK_HOST_MODE
    "and Unattended Host Mode",
#else
    "Terminal Edition",
#endif
  };
  const int rows[] = {6, 8, 10, 13, 14};
  for (int i = 0; i < int(std::size(lines)); ++i)
    screen.putsAt(std::max(1, (78 - int(lines[i].size())) / 2 + 1), rows[i], lines[i]);
  // The port is opened and the function-key macros loaded while the title shows.
  serial::reopenPort(port, state.line);
  macros.loadKeyFile();
  int64_t stay = (options.restarted && options.argCountGiven == 9) ? 250 : 3000;
  services.waitFor(clock.nowMs() + stay, [this] { return keyboard.hit(); });
  if (keyboard.hit())
    keyboard.readKey();
  windows.close();
}

void Program::prepareTerminalScreen() {
  terminal.prepareScreen();
}

void Program::shutdown() {
  macros.close();
  capture.offerSave();
  if (port.carrierPresent() && status.state.connected)
    dialer.endConnection();
  // The line: configured speed and format again, DTR and RTS down unless -D, port given up.
  serial::shutdownLine(port, settings, options.keepDtr);
  screen.setWindow(1, 1, 80, 25);
  screen.setColors(7, 0);
  screen.clearWindow();
  present();
  fs.changeDirectory(startDirectory);
}

void Program::processEnd() {
#if QK_HOST_MODE
  if (hostMode && !hostMode->upSince.empty()) {
    upSince = hostMode->upSince;
    hostCalls = hostPart->counters.calls;
    crashMailRuns = hostPart->counters.mailRuns;
  }
#endif
  writeUpSince();
  nodeStatus.write(core::NodeStatus::kInactive, "INACTIVE");
  nodeStatus.close();
}

void Program::writeUpSince() {
  if (upSince.empty())
    return;
  std::string name = services.homePath("UPSINCE.BBS");
  if (state.exitCode != 255) {
    fs.remove(name);
    return;
  }
  auto file = services.createFile(name);
  if (!file)
    return;
  std::string text = upSince + "\r\n" + std::to_string(hostCalls) + "\r\n" +
                     std::to_string(crashMailRuns) + "\r\n";
  file->write(text.data(), text.size());
  services.closeFile(std::move(file), name);
}

} // namespace app
