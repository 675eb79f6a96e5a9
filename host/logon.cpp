// The logon's steps, each returning the caller's status. A new caller's record is stored only
// once he has given the system password and chosen his own, so a caller who cannot log on
// leaves nothing in USER.CTL; a known caller's new counts wait for his password the same way.
// Personal passwords are kept hashed; a clear one from an old record is hashed at its owner's
// next good logon.
#include "host/logon.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/activity_log.h"
#include "core/services.h"
#include "core/settings.h"
#include "core/text.h"
#include "host/caller.h"
#include "host/markup.h"
#include "host/password.h"
#include "platform/clock.h"
#include "platform/dos_fs.h"

namespace host {

namespace {

constexpr const char *kCityQuestion = "What city %& state are you calling from[?]";
constexpr const char *kSysopName = "Sysop";
constexpr size_t kMaxAnswer = 30;
constexpr size_t kMaxFile = 1 << 20;
constexpr const char *kLockedOut = "$\rToo many failed logons.  Please call again later.\r";

using core::upper;

std::string twoDigits(int a, int b) {
  char t[16];
  std::snprintf(t, sizeof t, "%02d:%02d", a, b);
  return t;
}

std::vector<std::string> linesOf(const std::string &text) {
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < text.size()) {
    size_t end = text.find('\n', i);
    if (end == std::string::npos)
      end = text.size();
    std::string line = text.substr(i, end - i);
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    lines.push_back(line);
    i = end + 1;
  }
  return lines;
}

} // namespace

Logon::Logon(Caller &caller, core::Services &services, const core::Settings &settings,
             core::ActivityLog *log)
    : caller_(caller), services_(services), settings_(settings), log_(log) {}

// The logon ends the call: what the caller was told goes out first (the hang-up that follows
// throws away whatever is still queued).
int Logon::endCall() {
  caller_.pollKeys();
  return STATUS_CARRIER_LOST;
}

void Logon::logNote(const std::string &text) {
  if (log_)
    log_->write(text);
}

std::string Logon::firstName() const {
  return name.substr(0, name.find(' '));
}

std::string Logon::lastName() const {
  const size_t blank = name.find(' ');
  return blank == std::string::npos ? std::string() : name.substr(blank + 1);
}

// Where the files shared between nodes live: the LAN path, or the home directory.
std::string Logon::sharedDirectory() const {
  if (!settings_.LR.empty())
    return settings_.LR;
  return services_.homeDirectory.empty() ? services_.fs().currentDirectory()
                                         : services_.homeDirectory;
}

std::optional<std::string> Logon::readHome(const std::string &file) {
  auto f = services_.fs().open(services_.homePath(file), platform::OpenMode::Read,
                               platform::Share::DenyNone);
  if (!f)
    return std::nullopt;
  std::string text;
  char chunk[4096];
  long got;
  while (text.size() < kMaxFile && (got = f->read(chunk, sizeof chunk)) > 0)
    text.append(chunk, size_t(got));
  f->close();
  return text;
}

