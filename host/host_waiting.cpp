// The waiting loop of host mode: one pass a step, then a block in the clock's wait until a key,
// a modem result, the next whole second (the status line's clock, the event check) or the end
// of the ring or initialisation clock. Rings are counted until the ring count to answer, or in
// ring-back mode answered when a call comes again inside the window; every CONNECT hands the
// caller to the CallTaker. Events 1 to 5 minutes away start the pre-event wait, in which the
// telephone is off the hook so that callers hear it busy.
#include <algorithm>
#include <cstdio>

#include "child/child.h"
#include "core/activity_log.h"
#include "core/node_status.h"
#include "core/options.h"
#include "core/program_state.h"
#include "core/services.h"
#include "core/settings.h"
#include "host/call_taker.h"
#include "host/host_mode.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "screen/status_line.h"
#include "screen/window.h"
#include "serial/modem.h"
#include "serial/serial_port.h"

namespace host {

namespace {

constexpr uint8_t kCtrlD = 4, kCtrlL = 12, kCtrlS = 19, kEnter = 13, kEsc = 27;
constexpr int kLeft = 20, kTop = 4, kRight = 61, kBottom = 20; // the "Host Mode" window

bool isConnect(int code) {
  return code == 1 || code == 5 || code == 9 || code == 10 || (code >= 13 && code <= 18);
}

} // namespace

void HostMode::step() {
  if (!active_)
    return;
  if (!cycleOpen_)
    beginCycle(true);
  pass();
}

void HostMode::beginCycle(bool openWindow) {
  if (openWindow && !windowOpen_) {
    windowOpen_ = p_.windows.open(kLeft, kTop, kRight, kBottom, "Host Mode");
  }
  cycleOpen_ = true;
  p_.screen.hideCursor();
  ringSeen_ = false;
  rings_ = 0;
  p_.status.state.connected = false;
  initialised_ = p_.options.cableMode;
  // A caller whom the modem answered by itself since the last call is taken (by the next pass),
  // not hung up by a new initialisation.
  if (!p_.options.cableMode && p_.port.carrierPresent())
    initialised_ = true;
  if (!initialised_ && !p_.options.cableMode) {
    // A new initialisation after a silent one keeps "Unable to initialize modem!" in view.
    if (openWindow)
      showLine24("Initializing Modem");
    p_.port.dropDtr();
    p_.port.raiseDtr();
    p_.port.purgeInput();
    p_.modem.sendCommand(p_.settings.HO);
    if (openWindow)
      showLine24("");
  }
  initSentMs_ = p_.services.clock().nowMs();
  drawWaitingScreen();
}

void HostMode::drawWaitingScreen() {
  if (!windowOpen_)
    return;
  screen::Screen &s = p_.screen;
  s.clearWindow();
  s.putsAt(13, 2, "Waiting For Call");
  s.printfAt(4, 4, "Host Mode Calls   : %d", p_.counters.calls);
  s.printfAt(4, 5, "CRASH! Mail Runs  : %d", p_.counters.mailRuns);
  s.printfAt(4, 6, "Modem Ring Count  : %d", rings_);
  s.printfAt(4, 8, "Up Since          : %s", upSince.c_str());
  drawKeys();
}

void HostMode::drawKeys() {
  if (!windowOpen_)
    return;
  screen::Screen &s = p_.screen;
  const int fg = s.foreground(), bg = s.background();
  s.gotoXY(4, 10);
  s.putsMarked("[Esc] to exit HOST mode.");
  s.gotoXY(4, 11);
  s.putsMarked("[\021\304\331] for local testing.");
  s.gotoXY(4, 12);
  s.putsMarked(std::string("[^L]  Log Printer : ") + (p_.log.printerOn ? "ON " : "OFF"));
  s.gotoXY(4, 13);
  s.putsMarked("[^S]  Load New Schedule");
  s.setColors(fg, bg);
}

// Line 24 of the whole screen, outside the window.
void HostMode::showLine24(const std::string &text) {
  screen::Screen &s = p_.screen;
  s.saveState();
  s.setWindow(1, 1, 80, 25);
  s.clearToEol(1, 24);
  s.putsAt(2, 24, text);
  s.restoreState();
}

void HostMode::closeWaitingWindow() {
  if (windowOpen_)
    p_.windows.close();
  windowOpen_ = false;
}

int64_t HostMode::nextWakeMs() const {
  platform::Clock &clock = p_.services.clock();
  const int64_t now = clock.nowMs();
  int64_t wake = now + 1000 - (clock.wallTime().hundredths * 10) % 1000;
  if (ringSeen_)
    wake = std::min(wake, firstRingMs_ + kRingGiveUpMs + 1);
  if (!initialised_)
    wake = std::min(wake, initSentMs_ + kInitGiveUpMs + 1);
  return wake;
}

void HostMode::pass() {
  const int64_t now = p_.services.clock().nowMs();
  if (ringSeen_ && now - firstRingMs_ > kRingGiveUpMs) {
    // Rung and never connected: the line is reset and waiting starts afresh.
    p_.port.configure(p_.state.line.speed, p_.state.line.speed, p_.state.line.stopBits,
                      p_.state.line.dataBits, p_.state.line.parity);
    p_.modem.hangUp();
    closeWaitingWindow();
    cycleOpen_ = false;
    return;
  }
  if (!initialised_ && now - initSentMs_ > kInitGiveUpMs) {
    showLine24("Unable to initialize modem!");
    beginCycle(false);
    return;
  }
  if (terminate_) {
    finish();
    return;
  }
  p_.status.tick(false);
  Outcome outcome = Outcome::None;
  platform::KeyCode key = p_.keyboard.readKey();
  if (terminateAfterCaller)
    outcome = Outcome::Leave;
  else if (now - lastEventCheckMs_ >= 1000 || exitAtFirstCheck)
    outcome = eventCheck();
  if (outcome == Outcome::None && !key.empty())
    outcome = handleKey(key);
  switch (outcome) {
  case Outcome::Leave:
    finish();
    return;
  case Outcome::Restart:
    cycleOpen_ = false;
    return;
  case Outcome::Connected:
    takeCall(false);
    return;
  case Outcome::LocalLogon:
    takeCall(true);
    return;
  case Outcome::None:
    break;
  }
  if (!active_ || !cycleOpen_)
    return;
  // Back from the door runner with the caller on line: what he typed meanwhile is his.
  if (bool local = false; p_.calls.resumes(local)) {
    takeCall(local);
    return;
  }
  if (p_.port.rxCount() > 0) {
    onResult(p_.modem.waitResult(4, 15));
    return;
  }
  // A carrier with no CONNECT to read: the modem answered while its results were purged (as the
  // line was made ready again); the caller is there all the same.
  if (!p_.options.cableMode && p_.port.carrierPresent()) {
    takeCall(false);
    return;
  }
  p_.services.present();
  p_.services.waitFor(nextWakeMs(), [this] {
    return terminate_ || p_.keyboard.hit() || p_.port.rxCount() > 0;
  });
}

HostMode::Outcome HostMode::handleKey(const platform::KeyCode &key) {
  if (key.isExtended())
    return Outcome::None;
  switch (key.ch()) {
  case kCtrlD:
    showSchedule();
    return Outcome::None;
  case kCtrlL:
    p_.log.printerOn = !p_.log.printerOn;
    drawKeys();
    return Outcome::None;
  case kCtrlS:
    loadSchedule();
    computeNext();
    return Outcome::None;
  case kEnter:
    if (!p_.options.cableMode)
      p_.modem.setHook(true);
    return Outcome::LocalLogon;
  case kEsc:
    return Outcome::Leave;
  default:
    return Outcome::None;
  }
}

void HostMode::showSchedule() {
  p_.windows.open(10, 3, 71, 22, "");
  p_.screen.puts(" SCHEDULE TABLE\n --------------\n");
  if (schedule.lines().empty())
    p_.screen.puts("Nothing scheduled.\n");
  for (const std::string &line : schedule.lines())
    p_.screen.printf(" %s\n", line.substr(0, 58).c_str());
  p_.keyboard.waitKey();
  p_.windows.close();
}

void HostMode::onResult(int code) {
  switch (code) {
  case 0: // OK
    initialised_ = true;
    break;
  case 2: // RING
    onRing();
    break;
  case 3: // NO CARRIER
  case 12: // VOICE
    p_.log.write(code == 3 ? "NO CARRIER" : "VOICE");
    // The ringing ends: the next pass hangs up and starts a new cycle.
    if (ringSeen_)
      firstRingMs_ = p_.services.clock().nowMs() - kRingGiveUpMs - 1;
    break;
  case 4: // ERROR
    p_.log.write("ERROR");
    initialised_ = false;
    initSentMs_ = p_.services.clock().nowMs() - kInitGiveUpMs - 1;
    break;
  default:
    if (isConnect(code))
      takeCall(false);
    break;
  }
}

void HostMode::onRing() {
  const int64_t now = p_.services.clock().nowMs();
  ++rings_;
  if (windowOpen_)
    p_.screen.printfAt(4, 6, "Modem Ring Count  : %d", rings_);
  int interval = -1;
  if (!ringSeen_) {
    ringSeen_ = true;
    firstRingMs_ = now;
  } else {
    interval = int((now - lastRingMs_) / 1000);
    showLine24("Ring interval is " + std::to_string(interval) + " seconds.");
  }
  const core::Options &o = p_.options;
  const int toAnswer = o.ringInterval > 0 ? o.ringInterval : 2;
  const int from = o.ringBackFrom ? o.ringBackFrom : 9;
  const int to = o.ringBackTo ? o.ringBackTo : 32;
  const bool answer = o.ringBack ? (rings_ < 4 && interval >= 0 && interval >= from && interval <= to)
                                 : rings_ == toAnswer;
  if (answer) {
    p_.services.delayMs(33);
    p_.modem.sendCommand(p_.settings.AS);
    rings_ = 0;
  }
  lastRingMs_ = now;
}

void HostMode::takeCall(bool local) {
  closeWaitingWindow();
  if (!local) {
    p_.status.state.connected = true;
    p_.nodeStatus.write(core::NodeStatus::kCallerOnline, "CALLER ONLINE");
    p_.nodeStatus.close();
  }
  p_.screen.setWindow(1, 1, 80, 24);
  p_.screen.clearWindow();
  // The call taker hangs up at the end of the call. A carrier seen afterwards is the next caller,
  // whom the modem has answered already.
  p_.calls.takeCall(local);
  if (p_.modem.offHook)
    p_.modem.setHook(false);
  p_.status.state.connected = false;
  if (active_) {
    p_.nodeStatus.write(kNodeHostMode, "HOST MODE");
    p_.nodeStatus.close();
  }
  loadSchedule();
  computeNext();
  cycleOpen_ = false;
  if (terminate_)
    finish();
}

HostMode::Outcome HostMode::eventCheck() {
  lastEventCheckMs_ = p_.services.clock().nowMs();
  if (exitAtFirstCheck && !firstCheckDone_) {
    firstCheckDone_ = true;
    exitAtFirstCheck = false;
    p_.state.exitCode = 255;
    quit_ = true;
    return Outcome::Leave;
  }
  firstCheckDone_ = true;
  computeNext();
  if (next.minutes < 0 || next.minutes > 5)
    return Outcome::None;
  // The modem stops answering.
  p_.modem.sendCommand(p_.settings.MI);
  if (next.minutes >= 1) {
    Outcome o = preEventWait();
    if (o != Outcome::None)
      return o;
  }
  return runEvent();
}

HostMode::Outcome HostMode::preEventWait() {
  closeWaitingWindow();
  screen::Screen &s = p_.screen;
  s.setWindow(1, 1, 80, 24);
  s.clearWindow();
  s.printfAt(20, 8, "5 MINUTE PRE-EVENT WAIT : %s", next.start.c_str());
  s.putsAt(22, 10, "NO CALLS ARE NOW BEING ACCEPTED");
  s.putsAt(33, 12, "[Esc] to exit");
  // Off the hook: a caller hears the line busy (the built-in modem refuses him).
  if (!p_.options.cableMode && !p_.settings.HN.empty())
    p_.modem.setHook(true);
  Outcome outcome = Outcome::None;
  for (int i = 0; i < kPreEventSeconds; ++i) {
    p_.port.purgeInput();
    p_.services.present();
    p_.services.waitFor(p_.services.clock().nowMs() + 1000,
                        [this] { return terminate_ || p_.keyboard.hit(); });
    if (terminate_) {
      outcome = Outcome::Leave;
      break;
    }
    platform::KeyCode key = p_.keyboard.readKey();
    if (!key.empty() && !key.isExtended() && key.ch() == kEsc) {
      outcome = Outcome::Leave;
      break;
    }
    if ((i + 1) % 15 == 0) {
      p_.status.tick(false);
      computeNext();
      if (next.minutes == 0)
        break;
    }
  }
  if (p_.modem.offHook)
    p_.modem.setHook(false);
  p_.port.purgeInput();
  return outcome;
}

HostMode::Outcome HostMode::runEvent() {
  closeWaitingWindow();
  p_.screen.setWindow(1, 1, 80, 24);
  p_.screen.clearWindow();
  std::string command = next.command;
  for (char &c : command)
    c = char(std::toupper(static_cast<unsigned char>(c)));
  p_.log.write("SCHD: " + command);
  markRun(next.line);
  const EventCommand event = parseEventCommand(command);
  switch (event.kind) {
  case EventCommand::Kind::Quit:
    p_.state.exitCode = int(event.number);
    quit_ = true;
    return Outcome::Leave;
  case EventCommand::Kind::Outcall:
    if (p_.child) {
      p_.child->spawn(child::kEvent, next.command, {platform::ChildIo::Quiet, false});
      const long bps = event.number > 0 ? event.number : p_.state.line.speed;
      p_.port.configure(p_.state.line.speed, bps, p_.state.line.stopBits, p_.state.line.dataBits,
                        p_.state.line.parity);
      p_.modem.connectAt(bps, "");
      return Outcome::Connected;
    }
    break;
  case EventCommand::Kind::Program:
    if (p_.child)
      p_.child->runDoor(child::kEvent, next.command);
    break;
  }
  p_.log.write("SCHD:    CANNOT EXECUTE");
  return Outcome::Restart;
}

} // namespace host
