// The call itself. Every step returns the caller's status; a non-zero one ends the call through
// Caller::handleStatus and the logoff, except a stopped listing, which only ends the command.
// Names typed by the caller go into marked-up messages as literal text.
#include "host/call_session.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/activity_log.h"
#include "core/node_status.h"
#include "core/services.h"
#include "core/settings.h"
#include "host/caller.h"
#include "host/user_record.h"

namespace host {

namespace {

constexpr const char *kTitle = "QK Kivra - ";
constexpr const char *kVersionNumber = "15.01";
// Attempts before the call is ended: twenty ANSI questions, three rounds of asking for the name,
// and in each round three questions whether the name is right.
constexpr int kAnsiQuestions = 20;
constexpr int kNameRounds = 3;
constexpr int kConfirmations = 3;
constexpr int kAnswerPauseMs = 1000;

bool contains(const std::string &s, const char *what) {
  return s.find(what) != std::string::npos;
}

// Characters of 176 and above lose their eighth bit.
bool stripHigh(std::string &s) {
  bool any = false;
  for (char &c : s) {
    // The cast matters where char is signed: byte 193 would compare as -63 and never reach 176.
    // With it, 193 (0xC1) becomes 0x41, "A", while 129 stays as it is.
    if (static_cast<unsigned char>(c) >= 176) {
      c = char(c & 0x7f);
      any = true;
    }
  }
  return any;
}

} // namespace

// dispatch takes the first entry whose key equals the first character of the normalised answer.
// The eight file keys share fileCommand, which switches on that character again, so a new file key
// needs a case there too; without one it runs the default, W's search.
const CallSession::MenuCommand CallSession::kMenu[] = {
    {'?', &CallSession::help},        {'H', &CallSession::help},
    {'G', &CallSession::goodbye},     {'N', &CallSession::toggleNonStop},
    {'V', &CallSession::version},     {'X', &CallSession::toggleExpert},
    {'Y', &CallSession::statistics},
    {'C', &CallSession::fileCommand}, {'D', &CallSession::fileCommand},
    {'F', &CallSession::fileCommand}, {'I', &CallSession::fileCommand},
    {'T', &CallSession::fileCommand}, {'U', &CallSession::fileCommand},
    {'W', &CallSession::fileCommand}, {'L', &CallSession::fileCommand},
    {'R', &CallSession::readMessages}, {'E', &CallSession::enterMessage},
    {'K', &CallSession::killMessages}, {'M', &CallSession::mailSysop},
    {'B', &CallSession::bulletinMenu}, {'Q', &CallSession::questionnaires},
    {'P', &CallSession::pageSysop},    {'O', &CallSession::openDoor},
    {'S', &CallSession::dosShell},     {'A', &CallSession::changeArea},
};

// Members are built in the order the header declares them, whatever the order here:
// startDirectory_ must stay declared before bulletins_, which is given it. The current directory
// is taken once, now, and every logoff goes back to it.
CallSession::CallSession(Caller &caller, core::Services &services, const core::Settings &settings,
                         core::ActivityLog *log, HostCounters &counters, core::NodeStatus *node)
    : caller_(caller), services_(services), settings_(settings), log_(log), counters_(counters),
      node_(node), logon_(caller, services, settings, log),
      messages_(caller, services.fs(), services.clock(), false),
      startDirectory_(services.fs().currentDirectory()),
      files_(caller, services, settings, fileSectionName),
      bulletins_(caller, services, startDirectory_), quest_(caller, services),
      page(caller, services, nullptr, nullptr), doors(caller, services, log) {
  // The caller now points into this object, so the session must stay at its address for as long as
  // the caller may use either pointer.
  caller_.questionnaire = &quest_;
  caller_.statusLine = this;
}

std::string CallSession::home(const std::string &name) const {
  return services_.homePath(name);
}

void CallSession::logNote(const std::string &text) {
  if (log_)
    log_->write(text);
}

void CallSession::setNode(int code, const std::string &text) {
  if (!node_)
    return;
  // The name goes along with every write, so the record follows callerName: it is empty for a
  // crash-mail answer and again after logoff has cleared it.
  node_->partyName = callerName;
  node_->write(int16_t(code), text);
}

int CallSession::takeCall(bool localLogon) {
  loggedOn_ = false;
  saidGoodbye_ = false;
  int status = logon(localLogon);
  // The menu runs only when the logon bulletins came back with STATUS_OK; otherwise their status
  // stays in status and every later step is passed over.
  if (status == STATUS_OK && (status = bulletins_.logon(classLetter)) == STATUS_OK)
    status = bulletins_.menu(true, classLetter);
  if (status == STATUS_OK)
    status = doors.logonDoors(logon_.newCaller);
  if (status == STATUS_OK)
    status = mailCheckAtLogon();
  if (status == STATUS_OK)
    status = commandLoop();
  // goodbye() has already run logoff and dropped the line. Only a call that ended in another way
  // is finished here, a failed logon included.
  if (!saidGoodbye_) {
    caller_.handleStatus(status);
    logoff();
  }
  return status;
}

// --- logon, as far as the confirmed name ---

int CallSession::logon(bool localLogon) {
  callerName.clear();
  city.clear();
  page.paged = false;
  // Fifteen minutes for the steps up to the logon; setAllowance puts the caller's own session time
  // in place once he is known.
  caller_.startSession(!localLogon, 15);
  refresh();
  caller_.ansi = false;
  caller_.pollKeys();
  caller_.pause(kAnswerPauseMs);

  int st = caller_.showFile(home("QKSYSID.BBS"), 0, false);
  // Stopping the screen only skips the rest of it; any other non-zero status ends the call.
  if (st == STATUS_STOPPED)
    st = STATUS_OK;
  if (st || (st = askAnsi()))
    return st;

  // The welcome runs without pauses, and the earlier setting is put back before the status is
  // looked at, so that no way out leaves non-stop switched on.
  const bool wasNonStop = caller_.nonStop;
  caller_.nonStop = true;
  st = caller_.showFile(home("QKWELCOM.BBS"), 0, false);
  caller_.nonStop = wasNonStop;
  if (st == STATUS_STOPPED)
    st = STATUS_OK;
  if (st || (st = askName()))
    return st;
  logon_.portSpeed = portSpeed;
  if ((st = logon_.run(callerName, localLogon, connectSpeed, callerAddress))) {
    // loggedOn_ is still false here, so the logoff that follows writes no user record and runs no
    // logoff doors.
    callerName.clear();
    return st;
  }

  // Time on line counts from here, after the logon's questions. logoff takes both the logged time
  // and the minutes for the user record from this value.
  logonMs_ = services_.clock().nowMs();
  loggedOn_ = true;
  city = logon_.city;
  classLetter = logon_.classLetter;
  sessionMinutes = logon_.sessionMinutes;
  caller_.setAllowance(sessionMinutes);
  caller_.values.name = callerName;
  caller_.values.city = city;
  FilesCaller &who = files_.who;
  who.level = logon_.level;
  who.sysop = localLogon;
  who.permissions = logon_.authList;
  who.previousCall = logon_.previousDate;
  who.uploadPath = logon_.uploadPath;
  doors.forCaller(who.permissions, who.level, localLogon);
  // atol stops at the first character that is no digit, and text without a leading number gives 0,
  // which max raises to 300, so the speed is never zero.
  files_.totals = FileTotals{};
  // "19200/ARQ" is 19200 bit/s; whether the line is paced is the wiring's to say.
  files_.speed.bps = std::max(300L, std::atol(connectSpeed.c_str()));
  files_.enterFirstSection();
  // Needs callerName, classLetter and the results in logon_, so it has to come after the
  // assignments above.
  startMessages(localLogon);
  ++counters_.calls;
  setNode(core::NodeStatus::kCallerOnline, "CALLER ONLINE");
  refresh();
  return STATUS_OK;
}

// The ANSI question, which crash-mail systems answer with their own words.
int CallSession::askAnsi() {
  // Only an answer beginning with Y or N settles it; anything else, an empty line too, uses up one
  // of the twenty questions. The statistics command asks through here as well.
  for (int asked = 0; asked < kAnsiQuestions; ++asked) {
    if (int st = caller_.write("\rCan your terminal display ANSI graphics? [y/n] "))
      return st;
    std::string answer;
    const bool wasStripping = caller_.stripHighBit;
    // The eighth bit is stripped for this one answer, so that a terminal sending parity can still
    // be understood; the caller's setting is restored before an error can return.
    caller_.stripHighBit = true;
    const int st = caller_.readLine(answer, -20);
    caller_.stripHighBit = wasStripping;
    if (st)
      return st;
    Caller::normalise(answer);
    if (contains(answer, "{CRASH}") || contains(answer, "CQCQ")) {
      // A mail system calling in: its door (QKCRASH) takes the line; the call ends.
      ++counters_.mailRuns;
      setNode(core::NodeStatus::kCallerOnline, "CRASH ANSWER");
      doors.crashDoor(std::atol(connectSpeed.c_str()));
      // Not a fault on the line: a non-zero status is what keeps takeCall from going on to the
      // name and the menu once the door is done.
      return STATUS_CARRIER_LOST;
    }
    if (!answer.empty() && (answer[0] == 'Y' || answer[0] == 'N')) {
      caller_.ansi = answer[0] == 'Y';
      return STATUS_OK;
    }
  }
  return STATUS_TWIT;
}

int CallSession::askName() {
  for (int round = 0; round < kNameRounds; ++round) {
    std::string first, last;
    if (!caller_.takeStacked(first, kMaxName))
      if (int st = caller_.ask("$Your FIRST name: ", first, int(kMaxName)))
        return st;
    // High characters in the first name are taken as a sign of a terminal that sends the eighth
    // bit. Later input is stripped as it arrives, but text already on the stack was read before
    // that, so it is cleaned here.
    if (stripHigh(first)) {
      caller_.stripHighBit = true;
      std::string stacked = caller_.stack.text();
      stripHigh(stacked);
      caller_.stack.assign(stacked);
    }
    first = properCase(first);
    // An empty first name costs a round, so a caller who only presses return is turned away after
    // three.
    if (first.empty())
      continue;
    if (!caller_.takeStacked(last, kMaxName))
      if (int st = caller_.ask("$ and  LAST name: ", last, int(kMaxName)))
        return st;
    stripHigh(last);
    // Each part may have 30 characters, so the joined name could reach 61; it is cut to kMaxName,
    // the same limit resumeCall applies.
    const std::string name = properCase(first + " " + properCase(last)).substr(0, kMaxName);

    for (int asked = 0;; ++asked) {
      // Three answers that are neither Y nor N end the call at once, whereas N leaves this loop
      // and starts the next round with a new first name.
      if (asked == kConfirmations)
        return STATUS_CARRIER_LOST;
      std::string answer;
      if (!caller_.takeStacked(answer, 1))
        if (int st = caller_.ask(literal(name) + "? %[[y/n]%]: ", answer, 1))
          return st;
      Caller::normalise(answer);
      if (answer == "Y") {
        callerName = name;
        return STATUS_OK;
      }
      if (answer == "N")
        break;
    }
  }
  return STATUS_TWIT;
}

// --- the main menu ---

int CallSession::commandLoop() {
  for (;;) {
    caller_.stopAllowed = true;
    refreshAreaNames();
    std::string answer;
    // A command stacked behind an earlier one goes straight to dispatch, without the area names,
    // the menu file or the prompt.
    if (caller_.takeStacked(answer, 30)) {
      Caller::normalise(answer);
    } else {
      auto nameLine = [&](const char *what, const std::string &name) {
        if (name.empty())
          return int(STATUS_OK);
        // A name with "-" as its fourth character gets a blank after the bracket: "NEW-FILES" is
        // sent as "[ NEW-FILES", "GAMES" as "[GAMES". The length test keeps the index inside the
        // name.
        const char *gap = name.size() > 3 && name[3] == '-' ? " " : "";
        return caller_.print(std::string("$") + what + ": [" + gap + literal(name));
      };
      if (int st = nameLine("\rFILE SECTION", fileSectionName))
        return st;
      if (int st = nameLine("\rMESSAGE BASE", messageAreaName))
        return st;
      if (!expert) {
        // The menu file pauses even for a caller who chose non-stop; his choice is put back
        // straight after. Stopping the menu still leads to the prompt.
        const bool wasNonStop = caller_.nonStop;
        caller_.nonStop = false;
        const int st = caller_.showFile(home("QKMENU.BBS"), 0, false);
        caller_.nonStop = wasNonStop;
        if (st && st != STATUS_STOPPED)
          return st;
      }
      const int left = caller_.minutesLeft();
      if (left < 1)
        return STATUS_TIME_LIMIT;
      char prompt[96];
      std::snprintf(prompt, sizeof prompt,
                    "$\r [%d] Minutes left.  Enter command ([?] for help): ", left);
      if (int st = caller_.print(prompt))
        return st;
      // Keys typed while the menu was being sent are dropped, so the answer starts at the prompt.
      caller_.purgeInput();
      if (int st = caller_.readLine(answer, 30))
        return st;
      Caller::normalise(answer);
    }
    int st = dispatch(answer);
    // Has to come before the status tests: goodbye returns STATUS_OK after a normal farewell, and
    // the loop would otherwise go on with a call already logged off.
    if (saidGoodbye_)
      return st;
    if (st == STATUS_STOPPED)
      st = STATUS_OK;
    if (st)
      return st;
    // The caller object keeps a status of its own; clearing st alone would leave a stopped
    // listing's status there for the next command.
    caller_.status = STATUS_OK;
  }
}

// The lists may have changed since the last command: the names the menu shows are looked up
// in them again, by the current area's and section's paths.
void CallSession::refreshAreaNames() {
  files_.refreshSectionName();
  Messages &m = messages();
  m.refreshAreaName();
  // An area that is not in the list gives an empty name, for which the menu prints no line.
  messageAreaName = m.area.listed ? m.area.name : std::string();
}

int CallSession::dispatch(const std::string &answer) {
  if (answer.empty())
    return STATUS_OK;
  // Handlers get the whole answer because some read its second character: "RG" reads all joined
  // areas, "UN" leaves one.
  for (const MenuCommand &c : kMenu)
    if (c.key == answer[0])
      return (this->*c.run)(answer);
  return invalid(answer);
}

// The answer must not be empty, since its first character is shown; dispatch deals with empty
// answers before it gets here.
int CallSession::invalid(const std::string &answer) {
  return caller_.write(std::string("\rInvalid option: ") + answer[0] + ".  Please select again.\r");
}

int CallSession::fileCommand(const std::string &answer) {
  switch (answer[0]) {
  case 'C':
    setNode(core::NodeStatus::kCallerOnline, "CHG FILE SECTION");
    return files_.changeSection();
  case 'D':
    return files_.download();
  case 'F':
    return files_.listFilesBbs();
  case 'I':
    return files_.newOrSearch(true);
  case 'L':
    // With the NL right set, L is answered exactly like an unknown key.
    return files_.who.may("NL") ? invalid(answer) : files_.listDirectory();
  case 'T':
    return files_.type();
  case 'U':
    if (answer.size() > 1 && answer[1] == 'N') // un-joining a message area
      return unjoinArea(answer);
    return files_.upload();
  default:
    return files_.newOrSearch(false);
  }
}

int CallSession::help(const std::string &) {
  const int st = caller_.showFile(home("QKHELP.BBS"), 0, false);
  if (st && st != STATUS_STOPPED)
    return st;
  // A stop is cleared first, so that the status returned is the one pressReturn leaves.
  caller_.status = STATUS_OK;
  caller_.pressReturn();
  return caller_.status;
}

int CallSession::toggleNonStop(const std::string &) {
  caller_.nonStop = !caller_.nonStop;
  return caller_.nonStop ? caller_.print("$\rDisplay will now run without pause.\r") : STATUS_OK;
}

int CallSession::version(const std::string &) {
  return caller_.print(std::string("$\r[") + kTitle + "]" + kVersionNumber + "\r");
}

int CallSession::bulletinMenu(const std::string &) {
  return bulletins_.menu(false, classLetter);
}

int CallSession::questionnaires(const std::string &) {
  return quest_.menu();
}

int CallSession::pageSysop(const std::string &) {
  return page.call();
}

int CallSession::openDoor(const std::string &) {
  return doors.open(1, "");
}

int CallSession::dosShell(const std::string &) {
  return doors.shell(false);
}

int CallSession::toggleExpert(const std::string &) {
  expert = !expert;
  return STATUS_OK;
}

// Y: the caller's statistics, the ANSI question again, and the caller file with the answer.
int CallSession::statistics(const std::string &) {
  if (int st = logon_.showStatistics())
    return st;
  if (int st = askAnsi())
    return st;
  logon_.writeCallerFile();
  return caller_.newLine();
}

// --- the message commands: every call starts in the default area (MP, else the home
// directory) and mail to the sysop goes to SM ---

void CallSession::startMessages(bool localLogon) {
  messages_.newCaller(callerName);
  MessageReader &who = messages_.reader;
  const uint16_t p = logon_.permissions;
  // Sysop rights come from a local logon or from the permission bit. Entry works the other way
  // round from the rest: it is allowed unless kNoEntry is set.
  who.sysop = localLogon || (p & kSysop);
  who.mayRead = p & kMessages;
  who.mayEnter = !(p & kNoEntry);
  who.mayPrivate = p & kPrivateMail;
  who.mayKill = p & kKill;
  who.number = logon_.record.callerNumber();
  who.level = logon_.level;
  who.classLetter = classLetter;
  // The default area: MP without a leading "^", when it is a directory; else the home directory.
  std::string mp = settings_.MP;
  if (!mp.empty() && mp[0] == '^')
    mp.erase(0, 1);
  messages_.defaultArea = MessageArea{};
  messages_.defaultArea.path = !mp.empty() && services_.fs().isDirectory(mp) ? mp : home("");
  messages_.defaultArea.name = messages_.defaultArea.path;
  messages_.areaList = home("QKMDIR.BBS");
  messages_.sysopArea.path = settings_.SM.empty() ? messages_.defaultArea.path : settings_.SM;
  messages_.sysopArea.name = "SYSOP";
  messages_.noKillDefault = settings_.NK == "TRUE";
  messages_.sysopName = readSysopName(services_.fs(), home("SYSOP.BBS"));
  messages_.sectionFile = [this](const std::string &name) -> std::optional<std::string> {
    const std::string &dir = files_.sectionDirectory();
    const std::vector<OfferedFile> found = files_.paths().downloads(
        dir.empty() ? services_.fs().currentDirectory() : dir, name);
    // A name counts only when it matches exactly one file and has no wildcard: "A*.TXT" is refused
    // even if a single file fits it.
    if (found.size() != 1 || name.find_first_of("*?") != std::string::npos)
      return std::nullopt;
    return found.front().path;
  };
  messages_.activity = [this](const std::string &text) {
    setNode(core::NodeStatus::kCallerOnline, text);
  };
  messages_.logon();
  messageAreaName = messages_.area.listed ? messages_.area.name : std::string();
  // Net mail: an area the list did not give takes its attributes from the list by its path;
  // the caller's rights and credit.
  if (!messages_.area.listed)
    takeAreaAttributes(services_.fs(), home("QKMDIR.BBS"), messages_.area);
  messages_.netMail = &netMail;
  netMail.setCaller(logon_, settings_);
}

Messages &CallSession::messages() {
  // Passing false means that such a session has sysop rights only through its permission bit.
  if (messages_.reader.name != callerName) // a session that did not log on through logon()
    startMessages(false);
  return messages_;
}

// After the logon's bulletins: when personal mail waits in an area he has joined, whether he
// reads it now.
int CallSession::mailCheckAtLogon() {
  // mailCheck is tested first, so with the check switched off the areas are not searched for
  // waiting mail.
  if (!mailCheck || !messages().mailWaiting())
    return STATUS_OK;
  std::string answer;
  if (!caller_.takeStacked(answer, 5))
    if (int st = caller_.ask(std::string("\rCheck for personal mail? %[[") +
                                 (mailCheckDefaultYes ? "Y/n" : "y/N") + "]%] ",
                             answer, 5))
      return st;
  Caller::normalise(answer);
  // An empty answer takes the default; any other answer that does not begin with Y means no.
  const bool yes = answer.empty() ? mailCheckDefaultYes : answer[0] == 'Y';
  if (!yes)
    return STATUS_OK;
  setNode(core::NodeStatus::kCallerOnline, "READ PERSONAL MAIL");
  const int st = messages_.readAllJoined(false);
  setNode(core::NodeStatus::kCallerOnline, "CALLER ONLINE");
  return st;
}

int CallSession::readMessages(const std::string &answer) {
  Messages &m = messages();
  const int st = answer.size() > 1 && answer[1] == 'G' ? m.readAllJoined(true)
                                                       : m.read(Messages::kNormal, true);
  setNode(core::NodeStatus::kCallerOnline, "CALLER ONLINE");
  // The menu's name is taken from whichever area is current once reading has ended.
  messageAreaName = m.area.listed ? m.area.name : std::string();
  return st;
}

int CallSession::changeArea(const std::string &) {
  Messages &m = messages();
  const int st = m.changeArea();
  messageAreaName = m.area.listed ? m.area.name : std::string();
  return st;
}

int CallSession::unjoinArea(const std::string &) {
  Messages &m = messages();
  const int st = m.unjoin();
  messageAreaName = m.area.listed ? m.area.name : std::string();
  return st;
}

int CallSession::enterMessage(const std::string &) {
  Messages &m = messages();
  if (m.area.readOnly)
    return caller_.print("\r$[Read-Only] Message Area[!]\r");
  return m.enter(false);
}

int CallSession::killMessages(const std::string &) {
  return messages().kill();
}

int CallSession::mailSysop(const std::string &) {
  return messages().enter(true);
}

int CallSession::goodbye(const std::string &) {
  std::string answer;
  if (!caller_.takeStacked(answer, 1))
    if (int st = caller_.ask("DISCONNECT? %[[Y/n]%]  ", answer, 1))
      return st;
  Caller::normalise(answer);
  // Only N keeps the caller on line; an empty answer disconnects, as the capital Y in the question
  // says.
  if (!answer.empty() && answer[0] == 'N')
    return STATUS_OK;
  // Set before anything is sent, so that if the farewell fails, commandLoop and takeCall still
  // know that the logoff is done here.
  saidGoodbye_ = true;
  int st = caller_.print("$\rGoodbye, [" + literal(callerName) + "]~\r");
  if (st == STATUS_OK) {
    caller_.nonStop = true;
    st = caller_.showFile(home("QKBYE.BBS"), 0, true);
    // A caller with a class letter gets a second file: class B sees QKBYE.BBS and then QKBYEB.BBS.
    // If the first is stopped, the second is left out.
    if (st == STATUS_OK && classLetter != ' ')
      st = caller_.showFile(home(std::string("QKBYE") + classLetter + ".BBS"), 0, true);
  }
  logoff();
  return st == STATUS_STOPPED ? STATUS_OK : st;
}

// --- the end of every call ---

void CallSession::logoff() {
  const bool wasLoggedOn = loggedOn_; // the logoff doors follow a caller who logged on
  if (loggedOn_) {
    // 3725 seconds are logged as "01:02:05", and the user record gets 62 whole minutes.
    const int64_t seconds = (services_.clock().nowMs() - logonMs_) / 1000;
    char online[32];
    std::snprintf(online, sizeof online, "%02d:%02d:%02d", int(seconds / 3600),
                  int(seconds / 60 % 60), int(seconds % 60));
    logNote(std::string("DISCONNECT  ") + online);
    // The transfer totals are copied for the lambda, which adds them to the user record, and only
    // afterwards reset for the next caller.
    const FileTotals moved = files_.totals;
    logon_.logoff(int(seconds / 60), [&moved](UserRecord &r) { moved.addTo(r); });
    messages_.logoff();
    files_.totals = FileTotals{};
  }
  loggedOn_ = false;
  caller_.endSession();
  services_.fs().changeDirectory(startDirectory_);
  // The name goes before refresh and setNode, so that the status line and the node record no
  // longer show the caller who has left.
  callerName.clear();
  city.clear();
  page.paged = false;
  refresh();
  caller_.values = CallerValues{};
  setNode(0, "HOST MODE");
  // loggedOn_ is already false by now, hence the copy taken at the top. The doors run in the start
  // directory and before the hang-up below.
  if (wasLoggedOn)
    doors.logoffDoors(logon_.newCaller);
  // The line is dropped: what is queued goes first (the goodbye arrives whole).
  caller_.hangUp();
  // Keys left over from this caller must not answer the first questions of the next call.
  caller_.purgeInput();
}

} // namespace host
