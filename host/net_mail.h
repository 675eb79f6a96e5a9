// Net mail: the destination of a message entered in a net-mail area, asked as NET/NODE and
// confirmed against NODELIST.BBS in the home directory, and what it costs: a node of the
// system's own net (the schedule's NET line) is free, any other takes one credit from the
// caller's net-mail credit in his user record, read and written again under the user file's
// lock. Also the control lines of a net-mail text (".D", ".F", ".O"), checked against the
// caller's rights as the message is stored.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace core {
class ActivityLog;
class Services;
struct Settings;
} // namespace core
namespace platform {
class DosFs;
}

namespace host {

class Caller;
class Logon;
class Schedule;
class UserRecord;
struct MessageArea;
struct MessageHeader;

struct NetAddress {
  uint16_t net = 0, node = 0;
  bool operator==(const NetAddress &) const = default;
};

// NODELIST.BBS read a line at a time, whatever it holds: a line ends at LF (a CR before it
// goes), Ctrl-Z ends the file, a line is cut at kMaxLine characters and its control
// characters become blanks, so that a line can be shown to a caller as it stands. A file with a
// NUL byte is not a text file; one larger than maxBytes is not searched (a caller would wait
// for nothing); a directory, FIFO or device is not read at all.
class NodeList {
public:
  static constexpr size_t kMaxLine = 160;
  static constexpr int64_t kMaxBytes = int64_t(64) << 20;
  enum class Result { Ok, Missing, Damaged, TooLarge };

  NodeList(platform::DosFs &fs, std::string path) : fs_(fs), path_(std::move(path)) {}
  int64_t maxBytes = kMaxBytes;

  // Every line in turn to each, until it returns false. Damaged is reported when the NUL is
  // met: the lines before it have been given.
  Result scan(const std::function<bool(const std::string &line)> &each);
  // The first line that names the address (see addressIn).
  Result find(NetAddress address, std::string &line);

private:
  platform::DosFs &fs_;
  std::string path_;
};

// The address a node-list line names: the digits just before its first "/" and those just
// after it; none when either is missing or above 65535.
std::optional<NetAddress> addressIn(const std::string &line);
// A caller's answer "net/node" (blanks around the parts allowed); none when it is not that.
std::optional<NetAddress> parseAddress(const std::string &answer);

// What the caller may put in a net-mail text.
struct NetMailRights {
  bool dx = false;          // ".D": DX delivery
  bool fileAttach = false;  // ".FA"
  bool fileRequest = false; // ".FR"
};

// The control lines of a net-mail text as they are stored: ".D" needs DX (else its "." becomes a
// blank), ".FA" and ".FR" need file attach and file request (else their first three characters
// become blanks), ".O" becomes "*O"; every other line stays. The letters are taken in either
// case, so ".dx" is no way round the check. refused: the functions refused, once each, as the
// not-authorised note names them ("DX DELIVERY", "FILE REQ/ATTACH").
std::vector<std::string> checkControlLines(const std::vector<std::string> &lines,
                                           const NetMailRights &rights,
                                           std::vector<std::string> &refused);

// Where a caller's credit is kept: his record in USER.CTL.
struct CreditAccount {
  long recordNumber = 0;         // 0: no record, so no credit
  std::string directory;         // the user file's (the LAN path, or the home directory)
  bool shared = false;           // a LAN path is configured
  UserRecord *session = nullptr; // the session's copy, kept in step with the file (none: null)
};

// The attributes of the area at area.path as the message area list (QKMDIR.BBS at listPath)
// gives them, net mail among them; an area the list does not name keeps its own.
void takeAreaAttributes(platform::DosFs &fs, const std::string &listPath, MessageArea &area);

class NetMail {
public:
  static constexpr int kAnswerLength = 10;
  static constexpr int kSearchLength = 50;
  static constexpr int kLinesPerPause = 20;

  NetMail(Caller &caller, core::Services &services, core::ActivityLog *log = nullptr);

  const Schedule *schedule = nullptr; // the own net (none: net 0)
  NetMailRights rights;
  CreditAccount account;
  // The logged-on caller's rights and record, as his logon found them.
  void setCaller(Logon &logon, const core::Settings &settings);

  // The NET/NODE question with its lookups and confirmation, until a destination is taken
  // (its address into h, its credit spent) or the caller gives an empty answer (chosen stays
  // false). A node list that is missing, damaged or too large ends the entry with its message.
  int askDestination(MessageHeader &h, bool &chosen);
  // "Text to search for" and every node-list line that holds it. list: how the node list read.
  int lookup(NodeList::Result &list);
  // The line of the address shown and the caller's Y, then the cost. accepted: he said Y and
  // the destination is paid for (or free). list: how the node list read (an address it does not
  // hold is told here and reads Ok).
  int confirm(NetAddress address, bool &accepted, NodeList::Result &list);

  // Just before the text is stored: its control lines checked (the refusals told), and the
  // header marked as a message entered here for net mail.
  int prepare(MessageHeader &h, std::vector<std::string> &lines);
  // The message was stored: the credit of its destination stays spent.
  void stored() { charged_ = false; }
  // The message was not stored after all (aborted, lost with the carrier, refused): the credit
  // of its destination goes back into the caller's record.
  void notStored();

  // One credit out of the caller's record (true), or none there to take (false).
  bool takeCredit();

private:
  int tell(NodeList::Result r);
  bool changeCredit(int by);

  Caller &caller_;
  core::Services &services_;
  core::ActivityLog *log_;
  bool charged_ = false;
};

} // namespace host
