// External protocol runs. The file pattern reaches the batch file as separate arguments (a
// name that exists is one argument even with blanks or semicolons in it; a name that begins
// with "-" is given as "./-..." so that no program takes it for an option), and the received
// files are moved out of QK$WORK$ even when the clock makes the run's rating unbelievable, so
// that nothing received is ever left behind. A program that ends with a non-zero exit status
// has failed: the run is shown and logged as failed and what it received goes to PARTIAL.
// A received file whose name the program would run or read as its own is deleted, not moved.
#include "transfer/external.h"

#include "platform/line.h"
#include "serial/serial_port.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "child/child.h"
#include "core/activity_log.h"
#include "core/program_state.h"
#include "core/services.h"
#include "core/settings.h"
#include "core/text.h"
#include "platform/dos_fs.h"
#include "platform/line.h"
#include "screen/screen.h"
#include "serial/serial_port.h"
#include "transfer/transfer.h"
#include "transfer/transfer_log.h"

namespace transfer {

namespace {

constexpr const char *kWork = "QK$WORK$";
constexpr const char *kPartial = "PARTIAL";
constexpr const char *kTwoWayFile = "TWOWAY.BBS";
constexpr int64_t kMaxRating = 199;

using core::upper;

std::vector<std::string> words(const std::string &spec) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : spec) {
    if (c == ' ' || c == ';') {
      if (!cur.empty())
        out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty())
    out.push_back(cur);
  return out;
}

std::string directoryPart(const std::string &name) {
  size_t at = name.find_last_of("\\/:");
  return at == std::string::npos ? std::string() : name.substr(0, at + 1);
}

std::string lastPart(const std::string &name) {
  size_t at = name.find_last_of("\\:/");
  return at == std::string::npos ? name : name.substr(at + 1);
}

std::string safeArgument(const std::string &name) {
  return !name.empty() && name[0] == '-' ? "./" + name : name;
}

bool plainFile(const platform::FileInfo &info) {
  return (info.attrib & (platform::kDirectory | platform::kHidden | platform::kSystem)) == 0;
}

// The command as one shell line, every word quoted, for the door runner to run.
std::string shellLine(const ExternalCommand &cmd) {
  auto quoted = [](const std::string &word) {
    std::string out = "'";
    for (char c : word)
      out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
  };
  std::string line = quoted(cmd.program);
  for (const std::string &a : cmd.args)
    line += " " + quoted(a);
  return line;
}

} // namespace

std::string externalLabel(const std::string &name, const std::string &direction, bool twoWay) {
  return upper(name) + " " + direction + (twoWay ? "BI" : "") + ": ";
}

std::string twoWayText(const std::string &first, const std::string &upload,
                       const std::string &download) {
  return first + "\r\n" + upload + "\r\n" + download + "\\" + kWork + "\r\n";
}

std::optional<BiLogEntry> parseBiLogLine(const std::string &line) {
  if (line.size() <= 45 || line[0] != ' ')
    return std::nullopt;
  BiLogEntry e;
  e.direction = line[11] == 'R' ? 'R' : line[11] == 'S' ? 'S' : '?';
  e.bytes = std::strtol(line.c_str() + 12, nullptr, 10);
  if (e.bytes <= 0)
    return std::nullopt;
  std::string rest = line.substr(12);
  rest.erase(rest.find_last_not_of(" \r\n") + 1);
  size_t at = rest.find_last_of("\\:");
  if (at != std::string::npos) {
    e.name = rest.substr(at + 1);
  } else {
    // No path: the name is the last word after the count.
    size_t sp = rest.find_last_of(' ');
    e.name = sp == std::string::npos ? rest : rest.substr(sp + 1);
  }
  return e;
}

ExternalProtocols::ExternalProtocols(core::Services &services, const core::Settings &settings,
                                     core::ProgramState &state, screen::Screen &screen,
                                     core::ActivityLog &log, Transfer &transfer,
                                     child::Child &child)
    : services_(services), settings_(settings), state_(state), screen_(screen), log_(log),
      transfer_(transfer), child_(child), table_(settings) {}

