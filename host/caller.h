// The one caller of host mode: every word he sees and every answer he types pass through here.
// Output goes to the line (while he is online) and to the local screen at once; marked-up text
// is coloured for ANSI callers and plain for the others; display files are shown with paging
// and their line codes; line input watches the carrier, the inactivity limit and the time left.
// Every operation returns a CallerStatus, which the host's code carries up unchanged.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "host/command_stack.h"
#include "host/markup.h"
#include "host/variable_line.h"
#include "platform/key_code.h"

namespace core {
class ActivityLog;
class Channel;
class Services;
struct Settings;
} // namespace core

namespace host {

class Schedule;

// Who shows a questionnaire when showFile meets one (the questionnaire code, which collects the
// answers while the file is shown).
class QuestionnaireFile {
public:
  virtual ~QuestionnaireFile() = default;
  virtual bool claims(const std::string &path) const = 0; // the current questionnaire's file
  virtual int show(const std::string &path) = 0;
};

// The sysop at the local keyboard, who sees every local key the line reader takes first.
class ConsoleKeys {
public:
  virtual ~ConsoleKeys() = default;
  // The key to use as if the caller had typed it, or nothing when the console took it.
  virtual std::optional<platform::KeyCode> sysopKey(platform::KeyCode key) = 0;
};

// The local status line's caller field (his name, his city or that he paged, his time on line),
// drawn again by whoever keeps it: the call session.
class CallerStatusLine {
public:
  virtual ~CallerStatusLine() = default;
  virtual void refresh() = 0;
};

enum CallerStatus : int {
  STATUS_OK = 0,
  STATUS_TIMEOUT = 1,        // no key for the inactivity limit
  STATUS_CARRIER_LOST = 2,   // the caller is gone (or the console ended the input)
  STATUS_NOT_AUTHORIZED = 3, // a command refused for the caller's class
  STATUS_STOPPED = 4,        // Ctrl-C, Ctrl-K or N at "More? "
  STATUS_TIME_LIMIT = 5,     // time used up, or an event is due within five minutes
  STATUS_TWIT = 6,           // thrown off by the sysop
  STATUS_HANGUP = 7,         // the call ends without a message
};

// What the caller's checks take from the settings and the command line.
struct CallerSetup {
  ColourSet set1{{6, 0}, {14, 0}}; // option lo-lite (OF, OB) and hi-lite (HF, HB)
  ColourSet set2{{2, 0}, {11, 0}}; // window (WF, WB) and the directory's hi-lite (DU, DV)
  int inactivityMinutes = 10;      // -Tn
  int chatRemote = 11, chatLocal = 2, chatBackground = 0; // chat's colours (CR, CF, BG)
  static CallerSetup from(const core::Settings &settings, int inactivityMinutes);
};

class Caller {
public:
  static constexpr size_t kLineBuffer = 120;   // a typed line holds at most this much
  static constexpr int kHousekeepingMs = 5000; // line input's time checks
  static constexpr int kMaxFileDepth = 8;      // display files included in one another (Ctrl-F)
  static constexpr int kHoldMs = 30000;        // a Ctrl-S hold ends by itself
  static constexpr size_t kTypeAhead = 6144;   // typed-ahead bytes kept, as the receive ring

  // schedule: the events whose distance ends output and input (none when null); log: where the
  // status notes go (none when null).
  Caller(core::Channel &channel, core::Services &services, CallerSetup setup,
         core::ActivityLog *log = nullptr, const Schedule *schedule = nullptr);

  // --- session (set up at logon, cleared at logoff) ---
  // A new call: online (a remote caller; false for a local logon), the allowance in minutes.
  void startSession(bool remote, int allowanceMinutes);
  // The end of a call: non-stop, online, editor mode and the stack cleared, stacking on.
  void endSession();
  void setAllowance(int minutes) { allowanceMinutes_ = minutes; }
  // The online timer starts again now (the sysop's reset of the connect time).
  void restartTimer();
  int elapsedMinutes();

  int status = STATUS_OK;
  bool online = false;            // a remote caller is connected (else the screen only)
  bool ansi = false;              // his terminal takes colour sequences
  bool nonStop = false;           // listings without "More? "
  bool stopAllowed = false;       // Ctrl-C and Ctrl-K may stop the output
  bool editorMode = false;        // the message editor reads text lines
  bool stacking = true;           // typed-ahead answers are allowed
  bool restricted = false;        // Ctrl-F and Ctrl-U lines are not acted on
  bool passwordEcho = false;      // typed keys echo as "."
  bool stripHighBit = false;      // received bytes lose their eighth bit
  bool continuousReading = false; // message reading without prompts (switched off by Ctrl-C)
  // The sysop's console (or the program's end) asks the caller's input to end: line input
  // returns STATUS_CARRIER_LOST at its next pass. Cleared when a session starts.
  bool endInput = false;
  // The sysop's console (none on an unattended node): local keys go through it first; a key
  // that switches chat on or off, or ends the input, ends the line being read with a CR.
  ConsoleKeys *console = nullptr;
  // Chat with the sysop: the echo takes the colour of whoever typed, and the caller's time
  // limit does not end the session meanwhile.
  bool chat = false;
  CommandStack stack;
  CallerValues values;         // what variable lines show (minutes left and time are filled in)
  std::string protocolLetters; // the ";" line of the last display file
  int questionnaireNumber = 0;            // the current questionnaire (0: none this call)
  QuestionnaireFile *questionnaire = nullptr; // shows QUEST<n>.BBS (none when null)
  // The local status line, kept current by the time checks of output and input (none: nothing
  // is drawn).
  CallerStatusLine *statusLine = nullptr;
  void refreshStatus() {
    if (statusLine)
      statusLine->refresh();
  }

