// The sysop's console keys and chat. The console's own waits take keys through the caller's
// waitSysopKey, so what the caller types meanwhile is kept and no wait spins on it.
#include "host/console.h"

#include <array>
#include <memory>
#include <vector>

#include "core/activity_log.h"
#include "core/channel.h"
#include "core/services.h"
#include "core/settings.h"
#include "host/password_file.h"
#include "host/schedule.h"
#include "screen/screen.h"
#include "screen/window.h"

namespace host {

namespace {

constexpr uint8_t kCtrlD = 4, kCtrlL = 12, kCtrlN = 14, kCtrlP = 16, kCtrlR = 18, kCtrlS = 19,
                  kCtrlT = 20, kCtrlX = 24, kCtrlZ = 26;
constexpr uint8_t kBs = 8, kCr = 13, kEsc = 27, kDel = 127;

// The terminal's commands that leave the caller's line alone: version, time report, the file
// utilities, printing a file, the screen dump and the capture viewer.
constexpr std::array<uint8_t, 8> kAllowedOnLine = {
    platform::scan::kAltJ,     platform::scan::kAltU, platform::scan::kAltL,
    platform::scan::kAltY,     platform::scan::kAltK, platform::scan::kAltP,
    platform::scan::kAlt1 + 1, // Alt-2
    platform::scan::kAlt1 + 7, // Alt-8
};

constexpr const char *kHelp = "\n\nSYSOP COMMANDS\n\n"
                              "   ^D - Display current schedule.\n"
                              "   ^L - Toggle log printer On/Off.\n"
                              "   ^N - Alter users access level.\n"
                              "   ^P - Sysop initiated chat mode.\n"
                              "   ^R - Reset user CONNECT time to zero.\n"
                              "   ^S - Load new schedule.\n"
                              "   ^T - Terminate host mode after caller.\n"
                              "   ^X - Terminate caller immediately.\n"
                              "   ^Z - Exit chat mode.\n\n";

// A session limit as the class line gives it, brought to HH:MM.
std::string hhmm(std::string limit) {
  limit = limit.substr(0, 10);
  if (limit.size() > 1 && limit[1] == ':')
    limit = "0" + limit;
  return limit.substr(0, 5);
}

std::vector<std::string> readLines(core::Services &services, const std::string &path) {
  std::vector<std::string> lines;
  if (!services.fs().exists(path))
    return lines;
  std::unique_ptr<core::TextReader> r = services.openTextShared(path);
  std::string line;
  while (r && lines.size() < 1000 && r->readLine(line, 255))
    lines.push_back(line);
  return lines;
}

} // namespace

Console::Console(ConsoleParts parts) : p_(std::move(parts)) {}

bool Console::allowedOnLine(uint8_t scan) {
  for (uint8_t s : kAllowedOnLine)
    if (s == scan)
      return true;
  return false;
}

std::optional<ClassChange> Console::classOf(const std::string &line,
                                            const std::string &downloadPath) {
  const size_t word = line.find("CLASS", 1);
  const std::optional<PasswordLine> parsed = parsePasswordLine(line);
  if (word == std::string::npos || !parsed || !parsed->isClass())
    return std::nullopt;
  ClassChange c;
  c.level = line[0];
  const size_t rest = line.find_first_not_of(' ', word + 5);
  c.authorization = rest == std::string::npos ? std::string() : line.substr(rest);
  const bool bracketed = line.find('[') != std::string::npos;
  c.timeLimit = bracketed ? hhmm(parsed->sessionLimit) : "99:60";
  c.uploadPath = parsed->uploadPath.empty() ? downloadPath : parsed->uploadPath.substr(0, 60);
  c.dailyMinutes = limitMinutes(parsed->dailyMinutes);
  return c;
}

// --- the keys ---

std::optional<platform::KeyCode> Console::sysopKey(platform::KeyCode key) {
  const int col = p_.screen.cursorCol(), row = p_.screen.cursorRow();
  auto restoreCursor = [&] { p_.screen.placeCursor(col, row); };
  if (key.isExtended()) {
    const uint8_t scan = key.scan();
    if (scan == platform::scan::kAltW) {
      p_.screen.clearWindow();
      return std::nullopt;
    }
    if (scan == platform::scan::kAltH) {
      showHelp();
      restoreCursor();
      return std::nullopt;
    }
    if (scan == platform::scan::kAlt1 || scan == platform::scan::kAltEquals) {
      p_.session.sysopShell();
      return platform::KeyCode::plain(kCr); // the caller's input ends
    }
    if (allowedOnLine(scan) && p_.terminalCommand)
      p_.terminalCommand(scan);
    else
      show("\n\nSYSOP: Not while a caller is on line.\n\n");
    restoreCursor();
    return std::nullopt;
  }
  if (key.ch() == kCtrlP) {
    if (!p_.caller.chat)
      sysopChat();
    return std::nullopt;
  }
  if (!command(key.ch()))
    return key; // typed for the caller
  restoreCursor();
  return std::nullopt;
}

bool Console::command(uint8_t key) {
  switch (key) {
  case kCtrlD:
    showSchedule();
    return true;
  case kCtrlL:
    toggleLogPrinter();
    return true;
  case kCtrlN:
    changeClass();
    return true;
  case kCtrlR:
    resetTime();
    return true;
  case kCtrlS:
    reloadSchedule();
    return true;
  case kCtrlT:
    toggleTerminate();
    return true;
  case kCtrlX:
    dumpCaller();
    return true;
  case kCtrlZ:
    p_.caller.chat = false;
    return true;
  default:
    return false;
  }
}

void Console::show(const std::string &text) {
  p_.channel.showLocal(text);
}

std::optional<platform::KeyCode> Console::waitKey() {
  for (;;) {
    if (auto k = p_.caller.waitSysopKey(p_.channel.nowMs() + kKeyWaitMs))
      return k;
    if (p_.caller.online && !p_.channel.carrier())
      return std::nullopt; // the caller is gone: nobody waits for the answer
  }
}

std::string Console::readAnswer(size_t maxLen) {
  std::string answer;
  while (auto k = waitKey()) {
    if (k->isExtended())
      continue;
    const uint8_t c = k->ch();
    if (c == kCr)
      break;
    if ((c == kBs || c == kDel) && !answer.empty()) {
      answer.pop_back();
      show("\b \b");
    } else if (c >= 32 && c != kDel && answer.size() < maxLen) {
      answer += char(c);
      show(std::string(1, char(c)));
    }
  }
  return answer;
}

void Console::showSchedule() {
  const bool opened = p_.windows.open(10, 3, 71, 22, "Current Schedule");
  show(" SCHEDULE TABLE\n --------------\n");
  if (p_.schedule.lines().empty())
    show("Nothing scheduled.\n");
  for (const std::string &line : p_.schedule.lines())
    show(" " + line.substr(0, 58) + "\n");
  show(" Strike any key...");
  waitKey();
  if (opened)
    p_.windows.close();
}

void Console::toggleLogPrinter() {
  p_.log.printerOn = !p_.log.printerOn;
  show(std::string("\nLog Printer ") + (p_.log.printerOn ? "ON.\n" : "OFF.\n"));
}

void Console::changeClass() {
  const std::string path = p_.services.homePath("QKPASSWD.BBS");
  for (const std::string &line : readLines(p_.services, path)) {
    const std::optional<ClassChange> c = classOf(line, p_.settings.TP);
    if (!c)
      continue;
    show("This CLASS? " + line + " : ");
    const std::optional<platform::KeyCode> key = waitKey();
    if (!key || (!key->isExtended() && key->ch() == kEsc))
      return;
    if (key->isExtended() || (key->ch() != 'Y' && key->ch() != 'y')) {
      show("\n");
      continue;
    }
    p_.session.changeClass(*c);
    show("\nAUTHORIZATION : " + c->authorization + "\nTIME LIMIT    : " + c->timeLimit +
         "\nACCESS LEVEL  : " + std::string(1, c->level) + "\nUPLOAD PATH   : " + c->uploadPath +
         "\n\n");
    return;
  }
}

void Console::resetTime() {
  p_.session.resetConnectTime();
  p_.caller.refreshStatus(); // his time on line starts again at 00:00
}

void Console::reloadSchedule() {
  std::string text;
  for (const std::string &line : readLines(p_.services, p_.services.homePath("SCHEDULE.BBS")))
    text += line + "\n";
  p_.schedule.parse(text);
  show("\n\nSYSOP: New schedule loaded successfully.\n\n");
}

void Console::toggleTerminate() {
  p_.terminateAfterCaller = !p_.terminateAfterCaller;
  show(std::string("\n\nSYSOP: Terminate After Caller = ") +
       (p_.terminateAfterCaller ? "TRUE" : "FALSE") + "\n\n");
}

void Console::dumpCaller() {
  show("\n\nSYSOP: Dump this caller!?  Are you sure?  ");
  const std::string answer = readAnswer(5);
  if (!answer.empty() && (answer[0] == 'Y' || answer[0] == 'y')) {
    show("\n\nBreaking the connection...");
    p_.caller.endInput = true; // his input ends as if the carrier had gone
    p_.channel.hangUp();
    return;
  }
  show("\n\nOkay!  No harm done.\n\n");
}

void Console::showHelp() {
  show(kHelp);
}

// --- chat ---

int Console::sysopChat() {
  if (int st = p_.caller.print("\r\r\r >>> SYSOP INITIATED CHAT."))
    return st;
  show("  Use ^Z to exit CHAT.");
  if (int st = p_.caller.print("\r\r"))
    return st;
  return chatLoop();
}

int Console::chatLoop() {
  Caller &c = p_.caller;
  const bool wasStacking = c.stacking;
  c.stacking = false; // a chat line is taken whole
  c.chat = true;
  int st = STATUS_OK;
  std::string carried;
  while (c.chat) {
    if (!carried.empty() && (st = c.write(carried)))
      break;
    std::string line = carried;
    if ((st = c.readLine(line, int(kChatLine), carried.size())))
      break;
    carried.clear();
    if (c.column() == 1)
      continue; // ended with Enter (or by Ctrl-Z)
    // The typing reached the right margin: the last word goes on to the next line.
    const size_t blank = line.rfind(' ');
    if (blank != std::string::npos && blank + 1 < line.size()) {
      carried = line.substr(blank + 1);
      if ((st = c.write(std::string(carried.size(), char(kBs)))))
        break;
    }
    if ((st = c.write("\r")))
      break;
  }
  c.chat = false;
  c.stacking = wasStacking;
  if (st == STATUS_OK)
    st = c.print("\r\r >>> END OF CHAT.  Press RETURN...");
  return st;
}

// --- the page ---

void Console::note(const std::string &text) {
  show(text);
}

bool Console::ring(bool sound, int ms) {
  if (sound)
    p_.services.beep();
  return p_.caller.waitSysopKey(p_.channel.nowMs() + ms).has_value();
}

int Console::chat() {
  return chatLoop();
}

} // namespace host
