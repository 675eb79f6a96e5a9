// Child programs: a command through the command processor ($COMSPEC, else /bin/sh -c), or a
// program with its own argument vector (never parsed by a shell), in a directory, with extra
// environment. A child either shares the user's terminal, or gets the line on its standard input
// and output through a pseudo-terminal that the parent bridges to the Line (the built-in modem's
// telnet escaping is the Line's own), its messages coming back as text for the screen. The wait
// for a child and the bridge are a Waitable, so they run inside the Program's own waits.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/waitable.h"

namespace platform {

class Line;

enum class ChildIo {
  Terminal, // the user's terminal, as the program has it (the console is given back meanwhile)
  Line,     // standard input and output: a pseudo-terminal bridged to the line; standard error:
            // messages for the screen
  Quiet,    // no input; standard output and error: messages for the screen
};

struct ChildSpec {
  // What runs: with program empty, command goes to the command processor ("-c" command); with
  // both empty, the command processor runs as an interactive shell ($COMSPEC, else $SHELL, else
  // /bin/sh). A program without a "/" is looked for on PATH.
  std::string command;
  std::string program;
  std::vector<std::string> args; // the program's arguments, each passed as it is
  // Run program as a shell script (/bin/sh program args): a batch file needs no mode bits.
  bool script = false;
  std::string directory; // the child's current directory; empty: the program's own
  std::vector<std::pair<std::string, std::string>> environment; // set (or replaced) for the child
  ChildIo io = ChildIo::Terminal;
  // ChildIo::Line: the line to bridge (the caller has stopped servicing it), bytes already taken
  // from it that the child is to read first, and the speed the pseudo-terminal reports.
  Line *line = nullptr;
  std::string initialInput;
  long lineSpeed = 0;
  // ChildIo::Terminal: after the child ends, show this on the terminal and wait for one key, so
  // that what the command printed can be read before the program's screen comes back.
  std::string pauseText;
};

enum class StartError {
  None,
  NotFound,      // no such program (or command processor)
  NotExecutable, // found, but it cannot be run
  NoMemory,
  Other,
};

// A started child. Keep calling service() (the Program's waits do) until running() is false.
class ChildProcess : public Waitable {
public:
  // True until the child has ended and the bridge has passed on what it wrote.
  virtual bool running() const = 0;
  // The exit code (0-255), 128 + the signal's number when a signal ended it; -1 while running.
  virtual int exitStatus() const = 0;
  // End it: its process group is asked to terminate, and killed two seconds later if it has
  // not gone by then.
  virtual void stop() = 0;
  // What the child wrote to its message channel since the last call (Line, Quiet).
  virtual std::string takeMessages() = 0;
  // Line: the line failed or lost its carrier, and the child's pseudo-terminal was hung up.
  virtual bool lineLost() const = 0;
  virtual uint64_t bytesToLine() const = 0;
  virtual uint64_t bytesFromLine() const = 0;
};

class Process {
public:
  virtual ~Process() = default;
  // Start a child; null with error set when it could not be started.
  virtual std::unique_ptr<ChildProcess> start(const ChildSpec &spec, StartError &error) = 0;
  // Put another program in place of this one (the door runner): spec.program with spec.args and
  // spec.environment; keepDescriptor (-1 for none) stays open across, everything else closes.
  // Returns only when it could not be started.
  virtual StartError replace(const ChildSpec &spec, int keepDescriptor) = 0;
  // The path of the running program itself, for a door runner that is to start it again.
  virtual std::string selfPath() = 0;
};

} // namespace platform
