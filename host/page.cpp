// The sysop page. Every step returns the caller's status; Ctrl-C or Ctrl-K from the caller ends
// the ringing without ending the call.
#include "host/page.h"

#include <cstdio>

#include "core/services.h"
#include "host/caller.h"
#include "host/schedule.h"

namespace host {

// Rings the local console for a caller who wants to chat. call() turns the clock's time into HH:MM
// text, and inHours() decides whether the ringing starts at all. The console then gets one ring a
// round until a key answers it, and the status of its chat becomes the result. Without a console,
// or after the last unanswered round, the caller reads that nobody is available.
Page::Page(Caller &caller, core::Services &services, const Schedule *schedule,
           SysopConsole *console)
    : schedule(schedule), console(console), caller_(caller), services_(services) {}

// Text order is time order only while hours and minutes have two digits each. In a window of 22:00
// to 02:00, 23:30 passes the last line's first test, 01:15 its second and 12:00 neither.
bool Page::inHours(const std::string &now, const std::string &from, const std::string &to) {
  if (from <= to)
    return from <= now && now <= to;
  return from <= now || now <= to;
}

int Page::call() {
  const Schedule builtIn;
  const Schedule &hours = schedule ? *schedule : builtIn;
  const platform::WallTime t = services_.clock().wallTime();
  char now[8];
  std::snprintf(now, sizeof now, "%02d:%02d", t.hour % 100, t.minute % 100);
  paged = true;
  caller_.refreshStatus(); // the status line shows that he paged
  if (int st = caller_.print(std::string("$\rThe current time: [") + now +
                             "].  The SYSOP's office hours: [" + literal(hours.officeFrom()) +
                             "]-[" + literal(hours.officeTo()) + "].\r"))
    return st;
  if (!inHours(now, hours.officeFrom(), hours.officeTo())) {
    caller_.pause(kOutsideHoursMs);
    return STATUS_OK;
  }
  if (console) {
    console->note("\n\nSysop Note: Ctrl-Z to exit from a chat.\n"
                  "            Press SPACE BAR to answer the PAGE.\n"
                  "            The PAGE will stop after about 30 seconds.\n\n");
    // Each way out of the ringing must put this setting back, or the caller's later output would
    // keep the page's stop rule.
    const bool wasStop = caller_.stopAllowed;
    caller_.stopAllowed = true;
    for (int round = 0; round < kRings; ++round) {
      int st = caller_.print("[.");
      if (st == STATUS_OK)
        st = caller_.pollKeys();
      if (st == STATUS_STOPPED) {
        caller_.stopAllowed = wasStop;
        return STATUS_OK;
      }
      if (st) {
        caller_.stopAllowed = wasStop;
        return st;
      }
      if (console->ring(!quiet, kRingMs)) {
        caller_.stopAllowed = wasStop;
        caller_.refreshStatus();
        if (int st2 = caller_.print("\r[" + literal(caller_.values.name) + "]" + literal(greeting) +
                                    "\r\r"))
          return st2;
        return console->chat();
      }
    }
    caller_.stopAllowed = wasStop;
  }
  // Nobody answered, or nobody is at this node's console to answer.
  if (int st = caller_.print("$\rSorry, the [SYSOP] is [not available].\r"))
    return st;
  caller_.pause(kNotAvailableMs);
  return STATUS_OK;
}

} // namespace host
