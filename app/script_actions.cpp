// The Program's side of the script commands. Transfers run the engine (or the external entry)
// directly, never the Transmit/Receive windows with their " Strike any key...", so that an
// unattended script goes on; Esc during one cancels the script, any other failure only sets
// %FAIL. Files received land in the download directory as with Alt-R, and a single-file receive
// never replaces a file that is there already; files to send are found as typed.
#include "app/script_actions.h"

#include <algorithm>

#include "app/program.h"
#include "core/text.h"
#include "transfer/transfer_list.h"

namespace app {

namespace {

using script::Outcome;

using core::upper;

using core::trimmed;

std::string joined(const std::string &dir, const std::string &name) {
  if (dir.empty())
    return name;
  char last = dir.back();
  return last == '/' || last == '\\' || last == ':' ? dir + name : dir + "/" + name;
}

constexpr char kFirstExternalCode = 'M';

} // namespace

void ProgramScriptActions::online() {
  // Alt-X here ends only the ONLINE state: the exit it asks for is taken back.
  while (!p_.state.exitRequested)
    p_.step();
  p_.state.exitRequested = false;
}

Outcome ProgramScriptActions::connected(int result, bool redial) {
  phonedir::Dialer &d = p_.dialer;
  if (result != int(phonedir::CallResult::Connected) && redial && d.hasDialCommand())
    result = d.redial() ? int(phonedir::CallResult::Connected) : result;
  if (result != int(phonedir::CallResult::Connected))
    return Outcome::Failed;
  p_.scripts->callName = d.call.name;
  return Outcome::Done;
}

Outcome ProgramScriptActions::dial(const std::string &what, bool redial) {
  phonedir::Dialer &d = p_.dialer;
  bool entry = !what.empty() && what.size() <= 4 &&
               std::all_of(what.begin(), what.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (entry) {
    phonedir::EntryRef ref = phonedir::EntryRef::fromNumber(std::max(1, std::stoi(what)));
    if (!d.directory.open(false))
      return Outcome::Failed;
    d.directory.readPage(ref.page);
    const phonedir::PhoneEntry &e = d.directory.page[size_t(ref.slot)];
    if (ref.page >= d.directory.pageCount() || !e.inUse()) {
      d.directory.close();
      return Outcome::Failed;
    }
    p_.screen.printf("\nDestination ...... %s\nDialing String ... %s\n\n", e.name().c_str(),
                     d.buildDialCommand(e.number()).c_str());
    phonedir::CallResult r = d.dialEntry(ref.slot);
    d.directory.close();
    return connected(int(r), redial);
  }
  if (what.empty()) {
    if (!d.hasDialCommand())
      return Outcome::Failed;
    return connected(int(d.dialOnce()), redial);
  }
  p_.screen.printf("\nDestination ...... %s\nDialing String ... %s\n\n", what.c_str(),
                   d.buildDialCommand(what).c_str());
  // An unattended dial keeps the line settings in force: no Change Parameters dialog.
  phonedir::CallResult r = d.dialManual(what, false);
  return connected(int(r), redial);
}

Outcome ProgramScriptActions::dialName(const std::string &name) {
  phonedir::Dialer &d = p_.dialer;
  if (!d.directory.open(false))
    return Outcome::Unavailable;
  int pages = d.directory.pageCount();
  for (int pg = 0; pg < pages; ++pg) {
    d.directory.readPage(pg);
    for (int slot = 0; slot < phonedir::kEntriesPerPage; ++slot) {
      const phonedir::PhoneEntry &e = d.directory.page[size_t(slot)];
      if (!e.inUse() || trimmed(e.name()) != trimmed(name))
        continue;
      p_.screen.printf("\nDestination ...... %s\nDialing String ... %s\n\n", e.name().c_str(),
                       d.buildDialCommand(e.number()).c_str());
      phonedir::CallResult r = d.dialEntry(slot);
      d.directory.close();
      return connected(int(r), false);
    }
  }
  d.directory.close();
  return Outcome::Unavailable;
}

void ProgramScriptActions::hangUp() {
  p_.terminal.command(platform::scan::kAltQ);
}

int ProgramScriptActions::externalIndex(const std::string &name) const {
  for (size_t i = 0; i < p_.settings.E.size(); ++i) {
    const core::ExternalProtocol &e = p_.settings.E[i];
    if (e.used() && !trimmed(e.name).empty() && upper(trimmed(e.name)) == upper(name))
      return int(i);
  }
  return -1;
}

bool ProgramScriptActions::isExternal(const std::string &name) {
  return externalIndex(name) >= 0;
}

Outcome ProgramScriptActions::transfer(const std::string &protocol, bool receive,
                                       const std::string &files) {
  using transfer::TransferResult;
  if (files.empty())
    return Outcome::Failed;
  if (protocol.size() != 1) {
    int i = externalIndex(protocol);
    if (i < 0 || !p_.externals)
      return Outcome::Unavailable;
    std::string spec = files;
    std::string keep = p_.fs.currentDirectory();
    if (receive)
      p_.services.changeDirectory(p_.settings.TP);
    TransferResult r = p_.externals->runExternal(receive ? "RX" : "TX", spec,
                                                 transfer::ProtocolCode(kFirstExternalCode + i));
    p_.fs.changeDirectory(keep);
    if (r != TransferResult::Done && p_.child && p_.child->stoppedByUser())
      return Outcome::Canceled; // Esc stopped the protocol program: the script ends too
    return r == TransferResult::Done ? Outcome::Done : Outcome::Failed;
  }

  transfer::Transfer &t = p_.transfer;
  transfer::ProtocolCode code = transfer::ProtocolCode(protocol[0]);
  t.selectProtocol(code, receive ? transfer::Direction::Receive : transfer::Direction::Send);
  // Esc cancels the script; the carrier check stays the terminal's.
  struct ScriptWatch : core::OperationWatch {
    Program &p;
    bool esc = false;
    explicit ScriptWatch(Program &program) : p(program) {}
    void beginCarrierWatch() override { p.terminal.beginCarrierWatch(); }
    bool checkKeysAndCarrier() override {
      if (p.keyboard.hit()) {
        platform::KeyCode k = p.keyboard.readKey();
        if (!k.isExtended() && k.ch() == 27) {
          esc = true;
          return false;
        }
      }
      return p.terminal.checkKeysAndCarrier();
    }
  } watch{p_};
  transfer::Transfer::WatchScope scriptWatch(t, watch);
  bool &esc = watch.esc;
  // Nobody is there to answer the engine's questions (a received file that exists already):
  // the answer is no, so nothing stored is replaced and the script goes on.
  core::Services::StandingAnswer no(p_.services, platform::KeyCode::plain('N'));
  TransferResult r;
  if (receive) {
    std::string path;
    if (t.flags.fileHeader || t.flags.ymodemBatch) {
      path = joined(p_.settings.TP, "*");
    } else {
      path = joined(p_.settings.TP, files);
      if (p_.fs.exists(path)) {
        p_.screen.printf("\nERROR: %s exists already; nothing was received.\n\n",
                         upper(path).c_str());
        return Outcome::Failed;
      }
    }
    r = t.receiveFiles(path);
  } else {
    transfer::TransferList list;
    transfer::expandFileSpec(p_.fs, files, list);
    if (list.files.empty()) {
      p_.screen.printf("\nERROR: Cannot locate %s\n\n", upper(files).c_str());
      return Outcome::Failed;
    }
    r = t.sendFiles(list);
  }
  if (esc)
    return Outcome::Canceled;
  return r == TransferResult::Done ? Outcome::Done : Outcome::Failed;
}

Outcome ProgramScriptActions::spawn(const std::vector<std::string> &argv) {
  if (!p_.child || argv.empty())
    return Outcome::Failed;
  p_.child->environment = p_.childEnvironment;
  std::vector<std::string> args(argv.begin() + 1, argv.end());
  int code = p_.child->spawnProgram(child::kEvent, argv[0], args);
  return code == child::Child::kNotStarted ? Outcome::Failed : Outcome::Done;
}

Outcome ProgramScriptActions::shell(const std::string &command) {
  if (!p_.child)
    return Outcome::Unavailable;
  p_.child->environment = p_.childEnvironment;
  int code = p_.child->spawn(child::kEvent, command);
  return code == child::Child::kNotStarted ? Outcome::Failed : Outcome::Done;
}

// CAPTURE ON starts capture, OFF asks as Alt-C does, a name saves by appending and ends it; a
// save that fails sets %FAIL.
Outcome ProgramScriptActions::capture(const std::string &argument) {
  return p_.capture.scriptCommand(argument) ? Outcome::Done : Outcome::Failed;
}
// FUNCTION: the key pressed through the online loop, which plays its macro to the end or to a
// line it waits for the user to type.
Outcome ProgramScriptActions::functionKey(int n) {
  static constexpr uint8_t kFirst[] = {platform::scan::kF1, platform::scan::kShiftF1,
                                       platform::scan::kCtrlF1, platform::scan::kAltF1};
  if (n < 0 || n >= terminal::MacroTable::kMacros)
    return Outcome::Failed;
  p_.keyboard.push(platform::KeyCode::extended(uint8_t(kFirst[n / 10] + n % 10)));
  p_.terminal.step(true);
  while (p_.macros.playing() && !p_.macros.paused())
    p_.terminal.step(true);
  return Outcome::Done;
}
// EXCH MACROS: the named ".KEY" file becomes the current one; a name that breaks the name rule
// sets %FAIL.
Outcome ProgramScriptActions::loadMacros(const std::string &name) {
  return p_.macros.exchange(trimmed(name)) ? Outcome::Done : Outcome::Failed;
}
// ASCII: the utilities' transmit of the named file; a file that is not sent to its end (not
// found, Esc, the carrier gone) sets %FAIL.
Outcome ProgramScriptActions::asciiTransmit(const std::string &file) {
  if (file.empty())
    return Outcome::Failed;
  return p_.utilities.transmitAsciiFile(file) ? Outcome::Done : Outcome::Failed;
}

Outcome ProgramScriptActions::loadDirectory(const std::string &name) {
  std::string base = trimmed(name);
  if (base.empty() || base.find_first_of("/\\:.") != std::string::npos)
    return Outcome::Failed;
  std::string path = joined(p_.settings.DP, base + ".DIR");
  if (!p_.fs.exists(path))
    return Outcome::Failed;
  p_.dialer.endConnection();
  p_.settings.PD = upper(base);
  return Outcome::Done;
}

Outcome ProgramScriptActions::host() {
  // The scripts end; then the terminal takes the host-mode key as if typed. The terminal-only
  // edition has no host mode and simply ends the script.
  if (p_.state.hostModeBuilt)
    p_.keyboard.push(platform::KeyCode::extended(platform::scan::kAltMinus));
  return Outcome::Done;
}

} // namespace app
