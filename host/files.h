// The main menu's file commands: choosing a file section (C), its FILES.BBS (F), new files (I)
// and the search of every section (W), the protocol choice, and the checks before a download
// (D) or an upload (U): the caller's class, the protocol, the name, the time estimate against
// his minutes and the next event. The transfer itself is handed to a FileTransfers the host
// gives; the paths a caller may name are SectionPaths'.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/section_paths.h"
#include "transfer/protocol.h"
#include "transfer/protocol_menu.h"

namespace core {
class Services;
struct Settings;
} // namespace core

namespace host {

class Caller;
class UserRecord;

// What this call moved, for the caller's record: files and kilobytes (FILES.BBS kilobytes).
struct FileTotals {
  int filesDown = 0, kbDown = 0, filesUp = 0, kbUp = 0;
  // Adds them to the record's counters, which stop at their largest value rather than wrap.
  void addTo(UserRecord &record) const;
};

// What the file commands know of the caller, from his user record and class.
struct FilesCaller {
  char level = 'A';
  bool sysop = false;
  std::string permissions;  // the class's two-letter codes ("DN UP CH NL ...")
  std::string previousCall; // the date of his previous call, MM-DD-YY
  std::string uploadPath;   // his class's upload path; empty: the configured one
  bool may(const char *code) const;
};

// The speed a transfer estimate is made at. On a real serial port the line moves no faster
// than its speed; on the built-in modem (a TCP call) the nominal speed says nothing, and the
// rate measured on the line is taken when there is one.
struct TransferSpeed {
  long bps = 19200;     // the connect speed
  bool paced = true;    // a real port holds bytes to bps
  long measuredCps = 0; // characters a second seen on this call; 0: not measured
  // Reads the line's rate afresh for each estimate (it changes during a call); unset, the
  // measuredCps above stands.
  std::function<long()> measure = nullptr;
  long estimateBps() const;
};

// The transfers the file commands start, once everything is checked.
class FileTransfers {
public:
  virtual ~FileTransfers() = default;
  // The result as the engine gives it.
  virtual transfer::TransferResult send(transfer::ProtocolCode code,
                                        const std::vector<OfferedFile> &files) = 0;
  // name: the file asked for (single-file protocols), empty for a batch; received: the names
  // of the files that landed in the directory; taken: after FileProblem, the name the caller's
  // program sent that is already in use there (a batch or an external program names its own).
  virtual transfer::TransferResult receive(transfer::ProtocolCode code,
                                           const std::string &directory, const std::string &name,
                                           std::vector<std::string> &received,
                                           std::string &taken) = 0;
};

class Files {
public:
  static constexpr int kEventMarginMinutes = 31;
  static constexpr int kProtocolTries = 3;

  // sectionName: the session's FILE SECTION line, kept up to date here.
  Files(Caller &caller, core::Services &services, const core::Settings &settings,
        std::string &sectionName, FileTransfers *transfers = nullptr);

  FilesCaller who;
  TransferSpeed speed;
  FileTotals totals; // since the session began; host mode adds them to the record
  // The engine behind D and U; without one a transfer ends as canceled.
  void setTransfers(FileTransfers *transfers) { transfers_ = transfers; }
  // The same, kept for the session's life.
  void setTransfers(std::unique_ptr<FileTransfers> transfers) {
    owned_ = std::move(transfers);
    transfers_ = owned_.get();
  }

  // The section a caller starts in (his last one, or the first of the list).
  void enterSection(const std::string &directory, const std::string &name);
  // The first section of QKDIR.BBS this caller sees, when its directory exists; otherwise the
  // section stays the current directory.
  void enterFirstSection();
  // The current section's name as QKDIR.BBS gives it now; a section the list no longer holds
  // (or a directory the caller named) keeps the name it had.
  void refreshSectionName();
  int changeSection();
  int listFilesBbs();
  // L: every entry of the section's directory, two a line, and the space left.
  int listDirectory();
  int newOrSearch(bool newFiles);
  // The protocol the caller picks; none when he gives up (empty answer, three wrong ones).
  int selectProtocol(std::optional<transfer::ProtocolCode> &code);
  int download();
  int upload();
  // T: a text file of the section the caller names, shown with paging; its display codes that
  // would include or run another file are not acted on.
  int type();

  const std::string &sectionDirectory() const { return sectionDir_; }
  SectionPaths &paths() { return paths_; }

private:
  std::string home(const std::string &name) const;
  std::string readText(const std::string &name);
  void protectControlFiles();
  std::string allowedLetters();
  bool sendsSeveral(transfer::ProtocolCode code) const;
  int describe(const std::string &directory, const std::vector<std::string> &received);
  int estimate(const std::vector<OfferedFile> &files, bool &refused);
  int readyNotice(const char *word);
  int searchSection(const std::string &dir, bool newFiles, int cutoff, const std::string &keyword,
                    const std::string &pattern, int &lines, int &found);

  Caller &caller_;
  core::Services &services_;
  const core::Settings &settings_;
  std::string &sectionName_;
  FileTransfers *transfers_;
  std::unique_ptr<FileTransfers> owned_;
  transfer::ProtocolTable table_;
  SectionPaths paths_;
  std::string sectionDir_; // empty: the program's current directory
};

} // namespace host
