// Where each event of the Program's parts goes.
#include "app/program_links.h"

#include "app/program.h"

#if QK_HOST_MODE
#include "app/host_wiring.h"
#endif

namespace app {

// Hands each event raised by one part to the part that handles it, through the single reference
// p_, and keeps no state of its own. The Program declares its links ahead of the parts they reach,
// so p_ is followed only when an event arrives, and the optional parts (externals, hostPart) are
// tested at that moment.
void ProgramLinks::runScript(const std::string &name) {
  p_.runScript(name);
}

bool ProgramLinks::receivesZmodem() {
  return p_.externals != nullptr;
}

void ProgramLinks::zmodemStart() {
  if (p_.externals)
    p_.externals->zmodemAutoStart();
}

void ProgramLinks::captured(uint8_t c) {
  p_.capture.keep(c);
}

bool ProgramLinks::stopRecording() {
  return p_.macros.stopRecording();
}

void ProgramLinks::callEnded() {
  p_.dialer.endConnection();
}

bool ProgramLinks::carrierPresent() {
  bool up = p_.port.carrierPresent();
  // The poll also refreshes the status line's copy of the carrier, so the indicator changes only
  // when someone asks here.
  p_.status.state.carrier = up;
  return up;
}

void ProgramLinks::carrierLost() {
  p_.terminal.endCall();
}

bool ProgramLinks::keyHit() {
  return p_.keyboard.hit();
}

void ProgramLinks::consumeKey() {
  p_.keyboard.readKey();
}

void ProgramLinks::emptyReceiveRing() {
  p_.port.purgeInput();
}

int ProgramLinks::hostPoll() {
  return 0;
}

void ProgramLinks::changeParameters() {
  p_.changeParameters();
}

// The second flag, strip, is accepted but ignored.
void ProgramLinks::setTerminalModes(bool vt100, bool, bool halfDuplex) {
  p_.emulator.setVt100(vt100);
  p_.terminal.setHalfDuplex(halfDuplex);
}

void ProgramLinks::hangUp() {
  p_.terminal.hangUp();
}

void ProgramLinks::takeSessionTotals(int64_t &sent, int64_t &received) {
  p_.transfers.log().takeSessionTotals(sent, received);
}

char ProgramLinks::callProtocol() {
  return p_.dialer.call.protocol;
}

bool ProgramLinks::runsExternals() {
  return p_.externals != nullptr;
}

transfer::TransferResult ProgramLinks::runExternal(const std::string &direction,
                                                   const std::string &spec,
                                                   transfer::ProtocolCode code) {
  // No null test here: callers must have had true from runsExternals() first.
  return p_.externals->runExternal(direction, spec, code);
}

transfer::TransferResult ProgramLinks::runCisB(const std::string &direction,
                                               const std::string &spec) {
  return p_.externals->runCisB(direction, spec);
}

void ProgramLinks::beforeChild() {
  p_.capture.spillAll();
  // Taken after the spill, so the child gets the capture state as the spill left it.
  p_.child->captureState = p_.capture.stateCode();
}

void ProgramLinks::fillDoorData(child::DoorData &d) {
  p_.saveCallForDoor(d);
#if QK_HOST_MODE
  // Runs second, so host mode adds to or overrides what the terminal side has filled in.
  if (p_.hostPart && p_.state.hostMode())
    p_.hostPart->fillDoorData(d);
#endif
}

void ProgramLinks::resumeSession(const child::DoorData &d, int kind) {
#if QK_HOST_MODE
  // Decided by the restart option, not by the current mode as in fillDoorData; the return keeps
  // the terminal's own resume from running as well.
  if (p_.hostPart && p_.options.restartedIntoHost()) {
    p_.hostPart->resume(d, kind);
    return;
  }
#endif
  p_.resumeAfterDoor(d, kind);
}

void ProgramLinks::endSession() {
#if QK_HOST_MODE
  // Without a restart into host mode this does nothing.
  if (p_.hostPart && p_.options.restartedIntoHost())
    p_.hostPart->endCall();
#endif
}

} // namespace app
