// The message commands of the main menu over one message area: reading (by number, in either
// direction, continuously, through the thread filters), scanning headers, the caller's own
// mail, the personal mail of a logon, entering and replying with the line editor, private
// mail to the sysop and killing. Private messages are seen only by their sender, their
// addressee and the sysop, in every one of these. The areas of QKMDIR.BBS that the caller has
// joined, and his last-read number in each, live in each area's USER_MSG.CTL (message_areas.cpp).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/area_list.h"
#include "host/message_base.h"

namespace platform {
class Clock;
class DosFs;
} // namespace platform

namespace host {

class Caller;
class NetMail;

// Who reads, and what his permissions allow.
struct MessageReader {
  std::string name;
  bool sysop = false;
  bool mayRead = true;    // message services
  bool mayEnter = true;   // not barred from message entry
  bool mayPrivate = true; // private mail
  bool mayKill = false;   // may kill any message
  int32_t number = 0;     // his caller number: the key of his USER_MSG records
  char level = 'A';       // his access level: which areas of the list he sees
  char classLetter = ' '; // blank: no class (an area's MBULLET<class>.BBS)
};

// The current area as the area list gives it.
struct MessageArea {
  std::string path, name;
  std::string description; // as the list gives it
  bool netMail = false, noPrivate = false, privateOnly = false, readOnly = false;
  bool restricted = false; // callers apply and the sysop authorises them
  bool listed = false;     // a line of the area list (its name is "#n - ...")
};

// The sysop's name: the third line of SYSOP.BBS, "Sysop" when it is missing or empty.
std::string readSysopName(platform::DosFs &fs, const std::string &path);

class Messages {
public:
  enum ReadType { kNormal = 0, kScan = 1, kAllJoined = 2 };

  Messages(Caller &caller, platform::DosFs &fs, platform::Clock &clock, bool shared);

  MessageReader reader;
  MessageArea area;
  MessageArea sysopArea; // where mail to the sysop goes
  std::string sysopName; // "SYSOP" as an addressee becomes this
  // The sysop quotes a file into a message by its name: the real path of the file of that
  // name in the current file section that a caller could take, or nothing.
  std::function<std::optional<std::string>(const std::string &name)> sectionFile;
  // The node's activity while he reads ("READ MSG"); nothing when not set.
  std::function<void(const std::string &activity)> activity;
  bool noKillDefault = true; // an empty kind answer gives a no-kill message
  long lastRead = 0;         // the caller's last-read number in the area
  // The destination and cost of a message in a net-mail area (without it: no destination).
  NetMail *netMail = nullptr;
  long highestSeen = 0;      // the highest number a scan showed him there
  std::string areaList;      // QKMDIR.BBS
  MessageArea defaultArea;   // where every call starts; it cannot be left

  // A new caller: his name, nothing read yet, no thread filters, reading forward.
  void newCaller(const std::string &name);

  int read(int type, bool reset);
  int yourMail();
  int enter(bool toSysop);
  int reply(long number);
  int kill();
  // The messages to the reader not yet received, from his last-read number on.
  int personalMail();

  // --- the areas (message_areas.cpp) ---
  // The start of a call: the default area becomes current, joined (his record is made there
  // when missing), with his last-read number from it.
  void logon();
  // The end of a call: his last-read number goes back into the current area's record.
  void logoff();
  // A: the areas of the list, and the one he chooses joined and made current.
  int changeArea();
  // UN: an area he has joined left (never the default one).
  int unjoin();
  // RG (fromMenu) and the mail check of a logon: every joined area in turn, its new messages
  // (from the menu) or the personal mail not yet received (at logon); Q ends the walk, X goes
  // on to the next area. The area he was in is current again afterwards.
  int readAllJoined(bool fromMenu);
  // Whether personal mail waits for him in an area he has joined.
  bool mailWaiting();
  // Whether he has joined the area: his record is there, not un-joined, and authorised.
  bool isJoined(const std::string &path);
  // Makes the area current once he has joined it. interactive: chosen by him (a first choice
  // makes his record, or his application to a restricted area; the area's WELCOME.BBS and
  // MBULLET file are shown); otherwise only an area he has joined is taken. False when the area
  // was not taken; status: the caller's.
  bool join(const MessageArea &a, bool interactive, int &status);
  // The areas of the list this reader sees, as current areas.
  std::vector<MessageArea> listedAreas();
  // The current area's name and description as the list gives them now (the sysop may have
  // moved or described it anew); an area the list no longer holds keeps the ones it had.
  void refreshAreaName();

  // The thread filters (upper case; empty: not set) and the read direction.
  std::string topic, phrase, address;
  bool reverse = false;

  // Whether the reader may see message h at all, and whether it passes the filters.
  bool visible(const MessageHeader &h) const;
  bool mayDelete(const MessageHeader &h) const;

private:
  bool openArea(const MessageArea &a);
  bool passes(long number, const MessageHeader &h);
  bool toReader(const MessageHeader &h) const;
  // The next message the reader may see from `from` (not included) in the read direction; 0
  // when there is none. personal: only mail to the reader not yet received.
  long nextMessage(long from, bool personal, int &status);
  int show(long number, MessageHeader &h, bool continuous);
  int readLoop(int type, bool personal);
  // "+" and "-" while reading: the next or previous area of the list he has joined.
  bool stepArea(int direction);
  bool sameArea(const std::string &a, const std::string &b) const;
  void loadPointer();
  void savePointer();
  int listAreas(bool joinedMarks);
  bool quitWalk_ = false; // Q in the all-areas reading ends the whole walk
  int threadMenu(long current);
  int scan();
  int killOne(long number);
  int store(MessageHeader &h, const std::vector<std::string> &lines, long &number);
  int compose(MessageHeader &h, bool isReply, bool &saved, std::vector<std::string> &lines);
  std::string stamp(MessageHeader &h);

  Caller &caller_;
  platform::DosFs &fs_;
  platform::Clock &clock_;
  MessageBase base_;
};

} // namespace host
