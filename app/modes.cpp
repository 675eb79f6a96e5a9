// The terminal and script modes, and where each mode of the build is plugged in.
#include "app/modes.h"

#include "app/program.h"

namespace app {

void Program::plugModes() {
  modes.plug(core::ProgramMode::Terminal, terminalMode_);
  modes.plug(core::ProgramMode::Script, scriptMode_);
#if QK_HOST_MODE
  // Host mode plugs in here, as a member of the Program built with the parts it needs:
  //   modes.plug(core::ProgramMode::Host, hostMode_);
  // A restart into host mode then switches to it by itself: the terminal's start-up actions
  // ask the table whether a host mode is plugged in.
#endif
}

void TerminalMode::enter() {
  p_.status.markRedraw();
}

void TerminalMode::leave() {}

void TerminalMode::step() {
  // The screen is shown at a frame rate while the turns are busy and always before the wait,
  // never per received character.
  if (p_.terminal.step(true))
    p_.presentFrame();
  else
    p_.idleWait();
}

void ScriptMode::enter() {
  p_.status.markRedraw(); // "SCR"
}

void ScriptMode::leave() {
  p_.status.markRedraw();
}

void ScriptMode::step() {
  if (p_.terminal.step(true))
    p_.presentFrame();
  else
    p_.idleWait();
}

} // namespace app
