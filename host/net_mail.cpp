// The node list is read in blocks and never held whole: a lookup walks it once, showing what it
// finds as it goes, and the confirmation stops at the first line with the address. The credit is
// changed in USER.CTL itself under the table's lock, so a credit the sysop gave while the caller
// was on line counts and two nodes never spend one credit twice.
#include "host/net_mail.h"

#include <cctype>

#include "core/activity_log.h"
#include "core/services.h"
#include "core/settings.h"
#include "host/area_list.h"
#include "host/caller.h"
#include "host/logon.h"
#include "host/markup.h"
#include "host/message_base.h"
#include "host/message_editor.h"
#include "host/messages.h"
#include "host/password_file.h"
#include "host/schedule.h"
#include "host/user_file.h"
#include "host/user_record.h"
#include "platform/dos_fs.h"

namespace host {

namespace {

constexpr size_t kBlock = 4096;
// The reading loop tests this limit before it asks for another block, so the text held may pass it
// by less than one block.
constexpr size_t kMaxAreaList = 256 * 1024;
// The DOS end-of-text mark: what follows it in the node list is not read.
constexpr char kCtrlZ = 0x1a;
constexpr uint8_t kLocal = 0x20; // high nibble 2: entered here, not yet sent on

std::string upper(std::string s) {
  // toupper is undefined for negative values, so a character above 127 goes through unsigned char
  // first.
  for (char &c : s)
    c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
// The digits of s from `at` as a 16-bit number; none when there are none or too many.
std::optional<uint16_t> number(const std::string &s, size_t from, size_t to) {
  // An empty range gives no number, which is how "/5" or "12/" fails to be an address. The
  // characters must already be digits, as both address parsers make sure before they call.
  if (from >= to)
    return std::nullopt;
  unsigned long n = 0;
  for (size_t i = from; i < to; ++i) {
    n = n * 10 + unsigned(s[i] - '0');
    // Tested after every digit, so a long run of digits stops here before n can overflow: 65535
    // passes, 65536 gives nothing. Leading zeros do no harm, "0012" is 12.
    if (n > 0xffff)
      return std::nullopt;
  }
  return uint16_t(n);
}
// A line as it is given: without the CR of its CR LF, cut to a line's length (the rest of a
// longer one is passed over), its control characters blanks.
std::string shown(std::string raw) {
  // The CR goes before the length is cut; the other way round, a line of exactly kMaxLine
  // characters would lose nothing but a longer one could keep a CR in its middle.
  if (!raw.empty() && raw.back() == '\r')
    raw.pop_back();
  if (raw.size() > NodeList::kMaxLine)
    raw.resize(NodeList::kMaxLine);
  // The cast keeps characters above 127 as they are; as negative chars they would count as below
  // 32 and turn blank.
  for (char &c : raw)
    if (static_cast<unsigned char>(c) < 32 || c == 0x7f)
      c = ' ';
  return raw;
}

} // namespace

// --- the node list ---

NodeList::Result NodeList::scan(const std::function<bool(const std::string &line)> &each) {
  // Hands the lines to the callback in file order until it returns false. Stopping that way is
  // still Ok, so a caller that needs to know why the walk ended keeps its own note, as find() and
  // lookup() do. Lines already handed over are not taken back when damage turns up further on: a
  // lookup may show matches and then the damage notice.
  platform::FileInfo info;
  if (!fs_.exists(path_))
    return Result::Missing;
  // A name that exists but is no regular file, a directory for example, counts as damaged and not
  // as missing.
  if (!fs_.stat(path_, info) || !info.regular)
    return Result::Damaged;
  if (int64_t(info.size) > maxBytes)
    return Result::TooLarge;
  std::unique_ptr<platform::File> f =
      fs_.open(path_, platform::OpenMode::Read, platform::Share::DenyNone);
  if (!f)
    return Result::Missing;
  Result result = Result::Ok;
  std::string line;
  int64_t total = 0;
  char block[kBlock];
  long got = 0;
  bool going = true, ended = false;
  while (going && !ended && (got = f->read(block, sizeof block)) > 0) {
    if ((total += got) > maxBytes) { // it grew while we read
      result = Result::TooLarge;
      break;
    }
    // A NUL ends the walk as damage, while Ctrl-Z ends it as a normal end of file with going still
    // true, so that the text before the mark is still delivered below.
    for (long i = 0; i < got && going; ++i) {
      const char c = block[i];
      if (c == '\0') {
        result = Result::Damaged;
        going = false;
      } else if (c == kCtrlZ) {
        ended = true;
        break;
      } else if (c == '\n') {
        going = each(shown(line));
        line.clear();
      } else if (line.size() <= kMaxLine) {
        // With room for kMaxLine + 1 characters, a full line followed by CR arrives whole and
        // shown() can drop the CR. Further characters are passed over up to the LF, so memory
        // stays bounded however long the line is.
        line += c; // one more than a line holds, for the CR of a CR LF
      }
    }
  }
  // A last line without LF, or one cut off by Ctrl-Z, is given here. It is held back after a read
  // error, and also when the callback has already asked to stop.
  if (going && result == Result::Ok) {
    if (got < 0 && !ended)
      result = Result::Damaged;
    else if (!line.empty())
      each(shown(line));
  }
  f->close();
  return result;
}

// Ok alone does not mean the address was found: the caller must look at found, which stays empty
// when no line has it. A matching line can't be empty, since it contains at least the slash and
// its digits.
NodeList::Result NodeList::find(NetAddress address, std::string &found) {
  found.clear();
  bool have = false;
  const Result r = scan([&](const std::string &line) {
    if (addressIn(line) == address) {
      found = line;
      have = true;
    }
    return !have;
  });
  return r == Result::Ok && !have ? Result::Ok : r;
}

std::optional<NetAddress> addressIn(const std::string &line) {
  // Tries each slash in turn and takes the first with a valid number directly on both sides. In
  // "A/B 100/5" the first slash has no digits next to it, so the result is 100/5; a number above
  // 65535 likewise sends the search on to the next slash.
  for (size_t slash = line.find('/'); slash != std::string::npos;
       slash = line.find('/', slash + 1)) {
    size_t from = slash, to = slash + 1;
    while (from > 0 && isDigit(line[from - 1]))
      --from;
    while (to < line.size() && isDigit(line[to]))
      ++to;
    const auto net = number(line, from, slash), node = number(line, slash + 1, to);
    if (net && node)
      return NetAddress{*net, *node};
  }
  return std::nullopt;
}

// Stricter than addressIn(), since the whole answer must be the address. Blanks around either
// number are dropped, so " 12 / 3 " is 12/3, but "12/3/4" fails because its second part, "3/4",
// holds more than digits.
std::optional<NetAddress> parseAddress(const std::string &answer) {
  const size_t slash = answer.find('/');
  if (slash == std::string::npos)
    return std::nullopt;
  auto part = [&](size_t from, size_t to) -> std::optional<uint16_t> {
    while (from < to && answer[from] == ' ')
      ++from;
    while (to > from && answer[to - 1] == ' ')
      --to;
    for (size_t i = from; i < to; ++i)
      if (!isDigit(answer[i]))
        return std::nullopt;
    return number(answer, from, to);
  };
  const auto net = part(0, slash), node = part(slash + 1, answer.size());
  if (!net || !node)
    return std::nullopt;
  return NetAddress{*net, *node};
}

// --- the control lines ---

std::vector<std::string> checkControlLines(const std::vector<std::string> &lines,
                                           const NetMailRights &rights,
                                           std::vector<std::string> &refused) {
  // Notes each kind of refusal once, so ten refused lines of one kind give the caller one notice.
  auto refuse = [&](const char *what) {
    for (const std::string &r : refused)
      if (r == what)
        return;
    refused.push_back(what);
  };
  // Works on a copy and changes characters in place: the number of lines and their lengths stay
  // the same, and the refused text stays in the message as plain text.
  std::vector<std::string> out = lines;
  for (std::string &l : out) {
    if (l.size() < 2 || l[0] != '.')
      continue;
    const char kind = char(std::toupper(static_cast<unsigned char>(l[1])));
    // The blank stands for a missing third character, so a bare ".F" matches neither A nor R and
    // is left alone.
    const char what = l.size() > 2 ? char(std::toupper(static_cast<unsigned char>(l[2]))) : ' ';
    if (kind == 'D') {
      if (!rights.dx) {
        // Blanking the dot is enough to stop the line being a control line; the F lines below lose
        // all three characters, ".FA" becoming three blanks.
        l[0] = ' ';
        refuse("DX DELIVERY");
      }
    } else if (kind == 'F' && (what == 'A' || what == 'R')) {
      if (!(what == 'A' ? rights.fileAttach : rights.fileRequest)) {
        l.replace(0, 3, "   ");
        refuse("FILE REQ/ATTACH");
      }
    } else if (kind == 'O') {
      // This kind is turned into text for everyone, whatever the rights, and no refusal is
      // reported.
      l[0] = '*';
    }
  }
  return out;
}

// --- the area and the caller ---

void takeAreaAttributes(platform::DosFs &fs, const std::string &listPath, MessageArea &area) {
  platform::FileInfo info;
  if (!fs.stat(listPath, info) || !info.regular)
    return; // a FIFO or a device would never end
  std::unique_ptr<platform::File> f =
      fs.open(listPath, platform::OpenMode::Read, platform::Share::DenyNone);
  if (!f)
    return;
  std::string text;
  char block[kBlock];
  long got;
  while (text.size() < kMaxAreaList && (got = f->read(block, sizeof block)) > 0)
    text.append(block, size_t(got));
  f->close();
  // Paths are compared without case and without trailing separators, so "c:\msg\" and "C:\MSG" are
  // the same area.
  auto key = [](std::string p) {
    while (!p.empty() && (p.back() == '\\' || p.back() == '/'))
      p.pop_back();
    return upper(p);
  };
  const std::string want = key(area.path);
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos)
      end = text.size();
    std::string l = text.substr(at, end - at);
    at = end + 1;
    if (!l.empty() && l.back() == '\r')
      l.pop_back();
    const AreaLine a = parseAreaLine(l);
    if (a.path.empty() || key(a.path) != want)
      continue;
    // The first line with the path decides. When the list can't be read or has no such line, the
    // area keeps the attributes it came with.
    area.netMail = a.netMail;
    area.noPrivate = a.noPrivate;
    area.privateOnly = a.privateOnly;
    area.readOnly = a.readOnly;
    return;
  }
}

