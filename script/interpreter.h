// The script runner and interpreter: a .SCR file is read whole (lines cut to 382 characters),
// then run line by line: labels, comments, substitution, tokens, CASE branches, the GOTO search,
// and the commands. Two flags stop it: the scripts' own cancel (Esc, a failed nested start,
// which ends every running script) and the program's exit request (EXIT, Alt-X), which ends the
// scripts and then the program; no wait clears either. Every wait goes through the Program's
// clock, so unit tests run on the virtual clock.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/program_state.h"
#include "script/script_actions.h"
#include "script/script_text.h"
#include "screen/ui_context.h"

namespace core {
class Channel;
class ModeTable;
} // namespace core
namespace serial {
class SerialPort;
}
namespace terminal {
class Terminal;
class Emulator;
} // namespace terminal

namespace script {

// What the interpreter works with besides the program core and the user interface.
struct ScriptParts {
  core::ModeTable &modes; // a script switches the program to script mode while it runs
  core::Channel &channel; // the person at the other end: keys, the line's bytes, waits for both
  serial::SerialPort &port;
  terminal::Terminal &terminal;
  terminal::Emulator &emulator;
  ScriptActions &actions;
};

class Interpreter {
public:
  static constexpr int kDepthMax = 8;         // scripts running inside one another
  static constexpr size_t kFileMax = 1 << 20; // bytes of one script file
  static constexpr int kWhenSlots = 6;
  static constexpr size_t kWhenMax = 31;
  static constexpr size_t kCollectMax = 128; // received text a WAIT keeps
  static constexpr int kDefaultWaitSeconds = 40;
  static constexpr int kGetlnSeconds = 20;
  static constexpr size_t kGetlnMax = 77;
  static constexpr size_t kReadlnMax = 78;
  static constexpr int kStatusEvery = 200; // lines between two turns of the status line

  Interpreter(const core::Context &core, const screen::UiContext &ui, const ScriptParts &parts);

  // Run a script by name (the Execute Script command, a directory entry's script, start-up, a
  // CALL). Returns when it and every script it called or chained have ended.
  void run(const std::string &name);
  bool running() const { return depth_ > 0; }

  // --- the state a script sees ---
  Variables vars;
  std::string callName; // %NAME: the dialed entry's name, or what NAME set
  bool fail = false;    // %FAIL
  bool trace = false;   // ECHO
  bool canceled() const { return cancel_; }

private:
  struct When {
    std::string pattern, response;
  };
  struct Frame {
    std::string shownName; // upper-cased, for messages
    std::vector<std::string> lines;
    size_t pc = 0;
    bool labelPassed = false;
    bool searching = false, searchedFromTop = false;
    std::string target;
    bool skipToEnd = false;
    bool caseOpen = false, branchActive = false, branchTaken = false;
    std::string caseValue;
    int cycles = 0;
    int windows = 0; // windows this script opened and has not closed
  };
  enum class Flow { Next, Quit, Chain, Stop };

  core::Context core_;
  screen::UiContext ui_;
  ScriptParts p_;
  int depth_ = 0;
  core::ProgramMode modeBefore_ = core::ProgramMode::Terminal;
  bool cancel_ = false;
  bool screenShown_ = true; // SCREEN
  When when_[kWhenSlots];
  int whenNext_ = 0;
  std::string collected_;
  std::string chainTo_;

  bool stopping() const;
  void cancel(const Frame &f);
  bool load(std::string name, Frame &f);
  Flow interpret(Frame &f);
  Flow execute(Frame &f, const std::string &cmd, const std::vector<std::string> &t,
               const std::string &rawLine);
  bool condition(const Frame &f, const std::string &cmd, const std::string &operand,
                 bool &isCondition);
  std::optional<std::string> systemValue(const std::string &name);
  void pollKeys(Frame &f, bool keepOthers);
  bool onOff(const std::vector<std::string> &t, size_t at, bool current);
  void unknown(const std::vector<std::string> &t);
  Flow unavailable(const std::string &what);
  Flow outcome(Frame &f, Outcome o, const std::string &what);

  // Waits on the clock; false when the script was canceled or must stop.
  void wait(Frame &f, const std::vector<std::string> &t);
  bool takeByte(uint8_t &b);
  void received(uint8_t b);
  void getLine(Frame &f, int var);
  void readLine(Frame &f, int var);
  bool waitMs(Frame &f, int64_t ms);
  void awaitTime(Frame &f, const std::string &hhmm);
  bool autobaud(Frame &f, bool blank);
  void send(const std::vector<std::string> &t, bool cr);
  void storeWhen(const std::vector<std::string> &t);
  void closeWindows(Frame &f);
};

} // namespace script
