// The driver's speed codes: which rate the line is actually programmed with for a requested port
// speed (the divisor of a 115200 bit/s base clock), which non-Hayes speed string goes with it, and
// the five-character speed text of the status line. Rates outside the table run at 1200 bit/s.
#pragma once

#include <string>

namespace serial {

struct SpeedCode {
  int code;       // 2 (300) .. 10 (115200)
  int divisor;    // 115200 / programmed rate
  int stringSlot; // index into Settings::speedCommand (file keys S2..S9, then S1)
};

// 600 bit/s and every rate the table does not name (57600 among them) get code 4, 1200 bit/s.
SpeedCode speedCodeFor(long bps);
// The rate the line is really set to for a code: 115200 / divisor.
inline long programmedBps(const SpeedCode &c) {
  return 115200L / c.divisor;
}
// "115k " above 99999, otherwise the speed right-aligned in five characters.
std::string speedText(long bps);

} // namespace serial
