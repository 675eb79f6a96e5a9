// Bulletins: the logon bulletins (QKBULLET.BBS, then BULLETx.BBS for the caller's class letter)
// and the bulletin menu QKBMENU.BBS, whose bulletin n is the file named n, without extension, in
// the start-up directory. For ANSI callers each bulletin is tried first as its ".CBS" version.
#pragma once

#include <string>

namespace core {
class Services;
}

namespace host {

class Caller;

class Bulletins {
public:
  // startDirectory: where the numbered bulletins are (the directory the host started in).
  Bulletins(Caller &caller, core::Services &services, std::string startDirectory);

  // A new line, QKBULLET.BBS, then BULLETx.BBS for the class letter (none for a blank).
  int logon(char classLetter);
  // The bulletin menu (command B, and at logon after the logon bulletins). Without QKBMENU.BBS
  // the command shows the logon bulletins instead; at logon nothing more happens.
  int menu(bool atLogon, char classLetter);
  // One bulletin file, its ".CBS" version first for an ANSI caller; false in shown when neither
  // exists. A stopped listing counts as shown and fine.
  int showOne(const std::string &path, bool &shown);

private:
  std::string home(const std::string &name) const;

  Caller &caller_;
  core::Services &services_;
  std::string startDirectory_;
};

} // namespace host