std::vector<std::string> ExternalProtocols::specArgs(const std::string &spec) {
  platform::DosFs &fs = services_.fs();
  std::vector<std::string> out;
  if (given_) {
    for (const std::string &path : *given_)
      out.push_back(safeArgument(path));
    return out;
  }
  if (spec.find_first_not_of(' ') == std::string::npos)
    return out;
  // A name that exists is one file, whatever it holds.
  if (fs.exists(spec) && !fs.isDirectory(spec)) {
    out.push_back(safeArgument(spec));
    return out;
  }
  // Wildcards are expanded here, as the DOS programs did themselves.
  for (const std::string &part : words(spec)) {
    std::vector<platform::FileInfo> found = fs.find(part);
    bool any = false;
    const std::string dir = directoryPart(part);
    for (const platform::FileInfo &info : found) {
      if (!plainFile(info))
        continue;
      out.push_back(safeArgument(dir + info.name));
      any = true;
    }
    if (!any)
      out.push_back(safeArgument(part));
  }
  return out;
}

ExternalCommand ExternalProtocols::command(const core::ExternalProtocol &entry,
                                           const std::string &direction, const std::string &spec) {
  ExternalCommand cmd;
  const std::string bat = entry.batCode + direction;
  const std::string found = child_.findBatch(bat);
  const std::string prefix = found.empty() ? std::string() : services_.homeDirectory + "\\";
  char head[200];
  std::snprintf(head, sizeof head, "%s%s %d %ld ", prefix.c_str(), bat.c_str(), state_.line.port,
                state_.line.speed);
  cmd.text = head;
  cmd.program = found.empty() ? upper(bat) : found;
  cmd.args = {std::to_string(state_.line.port), std::to_string(state_.line.speed)};
  if (direction == "TX" || (!spec.empty() && spec[0] != '*')) {
    cmd.text += spec;
    for (std::string &a : specArgs(spec))
      cmd.args.push_back(std::move(a));
  }
  cmd.text = upper(cmd.text);
  return cmd;
}

void ExternalProtocols::logLine(const std::string &text) {
  log_.write(text);
}

TransferResult ExternalProtocols::runExternalFiles(const std::vector<std::string> &paths,
                                                   ProtocolCode code) {
  if (paths.empty())
    return TransferResult::Done;
  std::string spec; // for the command's text and the log only
  for (const std::string &path : paths)
    spec += (spec.empty() ? "" : " ") + path;
  given_ = paths;
  const TransferResult r = runExternal("TX", spec, code);
  given_.reset();
  return r;
}

TransferResult ExternalProtocols::runExternal(const std::string &direction, const std::string &spec,
                                              ProtocolCode code) {
  table_ = ProtocolTable(settings_); // the settings may have changed since the last run
  const core::ExternalProtocol *entry = table_.external(code);
  if (!entry || !entry->used())
    return TransferResult::FileProblem;
  const bool twoWay = entry->twoWay == 'Y';
  if (!twoWay && spec.find_first_not_of(' ') == std::string::npos)
    return TransferResult::Done;
  platform::DosFs &fs = services_.fs();
  const std::string noted = fs.currentDirectory();
  const ReceivedNames names = names_ ? *names_ : ReceivedNames(services_, settings_);

  Mode mode = direction == "TX" ? kSend : kReceive;
  std::string bbs;
  if (twoWay) {
    const std::string here = fs.currentDirectory();
    bbs = twoWayText("TERM", settings_.UP.empty() ? here : settings_.UP,
                     settings_.TP.empty() ? here : settings_.TP);
    services_.changeDirectory(settings_.TP);
    mode = kTwoWay;
  }
  last = command(*entry, direction, spec);
  const std::string label = externalLabel(table_.line(code)->label, direction, twoWay);
  const int32_t start = services_.timeOfDay();
  const std::string target = fs.currentDirectory();
  if (mode != kSend) {
    if (!fs.isDirectory(kWork))
      fs.makeDirectory(kWork);
    if (!fs.changeDirectory(kWork)) {
      services_.reportCannot(std::string("create ") + kWork);
      fs.changeDirectory(noted);
      return TransferResult::FileProblem;
    }
    if (twoWay) {
      std::unique_ptr<platform::File> f = fs.create(kTwoWayFile);
      if (f) {
        f->write(bbs.data(), bbs.size());
        f->close();
      }
    }
  }
  int status = child::Child::kNotStarted;
  if (entry->overlay == 'Y' && overlayAllowed && target.size() <= child::kDoorLineMax) {
    // The door runner runs the batch file in the work directory while this program is gone;
    // the program started again finishes the run (finishOverlay). runDoor returns only when
    // the door runner could not be started.
    char head[child::kDoorLineMax + 1];
    std::snprintf(head, sizeof head, "O%d,%ld,%s", int(mode), long(start), label.c_str());
    overlay_ = {head, target, spec.substr(0, child::kDoorLineMax)};
    child_.runDoor(child::kTransfer, shellLine(last));
    overlay_.clear();
  } else {
    status = child_.spawnProgram(child::kTransfer, last.program, last.args,
                                 {platform::ChildIo::Line, false});
  }
  if (status == child::Child::kNotStarted) {
    if (mode != kSend) {
      fs.remove(kTwoWayFile);
      fs.changeDirectory(target);
      fs.removeDirectory(kWork); // only when nothing is in it
    }
    fs.changeDirectory(noted);
    return TransferResult::FileProblem;
  }
  postProcess(mode, label, spec, start, target, names, status);
  fs.changeDirectory(noted);
  return status == 0 ? TransferResult::Done : TransferResult::Canceled;
}

