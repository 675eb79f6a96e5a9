// The modem layer. Results are read a line at a time with the short first-byte wait of the
// design (callers repeat waitResult for as long as they want to wait); the result codes and
// their actions are fixed, only their texts come from the table.
#include "serial/modem.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

#include "core/activity_log.h"
#include "core/services.h"
#include "core/settings.h"
#include "screen/screen.h"
#include "screen/status_line.h"
#include "screen/window.h"
#include "serial/serial_port.h"
#include "serial/speed_table.h"

namespace serial {

namespace {

constexpr size_t kMaxResultLength = 40;
constexpr int kByteWaitMs = 4000;
// Host mode's goodbye screen goes out before the hang-up for as long as the caller's side keeps
// taking it in; a caller that takes nothing for this long is not waited for.
constexpr int kGoodbyeIdleMs = 2000;

enum class Action { None, Show, Alarm, Blank, Connect };

struct ResultAction {
  Action action;
  const char *text; // shown text
  long bps;         // for Connect
  bool ecc;
};

// The code is the position; what each one does never changes.
constexpr std::array<ResultAction, core::Settings::kResultCodes> kActions{{
    {Action::None, "", 0, false},              // 0 OK
    {Action::Connect, "", 300, false},         // 1 CONNECT
    {Action::Show, "RING", 0, false},          // 2
    {Action::Show, "NO CARRIER", 0, false},    // 3
    {Action::Alarm, "ERROR", 0, false},        // 4
    {Action::Connect, "", 1200, false},        // 5
    {Action::Alarm, "NO DIAL TONE", 0, false}, // 6
    {Action::Show, "BUSY", 0, false},          // 7
    {Action::Show, "NO ANSWER", 0, false},     // 8
    {Action::Connect, "", 4800, false},        // 9
    {Action::Connect, "", 2400, false},        // 10
    {Action::Blank, "RINGING", 0, false},      // 11
    {Action::Alarm, "VOICE", 0, false},        // 12
    {Action::Connect, "", 9600, false},        // 13
    {Action::Connect, "", 4800, true},         // 14
    {Action::Connect, "", 1200, true},         // 15
    {Action::Connect, "", 2400, true},         // 16
    {Action::Connect, "", 9600, true},         // 17
    {Action::Connect, "", 19200, true},        // 18
}};

} // namespace

Modem::Modem(core::Services &services, const core::Settings &settings, SerialPort &port,
             screen::StatusLine *status, core::ActivityLog *log)
    : services_(services), settings_(settings), port_(port), status_(status), log_(log) {
  port_.sendModemString = [this](const std::string &text) { sendCommand(text); };
}

Modem::~Modem() {
  port_.sendModemString = nullptr;
}

void Modem::waitMs(int ms) {
  services_.waitFor(services_.clock().nowMs() + ms, [] { return false; });
}

void Modem::sendCommand(const std::string &text) {
  if (text.empty())
    return;
  if (status_)
    status_->noteActivity();
  for (char c : text) {
    waitMs(30); // a modem of the day loses characters sent faster
    if (c == '|') {
      port_.sendByte(13);
    } else if (c == '~') {
      port_.drainOutput();
      waitMs(settings_.TL);
    } else {
      port_.sendByte(static_cast<uint8_t>(c));
    }
  }
  if (!services_.hostMode()) {
    waitMs(600);
    port_.purgeInput(); // the modem's echo and its "OK"
  }
}

bool Modem::matchesEntry(const std::string &entry, const std::string &line) {
  // Compared in place: the terminal asks this for every line a remote sends.
  if (line.empty())
    return false; // an empty alternative matches nothing
  size_t start = 0;
  for (;;) {
    size_t end = start;
    while (end < entry.size() && entry[end] != ',' && entry[end] != '\\' && entry[end] != '|')
      ++end;
    if (end - start == line.size() && entry.compare(start, line.size(), line) == 0)
      return true;
    if (end == entry.size())
      return false;
    start = end + 1;
  }
}

void Modem::show(const std::string &text) {
  if (column_ == 0 || !screen)
    return;
  screen->putsAt(column_, row_, text);
}

int Modem::waitResult(int column, int row) {
  column_ = column;
  row_ = row;
  lastLine.clear();
  uint8_t first = 0;
  for (;;) {
    std::optional<uint8_t> b;
    for (int i = 0; i < 5 && !b; ++i) {
      b = port_.pollByte();
      if (!b)
        services_.waitFor(services_.clock().nowMs() + 1, [&] { return port_.rxCount() > 0; });
    }
    if (!b)
      return kNoResult;
    uint8_t c = *b & 0x7f;
    if (c == 13)
      return kEmptyLine;
    if (c >= ' ') {
      first = c;
      break;
    }
  }
  std::string line(1, static_cast<char>(first));
  while (line.size() < kMaxResultLength) {
    std::optional<uint8_t> b = port_.pollByte();
    if (!b) {
      services_.waitFor(services_.clock().nowMs() + kByteWaitMs,
                        [&] { return port_.rxCount() > 0 || !port_.online(); });
      b = port_.pollByte();
    }
    if (!b)
      break;
    uint8_t c = *b & 0x7f;
    if (c == 13 || c == 10)
      break;
    if (c >= ' ')
      line += static_cast<char>(c);
  }
  lastLine = line;
  for (int code = 0; code < core::Settings::kResultCodes; ++code)
    if (matchesEntry(settings_.RC[code], line))
      return act(code);
  // A line that starts like the dial prefix is the modem echoing the dial command.
  if (settings_.PR.empty() || line[0] != settings_.PR[0])
    show(line + " ??");
  return kNoResult;
}

int Modem::act(int code) {
  const ResultAction &a = kActions[code];
  switch (a.action) {
  case Action::None:
    break;
  case Action::Show:
    show(a.text);
    break;
  case Action::Blank:
    if (column_ != 0 && screen)
      screen->clearToEol(column_, row_);
    show(a.text);
    break;
  case Action::Alarm:
    // So that an unattended operator notices.
    show(a.text);
    services_.present();
    services_.alarm(1);
    waitMs(4000);
    break;
  case Action::Connect:
    connectAt(a.bps, a.ecc ? "/ECC" : "");
    break;
  }
  return code;
}

void Modem::connectAt(long bps, const std::string &suffix) {
  port_.connectBps = bps;
  long portBps = port_.portBps;
  if (!core::isTrue(settings_.FD)) {
    if (services_.hostMode()) {
      portBps = bps;
    } else if (bps == 300 && suffix.empty() && port_.portBps < 4800) {
      // A bare CONNECT from a modem that does not say its speed: the port's.
      port_.connectBps = port_.portBps;
    } else if (port_.portBps > bps && port_.portBps < 19200) {
      portBps = bps;
    }
  }
  port_.configure(portBps, port_.connectBps, port_.stopBits, port_.dataBits, port_.parity);
  char text[64];
  std::snprintf(text, sizeof text, "CONNECT %ld%s", port_.connectBps, suffix.c_str());
  if (status_)
    status_->state.speedText = speedText(port_.connectBps);
  show(text);
}

void Modem::connected(const std::string &entryName, const std::string &extra) {
  connectStart = services_.timeOfDay();
  platform::WallTime now = services_.clock().wallTime();
  char start[16];
  std::snprintf(start, sizeof start, "%02d:%02d.%02d", now.hour, now.minute, now.second);
  connectStartText = start;
  char line[160];
  std::snprintf(line, sizeof line, "CONNECT %ld %-32.32s%s", port_.connectBps, entryName.c_str(),
                extra.c_str());
  if (log_)
    log_->write(std::string(line));
  if (status_) {
    std::string name = entryName.substr(0, 32);
    name.resize(32, ' ');
    status_->state.partyName = name;
    status_->state.redrawName = true;
    status_->state.connected = true;
    status_->markRedraw();
  }
  port_.bytesSent = port_.bytesReceived = 0;
}

void Modem::hangUp() {
  bool shown = windows && windows->open(10, 8, 71, 14);
  if (shown && screen)
    screen->putsAt(24, 3, "Hanging Up");
  services_.present();
  port_.setXonXoff(false);
  // The built-in modem hangs up at once whatever it is still sending, as the telephone does;
  // only host mode's planned hang-up lets what is queued (the goodbye screen) go first. A device
  // whose line took nothing of what was queued is hung up by DTR: the hang-up string would only
  // queue behind what is stuck.
  platform::Line *line = port_.line();
  const bool builtIn = line && line->isModem();
  bool drained = true;
  if (!builtIn || services_.hostMode()) {
    drained = port_.drainOutput();
    if (builtIn && drained && port_.line())
      port_.line()->flush(kGoodbyeIdleMs);
  }
  if (builtIn)
    port_.purgeOutput();
  port_.purgeInput();
  if (builtIn || !drained || settings_.HU.empty()) {
    port_.dropDtr();
    port_.raiseDtr();
    port_.purgeInput(); // the modem's NO CARRIER
  } else {
    sendCommand(settings_.HU);
  }
  waitMs(1000);
  sendCommand(settings_.MI);
  if (onHangUp)
    onHangUp();
  if (shown)
    windows->close();
}

void Modem::setHook(bool goOffHook) {
  std::string command;
  bool reinitialise = false;
  if (goOffHook) {
    if (settings_.HN.empty())
      reinitialise = true;
    else if (!cableMode)
      command = settings_.HN;
  } else if (offHook) {
    command = settings_.HY;
  }
  if (reinitialise) {
    if (hostOutput)
      hostOutput(settings_.MI);
    else
      sendCommand(settings_.MI);
  }
  if (!command.empty()) {
    waitMs(500);
    sendCommand(command);
    offHook = goOffHook;
    waitMs(goOffHook ? 2000 : 1000);
  } else {
    waitMs(1000);
  }
  port_.purgeInput();
}

} // namespace serial
