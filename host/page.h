// Paging the sysop (command P): the time and the office hours of SCHEDULE.BBS, and inside the
// hours up to thirty rings at the local console, which the sysop answers with a key and then
// chats. A node without a sysop at its console (unattended service) rings nobody: the caller
// is told at once that the sysop is not available.
#pragma once

#include <string>

namespace core {
class Services;
}

namespace host {

class Caller;
class Schedule;

// The sysop at the local console, as the page reaches him.
class SysopConsole {
public:
  virtual ~SysopConsole() = default;
  // The local screen's note on how to answer, shown once when the ringing starts.
  virtual void note(const std::string &text) = 0;
  // One ring: a sound (unless quiet), then about ms for a key. True when a key answered.
  virtual bool ring(bool sound, int ms) = 0;
  // The page was answered: the status line is refreshed and the chat runs; its status.
  virtual int chat() = 0;
};

class Page {
public:
  static constexpr int kRings = 30;
  static constexpr int kRingMs = 1000;
  static constexpr int kOutsideHoursMs = 2000;
  static constexpr int kNotAvailableMs = 1000;

  // schedule: the office hours (the built-in hours without one); console: the sysop, none on
  // an unattended node.
  Page(Caller &caller, core::Services &services, const Schedule *schedule, SysopConsole *console);

  int call(); // command P

  // Set by the host's wiring: the schedule's office hours and the sysop at the console.
  const Schedule *schedule;
  SysopConsole *console;

  bool quiet = false;                            // the page rings without a sound
  std::string greeting = ", here is the SYSOP."; // the first line of SYSOP.BBS
  bool paged = false;                            // the caller has paged (the status line shows it)

  // Office hours "HH:MM"-"HH:MM" as text, a window across midnight included.
  static bool inHours(const std::string &now, const std::string &from, const std::string &to);

private:
  Caller &caller_;
  core::Services &services_;
};

} // namespace host
