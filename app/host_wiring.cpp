// Host mode in the Program (qk1501 only; the terminal-only edition builds none of it): its parts
// built on the Program's, Alt-minus to enter it, the unattended start, and the stop from
// outside (SIGTERM).
#include "app/program.h"

#if QK_HOST_MODE
#include "app/host_wiring.h"
#include "host/file_transfers.h"
#include "platform/clock.h"
#include "serial/line_setup.h"
#endif

namespace app {

#if QK_HOST_MODE

int SessionTaker::takeCall(bool localLogon) {
  // "CONNECT 19200/ARQ" gives "19200/ARQ"; a bare CONNECT is 300 bit/s.
  std::string speed = p_.modem.lastLine;
  const size_t at = speed.find("CONNECT");
  speed = at == std::string::npos ? std::string() : speed.substr(at + 7);
  speed.erase(0, speed.find_first_not_of(' '));
  session->connectSpeed = speed.empty() ? "300" : speed;
  session->portSpeed = p_.state.line.speed;
  // A telnet caller's address counts his failed logons.
  session->callerAddress = p_.port.line() ? p_.port.line()->peerAddress() : std::string();
  // A TCP call on the built-in modem is not held to its nominal speed.
  session->files().speed.paced = !p_.port.line() || p_.port.line()->pacedBySpeed();
  // ... and its estimates take the rate the connection is measured to carry at the time.
  session->files().speed.measure = [this] {
    platform::Line *line = p_.port.line();
    return line ? line->measuredCps() : 0L;
  };
  session->page.greeting = p_.hostMode->sysopGreeting;
  session->doors.comPort = p_.port.port() ? p_.port.port() : p_.state.line.port;
  session->doors.portBps = p_.state.line.speed;
  if (p_.child)
    p_.child->callerOnline = !localLogon; // a remote caller's doors run on his line
  int status;
  if (resumeData) {
    const child::DoorData d = std::move(*resumeData);
    resumeData.reset();
    session->connectSpeed =
        std::to_string(p_.options.restartConnectSpeed > 0 ? p_.options.restartConnectSpeed
                                                          : p_.state.line.connectSpeed);
    if (p_.child)
      p_.child->callerOnline = d.flags.online;
    status = session->resumeCall(d, resumeFromLogonDoor);
  } else {
    status = session->takeCall(localLogon);
  }
  if (p_.child)
    p_.child->callerOnline = false;
  return status;
}

bool SessionTaker::resumes(bool &local) const {
  if (!resumeData)
    return false;
  local = !resumeData->flags.online;
  return true;
}

void HostPart::fillDoorData(child::DoorData &d) {
  d.upSince = mode.upSince;
  d.hostCalls = counters.calls;
  d.crashMailRuns = counters.mailRuns;
  d.flags.switchD = !p_.options.doorFlag;
  d.flags.switchL = !p_.options.logonScript;
  d.flags.switchS = p_.options.dosShellFlag;
  d.flags.switchE = !p_.options.noOverlay;
  d.flags.restartExit = !p_.options.restartOnEvent;
  d.flags.inactivityLimit = p_.options.sysopTimeLimit;
  d.flags.ringsToAnswer = p_.options.ringInterval;
  session.saveForDoor(d);
}

void HostPart::resume(const child::DoorData &d, int kind) {
  // The door runner starts the program with -E alone: the V switches come back from the flags.
  const child::DoorFlags &f = d.flags;
  p_.options.doorFlag = !f.switchD;
  p_.options.logonScript = !f.switchL;
  p_.options.dosShellFlag = f.switchS;
  session.doors.menuDoorsByRunner = f.switchD;
  session.doors.namedDoorsByRunner = f.switchL;
  session.doors.shellBySpawn = f.switchS;
  // The counts and the up-since text go on as UPSINCE.BBS would carry them, which host mode
  // reads as it is entered.
  const std::string upSince = p_.services.homePath("UPSINCE.BBS");
  if (!d.upSince.empty() && !p_.fs.exists(upSince))
    if (auto file = p_.services.createFile(upSince)) {
      const std::string text = d.upSince + "\r\n" + std::to_string(d.hostCalls) + "\r\n" +
                               std::to_string(d.crashMailRuns) + "\r\n";
      file->write(text.data(), text.size());
      p_.services.closeFile(std::move(file), upSince);
    }
  if (!d.callerName.empty() && (!d.flags.online || p_.port.carrierPresent())) {
    taker.resumeData = d;
    taker.resumeFromLogonDoor = kind == child::kLogonDoor;
  } else {
    endCall();
  }
}

void HostPart::endCall() {
  taker.resumeData.reset();
  if (p_.port.carrierPresent())
    caller.hangUp();
}

void Program::restoreHostCall() {
  state.line.speed = options.restartSpeed ? options.restartSpeed : state.line.speed;
  state.line.parity = options.restartParity;
  state.line.dataBits = options.restartDataBits;
  state.line.stopBits = options.restartStopBits;
  state.line.connectSpeed =
      options.restartConnectSpeed ? options.restartConnectSpeed : state.line.speed;
  serial::reopenPort(port, state.line);
  if (child)
    child->restoreSession(options.restartLetters);
}

HostPart::HostPart(Program &p)
    : taker(p),
      mode(host::HostParts{p.services, p.settings, p.options, p.state, p.screen, p.windows,
                           p.status, p.keyboard, p.port, p.modem, p.log, p.nodeStatus, p.modes,
                           taker, counters, p.child.get()}),
      caller(p.channel, p.services, host::CallerSetup::from(p.settings, p.options.sysopTimeLimit),
             &p.log, &mode.schedule),
      session(caller, p.services, p.settings, &p.log, counters, &p.nodeStatus),
      dialler(p.services, p.modem, p.port),
      console(host::ConsoleParts{caller, p.channel, p.services, p.settings, p.screen, p.windows,
                                 p.log, mode.schedule, mode.terminateAfterCaller, session,
                                 [&p](uint8_t scan) { p.terminal.command(scan); }}),
      p_(p) {
  taker.session = &session;
  session.localStatus = &p.status;
  session.netMail.schedule = &mode.schedule;
  if (!p.options.cableMode)
    session.setCallBackDialler(&dialler);
  // -M: no personal-mail check at logon; -MN: asked, with no as the empty answer.
  session.mailCheck = !p.options.mailCheck1;
  session.mailCheckDefaultYes = p.options.mailCheck2;
  session.page.schedule = &mode.schedule;
  session.page.quiet = p.options.quiet && !p.options.pageWhileQuiet;
  // Nobody sits at an unattended node's console: no sysop keys, and a page finds nobody.
  if (!p.env.unattended) {
    caller.console = &console;
    session.page.console = &console;
  }
  host::Doors &doors = session.doors;
  if (p.child) {
    doorRunner = std::make_unique<host::ChildDoorRunner>(*p.child, p.services);
    doors.runner = doorRunner.get();
  }
  // The V switches: D sends the menu doors and L the logon and logoff doors through the door
  // runner; S runs the DOS shell as a spawn.
  doors.menuDoorsByRunner = !p.options.doorFlag;
  doors.namedDoorsByRunner = !p.options.logonScript;
  doors.shellBySpawn = p.options.dosShellFlag;
  doors.activity = [&p](const std::string &text) {
    p.nodeStatus.write(core::NodeStatus::kCallerOnline, text);
  };
}

void Program::buildHostMode() {
  hostPart = std::make_unique<HostPart>(*this);
  hostMode = &hostPart->mode;
  host::Files &files = hostPart->session.files();
  host::HostFileTransfers::ExternalRun external;
  if (externals)
    external = [this](const std::string &direction, const std::vector<std::string> &paths,
                      transfer::ProtocolCode code) {
      return direction == "TX" ? externals->runExternalFiles(paths, code)
                               : externals->runExternal("RX", "*.*", code);
    };
  files.setTransfers(std::make_unique<host::HostFileTransfers>(
      services, transfer, screen, windows, files.paths(), &nodeStatus, std::move(external),
      &log));
  modes.plug(core::ProgramMode::Host, hostPart->mode);
  terminal.bind(platform::scan::kAltMinus, [this] {
    if (hostMode->mayEnter())
      modes.switchTo(core::ProgramMode::Host);
    return platform::KeyCode{};
  });
}

void Program::enterHostAtStart() {
  if (hostMode->mayEnter())
    modes.switchTo(core::ProgramMode::Host);
}

void Program::requestStop() {
  state.exitCode = 0;
  if (hostMode && hostMode->active())
    hostMode->terminate(); // host mode ends the call and then the program
  else
    state.exitRequested = true;
}

#else

void Program::requestStop() {
  state.exitCode = 0;
  state.exitRequested = true;
}

#endif

} // namespace app
