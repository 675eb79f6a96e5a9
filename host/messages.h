// The message commands of the main menu over one message area: reading (by number, in either
// direction, continuously, through the thread filters), scanning headers, the caller's own
// mail, the personal mail of a logon, entering and replying with the line editor, private
// mail to the sysop and killing. Private messages are seen only by their sender, their
// addressee and the sysop, in every one of these.
#pragma once

#include <string>
#include <vector>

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
};

// The current area as the area list gives it.
struct MessageArea {
  std::string path, name;
  bool netMail = false, noPrivate = false, privateOnly = false, readOnly = false;
};

// The sysop's name: the third line of SYSOP.BBS, "Sysop" when it is missing or empty.
std::string readSysopName(platform::DosFs &fs, const std::string &path);

class Messages {
public:
  enum ReadType { kNormal = 0, kScan = 1 };

  Messages(Caller &caller, platform::DosFs &fs, platform::Clock &clock, bool shared);

  MessageReader reader;
  MessageArea area;
  MessageArea sysopArea;     // where mail to the sysop goes
  std::string sysopName;     // "SYSOP" as an addressee becomes this
  bool noKillDefault = true; // an empty kind answer gives a no-kill message
  long lastRead = 0;         // the caller's last-read number in the area
  // The destination and cost of a message in a net-mail area (without it: no destination).
  NetMail *netMail = nullptr;

  // A new caller: his name, nothing read yet, no thread filters, reading forward.
  void newCaller(const std::string &name);

  int read(int type, bool reset);
  int yourMail();
  int enter(bool toSysop);
  int reply(long number);
  int kill();
  // The messages to the reader not yet received, from his last-read number on.
  int personalMail();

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
