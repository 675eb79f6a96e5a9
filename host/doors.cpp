// The door menu and the running of doors. Every step returns the caller's status.
#include "host/doors.h"

#include <algorithm>
#include <cctype>

#include "core/activity_log.h"
#include "core/services.h"
#include "host/area_list.h"
#include "host/caller.h"

namespace host {

namespace {

bool allDigits(const std::string &s) {
  return !s.empty() &&
         std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

// Line n (1-based) of a text, without its line end; false when there is none.
bool nthLine(const std::string &text, int n, std::string &line) {
  size_t at = 0;
  for (int i = 1; at <= text.size(); ++i) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos)
      end = text.size();
    if (i == n) {
      line = text.substr(at, end - at);
      if (!line.empty() && line.back() == '\r')
        line.pop_back();
      return end > at || end < text.size();
    }
    if (end == text.size())
      break;
    at = end + 1;
  }
  return false;
}

// A door line in area-list form: the access column, then the description.
AreaLine parseDoorLine(const std::string &line) {
  AreaLine door;
  std::string rest = line;
  if (!rest.empty() && rest[0] == '*') {
    door.restricted = true;
    rest.erase(0, 1);
  }
  if (rest.size() >= 2 && rest[0] == '=') {
    door.access = AreaLine::Access::Only;
    door.level = char(std::toupper(static_cast<unsigned char>(rest[1])));
    rest.erase(0, 2);
  } else if (rest.size() >= 2 && rest[0] != ' ' && rest[1] == ' ') {
    door.access = AreaLine::Access::UpTo;
    door.level = char(std::toupper(static_cast<unsigned char>(rest[0])));
    rest.erase(0, 2);
  }
  const size_t start = rest.find_first_not_of(' ');
  door.description = start == std::string::npos ? "" : rest.substr(start);
  while (!door.description.empty() && door.description.back() == ' ')
    door.description.pop_back();
  return door;
}

} // namespace

Doors::Doors(Caller &caller, core::Services &services, core::ActivityLog *log)
    : caller_(caller), services_(services), log_(log) {}

void Doors::logNote(const std::string &text) {
  if (log_)
    log_->write(text);
}

int Doors::open(int kind, const std::string &name, const std::string &parameter) {
  if (name.empty())
    return menu();
  if (!runner || !services_.fs().exists(services_.homePath(name + ".BAT")))
    return STATUS_OK; // a named door that is not there is skipped
  const bool byRunner = namedDoorsByRunner && name != "QKCRASH" && name != "QKDOOR";
  return launch(kind, name, parameter, !byRunner);
}

void Doors::forCaller(const std::string &permissions, char level, bool localLogon) {
  auto has = [&](const char *code) {
    return localLogon || permissions.find(code) != std::string::npos;
  };
  mayOpen = has("DR");
  mayShell = has("SH");
  sysop = has("SY");
  accessLevel = level;
}

int Doors::logonDoors(bool newCaller) {
  if (newCaller)
    if (int st = open(3, "QKNLOGON"))
      return st;
  return open(3, "QKLOGON");
}

void Doors::logoffDoors(bool newCaller) {
  if (newCaller)
    open(2, "QKNLOGOF");
  open(2, "QKLOGOFF");
}

void Doors::crashDoor(long connectBps) {
  if (!runner || !services_.fs().exists(services_.homePath("QKCRASH.BAT")))
    return;
  logNote("CRASH ANSWER " + std::to_string(connectBps));
  // The mail system is on the line: the door is the one to talk to it.
  launch(2, "QKCRASH", std::to_string(portBps) + ":" + std::to_string(connectBps), true, true);
}

int Doors::shell(bool fromConsole) {
  if (!fromConsole && !mayShell) {
    caller_.handleStatus(STATUS_NOT_AUTHORIZED);
    logNote("  DENIED: SHELL TO DOS");
    return caller_.status; // the refusal is told; the call goes on
  }
  logNote("  SHELL TO DOS");
  if (fromConsole)
    if (int st = caller_.print("$\r\rPlease standby, while the SYSOP executes the [DOS Shell]~\r"))
      return st;
  if (activity)
    activity("DOS SHELL");
  int st = STATUS_OK;
  if (runner && services_.fs().exists(services_.homePath("QKDOOR.BAT")))
    st = launch(fromConsole ? 11 : 1, "QKDOOR", {}, shellBySpawn);
  if (activity)
    activity("CALLER ONLINE");
  if (st || fromConsole)
    return st;
  return caller_.print("$\rWelcome back from the [DOS Shell].\r");
}

