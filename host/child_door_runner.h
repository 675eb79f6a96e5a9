// Doors through the program's child machinery: a spawn runs the batch file as a remote child on
// the line (through the pseudo-terminal bridge) with its arguments as an argument vector, and
// stops it when the caller's time is up; otherwise the door runner takes the machine, its
// command line holding each argument quoted for the shell that the runner starts it with.
#pragma once

#include "host/doors.h"

namespace child {
class Child;
}

namespace host {

class ChildDoorRunner : public DoorRunner {
public:
  ChildDoorRunner(child::Child &child, core::Services &services);
  int run(const DoorLaunch &door) override;
  // An argument as one word for a POSIX shell, whatever it holds.
  static std::string quoted(const std::string &arg);

private:
  child::Child &child_;
  core::Services &services_;
};

} // namespace host
