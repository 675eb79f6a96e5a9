// The logon after the confirmed name: the caller's user record (found, or made for a new caller
// once he has given the system password and chosen his own), refused and banned callers, city
// and phone, the password and the caller's class from QKPASSWD.BBS, the daily limits, the
// scheduled-event limit, the call-back offer and QKUSER.BBS for doors. Failed passwords count
// across calls and nodes; no password reaches a log line or the local screen.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "host/call_back.h"
#include "host/logon_limits.h"
#include "host/password_file.h"
#include "host/user_file.h"
#include "host/user_record.h"

namespace core {
class ActivityLog;
class Services;
struct Settings;
} // namespace core

namespace host {

class Caller;

class Logon {
public:
  static constexpr int kTries = 3;
  static constexpr size_t kMaxPassword = 20;
  static constexpr size_t kMinPassword = 4;
  static constexpr int kNoLimit = 99 * 60 + 60; // "99:60", a line's session without a limit
  static constexpr int kAckTries = 3;           // ESC "{b" sent, an ACK awaited after each
  static constexpr int kAckWaitMs = 500;
  static constexpr int kCallBackPauseMs = 15000; // between the hang-up and the first dial
  static constexpr int kDialTries = 3;
  static constexpr int64_t kCarrierWaitMs = 60000;

  Logon(Caller &caller, core::Services &services, const core::Settings &settings,
        core::ActivityLog *log);

  // From the confirmed name to the caller logged on (0) or the status that ends the call.
  // address: where a remote caller comes from (counts failed logons with his name).
  int run(const std::string &name, bool localLogon, const std::string &speed,
          const std::string &address);

  int checkUser();
  int checkPassword();
  int choosePassword();
  int eventLimit();
  int offerCallBack();
  void writeCallerFile();
  // The statistics command's lines (the ANSI question and the caller file follow in the session).
  int showStatistics();
  // The end of a logged-on call: the minutes of this call go into the record, read again under
  // the lock so what another node wrote meanwhile stays.
  // more: what else the call changes in the record (the file counters), under the same lock.
  void logoff(int minutesUsed, const std::function<void(UserRecord &)> &more = {});
  // The caller's record changed during the call (the sysop's class change), under the same
  // lock; false when he has no record.
  bool changeRecord(const std::function<void(UserRecord &)> &change);
  // A caller taken up again after the door runner's restart: his record found by name again
  // (call_resume.cpp); false when USER.CTL cannot be opened.
  bool resume(const std::string &who, bool localLogon, const std::string &speed);

  // --- the session, as the logon sets it ---
  std::string name, city;
  std::string previousDate; // the session block's date: the last call's (today for a new caller)
  char level = ' ';
  char classLetter = ' ';
  bool newCaller = false;
  uint16_t permissions = 0;
  std::string authList = "DN,UP,PR,MS";
  std::string uploadPath;
  int sessionMinutes = 60;
  std::string callBack; // the number of a personal line that offers one
  UserRecord record;
  long recordNumber = 0; // 0: not in USER.CTL (yet)
  long portSpeed = 0;    // the port's speed, for the statistics (0: the connect speed)
  // Dials a caller back (none: call-backs cannot be made on this line).
  CallBackDialler *dialler = nullptr;

private:
  struct Limits {
    char classLetter = ' ';
    std::string sessionLimit = "01:00";
    int dailyCalls = 1000;
    int dailyMinutes = 1440;
    std::string authList = "DN,UP,PR,MS";
    std::string uploadPath;
  };
  void take(const Limits &l);
  int dailyTime();
  static Limits limitsOf(const PasswordLine &line);
  int askPassword(const char *prompt, std::string &typed, bool fromStack);
  std::optional<std::string> readHome(const std::string &file);
  std::string firstName() const;
  std::string lastName() const;
  std::string sharedDirectory() const;
  void logNote(const std::string &text);
  int endCall();
  void store();
  void messagePointer();

  Caller &caller_;
  core::Services &services_;
  const core::Settings &settings_;
  core::ActivityLog *log_;
  std::optional<UserFile> users_;
  std::optional<LogonLimits> limits_;
  bool local_ = false;
  std::string speed_, address_;
  std::string today_;
  int dailyCalls_ = 1000;
  int dailyMinutes_ = 1440;
  bool calledBack_ = false;  // offered once a logon
  bool dialledBack_ = false; // the caller is on the line again through a call-back
};

} // namespace host
