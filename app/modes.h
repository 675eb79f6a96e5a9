// The Program's modes as they plug into its mode table: the online terminal, and a running
// script. Host mode (the qk1501 build only) plugs in beside them in Program::plugModes.
#pragma once

#include "core/mode.h"

namespace app {

class Program;

// The online terminal: received bytes to the emulator and one key a turn; a turn with nothing
// to do blocks until a key, a received byte or the next second.
class TerminalMode : public core::Mode {
public:
  explicit TerminalMode(Program &program) : p_(program) {}
  void enter() override;
  void leave() override;
  void step() override;

private:
  Program &p_;
};

// A running script. The interpreter runs the script itself and switches the program to this
// mode while it does; the mode's steps are the online screen under the script (its ONLINE
// command, a played function key), with Alt-X ending the script and the program.
class ScriptMode : public core::Mode {
public:
  explicit ScriptMode(Program &program) : p_(program) {}
  void enter() override;
  void leave() override;
  void step() override;

private:
  Program &p_;
};

} // namespace app
