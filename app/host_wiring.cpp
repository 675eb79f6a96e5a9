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

void ProgramChannel::showLocal(std::string_view text) {
  p_.screen.puts(std::string(text));
}

void ProgramChannel::sendRemote(std::string_view bytes) {
  p_.port.sendBytes(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
}

std::optional<platform::KeyCode> ProgramChannel::localKey() {
  platform::KeyCode k = p_.keyboard.readKey();
  if (k.empty())
    return std::nullopt;
  return k;
}

std::optional<uint8_t> ProgramChannel::remoteByte() {
  return p_.port.pollByte();
}

bool ProgramChannel::online() {
  return p_.port.online();
}

bool ProgramChannel::carrier() {
  return p_.port.carrierForced() || p_.port.carrierPresent();
}

void ProgramChannel::purgeInput() {
  p_.port.purgeInput();
}

void ProgramChannel::purgeOutput() {
  p_.port.purgeOutput();
}

bool ProgramChannel::drainOutput() {
  return p_.port.drainOutput();
}

size_t ProgramChannel::outputPending() {
  return size_t(std::max(0, p_.port.txCount()));
}

void ProgramChannel::hangUp() {
  if (p_.port.drainOutput() && p_.port.line())
    p_.port.line()->flush(2000);
  if (p_.options.cableMode)
    return;
  p_.port.dropDtr();
  p_.port.raiseDtr();
  p_.port.purgeInput(); // the modem's NO CARRIER
}

int64_t ProgramChannel::nowMs() {
  return p_.clock.nowMs();
}

void ProgramChannel::waitInput(int64_t deadlineMs) {
  p_.services.waitFor(deadlineMs, [this] { return p_.keyboard.hit() || p_.port.rxCount() > 0; });
}

int SessionTaker::takeCall(bool localLogon) {
  // "CONNECT 19200/ARQ" gives "19200/ARQ"; a bare CONNECT is 300 bit/s.
  std::string speed = p_.modem.lastLine;
  const size_t at = speed.find("CONNECT");
  speed = at == std::string::npos ? std::string() : speed.substr(at + 7);
  speed.erase(0, speed.find_first_not_of(' '));
  session->connectSpeed = speed.empty() ? "300" : speed;
  // A TCP call on the built-in modem is not held to its nominal speed.
  session->files().speed.paced = !p_.port.line() || p_.port.line()->pacedBySpeed();
  return session->takeCall(localLogon);
}

HostPart::HostPart(Program &p)
    : channel(p), taker(p),
      mode(host::HostParts{p.services, p.settings, p.options, p.state, p.screen, p.windows,
                           p.status, p.keyboard, p.port, p.modem, p.log, p.nodeStatus, p.modes,
                           taker, counters, p.child.get()}),
      caller(channel, p.services, host::CallerSetup::from(p.settings, p.options.sysopTimeLimit),
             &p.log, &mode.schedule),
      session(caller, p.services, p.settings, &p.log, counters, &p.nodeStatus) {
  taker.session = &session;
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
      services, transfer, screen, windows, files.paths(), &nodeStatus, std::move(external)));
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