int Logon::run(const std::string &who, bool localLogon, const std::string &speed,
               const std::string &address) {
  name = who;
  local_ = localLogon;
  speed_ = speed;
  address_ = localLogon ? std::string() : address;
  calledBack_ = false;
  dialledBack_ = false;
  recordNumber = 0;
  callBack.clear();
  const platform::WallTime now = services_.clock().wallTime();
  today_ = core::Services::dateString(now);
  previousDate = today_;

  const std::string dir = sharedDirectory();
  users_.emplace(services_.fs(), services_.clock(), dir, !settings_.LR.empty());
  users_->table().setReport(
      [this](const std::string &text) { services_.reportTagged("SFCREATE", text); });
  limits_.emplace(services_.fs(), services_.clock(), dir);
  if (!users_->open()) {
    logNote("ERROR: Cannot open USER.CTL");
    caller_.print("$\rThe user file cannot be opened.  Please call again later.\r");
    return endCall();
  }

  // The sysop's name belongs to the sysop at the local keyboard.
  std::string sysop = kSysopName;
  if (auto text = readHome("SYSOP.BBS")) {
    const auto lines = linesOf(*text);
    if (lines.size() >= 3 && !lines[2].empty())
      sysop = lines[2];
  }
  if (!localLogon && upper(properCase(sysop)) == upper(name)) {
    logNote("REFUSED: the sysop's name from a remote caller");
    caller_.print("$\rThat name is kept for the sysop.\r");
    return endCall();
  }
  if (!localLogon && limits_->refused(name, address_)) {
    logNote("LOCKED OUT: " + name + (address_.empty() ? "" : " from " + address_));
    caller_.print(kLockedOut);
    return endCall();
  }

  // A caller who was dialled back gives his password again.
  int st = checkUser();
  while (st == STATUS_OK) {
    dialledBack_ = false;
    if ((st = checkPassword()))
      break;
    caller_.setAllowance(sessionMinutes);
    writeCallerFile();
    if (callBack.empty() || calledBack_ || (st = offerCallBack()) || !dialledBack_)
      break;
  }
  if (st == STATUS_OK) {
    st = eventLimit();
    caller_.setAllowance(sessionMinutes);
  }
  if (st == STATUS_OK)
    return st;
  name.clear();
  city.clear();
  return st;
}

int Logon::checkUser() {
  const platform::WallTime now = services_.clock().wallTime();
  const std::string time = twoDigits(now.hour, now.minute);
  if (auto found = users_->find(name)) {
    record = found->record;
    recordNumber = found->number;
    messagePointer();
  } else {
    record = UserRecord();
    record.setText(UserRecord::kName, name);
    record.setText(UserRecord::kFirstDate, today_, true);
    record.setText(UserRecord::kFirstTime, time);
    recordNumber = 0;
  }
  if (record.bytes[UserRecord::kBanned]) {
    logNote("BANNED: " + name);
    return STATUS_HANGUP;
  }
  record.setWord(UserRecord::kCalls, uint16_t(record.word(UserRecord::kCalls) + 1));
  record.setWord(UserRecord::kCallsToday, uint16_t(record.word(UserRecord::kCallsToday) + 1));
  newCaller = password::isEmpty(record.bytes);
  if (newCaller) {
    record.setText(UserRecord::kPhone, "");
    if (auto text = readHome("TRASHCAN.BBS")) {
      for (const std::string &line : linesOf(*text)) {
        if (trashcanMatches(line, firstName(), lastName())) {
          logNote("TRASH: " + name);
          name.clear();
          city.clear();
          return endCall();
        }
      }
    }
    int st = caller_.showFile(services_.homePath("QKNEWUSR.BBS"), 0, false);
    if (st && st != STATUS_STOPPED)
      return st;
    caller_.status = STATUS_OK;
    caller_.pressReturn();
    if (caller_.status)
      return caller_.status;
  } else {
    previousDate = record.text(UserRecord::kLastDate);
    if (int st =
            caller_.print("$You have called [" + std::to_string(record.word(UserRecord::kCalls)) +
                          "] times.\rLast called on [" + literal(previousDate) + "] at [" +
                          literal(record.text(UserRecord::kLastTime)) + "]."))
      return st;
  }

  if (record.text(UserRecord::kCity).empty()) {
    std::string question = kCityQuestion;
    if (auto text = readHome("SYSOP.BBS")) {
      const auto lines = linesOf(*text);
      if (lines.size() >= 2 && !lines[1].empty())
        question = lines[1];
    }
    for (int asked = 0; asked < kTries; ++asked) {
      std::string answer;
      if (int st = caller_.ask("\r" + question + " ", answer, int(kMaxAnswer), 0, true))
        return st;
      if (answer.size() >= 5 && answer.find_first_of("; ,") != std::string::npos) {
        // Proper case may lengthen it (a blank after each comma): cut to the field, and no
        // blank is left at the end of the cut.
        std::string cased = properCase(answer).substr(0, UserRecord::kCity.size - 1);
        while (!cased.empty() && cased.back() == ' ')
          cased.pop_back();
        record.setText(UserRecord::kCity, cased);
        break;
      }
    }
  }
  if (record.text(UserRecord::kPhone).empty()) {
    for (int asked = 0; asked < kTries; ++asked) {
      std::string answer;
      if (int st =
              caller_.ask("\rWhat is your phone number[?]  ", answer, int(kMaxAnswer), 0, true))
        return st;
      std::string digits;
      for (char c : answer)
        if (std::isdigit(static_cast<unsigned char>(c)))
          digits += c;
      if (digits.size() == 11 && digits[0] == '1')
        digits.erase(0, 1);
      if (digits.size() >= 3 && digits.size() <= 10) {
        record.setText(UserRecord::kPhone, digits);
        break;
      }
      if (int st = caller_.print("$Must enter valid phone number[!"))
        return st;
    }
  }
  if (record.text(UserRecord::kLastDate) != today_) {
    record.setWord(UserRecord::kMinutesToday, 0);
    record.setWord(UserRecord::kCallsToday, 1);
    record.setText(UserRecord::kLastDate, today_, true);
  }
  record.setText(UserRecord::kLastTime, time);
  caller_.nonStop = record.bytes[UserRecord::kNonStop] != 0;
  city = record.text(UserRecord::kCity);
  logNote("ANSWER " + (local_ ? std::string("Local") : speed_) + "  " + name);
  return STATUS_OK;
}