// Must run for each caller before he enters net mail: prepare() relies on the rights and
// changeCredit() on the account set here.
void NetMail::setCaller(Logon &logon, const core::Settings &settings) {
  const uint16_t p = permissionsOf(logon.authList);
  rights.dx = p & kDx;
  rights.fileAttach = p & kFileAttach;
  rights.fileRequest = p & kFileRequest;
  account.recordNumber = logon.recordNumber;
  // A pointer into the logon, not a copy: changeCredit() writes through it, so the logon must
  // outlive its use here.
  account.session = &logon.record;
  account.shared = !settings.LR.empty();
  // The shared directory comes first, then the home directory, and the current directory when
  // neither is set.
  account.directory = account.shared                     ? settings.LR
                      : !services_.homeDirectory.empty() ? services_.homeDirectory
                                                         : services_.fs().currentDirectory();
}

// --- the destination ---

NetMail::NetMail(Caller &caller, core::Services &services, core::ActivityLog *log)
    : caller_(caller), services_(services), log_(log) {}

// Returns the status of the printing, not an error for the list. askDestination() passes it on
// with chosen still false, so a bad list ends the question without a destination. A missing list
// is told to the caller but not logged.
int NetMail::tell(NodeList::Result r) {
  const char *note = nullptr;
  std::string text;
  switch (r) {
  case NodeList::Result::Ok:
    return STATUS_OK;
  case NodeList::Result::Missing:
    text = "\r[NODELIST.BBS] file is missing, must obtain!";
    break;
  case NodeList::Result::Damaged:
    text = "\r[NODELIST.BBS] is damaged, the sysop must replace it!\r";
    note = "ERROR: NODELIST.BBS is damaged";
    break;
  case NodeList::Result::TooLarge:
    text = "\r[NODELIST.BBS] is too large to search, the sysop must replace it!\r";
    note = "ERROR: NODELIST.BBS is too large";
    break;
  }
  if (note && log_)
    log_->write(note);
  return caller_.print(text);
}

