// External protocols: an entry E0..E9 runs its batch file (ZMRX.BAT, ...) as a child program with
// the line on its standard input and output, receives and two-way runs inside the work
// directory QK$WORK$, and afterwards the files are totalled, logged and moved out (a name that
// is already there goes to DUPS). Also CIS "B", the Zmodem auto-start, and the ready batch files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "transfer/protocol.h"
#include "transfer/protocol_menu.h"
#include "transfer/received_names.h"

namespace child {
class Child;
}
namespace core {
class ActivityLog;
class Services;
struct ExternalProtocol;
struct ProgramState;
struct Settings;
} // namespace core
namespace screen {
class Screen;
}

namespace transfer {

class Transfer;

// What a batch file is run with. text: the command line as DOS would have it ("%s%s %d %ld "
// with the file pattern, upper-cased); program and args: what actually runs, the file
// pattern as separate arguments that no shell reads again.
struct ExternalCommand {
  std::string text;
  std::string program; // the batch file's path, or the bare BAT name when it is not at home
  std::vector<std::string> args;
};

// "ZMODEM RX: ", "BIMODEM RXBI: ".
std::string externalLabel(const std::string &name, const std::string &direction, bool twoWay);
// The three CR LF lines of TWOWAY.BBS.
std::string twoWayText(const std::string &first, const std::string &upload,
                       const std::string &download);

// One counted line of a bidirectional program's log: 'R', 'S' or '?', the name, the bytes.
struct BiLogEntry {
  char direction = '?';
  std::string name;
  long bytes = 0;
};
std::optional<BiLogEntry> parseBiLogLine(const std::string &line);

// Puts the ready batch files into the home directory when they are not there yet (first start):
// Zmodem through lrzsz's sz/rz, Kermit through gkermit, Ymodem-G sending through sb. There is
// no YGRX.BAT: lrzsz has no Ymodem-G receiver. Returns the names written.
std::vector<std::string> installBatchFiles(core::Services &services);

class ExternalProtocols {
public:
  ExternalProtocols(core::Services &services, const core::Settings &settings,
                    core::ProgramState &state, screen::Screen &screen, core::ActivityLog &log,
                    Transfer &transfer, child::Child &child);

  // Direction "TX" or "RX", the file pattern, code M..V.
  TransferResult runExternal(const std::string &direction, const std::string &spec,
                             ProtocolCode code);
  // Host mode's send: the entry gets exactly these paths (already checked, real Linux paths),
  // each one argument, never a pattern the program would expand again.
  TransferResult runExternalFiles(const std::vector<std::string> &paths, ProtocolCode code);
  // CIS "B": CISB PORT n SPEED n and the file pattern, post-processed as a send.
  TransferResult runCisB(const std::string &direction, const std::string &spec);
  // "rz\r**" + CAN came in: the entry whose menu character is Z receives "*.*" into the
  // download directory.
  void zmodemAutoStart();

  // /V:E: entries marked overlay run through the door runner, with the program gone meanwhile.
  bool overlayAllowed = false;
  // The overlay run being handed to the door runner, as three lines of at most 80 characters
  // for QKDOOR.DAT (mode, start and label; the directory received into; the file
  // pattern); empty when no run is being handed over.
  const std::vector<std::string> &overlayLines() const { return overlay_; }
  // After the restart: the run the door runner made is post-processed as if it had just ended
  // (logged, received files moved out of the work directory, which is then removed). Lines
  // that are not an overlay run do nothing.
  void finishOverlay(const std::vector<std::string> &lines);

  // The command of an entry (exposed for its table of cases).
  ExternalCommand command(const core::ExternalProtocol &entry, const std::string &direction,
                          const std::string &spec);
  // The last command run.
  ExternalCommand last;

private:
  core::Services &services_;
  const core::Settings &settings_;
  core::ProgramState &state_;
  screen::Screen &screen_;
  core::ActivityLog &log_;
  Transfer &transfer_;
  child::Child &child_;
  ProtocolTable table_;
  std::vector<std::string> overlay_;
  // Noted by the auto-start before it changes into the download directory.
  std::optional<ReceivedNames> names_;
  // The paths runExternalFiles gives, in place of the expanded pattern.
  std::optional<std::vector<std::string>> given_;

  enum Mode { kSend = 0, kReceive = 1, kTwoWay = 2 };
  struct Listed {
    std::string name; // as the current directory knows it
    int64_t size = 0;
  };
  std::vector<std::string> specArgs(const std::string &spec);
  std::vector<Listed> expand(const std::string &spec);
  // status: the program's exit status; anything but 0 is a failed transfer, and what it
  // received is kept apart in PARTIAL, never passed off as complete.
  void postProcess(Mode mode, const std::string &label, std::string spec, int32_t start,
                   const std::string &target, const ReceivedNames &names, int status);
  void logLine(const std::string &text);
};

} // namespace transfer
