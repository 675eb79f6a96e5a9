// Display files shown to the caller line by line, with paging after every 22 lines and the line
// codes a line may start with: Ctrl-E a pause even in non-stop mode, Ctrl-R no more paging,
// Ctrl-T no more stopping, Ctrl-U a variable line, Ctrl-F another file shown in its place. A
// ";" line names the protocols offered and is not shown. Files include one another at most
// kMaxFileDepth deep, so a file that names itself ends instead of recursing without end.
#include <algorithm>
#include <cctype>

#include "core/channel.h"
#include "core/services.h"
#include "host/caller.h"

namespace host {

namespace {

constexpr size_t kMaxFileLine = 265;
constexpr size_t kMaxProtocols = 32;
constexpr int kLinesPerPage = 21; // a pause when the count passes this

constexpr char kCtrlE = 5, kCtrlF = 6, kCtrlR = 18, kCtrlT = 20, kCtrlU = 21;

std::string upper(std::string s) {
  for (char &c : s)
    c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// ".BBS" in the path, found in any case; npos when there is none.
size_t bbsAt(const std::string &path) {
  return upper(path).rfind(".BBS");
}

} // namespace

int Caller::showFile(const std::string &path, int linesShown, bool quiet) {
  const bool savedStop = stopAllowed, savedNonStop = nonStop;
  int lines = linesShown;
  const int st = questionnaire && questionnaire->claims(path) ? questionnaire->show(path)
                                                               : showFileAt(path, lines, quiet, 0);
  nonStop = savedNonStop;
  stopAllowed = savedStop;
  return st;
}

int Caller::showFileAt(const std::string &path, int &lines, bool quiet, int depth) {
  stopAllowed = true;
  status = STATUS_OK;
  core::TextReader *reader = nullptr;
  std::unique_ptr<core::TextReader> opened;
  platform::DosFs &fs = services_.fs();
  auto openRegular = [&](const std::string &name) -> std::unique_ptr<core::TextReader> {
    platform::FileInfo info;
    if (!fs.stat(name, info) || !info.regular)
      return nullptr; // a directory, FIFO or device would never end
    return services_.openTextShared(name);
  };
  if (ansi) {
    if (size_t at = bbsAt(path); at != std::string::npos) {
      std::string colour = path;
      colour.replace(at, 4, ".CBS");
      opened = openRegular(colour);
    }
  }
  if (!opened)
    opened = openRegular(path);
  reader = opened.get();
  if (!reader) {
    if (!quiet)
      return print("$\rCannot find file: [" + literal(path) + "]\r\r");
    return STATUS_OK;
  }

  bool paging = true;
  std::string line;
  while (reader->readLine(line, kMaxFileLine)) {
    if (!line.empty() && line[0] == ';' && !restricted) {
      protocolLetters = upper(line.substr(1, kMaxProtocols));
      continue;
    }
    bool shown = true;
    while (!line.empty() && static_cast<unsigned char>(line[0]) < 32) {
      const char code = line[0];
      if (code == kCtrlE) {
        line.erase(0, 1);
        const bool wasNonStop = nonStop;
        nonStop = false;
        const int st = more();
        nonStop = wasNonStop;
        if (st)
          return status = st;
        paging = false;
      } else if (code == kCtrlR) {
        line.erase(0, 1);
        paging = false;
      } else if (code == kCtrlT) {
        line.erase(0, 1);
        stopAllowed = false;
      } else if (code == kCtrlU || code == kCtrlF) {
        if (restricted) {
          line.clear();
          break;
        }
        const std::string rest = line.substr(1);
        if (code == kCtrlU) {
          CallerValues v = values;
          v.minutesLeft = unsigned(std::max(0, minutesLeft()));
          const platform::WallTime t = services_.clock().wallTime();
          v.hour = t.hour;
          v.minute = t.minute;
          v.date = services_.dateString();
          line = variableLine(rest, v);
          break;
        }
        shown = false;
        if (depth + 1 < kMaxFileDepth) {
          const bool stopHere = stopAllowed;
          int st = showFileAt(rest, lines, false, depth + 1);
          if (st == STATUS_STOPPED)
            st = STATUS_OK;
          if (st)
            return status = st;
          stopAllowed = stopHere;
        }
        break;
      } else {
        break; // any other control character is shown as it is
      }
    }
    if (!shown)
      continue;
    if (int st = write(line))
      return status = st;
    if (int st = newLine())
      return st;
    if (int st = checkKeys())
      return status = st;
    if (++lines > kLinesPerPage) {
      lines = 0;
      if (paging)
        if (int st = more())
          return status = st;
    }
  }
  return status = pollKeys();
}

} // namespace host