int NetMail::askDestination(MessageHeader &h, bool &chosen) {
  chosen = false;
  // Gives back the credit of an earlier destination before a new one can be charged, so that
  // asking again never costs two.
  notStored(); // a destination paid for and never used
  for (;;) {
    std::string answer;
    if (!caller_.takeStacked(answer, kAnswerLength))
      if (int st =
              caller_.ask("\r[^(L^)]ookup NET/NODE numbers.\r$NET/NODE: ", answer, kAnswerLength))
        return st;
    Caller::normalise(answer);
    // An empty answer gives up: the status is STATUS_OK and chosen stays false, so the caller of
    // this method must test both.
    if (answer.empty())
      return STATUS_OK;
    if (answer == "L") {
      NodeList::Result list = NodeList::Result::Ok;
      if (int st = lookup(list))
        return st;
      if (list != NodeList::Result::Ok)
        return tell(list);
      continue;
    }
    const std::optional<NetAddress> address = parseAddress(answer);
    bool accepted = false;
    NodeList::Result list = NodeList::Result::Ok;
    if (!address) {
      if (int st =
              caller_.print("\r$NET/NODE [" + literal(answer) + "] is not in the node list.\r"))
        return st;
    } else if (int st = confirm(*address, accepted, list)) {
      return st;
    }
    if (list != NodeList::Result::Ok)
      return tell(list);
    // An unknown address, a "no" to the confirmation and a lack of credit all arrive here with
    // accepted false, and the question is asked again.
    if (accepted) {
      h.destNet = address->net;
      h.destNode = address->node;
      chosen = true;
      return STATUS_OK;
    }
  }
}

