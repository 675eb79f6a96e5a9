// The table of scheduled events, read from SCHEDULE.BBS in the home directory: one event or
// setting a line, upper-cased. An event is "HH:MM command" or "HH:MM-HH:MM command" (a window),
// brought to that fixed form as it is read; "NET n" names the system's own net number and
// "OFFICE HH:MM-HH:MM" the sysop's office hours. Lines starting with ";" and lines shorter
// than five characters are skipped.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace host {

// What an event's command asks for.
struct EventCommand {
  enum class Kind { Quit, Outcall, Program };
  Kind kind = Kind::Program;
  long number = 0;  // QUIT's exit code, OUTCALL's speed; 0 when none is given
  std::string text; // the whole command
};
EventCommand parseEventCommand(const std::string &command);

class Schedule {
public:
  static constexpr int kNoEvent = 32767;
  static constexpr size_t kMaxLine = 254;
  static constexpr size_t kMaxCommand = 255;

  struct Next {
    int minutes = kNoEvent; // minutes to the event; 0 when it is due (inside its window)
    std::string start;      // "HH:MM"
    std::string command;
    std::string line; // the event's line as kept
  };

  // Discards the table and reads it from the text (a missing file reads as "").
  void parse(const std::string &text);
  // The event due next at hh:mm, today or else tomorrow. An event that would be due now (inside
  // its window, or at its minute) but for which spent(line) holds has run already in this
  // window: it is passed over, and its next time counts.
  Next nextEvent(int hour, int minute,
                 const std::function<bool(const std::string &line)> &spent = {}) const;

  // The kept lines in file order, in their fixed form (for the schedule display).
  const std::vector<std::string> &lines() const { return lines_; }
  const std::string &officeFrom() const { return officeFrom_; }
  const std::string &officeTo() const { return officeTo_; }
  int ownNet() const { return ownNet_; }

  // One event line in its fixed form: hours padded to two digits, one blank before the command.
  static std::string normalizeEvent(const std::string &line);

private:
  std::vector<std::string> lines_;
  std::string officeFrom_ = "01:00", officeTo_ = "24:59";
  int ownNet_ = 0;
};

} // namespace host
