// The Transmit and Receive windows. Both run in one window that stays open while the engine
// works in it (the engine writes its status box at fixed rows of the text window in force), and
// both return to the directory that was current before, whatever happened.
#include "transfer/front_end.h"

#include <cctype>

#include "core/activity_log.h"
#include "core/program_state.h"
#include "core/services.h"
#include "core/settings.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "screen/status_line.h"
#include "screen/window.h"
#include "serial/serial_port.h"
#include "transfer/pick_list.h"
#include "transfer/transfer.h"
#include "transfer/transfer_list.h"

namespace transfer {

namespace {

using platform::KeyCode;
namespace sc = platform::scan;

// The window spans the screen's width so that a 60-character name fits after its prompt.
constexpr int kLeft = 1, kTop = 3, kRight = 80, kBottom = 22;
// Works out to 22 - 3 - 1 = 18: rows 3 to 22 make 20 screen rows, less one at the top and one at
// the bottom for the frame.
constexpr int kLastRow = kBottom - kTop - 1;
constexpr size_t kNameLength = 60;
constexpr int kNameRow = 9;

// An empty string counts as blank too, because the search then finds nothing; a tab does not.
bool blank(const std::string &s) {
  return s.find_first_not_of(' ') == std::string::npos;
}

// The protocols whose sender names the files: a receive asks for no name.
bool namesItsFiles(ProtocolCode code) {
  // External entries land in the default; asksName() settles those by their own batch flag before
  // it gets here.
  switch (code) {
  case ProtocolCode::Telink:
  case ProtocolCode::Telink1k:
  case ProtocolCode::YmodemBatch:
  case ProtocolCode::Sealink:
  case ProtocolCode::Megalink:
    return true;
  default:
    return false;
  }
}

// Restores the current directory when a command ends, however it ends.
class DirectoryKeeper {
public:
  // The directory is read at construction, so an instance must be declared before the first
  // changeDirectory() of the command it guards.
  explicit DirectoryKeeper(platform::DosFs &fs) : fs_(fs), before_(fs.currentDirectory()) {}
  ~DirectoryKeeper() { fs_.changeDirectory(before_); }

private:
  platform::DosFs &fs_;
  std::string before_;
};

} // namespace

FrontEnd::FrontEnd(const core::Context &core, const screen::UiContext &ui,
                   serial::SerialPort &port, Transfer &transfer, FrontEndLinks *links)
    : services_(core.services), settings_(core.settings), state_(core.state), screen_(ui.screen),
      windows_(ui.windows), status_(ui.status), keyboard_(ui.keyboard), port_(port),
      transfer_(transfer), links_(links), table_(core.settings),
      log_(core.services, core.log, ui.screen, port, transfer) {
  // The callback captures this front end and is stored in an object owned elsewhere, which is why
  // the destructor has to take it out again.
  transfer_.logFile = [this](const std::string &label, const std::string &file, int64_t bytes,
                             int32_t startTime) { log_.logFile(label, file, bytes, startTime); };
}

FrontEnd::~FrontEnd() {
  transfer_.logFile = nullptr;
}

std::optional<KeyCode> FrontEnd::commandKey(const KeyCode &key) {
  // An empty optional means the key was not used here; transmit() and receive() return a default
  // KeyCode, which tells the caller that it was.
  if (!key.isExtended())
    return std::nullopt;
  // When set, the vt100Active callback decides in place of the setting. While VT100 is in force
  // PgUp and PgDn are left unclaimed, and only Alt-T and Alt-R start a transfer.
  const bool vt100 = vt100Active ? vt100Active() : settings_.vt100();
  switch (key.scan()) {
  case sc::kAltT:
    return transmit();
  case sc::kAltR:
    return receive();
  case sc::kPgUp:
    return vt100 ? std::nullopt : std::optional<KeyCode>(transmit());
  case sc::kPgDn:
    return vt100 ? std::nullopt : std::optional<KeyCode>(receive());
  default:
    return std::nullopt;
  }
}

std::optional<ProtocolCode> FrontEnd::protocolMenu() {
  // Rebuilt from the settings on each use, as in transmit() and receive(), so that changed
  // external entries show up without a new FrontEnd.
  table_ = ProtocolTable(settings_);
  return transfer::protocolMenu(screen_, windows_, keyboard_, table_, MenuPlace::Terminal);
}

KeyCode FrontEnd::transmit() {
  table_ = ProtocolTable(settings_);
  windows_.open(kLeft, kTop, kRight, kBottom, "Transmit");
  if (auto request = ask(Direction::Send))
    runSend(*request);
  windows_.close();
  status_.markRedraw();
  return {};
}

KeyCode FrontEnd::receive() {
  table_ = ProtocolTable(settings_);
  windows_.open(kLeft, kTop, kRight, kBottom, "Receive");
  if (auto request = ask(Direction::Receive))
    runReceive(*request);
  windows_.close();
  status_.markRedraw();
  return {};
}

// Built-in protocols have no external entry, so for a send they always ask. A send skips the name
// only for a two-way entry; a receive skips it for an external entry marked batch or a protocol
// listed in namesItsFiles().
bool FrontEnd::asksName(ProtocolCode code, Direction direction) const {
  const core::ExternalProtocol *entry = table_.external(code);
  if (direction == Direction::Send)
    return !(entry && entry->twoWay == 'Y');
  if (entry)
    return entry->batch != 'Y';
  return !namesItsFiles(code);
}

// Only block protocols go through chooseFiles(), where the list is shown; the other kinds hand the
// typed pattern on unexpanded.
bool FrontEnd::offersPickList(ProtocolCode code, Direction direction) const {
  const ProtocolLine *line = table_.line(code);
  return direction == Direction::Send && line && line->kind == ProtocolKind::Block;
}

std::optional<ProtocolCode> FrontEnd::preselected() const {
  if (!links_)
    return std::nullopt;
  const char letter = links_->callProtocol();
  if (letter < 'A' || letter > 'Z')
    return std::nullopt;
  const ProtocolLine *line = table_.line(letter);
  // A letter naming a slot that is not offered here (a placeholder, an unused or since removed
  // external entry) falls back to the menu.
  if (!line || !line->shownIn(MenuPlace::Terminal))
    return std::nullopt;
  return line->code;
}

// The code must have a line in table_, since the label is read without a check. The key help takes
// rows 4 to 7 at most, which keeps it clear of the filename prompt on row 9.
void FrontEnd::showSelected(ProtocolCode code, bool name, bool pick) {
  screen_.clearWindow();
  screen_.gotoXY(1, 2);
  screen_.printf(" %s selected.", table_.line(code)->label.c_str());
  screen_.gotoXY(1, 4);
  screen_.putsMarked(" [ Esc ] Change protocol\n");
  screen_.putsMarked(" [ \021\304\331 ] Begin Transfer\n");
  if (name)
    screen_.putsMarked(" [^Home] Change filename\n");
  if (pick)
    screen_.putsMarked(" [ Tab ] Pick List");
}

std::optional<FrontEnd::Request> FrontEnd::ask(Direction direction) {
  if (direction == Direction::Receive && core::isTrue(settings_.CK)) {
    // The space that counts is where the files will land: the download directory.
    const int64_t free = services_.fs().freeSpace(settings_.TP.empty() ? "." : settings_.TP);
    screen_.gotoXY(1, 2);
    // A negative result is shown as 0k, and the division rounds down: 1,536,000 bytes free gives
    // 1500k. Any answer but Y ends the command before a protocol is chosen.
    screen_.printf(" Bytes Available: %ldk.  Continue? ", long(free < 0 ? 0 : free / 1024));
    if (keyboard_.askYesNo() != 'Y')
      return std::nullopt;
  }
  // Consulted once, before the loop: after Esc the menu is asked instead, otherwise the same
  // preselected protocol would come straight back.
  std::optional<ProtocolCode> code = preselected();
  if (!code)
    code = protocolMenu();
  // Each turn starts with a fresh Request, and leaving the menu without a choice ends the loop and
  // with it the command.
  while (code) {
    Request request;
    request.code = *code;
    const bool name = asksName(*code, direction);
    const bool pick = offersPickList(*code, direction);
    showSelected(*code, name, pick);
    if (name) {
      request.name = lastName;
      screen_.gotoXY(1, kNameRow);
      screen_.puts(" Enter filename: ");
      const screen::EditEnd end = keyboard_.editLine(request.name, kNameLength, true);
      if (end == screen::EditEnd::Esc) {
        code = protocolMenu();
        continue;
      }
      // Stored only after the Esc test, so an abandoned edit is not remembered, and before the
      // "*.*" default, so a blank entry is remembered as typed.
      lastName = request.name;
      request.pick = pick && end == screen::EditEnd::Tab;
      if (pick && blank(request.name))
        request.name = "*.*";
      return request;
    }
    // Nothing to type: Enter begins, Esc goes back to the menu.
    screen_.gotoXY(1, 5);
    for (;;) {
      KeyCode k = keyboard_.waitKey();
      if (k.isExtended())
        continue;
      if (k.ch() == 13)
        break;
      if (k.ch() == 27) {
        // The emptied code carries the Esc out of the key loop; Enter leaves it set.
        code = std::nullopt;
        break;
      }
    }
    if (!code) {
      code = protocolMenu();
      continue;
    }
    // A send that gets here is a two-way entry, and its name stays empty.
    if (direction == Direction::Receive)
      request.name = "*";
    return request;
  }
  return std::nullopt;
}

// Repeats until a name matches at least one file. Esc, a blank entry or an empty pick gives up,
// and the request is updated with the name finally used.
std::optional<TransferList> FrontEnd::chooseFiles(Request &request) {
  for (;;) {
    TransferList list;
    if (!blank(request.name)) {
      if (expandFileSpec(services_.fs(), request.name, list, state_.hostMode()).count > 0) {
        if (request.pick && pickList(screen_, windows_, keyboard_, list) == 0)
          return std::nullopt;
        return list;
      }
    }
    screen_.puts("\n Enter Filename: ");
    std::string again;
    const screen::EditEnd end = keyboard_.editLine(again, kNameLength, true);
    if (end == screen::EditEnd::Esc || blank(again))
      return std::nullopt;
    request.name = again;
    lastName = again;
    // Tab turns the pick list on for the following turns too; nothing in the loop turns it off.
    if (end == screen::EditEnd::Tab)
      request.pick = true;
  }
}

void FrontEnd::runSend(Request &request) {
  const ProtocolLine *line = table_.line(request.code);
  if (!line)
    return;
  // Has to precede the change to the upload directory below; its destructor also covers the early
  // returns.
  DirectoryKeeper keep(services_.fs());
  bool ran = false;
  switch (line->kind) {
  case ProtocolKind::CisB:
    if (!links_ || !links_->runsExternals()) {
      notAvailable(line->label);
      return;
    }
    links_->runCisB("TX", request.name);
    ran = true;
    break;
  case ProtocolKind::External:
    if (!links_ || !links_->runsExternals()) {
      notAvailable(line->label);
      return;
    }
    // The pattern is meant relative to the upload directory, so the change comes before the run.
    // The CIS B branch stays in the current directory.
    services_.changeDirectory(settings_.UP);
    links_->runExternal("TX", request.name, request.code);
    ran = true;
    break;
  case ProtocolKind::Block: {
    transfer_.selectProtocol(request.code, Direction::Send);
    services_.changeDirectory(settings_.UP); // on failure the files are looked for here
    std::optional<TransferList> list = chooseFiles(request);
    if (!list)
      return;
    screen_.clearWindow();
    transfer_.sendFiles(*list);
    ran = true;
    break;
  }
  case ProtocolKind::Placeholder:
    return;
  }
  // Paths that ran nothing return earlier: notAvailable() has already waited for a key, and a
  // cancelled file choice needs no pause.
  if (ran)
    strikeAnyKey();
}

void FrontEnd::runReceive(Request &request) {
  const ProtocolLine *line = table_.line(request.code);
  if (!line)
    return;
  DirectoryKeeper keep(services_.fs());
  switch (line->kind) {
  case ProtocolKind::CisB:
    if (!links_ || !links_->runsExternals()) {
      notAvailable(line->label);
      return;
    }
    links_->runCisB("RX", request.name);
    break;
  case ProtocolKind::External: {
    if (!links_ || !links_->runsExternals()) {
      notAvailable(line->label);
      return;
    }
    const core::ExternalProtocol *entry = table_.external(request.code);
    // A batch entry was never asked for a name, so it gets "*.*" in place of the "*" that ask()
    // filled in.
    links_->runExternal("RX", entry && entry->batch == 'Y' ? "*.*" : request.name, request.code);
    break;
  }
  case ProtocolKind::Block:
    transfer_.selectProtocol(request.code, Direction::Receive);
    if (namesItsFiles(request.code))
      request.name = "*";
    // Reached with a blank name only when the protocol needs one typed; nothing has been changed
    // on disk or in the window by then.
    if (blank(request.name))
      return;
    transfer_.receivedNames.emplace(services_, settings_); // before the download directory
    services_.changeDirectory(settings_.TP);
    screen_.clearWindow();
    transfer_.receiveFiles(request.name);
    // Dropped after the run, so that the noted names serve this receive alone.
    transfer_.receivedNames.reset();
    break;
  case ProtocolKind::Placeholder:
    return;
  }
  strikeAnyKey();
}

TransferResult FrontEnd::notAvailable(const std::string &what) {
  // Row 11, two below the filename prompt, leaves what was typed there readable.
  screen_.gotoXY(1, kNameRow + 2);
  screen_.printf(" %s is not available.\n ", what.c_str());
  keyboard_.pressAnyKey();
  return TransferResult::Canceled;
}

void FrontEnd::strikeAnyKey() {
  // Offline there is no pause, and the caller closes the window at once.
  if (!port_.online())
    return;
  screen_.gotoXY(1, kLastRow);
  screen_.puts(" Strike any key...");
  services_.alarmUntilKey(0);
}

} // namespace transfer
