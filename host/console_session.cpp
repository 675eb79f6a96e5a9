// What the sysop's console changes in the call in progress: the caller's class (his session,
// his file commands and his user record), the connect time, the sysop's shell; and the status
// line that shows the sysop who is on line.
#include <algorithm>
#include <cstdio>

#include "core/services.h"
#include "host/call_session.h"
#include "host/caller.h"
#include "host/password_file.h"
#include "host/user_record.h"
#include "platform/clock.h"
#include "screen/status_line.h"

namespace host {

void CallSession::changeClass(const ClassChange &change) {
  logon_.level = change.level;
  logon_.authList = change.authorization;
  logon_.permissions = permissionsOf(change.authorization);
  logon_.uploadPath = change.uploadPath;
  // His allowance as at logon: the class's limit, or what is left of its minutes today.
  int minutes = limitMinutes(change.timeLimit);
  const int leftToday = change.dailyMinutes - int(logon_.record.word(UserRecord::kMinutesToday));
  if (leftToday < minutes)
    minutes = std::max(leftToday, 0);
  logon_.sessionMinutes = sessionMinutes = minutes;
  caller_.setAllowance(sessionMinutes);
  FilesCaller &who = files_.who;
  who.level = change.level;
  who.permissions = change.authorization;
  who.uploadPath = change.uploadPath;
  logon_.changeRecord(
      [&change](UserRecord &r) { r.bytes[UserRecord::kLevel] = uint8_t(change.level); });
}

// The minutes so far go into his record now, so that a reset gives him time again without
// losing what he used today.
void CallSession::resetConnectTime() {
  const int64_t now = services_.clock().nowMs();
  if (loggedOn_) {
    const int minutes = int((now - logonMs_) / 60000);
    logon_.changeRecord([minutes](UserRecord &r) {
      r.setWord(UserRecord::kMinutesToday,
                uint16_t(r.word(UserRecord::kMinutesToday) + std::max(minutes, 0)));
    });
    logonMs_ = now;
  }
  caller_.restartTimer();
}

int CallSession::sysopShell() {
  return doors.shell(true);
}

void CallSession::refresh() {
  if (!localStatus)
    return;
  screen::StatusState &s = localStatus->state;
  s.partyName = callerName; // empty before the logon names him and after the logoff
  s.callerCity = city;
  s.pagedSysop = page.paged;
  s.redrawName = !callerName.empty();
  // From his logon on (across a door runner's restart too, and since the sysop's last reset);
  // before it, from the answer.
  const int64_t sinceMs = services_.clock().nowMs() - logonMs_;
  const int minutes =
      std::clamp(loggedOn_ ? int(sinceMs / 60000) : caller_.elapsedMinutes(), 0, 99 * 60 + 59);
  char online[16];
  std::snprintf(online, sizeof online, "%02d:%02d", minutes / 60, minutes % 60);
  s.connectTime = online;
  localStatus->draw();
}

} // namespace host
