// The usage text of the command line. It follows the README's sections: options, environment,
// the keys a new user needs first, with the two ways to type Alt on a Linux terminal.
#include "app/usage.h"

#include "app/program.h"
#include "core/text.h"

namespace app {

namespace {

#if QK_HOST_MODE
constexpr const char *kName = "QK Kivra";
constexpr const char *kHostLines =
    "  -Rn, -RBa,b     host mode: answer after n rings; ring-back window a to b\n"
    "  -S              host mode: let a caller page the sysop while quiet\n"
    "  -Tn             host mode: sysop time limit of n minutes\n"
    "  -V letters      host mode flags\n"
    "  --host          start in host mode; needs no terminal (SIGTERM ends it)\n";
#else
constexpr const char *kName = "QKO Kivra";
constexpr const char *kHostLines = "";
#endif

using core::lower;

} // namespace

std::string versionText() {
  return std::string(kName) + " " + kVersion + "\n";
}

std::string usageText(const std::string &program) {
  std::string t = "Usage: " + program + " [options] [script]\n";
  t += std::string(kName) + " " + kVersion +
       ": serial terminal, dialing directory, scripts and file transfers.\n\n";
  t += "Options (they may start with - or /, in any letter case):\n"
       "  -C              cable mode: carrier forced, no phone directory at start\n"
       "  -D              keep DTR and RTS up at exit\n"
       "  -K              capture on at start\n"
       "  -L0 .. -L9      alarm pitch\n"
       "  -P              log printer on\n"
       "  -Q              quiet: beeps off\n";
  t += kHostLines;
  t += "  -1 .. -4 $hhhh  a port's I/O address: accepted, changes nothing on Linux\n"
       "  script          a script file to run at start\n"
       "  --help          this text;  --version  the version\n\n"
       "Environment:\n"
       "  QKPATH          the home directory (settings QK.CNF, log, phone directories);\n"
       "                  the current directory when unset\n"
       "  QKCOM1..QKCOM4  each port's line: a device (/dev/ttyUSB0, a pty) or\n"
       "                  modem[:PORT], the built-in telnet modem (COM1's default)\n"
       "  QKPRN           where printed text goes: |command or a file\n"
       "  COMSPEC         the shell for child programs (/bin/sh when unset)\n\n"
       "On the built-in modem a phone number is host or host:port: type ATDT host:port,\n"
       "or add it to the phone directory (Alt-D, then A).\n\n"
       "Keys: Alt-H help, Alt-D phone directory, Alt-Q hang up, Alt-X exit.\n"
       "Alt-key is Esc then the key, or Ctrl-A then the key (Ctrl-A twice sends Ctrl-A).\n";
  return t;
}

bool answersInfoOption(const std::string &arg, const std::string &program, std::string &text) {
  const std::string a = lower(arg);
  if (a == "--help") {
    text = usageText(program);
    return true;
  }
  if (a == "--version") {
    text = versionText();
    return true;
  }
  return false;
}

} // namespace app
