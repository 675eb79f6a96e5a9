// The variable lines of display files (a line that starts with Ctrl-U): letters stand for the
// caller's values ("N" his name, "L" his minutes left, "D" today's date...), digits for blanks,
// "W" and a width fixes the next item's width, and text in double quotes is copied as it is.
#pragma once

#include <string>

namespace host {

struct CallerValues {
  long callerNumber = 0;
  std::string date; // the date text, blanks trimmed
  std::string name; // first name, blank, last name
  std::string city;
  unsigned minutesLeft = 0;
  std::string messageArea; // the current area's name
  unsigned kbUp = 0, filesUp = 0, kbDown = 0, filesDown = 0;
  std::string fileSection; // the current section's directory
  int hour = 0, minute = 0;
};

// The finished line (at most 257 characters) for the text after the Ctrl-U.
std::string variableLine(const std::string &codes, const CallerValues &v);

} // namespace host