// The caller's message pointers in the default message area: a zeroed record with his caller
// number when he has none there yet.
void Logon::messagePointer() {
  std::string dir = settings_.MP;
  if (dir.empty())
    dir = services_.homeDirectory.empty() ? services_.fs().currentDirectory()
                                          : services_.homeDirectory;
  KeyedFile pointers(services_.fs(), services_.clock(), kUserMsgTable, dir, !settings_.LR.empty());
  if (!pointers.open() && !(pointers.error() == platform::doserr::kFileNotFound &&
                            pointers.create() && pointers.open()))
    return; // the message base reports it when it opens the area
  const uint16_t hash = keyHash(name);
  KeyedFile::Record r;
  if (pointers.findNumber(record.callerNumber(), hash, r) >= 0)
    return;
  r.assign(kUserMsgTable.recordSize, 0);
  const uint32_t n = uint32_t(record.callerNumber());
  for (int i = 0; i < 4; ++i)
    r[5 + size_t(i)] = uint8_t(n >> (8 * i));
  r[9] = uint8_t(hash);
  r[10] = uint8_t(hash >> 8);
  pointers.insert(r);
}

// A known caller's record goes back to USER.CTL; a new caller's waits for his password.
void Logon::store() {
  if (recordNumber > 0)
    users_->write(recordNumber, record);
}

Logon::Limits Logon::limitsOf(const PasswordLine &line) {
  Limits l;
  l.classLetter = line.classLetter;
  l.sessionLimit = line.sessionLimit;
  l.dailyCalls = line.dailyCalls;
  l.dailyMinutes = limitMinutes(line.dailyMinutes);
  l.authList = line.authList;
  l.uploadPath = line.uploadPath;
  return l;
}

void Logon::take(const Limits &l) {
  classLetter = l.classLetter;
  sessionMinutes = limitMinutes(l.sessionLimit);
  dailyCalls_ = l.dailyCalls;
  authList = l.authList;
  uploadPath = l.uploadPath.empty() ? settings_.UP : l.uploadPath;
  permissions = permissionsOf(authList);
  dailyMinutes_ = l.dailyMinutes;
}

