// Reading walks the area's headers from the current number in the read direction, skipping
// deleted ones, those the reader may not see and those that fail a thread filter. The
// last-read number is the caller's and is kept here while the session's user records are
// elsewhere; scanning leaves it alone.
#include "host/messages.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "host/caller.h"
#include "host/markup.h"
#include "host/message_editor.h"
#include "host/net_mail.h"
#include "host/user_record.h"
#include "platform/clock.h"
#include "platform/dos_fs.h"

namespace host {

namespace {

constexpr const char *kWeekdays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
// A dot is shown for every tenth message that the thread filters pass over.
constexpr int kSkippedMark = 10;

std::string upper(std::string s) {
  for (char &c : s)
    c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
// An empty name matches nothing, not even another empty one, so a header without an addressee
// belongs to no one.
bool sameName(const std::string &a, const std::string &b) {
  return !a.empty() && upper(a) == upper(b);
}
std::string num(long n) {
  return std::to_string(n);
}
bool parseNumber(const std::string &text, long &n) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  n = std::strtol(text.c_str(), nullptr, 10);
  return true;
}

// The lines of a text for quoting (a message's or a file's), as much as a message could quote.
bool readLines(platform::DosFs &fs, const std::string &path, std::vector<std::string> &text) {
  std::unique_ptr<platform::File> f = fs.open(path, platform::OpenMode::Read);
  if (!f)
    return false;
  std::string bytes;
  char block[4096];
  long got;
  // The size is tested after each read, so whole blocks are kept: with full blocks the third
  // brings 12288 bytes, past the limit of 11200. A long text may thus end in the middle of a line.
  while ((got = f->read(block, sizeof block)) > 0 && bytes.size() < 70 * 160)
    bytes.append(block, size_t(got));
  f->close();
  for (size_t at = 0; at < bytes.size();) {
    size_t nl = bytes.find('\n', at);
    if (nl == std::string::npos)
      nl = bytes.size();
    std::string line = bytes.substr(at, nl - at);
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    text.push_back(line);
    at = nl + 1;
  }
  return true;
}

} // namespace

Messages::Messages(Caller &caller, platform::DosFs &fs, platform::Clock &clock, bool shared)
    : caller_(caller), fs_(fs), clock_(clock), base_(fs, clock, shared) {}

// Takes the name from the third line of the file, looking at its first 512 bytes only. "Sysop"
// stands in when the file does not open, holds fewer than two LFs or has an empty third line.
std::string readSysopName(platform::DosFs &fs, const std::string &path) {
  std::string name = "Sysop";
  std::unique_ptr<platform::File> f = fs.open(path, platform::OpenMode::Read);
  if (!f)
    return name;
  char block[512];
  const long got = f->read(block, sizeof block);
  f->close();
  std::string text(block, size_t(std::max(got, 0L)));
  size_t at = 0;
  for (int skip = 0; skip < 2; ++skip) {
    at = text.find('\n', at);
    if (at == std::string::npos)
      return name;
    ++at;
  }
  std::string third = text.substr(at, text.find_first_of("\r\n", at) - at);
  return third.empty() ? name : third.substr(0, 30);
}

// Clears what belonged to the last caller. reader goes back to its defaults apart from the name,
// so the permissions have to be set after this call.
void Messages::newCaller(const std::string &name) {
  reader = MessageReader{};
  reader.name = name;
  lastRead = 0;
  topic = phrase = address = "";
  reverse = false;
}

std::string Messages::stamp(MessageHeader &h) {
  const platform::WallTime t = clock_.wallTime();
  char date[16], time[8];
  std::snprintf(date, sizeof date, "%02d-%02d-%02d", t.month % 100, t.day % 100, t.year % 100);
  std::snprintf(time, sizeof time, "%02d:%02d", t.hour % 100, t.minute % 100);
  h.date = date;
  h.time = time;
  h.weekday = uint8_t(t.weekday % 7);
  return date;
}

// base_ holds one area at a time, and every header read, store or delete goes to the one opened
// last. Code that changes area must therefore open it again before it uses base_.
bool Messages::openArea(const MessageArea &a) {
  MessageHeader now;
  stamp(now);
  return base_.open(a.path, now.date, now.time);
}

bool Messages::toReader(const MessageHeader &h) const {
  return sameName(h.to, reader.name) || (reader.sysop && sameName(h.to, "SYSOP"));
}

// A deleted message is hidden even from the sysop. The rest are open to all unless private; the
// sysop sees private ones too, and otherwise only sender and addressee do.
bool Messages::visible(const MessageHeader &h) const {
  if (h.deleted)
    return false;
  if (h.kind != MessageHeader::kPrivate || reader.sysop)
    return true;
  const bool sender = sameName(h.from, reader.name);
  if (area.netMail && (h.destNet != 0 || h.destNode != 0))
    return sender; // net mail on its way out: its sender's alone
  return sender || sameName(h.to, reader.name);
}

// The sysop and readers with mayKill may delete whatever they can see. Sender and addressee may
// delete ordinary and private messages, so a no-kill or recurring one stays out of their reach.
bool Messages::mayDelete(const MessageHeader &h) const {
  if (h.deleted || !visible(h))
    return false;
  if (reader.sysop || reader.mayKill)
    return true;
  const bool own = sameName(h.from, reader.name) || sameName(h.to, reader.name);
  return own && (h.kind == MessageHeader::kOrdinary || h.kind == MessageHeader::kPrivate);
}

// Every filter that is set must match; address may match either name. topic and address must
// already be in capitals, since only the header's side is converted here. The phrase comes last
// because it needs the text file.
bool Messages::passes(long number, const MessageHeader &h) {
  if (!topic.empty() && upper(h.subject).find(topic) == std::string::npos)
    return false;
  if (!address.empty() && upper(h.from).find(address) == std::string::npos &&
      upper(h.to).find(address) == std::string::npos)
    return false;
  return phrase.empty() || base_.findText(number, phrase);
}

// Gives the next number after `from` in the read direction that the reader may see and the filters
// let through, or 0 when there is none. A 0 also comes back when printing fails, and status alone
// tells the two apart.
long Messages::nextMessage(long from, bool personal, int &status) {
  const long first = base_.base() + 1, last = base_.nextNumber() - 1;
  const long step = reverse ? -1 : 1;
  if (reverse && from < first)
    from = last + 1; // reading backwards from nothing read yet starts at the newest
  int skipped = 0;
  status = STATUS_OK;
  // Clamping to one place outside the range makes the loop end at once when nothing is left: with
  // messages 1 to 5 read forward, from = 5 gives n = 6, and so does from = 900.
  for (long n = std::clamp(from + step, first - 1, last + 1); n >= first && n <= last; n += step) {
    MessageHeader h;
    if (!base_.readHeader(n, h) || !visible(h))
      continue;
    if (personal && (!toReader(h) || (h.flags & 0x0f) != 0))
      continue;
    if (!passes(n, h)) {
      if (++skipped % kSkippedMark == 0 && (status = caller_.print("$[.")))
        return 0;
      continue;
    }
    return n;
  }
  return 0;
}

// Shows the heading, marks the message as received if it is the reader's, then shows the text
// file. The header strings go through literal(), since callers typed them and print() would act on
// markup in them.
int Messages::show(long number, MessageHeader &h, bool continuous) {
  std::string text;
  if (!continuous)
    text += "\r$Msg Base: [" + literal(area.name);
  text += "\r$  Msg No: " + num(number) + ".  " + kWeekdays[h.weekday % 7] + " " + literal(h.date) +
          " " + literal(h.time);
  if (h.kind == MessageHeader::kPrivate)
    text += "$  [(PRIVATE)";
  else if (h.kind == MessageHeader::kNoKill)
    text += "$  [(NO KILL)";
  else if (h.kind == MessageHeader::kRecurring)
    text += "$  [(RECURR)";
  if (h.flags & 0x0f)
    text += "$  [(RECV'D)";
  if ((h.flags >> 4) == 1)
    text += "$  [(MAILED)";
  if (reverse)
    text += "&  [(REVERSE)";
  text += "\r$    From: [" + literal(h.from) + "\r$      To: [" + literal(h.to);
  if (area.netMail && (h.destNet || h.destNode))
    text += "$, at NET/NODE: [" + num(h.destNet) + "]/[" + num(h.destNode);
  text += "\r$ Subject: &[" + literal(h.subject) + "]";
  if (!topic.empty() || !address.empty() || !phrase.empty())
    text +=
        "   $Thrd: &[" + literal(topic) + "];[" + literal(address) + "];[" + literal(phrase) + "]";
  std::vector<long> links;
  if (h.repliesTo)
    links.push_back(h.repliesTo);
  for (uint16_t r : h.replies)
    if (r)
      links.push_back(r);
  if (!links.empty()) {
    text += "\r$ALSO SEE: ";
    for (size_t i = 0; i < links.size(); ++i)
      text += (i ? "$, " : "") + std::string("$[") + num(links[i]);
    text += "$.";
  }
  if (int st = caller_.print(text + "\r"))
    return st;
  // The mark is set after the heading was built, so the first reading does not show RECV'D, and
  // before the text is shown, so breaking off the text still counts as received. Net mail bound
  // for another node is not marked.
  if (toReader(h) && (h.flags & 0x0f) == 0 && !(area.netMail && (h.destNet || h.destNode))) {
    h.flags |= 1;
    base_.writeHeader(number, h);
  }
  const bool wasRestricted = caller_.restricted;
  caller_.restricted = true;
  const int st = caller_.showFile(base_.textPath(number), caller_.ansi ? 7 : 8, false);
  caller_.restricted = wasRestricted;
  return st;
}

int Messages::read(int type, bool reset) {
  if (!reader.mayRead) {
    caller_.handleStatus(STATUS_NOT_AUTHORIZED);
    return caller_.status;
  }
  if (reset)
    topic = phrase = address = "";
  if (activity)
    activity("READ MSG");
  if (!openArea(area))
    return caller_.print("\r$Cannot open message base: [" + literal(area.path) + "]\r");
  if (type != kAllJoined)
    if (int st = caller_.print(std::string(type == kScan ? "$\rSearching" : "$\rReading") +
                               "$ ^\"[" + literal(area.name) + "]^\"\r"))
      return st;
  return type == kScan ? scan() : readLoop(type, false);
}

int Messages::personalMail() {
  if (!reader.mayRead || !openArea(area))
    return STATUS_OK;
  return readLoop(kNormal, true);
}

// Each turn gets one answer, typed ahead or asked for, and acts on it. current is the message
// shown last, to which Again, Kill and Reply apply; lastRead is the reader's pointer. A continuous
// walk treats an empty or unknown answer as Enter and goes on to the next message.
int Messages::readLoop(int type, bool personal) {
  const bool allAreas = type == kAllJoined;
  const bool wasNonStop = caller_.nonStop;
  // In ordinary reading the start is raised to base(), so the next step lands on the area's first
  // message for a reader who has read nothing: base 100 and lastRead 0 lead to 101.
  long current = personal || allAreas ? lastRead : std::max(lastRead, long(base_.base()));
  bool continuous = personal || allAreas;
  // The walks over personal mail and new messages show their first message unasked; an area
  // with nothing for him shows nothing.
  bool advance = continuous;
  int st = STATUS_OK;
  // A number that is 0, unreadable or hidden is passed over in silence. lastRead moves only up and
  // only in forward reading: with lastRead 10, going back to 7 leaves it at 10.
  auto readAt = [&](long n) {
    MessageHeader h;
    if (n == 0 || !base_.readHeader(n, h) || !visible(h))
      return int(STATUS_OK);
    current = n;
    if (!reverse && n > lastRead)
      lastRead = n;
    return show(n, h, continuous);
  };
  for (;;) {
    caller_.pollKeys();
    std::string answer;
    if (continuous && caller_.continuousReading == false && !personal && !allAreas)
      continuous = false; // Ctrl-C ended it
    if (advance) {
      // No question is asked this once: answer stays empty, becomes '\r' below and brings up the
      // first message.
      advance = false;
    } else if (continuous) {
      if (!caller_.takeStacked(answer, 5))
        st = caller_.ask("\r[^(K^)]ill [^(N^)]onstop [^(A^)]gain [^(E^)]nter [^(R^)]eply "
                         "[^(Q^)]uit %[[Enter]%] next: ",
                         answer, 5);
    } else if (!caller_.takeStacked(answer, 5)) {
      std::string prompt = "\rMessages available are [#" + num(base_.base() + 1) + "] to [" +
                           num(base_.nextNumber() - 1) + "].  You last read [#" + num(lastRead) +
                           "].";
      const bool entry = !area.readOnly;
      if (caller_.ansi)
        prompt += std::string("\r[C]heck [K]ill [N]onstop ") + (entry ? "[E]nter [R]eply " : "") +
                  "[S]can [T]hread [Q]uit Msg[#]";
      else
        prompt += std::string("\r(C)heck (K)ill (N)onstop ") + (entry ? "(E)nter (R)eply " : "") +
                  "\r(S)can  (Q)uit (T)hread  Msg(#)";
      prompt += allAreas ? " ^ Ne^([x]^)t Area" : " ^ Msg Area^([+],[-]^)";
      st = caller_.ask(prompt + ": ", answer, 5);
    }
    if (st)
      break;
    Caller::normalise(answer);
    long n = 0;
    const char c = answer.empty() ? '\r' : answer[0];
    if (parseNumber(answer, n)) {
      st = readAt(n);
    } else if (c == 'Q') {
      // Q and X both leave the loop, but in a walk over the joined areas only Q sets quitWalk_,
      // which tells an end to the whole walk from a move to the next area.
      quitWalk_ = allAreas;
      st = STATUS_STOPPED;
      break;
    } else if (c == 'X' && allAreas) {
      break;
    } else if ((c == '+' || c == '-') && type == kNormal && !personal) {
      if (stepArea(c == '+' ? 1 : -1)) {
        // base_ and lastRead must already be those of the new area when stepArea() returns true,
        // because the start is worked out from both.
        current = std::max(lastRead, long(base_.base()));
        st = caller_.print("$\rReading$ ^\"[" + literal(area.name) + "]^\"\r");
      }
    } else if (c == 'A' || c == 'G') {
      st = readAt(current);
    } else if (c == 'C') {
      st = yourMail();
    } else if (c == 'E' || c == 'R') {
      st = area.readOnly ? caller_.print("\r$[Read-Only] Message Area[!]\r")
           : c == 'E'    ? enter(false)
                         : reply(current);
      openArea(area);
    } else if (c == 'K') {
      st = killOne(current);
    } else if (c == 'N') {
      continuous = true;
      caller_.continuousReading = true;
      caller_.nonStop = true;
      st = readAt(nextMessage(current, personal, st));
    } else if (c == 'S') {
      st = scan();
    } else if (c == 'T' && !continuous) {
      st = threadMenu(current);
    } else if (c == '\r' || continuous) {
      const long next = nextMessage(current, personal, st);
      if (st == STATUS_OK) {
        // When the messages run out, the walks over personal mail and joined areas end, while a
        // Nonstop run falls back to the full prompt. At that prompt a next of 0 goes to readAt(),
        // which shows nothing.
        if (next == 0 && (continuous || personal)) {
          if (personal || allAreas)
            break;
          continuous = false;
          caller_.continuousReading = false;
          caller_.nonStop = wasNonStop;
        } else {
          st = readAt(next);
        }
      }
    }
    // A stop while a message or list is shown only leads back to the prompt; a stop at the prompt
    // itself leaves the loop above and is turned into STATUS_OK on return.
    if (st == STATUS_STOPPED)
      st = STATUS_OK;
    if (st)
      break;
  }
  caller_.continuousReading = false;
  caller_.nonStop = wasNonStop;
  savePointer();
  return st == STATUS_STOPPED ? STATUS_OK : st;
}

int Messages::threadMenu(long current) {
  auto shown = [](const std::string &s) { return s.empty() ? std::string("&None$") : literal(s); };
  if (int st = caller_.print("$\rCurrent topical thread: [" + shown(topic) +
                             "]\rCurrent textual thread: [" + shown(phrase) +
                             "]\rCurrent address thread: [" + shown(address) +
                             "]\rCurrent read direction: [" +
                             (reverse ? std::string("Reverse") : std::string("&Forward$")) +
                             "]\r[1] Topic  [2] Clear topic  [3] Phrase  [4] Clear phrase  "
                             "[5] Address  [6] Clear address  [7] Reverse  [Q] Quit\r"))
    return st;
  std::string answer;
  if (!caller_.takeStacked(answer, 1))
    if (int st = caller_.ask("$Enter thread option: ", answer, 1))
      return st;
  MessageHeader h;
  const bool have = base_.readHeader(current, h) && visible(h);
  auto askThread = [&](const char *what, std::string &thread, std::string preload, int len) {
    if (int st = caller_.print("\rPress ^[[Esc]^] to define a new topic, or ^[[Enter]^] to "
                               "retain the old topic.\r" +
                               std::string(what) + ":~ " + preload))
      return st;
    if (int st = readText(caller_, preload, len, preload.size()))
      return st;
    // Capitals are what passes() compares with. An emptied answer clears the thread.
    thread = upper(preload);
    return int(STATUS_OK);
  };
  switch (answer.empty() ? ' ' : answer[0]) {
  case '1':
    return askThread("Topic thread", topic, have ? h.subject : topic, 30);
  case '3':
    return askThread("Textual thread", phrase, phrase, 62);
  case '5':
    return askThread("Address thread", address,
                     have ? (sameName(h.from, reader.name) ? h.to : h.from) : address, 30);
  case '2':
    topic.clear();
    break;
  case '4':
    phrase.clear();
    break;
  case '6':
    address.clear();
    break;
  case '7':
    reverse = !reverse;
    break;
  default:
    break;
  }
  return STATUS_OK;
}

// Lists by number every message that the reader can see and that he sent or got, read or not. It
// walks the headers itself, so the thread filters and the read direction play no part.
int Messages::yourMail() {
  if (int st = caller_.print("$\rYour mail: "))
    return st;
  for (long n = base_.base() + 1; n < base_.nextNumber(); ++n) {
    MessageHeader h;
    if (!base_.readHeader(n, h) || !visible(h))
      continue;
    const bool mine = sameName(h.from, reader.name);
    if (!mine && !sameName(h.to, reader.name))
      continue;
    std::string item = mine ? "&[%[" + num(n) + "%]]" : "$" + num(n);
    if (caller_.column() > 70)
      item = "\r           " + item;
    if (int st = caller_.print(item + "  "))
      return st;
  }
  return caller_.print("$\r\rMessage Nos. enclosed within %[%] are from you.\r");
}

int Messages::scan() {
  std::string answer;
  if (!caller_.takeStacked(answer, 5))
    if (int st = caller_.ask("$\rEnter starting msg[#]: ", answer, 5))
      return st;
  long from = 0;
  if (!parseNumber(answer, from))
    return STATUS_OK;
  const bool wasReverse = reverse;
  // A scan runs forward whatever direction is set, and the direction is put back after the loop on
  // every outcome.
  reverse = false;
  int st = STATUS_OK;
  // nextMessage() steps before it looks, so from - 1 makes the typed number itself the first
  // candidate: 12 is passed as 11, and 12 is looked at first.
  for (long n = nextMessage(from - 1, false, st); n != 0 && st == STATUS_OK;
       n = nextMessage(n, false, st)) {
    MessageHeader h;
    base_.readHeader(n, h);
    highestSeen = std::max(highestSeen, n);
    st = caller_.print("\r$  Msg No: " + num(n) + "\r$    From: [" + literal(h.from) +
                       "\r$      To: [" + literal(h.to) + "\r$ Subject: &[" + literal(h.subject) +
                       "]\r");
  }
  reverse = wasReverse;
  savePointer();
  return st;
}

// A missing message, or one the reader may not delete, is passed over without a word and gives
// STATUS_OK, so the questions in kill() go on.
int Messages::killOne(long number) {
  MessageHeader h;
  if (!base_.readHeader(number, h) || !mayDelete(h))
    return STATUS_OK;
  if (!base_.remove(number))
    return STATUS_OK;
  return caller_.print("$\rMessage [#" + num(number) + "] deleted.\r");
}

int Messages::kill() {
  if (!openArea(area))
    return STATUS_OK;
  if (int st = caller_.print("$\rKilling messages in ^\"[" + literal(area.name) + "]^\"."))
    return st;
  for (;;) {
    std::string answer;
    if (!caller_.takeStacked(answer, 5))
      if (int st = caller_.ask("$\rEnter [Q^)]uit or Msg[#]: ", answer, 5))
        return st;
    Caller::normalise(answer);
    long n = 0;
    if (!parseNumber(answer, n))
      return STATUS_OK;
    if (int st = killOne(n))
      return st;
  }
}

// Works out what the reader may choose, asks for a net-mail destination where needed and runs the
// editor. An entry given up returns STATUS_OK like a finished one, so callers have to look at
// saved.
int Messages::compose(MessageHeader &h, bool isReply, bool &saved,
                      std::vector<std::string> &lines) {
  MessageEditor::Choices choices;
  choices.privateArea = area.privateOnly;
  choices.mayPrivate = reader.mayPrivate && !area.noPrivate;
  choices.mayRecurring = reader.sysop && area.netMail;
  choices.noKillDefault = noKillDefault;
  choices.quotesFiles = reader.sysop && bool(sectionFile);
  MessageEditor editor(caller_, choices, [this](long n, std::vector<std::string> &text) {
    MessageHeader q;
    // The quoted number counts in the area that is open now, and visible() keeps a reader from
    // quoting a message he could not read.
    return base_.readHeader(n, q) && visible(q) && readLines(fs_, base_.textPath(n), text);
  });
  saved = false;
  if (area.netMail && netMail) {
    bool chosen = false;
    const int st = netMail->askDestination(h, chosen);
    if (st || !chosen)
      return st == STATUS_STOPPED ? STATUS_OK : st;
  }
  editor.quoteFile = [this](const std::string &name, std::vector<std::string> &text) {
    const std::optional<std::string> path = sectionFile ? sectionFile(name) : std::nullopt;
    return path && readLines(fs_, *path, text);
  };
  stamp(h);
  h.from = reader.name;
  const int st = editor.run(h, lines, isReply, saved);
  if (!saved && netMail)
    netMail->notStored();
  return st == STATUS_STOPPED ? STATUS_OK : st;
}

int Messages::store(MessageHeader &h, const std::vector<std::string> &lines, long &number) {
  if (!area.netMail && h.to == "SYSOP" && !sysopName.empty())
    h.to = sysopName;
  std::vector<std::string> text = lines;
  // number is left alone when prepare() fails; reply() passes in 0 and tests for a number above 0,
  // so it links nothing then.
  if (area.netMail && netMail)
    if (int st = netMail->prepare(h, text)) {
      netMail->notStored();
      return st;
    }
  number = base_.store(h, text);
  if (netMail)
    number > 0 ? netMail->stored() : netMail->notStored();
  // kAreaFull is negative too, so it must be tested before the general case.
  if (number == MessageBase::kAreaFull)
    return caller_.print("\r$This message area is full[!]  Ask the sysop to make room.\r");
  if (number < 0)
    return caller_.print("\rERROR: cannot create message file.\r");
  return caller_.print("$\rStoring message [#" + num(number) + "]...\r");
}

// Mail to the sysop is open even to a reader without mayEnter and goes to sysopArea. area is
// switched for the time of the entry, and both area and base_ are returned to the previous one at
// the end.
int Messages::enter(bool toSysop) {
  if (!reader.mayEnter && !toSysop)
    return caller_.print("\rMESSAGE ENTRY is not currently authorized.\r");
  const MessageArea previous = area;
  if (toSysop)
    area = sysopArea;
  int st = STATUS_OK;
  if (!openArea(area)) {
    area = previous;
    return caller_.print("\r$Cannot open message base: [" + literal(area.path) + "]\r");
  }
  MessageHeader h;
  std::string to;
  if (toSysop) {
    st = caller_.print("$\rPRIVATE SYSOP MAIL ENTRY.\r$    From: [" + literal(reader.name) +
                       "\r$      To: [" + literal(sysopName) + "]\r");
    to = sysopName;
  } else {
    st = caller_.print("$\rMessage entry in ^\"[" + literal(area.name) + "]^\".\r$    From: [" +
                       literal(reader.name) + "\r$      To: ");
    if (st == STATUS_OK)
      st = readText(caller_, to, 30);
    to = properCase(to);
    if (upper(to) == "SYSOP")
      to = "SYSOP";
  }
  if (st == STATUS_OK && !to.empty()) {
    h.to = to;
    std::vector<std::string> lines;
    bool saved = false;
    st = compose(h, false, saved, lines);
    // Set after the editor has run, since askKind() may have chosen another kind.
    if (toSysop)
      h.kind = MessageHeader::kPrivate;
    long number = 0;
    if (st == STATUS_OK && saved)
      st = store(h, lines, number);
  }
  area = previous;
  openArea(area);
  return st;
}

int Messages::reply(long number) {
  if (!reader.mayEnter)
    return caller_.print("\rMESSAGE ENTRY is not currently authorized.\r");
  MessageHeader answered;
  if (!base_.readHeader(number, answered) || !visible(answered))
    return STATUS_OK;
  if (int st =
          caller_.print("$\rREPLY TO MESSAGE [#" + num(number) + "].\r$    From: [" +
                        literal(reader.name) + "\r$      To: [" + literal(answered.from) + "]\r"))
    return st;
  MessageHeader h;
  h.to = answered.from;
  h.subject = answered.subject;
  std::vector<std::string> lines;
  bool saved = false;
  int st = compose(h, true, saved, lines);
  if (st || !saved)
    return st;
  // The cast loses nothing: message numbers stop at 65280, below the 65535 a uint16_t can hold.
  h.repliesTo = uint16_t(number);
  long stored = 0;
  st = store(h, lines, stored);
  // The header is read afresh after the entry, because another node may have changed it while the
  // reply was typed, and writing the old copy would undo that.
  if (stored > 0 && base_.readHeader(number, answered)) {
    // The answered message lists the reply in its first free place (three at most).
    auto free = std::find(answered.replies.begin(), answered.replies.end(), 0);
    // With all three places taken a fourth reply gets no link here, though its own repliesTo still
    // names the message.
    if (free != answered.replies.end()) {
      *free = uint16_t(stored);
      base_.writeHeader(number, answered);
    }
  }
  return st;
}

} // namespace host
