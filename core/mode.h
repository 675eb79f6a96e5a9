// The program's modes and how one plugs in. A mode (the online terminal, a running script, host
// mode) is entered when it takes the program over, stepped by the main loop while it has it, and
// left when another takes over. The ModeTable holds one of each kind that is built in, switches
// between them and keeps ProgramState::mode, which every other part only reads.
#pragma once

#include <array>

#include "core/program_state.h"

namespace core {

class Mode {
public:
  virtual ~Mode() = default;
  // The mode takes the program over (the state already says it is this mode).
  virtual void enter() = 0;
  // Another mode takes over (the state still says it is this mode).
  virtual void leave() = 0;
  // One turn of the mode's work. When it had nothing to do it blocks in the clock's wait until
  // a key, a byte from the line or its next deadline: a step never spins.
  virtual void step() = 0;
};

class ModeTable {
public:
  explicit ModeTable(ProgramState &state) : state_(state) {}
  ModeTable(const ModeTable &) = delete;
  ModeTable &operator=(const ModeTable &) = delete;

  // Make `mode` the one of its kind (once, while the Program is built).
  void plug(ProgramMode id, Mode &mode);
  bool plugged(ProgramMode id) const { return modes_[index(id)] != nullptr; }
  ProgramMode current() const { return state_.mode; }
  // Leave the current mode and enter `id`; nothing when it is the current one already. A kind
  // with no mode plugged in is still switched to, so the parts that read the state see it.
  void switchTo(ProgramMode id);
  // One step of the current mode; false when no mode is plugged in for it.
  bool step();

private:
  static size_t index(ProgramMode id) { return size_t(id); }
  ProgramState &state_;
  std::array<Mode *, kProgramModes> modes_{};
};

} // namespace core
