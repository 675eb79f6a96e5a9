// The printer as QKPRN names it: empty discards; "|command" pipes to /bin/sh -c command; a bare
// word that is an executable on PATH pipes to that program; anything else is a file (or device)
// that every write appends to.
#pragma once

#include <string>
#include <sys/types.h>

#include "platform/posix/unique_fd.h"
#include "platform/printer.h"

namespace platform {

class PosixPrinter : public Printer {
public:
  explicit PosixPrinter(std::string setting);
  ~PosixPrinter() override;
  PosixPrinter(const PosixPrinter &) = delete;
  PosixPrinter &operator=(const PosixPrinter &) = delete;

  // A command is started at the first write of a job and keeps its pipe until flush(); its
  // output goes to /dev/null, since the screen belongs to the program. False when the command
  // has gone away (no SIGPIPE reaches the program) or the file cannot be written.
  bool write(const uint8_t *data, size_t n) override;
  // Ends the job: closes the pipe and waits for the command to finish.
  void flush() override;
  bool available() const override { return kind_ != Kind::Discard; }

private:
  enum class Kind { Discard, Command, File };
  bool startCommand();
  void endCommand();

  Kind kind_ = Kind::Discard;
  std::string target_; // the shell command or the file name
  UniqueFd pipe_;
  pid_t child_ = -1;
};

} // namespace platform