  // --- output ---
  int write(const std::string &text); // raw text to line and screen
  int print(const std::string &text); // marked-up text
  // Text for the sysop's eyes: the local screen alone shows it, never the line (a CR or LF
  // starts a new line there).
  void writeLocal(const std::string &text);
  int setColour(int fg, int bg);
  int newLine();  // "\r" while status is 0; the result into status
  int pollKeys(); // drains output while obeying the caller's control keys
  // The line handed to a transfer: the output drained with what the caller sends left on the
  // line (his program's first answer is the transfer's, never a typed key).
  int handOver();
  // The two pauses leave answers typed ahead alone: "F;D" lists the files, pausing on the way,
  // and the download still takes "D".
  int more();         // "More? "; N stops (STATUS_STOPPED)
  void pressReturn(); // "Press [RETURN] to continue: "; the result into status
  // A display file (its ".CBS" colour version for ANSI callers), after linesShown lines already
  // on the screen; quiet: nothing is said when it is missing.
  int showFile(const std::string &path, int linesShown, bool quiet);

  // --- input ---
  // A line of at most maxLen characters (negative: the closing CR is not echoed); the first
  // `preloaded` characters of buffer are kept.
  int readLine(std::string &buffer, int maxLen, size_t preloaded = 0);
  // The prompt, a line, and the answer normalised (leading blanks off, upper case, plain ASCII
  // first character). noStack: this one answer is taken whole.
  int ask(const std::string &prompt, std::string &answer, int maxLen, size_t preloaded = 0,
          bool noStack = false);
  // The next stacked answer, if one waits; the prompt is then not shown.
  bool takeStacked(std::string &answer, size_t maxLen) { return stack.take(answer, maxLen); }
  // Everything the caller typed ahead on the line is dropped (the sysop's keys stay).
  void purgeInput();
  // The sysop's next local key, before the deadline; what the caller types meanwhile is kept
  // for his next line. Nothing at the deadline or when the caller is gone.
  std::optional<platform::KeyCode> waitSysopKey(int64_t deadlineMs);
  // Waits ms, dropping whatever the caller types meanwhile (the sysop's keys are kept).
  void pause(int ms);
  // Waits up to ms for the caller's terminal to send `wanted` (an acknowledgement), dropping
  // the other bytes it sends; false when it did not come.
  bool awaitByte(uint8_t wanted, int ms);
  // An answer as prompts take it: leading blanks off, upper case, plain ASCII first character.
  static void normalise(std::string &answer);

  // --- time and status ---
  int minutesLeft();    // with the two-minute warning, once a session
  int minutesToEvent(); // Schedule::kNoEvent without a schedule
  void handleStatus(int code);
  void hangUp(); // send what is queued, drop DTR and raise it again

  // Bytes the caller typed ahead while output went on.
  size_t typedAhead() const { return remote_.size(); }
  // Where the cursor stands on the caller's screen (1-80), as far as the output tells.
  int column() const { return column_; }

private:
  class Output : public CallerOutput {
  public:
    explicit Output(Caller &c) : caller_(c) {}
    int write(const std::string &text) override { return caller_.write(text); }

  private:
    Caller &caller_;
  };

  int readLineImpl(std::string &buffer, int maxLen, size_t preloaded, bool keepStack);
  int askImpl(const std::string &prompt, std::string &answer, int maxLen, size_t preloaded,
              bool noStack, bool keepStack);
  int eraseToColumnOne();
  int showFileAt(const std::string &path, int &lines, bool quiet, int depth);
  // One look at the caller's control keys (Ctrl-C, Ctrl-K, Ctrl-S, Ctrl-Q); waits out a hold.
  int checkKeys();
  int lookKeys();
  // Moves what the caller sent into the typed-ahead bytes; the last byte sent, if any.
  std::optional<uint8_t> fetchRemote();
  bool inputWaiting();
  void dropLineInput(); // everything waiting on the line, gone
  // The next typed key, with telnet's line ends and erase keys brought to CR and BS; -1: none.
  int nextKey();
  void track(unsigned char c);
  void log(const std::string &text);
  int periodicCheck();

  core::Channel &channel_;
  core::Services &services_;
  core::ActivityLog *log_;
  const Schedule *schedule_;
  CallerSetup setup_;
  Output output_{*this};
  Markup markup_;

  std::deque<uint8_t> remote_; // bytes the caller typed ahead of the reader
  // Local keys taken while output was watched; whether the last key came from the keyboard.
  std::deque<platform::KeyCode> local_;
  bool fromSysop_ = false;
  bool afterCr_ = false;       // a LF or NUL right after a CR is part of that Enter
  bool held_ = false;          // output held by Ctrl-S
  int64_t heldSinceMs_ = 0;
  int outputCount_ = 0; // characters since the last time check
  int column_ = 1;
  int escState_ = 0; // 1 after ESC, 2 inside ESC [ ... (not counted as columns)
  int allowanceMinutes_ = 15;
  int64_t logonMs_ = 0;
  bool warned_ = false;
};

} // namespace host