int NetMail::lookup(NodeList::Result &list) {
  if (int st = caller_.print("$Text to search for: "))
    return st;
  std::string text;
  if (int st = readText(caller_, text, kSearchLength))
    return st;
  text = upper(text);
  int st = STATUS_OK, count = 0;
  NodeList nodes(services_.fs(), services_.homePath("NODELIST.BBS"));
  // The callback leaves its status in st and returns false to end the scan, which then reports Ok;
  // list therefore tells only of the file and st only of the caller. An empty search text is found
  // in every line and lists them all.
  list = nodes.scan([&](const std::string &line) {
    if (upper(line).find(text) == std::string::npos)
      return true;
    if ((st = caller_.write("\r" + line)))
      return false;
    // Counts the matches shown, not the lines read, so the pause comes after a screen's worth of
    // output.
    if (++count % kLinesPerPause == 0 && (st = caller_.more()))
      return false;
    return true;
  });
  // Stopping the listing is no reason to leave the message: the caller returns to the NET/NODE
  // question.
  if (st == STATUS_STOPPED)
    st = STATUS_OK;
  if (st == STATUS_OK && count > 0)
    st = caller_.newLine();
  return st;
}

int NetMail::confirm(NetAddress address, bool &accepted, NodeList::Result &list) {
  accepted = false;
  std::string line;
  NodeList nodes(services_.fs(), services_.homePath("NODELIST.BBS"));
  list = nodes.find(address, line);
  // The state of the list goes back through its own parameter for askDestination() to report;
  // accepted stays false.
  if (list != NodeList::Result::Ok)
    return STATUS_OK;
  if (line.empty())
    return caller_.print("\r$NET/NODE [" + std::to_string(address.net) + "/" +
                         std::to_string(address.node) + "] is not in the node list.\r");
  if (int st = caller_.write("\r" + line + "\r"))
    return st;
  std::string answer;
  if (!caller_.takeStacked(answer, 1))
    if (int st = caller_.ask("$Is this the correct destination? %[[y/n]%] ", answer, 1))
      return st;
  Caller::normalise(answer);
  if (answer.empty() || answer[0] != 'Y')
    return STATUS_OK;
  const int ownNet = schedule ? schedule->ownNet() : 0;
  // Mail within the own net is free. Without a schedule the own net counts as 0, so a destination
  // in any other net costs a credit.
  if (address.net == ownNet) {
    accepted = true;
    return STATUS_OK;
  }
  if (takeCredit()) {
    // Marks the payment so that notStored() can return it.
    charged_ = true;
    accepted = true;
    return STATUS_OK;
  }
  return caller_.print("Sorry, you don't have enough [credit] to send to that destination.\r");
}

