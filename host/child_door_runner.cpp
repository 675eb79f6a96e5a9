#include "host/child_door_runner.h"

#include "child/child.h"
#include "core/services.h"

namespace host {

ChildDoorRunner::ChildDoorRunner(child::Child &child, core::Services &services)
    : child_(child), services_(services) {}

std::string ChildDoorRunner::quoted(const std::string &arg) {
  std::string out = "'";
  for (char c : arg) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

int ChildDoorRunner::run(const DoorLaunch &door) {
  const std::string path = services_.fs().hostPath(door.batch);
  if (door.spawn) {
    child::SpawnOptions options;
    // A caller's door talks to him on the line, and the crash-mail door to the mail system; the
    // logoff doors have no one to talk to; with the sysop at the keyboard (a local logon, the
    // console's shell) the door is his.
    const int base = door.kind % child::kFromConsole;
    options.io = child_.remote(door.kind) || door.onLine ? platform::ChildIo::Line
                 : base == child::kEvent                 ? platform::ChildIo::Quiet
                                                         : platform::ChildIo::Terminal;
    options.deadlineMs = door.deadlineMs;
    return child_.spawnProgram(door.kind, path, door.args, options);
  }
  // A batch file is a shell script, executable or not.
  std::string command = "sh " + quoted(path);
  for (const std::string &arg : door.args)
    command += " " + quoted(arg);
  child_.runDoor(door.kind, command);
  return child::Child::kNotStarted; // the door runner could not be started
}

} // namespace host
