// Switching between the program's modes: the old one leaves before the state changes, the new
// one enters after it.
#include "core/mode.h"

#include <cassert>

namespace core {

void ModeTable::plug(ProgramMode id, Mode &mode) {
  assert(modes_[index(id)] == nullptr && "one mode of each kind");
  modes_[index(id)] = &mode;
}

void ModeTable::switchTo(ProgramMode id) {
  if (id == state_.mode)
    return;
  if (Mode *from = modes_[index(state_.mode)])
    from->leave();
  state_.mode = id;
  if (Mode *to = modes_[index(id)])
    to->enter();
}

bool ModeTable::step() {
  Mode *mode = modes_[index(state_.mode)];
  if (!mode)
    return false;
  mode->step();
  return true;
}

} // namespace core
