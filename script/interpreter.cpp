// The runner (finding and reading a script, nesting, chaining, the messages at its end) and
// the interpreter loop with its commands. Received text reaches a WAIT or a GETLN one byte at a
// time through the terminal's byte path, so a match ends the wait right after its last byte and
// what follows is left for the next command.
#include "script/interpreter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/activity_log.h"
#include "core/channel.h"
#include "core/mode.h"
#include "core/program_state.h"
#include "core/services.h"
#include "core/settings.h"
#include "core/text.h"
#include "platform/key_code.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "screen/status_line.h"
#include "screen/window.h"
#include "serial/serial_port.h"
#include "terminal/emulator.h"
#include "terminal/terminal.h"

namespace script {

namespace {

constexpr uint8_t kEsc = 27, kCr = 13, kLf = 10;
// The pause SEND puts between two bytes, not after the last: four bytes take three gaps, 30 ms in
// all.
constexpr int kSendGapMs = 10;
constexpr size_t kCaseValueMax = 128;
constexpr size_t kNameMax = 32;
constexpr size_t kAskedNameMax = 40;

using core::trimmed;
using core::upper;

// Lets commands read optional words without checking the count. Past the end it returns a static
// empty string, so the reference stays valid; otherwise it points into t and lives only as long as
// t does.
const std::string &tok(const std::vector<std::string> &t, size_t i) {
  static const std::string empty;
  return i < t.size() ? t[i] : empty;
}

// An empty tail never matches. Unused WHEN slots have an empty pattern and a WAIT may have no
// text, and without this test both would match at every byte.
bool endsWith(const std::string &text, const std::string &tail) {
  return !tail.empty() && text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Digits only: an empty word, a sign or a decimal point makes it false, so WAIT takes such a word
// as text and not as seconds.
bool isNumber(const std::string &s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A word for the command shell: in single quotes, each quote inside closed, escaped and opened.
std::string shellQuoted(const std::string &s) {
  // For example, it's becomes 'it'\''s', which a POSIX shell reads back as the one word it's.
  std::string out = "'";
  for (char c : s)
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The protocol words and their codes.
struct ProtocolWord {
  const char *word;
  // Passed to transfer() as a one-character string; an external protocol is passed by its whole
  // word instead.
  char code;
};
constexpr ProtocolWord kProtocolWords[] = {{"WXMODEM", 'E'},  {"YMODEM", 'F'},     {"TELINK", 'A'},
                                           {"1KTELINK", 'B'}, {"BATCH-YMDM", 'G'}, {"SEALINK", 'I'},
                                           {"MEGALINK", 'K'}};
// Kept out of the table because XMIT and RECV name the direction themselves, while the table's
// words take it from their first argument.
constexpr char kXmodemCode = 'D';

// The speeds the port takes; SET picks the nearest.
constexpr long kSpeeds[] = {300, 1200, 2400, 4800, 9600, 19200, 38400, 115200};
long nearestSpeed(long bps) {
  long best = kSpeeds[0];
  // Only a strictly closer speed replaces the best so far, so a tie keeps the lower one: 750 is
  // 450 away from both 300 and 1200 and gives 300.
  for (long s : kSpeeds)
    if (std::labs(s - bps) < std::labs(best - bps))
      best = s;
  return best;
}

// The words that select a branch while a CASE is open. Each needs its own test in condition(): a
// word added only here would be taken as a condition that never holds.
const char *const kConditions[] = {"=",  ">",     "<",      "~",    "<=",    ">=", "<>",
                                   "><", "EXIST", "!EXIST", "TRUE", "FALSE", "?"};

} // namespace

Interpreter::Interpreter(const core::Context &core, const screen::UiContext &ui,
                         const ScriptParts &parts)
    : core_(core), ui_(ui), p_(parts) {}

// cancel_ ends the scripts, exitRequested the whole program. Every loop that can last checks this,
// and nested runs unwind through it.
bool Interpreter::stopping() const {
  return cancel_ || core_.state.exitRequested;
}

// Only the first call prints, so one cancellation seen at several nesting levels gives one
// message, naming the script that was running.
void Interpreter::cancel(const Frame &f) {
  if (!cancel_)
    ui_.screen.printf("\n\n%s script canceled.\n\n", f.shownName.c_str());
  cancel_ = true;
}

// ------------------------------------------------------------------------------- the runner

void Interpreter::run(const std::string &name) {
  // There is no free-memory check before a script (the DOS program asked for 20 KB, and 15 KB
  // for each nested one): on Linux that figure tells nothing. A script's memory is held by its
  // own bounds (the file's size, the line length, the nesting depth), and an allocation that
  // fails anywhere is the program's "Out of memory!".
  if (depth_ >= kDepthMax) {
    // A script calling itself, or a chain of calls too deep: every script ends, then the
    // program, as when the nested script could not be opened.
    ui_.screen.puts("\nNot enough File Handles");
    ui_.screen.puts(" left to execute another script.\n\n");
    core_.services.waitKeyTimeout(3000);
    cancel_ = true;
    core_.state.exitRequested = true;
    // Leaves before depth_ is raised, so there is nothing to lower here; the callers lower their
    // own counts as they unwind.
    return;
  }
  // Only the outermost script starts afresh. A script started by CALL shares the trace flag, the
  // WHEN table and the variables with its caller. The variables are cleared at the end of the run,
  // not here, so what they hold on entry is visible to the script.
  if (depth_ == 0) {
    trace = false;
    screenShown_ = true;
    for (When &w : when_)
      w = {};
    whenNext_ = 0;
    cancel_ = false;
  }
  ++depth_;
  // The mode is remembered at the first level only; a nested run would otherwise record Script as
  // the mode to return to.
  if (depth_ == 1) {
    modeBefore_ = p_.modes.current();
    p_.modes.switchTo(core::ProgramMode::Script);
  }
  ui_.status.markRedraw();

  // A chained script takes the place of the current one in this loop, so CHAIN does not use up
  // nesting depth as CALL does. Each round has a new Frame: labels, cycle count and CASE state do
  // not carry over.
  std::string current = name;
  while (!stopping()) {
    Frame f;
    if (!load(current, f))
      break;
    Flow flow = interpret(f);
    // Done however the script ended, and before a chained one starts. Each Frame counts its own
    // windows, so those of a calling script stay open.
    closeWindows(f);
    if (flow == Flow::Chain && !stopping()) {
      current = chainTo_;
      continue;
    }
    if (trace && !stopping())
      ui_.screen.printf("\n%s finished.\n\n", f.shownName.c_str());
    break;
  }

  if (--depth_ == 0) {
    for (std::string &v : vars)
      v.clear();
    // Cleared only once the outermost script is done; any earlier and the calling scripts would
    // carry on after a cancel. exitRequested is left set for the rest of the program.
    cancel_ = false;
    p_.modes.switchTo(modeBefore_);
    ui_.status.markRedraw();
  }
}

// Turns a name into a file and reads it whole; name is passed by value because the prompt can
// replace it. With SP set to "scripts", "logon" becomes "scripts/logon.SCR".
bool Interpreter::load(std::string name, Frame &f) {
  for (;;) {
    name = trimmed(name, " \t");
    std::string file = name;
    if (file.find('.') == std::string::npos)
      file += ".SCR";
    // The SP directory is put only before a bare name; one with a slash, a backslash or a colon
    // already says where to look.
    if (file.find('\\') == std::string::npos && file.find('/') == std::string::npos &&
        file.find(':') == std::string::npos && !core_.settings.SP.empty()) {
      std::string dir = core_.settings.SP;
      if (dir.back() != '\\' && dir.back() != '/')
        dir += '/';
      file = dir + file;
    }
    f.shownName = upper(file);
    // An empty name or a directory leaves reader null and so ends at the same question as a file
    // that cannot be opened.
    std::unique_ptr<core::TextReader> reader;
    if (!name.empty() && !core_.services.fs().isDirectory(file))
      reader = core_.services.openTextShared(file);
    if (reader) {
      std::string line;
      size_t bytes = 0;
      while (reader->readLine(line, kLineMax)) {
        // The extra one stands for the line end, so a file of nothing but empty lines also reaches
        // the limit.
        bytes += line.size() + 1;
        if (bytes > kFileMax) {
          ui_.screen.printf("\nERROR: %s is too large to run.\n\n", f.shownName.c_str());
          return false;
        }
        // The lines stay in memory for the whole run, so GOTO and CYCLE only have to change an
        // index.
        f.lines.push_back(line);
      }
      return true;
    }
    ui_.screen.printf("\n\nCannot locate %s.  Continue? ", f.shownName.c_str());
    if (ui_.keyboard.askYesNo() != 'Y') {
      ui_.screen.puts("\nScript processing terminated.\n");
      return false;
    }
    std::string asked;
    if (ui_.keyboard.promptLine("\nEnter the script name: ", asked, kAskedNameMax) ==
        screen::EditEnd::Esc) {
      ui_.screen.puts("\nScript processing terminated.\n");
      return false;
    }
    // Goes round again, so the typed name gets the same extension and directory rules as the
    // first.
    name = asked;
  }
}

void Interpreter::closeWindows(Frame &f) {
  // Lowers the count as it closes, so a second call does nothing.
  for (; f.windows > 0; --f.windows)
    ui_.windows.close();
}

// ------------------------------------------------------------------------------- the loop

std::optional<std::string> Interpreter::systemValue(const std::string &name) {
  char buf[32];
  if (name == "BAUD")
    return std::to_string(core_.state.line.connectSpeed);
  if (name == "TIME" || name == "DATE") {
    platform::WallTime t = core_.services.clock().wallTime();
    if (name == "TIME")
      std::snprintf(buf, sizeof buf, "%02d:%02d", t.hour, t.minute);
    else
      std::snprintf(buf, sizeof buf, "%02d-%02d", t.month, t.day);
    return std::string(buf);
  }
  if (name == "COM")
    return std::to_string(core_.state.line.port);
  if (name == "DCD")
    return std::string(p_.port.carrierPresent() ? "1" : "0");
  if (name == "FAIL")
    return std::string(fail ? "1" : "0");
  // The quotes are part of the value; SHELL takes them off with unquoted() before it adds its own.
  if (name == "NAME")
    return '"' + callName + '"';
  return std::nullopt;
}

// Takes at most one key per call. With keepOthers, a key that is not for the interpreter is put
// back on the keyboard; without it the key is dropped.
void Interpreter::pollKeys(Frame &f, bool keepOthers) {
  std::optional<platform::KeyCode> taken = p_.channel.localKey();
  if (!taken)
    return;
  // Only Esc and Alt-X are taken here; any other key stays for the command that reads keys
  // (READLN, or a WAIT that sends it to the line).
  const platform::KeyCode key = *taken;
  if (key.isExtended() && key.scan() == platform::scan::kAltX)
    p_.terminal.exitWindow();
  else if (!key.isExtended() && key.ch() == kEsc)
    cancel(f);
  else if (!key.empty() && keepOthers)
    ui_.keyboard.push(key);
}

// Tests each line in a fixed order: label, label search, skip to END, ESAC, CASE condition, and
// only then the command. Moving a test changes which lines are seen while others are being
// skipped.
Interpreter::Flow Interpreter::interpret(Frame &f) {
  int count = 0;
  for (;;) {
    pollKeys(f, true);
    if (stopping())
      return Flow::Stop;
    // Keeps the status line and the display current even when a script loops without any command
    // that waits.
    if (++count % kStatusEvery == 0) {
      ui_.status.tick(false);
      core_.services.present();
    }
    if (f.pc >= f.lines.size()) {
      // A search that began in the middle gets one more pass from the top. searchedFromTop allows
      // just that one, so a missing label ends in the message and not in an endless loop.
      if (f.searching && !f.searchedFromTop) {
        f.pc = 0;
        f.searchedFromTop = true;
        continue;
      }
      if (f.searching)
        ui_.screen.printf("\nERROR: Label not found, {%s}\n\n", f.target.c_str());
      return Flow::Next; // the end of the script closes an open CASE with it
    }
    // pc moves on before the line is run, so that GOTO and CYCLE can set it to 0 and have that
    // stand.
    const std::string line = f.lines[f.pc++];
    std::string lead = trimmed(line, " \t");
    if (lead.empty() || lead[0] == ';')
      continue;
    if (lead[0] == ':') {
      // Set for any label, also while searching; GOTO uses it to decide whether its target may lie
      // behind.
      f.labelPassed = true;
      if (f.searching && upper(trimmed(lead.substr(1), " \t")) == f.target)
        f.searching = false;
      continue;
    }
    // Lines passed over in a search are neither substituted nor split, so they have no effect at
    // all.
    if (f.searching)
      continue;
    std::string text =
        substitute(line, vars, [this](const std::string &n) { return systemValue(n); });
    std::vector<std::string> t = tokenize(text);
    if (t.empty())
      continue;
    std::string cmd = upper(t[0]);
    // After a failed AUTOBAUD, DIAL or DDIAL, everything up to END is passed over, ESAC and
    // conditions included. A CASE that was open when the skip began is therefore still open after
    // it.
    if (f.skipToEnd) {
      if (cmd == "END")
        f.skipToEnd = false;
      continue;
    }
    if (cmd == "ESAC") {
      f.caseOpen = false;
      continue;
    }
    // Within a CASE a condition word switches the branch on or off, and other lines run only while
    // it is on. Lines between CASE and the first condition never run, since CASE starts with the
    // branch off.
    if (f.caseOpen) {
      bool isCondition = false;
      bool holds = condition(f, cmd, tok(t, 1), isCondition);
      if (isCondition) {
        f.branchActive = holds;
        // Stays true once any condition has held. Conditions are independent: with the value 5,
        // both "> 3" and "= 5" run their lines, while "?" holds only if nothing before it did, so
        // a second "?" never does.
        f.branchTaken = f.branchTaken || holds;
        continue;
      }
      if (!f.branchActive)
        continue;
    }
    if (trace)
      ui_.screen.printf("\n{ %s }\n", text.c_str());
    Flow flow = execute(f, cmd, t, line);
    if (flow != Flow::Next)
      return flow;
  }
}

bool Interpreter::condition(const Frame &f, const std::string &cmd, const std::string &operand,
                            bool &isCondition) {
  isCondition =
      std::find(std::begin(kConditions), std::end(kConditions), cmd) != std::end(kConditions);
  const std::string &v = f.caseValue;
  // Compares as text, character by character and with case: "10" is less than "9", because '1'
  // comes before '9'.
  int c = v.compare(operand);
  if (cmd == "=")
    return c == 0;
  if (cmd == ">")
    return c > 0;
  if (cmd == "<")
    return c < 0;
  // An empty operand is contained in any text, so it always holds.
  if (cmd == "~")
    return v.find(operand) != std::string::npos;
  if (cmd == "<=")
    return c <= 0;
  if (cmd == ">=")
    return c >= 0;
  if (cmd == "<>" || cmd == "><")
    return c != 0;
  if (cmd == "EXIST" || cmd == "!EXIST") {
    // An empty value counts as a file that is not there, without asking the file system.
    bool there = !v.empty() && core_.services.fs().exists(v);
    return cmd == "EXIST" ? there : !there;
  }
  if (cmd == "TRUE")
    return toNumber(v) != 0;
  if (cmd == "FALSE")
    return toNumber(v) == 0;
  if (cmd == "?")
    return !f.branchTaken;
  // Reached only by words that are not conditions; the caller looks at isCondition first and
  // ignores this result.
  return false;
}

// Without ON, OFF, TRUE or FALSE at that place the setting flips: ECHO alone turns the trace on if
// it was off.
bool Interpreter::onOff(const std::vector<std::string> &t, size_t at, bool current) {
  std::string w = upper(tok(t, at));
  if (w == "ON" || w == "TRUE")
    return true;
  if (w == "OFF" || w == "FALSE")
    return false;
  return !current;
}

void Interpreter::unknown(const std::vector<std::string> &t) {
  std::string text = "\nERROR: Unknown command, ";
  for (size_t i = 0; i < t.size() && i < 5; ++i)
    text += " {" + t[i] + "} ";
  ui_.screen.puts(text + "\n\n");
}

// Quit ends only the script that used the command; one that started it with CALL goes on with its
// next line.
Interpreter::Flow Interpreter::unavailable(const std::string &what) {
  ui_.screen.printf("\nERROR: %s is not available here.\n\n", what.c_str());
  return Flow::Quit;
}

// Turns the result of an action into the FAIL value that a script can test. A cancel also ends
// every script; Unavailable ends this one and leaves fail as it was.
Interpreter::Flow Interpreter::outcome(Frame &f, Outcome o, const std::string &what) {
  switch (o) {
  case Outcome::Done:
    fail = false;
    break;
  case Outcome::Failed:
    fail = true;
    break;
  case Outcome::Canceled:
    fail = true;
    cancel(f);
    return Flow::Stop;
  case Outcome::Unavailable:
    return unavailable(what);
  }
  return Flow::Next;
}

// ------------------------------------------------------------------------------- commands

Interpreter::Flow Interpreter::execute(Frame &f, const std::string &cmd,
                                       const std::vector<std::string> &t,
                                       const std::string &rawLine) {
  const std::string &a1 = tok(t, 1);
  ScriptActions &act = p_.actions;

  // Variable names are tested before all commands, so a line that starts with one is an
  // assignment, or a read into that variable. evaluate() gets the words after the operator; the
  // min() keeps the start of that range within t when the variable stands alone.
  if (std::optional<int> v = variableIndex(cmd)) {
    std::string op = upper(a1);
    if (op == "READLN")
      readLine(f, *v);
    else if (op == "GETLN")
      getLine(f, *v);
    else if (std::optional<std::string> value = evaluate(
                 op, std::vector<std::string>(t.begin() + std::min<size_t>(2, t.size()), t.end())))
      vars[size_t(*v)] = *value;
    else {
      unknown(t);
      return Flow::Quit;
    }
    return Flow::Next;
  }
  if (cmd == "CASE") {
    // There is one CASE per script level, not a stack: a CASE inside an active branch replaces the
    // value and branch state of the one around it.
    f.caseValue = a1.substr(0, kCaseValueMax);
    f.caseOpen = true;
    f.branchActive = f.branchTaken = false;
    return Flow::Next;
  }
  if (cmd == "GOTO") {
    // The CASE has to be closed, or the lines after the label would still depend on its branch.
    f.caseOpen = false;
    f.target = upper(a1);
    f.searching = true;
    // Once a label has been passed the target may lie behind, so the search starts at the top and
    // gets a single pass. Otherwise it goes on from here and turns to the top at the end. Of two
    // equal labels, the first one met wins.
    f.searchedFromTop = f.labelPassed;
    if (f.labelPassed)
      f.pc = 0;
    return Flow::Next;
  }
  if (cmd == "CALL") {
    // Runs the other script to its end while this Frame keeps its place. A QUIT or an error there
    // only returns here; a cancel or an exit stops this script too.
    run(a1);
    return stopping() ? Flow::Stop : Flow::Next;
  }
  if (cmd == "CHAIN") {
    chainTo_ = a1;
    return Flow::Chain;
  }
  if (cmd == "CYCLE") {
    // With CYCLE 3 the first two passes jump back and the third falls through, so the lines above
    // run three times. The count belongs to the Frame, is shared by all its CYCLE lines and is
    // never reset.
    int limit = a1.empty() ? 10 : toNumber(a1);
    if (++f.cycles < limit) {
      if (trace)
        ui_.screen.printf("\n{ Cycle Count: %d times. }", f.cycles);
      f.pc = 0;
      f.caseOpen = f.searching = f.skipToEnd = false;
    }
    return Flow::Next;
  }
  if (cmd == "QUIT")
    return Flow::Quit;
  if (cmd == "EXIT") {
    core_.state.exitRequested = true;
    core_.state.exitCode = 0;
    return Flow::Stop;
  }
  // Only a marker when nothing is being skipped.
  if (cmd == "END")
    return Flow::Next;
  if (cmd == "ECHO") {
    trace = onOff(t, 1, trace);
    return Flow::Next;
  }
  if (cmd == "WAIT") {
    wait(f, t);
    return Flow::Next;
  }
  if (cmd == "WHEN") {
    storeWhen(t);
    return Flow::Next;
  }
  if (cmd == "SEND" || cmd == "SENDLN") {
    send(t, cmd == "SENDLN");
    return Flow::Next;
  }
  if (cmd == "WRITE" || cmd == "WRITELN") {
    for (size_t i = 1; i < t.size(); ++i)
      ui_.screen.puts(t[i]);
    if (cmd == "WRITELN")
      ui_.screen.puts("\n");
    return Flow::Next;
  }
  if (cmd == "GETLN" || cmd == "READLN") {
    // A missing or unknown variable name means the first variable.
    int v = a1.empty() ? 0 : variableIndex(a1).value_or(0);
    if (cmd == "GETLN")
      getLine(f, v);
    else
      readLine(f, v);
    return Flow::Next;
  }
  if (cmd == "LOG") {
    std::string text = "  ;";
    for (size_t i = 1; i < t.size(); ++i)
      text += " " + t[i];
    core_.log.write(text);
    return Flow::Next;
  }
  if (cmd == "NAME") {
    callName = a1.substr(0, kNameMax);
    return Flow::Next;
  }
  if (cmd == "FLUSH") {
    p_.port.purgeInput();
    return Flow::Next;
  }
  if (cmd == "TWAIT") {
    // Negative times become 0 and nothing waits longer than a day.
    waitMs(f, std::clamp<int64_t>(toNumber(a1), 0, 24 * 3600 * 1000));
    return Flow::Next;
  }
  if (cmd == "AWAIT") {
    awaitTime(f, a1);
    return Flow::Next;
  }
  if (cmd == "AUTOBAUD") {
    // autobaud() returns false both for no answer and for a cancel; stopping() tells them apart,
    // so a cancel prints no "No response" message. Any argument makes it send blanks instead of
    // carriage returns.
    if (!autobaud(f, t.size() > 1) && !stopping()) {
      ui_.screen.puts("\nNo response from host.\n\n");
      f.skipToEnd = true;
    }
    return stopping() ? Flow::Stop : Flow::Next;
  }
  if (cmd == "DIAL") {
    bool redial = upper(tok(t, 2)) == "R" || upper(tok(t, 2)) == "W";
    Outcome o = act.dial(a1, redial);
    if (o == Outcome::Canceled) {
      cancel(f);
      return Flow::Stop;
    }
    if (o == Outcome::Unavailable)
      return unavailable("DIAL");
    // A failed call does not end the script: it resumes after the next END, so the lines in
    // between are those for a successful connection. DIAL does not change fail.
    if (o != Outcome::Done) {
      ui_.screen.printf("\nCannot make connection with %s\n\n", a1.c_str());
      f.skipToEnd = true;
    }
    return Flow::Next;
  }
  if (cmd == "DDIAL") {
    Outcome o = act.dialName(a1);
    if (o == Outcome::Canceled) {
      cancel(f);
      return Flow::Stop;
    }
    // For dialName() Unavailable means a name that is not in the directory, so the script skips to
    // END here and does not quit as with DIAL.
    if (o == Outcome::Unavailable) {
      ui_.screen.printf("\nCannot find %s in the directory.\n\n", a1.c_str());
      f.skipToEnd = true;
    } else if (o == Outcome::Failed) {
      ui_.screen.printf("\nCannot make connection with %s\n\n", a1.c_str());
      f.skipToEnd = true;
    }
    return Flow::Next;
  }
  if (cmd == "HANG-UP") {
    act.hangUp();
    return Flow::Next;
  }
  if (cmd == "BREAK") {
    p_.port.sendBreak();
    return Flow::Next;
  }
  if (cmd == "ONLINE") {
    act.online();
    ui_.screen.puts("\nExit from ONLINE status.\n");
    return Flow::Next;
  }
  if (cmd == "SET") {
    // i steps over an optional COM word so that the other fields keep their order: SET COM2 9600 E
    // 7 1 and SET 9600 E 7 1 differ only in the port. Fields left out keep their current values.
    size_t i = 1;
    core::LineSettings &l = core_.state.line;
    int port = l.port;
    std::string w = upper(a1);
    if (w.size() == 4 && w.compare(0, 3, "COM") == 0 && w[3] >= '1' && w[3] <= '4') {
      port = w[3] - '0';
      ++i;
    }
    long bps = t.size() > i ? nearestSpeed(toNumber(t[i])) : l.speed;
    std::string par = upper(tok(t, i + 1));
    // Only the first letter counts, and any letter other than E, O or M means no parity.
    int parity = par.empty()     ? l.parity
                 : par[0] == 'E' ? platform::kParityEven
                 : par[0] == 'O' ? platform::kParityOdd
                 : par[0] == 'M' ? platform::kParityMark
                                 : platform::kParityNone;
    int data = t.size() > i + 2 ? (toNumber(t[i + 2]) == 7 ? 7 : 8) : l.dataBits;
    int stop = t.size() > i + 3 ? (toNumber(t[i + 3]) == 2 ? 2 : 1) : l.stopBits;
    l.port = port;
    // connectSpeed is set as well because BAUD reports that one, not speed.
    l.speed = l.connectSpeed = bps;
    l.parity = parity;
    l.dataBits = data;
    l.stopBits = stop;
    p_.port.open(port, bps, stop, data, parity);
    return Flow::Next;
  }
  if (cmd == "CD") {
    if (!core_.services.changeDirectory(a1)) {
      ui_.screen.printf("\nERROR: Bad directory, %s\n\n", upper(a1).c_str());
      return Flow::Quit;
    }
    return Flow::Next;
  }
  // A drive is a letter and a colon alone: a short typo is an unknown command, not a drive.
  if (cmd.size() == 2 && cmd[1] == ':' && cmd[0] >= 'A' && cmd[0] <= 'U') {
    if (!core_.services.changeDirectory(cmd)) {
      ui_.screen.printf("\nERROR: Bad directory, %s\n\n", cmd.c_str());
      return Flow::Quit;
    }
    return Flow::Next;
  }
  if (cmd == "DUPLEX") {
    p_.terminal.setHalfDuplex(onOff(t, 1, p_.terminal.halfDuplex()));
    return Flow::Next;
  }
  if (cmd == "QUIET") {
    core_.services.beepsOff = onOff(t, 1, core_.services.beepsOff);
    ui_.status.markRedraw();
    return Flow::Next;
  }
  if (cmd == "PRINT") {
    bool on = onOff(t, 1, p_.emulator.printerEcho());
    // The emulator and the status line each hold a copy of this flag, so both are set before the
    // redraw.
    p_.emulator.setPrinterEcho(on);
    ui_.status.state.printerEcho = on;
    ui_.status.markRedraw();
    return Flow::Next;
  }
  if (cmd == "EMULATE") {
    bool on = onOff(t, 1, p_.emulator.vt100());
    p_.emulator.setVt100(on);
    ui_.status.state.vt100 = on;
    ui_.status.markRedraw();
    return Flow::Next;
  }
  if (cmd == "SWAP") {
    size_t at = upper(a1) == "KEYS" ? 2 : 1;
    core_.settings.BS = onOff(t, at, core_.settings.swapBackspace()) ? "TRUE" : "FALSE";
    return Flow::Next;
  }
  if (cmd == "SPLIT") {
    size_t at = upper(a1) == "SCREEN" ? 2 : 1;
    bool on = onOff(t, at, p_.terminal.splitScreen());
    // The Alt-7 command is a toggle, so it is sent only when the state has to change; a second
    // SPLIT ON would otherwise switch it off again.
    if (on != p_.terminal.splitScreen())
      p_.terminal.command(platform::scan::kAlt1 + 6); // Alt-7 switches and clears
    else
      p_.terminal.prepareScreen();
    return Flow::Next;
  }
  if (cmd == "SCREEN") {
    // Any word but OFF shows received text again. While it is hidden, WAIT and GETLN still see
    // every byte.
    screenShown_ = upper(a1) != "OFF";
    return Flow::Next;
  }
  if (cmd == "CLEAR") {
    ui_.screen.clearWindow();
    return Flow::Next;
  }
  if (cmd == "GOTOXY") {
    ui_.screen.gotoXY(std::clamp<int32_t>(toNumber(a1), 1, 80),
                     std::clamp<int32_t>(toNumber(tok(t, 2)), 1, 25));
    return Flow::Next;
  }
  if (cmd == "SETCOLOR") {
    int fg = toNumber(a1), bg = toNumber(tok(t, 2));
    // Keeps the low four bits and bit 7 of the foreground and the low three bits of the
    // background: 30 becomes 14, and 9 becomes 1.
    ui_.screen.setColors(fg & 0x8f, bg & 7);
    return Flow::Next;
  }
  if (cmd == "MKWIN") {
    int l = std::clamp<int32_t>(toNumber(a1), 1, 80),
        top = std::clamp<int32_t>(toNumber(tok(t, 2)), 1, 24);
    int r = std::clamp<int32_t>(toNumber(tok(t, 3)), 1, 80),
        b = std::clamp<int32_t>(toNumber(tok(t, 4)), 1, 24);
    // The frame needs at least one column and one row inside: with l = 10, r = 11 is refused and r
    // = 12 leaves a single column. Only a window that really opened is counted.
    if (r > l + 1 && b > top + 1 && ui_.windows.open(l, top, r, b))
      ++f.windows;
    return Flow::Next;
  }
  if (cmd == "RMWIN") {
    // Closes only windows this script opened, never one of a calling script or of the program.
    if (f.windows > 0) {
      ui_.windows.close();
      --f.windows;
    }
    return Flow::Next;
  }
  if (cmd == "BEEP") {
    core_.services.beep();
    return Flow::Next;
  }
  if (cmd == "ALARM") {
    if (a1.empty())
      core_.services.alarmUntilKey(0);
    else
      core_.services.alarm(std::clamp<int32_t>(toNumber(a1), 1, 100));
    return Flow::Next;
  }
  if (cmd == "CAPTURE")
    return outcome(f, act.capture(a1), "CAPTURE");
  if (cmd == "EXCH") {
    std::string what = upper(a1);
    const std::string &name = tok(t, 2);
    if (what == "MACROS")
      return outcome(f, act.loadMacros(name), "EXCH MACROS");
    if (what == "DIRECTORY") {
      Outcome o = act.loadDirectory(name);
      // A directory that fails to load cancels all scripts, while failed macros only set fail.
      if (o == Outcome::Failed) {
        core_.services.reportAccess(name);
        cancel(f);
        return Flow::Stop;
      }
      return outcome(f, o, "EXCH DIRECTORY");
    }
    unknown(t);
    return Flow::Quit;
  }
  if (cmd == "FUNCTION") {
    // Gives an index from 0 to 39, ten per group: S3 is 10 + 3 - 1 = 12 and A10 is 30 + 10 - 1 =
    // 39. A number without a letter falls in the first group.
    std::string k = upper(upper(a1) == "KEY" ? tok(t, 2) : a1);
    int base = 0;
    if (!k.empty() && (k[0] == 'S' || k[0] == 'C' || k[0] == 'A')) {
      base = k[0] == 'S' ? 10 : k[0] == 'C' ? 20 : 30;
      k.erase(0, 1);
    }
    int n = toNumber(k);
    if (n < 1 || n > 10) {
      unknown(t);
      return Flow::Quit;
    }
    return outcome(f, act.functionKey(base + n - 1), "FUNCTION");
  }
  if (cmd == "SHELL") {
    // The command line again, with every substituted value quoted for the shell, so that what
    // came from the remote or the keyboard is never shell syntax.
    std::string quoted = substitute(
        rawLine, vars, [this](const std::string &n) { return systemValue(n); },
        [](const std::string &value) { return shellQuoted(unquoted(value)); });
    std::string rest = trimmed(quoted, " \t");
    // Cuts off the command word at the first blank, tab or comma. The rest keeps the spacing and
    // quotes of the script line, which the split words could not give back; SHELL alone passes an
    // empty command.
    size_t gap = rest.find_first_of(" \t,");
    rest = gap == std::string::npos ? "" : trimmed(rest.substr(gap + 1), " \t");
    Outcome o = act.shell(rest);
    if (o == Outcome::Unavailable)
      return unavailable("SHELL");
    return Flow::Next;
  }
  if (cmd == "SPAWN") {
    // The words go as separate arguments and not as one command line.
    std::vector<std::string> argv(t.begin() + 1, t.end());
    if (argv.empty()) {
      fail = true;
      return Flow::Next;
    }
    Outcome o = act.spawn(argv);
    // A program that cannot be started sets fail and the script goes on, where other unavailable
    // commands would end it.
    if (o == Outcome::Unavailable)
      o = Outcome::Failed;
    return outcome(f, o, "SPAWN");
  }
  if (cmd == "HOST") {
    if (act.host() == Outcome::Unavailable)
      unavailable("HOST");
    // Set directly and not through cancel(), which would print that the script was canceled.
    cancel_ = true; // host mode, or nothing in the terminal-only edition: the scripts end
    return Flow::Stop;
  }
  if (cmd == "ASCII") {
    const std::string &file = upper(a1) == "XMIT" ? tok(t, 2) : a1;
    return outcome(f, act.asciiTransmit(file), "ASCII");
  }
  if (cmd == "XMIT" || cmd == "RECV")
    return outcome(f, act.transfer(std::string(1, kXmodemCode), cmd == "RECV", a1), cmd);
  for (const ProtocolWord &w : kProtocolWords)
    if (cmd == w.word)
      return outcome(f, act.transfer(std::string(1, w.code), upper(a1) == "RECV", tok(t, 2)), cmd);
  // Tested last, so an external protocol cannot take the name of a built-in command.
  if (act.isExternal(cmd))
    return outcome(f, act.transfer(cmd, upper(a1) == "RECV", tok(t, 2)), cmd);

  unknown(t);
  return Flow::Quit;
}

// ------------------------------------------------------------------------------- the line

bool Interpreter::takeByte(uint8_t &b) {
  std::optional<uint8_t> byte = p_.channel.remoteByte();
  if (!byte) {
    // One more look after the services have run, before reporting that there is nothing. On false,
    // b is left as it was.
    core_.services.serviceAll();
    byte = p_.channel.remoteByte();
  }
  if (byte)
    b = *byte;
  return byte.has_value();
}

void Interpreter::received(uint8_t b) {
  if (screenShown_)
    p_.terminal.receiveBytes(&b, 1);
}

void Interpreter::storeWhen(const std::vector<std::string> &t) {
  std::string pattern = tok(t, 1).substr(0, kWhenMax);
  std::string response = upper(tok(t, 2)) == "THEN" ? tok(t, 3) : tok(t, 2);
  response = response.substr(0, kWhenMax);
  if (pattern.empty())
    return;
  // The whole table is searched for the same pattern before a free slot is used. Two slots with
  // one pattern would both answer the same text.
  for (When &w : when_)
    if (w.pattern == pattern) {
      w.response = response;
      return;
    }
  for (When &w : when_)
    if (w.pattern.empty()) {
      w = {pattern, response};
      return;
    }
  // With the table full, slots are overwritten in turn from the first, so each further pattern
  // pushes out another one.
  when_[whenNext_] = {pattern, response};
  whenNext_ = (whenNext_ + 1) % kWhenSlots;
}

void Interpreter::send(const std::vector<std::string> &t, bool cr) {
  std::string text;
  // The words are joined without blanks: SEND "AB" "CD" sends ABCD.
  for (size_t i = 1; i < t.size(); ++i)
    text += t[i];
  if (cr)
    text += '\r';
  for (size_t i = 0; i < text.size(); ++i) {
    if (i > 0)
      core_.services.delayMs(kSendGapMs);
    p_.channel.sendRemote(std::string_view(&text[i], 1));
  }
}

void Interpreter::wait(Frame &f, const std::vector<std::string> &t) {
  int64_t seconds = kDefaultWaitSeconds;
  std::string want;
  size_t forAt = 0;
  // Accepted forms are WAIT text, WAIT 30 text, WAIT FOR text and WAIT 30 FOR text. FOR may be as
  // late as the third word, which allows one word between it and the number.
  for (size_t i = 1; i < t.size() && i <= 3; ++i)
    if (upper(t[i]) == "FOR") {
      forAt = i;
      break;
    }
  if (forAt) {
    want = tok(t, forAt + 1);
    if (forAt > 1 && isNumber(t[1]))
      seconds = toNumber(t[1]);
  } else if (isNumber(tok(t, 1))) {
    seconds = toNumber(t[1]);
    want = tok(t, 2);
  } else {
    want = tok(t, 1);
  }
  seconds = std::clamp<int64_t>(seconds, 1, 24 * 3600);

  // Text collected by an earlier WAIT must not complete a match here; bytes still waiting in the
  // channel do count.
  collected_.clear();

  core::Services &s = core_.services;
  int64_t deadline = s.clock().nowMs() + seconds * 1000;
  for (;;) {
    if (stopping())
      return;
    uint8_t b;
    if (takeByte(b)) {
      received(b);
      // Each byte restarts the time, so the limit is on silence and not on the whole wait: with 30
      // seconds, a byte every 10 keeps it going indefinitely.
      deadline = s.clock().nowMs() + seconds * 1000;
      // Zero bytes are shown and restart the time but are not collected, so they cannot break up a
      // text being waited for.
      if (b == 0)
        continue;
      collected_ += char(b);
      if (collected_.size() > kCollectMax)
        collected_.erase(0, collected_.size() - kCollectMax);
      // Runs before the test for the wanted text, so a response is sent even when the same byte
      // ends the WAIT. Every matching pattern answers, and '|' becomes a carriage return in a
      // copy, leaving the stored response alone.
      for (const When &w : when_)
        if (endsWith(collected_, w.pattern)) {
          std::string r = w.response;
          std::replace(r.begin(), r.end(), '|', '\r');
          p_.channel.sendRemote(r);
        }
      if (endsWith(collected_, want)) {
        fail = false;
        return;
      }
      continue;
    }
    // Keys are looked at only when no byte is waiting. Printable ones go to the terminal, Esc
    // cancels, other control keys such as Enter end the wait with fail set, and extended keys
    // except Alt-X are dropped.
    if (std::optional<platform::KeyCode> typed = p_.channel.localKey()) {
      const platform::KeyCode key = *typed;
      if (key.isExtended()) {
        if (key.scan() == platform::scan::kAltX)
          p_.terminal.exitWindow();
      } else if (key.ch() == kEsc) {
        cancel(f);
        return;
      } else if (key.ch() < ' ' && !key.empty()) {
        fail = true; // the operator ended the wait before the text came
        return;
      } else if (!key.empty()) {
        p_.terminal.typedDuringWait(key);
      }
      continue;
    }
    if (s.clock().nowMs() >= deadline) {
      if (want.empty()) {
        fail = false; // a WAIT without a text waits out the silence
      } else {
        ui_.screen.printf("\nERROR: Timeout waiting for {%s}\n\n", want.c_str());
        fail = true;
      }
      return;
    }
    p_.channel.waitInput(deadline);
  }
}

void Interpreter::getLine(Frame &f, int var) {
  core::Services &s = core_.services;
  // Set once and not moved by received bytes, unlike the one in wait(), so a slow sender cannot
  // hold GETLN beyond it.
  int64_t deadline = s.clock().nowMs() + kGetlnSeconds * 1000;
  std::string line;
  for (;;) {
    if (stopping())
      return;
    uint8_t b;
    if (takeByte(b)) {
      received(b);
      // A line end counts only after some text. GETLN returns at the carriage return of a CR LF
      // pair, and the line feed left over is skipped here by the next one.
      if (b == kCr || b == kLf) {
        if (!line.empty())
          break;
        continue;
      }
      // Leading blanks and control characters are dropped; within the line they are kept.
      if (line.empty() && b < '!')
        continue;
      line += char(b);
      // A full line ends the read, and what follows stays in the channel for the next command.
      if (line.size() >= kGetlnMax)
        break;
      continue;
    }
    if (std::optional<platform::KeyCode> typed = p_.channel.localKey()) {
      const platform::KeyCode key = *typed;
      if (!key.isExtended() && key.ch() == kEsc) {
        cancel(f);
        return;
      }
      if (key.isExtended() && key.scan() == platform::scan::kAltX)
        p_.terminal.exitWindow();
      continue;
    }
    if (s.clock().nowMs() >= deadline)
      break;
    p_.channel.waitInput(deadline);
  }
  // Reached at a line end, a full line or the timeout. The variable is overwritten even if nothing
  // came; after a cancel it keeps its old value.
  vars[size_t(var)] = storeForeign(line);
}

void Interpreter::readLine(Frame &f, int var) {
  std::string line;
  if (ui_.keyboard.editLine(line, kReadlnMax) == screen::EditEnd::Esc) {
    cancel(f);
    return;
  }
  vars[size_t(var)] = storeForeign(line);
}

// Returns false when the scripts are to stop, so callers must leave at once. A wait of 0 ms never
// enters the loop.
bool Interpreter::waitMs(Frame &f, int64_t ms) {
  core::Services &s = core_.services;
  int64_t deadline = s.clock().nowMs() + ms;
  while (s.clock().nowMs() < deadline) {
    pollKeys(f, false); // a key typed during a timed wait has nothing to go to
    if (stopping())
      return false;
    // A key also ends this pause, so Esc takes effect right away and not at the deadline.
    s.waitFor(deadline, [this] { return ui_.keyboard.hit(); });
  }
  return !stopping();
}

void Interpreter::awaitTime(Frame &f, const std::string &hhmm) {
  core::Services &s = core_.services;
  auto nowText = [&] {
    platform::WallTime w = s.clock().wallTime();
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", w.hour, w.minute, w.second);
    return std::string(buf);
  };
  platform::WallTime w = s.clock().wallTime();
  char now[8];
  std::snprintf(now, sizeof now, "%02d:%02d", w.hour, w.minute);
  // A time already past (or this very minute) is tomorrow's.
  int64_t minutes = minutesBetween(now, hhmm);
  if (minutes == 0)
    minutes = 24 * 60;
  // Takes off the part of the current minute that has passed: from 10:15:20.50 to 10:17 is 120000
  // - 20000 - 500 = 99500 ms.
  int64_t remainingMs = minutes * 60000 - int64_t(w.second) * 1000 - w.hundredths * 10;
  ui_.screen.printf("\nWaiting for: %s\nCurrent time: ", hhmm.c_str());
  int x = ui_.screen.whereX(), y = ui_.screen.whereY();
  ui_.screen.printf("%s\n", nowText().c_str());
  // The wall clock sets the end only once; after that it is just shown, and nowMs() decides when
  // the wait is over.
  int64_t deadline = s.clock().nowMs() + std::max<int64_t>(remainingMs, 0);
  while (s.clock().nowMs() < deadline) {
    // Short slices let the shown time follow the clock, and the last slice is cut to what is left.
    if (!waitMs(f, std::min<int64_t>(250, deadline - s.clock().nowMs())))
      return;
    // The cursor goes back to where it was after each update, so later output continues below the
    // clock and not on it.
    int cx = ui_.screen.whereX(), cy = ui_.screen.whereY();
    ui_.screen.gotoXY(x, y);
    ui_.screen.puts(nowText());
    ui_.screen.gotoXY(cx, cy);
  }
}

bool Interpreter::autobaud(Frame &f, bool blank) {
  if (!waitMs(f, 1000))
    return false;
  // Purged after a second's pause, so that old input is not taken for an answer.
  p_.port.purgeInput();
  // Up to 15 tries of 250 ms, 4.75 seconds with the first pause. Any byte counts as an answer and
  // stays in the port for the next command.
  for (int i = 0; i < 15; ++i) {
    p_.port.sendByte(blank ? ' ' : kCr);
    if (!waitMs(f, 250))
      return false;
    core_.services.serviceAll();
    if (p_.port.rxCount() > 0)
      return true;
  }
  return false;
}

} // namespace script