void ExternalProtocols::finishOverlay(const std::vector<std::string> &lines) {
  if (lines.size() < 3 || lines[1].empty())
    return;
  // O<mode>,<start>,<label>
  const std::vector<std::string> head = child::splitFields(lines[0], 3);
  if (head.size() < 3 || head[0].size() != 2 || head[0][0] != 'O')
    return;
  const int mode = head[0][1] - '0';
  const long start = child::decimalField(head[1]);
  if (mode < kSend || mode > kTwoWay || start < 0)
    return;
  const std::string &label = head[2];
  const std::string &target = lines[1];
  platform::DosFs &fs = services_.fs();
  const std::string noted = fs.currentDirectory();
  const ReceivedNames names(services_, settings_);
  if (mode != kSend) {
    const std::string work = target + "/" + kWork;
    if (!fs.isDirectory(work) || !fs.changeDirectory(work))
      return; // nothing left of the run: another program has cleaned up after it
  } else if (!fs.changeDirectory(target)) {
    return;
  }
  // The door runner does not hand the exit status back: the run counts as it looks.
  postProcess(Mode(mode), label, lines[2], int32_t(start), target, names, 0);
  fs.changeDirectory(noted);
}

std::vector<ExternalProtocols::Listed> ExternalProtocols::expand(const std::string &spec) {
  platform::DosFs &fs = services_.fs();
  std::vector<Listed> out;
  if (given_) {
    for (const std::string &path : *given_) {
      platform::FileInfo info;
      if (fs.stat(path, info))
        out.push_back({path, int64_t(info.size)});
    }
    return out;
  }
  std::vector<std::string> parts;
  if (fs.exists(spec) && !fs.isDirectory(spec))
    parts.push_back(spec);
  else
    parts = words(spec);
  if (parts.empty())
    return out;
  const std::string prefix = directoryPart(parts.front());
  for (const std::string &part : parts) {
    for (const platform::FileInfo &info : fs.find(part)) {
      if (!plainFile(info))
        continue;
      std::string name = prefix + info.name;
      if (std::none_of(out.begin(), out.end(), [&](const Listed &l) { return l.name == name; }))
        out.push_back({name, int64_t(info.size)});
    }
  }
  return out;
}

