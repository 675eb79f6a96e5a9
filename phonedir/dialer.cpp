// The dial command, the entry's line, the single call and redial. Every wait goes through the
// services' clock and wakes for a key or a received byte; nothing spins. Result codes are the
// positions of the result-code table: 2 and 11 ring, 3 and 7 busy, 4, 6, 8 and 12 failures, the
// CONNECT variants 1, 5, 9, 10 and 13 to 18.
#include "phonedir/dialer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/activity_log.h"
#include "core/program_state.h"
#include "core/services.h"
#include "core/settings.h"
#include "core/text.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "screen/status_line.h"
#include "screen/window.h"
#include "serial/modem.h"
#include "serial/serial_port.h"
#include "serial/speed_table.h"

namespace phonedir {

namespace {

bool isIndicator(char c) {
  return c != '\0' && std::strchr(kIndicators, c) != nullptr;
}

bool isEsc(const platform::KeyCode &k) {
  return k.ch() == 27 && !k.isExtended();
}

using core::format;
using core::upper;

// Where the Call Progress window shows its status and the modem's answers.
constexpr int kStatusCol = 21;
constexpr int kStatusRow = 2;
constexpr int kResultRow = 3;

} // namespace

SplitNumber splitIndicators(const std::string &number) {
  SplitNumber s;
  s.body = number;
  while (s.prefixes.size() < 2 && !s.body.empty() && isIndicator(s.body.front())) {
    s.prefixes += s.body.front();
    s.body.erase(0, 1);
  }
  while (s.suffixes.size() < 2 && !s.body.empty() && isIndicator(s.body.back())) {
    s.suffixes += s.body.back();
    s.body.pop_back();
  }
  return s;
}

Dialer::Dialer(const core::Context &core, const screen::UiContext &ui, serial::SerialPort &port,
               serial::Modem &modem, DialerLinks *links)
    : directory(core.services, core.settings), core_(core), ui_(ui), port_(port), modem_(modem),
      links_(links) {
  directory.pressAnyKey = [this] { ui_.keyboard.pressAnyKey(); };
}

void Dialer::waitMs(int ms) {
  core_.services.delayMs(ms);
}

void Dialer::showAt(int col, int row, const std::string &text) {
  ui_.screen.clearToEol(col, row);
  ui_.screen.putsAt(col, row, text);
}

std::string Dialer::buildDialCommand(const std::string &number) {
  const core::Settings &s = core_.settings;
  auto textOf = [&](char c) -> const std::string & {
    switch (c) {
    case '-':
      return s.PF;
    case '+':
      return s.Pplus;
    case '*':
      return s.Pstar;
    default:
      return s.Pbang;
    }
  };
  SplitNumber split = splitIndicators(number);
  std::string body;
  for (char c : split.prefixes)
    body += textOf(c);
  body += split.body;
  for (char c : split.suffixes)
    body += textOf(c);
  call.dialCommand = (s.PR + body + s.PO).substr(0, kMaxDialCommand);
  return call.dialCommand;
}

void Dialer::sendDialCommand() {
  // As the modem-string sender sends, but without dropping what comes back afterwards: the
  // built-in modem answers a dial within milliseconds, and that drop would take the CONNECT or
  // BUSY with it. A modem's echo of the command is told apart by the result reader.
  ui_.status.noteActivity();
  for (char c : call.dialCommand) {
    waitMs(30);
    if (c == '|') {
      port_.sendByte(13);
    } else if (c == '~') {
      port_.drainOutput();
      waitMs(core_.settings.TL);
    } else {
      port_.sendByte(uint8_t(c));
    }
  }
}

void Dialer::abandonDial() {
  // Any character abandons a dial; "A" and CR leave the modem in a known state.
  port_.sendByte('A');
  port_.sendByte(13);
}

void Dialer::applyEntryLine(int slot) {
  const PhoneEntry &e = directory.page[size_t(slot)];
  const core::Settings &s = core_.settings;
  long lo = std::min(s.LB, s.MB), hi = std::max(s.LB, s.MB);
  long speed = std::clamp<long>(e.baud(), lo, hi);
  port_.configure(speed, speed, s.ST, s.DA, s.PA);
  core::LineSettings &line = core_.state.line;
  line.speed = line.connectSpeed = speed;
  line.parity = e.parity();
  line.dataBits = e.dataBits();
  line.stopBits = e.stopBits();
  uint8_t vt = e.bytes[field::kVt100], strip = e.bytes[field::kStrip];
  bool vt100 = vt == 'T' || (vt != 'F' && s.vt100());
  bool stripBit7 = strip == 'T' || (strip != 'F' && s.stripBit7());
  bool halfDuplex = e.bytes[field::kHalfDuplex] == 'T';
  port_.stripBit7 = stripBit7 || port_.parity == platform::kParityMark;
  ui_.status.state.vt100 = vt100;
  ui_.status.state.halfDuplex = halfDuplex;
  ui_.status.markRedraw();
  if (links_)
    links_->setTerminalModes(vt100, stripBit7, halfDuplex);
}

void Dialer::takeEntry(const PhoneEntry &e) {
  call.name = e.name();
  call.script = e.text(field::kScript);
  call.password = e.text(field::kPassword);
  call.protocol = e.protocol() >= 'A' && e.protocol() <= 'Z' ? char(e.protocol()) : ' ';
  std::string last = e.text(field::kDate) + " " + e.text(field::kTime);
  if (!last.empty() && last[0] == ' ')
    last.erase(0, 1);
  call.lastConnect = last;
}

void Dialer::prepareLine() {
  const core::Settings &s = core_.settings;
  port_.configure(core_.state.line.speed, core_.state.line.speed, s.ST, s.DA, s.PA);
}

bool Dialer::lineFreeForDial() {
  if (port_.carrierForced() || !port_.carrierPresent())
    return true;
  bool shown = ui_.windows.open(20, 10, 61, 15);
  ui_.screen.puts("\n A call is up.  Hang up first? ");
  char answer = ui_.keyboard.askYesNo();
  if (answer == 'Y') {
    if (links_) {
      links_->hangUp();
    } else {
      modem_.hangUp();
      endConnection();
    }
  }
  bool free = answer == 'Y' && !port_.carrierPresent();
  if (answer == 'Y' && !free) {
    ui_.screen.puts("\n The line is still up: nothing dialed.\n");
    ui_.keyboard.pressAnyKey();
  }
  if (shown)
    ui_.windows.close();
  return free;
}

CallResult Dialer::dialEntry(int slot, const std::string &prefixes, const std::string &suffixes) {
  if (!lineFreeForDial())
    return CallResult::Failed;
  endConnection();
  const PhoneEntry &e = directory.page[size_t(slot)];
  takeEntry(e);
  directory.callEntry = EntryRef{directory.pageNumber, slot};
  applyEntryLine(slot);
  buildDialCommand(prefixes + e.number() + suffixes);
  return dialOnce();
}

CallResult Dialer::dialManual(const std::string &number, bool askParameters) {
  if (!lineFreeForDial())
    return CallResult::Failed;
  endConnection();
  if (links_ && askParameters)
    links_->changeParameters();
  prepareLine();
  call.name = "Manual Dial";
  call.script.clear();
  call.password.clear();
  call.protocol = ' ';
  call.lastConnect.clear();
  directory.callEntry.reset();
  buildDialCommand(number.substr(0, 40));
  return dialOnce();
}

bool Dialer::isConnectCode(int code) const {
  return code == 1 || code == 5 || code == 9 || code == 10 || (code >= 13 && code <= 18);
}

void Dialer::connectedNow() {
  modem_.connected(call.name, "");
  call.active = true;
  call.sentBytes = call.receivedBytes = 0;
  int64_t before = 0, beforeReceived = 0;
  if (links_)
    links_->takeSessionTotals(before, beforeReceived); // moved off line or on another call: not this one's
  directory.recordConnect();
}

CallResult Dialer::dialOnce() {
  endConnection();
  bool shown = ui_.windows.open(12, 8, 69, 15, "Call Progress");
  ui_.screen.printf(" Destination ...... %s\n Dialing Status ... Dialing.\n\n", call.name.c_str());
  ui_.screen.putsAt(1, 5, " [Esc] Exit.");
  core_.services.present();
  port_.purgeInput(); // an old answer must not end this call
  sendDialCommand();
  showAt(kStatusCol, kStatusRow, "Waiting for CONNECT.");

  const int c = std::clamp<int>(core_.settings.CT, 40, 1500);
  CallResult result = CallResult::Failed;
  bool decided = false;
  for (int round = 0; round < 20 * c && !decided; ++round) {
    waitMs(60);
    if (port_.rxCount() > 0) {
      ui_.screen.clearToEol(kStatusCol, kResultRow);
      int code = modem_.waitResult(kStatusCol, kResultRow);
      if (code == 3 || code == 7) {
        waitMs(2000);
        result = CallResult::Busy;
        decided = true;
      } else if (code == 4 || code == 6 || code == 8 || code == 12) {
        waitMs(2000);
        decided = true;
      } else if (code >= 1 && code <= 18 && code != 2 && code != 11) {
        waitMs(2000);
        connectedNow();
        result = CallResult::Connected;
        decided = true;
      }
    }
    if (!decided && ui_.keyboard.hit() && isEsc(ui_.keyboard.readKey())) {
      abandonDial();
      decided = true;
    }
  }
  if (shown)
    ui_.windows.close();
  return result;
}

bool Dialer::redial() {
  if (call.dialCommand.empty() || !lineFreeForDial())
    return false;
  endConnection();
  const core::Settings &s = core_.settings;
  bool shown = ui_.windows.open(12, 5, 69, 20, format("Redial Every %d Seconds", s.RT));
  prepareLine();
  const core::LineSettings &line = core_.state.line;
  ui_.screen.printf("\n  Destination ....... %s\n  Last Called At .... %s\n  Dialing String .... "
                   "%s\n  Parameters ........ %ld %c %d %d\n  First Dialed At ...\n  Last "
                   "Dialed At ....\n  Dial Count ........ %d\n  Dialing Status ....\n",
                   call.name.c_str(), call.lastConnect.c_str(), call.dialCommand.c_str(),
                   line.speed, parityLetter(line.parity), line.dataBits, line.stopBits, 0);
  constexpr int kValueCol = 23;
  if (!s.SN.empty()) {
    modem_.sendCommand(s.SN);
    waitMs(1000);
  }
  showAt(kValueCol, 6, core_.services.timeString());
  int count = 0;
  auto closeWindow = [&] {
    if (shown)
      ui_.windows.close();
    shown = false;
  };
  for (;;) {
    showAt(kValueCol, 7, core_.services.timeString());
    showAt(kValueCol, 9, "Dialing.");
    showAt(kValueCol, 8, std::to_string(++count));
    core_.services.present();
    sendDialCommand();
    showAt(kValueCol, 9, "Waiting for CONNECT.");
    showAt(1, 13, "  [Esc] Exit");
    int countdown = s.RT + s.CT - 2;
    auto showCountdown = [&] {
      if (countdown <= s.RT) {
        showAt(1, 11, format(" Countdown: %d seconds.", countdown));
        showAt(1, 13, "  [N]ext, [Esc] Exit");
      }
    };
    int64_t secondEnds = core_.services.clock().nowMs() + 1000;
    bool next = false;
    while (countdown > 1 && !next) {
      bool secondOver = false;
      while (!secondOver && !next) {
        core_.services.waitFor(secondEnds, [&] { return ui_.keyboard.hit() || port_.rxCount() > 0; });
        if (ui_.keyboard.hit()) {
          platform::KeyCode k = ui_.keyboard.readKey();
          if (isEsc(k)) {
            showAt(kValueCol, 9, "Disconnecting.");
            abandonDial();
            waitMs(1000);
            port_.purgeInput();
            closeWindow();
            return false;
          }
          if (upper(k.ch()) == 'N' && !k.isExtended() && countdown <= s.RT)
            next = true;
        }
        if (!next && port_.rxCount() > 0) {
          ui_.screen.clearToEol(kValueCol, 10);
          int code = modem_.waitResult(kValueCol, 10);
          if (isConnectCode(code)) {
            connectedNow();
            closeWindow();
            connectBanner(call.script.empty());
            return true;
          }
          if (code == 3 || code == 4 || code == 6 || code == 7 || code == 8 || code == 12) {
            waitMs(4000);
            countdown = s.RT;
            showCountdown();
            secondEnds = core_.services.clock().nowMs() + 1000;
            continue;
          }
        }
        secondOver = core_.services.clock().nowMs() >= secondEnds;
      }
      if (next)
        break;
      secondEnds += 1000;
      --countdown;
      showCountdown();
    }
    ui_.screen.clearToEol(1, 11);
  }
}

void Dialer::connectBanner(bool waitKey) {
  ui_.screen.useOnlineArea();
  ui_.screen.setColors(core_.settings.FG, core_.settings.BG);
  ui_.screen.clearWindow();
  ui_.screen.gotoXY(1, 1);
  ui_.screen.printf("CONNECT with %s", call.name.c_str());
  if (waitKey) {
    ui_.screen.puts("\nPress Any Key...");
    core_.services.present();
    core_.services.alarmUntilKey(0);
  }
  ui_.screen.puts("\n");
}

std::string Dialer::elapsedText() {
  int32_t seconds = core_.services.elapsedSince(modem_.connectStart) / 100;
  return format("%02d:%02d:%02d", int(seconds / 3600), int(seconds / 60 % 60), int(seconds % 60));
}

void Dialer::updateStatusTime() {
  if (call.active)
    ui_.status.state.connectTime = elapsedText();
}

void Dialer::endConnection() {
  if (!call.active)
    return;
  call.active = false;
  if (links_) {
    int64_t sent = 0, received = 0;
    links_->takeSessionTotals(sent, received);
    call.sentBytes += uint32_t(sent);
    call.receivedBytes += uint32_t(received);
  }
  uint32_t seconds = uint32_t(core_.services.elapsedSince(modem_.connectStart) / 100);
  core_.log.write("DISCONNECT  " + elapsedText());
  directory.recordDisconnect(seconds, call.sentBytes, call.receivedBytes);
  call.sentBytes = call.receivedBytes = 0;
  ui_.status.state.connected = false;
  ui_.status.state.redrawName = true;
  ui_.status.markRedraw();
}

void Dialer::manualLogEntry() {
  if (!core::isTrue(core_.settings.LG)) {
    bool shown = ui_.windows.open(20, 10, 61, 15);
    ui_.screen.puts("\n Logging must be enabled 1st.\n\n");
    ui_.keyboard.pressAnyKey();
    if (shown)
      ui_.windows.close();
    return;
  }
  bool shown = ui_.windows.open(5, 8, 76, 18, "Manual Log Entry - Empty Line to Stop");
  for (;;) {
    ui_.screen.puts("\n ");
    std::string line;
    ui_.keyboard.editLine(line, 58, false);
    if (line.empty())
      break;
    core_.log.write("  ; " + line);
  }
  if (shown)
    ui_.windows.close();
}

} // namespace phonedir
