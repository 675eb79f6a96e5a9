// qkbimod: the bidirectional transfer driver's program. It picks the line (standard input and
// output when the calling program handed its line down that way, else the port table), the
// keyboard and where messages go, and hands them to the Driver.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bidriver/driver.h"
#include "platform/posix/plain_terminal.h"
#include "platform/posix/port_table.h"
#include "platform/posix/posix_dos_fs.h"
#include "platform/posix/real_clock.h"
#include "platform/posix/tty_line.h"

namespace {

constexpr const char *kLineNote =
    "\n    The line: standard input and output when they are a terminal handed down by"
    "\n    the calling program (a terminal other than this session's own, or any"
    "\n    terminal while QKLINE is set); messages then go to standard error and the"
    "\n    keyboard is /dev/tty. Otherwise COM 'port' of the port table: QKCOM1 to"
    "\n    QKCOM4 name a device (/dev/ttyS0, a pty) or 'modem' (QKCOM1 unset: modem)."
    "\n";

class StdLocal : public bidriver::Local {
public:
  StdLocal(std::FILE *out, std::unique_ptr<platform::PlainKeyboard> keyboard)
      : out_(out), keyboard_(std::move(keyboard)) {}

  void show(std::string_view text) override {
    std::fwrite(text.data(), 1, text.size(), out_);
    std::fflush(out_);
  }
  platform::Waitable *keyboard() override { return keyboard_.get(); }
  int readKey() override { return keyboard_ ? keyboard_->readKey() : -2; }

private:
  std::FILE *out_;
  std::unique_ptr<platform::PlainKeyboard> keyboard_;
};

} // namespace

int main(int argc, char **argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  platform::StdinKind stdinKind = platform::standardInputKind();
  bool lineOnStdio = stdinKind == platform::StdinKind::OtherTerminal ||
                     (stdinKind == platform::StdinKind::OwnTerminal && std::getenv("QKLINE"));

  // With the line on standard input the keyboard is the session's terminal, when there is one
  // apart from the line itself.
  std::unique_ptr<platform::PlainKeyboard> keyboard;
  if (!lineOnStdio && stdinKind == platform::StdinKind::OwnTerminal)
    keyboard = platform::PlainKeyboard::open("/dev/stdin");
  else if (stdinKind == platform::StdinKind::OtherTerminal)
    keyboard = platform::PlainKeyboard::open("/dev/tty");

  platform::RealClock clock;
  platform::PosixDosFs fs;
  StdLocal local(lineOnStdio ? stderr : stdout, std::move(keyboard));
  bidriver::Driver driver(clock, fs, local);
  driver.lineNote = kLineNote;

  auto openLine = [&](int port, std::string &error) -> std::unique_ptr<platform::Line> {
    if (lineOnStdio)
      return platform::TtyLine::open("/dev/stdin", error);
    return platform::openPort(port, clock, error);
  };
  std::fflush(stdout);
  return driver.run(args, openLine);
}