void ExternalProtocols::postProcess(Mode mode, const std::string &label, std::string spec,
                                    int32_t start, const std::string &target,
                                    const ReceivedNames &names, int status) {
  platform::DosFs &fs = services_.fs();
  const bool failed = status != 0;
  const int32_t elapsed = services_.elapsedSince(start);
  const int64_t seconds = std::max<int64_t>(1, elapsed / 100);
  const long bps = state_.line.speed;
  char buf[256];

  if (mode == kTwoWay) {
    std::string first;
    if (std::unique_ptr<platform::File> f = fs.open(kTwoWayFile, platform::OpenMode::Read)) {
      char c;
      while (f->read(&c, 1) == 1 && c != '\r' && c != '\n')
        first += c;
      f->close();
    }
    fs.remove(kTwoWayFile);
    int files = 0;
    int64_t bytes = 0;
    logLine("  " + label + " LOG"); // "  %s LOG": the label's own blank and one more
    if (first.size() > 2) {
      const std::string logName = first.substr(2);
      if (std::unique_ptr<platform::File> f = fs.open(logName, platform::OpenMode::Read)) {
        std::string all;
        char chunk[4096];
        long n;
        while ((n = f->read(chunk, sizeof chunk)) > 0)
          all.append(chunk, size_t(n));
        f->close();
        size_t pos = 0;
        while (pos < all.size()) {
          size_t end = all.find('\n', pos);
          if (end == std::string::npos)
            end = all.size();
          std::string line = all.substr(pos, end - pos);
          pos = end + 1;
          if (!line.empty() && line.back() == '\r')
            line.pop_back();
          std::optional<BiLogEntry> e = parseBiLogLine(line);
          if (!e)
            continue;
          const char *dir = e->direction == 'R' ? "RX:" : e->direction == 'S' ? "TX:" : "??:";
          std::snprintf(buf, sizeof buf, "    %s %-12s%9ld", dir, e->name.c_str(), e->bytes);
          logLine(buf);
          if (e->direction == 'S')
            transfer_.bytesSent += e->bytes;
          ++files;
          bytes += e->bytes;
        }
      }
    }
    std::snprintf(buf, sizeof buf, "\n\n%s: %d files, %ld cps.\n", label.c_str(), files,
                  long(bytes / seconds));
    screen_.puts(buf);
    std::snprintf(buf, sizeof buf, "  %s: %d FILES  %ld BYTES  %s TIME  %ld CPS", label.c_str(),
                  files, long(bytes), durationText(elapsed).c_str(), long(bytes / seconds));
    logLine(buf);
    spec = "*.*";
  }
  if (failed) {
    std::snprintf(buf, sizeof buf, "\n\n%sTransfer failed (exit status %d).\n", label.c_str(),
                  status);
    screen_.puts(buf);
    std::snprintf(buf, sizeof buf, "  %sFAILED  EXIT STATUS %d  %s TIME", label.c_str(), status,
                  durationText(elapsed).c_str());
    logLine(buf);
  }

  std::vector<Listed> list = expand(mode == kSend ? spec : (spec[0] == '*' ? "*.*" : spec));
  int64_t total = 0;
  for (const Listed &l : list)
    total += l.size;

  bool logged = !failed;
  if (mode != kTwoWay && !failed) {
    const int64_t cps = total / seconds;
    const int64_t rating = bps > 0 ? total * 1000 / (int64_t(bps) * seconds) : -1;
    // On a real serial line a rating beyond belief means the clock or the count is wrong, and
    // nothing is counted or logged. A pty or a socket is not held to its nominal speed, so
    // there the rating says nothing and the transfer is logged as it happened.
    platform::Line *line = transfer_.port().line();
    const bool paced = line == nullptr || line->pacedBySpeed();
    if (paced && (rating < 0 || rating > kMaxRating)) {
      logged = false;
    } else {
      std::snprintf(buf, sizeof buf, "\n\n%s%ld cps.\n", label.c_str(), long(cps));
      screen_.puts(buf);
      std::snprintf(buf, sizeof buf, "  %s%d FILES  %ld BYTES  %s TIME  %ld CPS", label.c_str(),
                    int(list.size()), long(total), durationText(elapsed).c_str(), long(cps));
      logLine(buf);
    }
  }

  for (const Listed &l : list) {
    std::string mark;
    if (mode != kSend) {
      const std::string base = lastPart(l.name);
      if (names.refused(target + "/" + base)) {
        fs.remove(l.name); // planted: it never reaches a place where it would be run or read
        screen_.puts("\r\n" + refusedNameText(base) + "\r\n");
        logLine(refusedNameText(base));
        continue;
      }
      if (failed) {
        // Cut off: kept apart, under a directory that says so, never where a whole file goes.
        const std::string partial = target + "/" + kPartial;
        if (!fs.isDirectory(partial))
          fs.makeDirectory(partial);
        const std::string to = partial + "/" + base;
        if (!fs.exists(to))
          fs.rename(l.name, to); // else it stays in the work directory
        std::snprintf(buf, sizeof buf, "\r\nPARTIAL: %s\r\n", base.c_str());
        screen_.puts(buf);
        std::snprintf(buf, sizeof buf, "    %-12s%9ld PARTIAL", base.c_str(), long(l.size));
        logLine(buf);
        continue;
      }
      if (logged)
        transfer_.bytesReceived += l.size;
      const std::string to = target + "/" + base;
      if (!fs.exists(to)) {
        fs.rename(l.name, to);
      } else {
        const std::string dups = target + "/DUPS";
        if (!fs.isDirectory(dups))
          fs.makeDirectory(dups);
        const std::string dup = dups + "/" + base;
        if (!fs.exists(dup) && fs.rename(l.name, dup)) {
          // moved; the old copy at the target is kept as it was
        } // else it stays in the work directory rather than be lost
        std::snprintf(buf, sizeof buf, "\a\r\nDUPLICATE: %s\r\n", base.c_str());
        screen_.puts(buf);
        logLine("DUPLICATE: " + base);
        mark = " DUP";
      }
    } else if (logged) {
      transfer_.bytesSent += l.size;
    }
    if (mode != kTwoWay && logged) {
      std::snprintf(buf, sizeof buf, "    %-12s%9ld%s", lastPart(l.name).c_str(), long(l.size),
                    mark.c_str());
      logLine(buf);
    }
  }

  if (mode != kSend) {
    fs.changeDirectory(target);
    fs.removeDirectory(kWork); // stays when something could not be moved out
  }
}

