// The bulletins and their menu. Every step returns the caller's status; a stopped listing only
// ends the bulletin being shown.
#include "host/bulletins.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "core/services.h"
#include "host/caller.h"

namespace host {

namespace {

// Shows bulletin files to a caller, either the general and class ones in a row or single ones
// picked by number from a menu. Both logon and menu go through showOne, which prefers a colour
// file for ANSI callers. A nonzero status from the shared Caller ends the work at once and is
// passed up.
constexpr int kMenuAnswer = 5;

// The path with ".CBS" in place of its extension (or added when it has none).
std::string colourVersion(const std::string &path) {
  // A dot counts as an extension only after the last separator: "QKBULLET.BBS" becomes
  // "QKBULLET.CBS", but "a.b/7" becomes "a.b/7.CBS".
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.rfind('.');
  const size_t base =
      dot != std::string::npos && (slash == std::string::npos || dot > slash) ? dot : path.size();
  return path.substr(0, base) + ".CBS";
}

bool allDigits(const std::string &s) {
  if (s.empty())
    return false;
  for (unsigned char c : s)
    if (!std::isdigit(c))
      return false;
  return true;
}

} // namespace

Bulletins::Bulletins(Caller &caller, core::Services &services, std::string startDirectory)
    : caller_(caller), services_(services), startDirectory_(std::move(startDirectory)) {}

std::string Bulletins::home(const std::string &name) const {
  return services_.homePath(name);
}

// A missing bulletin is not an error: the result is STATUS_OK with shown false, and the caller of
// this method decides whether to say so.
int Bulletins::showOne(const std::string &path, bool &shown) {
  platform::DosFs &fs = services_.fs();
  platform::FileInfo info;
  std::string chosen;
  if (caller_.ansi) {
    const std::string colour = colourVersion(path);
    if (fs.stat(colour, info) && info.regular)
      chosen = colour;
  }
  if (chosen.empty() && fs.stat(path, info) && info.regular)
    chosen = path;
  shown = !chosen.empty();
  if (!shown)
    return STATUS_OK;
  int st = caller_.showFile(chosen, 0, true);
  if (st == STATUS_STOPPED)
    st = STATUS_OK;
  if (st)
    return st;
  // The return value is read from this field after the pause, so an older status must not linger
  // in it. Stacked input skips the pause.
  caller_.status = STATUS_OK;
  if (caller_.stack.empty())
    caller_.pressReturn();
  return caller_.status;
}

int Bulletins::logon(char classLetter) {
  std::vector<std::string> files{home("QKBULLET.BBS")};
  if (classLetter != ' ' && classLetter != '\0')
    files.push_back(home(std::string("BULLET") + classLetter + ".BBS"));
  // The new line comes with the bulletins: a board without any keeps its screens as they were.
  const bool any = std::any_of(files.begin(), files.end(), [&](const std::string &f) {
    // For an ANSI caller the colour file alone is enough, matching the choice in showOne.
    return services_.fs().exists(f) || (caller_.ansi && services_.fs().exists(colourVersion(f)));
  });
  if (!any)
    return STATUS_OK;
  if (int st = caller_.newLine())
    return st;
  for (const std::string &f : files) {
    bool shown = false;
    if (int st = showOne(f, shown))
      return st;
  }
  return STATUS_OK;
}

int Bulletins::menu(bool atLogon, char classLetter) {
  const std::string menuFile = home("QKBMENU.BBS");
  // Without a menu file, a call at logon does nothing, while a later one shows the logon bulletins
  // instead.
  if (!services_.fs().exists(menuFile))
    return atLogon ? STATUS_OK : logon(classLetter);
  for (;;) {
    std::string answer;
    // A stacked answer is used without showing the menu.
    if (!caller_.takeStacked(answer, kMenuAnswer)) {
      const bool wasNonStop = caller_.nonStop;
      caller_.nonStop = true;
      int st = caller_.showFile(menuFile, 0, false);
      // Put back before any return, so the caller's own setting survives the menu.
      caller_.nonStop = wasNonStop;
      if (st == STATUS_STOPPED)
        st = STATUS_OK;
      // The question is asked only if the menu file ended with a zero status.
      if (st || (st = caller_.ask("$Enter desired bulletin number: ", answer, kMenuAnswer)))
        return st;
    }
    Caller::normalise(answer);
    if (answer == "L") {
      if (int st = logon(classLetter))
        return st;
      continue;
    }
    // The digit test comes first because std::stoi throws on text without a number; an empty
    // answer also leaves here.
    if (!allDigits(answer) || std::stoi(answer) == 0)
      return STATUS_OK; // Q, 0 or anything else
    std::string name = answer;
    // "007" opens file "7". Only digits get this far, so the answer cannot add a directory to the
    // path.
    while (name.size() > 1 && name[0] == '0')
      name.erase(0, 1);
    const std::string path = startDirectory_.empty() ? name : startDirectory_ + "/" + name;
    bool shown = false;
    if (int st = showOne(path, shown))
      return st;
    if (!shown) {
      if (int st = caller_.print("\rSorry [cannot find] that bulletin.\r\r"))
        return st;
      caller_.pressReturn();
      // The outcome of the pause is read from the status field; zero goes round to the menu again.
      if (caller_.status)
        return caller_.status;
    }
  }
}

} // namespace host