int Doors::menu() {
  if (!mayOpen) {
    caller_.handleStatus(STATUS_NOT_AUTHORIZED);
    logNote("  DENIED: OPEN DOOR");
    return caller_.status; // the refusal is told; the call goes on
  }
  const std::string mainMenu = services_.homePath("QKDOORS.BBS");
  if (!runner || !services_.fs().exists(mainMenu))
    return caller_.print("$\r[DOOR]s are not available at this time.\r");
  std::string current = mainMenu;
  for (;;) {
    std::string answer;
    if (!caller_.takeStacked(answer, kSelection)) {
      int st = caller_.showFile(current, 0, false);
      if (st == STATUS_STOPPED)
        st = STATUS_OK;
      if (st || (st = caller_.ask("$Enter desired selection: ", answer, kSelection)))
        return st;
    }
    Caller::normalise(answer);
    if (answer.size() == 1 && std::isalpha(static_cast<unsigned char>(answer[0]))) {
      current = services_.homePath(std::string("QKDOOR-") + answer[0] + ".BBS");
      caller_.stack.clear();
      continue;
    }
    if (answer.empty() && current != mainMenu) {
      current = mainMenu;
      continue;
    }
    if (!allDigits(answer) || answer.size() > 3)
      return STATUS_OK;
    const int n = std::stoi(answer);
    if (n < 1 || n > kMaxDoor)
      return STATUS_OK;

    std::string text, line;
    if (auto reader = services_.openTextShared(services_.homePath("QKDDIR.BBS"))) {
      std::string l;
      while (reader->readLine(l, 255))
        text += l + "\n";
    }
    const std::string number = std::to_string(n);
    const bool listed = nthLine(text, n, line);
    const AreaLine door = parseDoorLine(line);
    if (!listed || !visibleTo(door, accessLevel, sysop)) {
      logNote("  DENIED: OPEN DOOR " + number);
      if (int st = caller_.print("\rThat [DOOR] is not currently authorized.\r"))
        return st;
      continue;
    }
    std::string question = door.description;
    const bool forceSpawn = !question.empty() && question[0] == '&';
    if (forceSpawn)
      question.erase(0, 1);
    std::string parameter;
    if (!question.empty())
      if (int st = caller_.ask("\r" + literal(question) + " ", parameter, kQuestion, 0, true))
        return st;
    if (int st = runDoor(n, forceSpawn, parameter))
      return st;
  }
}

int Doors::runDoor(int number, bool forceSpawn, const std::string &parameter) {
  const std::string n = std::to_string(number);
  const std::string text = "OPEN DOOR #" + n;
  if (activity)
    activity(text);
  logNote("  " + text);
  const std::string batch = (number <= 99 ? "QKDOOR" : "QKDOR") + n;
  int st = launch(1, batch, parameter, forceSpawn || !menuDoorsByRunner);
  if (st == STATUS_OK)
    st = caller_.newLine();
  if (activity)
    activity("CALLER ONLINE");
  return st;
}

int Doors::launch(int kind, const std::string &batch, const std::string &parameter, bool spawn,
                  bool onLine) {
  DoorLaunch door;
  door.onLine = onLine;
  door.kind = kind;
  door.batch = services_.homePath(batch + ".BAT");
  door.args = {caller_.online && kind < 10 ? "ctty" : "rem", std::to_string(comPort)};
  if (!parameter.empty())
    door.args.push_back(parameter); // one argument, whatever it holds
  door.spawn = spawn;
  door.deadlineMs = services_.clock().nowMs() + int64_t(std::max(0, caller_.minutesLeft())) * 60000;
  if (int st = caller_.pollKeys())
    return st;
  runner->run(door);
  caller_.status = STATUS_OK;
  // The caller may have hung up inside the door.
  const int after = caller_.pollKeys();
  return after == STATUS_CARRIER_LOST ? after : STATUS_OK;
}

} // namespace host
