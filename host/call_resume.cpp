// A call across the door runner's restart: what QKDOOR.DAT carries of it (the caller's name,
// city, times, class and rights, his file section and the session's flags) and the call taken
// up again in the program the door runner started: his user record found again, his minutes
// going on from where they stood, and the main menu at once (after a logon door, the logon's
// mail check first). Host mode keeps its own texts in the door data's terminal lines (16: the
// file section's name), which are the terminal's only outside host mode.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "child/door_data.h"
#include "core/node_status.h"
#include "core/services.h"
#include "core/settings.h"
#include "host/call_session.h"
#include "host/caller.h"
#include "host/password_file.h"

namespace host {

namespace {

// "HH:MM:SS" of a wall time, and back to seconds of the day (-1 when it is not one).
std::string clockText(const platform::WallTime &t) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour % 100, t.minute % 100, t.second % 100);
  return text;
}

int secondsOfDay(const std::string &text) {
  int h = 0, m = 0, s = 0;
  if (text.size() != 8 || std::sscanf(text.c_str(), "%2d:%2d:%2d", &h, &m, &s) != 3 || h > 23 ||
      m > 59 || s > 59)
    return -1;
  return h * 3600 + m * 60 + s;
}

// "HH:MM" as minutes (-1 when it is not one).
int minutesOf(const std::string &text) {
  int h = 0, m = 0;
  if (text.size() != 5 || std::sscanf(text.c_str(), "%2d:%2d", &h, &m) != 2 || h < 0 || m < 0 ||
      m > 59)
    return -1;
  return h * 60 + m;
}

} // namespace

bool Logon::resume(const std::string &who, bool localLogon, const std::string &speed) {
  name = who;
  local_ = localLogon;
  speed_ = speed;
  permissions = permissionsOf(authList);
  recordNumber = 0;
  users_.emplace(services_.fs(), services_.clock(), sharedDirectory(), !settings_.LR.empty());
  if (!users_->open())
    return false;
  if (auto found = users_->find(name)) {
    record = found->record;
    recordNumber = found->number;
  }
  return true;
}

void CallSession::saveForDoor(child::DoorData &d) {
  if (!loggedOn_)
    return;
  const int64_t onlineSeconds = (services_.clock().nowMs() - logonMs_) / 1000;
  const platform::WallTime now = services_.clock().wallTime();
  const int64_t nowSecond = now.hour * 3600 + now.minute * 60 + now.second;
  const int64_t logonSecond = ((nowSecond - onlineSeconds) % 86400 + 86400) % 86400;
  platform::WallTime logonAt;
  logonAt.hour = int(logonSecond / 3600);
  logonAt.minute = int(logonSecond / 60 % 60);
  logonAt.second = int(logonSecond % 60);
  char allowance[16];
  std::snprintf(allowance, sizeof allowance, "%02d:%02d", std::clamp(sessionMinutes, 0, 5999) / 60,
                std::clamp(sessionMinutes, 0, 5999) % 60);
  d.cityState = city;
  d.callerName = callerName;
  d.logonTime = clockText(logonAt);
  d.allowance = allowance;
  d.connectTime = connectSpeed;
  d.sessionDate = logon_.previousDate;
  d.messageDirectory = messages_.area.path;
  d.fileDirectory = files_.sectionDirectory();
  d.uploadDirectory = files_.who.uploadPath;
  d.authorisations = files_.who.permissions;
  d.terminalTexts[0] = fileSectionName;
  child::DoorFlags &f = d.flags;
  f.accessLevel = files_.who.level;
  f.ansi = caller_.ansi;
  f.online = caller_.online;
  f.nonStop = caller_.nonStop;
  f.newCaller = logon_.newCaller;
  f.pagedSysop = page.paged;
  f.mailCheckOff = !mailCheck;
  f.mailCheckDefault = mailCheckDefaultYes;
  f.classCode = classLetter == ' ' ? 0 : classLetter;
}

int CallSession::resumeCall(const child::DoorData &d, bool fromLogonDoor) {
  loggedOn_ = false;
  saidGoodbye_ = false;
  const child::DoorFlags &f = d.flags;
  callerName = d.callerName.substr(0, kMaxName);
  city = d.cityState;
  classLetter = f.classCode > ' ' && f.classCode < 127 ? char(f.classCode) : ' ';
  const int allowed = minutesOf(d.allowance);
  sessionMinutes = allowed >= 0 ? allowed : kDefaultSessionMinutes;
  // The minutes used before the door count: the logon was this many seconds ago.
  const platform::WallTime now = services_.clock().wallTime();
  const int logonSecond = secondsOfDay(d.logonTime);
  const int nowSecond = now.hour * 3600 + now.minute * 60 + now.second;
  const int used = logonSecond < 0 ? 0 : (nowSecond - logonSecond + 86400) % 86400;

  caller_.startSession(f.online, sessionMinutes);
  caller_.ansi = f.ansi;
  caller_.nonStop = f.nonStop;
  caller_.setAllowance(sessionMinutes - used / 60);
  caller_.values.name = callerName;
  caller_.values.city = city;
  logonMs_ = services_.clock().nowMs() - int64_t(used) * 1000;
  FilesCaller &who = files_.who;
  who.level = f.accessLevel > ' ' ? f.accessLevel : 'A';
  logon_.newCaller = f.newCaller;
  logon_.previousDate = d.sessionDate;
  logon_.level = who.level;
  logon_.classLetter = classLetter;
  logon_.city = city;
  logon_.authList = d.authorisations;
  logon_.uploadPath = d.uploadDirectory;
  logon_.sessionMinutes = sessionMinutes;
  logon_.resume(callerName, !f.online, connectSpeed);
  who.sysop = !f.online;
  who.permissions = d.authorisations;
  who.previousCall = d.sessionDate;
  who.uploadPath = d.uploadDirectory;
  doors.forCaller(who.permissions, who.level, !f.online);
  files_.totals = FileTotals{};
  if (!d.fileDirectory.empty() && services_.fs().isDirectory(d.fileDirectory))
    files_.enterSection(d.fileDirectory, d.terminalTexts[0]);
  else
    files_.enterFirstSection();
  page.paged = f.pagedSysop;
  // The program the door runner started has none of the first one's options: -M and -MN come
  // back from the flags.
  mailCheck = !f.mailCheckOff;
  mailCheckDefaultYes = f.mailCheckDefault;
  startMessages(!f.online);
  loggedOn_ = true;
  setNode(core::NodeStatus::kCallerOnline, "CALLER ONLINE");
  refresh();

  int status = caller_.newLine();
  if (status == STATUS_OK && fromLogonDoor)
    status = mailCheckAtLogon();
  if (status == STATUS_OK)
    status = commandLoop();
  if (!saidGoodbye_) {
    caller_.handleStatus(status);
    logoff();
  }
  return status;
}

} // namespace host
