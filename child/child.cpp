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

Child::Child(ChildParts parts, ChildLinks *links) : p_(parts), links_(links) {}

Child::~Child() = default;

bool Child::remote(int kind) const {
  int base = kind >= kFromConsole ? kind - kFromConsole : kind;
  return callerOnline && base != kEvent && base != kTransfer;
}

std::string Child::stateCode(int kind) const {
  StateCode code;
  code.hostMode = p_.state.hostMode();
  code.cableMode = cableMode;
  code.logPrinter = p_.log && p_.log->printerOn;
  code.kind = kind;
  code.captureState = captureState;
  code.callerOnline = callerOnline;
  return formatStateCode(code);
}

void Child::saveState() {
  Saved s;
  s.grid = p_.screen.grid;
  const screen::TextWindow &w = p_.screen.window();
  s.left = w.left, s.top = w.top, s.right = w.right, s.bottom = w.bottom;
  s.fg = p_.screen.foreground();
  s.bg = p_.screen.background();
  s.col = p_.screen.cursorCol();
  s.row = p_.screen.cursorRow();
  s.shape = p_.screen.cursorState().shape;
  s.portWasOpen = p_.port.isOpen();
  s.connectBps = p_.port.connectBps;
  s.stripBit7 = p_.port.stripBit7;
  s.logPrinter = p_.log && p_.log->printerOn;
  saved_ = s;
  if (links_)
    links_->beforeChild(); // the capture file, and in host mode the user record and message base
  lineInput_.clear();
  if (p_.port.online()) {
    p_.port.drainOutput();
    uint8_t buf[serial::SerialPort::kRxSize];
    size_t n = p_.port.pollBytes(buf, sizeof buf);
    lineInput_.assign(reinterpret_cast<const char *>(buf), n);
  }
  // The line itself stays held (a call is not lost); only the driver stops servicing it.
  p_.port.close();
}

void Child::restoreState() {
  if (!saved_)
    return;
  Saved s = *saved_;
  saved_.reset();
  if (s.portWasOpen) {
    const core::LineSettings &l = p_.state.line;
    // A child may have left the line in any state: open programs it again from our settings.
    p_.port.open(l.port, l.speed, l.stopBits, l.dataBits, l.parity);
    p_.port.connectBps = s.connectBps;
    p_.port.stripBit7 = s.stripBit7;
  }
  if (links_)
    links_->afterChild();
  if (p_.log)
    p_.log->printerOn = s.logPrinter;
  p_.screen.grid = s.grid;
  p_.screen.setWindow(s.left, s.top, s.right, s.bottom);
  p_.screen.setColors(s.fg, s.bg);
  p_.screen.placeCursor(s.col, s.row);
  p_.screen.setCursorShape(s.shape);
  p_.status.markRedraw();
  p_.status.draw();
  p_.services.present();
}

std::string Child::findBatch(const std::string &name) {
  platform::DosFs &fs = p_.services.fs();
  std::string dosName = p_.services.homePath(name + ".BAT");
  if (fs.exists(dosName) && !fs.isDirectory(dosName))
    return fs.hostPath(dosName);
  return {};
}

std::string Child::findProgram(const std::string &name, bool &script) {
  platform::DosFs &fs = p_.services.fs();
  script = false;
  auto found = [&](const std::string &dosName) {
    return fs.exists(dosName) && !fs.isDirectory(dosName);
  };
  if (name.find_first_of("/\\:") != std::string::npos) {
    script = endsWithBat(name);
    return fs.hostPath(name);
  }
  for (const std::string &dir : {std::string(), p_.services.homeDirectory}) {
    auto inDir = [&](const std::string &n) { return dir.empty() ? n : p_.services.homePath(n); };
    if (!dir.empty() && p_.services.homeDirectory.empty())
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
  platform::Line *line = p_.port.line();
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
      p_.screen.putChar(b);
  }
}

int Child::run(int kind, platform::ChildSpec spec, SpawnOptions options) {
  (void)kind;
  platform::DosFs &fs = p_.services.fs();
  spec.io = options.io;
  spec.directory = fs.currentDirectory();
  for (const auto &[k, v] : environment)
    spec.environment.emplace_back(k, v);
  if (spec.io == ChildIo::Line) {
    if (p_.port.line()) {
      spec.line = p_.port.line();
      spec.initialInput = lineInput_;
      spec.lineSpeed = p_.state.line.speed;
      lineEnvironment(spec, false);
    } else {
      spec.io = ChildIo::Quiet; // off line: nothing to hand over
    }
  }
  bool terminal = spec.io == ChildIo::Terminal;
  if (terminal && options.pause)
    spec.pauseText = "\r\n Strike any key...";

  if (terminal) {
    p_.services.present();
    p_.console.suspend();
    p_.services.removeWaitable(&p_.console.input()); // the keyboard is the child's now
  }
  StartError error = StartError::None;
  stoppedByUser_ = false;
  auto child = p_.process.start(spec, error);
  lastError_ = error;
  int result = kNotStarted;
  if (child) {
    p_.services.addWaitable(child.get());
    bool stopping = false;
    std::string messages;
    while (child->running()) {
      // What the child says on its standard error (a transfer program's progress, its retries
      // while the far end is silent) is shown as it comes, not only once the child has ended.
      p_.services.waitFor(stopping ? platform::kNever : options.deadlineMs, [&] {
        messages += child->takeMessages();
        return !messages.empty() || !child->running() || (!terminal && p_.keyboard.hit());
      });
      showMessages(std::exchange(messages, {}));
      if (!stopping && child->running() && p_.services.clock().nowMs() >= options.deadlineMs) {
        child->stop();
        stopping = true;
      }
      while (!terminal && p_.keyboard.hit()) {
        platform::KeyCode key = p_.keyboard.readKey();
        if (!key.isExtended() && key.ch() == 27 && !stopping) {
          child->stop(); // a child that hangs: Esc ends it, and the line comes back
          stopping = true;
          stoppedByUser_ = true;
          p_.screen.puts("\r\n Stopping...\r\n");
        }
      }
    }
    showMessages(child->takeMessages());
    p_.services.removeWaitable(child.get());
    result = child->exitStatus();
  }
  if (terminal) {
    p_.services.addWaitable(&p_.console.input());
    p_.console.resume();
  }
  return result;
}

