// Spawning children and the state around them. A child that shares the user's terminal gets it
// through Console::suspend/resume, and the keyboard is not read meanwhile; a line child's
// messages appear in the cleared full-screen window and Esc stops it. What a user typed or a
// remote sent reaches a child only as an argument, except the command line the user typed for
// the command processor itself (Alt-=).
#include "child/child.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "core/activity_log.h"
#include "core/program_state.h"
#include "core/services.h"
#include "core/settings.h"
#include "platform/dos_fs.h"
#include "platform/line.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "screen/status_line.h"
#include "screen/window.h"
#include "serial/serial_port.h"

namespace child {

using platform::ChildIo;
using platform::StartError;

namespace {

bool endsWithBat(const std::string &name) {
  if (name.size() < 4)
    return false;
  std::string tail = name.substr(name.size() - 4);
  std::transform(tail.begin(), tail.end(), tail.begin(),
                 [](unsigned char c) { return char(std::toupper(c)); });
  return tail == ".BAT";
}

} // namespace

Child::Child(const core::Context &core, const screen::UiContext &ui, platform::Console &console,
             serial::SerialPort &port, platform::Process &process, ChildLinks *links)
    : core_(core), ui_(ui), console_(console), port_(port), process_(process), links_(links) {}

Child::~Child() = default;

bool Child::remote(int kind) const {
  int base = kind >= kFromConsole ? kind - kFromConsole : kind;
  return callerOnline && base != kEvent && base != kTransfer;
}

std::string Child::stateCode(int kind) const {
  StateCode code;
  code.hostMode = core_.state.hostMode();
  code.cableMode = cableMode;
  code.logPrinter = core_.log.printerOn;
  code.kind = kind;
  code.captureState = captureState;
  code.callerOnline = callerOnline;
  return formatStateCode(code);
}

void Child::saveState() {
  Saved s;
  s.grid = ui_.screen.grid;
  const screen::TextWindow &w = ui_.screen.window();
  s.left = w.left, s.top = w.top, s.right = w.right, s.bottom = w.bottom;
  s.fg = ui_.screen.foreground();
  s.bg = ui_.screen.background();
  s.col = ui_.screen.cursorCol();
  s.row = ui_.screen.cursorRow();
  s.shape = ui_.screen.cursorState().shape;
  s.portWasOpen = port_.isOpen();
  s.connectBps = port_.connectBps;
  s.stripBit7 = port_.stripBit7;
  s.logPrinter = core_.log.printerOn;
  saved_ = s;
  if (links_)
    links_->beforeChild(); // the capture file, and in host mode the user record and message base
  lineInput_.clear();
  if (port_.online()) {
    port_.drainOutput();
    uint8_t buf[serial::SerialPort::kRxSize];
    size_t n = port_.pollBytes(buf, sizeof buf);
    lineInput_.assign(reinterpret_cast<const char *>(buf), n);
  }
  // The line itself stays held (a call is not lost); only the driver stops servicing it.
  port_.close();
}

void Child::restoreState() {
  if (!saved_)
    return;
  Saved s = *saved_;
  saved_.reset();
  if (s.portWasOpen) {
    const core::LineSettings &l = core_.state.line;
    // A child may have left the line in any state: open programs it again from our settings.
    port_.open(l.port, l.speed, l.stopBits, l.dataBits, l.parity);
    port_.connectBps = s.connectBps;
    port_.stripBit7 = s.stripBit7;
  }
  if (links_)
    links_->afterChild();
  core_.log.printerOn = s.logPrinter;
  ui_.screen.grid = s.grid;
  ui_.screen.setWindow(s.left, s.top, s.right, s.bottom);
  ui_.screen.setColors(s.fg, s.bg);
  ui_.screen.placeCursor(s.col, s.row);
  ui_.screen.setCursorShape(s.shape);
  ui_.status.markRedraw();
  ui_.status.draw();
  core_.services.present();
}

std::string Child::findBatch(const std::string &name) {
  platform::DosFs &fs = core_.services.fs();
  std::string dosName = core_.services.homePath(name + ".BAT");
  if (fs.exists(dosName) && !fs.isDirectory(dosName))
    return fs.hostPath(dosName);
  return {};
}

std::string Child::findProgram(const std::string &name, bool &script) {
  platform::DosFs &fs = core_.services.fs();
  script = false;
  auto found = [&](const std::string &dosName) {
    return fs.exists(dosName) && !fs.isDirectory(dosName);
  };
  if (name.find_first_of("/\\:") != std::string::npos) {
    script = endsWithBat(name);
    return fs.hostPath(name);
  }
  for (const std::string &dir : {std::string(), core_.services.homeDirectory}) {
    auto inDir = [&](const std::string &n) { return dir.empty() ? n : core_.services.homePath(n); };
    if (!dir.empty() && core_.services.homeDirectory.empty())
      continue;
    if (found(inDir(name))) {
      script = endsWithBat(name);
      return fs.hostPath(inDir(name));
    }
    if (!endsWithBat(name) && found(inDir(name + ".BAT"))) {
      script = true;
      return fs.hostPath(inDir(name + ".BAT"));
    }
  }
  return name; // looked for on PATH
}

void Child::lineEnvironment(platform::ChildSpec &spec, bool inherit) {
  platform::Line *line = port_.line();
  if (!line)
    return;
  if (!line->isModem())
    spec.environment.emplace_back("QKLINE", line->name());
  else if (inherit && line->descriptor() >= 0) {
    // The call goes on in the program the door runner starts again: it finds the socket by
    // number and the telnet options as they were negotiated.
    std::string state = line->handOver();
    spec.environment.emplace_back(platform::kLineFdVariable, std::to_string(line->descriptor()));
    if (!state.empty())
      spec.environment.emplace_back(platform::kLineTelnetVariable, state);
  }
}

void Child::showMessages(const std::string &text) {
  for (char c : text) {
    uint8_t b = uint8_t(c);
    if (b >= 32 || b == '\r' || b == '\n' || b == '\b')
      ui_.screen.putChar(b);
  }
}

int Child::run(int kind, platform::ChildSpec spec, SpawnOptions options) {
  (void)kind;
  platform::DosFs &fs = core_.services.fs();
  spec.io = options.io;
  spec.directory = fs.currentDirectory();
  for (const auto &[k, v] : environment)
    spec.environment.emplace_back(k, v);
  if (spec.io == ChildIo::Line) {
    if (port_.line()) {
      spec.line = port_.line();
      spec.initialInput = lineInput_;
      spec.lineSpeed = core_.state.line.speed;
      lineEnvironment(spec, false);
    } else {
      spec.io = ChildIo::Quiet; // off line: nothing to hand over
    }
  }
  bool terminal = spec.io == ChildIo::Terminal;
  if (terminal && options.pause)
    spec.pauseText = "\r\n Strike any key...";

  if (terminal) {
    core_.services.present();
    console_.suspend();
    core_.services.removeWaitable(&console_.input()); // the keyboard is the child's now
  }
  StartError error = StartError::None;
  stoppedByUser_ = false;
  auto child = process_.start(spec, error);
  lastError_ = error;
  int result = kNotStarted;
  if (child) {
    core_.services.addWaitable(child.get());
    bool stopping = false;
    std::string messages;
    while (child->running()) {
      // What the child says on its standard error (a transfer program's progress, its retries
      // while the far end is silent) is shown as it comes, not only once the child has ended.
      core_.services.waitFor(stopping ? platform::kNever : options.deadlineMs, [&] {
        messages += child->takeMessages();
        return !messages.empty() || !child->running() || (!terminal && ui_.keyboard.hit());
      });
      showMessages(std::exchange(messages, {}));
      if (!stopping && child->running() && core_.services.clock().nowMs() >= options.deadlineMs) {
        child->stop();
        stopping = true;
      }
      while (!terminal && ui_.keyboard.hit()) {
        platform::KeyCode key = ui_.keyboard.readKey();
        if (!key.isExtended() && key.ch() == 27 && !stopping) {
          child->stop(); // a child that hangs: Esc ends it, and the line comes back
          stopping = true;
          stoppedByUser_ = true;
          ui_.screen.puts("\r\n Stopping...\r\n");
        }
      }
    }
    showMessages(child->takeMessages());
    core_.services.removeWaitable(child.get());
    result = child->exitStatus();
  }
  if (terminal) {
    core_.services.addWaitable(&console_.input());
    console_.resume();
  }
  return result;
}

void Child::reportFailure(StartError error) {
  if (core_.state.hostMode() || error == StartError::None)
    return; // the caller simply comes back to the menu
  if (error == StartError::NotFound)
    core_.services.reportCannot("locate requested file");
  else if (error == StartError::NoMemory)
    core_.services.reportError("Not enough memory");
  else
    core_.services.reportError("Unknown SHELL error");
  core_.services.waitSeconds(3);
}

int Child::spawn(int kind, const std::string &commandLine, SpawnOptions options) {
  platform::ChildSpec spec;
  if (commandLine == ".spawn")
    return spawnProgram(kind, preparedProgram, preparedArgs, options);
  spec.command = commandLine;
  return runWithScreenSaved(kind, spec, options);
}

int Child::spawnProgram(int kind, const std::string &program, const std::vector<std::string> &args,
                        SpawnOptions options) {
  platform::ChildSpec spec;
  bool script = false;
  spec.program = findProgram(program, script);
  spec.script = script;
  spec.args = args;
  return runWithScreenSaved(kind, spec, options);
}

// The screen and port saved around the child on a cleared screen, the directory restored, and a
// child that could not start reported.
int Child::runWithScreenSaved(int kind, const platform::ChildSpec &spec, SpawnOptions options) {
  std::string noted = core_.services.fs().currentDirectory();
  saveState();
  ui_.screen.setWindow(1, 1, 80, 25);
  ui_.screen.setColors(7, 0);
  ui_.screen.clearWindow();
  ui_.screen.gotoXY(1, 1);
  int result = run(kind, spec, options);
  restoreState();
  core_.services.fs().changeDirectory(noted);
  if (result == kNotStarted)
    reportFailure(lastError_);
  return result;
}

void Child::shell() {
  // The command processor on the user's own terminal; never a remote child.
  spawn(kEvent, "");
}

void Child::executeCommand() {
  ui_.windows.open(1, 9, 80, 14, "Execute DOS Command");
  std::string here = core_.services.fs().currentDirectory();
  ui_.screen.printf("\n %s>\n ", here.substr(0, 76).c_str());
  std::string command;
  screen::EditEnd end = ui_.keyboard.editLine(command, kCommandLength);
  if (end != screen::EditEnd::Esc && command.find_first_not_of(' ') != std::string::npos)
    spawn(kEvent, command, SpawnOptions{ChildIo::Terminal, true});
  ui_.windows.close();
}

void Child::execPort() {
  runDoor(kExecPort, "");
}

std::string Child::doorRunnerPath() {
  platform::DosFs &fs = core_.services.fs();
  return fs.hostPath(core_.services.homePath("DOOR.EXE"));
}

void Child::runDoor(int kind, const std::string &commandLine) {
  saveState();
  std::string mode = remote(kind) ? "-exr" : "-exl";
  std::string command = commandLine;
  if (kind == kExecPort) {
    ui_.windows.open(10, 10, 71, 14, "Exec Port");
    screen::EditEnd end = ui_.keyboard.promptLine(" Enter name of child: ", command, kNameLength);
    ui_.windows.close();
    if (end == screen::EditEnd::Esc || command.find_first_not_of(' ') == std::string::npos) {
      restoreState();
      return;
    }
  }
  // The command line keeps the case it was typed in: on Linux an upper-cased name is another file.
  DoorData data;
  data.commandLine = command;
  if (!core_.state.hostMode() && kind != kTransfer)
    data.fileDirectory = core_.settings.TP;
  data.flags.online = callerOnline;
  data.flags.stripBit7 = saved_ && saved_->stripBit7;
  // The door runner starts the program again with -E alone: beeps off (-Q, Alt-9) and the
  // alarm pitch (-L) go across in the flags line.
  data.flags.quiet = core_.services.beepsOff;
  data.flags.alarmPitch = core_.services.alarmPitch;
  if (links_)
    links_->fillDoorData(data);
  writeDoorData(core_.services, core_.services.homePath(kDoorDataFile), data);

  platform::DosFs &fs = core_.services.fs();
  const core::LineSettings &l = core_.state.line;
  platform::ChildSpec spec;
  spec.program = doorRunnerPath();
  spec.args = {mode,
               fs.hostPath(core_.services.homePath(restartProgram)),
               std::to_string(port_.port() ? port_.port() : l.port),
               std::to_string(l.speed),
               std::to_string(l.parity),
               std::to_string(l.dataBits),
               std::to_string(l.stopBits),
               stateCode(kind),
               std::to_string(saved_ ? saved_->connectBps : l.connectSpeed)};
  spec.directory = fs.currentDirectory();
  for (const auto &[k, v] : environment)
    spec.environment.emplace_back(k, v);
  lineEnvironment(spec, true);
  spec.environment.emplace_back("QKPROGRAM", process_.selfPath());
  platform::Line *line = port_.line();
  int keep = line && line->isModem() ? line->descriptor() : -1;

  core_.log.close();
  core_.services.present();
  console_.suspend();
  StartError error = process_.replace(spec, keep);
  lastError_ = error;
  console_.resume();
  restoreState();
  core_.services.print("\r\nCannot find: " + spec.program + "\r\n");
}

bool Child::restoreSession(const std::string &restartLetters) {
  StateCode code = parseStateCode(restartLetters);
  doorData_ = readDoorData(core_.services, core_.services.homePath(kDoorDataFile));
  if (doorData_) {
    core_.services.beepsOff = doorData_->flags.quiet;
    if (doorData_->flags.alarmPitch > 0) // a damaged field keeps the pitch of the options
      core_.services.alarmPitch = doorData_->flags.alarmPitch;
  }
  if (!doorData_ || code.kind == kEvent) {
    callerOnline = false;
    if (links_)
      links_->endSession();
  } else {
    if (!doorData_->callerName.empty())
      callerOnline = true;
    if (links_)
      links_->resumeSession(*doorData_, code.kind);
  }
  if (links_)
    links_->clearSessionTotals();
  ui_.status.markRedraw();
  ui_.status.draw();
  return !doorData_.has_value();
}

} // namespace child