// --- the credit ---

bool NetMail::takeCredit() {
  return changeCredit(-1);
}

// The mark is cleared after the refund, so calling this again, or with nothing charged, changes
// nothing.
void NetMail::notStored() {
  if (charged_)
    changeCredit(+1);
  charged_ = false;
}

// Moves one unit between the credit and the sent count: credit 3 and sent 7 become 2 and 8 with
// -1, and 3 and 7 again with +1. False means that nothing was charged, also when there is no
// record number or the user file can't be opened, and confirm() then refuses the destination.
bool NetMail::changeCredit(int by) {
  if (account.recordNumber <= 0)
    return false;
  UserFile users(services_.fs(), services_.clock(), account.directory, account.shared);
  if (!users.open())
    return false;
  bool changed = false;
  uint16_t credit = 0, sent = 0;
  const bool written = users.change(account.recordNumber, [&](UserRecord &r) {
    credit = r.word(UserRecord::kNetCredit);
    sent = r.word(UserRecord::kNetSent);
    if (by < 0) {
      if (credit == 0)
        return; // nothing to take: the record goes back as it was
      --credit;
      ++sent;
    } else {
      // The fields are 16-bit words: the credit stops at 65535 and the sent count at 0, where one
      // more step would wrap round.
      if (credit < 0xffff)
        ++credit;
      if (sent > 0)
        --sent;
    }
    r.setWord(UserRecord::kNetCredit, credit);
    r.setWord(UserRecord::kNetSent, sent);
    changed = true;
  });
  users.close();
  if (!written || !changed)
    return false;
  // The session's copy takes the values just written to the file and is not counted down by
  // itself, so it also picks up a change made there by someone else. It is left alone when the
  // write failed.
  if (account.session) {
    account.session->setWord(UserRecord::kNetCredit, credit);
    account.session->setWord(UserRecord::kNetSent, sent);
  }
  return true;
}

int NetMail::prepare(MessageHeader &h, std::vector<std::string> &lines) {
  std::vector<std::string> refused;
  // The checked lines replace the caller's before any notice is printed, so a refused control line
  // is already disarmed if printing ends early.
  lines = checkControlLines(lines, rights, refused);
  for (const std::string &what : refused)
    if (int st = caller_.print("\r" + what + " is not currently authorized.\r"))
      return st;
  // Keeps the low four bits and replaces the high four, so 0x85 becomes 0x25.
  h.flags = uint8_t((h.flags & 0x0f) | kLocal);
  return STATUS_OK;
}

} // namespace host