// What is left of the day's minutes shortens the session. A line without limits ("99:60") means
// no session limit: the day's minutes are then the session's, without a word about it.
int Logon::dailyTime() {
  const int left = dailyMinutes_ - int(record.word(UserRecord::kMinutesToday));
  if (left >= sessionMinutes)
    return STATUS_OK;
  const bool unlimited = sessionMinutes >= kNoLimit;
  sessionMinutes = std::max(left, 0);
  if (unlimited)
    return STATUS_OK;
  if (int st = caller_.print("$\r\rOnly [" + std::to_string(sessionMinutes) +
                             "] minutes left today.\r\r"))
    return st;
  caller_.status = STATUS_OK;
  caller_.pressReturn();
  return caller_.status;
}

int Logon::askPassword(const char *prompt, std::string &typed, bool fromStack) {
  if (!(fromStack && caller_.takeStacked(typed, kMaxPassword))) {
    const bool wasEcho = caller_.passwordEcho;
    caller_.passwordEcho = true;
    const int st = caller_.ask(prompt, typed, int(kMaxPassword), 0, !fromStack);
    caller_.passwordEcho = wasEcho;
    if (st)
      return st;
  }
  typed = upper(typed);
  if (typed == "CLASS")
    typed.clear(); // a class line's word is never anybody's password
  return STATUS_OK;
}

int Logon::checkPassword() {
  Limits defaults;
  defaults.uploadPath = settings_.UP;
  const std::optional<std::string> file = readHome("QKPASSWD.BBS");
  if (!file && newCaller) {
    // Without the password file nobody can tell a new caller the system password.
    logNote("ERROR: QKPASSWD.BBS cannot be read, new caller refused");
    caller_.print("$\rNew callers cannot log on at this time.  Please call again later.\r");
    return endCall();
  }
  const std::vector<PasswordLine> lines =
      file ? parsePasswordFile(*file) : std::vector<PasswordLine>{};
  const char ownLevel = char(record.bytes[UserRecord::kLevel]);
  const std::string first = upper(firstName()), last = upper(lastName());

  for (int attempt = 1;; ++attempt) {
    std::string typed;
    const std::string prompt = std::string("$\r") + (newCaller ? "SYSTEM " : "") + "Password: ";
    if (int st = askPassword(prompt.c_str(), typed, true))
      return st;

    Limits cls = defaults;
    const PasswordLine *matched = nullptr;
    for (const PasswordLine &line : lines) {
      if (line.isClass()) {
        if (line.level == ownLevel)
          cls = limitsOf(line);
        continue;
      }
      if (typed.empty() || line.password != typed || matched)
        continue;
      if (newCaller ? !line.forOneCaller()
                    : line.forOneCaller() && line.firstName == first && line.lastName == last)
        matched = &line;
    }
    bool ok = matched != nullptr;
    if (ok) {
      level = matched->level;
      take(limitsOf(*matched));
      if (!newCaller && matched->forOneCaller() && !matched->callBack.empty())
        callBack = matched->callBack;
    } else if (!newCaller && !typed.empty() && password::matches(record.bytes, typed)) {
      ok = true;
      level = ownLevel;
      take(cls);
      if (!password::isHashed(record.bytes) && password::store(record.bytes, typed))
        store(); // an old clear record is hashed now
    }
    if (!ok) {
      logNote("WRONG PASSWORD: " + name);
      const bool lockedOut = limits_->failed(name, address_);
      if (lockedOut)
        logNote("LOCKED OUT: " + name + (address_.empty() ? "" : " from " + address_));
      if (int st = caller_.print("$Wrong[."))
        return st;
      if (lockedOut) {
        // Past the limit not even this call's remaining tries are given.
        caller_.print(kLockedOut);
        return endCall();
      }
      if (attempt >= kTries)
        return endCall();
      continue;
    }
    limits_->succeeded(name);
    // The call counts (and the city and phone asked for) go into the record only now: one who
    // merely knows a caller's name cannot use up his calls of the day.
    if (!newCaller)
      store();
    if (newCaller) {
      record.bytes[UserRecord::kLevel] = uint8_t(level); // stored with his password
      if (int st = choosePassword())
        return st;
    }
    if (dailyCalls_ < int(record.word(UserRecord::kCallsToday))) {
      caller_.print("$\r\rDaily call limit exceeded.  Please call again tommorrow.\r\r");
      return endCall();
    }
    if (int st = dailyTime())
      return st;
    logNote("LOGON: " + name + " level " + std::string(1, level));
    return STATUS_OK;
  }
}

