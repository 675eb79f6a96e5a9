// The file commands. Texts are marked up (names and paths go in as literals); every step
// returns the caller's status, and a refusal ends the command with STATUS_OK after its message.
#include "host/files.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "core/services.h"
#include "core/settings.h"
#include "host/area_list.h"
#include "host/caller.h"
#include "host/files_bbs.h"
#include "host/shared_append.h"
#include "host/user_record.h"
#include "transfer/received_names.h"
#include "transfer/transfer_log.h"

namespace host {
namespace {

using transfer::ProtocolCode;

// The names T refuses without a word: the program's own refused names (the password, user and
// message files, the logs, the questionnaire answers), the settings, keyed files and their
// indexes, batch files, dot files and names that start with "-".
bool typeRefused(const std::string &name) {
  // The tests below compare byte for byte with upper-case text, so the name has to arrive in upper
  // case. Empty names are refused first, which also makes reading name[0] meaningful.
  if (name.empty() || name[0] == '.' || name[0] == '-')
    return true;
  if (transfer::isRefusedName(name) || name == "QK.CNF")
    return true;
  // The length test must come before the compare: for "AB" the start 2 - 4 would wrap to a huge
  // position and compare would throw std::out_of_range.
  for (const char *ext : {".CTL", ".IDX", ".NDX", ".BAT"})
    if (name.size() >= 4 && name.compare(name.size() - 4, 4, ext) == 0)
      return true;
  return false;
}

constexpr const char *kTooClose = "\rSorry.  Too close to a scheduled event for transfer[!]\r";
constexpr const char *kCannotFind = "\rCannot [find] requested file(s) in current directory.\r";
constexpr const char *kCanceled = "\rFile transmission [canceled].\r";
constexpr const char *kReadyNotice =
    " ready, you have [40] seconds to begin.  Press %[[Ctrl-X]%] to abort.\r";

// The cast to unsigned char is needed because toupper is undefined for negative values, which
// characters above 127 become where char is signed.
std::string upper(std::string s) {
  for (char &c : s)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Only blanks are cut, not tabs or line ends. For "  AB " b is 2 and the last non-blank is at 3,
// so two characters are kept; a string of blanks alone gives an empty one.
std::string trim(const std::string &s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos)
    return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// A first word that would reach outside the section is no file of it.
bool hasPathPart(const std::string &word) {
  // Two dots are refused wherever they stand, so "A..B" is turned away along with "../B".
  return word.find_first_of("/\\:") != std::string::npos || word.find("..") != std::string::npos;
}

// The names of a download: blanks and semicolons separate them, as in a transfer's file list.
std::vector<std::string> nameList(const std::string &typed) {
  std::vector<std::string> out;
  std::string cur;
  // The added blank closes the last name, which would otherwise stay in cur and be lost. "A.ZIP;
  // B.ZIP" gives two names; the empty one between the semicolon and the blank is dropped.
  for (char c : typed + ' ') {
    if (c != ' ' && c != ';') {
      cur += c;
    } else if (!cur.empty()) {
      out.push_back(cur);
      cur.clear();
    }
  }
  return out;
}

std::vector<std::string> bareNamesOf(const core::Settings &settings) {
  // These names go to paths_ once, in the constructor, so an external entry added to the settings
  // later is not among them. Each entry in use gives two names, one for each direction: a batCode
  // of "ab" gives ABTX and ABRX.
  std::vector<std::string> out{"CISB"};
  for (const core::ExternalProtocol &e : settings.E)
    if (e.used()) {
      out.push_back(upper(e.batCode + "TX"));
      out.push_back(upper(e.batCode + "RX"));
    }
  return out;
}

std::string minutesText(long seconds) {
  // Minutes are not split into hours: 3725 seconds come out as "62:05".
  char buf[32];
  std::snprintf(buf, sizeof buf, "%ld:%02ld", seconds / 60, seconds % 60);
  return buf;
}

// One directory entry in the listing's columns: marker, name (13), size (8), then date and
// time. The name loses control characters (a name on disk may hold any byte).
struct ListingEntry {
  std::string head, date, time;
};
ListingEntry listingEntry(const platform::FileInfo &f) {
  const bool isDir = f.attrib & platform::kDirectory;
  // The name is cut or padded to exactly 13 characters, because the size follows it without any
  // separator.
  std::string name = storedText(f.name, 13);
  name.resize(13, ' ');
  // A directory keeps these eight blanks in place of a size, so the date stays in its column.
  char size[24] = "        ";
  if (!isDir)
    std::snprintf(size, sizeof size, "%8llu", static_cast<unsigned long long>(f.size));
  char date[24], time[16];
  // A DOS date packs the day in bits 0 to 4, the month in bits 5 to 8 and the years since 1980
  // above them. 7908 is 15 * 512 + 7 * 32 + 4 and prints as " 7-04-95".
  std::snprintf(date, sizeof date, "%2d-%02d-%2d", (f.dosDate >> 5) & 15, f.dosDate & 31,
                (f.dosDate >> 9) + 80);
  // The hour is in the top five bits and the minute in the next six; the seconds in the low five
  // bits are not shown.
  std::snprintf(time, sizeof time, "%3d:%02d", f.dosTime >> 11, (f.dosTime >> 5) & 63);
  return {std::string(isDir ? "\\" : " ") + name + size, date, time};
}

} // namespace

void FileTotals::addTo(UserRecord &record) const {
  auto add = [&](size_t offset, int n) {
    // The sum is made in a long and held at 65535, so a full 16-bit counter stays full instead of
    // starting again near zero: 65000 and 1000 more give 65535. A negative count adds nothing.
    const long sum = long(record.word(offset)) + std::max(0, n);
    record.setWord(offset, uint16_t(std::min(sum, 65535L)));
  };
  add(UserRecord::kFilesDown, filesDown);
  add(UserRecord::kKbDown, kbDown);
  add(UserRecord::kFilesUp, filesUp);
  add(UserRecord::kKbUp, kbUp);
}

bool FilesCaller::may(const char *code) const {
  // The stored permissions may be in either case, but the code has to be given in upper case.
  const std::string perms = upper(permissions);
  return perms.find(code) != std::string::npos;
}

long TransferSpeed::estimateBps() const {
  if (paced || measuredCps <= 0)
    return bps;
  // Ten bits a character on the wire; never below the connect speed.
  return std::max(bps, measuredCps * 10);
}

// transfers may be null. D and U then still go through their questions and checks, and end with
// the canceled message where the transfer would start.
Files::Files(Caller &caller, core::Services &services, const core::Settings &settings,
             std::string &sectionName, FileTransfers *transfers)
    : caller_(caller), services_(services), settings_(settings), sectionName_(sectionName),
      transfers_(transfers), table_(settings), paths_(services.fs(), bareNamesOf(settings)) {}

// The control files are looked up again before every look into a section: the settings are
// rewritten as a new file when they change, so yesterday's identity says nothing.
void Files::protectControlFiles() {
  // The old entries go first, so the list holds just the identities found now. download and type
  // call this right before they ask paths_ for files, and a new user of paths_.downloads has to do
  // the same.
  paths_.clearProtected();
  for (const char *own : {"QK.CNF", "USER.CTL", "USER.IDX", "QKPASSWD.BBS", "MESSAGE.CTL",
                          "USER_MSG.CTL", "QKDOOR.DAT", "QK.LOG"})
    paths_.protect(home(own));
}

std::string Files::home(const std::string &name) const {
  return services_.homePath(name);
}

// A file that cannot be opened gives an empty text, so callers of this method cannot tell a
// missing list from an empty one. Reading stops once the text has reached 1 MiB, and a longer file
// is cut there, perhaps in the middle of a line.
std::string Files::readText(const std::string &name) {
  std::string text;
  auto file = services_.fs().open(name, platform::OpenMode::Read);
  if (!file)
    return text;
  char buf[4096];
  long n;
  while ((n = file->read(buf, sizeof buf)) > 0 && text.size() < (1u << 20))
    text.append(buf, size_t(n));
  file->close();
  return text;
}

// --- C ---

void Files::enterSection(const std::string &directory, const std::string &name) {
  // The section is kept in two places that have to move together: sectionDir_, which the commands
  // look at first, and the current directory, which they fall back on while sectionDir_ is empty.
  sectionDir_ = directory;
  services_.fs().changeDirectory(directory);
  sectionName_ = name;
}

void Files::enterFirstSection() {
  // Cleared first, so that a caller who sees no area, or whose first area has no directory, starts
  // without a section. Just the first visible area is tried; the later ones are not searched for a
  // usable directory.
  sectionDir_.clear();
  for (const Area &a : visibleAreas(readText(home("QKDIR.BBS")), who.level, who.sysop)) {
    if (services_.fs().isDirectory(a.line.path))
      enterSection(a.line.path, areaName(a));
    return;
  }
}

void Files::refreshSectionName() {
  if (sectionDir_.empty())
    return;
  // A section entered by typing its path may match no visible area. The loop then runs out and the
  // name stays the path that changeSection gave it.
  for (const Area &a : visibleAreas(readText(home("QKDIR.BBS")), who.level, who.sysop))
    if (upper(a.line.path) == upper(sectionDir_)) {
      sectionName_ = areaName(a);
      return;
    }
}

int Files::changeSection() {
  if (int st = caller_.print("$\rCurrent Area: [" + literal(sectionName_) + "]\r"))
    return st;
  // The list is read once and serves both the display and the choice, so a number cannot change
  // its meaning between the two when QKDIR.BBS is edited meanwhile.
  const std::vector<Area> areas = visibleAreas(readText(home("QKDIR.BBS")), who.level, who.sysop);
  for (const Area &a : areas) {
    const bool current = !sectionDir_.empty() && upper(a.line.path) == upper(sectionDir_);
    char number[16];
    std::snprintf(number, sizeof number, "%3d", a.number);
    if (int st = caller_.print(std::string("$") + (current ? "*" : " ") + "[" + number + "]  " +
                               literal(a.line.description) + "\r"))
      return st;
  }
  std::string answer;
  if (!areas.empty()) {
    // An answer the caller has already typed ahead is used without the question; he is asked only
    // when there is none.
    if (!caller_.takeStacked(answer, 5))
      if (int st = caller_.ask("$Enter desired [area] number: ", answer, 5))
        return st;
  }
  // An empty answer or one without a leading number gives 0, which leads on to the directory
  // question below for callers with CH. So does an empty area list, where nothing was asked.
  const int chosen = std::atoi(trim(answer).c_str());
  if (chosen > 0) {
    for (const Area &a : areas) {
      if (a.number != chosen)
        continue;
      // An area whose directory is missing ends the command without a message, and the current
      // section stays as it was.
      if (!services_.fs().isDirectory(a.line.path))
        return STATUS_OK;
      sectionDir_ = a.line.path;
      services_.fs().changeDirectory(sectionDir_);
      sectionName_ = areaName(a);
      return caller_.print("$\r^\"[" + literal(sectionName_) + "]^\" selected.\r");
    }
    // A number outside the caller's visible areas ends here in silence, so an area hidden from him
    // looks the same as one that does not exist.
    return STATUS_OK;
  }
  if (!who.may("CH"))
    return STATUS_OK;
  std::string dir;
  if (int st = caller_.ask("$\rEnter new directory name: ", dir, 60, 0, true))
    return st;
  dir = trim(dir);
  if (dir.empty())
    return STATUS_OK;
  if (!services_.fs().isDirectory(dir)) {
    if (int st = caller_.print("\rSorry cannot find that directory[!]\r"))
      return st;
    caller_.pressReturn();
    return caller_.status;
  }
  // The typed path doubles as the section's name until refreshSectionName finds a visible area
  // with the same path.
  sectionDir_ = dir;
  services_.fs().changeDirectory(dir);
  sectionName_ = dir;
  return caller_.print("$\r^\"[" + literal(sectionName_) + "]^\" selected.\r");
}

// --- F ---

int Files::listFilesBbs() {
  if (int st = caller_.write("\r\r"))
    return st;
  const std::string dir = sectionDir_.empty() ? services_.fs().currentDirectory() : sectionDir_;
  const std::string path = dir + "/FILES.BBS";
  if (!services_.fs().exists(path)) {
    if (int st = caller_.print("$\rCannot find file: [" + literal(path) + "]\r\r"))
      return st;
  } else {
    // Lines callers left must not include another file or act as a variable line.
    const bool wasRestricted = caller_.restricted;
    caller_.restricted = true;
    const int st = caller_.showFile(path, 2, true);
    // The old value is put back before the status is looked at, so an early return cannot leave
    // the caller restricted, and a caller who was restricted before stays so.
    caller_.restricted = wasRestricted;
    if (st && st != STATUS_STOPPED)
      return st;
  }
  // A listing the caller stopped counts as finished. The status is set back so that the stop does
  // not end the newLine and pressReturn steps or travel on to the command's caller.
  caller_.status = STATUS_OK;
  if (int st = caller_.newLine())
    return st;
  caller_.pressReturn();
  return caller_.status;
}

// --- the protocol ---

std::string Files::allowedLetters() {
  // PROTOCOL.BBS's first line, when it begins with ";", names the letters offered; read here,
  // so that a stacked answer, which skips showing the file, meets the same list.
  const std::string text = readText(home("PROTOCOL.BBS"));
  // The leading ";" stays in the result, as it does in the built-in list below, so selectProtocol
  // has to exclude that character itself before it searches.
  if (!text.empty() && text[0] == ';')
    return upper(text.substr(0, text.find_first_of("\r\n")));
  std::string letters = ";XYBSM1TW";
  for (const core::ExternalProtocol &e : settings_.E)
    if (e.used())
      letters += char(std::toupper(static_cast<unsigned char>(e.menuChar)));
  return letters;
}

int Files::selectProtocol(std::optional<ProtocolCode> &code) {
  // An empty code together with STATUS_OK means that nothing was chosen: the answer was empty or
  // the tries ran out. Both callers test the code as well as the status.
  code.reset();
  for (int tries = 0; tries < kProtocolTries; ++tries) {
    std::string answer;
    // A stacked answer skips the menu and the prompt. A wrong one uses up a try, and the next
    // round shows the menu once no stacked answer is left.
    if (!caller_.takeStacked(answer, 30)) {
      const std::string menuFile = home("PROTOCOL.BBS");
      if (services_.fs().exists(menuFile)) {
        const int st = caller_.showFile(menuFile, 0, true);
        if (st && st != STATUS_STOPPED)
          return st;
        caller_.status = STATUS_OK;
      }
      if (int st = caller_.print("\rSelect a protocol: "))
        return st;
      // Without PROTOCOL.BBS the menu is built from the protocol table, taking the lines meant for
      // the host whose text begins with a blank.
      if (!services_.fs().exists(menuFile)) {
        for (const transfer::ProtocolLine &l : table_.lines())
          if (l.shownIn(transfer::MenuPlace::Host) && !l.text.empty() && l.text[0] == ' ')
            if (int st = caller_.print("\r   " + l.text))
              return st;
        if (int st = caller_.print("         [:] "))
          return st;
      }
      if (int st = caller_.readLine(answer, 30))
        return st;
    }
    Caller::normalise(answer);
    if (answer.empty())
      return STATUS_OK;
    // Just the first character decides, so a whole word works as well as its initial.
    const char letter = answer[0];
    const std::string allowed = allowedLetters();
    if (letter != ';' && allowed.find(letter) != std::string::npos) {
      // A letter must be both offered and known to the table. One that PROTOCOL.BBS names but
      // codeForKey does not know is answered as invalid.
      if (auto c = table_.codeForKey(letter)) {
        code = c;
        return STATUS_OK;
      }
    }
    if (int st = caller_.print("\rInvalid protocol selection.\r"))
      return st;
  }
  return STATUS_OK;
}

// Decides in download whether wildcards are announced and whether a longer list is cut to one
// file. The built-in batch protocols are listed here; an external entry says so itself with a "Y"
// in batch.
bool Files::sendsSeveral(ProtocolCode code) const {
  switch (code) {
  case ProtocolCode::Telink:
  case ProtocolCode::Telink1k:
  case ProtocolCode::Kermit:
  case ProtocolCode::YmodemBatch:
  case ProtocolCode::Zmodem:
  case ProtocolCode::Sealink:
  case ProtocolCode::CisB:
  case ProtocolCode::Megalink:
    return true;
  default:
    break;
  }
  const core::ExternalProtocol *e = table_.external(code);
  return e && (e->batch == 'Y' || e->batch == 'y');
}

// The estimate line, and whether the caller's minutes or the next event refuse the transfer.
int Files::estimate(const std::vector<OfferedFile> &files, bool &refused) {
  refused = false;
  int64_t bytes = 0;
  long blocks = 0;
  for (const OfferedFile &f : files) {
    bytes += int64_t(f.info.size);
    blocks += transfer::estimateBlocks(int64_t(f.info.size));
  }
  // Measured anew for each estimate when a measuring function is set; otherwise the value already
  // in measuredCps is used.
  if (speed.measure)
    speed.measuredCps = speed.measure();
  const long seconds = transfer::estimateSeconds(bytes, speed.estimateBps());
  char line[160];
  std::snprintf(
      line, sizeof line, "$\r[%d] file(s).  [%lld] bytes.  [%ld] blocks.  [%s] estimated time.",
      int(files.size()), static_cast<long long>(bytes), blocks, minutesText(seconds).c_str());
  if (int st = caller_.print(line))
    return st;
  // Rounded up to whole minutes: 60 seconds count as 1 and 61 as 2.
  const long minutes = (seconds + 59) / 60;
  if (caller_.minutesLeft() < minutes) {
    // The refusal travels in its own flag because the status only tells how the printing went.
    // download has to test both, or it would send after the message.
    refused = true;
    return caller_.print("\rSorry.  You don't have enough time[!]\r");
  }
  // Twice the estimated time must be left before the event: a transfer of 10 minutes is refused
  // with 19 minutes to go and allowed with 20.
  if (caller_.minutesToEvent() < 2 * minutes) {
    refused = true;
    return caller_.print(kTooClose);
  }
  return STATUS_OK;
}

// What the caller typed is dropped before he is told to start his program, never after: a
// program that starts at once answers straight away, and that answer is the transfer's.
int Files::readyNotice(const char *word) {
  caller_.purgeInput();
  if (int st = caller_.print(std::string("$\r[") + word + "]" + kReadyNotice))
    return st;
  return caller_.handOver();
}

// --- D ---

int Files::download() {
  if (!who.may("DN")) {
    caller_.handleStatus(STATUS_NOT_AUTHORIZED);
    return caller_.status;
  }
  if (int st = caller_.print("$\rDownloading from ^\"[" + literal(sectionName_) + "]^\"\r"))
    return st;
  std::optional<ProtocolCode> code;
  if (int st = selectProtocol(code))
    return st;
  if (!code)
    return STATUS_OK;
  // Tested before the size is known. It is also the only event test a two-way entry meets, since
  // that branch never reaches estimate.
  if (caller_.minutesToEvent() < kEventMarginMinutes)
    return caller_.print(kTooClose);
  const core::ExternalProtocol *external = table_.external(*code);
  if (external && (external->twoWay == 'Y' || external->twoWay == 'y')) {
    // A two-way entry names its own files.
    caller_.pollKeys();
    if (!transfers_ || transfers_->send(*code, {}) == transfer::TransferResult::Canceled)
      return caller_.print(kCanceled);
    return STATUS_OK;
  }
  std::string name;
  if (!caller_.takeStacked(name, 62)) {
    if (sendsSeveral(*code))
      if (int st = caller_.print("\rThe use of [wildcards] is [okay]."))
        return st;
    if (int st = caller_.ask("$\rEnter filename: ", name, 62, 0, true))
      return st;
  }
  name = cleanName(trim(name));
  if (name.empty())
    return STATUS_OK;
  const std::string dir = sectionDir_.empty() ? services_.fs().currentDirectory() : sectionDir_;
  protectControlFiles();
  std::vector<OfferedFile> files;
  // Patterns may overlap: "A*.ZIP *1.ZIP" finds A1.ZIP twice. Files are compared by identity
  // rather than name, so each is sent and counted once, in the order the patterns were typed.
  for (const std::string &part : nameList(name))
    for (OfferedFile &f : paths_.downloads(dir, part))
      if (std::none_of(files.begin(), files.end(),
                       [&](const OfferedFile &o) { return o.info.sameFileAs(f.info); }))
        files.push_back(std::move(f));
  // A protocol for single files keeps the first match instead of refusing the request.
  if (!sendsSeveral(*code) && files.size() > 1)
    files.resize(1);
  if (files.empty())
    return caller_.print(kCannotFind);
  bool refused = false;
  if (int st = estimate(files, refused))
    return st;
  if (refused)
    return STATUS_OK;
  if (int st = readyNotice("TRANSMIT"))
    return st;
  if (!transfers_)
    return caller_.print(kCanceled);
  const transfer::TransferResult r = transfers_->send(*code, files);
  if (r == transfer::TransferResult::Canceled)
    return caller_.print(kCanceled);
  if (r == transfer::TransferResult::FileProblem)
    return caller_.print(kCannotFind);
  // The totals grow only here, after a canceled transfer or a file problem has already returned,
  // and they count the whole list that was offered.
  for (const OfferedFile &f : files) {
    ++totals.filesDown;
    totals.kbDown += filesKilobytes(f.info.size);
  }
  return STATUS_OK;
}

// --- U ---

int Files::upload() {
  if (!who.may("UP")) {
    caller_.handleStatus(STATUS_NOT_AUTHORIZED);
    return caller_.status;
  }
  std::optional<ProtocolCode> code;
  if (int st = selectProtocol(code))
    return st;
  if (!code)
    return STATUS_OK;
  if (caller_.minutesToEvent() < kEventMarginMinutes)
    return caller_.print(kTooClose);
  // The caller's own upload path goes before the one in the settings. The section's directory is
  // not consulted by name; the last resort is the current directory, which entering a section
  // changes.
  const std::string upDir = !who.uploadPath.empty() ? who.uploadPath
                            : !settings_.UP.empty() ? settings_.UP
                                                    : services_.fs().currentDirectory();
  const core::ExternalProtocol *external = table_.external(*code);
  if (external && (external->twoWay == 'Y' || external->twoWay == 'y')) {
    caller_.pollKeys();
    std::vector<std::string> received;
    std::string taken;
    if (!transfers_ || transfers_->receive(*code, upDir, "", received, taken) ==
                           transfer::TransferResult::Canceled)
      return caller_.print(kCanceled);
    return describe(upDir, received);
  }
  std::string name;
  // These protocols need a name from the caller; the others bring the names with the files, and
  // name stays empty for them. Kermit is asked for one here although sendsSeveral lets it send a
  // batch.
  const bool asksName = external || *code == ProtocolCode::Kermit ||
                        *code == ProtocolCode::Xmodem || *code == ProtocolCode::Wxmodem ||
                        *code == ProtocolCode::Ymodem;
  while (asksName) {
    if (int st = caller_.ask("$\rEnter filename: ", name, 12, 0, true))
      return st;
    name = cleanName(trim(name));
    const UploadName verdict = paths_.checkUpload(name);
    if (verdict == UploadName::Empty)
      return STATUS_OK;
    if (verdict == UploadName::Wildcard)
      return caller_.print("\rThe selected protocol [cannot] be used for batch uploads.\r");
    // A link is turned away even when nothing exists behind it, since it occupies the name all the
    // same. This is only the early answer: the name can still be taken before the transfer starts,
    // and receive then reports FileProblem.
    if (verdict == UploadName::Ok && !services_.fs().exists(upDir + "/" + name) &&
        !services_.fs().isLink(upDir + "/" + name))
      break;
    // A name the program keeps as its own is answered as one in use: nothing tells the caller
    // which names the system holds.
    if (int st = caller_.print("\rThat file already exists[!]  Please use a different name.\r"))
      return st;
    name.clear();
  }
  if (int st = readyNotice("RECEIVE"))
    return st;
  if (!transfers_)
    return caller_.print(kCanceled);
  // received comes back with the names that landed whole, which are the ones to describe; taken
  // holds a name that was already in use, if there was one.
  std::vector<std::string> received;
  std::string taken;
  const transfer::TransferResult r = transfers_->receive(*code, upDir, name, received, taken);
  if (r == transfer::TransferResult::Canceled)
    return caller_.print(kCanceled);
  // The name his program sent: a batch names its own files, and so may an external program,
  // whatever was typed.
  if (r == transfer::TransferResult::FileProblem)
    return caller_.print("\rThe file [" + literal(storedText(taken.empty() ? name : taken, 64)) +
                         "] already exists[!]\r");
  return describe(upDir, received);
}

// The descriptions of the files received, appended to the upload directory's FILES.BBS.
int Files::describe(const std::string &directory, const std::vector<std::string> &received) {
  const std::string listPath = directory + "/FILES.BBS";
  if (int st = caller_.print(
          "\r\r\r$  [Filename]  |    "
          "[Description]\r$------------+-----------------------------------------------------|\r"))
    return st;
  for (const std::string &name : received) {
    platform::FileInfo info;
    // A file that has gone since the transfer, or is not a regular one, is passed over without a
    // question and is not counted.
    if (!services_.fs().stat(directory + "/" + name, info) || !info.regular)
      continue;
    std::string description;
    // An empty description is asked for again. Apart from a real answer, only a status from
    // printing or reading ends the loop, and it ends the command too.
    while (description.empty()) {
      char label[32];
      std::snprintf(label, sizeof label, "%-12s|", name.c_str());
      // Read as typed: a description keeps its case.
      if (int st = caller_.print("$" + literal(label)))
        return st;
      const bool wasStacking = caller_.stacking;
      caller_.stacking = false; // the blanks of a description do not split it into answers
      const int st = caller_.readLine(description, 53);
      caller_.stacking = wasStacking;
      if (st)
        return st;
      // Trimmed after the cleaning, so that a line of nothing but blanks counts as empty and is
      // asked again.
      description = trim(storedText(description, 53));
    }
    // Another node may be adding its own lines: each goes in whole, under the file's lock.
    if (!appendShared(services_, listPath,
                      filesLine(name, info.size, services_.dateString(), description)))
      services_.reportAccess(listPath);
    // Counted even when the list line could not be written, because the file itself has arrived.
    ++totals.filesUp;
    totals.kbUp += filesKilobytes(info.size);
  }
  return STATUS_OK;
}

// --- T ---

int Files::type() {
  std::string name;
  if (!caller_.takeStacked(name, 12))
    if (int st = caller_.ask("$\rEnter filename: ", name, 12, 0, true))
      return st;
  name = cleanName(trim(name));
  if (name.empty() || typeRefused(name))
    return STATUS_OK; // the program's own files are refused without a word
  const std::string dir = sectionDir_.empty() ? services_.fs().currentDirectory() : sectionDir_;
  std::vector<OfferedFile> found;
  protectControlFiles();
  // T shows a single file, so a name with wildcards is not looked up at all and gets the same
  // answer as a missing file.
  if (name.find_first_of("*?") == std::string::npos)
    found = paths_.downloads(dir, name);
  if (found.empty())
    return caller_.print("$\rCannot find file: [" + literal(name) + "]\r\r");
  const bool wasRestricted = caller_.restricted;
  caller_.restricted = true;
  // The path shown is the one paths_ returned after its checks, not one put together from what was
  // typed.
  const int st = caller_.showFile(found.front().path, 0, true);
  caller_.restricted = wasRestricted;
  if (st && st != STATUS_STOPPED)
    return st;
  caller_.status = STATUS_OK;
  caller_.pressReturn();
  return caller_.status;
}

// --- L ---

int Files::listDirectory() {
  const std::string dir = sectionDir_.empty() ? services_.fs().currentDirectory() : sectionDir_;
  const std::string path = storedText(dir, 60);
  // Character 196 is the horizontal line of the DOS character set; callers without ANSI get plain
  // hyphens. The rule is as long as the path shown above it.
  const std::string rule(path.size(), caller_.ansi ? char(196) : '-');
  if (int st = caller_.print("$\r" + literal(path) + "\r" + literal(rule) + "\r"))
    return st;
  int column = 0, lines = 0;
  for (const platform::FileInfo &f : services_.fs().find(dir + "/*.*", true)) {
    if (f.name == "." || f.name == "..")
      continue;
    const ListingEntry e = listingEntry(f);
    // Entries stand two to a row: the left one is followed by blanks, the right one by the line
    // end.
    const char *after = column == 0 ? "   " : "\r";
    if (int st = caller_.print("$" + literal(e.head) + " &[" + e.date + "]" + e.time + after))
      return st;
    // column flips between 0 and 1, and a row counts only when its right half is done, so the
    // pause comes after 22 rows, or 44 entries.
    column ^= 1;
    if (column == 0 && ++lines >= 22) {
      lines = 0;
      if (int st = caller_.more())
        return st;
    }
  }
  char free[64];
  // An odd number of entries leaves the last row open, and the extra line end closes it before the
  // total.
  std::snprintf(free, sizeof free, "$%sBytes Free: [%lld]\r", column ? "\r" : "",
                static_cast<long long>(services_.fs().freeSpace(dir)));
  if (int st = caller_.print(free))
    return st;
  caller_.pressReturn();
  return caller_.status;
}

// --- I and W ---

int Files::newOrSearch(bool newFiles) {
  int cutoff = 0;
  std::string text;
  bool byName = false;
  if (newFiles) {
    std::string typed;
    if (int st = caller_.ask("$\rLIST NEW FILES.\r\rThe cutoff date will default to " +
                                 literal(who.previousCall) +
                                 ".\rEnter the desired cutoff date, [^(MM-DD-YY^)]: ",
                             typed, 10))
      return st;
    typed = trim(typed);
    // A date that is no date falls back to the default, as an empty answer does.
    std::optional<int> date = cutoffDate(typed);
    // When the previous call gives no date either, the cutoff becomes 0.
    if (!date)
      date = cutoffDate(who.previousCall);
    cutoff = date.value_or(0);
  } else {
    std::string kind;
    for (;;) {
      if (int st = caller_.ask("$\rTYPE OF SEARCH?  ^[[K^]]eyword or ^[[F^]]ilename: ", kind, 1))
        return st;
      if (kind.empty())
        return STATUS_OK;
      // Any other letter repeats the question; only an empty answer leaves the command.
      if (kind[0] == 'K' || kind[0] == 'F')
        break;
    }
    byName = kind[0] == 'F';
    if (int st = caller_.ask(
            byName ? "$Use of [wildcards] is [okay].\rEnter filename: " : "$Enter [text]: ", text,
            20))
      return st;
    // searchSection joins a filename pattern to the section's directory, so separators in it could
    // lead to another one. They become blanks: "A/B" is searched as "A B".
    for (char &c : text)
      if (c == '/' || c == ':' || c == '\\')
        c = ' ';
    text = trim(text);
    if (text.empty())
      return STATUS_OK;
  }
  int lines = 0, found = 0, st = STATUS_OK;
  for (const Area &a : visibleAreas(readText(home("QKDIR.BBS")), who.level, who.sysop)) {
    if (!services_.fs().isDirectory(a.line.path))
      continue;
    if ((st = caller_.print("$\rSearching ^\"[" + literal(areaName(a)) + "]^\"\r")))
      break;
    // The heading takes two rows. lines runs on from section to section, so the pauses fit the
    // screen and not the single section.
    lines += 2;
    // The typed text goes in as keyword or as pattern, never both, and a non-empty pattern is what
    // makes searchSection look at the disk instead of FILES.BBS.
    if ((st = searchSection(a.line.path, newFiles, cutoff, byName ? "" : text, byName ? text : "",
                            lines, found)))
      break;
  }
  // A search the caller stopped still reports how many files it had found; any other status ends
  // the command at once.
  if (st && st != STATUS_STOPPED)
    return st;
  caller_.status = STATUS_OK;
  if ((st = caller_.print("$[" + std::to_string(found) + "] files found.\r")))
    return st;
  caller_.pressReturn();
  return caller_.status;
}

// One section's finds. Found lines lose their control characters: a line stored before
// descriptions were cleaned must not act on this caller's terminal.
int Files::searchSection(const std::string &dir, bool newFiles, int cutoff,
                         const std::string &keyword, const std::string &pattern, int &lines,
                         int &found) {
  auto show = [&](const std::string &text) {
    std::string out = "  " + storedText(text, 78);
    // The indent of 2 and a text of 78 characters fill 80 columns, so such a line gets no line end
    // of its own; one of 77 does.
    if (out.size() - 2 < 78)
      out += "\r";
    if (int st = caller_.write(out))
      return st;
    ++found;
    if (++lines >= 20) {
      lines = 0;
      // The answer to the pause goes back as the status, so a caller who stops there ends the
      // whole search.
      return caller_.more();
    }
    return int(STATUS_OK);
  };
  // A name search reads the directory itself, so it also finds files that have no line in
  // FILES.BBS.
  if (!pattern.empty()) {
    for (const platform::FileInfo &f : services_.fs().find(dir + "/" + pattern, true)) {
      if (f.name == "." || f.name == "..")
        continue;
      const ListingEntry e = listingEntry(f);
      if (int st = show(e.head + " " + e.date + e.time))
        return st;
    }
    return STATUS_OK;
  }
  const std::string text = readText(dir + "/FILES.BBS");
  // Both sides are compared in upper case, and the whole line is searched, so a keyword may match
  // the file's name as well as its description.
  const std::string key = upper(keyword);
  size_t at = 0;
  while (at < text.size()) {
    // A last line without a line end runs to the end of the text; at then lies one past the size
    // and the loop ends.
    size_t end = text.find('\n', at);
    if (end == std::string::npos)
      end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    // A line that begins with a blank or tab names no file, so neither kind of search shows it.
    if (line.empty() || line[0] == ' ' || line[0] == '\t')
      continue;
    if (newFiles) {
      // The name ends at the first blank or after 12 characters, whichever comes first. In a line
      // without a blank, find gives npos and the 12 applies.
      const std::string word = line.substr(0, std::min(line.find(' '), size_t(12)));
      if (hasPathPart(word))
        continue;
      platform::FileInfo info;
      // The date compared is the file's own on disk, not the one written in its line. A file
      // listed but gone is left out, and one dated on the cutoff day itself is shown.
      if (!services_.fs().stat(dir + "/" + word, info) || dosDateKey(info.dosDate) < cutoff)
        continue;
    } else if (upper(line).find(key) == std::string::npos) {
      continue;
    }
    if (int st = show(line))
      return st;
  }
  return STATUS_OK;
}

} // namespace host
