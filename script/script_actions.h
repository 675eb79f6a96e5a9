// What a script asks of the rest of the program: the commands that belong to other parts (the
// online loop, the dialer, transfers, child programs, capture, macros, host mode). The program
// gives the interpreter one of these; the tests a recording fake. A command that has no part to
// go to yet returns Unavailable, and the interpreter ends the script with a message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace script {

enum class Outcome { Done, Failed, Canceled, Unavailable };

class ScriptActions {
public:
  virtual ~ScriptActions() = default;

  // The online terminal until the operator gives the exit command (which here only ends it).
  virtual void online() = 0;
  // Dial a phone directory entry (digits) or anything else as a number; with redial the
  // dialer's redial loop goes on. Done when connected.
  virtual Outcome dial(const std::string &what, bool redial) = 0;
  // Dial the entry of the current directory whose name is this; Unavailable when not found.
  virtual Outcome dialName(const std::string &name) = 0;
  virtual void hangUp() = 0;
  // A transfer without the closing " Strike any key...": protocol is a protocol code letter
  // or an external entry's name. Failed sets %FAIL, Canceled (Esc) cancels the script.
  virtual Outcome transfer(const std::string &protocol, bool receive, const std::string &files) = 0;
  // True when name is an external protocol entry's name.
  virtual bool isExternal(const std::string &name) = 0;
  // A program with its arguments, no shell between (Failed when it does not run).
  virtual Outcome spawn(const std::vector<std::string> &argv) = 0;
  // The command shell, or a command line through it (its substituted words already quoted).
  virtual Outcome shell(const std::string &command) = 0;
  // The capture command's argument (ON, OFF or a file name).
  virtual Outcome capture(const std::string &argument) = 0;
  // Function-key macro n (0 to 39) as if its key were pressed; a macro file to load.
  virtual Outcome functionKey(int n) = 0;
  virtual Outcome loadMacros(const std::string &name) = 0;
  // Another phone directory (Failed: it cannot be opened).
  virtual Outcome loadDirectory(const std::string &name) = 0;
  virtual Outcome asciiTransmit(const std::string &file) = 0;
  // Leave the scripts for host mode.
  virtual Outcome host() = 0;
};

} // namespace script