void Child::reportFailure(StartError error) {
  if (p_.state.hostMode() || error == StartError::None)
    return; // the caller simply comes back to the menu
  if (error == StartError::NotFound)
    p_.services.reportCannot("locate requested file");
  else if (error == StartError::NoMemory)
    p_.services.reportError("Not enough memory");
  else
    p_.services.reportError("Unknown SHELL error");
  p_.services.waitSeconds(3);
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
  std::string noted = p_.services.fs().currentDirectory();
  saveState();
  p_.screen.setWindow(1, 1, 80, 25);
  p_.screen.setColors(7, 0);
  p_.screen.clearWindow();
  p_.screen.gotoXY(1, 1);
  int result = run(kind, spec, options);
  restoreState();
  p_.services.fs().changeDirectory(noted);
  if (result == kNotStarted)
    reportFailure(lastError_);
  return result;
}

void Child::shell() {
  // The command processor on the user's own terminal; never a remote child.
  spawn(kEvent, "");
}

void Child::executeCommand() {
  p_.windows.open(1, 9, 80, 14, "Execute DOS Command");
  std::string here = p_.services.fs().currentDirectory();
  p_.screen.printf("\n %s>\n ", here.substr(0, 76).c_str());
  std::string command;
  screen::EditEnd end = p_.keyboard.editLine(command, kCommandLength);
  if (end != screen::EditEnd::Esc && command.find_first_not_of(' ') != std::string::npos)
    spawn(kEvent, command, SpawnOptions{ChildIo::Terminal, true});
  p_.windows.close();
}

void Child::execPort() {
  runDoor(kExecPort, "");
}

std::string Child::doorRunnerPath() {
  platform::DosFs &fs = p_.services.fs();
  return fs.hostPath(p_.services.homePath("DOOR.EXE"));
}

void Child::runDoor(int kind, const std::string &commandLine) {
  saveState();
  std::string mode = remote(kind) ? "-exr" : "-exl";
  std::string command = commandLine;
  if (kind == kExecPort) {
    p_.windows.open(10, 10, 71, 14, "Exec Port");
    screen::EditEnd end = p_.keyboard.promptLine(" Enter name of child: ", command, kNameLength);
    p_.windows.close();
    if (end == screen::EditEnd::Esc || command.find_first_not_of(' ') == std::string::npos) {
      restoreState();
      return;
    }
  }
  // The command line keeps the case it was typed in: on Linux an upper-cased name is another file.
  DoorData data;
  data.commandLine = command;
  if (!p_.state.hostMode() && kind != kTransfer)
    data.fileDirectory = p_.settings.TP;
  data.flags.online = callerOnline;
  data.flags.stripBit7 = saved_ && saved_->stripBit7;
  // The door runner starts the program again with -E alone: beeps off (-Q, Alt-9) and the
  // alarm pitch (-L) go across in the flags line.
  data.flags.quiet = p_.services.beepsOff;
  data.flags.alarmPitch = p_.services.alarmPitch;
  if (links_)
    links_->fillDoorData(data);
  writeDoorData(p_.services, p_.services.homePath(kDoorDataFile), data);

  platform::DosFs &fs = p_.services.fs();
  const core::LineSettings &l = p_.state.line;
  platform::ChildSpec spec;
  spec.program = doorRunnerPath();
  spec.args = {mode,
               fs.hostPath(p_.services.homePath(restartProgram)),
               std::to_string(p_.port.port() ? p_.port.port() : l.port),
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
  spec.environment.emplace_back("QKPROGRAM", p_.process.selfPath());
  platform::Line *line = p_.port.line();
  int keep = line && line->isModem() ? line->descriptor() : -1;

  if (p_.log)
    p_.log->close();
  p_.services.present();
  p_.console.suspend();
  StartError error = p_.process.replace(spec, keep);
  lastError_ = error;
  p_.console.resume();
  restoreState();
  p_.services.print("\r\nCannot find: " + spec.program + "\r\n");
}

bool Child::restoreSession(const std::string &restartLetters) {
  StateCode code = parseStateCode(restartLetters);
  doorData_ = readDoorData(p_.services, p_.services.homePath(kDoorDataFile));
  if (doorData_) {
    p_.services.beepsOff = doorData_->flags.quiet;
    if (doorData_->flags.alarmPitch > 0) // a damaged field keeps the pitch of the options
      p_.services.alarmPitch = doorData_->flags.alarmPitch;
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
  p_.status.markRedraw();
  p_.status.draw();
  return !doorData_.has_value();
}

} // namespace child