TransferResult ExternalProtocols::runCisB(const std::string &direction, const std::string &spec) {
  if (spec.find_first_not_of(' ') == std::string::npos)
    return TransferResult::Done;
  platform::DosFs &fs = services_.fs();
  const std::string noted = fs.currentDirectory();
  const bool atHome = fs.exists(services_.homePath("CISB.COM"));
  char head[200];
  std::snprintf(head, sizeof head, "%sCISB PORT %d SPEED %ld ",
                atHome ? (services_.homeDirectory + "\\").c_str() : "", state_.line.port,
                state_.line.speed);
  last = {};
  last.text = head + spec;
  last.program = "CISB"; // CISB or CISB.BAT here, at home, or on PATH
  last.args = {"PORT", std::to_string(state_.line.port), "SPEED",
               std::to_string(state_.line.speed)};
  for (std::string &a : specArgs(spec))
    last.args.push_back(std::move(a));
  const std::string label = "CIS\"B\" " + direction + ": ";
  const int32_t start = services_.timeOfDay();
  const int status = child_.spawnProgram(child::kTransfer, last.program, last.args,
                                         {platform::ChildIo::Line, false});
  if (status == child::Child::kNotStarted)
    return TransferResult::FileProblem;
  postProcess(kSend, label, spec, start, fs.currentDirectory(), ReceivedNames(services_, settings_),
              status);
  fs.changeDirectory(noted);
  return status == 0 ? TransferResult::Done : TransferResult::Canceled;
}

void ExternalProtocols::zmodemAutoStart() {
  std::optional<ProtocolCode> code;
  table_ = ProtocolTable(settings_);
  for (const ProtocolLine &line : table_.lines())
    if (line.kind == ProtocolKind::External && line.key != 0 &&
        std::toupper(uint8_t(line.key)) == 'Z')
      code = line.code;
  if (!code)
    return;
  platform::DosFs &fs = services_.fs();
  const std::string noted = fs.currentDirectory();
  names_.emplace(services_, settings_); // before the download directory becomes current
  services_.changeDirectory(settings_.TP);
  runExternal("RX", "*.*", *code);
  names_.reset();
  fs.changeDirectory(noted);
}

} // namespace transfer
