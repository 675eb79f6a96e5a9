// The program core that most parts work with, handed to each of them in one piece: the
// services (clock, files, waits), the settings, the program state (the mode and the flags that
// follow it) and the activity log. A part takes this and the user interface's bundle
// (screen/ui_context.h), plus what is its own (the port, the modem, the transfer engine...).
#pragma once

namespace core {

class ActivityLog;
class Services;
struct ProgramState;
struct Settings;

struct Context {
  Services &services;
  Settings &settings;
  ProgramState &state;
  ActivityLog &log;
};

} // namespace core
