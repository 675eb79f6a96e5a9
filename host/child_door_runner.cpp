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
    options.io = platform::ChildIo::Line;
    options.deadlineMs = door.deadlineMs;
    return child_.spawnProgram(door.kind, path, door.args, options);
  }
  std::string command = quoted(path);
  for (const std::string &arg : door.args)
    command += " " + quoted(arg);
  child_.runDoor(door.kind, command);
  return child::Child::kNotStarted; // the door runner could not be started
}

} // namespace host
