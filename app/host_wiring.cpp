// Host mode in the Program (qk1501 only; the terminal-only edition builds none of it): its parts
// built on the Program's, Alt-minus to enter it, the unattended start, and the stop from
// outside (SIGTERM).
#include "app/program.h"

#if QK_HOST_MODE
#include "app/host_wiring.h"
#include "host/file_transfers.h"
#include "platform/clock.h"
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
  return session->takeCall(localLogon);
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
                                 [&p](uint8_t scan) { p.terminal.command(scan); }}) {
  taker.session = &session;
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