int Logon::choosePassword() {
  std::string chosen, again;
  for (int round = 1;; ++round) {
    for (;;) {
      if (int st = askPassword("\rPlease choose your personal password: ", chosen, false))
        return st;
      if (chosen.size() >= kMinPassword)
        break;
      if (int st = caller_.print("Password is too short[!]  Must be [4] - [20] characters."))
        return st;
    }
    if (int st = askPassword("\rPlease reenter password to verify it: ", again, false))
      return st;
    if (chosen == again)
      break;
    if (round >= kTries)
      return endCall();
    if (int st = caller_.print("\rLet's [try] again."))
      return st;
  }
  // The record's password bytes hold the hash, never the text typed.
  if (!password::store(record.bytes, chosen)) {
    logNote("ERROR: the password could not be stored");
    return endCall();
  }
  if (recordNumber > 0) {
    store();
  } else {
    recordNumber = users_->add(record);
    if (recordNumber <= 0) {
      recordNumber = 0;
      logNote("ERROR: Cannot store the new caller " + name);
      caller_.print("$\rYour record cannot be stored.  Please call again later.\r");
      return endCall();
    }
    messagePointer();
  }
  return STATUS_OK;
}

int Logon::eventLimit() {
  const int available = std::max(caller_.minutesToEvent() - 6, 1);
  if (available < sessionMinutes) {
    sessionMinutes = available;
    if (int st =
            caller_.print("$\r\rTime available is being reduced due to a prior scheduled event."))
      return st;
    if (int st = caller_.print("$\rThere are only [" + std::to_string(available) +
                               "] minutes available for this session.\r\r"))
      return st;
    if (available > 9) {
      caller_.status = STATUS_OK;
      caller_.pressReturn();
      return caller_.status;
    }
    std::string answer;
    if (int st = caller_.ask("Do you wish to continue the logon process? ", answer, 5))
      return st;
    if (!answer.empty() && answer[0] == 'N') {
      if (recordNumber > 0)
        users_->change(recordNumber, [](UserRecord &r) {
          const uint16_t today = r.word(UserRecord::kCallsToday);
          r.setWord(UserRecord::kCallsToday, today ? uint16_t(today - 1) : 0);
        });
      return STATUS_STOPPED;
    }
    return caller_.write("\r\r");
  }
  return STATUS_OK;
}

// The caller's own line offers a call-back: on his yes the line is dropped and his number
// dialled; once he answers he sees the welcome again and gives his password once more. Without
// a dialler (a line that cannot dial out) he is told so and the logon goes on.
int Logon::offerCallBack() {
  calledBack_ = true;
  std::string answer;
  if (int st = caller_.ask(
          "\rCall back available to [" + literal(callBack) + "].  Do you want it[?]  ", answer, 5))
    return st;
  if (local_ || answer.empty() || answer[0] != 'Y')
    return STATUS_OK;
  if (!dialler)
    return caller_.print("$\rCall back cannot be made on this line.\r");
  caller_.status = STATUS_OK;
  if (int st = caller_.newLine())
    return st;
  // The caller's terminal acknowledges the music request: it is still there to be called.
  for (int i = 0; i < kAckTries; ++i) {
    if (int st = caller_.write("\x1b{b"))
      return st;
    if (caller_.awaitByte(6, kAckWaitMs))
      break;
  }
  logNote("CALL BACK: " + name);
  caller_.hangUp();
  caller_.stack.clear();
  caller_.pause(kCallBackPauseMs);
  const std::string command = settings_.PR + callBack + settings_.PO;
  for (int i = 0; i < kDialTries; ++i) {
    if (!dialler->dial(command, kCarrierWaitMs))
      continue;
    caller_.pause(1000);
    caller_.purgeInput();
    caller_.status = STATUS_OK;
    if (int st = caller_.newLine())
      return st;
    const int st = caller_.showFile(services_.homePath("QKWELCOM.BBS"), 0, false);
    if (st && st != STATUS_STOPPED)
      return st;
    caller_.status = STATUS_OK;
    caller_.pressReturn();
    if (caller_.status)
      return caller_.status;
    dialledBack_ = true;
    return STATUS_OK;
  }
  logNote("CALL BACK FAILED: " + name);
  return STATUS_CARRIER_LOST;
}

