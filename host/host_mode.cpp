// Host mode's entering and leaving and its files: UPSINCE.BBS read back, QKPASSWD.BBS made when
// missing, SYSOP.BBS read or written, SCHEDULE.BBS loaded, and the record of the events that
// ran (so that a restart inside an event's window does not run it again). The waiting loop
// itself is in host_waiting.cpp.
#include "host/host_mode.h"

#include <algorithm>
#include <cstdio>
#include <random>

#include "child/child.h"
#include "core/activity_log.h"
#include "core/node_status.h"
#include "core/options.h"
#include "core/program_state.h"
#include "core/services.h"
#include "core/settings.h"
#include "host/logon_limits.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "screen/status_line.h"
#include "screen/window.h"
#include "serial/modem.h"
#include "serial/serial_port.h"

namespace host {

namespace {

std::vector<std::string> readLines(core::Services &services, const std::string &path,
                                   size_t maxLines, size_t maxLength = 255) {
  std::vector<std::string> lines;
  if (!services.fs().exists(path))
    return lines;
  std::unique_ptr<core::TextReader> r = services.openTextShared(path);
  std::string line;
  while (r && lines.size() < maxLines && r->readLine(line, maxLength))
    lines.push_back(line);
  return lines;
}

// A file written whole goes to a temporary file beside it first, which then takes its place in
// one step: a full disk or a crash midway leaves the old file as it was.
bool writeText(core::Services &services, const std::string &path, const std::string &text) {
  const size_t dot = path.find_last_of(".\\/");
  const std::string temp =
      (dot != std::string::npos && path[dot] == '.' ? path.substr(0, dot) : path) + ".$$$";
  std::unique_ptr<platform::File> f = services.createFile(temp, path);
  if (!f)
    return false;
  bool ok = f->write(text.data(), text.size()) == long(text.size());
  ok = services.closeFile(std::move(f), path) == 0 && ok && services.fs().replace(temp, path);
  if (!ok)
    services.fs().remove(temp);
  return ok;
}

// The initial system password of a new installation: QKSYSPASS when the installer set it,
// otherwise eight random letters (the sysop reads them in the file). A password everyone knows
// would open every fresh board.
std::string initialPassword() {
  if (const char *given = std::getenv("QKSYSPASS"); given && *given) {
    std::string pw;
    for (const char *c = given; *c && pw.size() < 20; ++c)
      if (*c > ' ')
        pw += char(std::toupper(static_cast<unsigned char>(*c)));
    if (!pw.empty())
      return pw;
  }
  std::random_device rd;
  std::string pw;
  for (int i = 0; i < 8; ++i)
    pw += char('A' + rd() % 26);
  return pw;
}

} // namespace

HostMode::HostMode(HostParts parts) : p_(parts) {}

bool HostMode::mayEnter() {
  if (active_ || p_.status.state.connected || p_.state.hostMode()) {
    p_.services.reportCannot("enter host mode while CONNECTed");
    return false;
  }
  return true;
}

void HostMode::enter() {
  // Back after a door or an event: after an event the program ends at the first idle moment
  // with 255, so that the batch file around it starts it afresh.
  if (firstEntry_ && p_.options.restartedIntoHost())
    exitAtFirstCheck = p_.options.restartOnEvent && p_.options.restartLetter(4) == child::kEvent;
  firstEntry_ = false;
  terminateAfterCaller = false;
  quit_ = false;
  terminate_ = false;
  firstCheckDone_ = false;
  readUpSince();
  makePasswordFile();
  readSysopFile();
  loadSchedule();

  // The node's record is made here when the LAN path has none yet: nodes watch each other.
  p_.nodeStatus.write(kNodeHostMode, "HOST MODE", true);
  p_.nodeStatus.close();
  active_ = true;
  p_.status.markRedraw();
  computeNext();

  if (p_.options.ringBack) {
    p_.screen.setWindow(1, 1, 80, 24);
    p_.screen.clearWindow();
    const int from = p_.options.ringBackFrom ? p_.options.ringBackFrom : 9;
    const int to = p_.options.ringBackTo ? p_.options.ringBackTo : 32;
    p_.screen.printfAt(1, 12, "System on RING-BACK.  The window is %d to %d seconds.", from, to);
    p_.services.present();
    p_.services.delayMs(1000);
  }
  cycleOpen_ = false;
}

void HostMode::leave() {
  if (!active_)
    return;
  closeWaitingWindow();
  cycleOpen_ = false;
  active_ = false;
  p_.status.state.connected = false;
  p_.nodeStatus.write(core::NodeStatus::kTerminalMode, "TERMINAL MODE");
  p_.nodeStatus.close();
  p_.screen.setWindow(1, 1, 80, 24);
  p_.screen.setColors(p_.settings.FG, p_.settings.BG);
  p_.screen.clearWindow();
  p_.screen.showCursor();
  p_.status.markRedraw();
  if (quit_ || terminate_) {
    p_.state.exitRequested = true;
    return;
  }
  p_.modem.sendCommand(p_.settings.MI);
  if (terminateAfterCaller) {
    p_.services.alarmUntilKey(0);
    terminateAfterCaller = false;
  }
  // The terminal opens with its dialing directory, as at start-up.
  p_.keyboard.push(platform::KeyCode::extended(platform::scan::kAltD));
}

void HostMode::terminate() {
  terminate_ = true;
  p_.state.exitCode = 0;
  // A call in progress ends now: what is queued for the caller goes first, then the line drops,
  // which the call's own loop sees as the caller gone.
  if (platform::Line *line = p_.port.line(); line && line->carrier()) {
    line->flush(2000);
    line->setDtr(false);
  }
  if (!active_)
    p_.state.exitRequested = true;
}

void HostMode::finish() {
  p_.modes.switchTo(core::ProgramMode::Terminal);
}

void HostMode::readUpSince() {
  const std::string path = p_.services.homePath("UPSINCE.BBS");
  const platform::WallTime t = p_.services.clock().wallTime();
  upSince = p_.services.dateString(t) + " " + p_.services.timeString(t).substr(0, 5);
  std::vector<std::string> lines = readLines(p_.services, path, 3, 38);
  if (lines.empty())
    return;
  upSince = lines[0];
  p_.counters.calls = lines.size() > 1 ? std::atoi(lines[1].c_str()) : 0;
  p_.counters.mailRuns = lines.size() > 2 ? std::atoi(lines[2].c_str()) : 0;
  p_.services.fs().remove(path);
}

void HostMode::makePasswordFile() {
  const std::string path = p_.services.homePath("QKPASSWD.BBS");
  if (p_.services.fs().exists(path))
    return;
  // Level B, no class, the system password, the default rights.
  writeText(p_.services, path, "B  " + initialPassword() + "\r\n");
}

void HostMode::readSysopFile() {
  const std::string path = p_.services.homePath("SYSOP.BBS");
  if (!p_.services.fs().exists(path)) {
    writeText(p_.services, path, sysopGreeting + "\r\n" + cityQuestion + "\r\n" + sysopName + "\r\n");
    return;
  }
  std::vector<std::string> lines = readLines(p_.services, path, 3);
  std::string *texts[] = {&sysopGreeting, &cityQuestion, &sysopName};
  for (size_t i = 0; i < lines.size(); ++i)
    if (!lines[i].empty())
      *texts[i] = lines[i];
}

void HostMode::loadSchedule() {
  const std::string path = p_.services.homePath("SCHEDULE.BBS");
  std::string text;
  for (const std::string &line : readLines(p_.services, path, 1000, 1000))
    text += line + "\n";
  schedule.parse(text);
  eventsRun_.clear();
  for (const std::string &line : readLines(p_.services, p_.services.homePath(kEventsRunFile), 1000,
                                           1000)) {
    const size_t blank = line.find(' ');
    if (blank != std::string::npos)
      eventsRun_[line.substr(blank + 1)] = std::atoll(line.c_str());
  }
}

void HostMode::computeNext() {
  const platform::WallTime t = p_.services.clock().wallTime();
  next = schedule.nextEvent(t.hour, t.minute, [this](const std::string &line) {
    return spent(line);
  });
}

// Whether the event of this line ran inside the window (or the minute) that holds the present
// moment.
bool HostMode::spent(const std::string &line) {
  auto it = eventsRun_.find(line);
  if (it == eventsRun_.end())
    return false;
  const platform::WallTime t = p_.services.clock().wallTime();
  const int now = t.hour * 60 + t.minute;
  const int start = ((line[0] - '0') * 10 + (line[1] - '0')) * 60 + (line[3] - '0') * 10 +
                    (line[4] - '0');
  const int64_t windowStart =
      wallSeconds(t) - int64_t((now - start + 1440) % 1440) * 60 - t.second;
  return it->second >= windowStart;
}

void HostMode::markRun(const std::string &line) {
  eventsRun_[line] = wallSeconds(p_.services.clock().wallTime());
  std::string text;
  for (const auto &[l, at] : eventsRun_)
    if (std::find(schedule.lines().begin(), schedule.lines().end(), l) != schedule.lines().end())
      text += std::to_string(at) + " " + l + "\r\n";
  writeText(p_.services, p_.services.homePath(kEventsRunFile), text);
}

} // namespace host
