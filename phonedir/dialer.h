// The dialer: the current call, the dial command built from a number and its indicator
// characters, the entry's line settings, a single call, redial every RT seconds, circular
// dialing over the marked entries, the connect banner, and the bookkeeping that closes out a
// call that connected (log line, online time into the directory). With the built-in modem a
// number is a host or host:port, so a directory of telnet systems dials as any other.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/context.h"
#include "phonedir/phone_directory_file.h"
#include "screen/ui_context.h"

namespace serial {
class Modem;
class SerialPort;
} // namespace serial

namespace phonedir {

// The one call in progress or last made. Scripts and macros read it ("%P" is the password).
struct CurrentCall {
  std::string dialCommand; // kept for redial, at most 59 characters
  std::string name;        // "Manual Dial" for a typed number
  std::string script;
  std::string password;
  char protocol = ' ';     // the entry's protocol letter; blank for a manual dial
  std::string lastConnect; // "MM-DD-YY HH:MM" of the entry's last connection
  bool active = false;     // connected from here and not yet closed out
  // Bytes moved by file transfers during the call; the transfer front-end adds to them.
  uint32_t sentBytes = 0, receivedBytes = 0;
};

enum class CallResult { Connected, Busy, Failed };
enum class CircularResult { Connected, NotConnected, NothingMarked };

inline constexpr int kMaxDialCommand = 59;
inline constexpr const char *kIndicators = "-+*!";

// Splits up to two leading indicator characters (in order) and up to two trailing ones (in
// order from the end) off a number.
struct SplitNumber {
  std::string prefixes, body, suffixes;
};
SplitNumber splitIndicators(const std::string &number);

// What the dialer asks of the parts above it, given to it once when it is built. The Program
// answers each with the part it belongs to.
class DialerLinks {
public:
  virtual ~DialerLinks() = default;
  // The manual dial's "Change Parameters" dialog (the Program's Alt-S).
  virtual void changeParameters() = 0;
  // The entry's VT-100, strip and half-duplex choices, for the terminal's own flags.
  virtual void setTerminalModes(bool vt100, bool strip, bool halfDuplex) = 0;
  // Hang up the call that is up (the terminal's Alt-Q).
  virtual void hangUp() = 0;
  // The transfers' session byte totals, read and zeroed: at a connection (what moved before it
  // belongs to no call) and when the call is closed out (it goes to the call's entry).
  virtual void takeSessionTotals(int64_t &sent, int64_t &received) = 0;
};

class Dialer {
public:
  // links: none in a bench of the dialer alone (no dialog, no terminal flags, the modem hangs up
  // and the call is closed out here, no transfer totals).
  Dialer(const core::Context &core, const screen::UiContext &ui, serial::SerialPort &port,
         serial::Modem &modem, DialerLinks *links = nullptr);

  PhoneDirectory directory;
  CurrentCall call;

  // PR + the indicators' dial texts around the number + PO, cut to 59; stored in the call.
  std::string buildDialCommand(const std::string &number);
  // Speed (within LB..MB) and format of the page buffer's entry in slot; emulation switches.
  void applyEntryLine(int slot);

  // A single call to the entry in slot of the page buffer, with the indicators typed beside
  // its number in the directory. On CONNECT the directory records the call.
  CallResult dialEntry(int slot, const std::string &prefixes = "",
                       const std::string &suffixes = "");
  // A single call to a typed number (at most 40 characters).
  // askParameters: the Change Parameters dialog first (not in an unattended dial).
  CallResult dialManual(const std::string &number, bool askParameters = true);
  // The "Call Progress" window for the call prepared in `call`.
  CallResult dialOnce();
  // Redial the last dial command every RT seconds until it connects or Esc; false at once
  // when nothing was dialed yet.
  bool redial();
  bool hasDialCommand() const { return !call.dialCommand.empty(); }
  // Every marked entry in turn, passes over the directory until one connects. The first pass
  // starts at entry number startEntry (the one highlighted in the directory screen).
  CircularResult circularDial(int startEntry = 1);
  // Clear the screen and show "CONNECT with %s"; with waitKey, the alarm until a key.
  void connectBanner(bool waitKey);

  // The call that connected has ended (hang-up, carrier loss, a new dial, another directory):
  // "DISCONNECT  %s" with the time online, and the directory's history with the bytes the
  // transfers moved during the call. Nothing when no call is active.
  void endConnection();
  // The time online of the active call, "HH:MM:SS".
  std::string elapsedText();
  // Keeps the status line's connection time current while a call is up.
  void updateStatusTime();

  // Alt-0: lines typed by the user go to the activity log as "  ; %s".
  void manualLogEntry();

  // How the dial command leaves for the modem; the modem-string codes "|" and "~" apply.
  void sendDialCommand();
  // Before any dial: with a call up (a carrier that is not forced) the modem is on line and a
  // dial command would reach the far end as text, so the user is asked to hang up first. False
  // when the call is kept (or will not end): then nothing may be dialed or changed.
  bool lineFreeForDial();

private:
  core::Context core_;
  screen::UiContext ui_;
  serial::SerialPort &port_;
  serial::Modem &modem_;
  DialerLinks *links_;

  void takeEntry(const PhoneEntry &e);
  void prepareLine();
  bool isConnectCode(int code) const;
  void connectedNow();
  void showAt(int col, int row, const std::string &text);
  void abandonDial();
  void waitMs(int ms);
};

} // namespace phonedir