void Logon::writeCallerFile() {
  const platform::WallTime now = services_.clock().wallTime();
  char line[256];
  std::snprintf(line, sizeof line, "%c %s %s %s %s %s %d %d %s\n", level, name.c_str(),
                authList.c_str(), local_ ? "LOCAL" : speed_.c_str(),
                caller_.ansi ? "ANSI" : "NOANSI", previousDate.c_str(), caller_.minutesLeft(),
                caller_.minutesToEvent(), twoDigits(now.hour, now.minute).c_str());
  // Doors may read the file at any moment: a new one takes the old one's place in one step.
  const std::string path = services_.homePath("QKUSER.BBS");
  const std::string temp = services_.homePath("QKUSER.$$$");
  auto f = services_.fs().create(temp);
  if (!f)
    return;
  const size_t n = std::char_traits<char>::length(line);
  const bool ok = f->write(line, n) == long(n);
  if (f->close() == 0 && ok)
    services_.fs().replace(temp, path);
  else
    services_.fs().remove(temp);
}

int Logon::showStatistics() {
  auto num = [](long v) { return std::to_string(v); };
  char buf[96];
  if (int st = caller_.print("\rAccess Level . [" + literal(std::string(1, level))))
    return st;
  if (int st = caller_.print("\rCaller Nbr ... [" + num(record.callerNumber())))
    return st;
  std::snprintf(buf, sizeof buf, "\rUploads ......[%4d] files[%5u] k",
                int(record.word(UserRecord::kFilesUp)), unsigned(record.word(UserRecord::kKbUp)));
  if (int st = caller_.print(buf))
    return st;
  std::snprintf(buf, sizeof buf, "\rDownloads ....[%4d] files[%5u] k",
                int(record.word(UserRecord::kFilesDown)),
                unsigned(record.word(UserRecord::kKbDown)));
  if (int st = caller_.print(buf))
    return st;
  const long speed = local_ ? 0 : std::atol(speed_.c_str());
  if (int st = caller_.print("\rDCE Baud ..... [" + num(speed)))
    return st;
  if (int st = caller_.print("\rDTE Baud ..... [" + num(portSpeed > 0 ? portSpeed : speed)))
    return st;
  for (const AuthCode &a : kAuthCodes) {
    if (!(permissions & a.permission))
      continue;
    std::snprintf(buf, sizeof buf, "%-22s", a.name);
    if (int st = caller_.print("\r" + literal(buf) + " [AUTHORIZED"))
      return st;
  }
  caller_.writeLocal("\nSYSOP: U/L Path=" + uploadPath);
  return STATUS_OK;
}

void Logon::logoff(int minutesUsed, const std::function<void(UserRecord &)> &more) {
  if (recordNumber <= 0 || !users_)
    return;
  users_->change(recordNumber, [&](UserRecord &r) {
    r.setWord(UserRecord::kMinutesToday,
              uint16_t(r.word(UserRecord::kMinutesToday) + std::max(minutesUsed, 0)));
    if (more)
      more(r);
  });
  users_->close();
  recordNumber = 0;
}

bool Logon::changeRecord(const std::function<void(UserRecord &)> &change) {
  if (recordNumber <= 0 || !users_)
    return false;
  return users_->change(recordNumber, [&](UserRecord &r) {
    change(r);
    record = r;
  });
}

} // namespace host
