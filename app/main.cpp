// The process entry: builds the real platform parts (clock, DOS-style files, the terminal, the
// printer) and runs the Program on them. Ctrl-C is an ordinary key sent to the line, so SIGINT
// never ends the program; SIGTERM ends it cleanly with exit code 0. With --host the program
// starts in host mode, on the terminal when it has one and without one (the screen kept in
// memory, no sysop keys) when it is started as a service.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/usage.h"
#include "core/options.h"
#include "platform/headless_console.h"
#include "platform/posix/ncurses_console.h"
#include "platform/posix/port_table.h"
#include "platform/posix/posix_dos_fs.h"
#include "platform/posix/posix_printer.h"
#include "platform/posix/posix_process.h"
#include "platform/posix/real_clock.h"
#include "platform/posix/plain_terminal.h"
#include "platform/posix/stop_signal.h"

namespace {

long availableMemoryKb() {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  long value = 0;
  std::string unit;
  while (meminfo >> key >> value >> unit) {
    if (key == "MemAvailable:")
      return value;
  }
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  // --help and --version answer at once, without a terminal or a home directory.
  for (int i = 1; i < argc; ++i) {
    std::string text;
    if (app::answersInfoOption(argv[i], argv[0], text)) {
      std::fputs(text.c_str(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
  }
  platform::ignoreKeyboardSignals();
  platform::StopSignal stop;
  // --host is the program's own option, taken out before the DOS-style ones are read.
  bool hostAtStart = false;
  std::vector<const char *> args;
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && std::string(argv[i]) == "--host")
      hostAtStart = true;
    else
      args.push_back(argv[i]);
  }
#if !QK_HOST_MODE
  if (hostAtStart) {
    std::fprintf(stderr, "%s: this edition is the terminal alone.\n", argv[0]);
    return 2;
  }
#endif
  core::Options options = core::ParseOptions(int(args.size()), args.data());
#if QK_HOST_MODE
  // The door runner starting an unattended node again: back into host mode without a terminal.
  if (options.restartedIntoHost() && !platform::standardStreamsAreTerminals())
    hostAtStart = true;
#endif
  if (hostAtStart)
    options.openDirectoryAtStart = false;

  platform::RealClock clock;
  platform::PosixDosFs fs;
  std::unique_ptr<platform::Console> console;
  if (hostAtStart && !platform::standardStreamsAreTerminals())
    console = std::make_unique<platform::HeadlessConsole>();
  else
    console = platform::NcursesConsole::create(clock);
  if (!console) {
    std::fprintf(stderr, "%s: needs a terminal on its standard input and output.\n", argv[0]);
    return 1;
  }
  const char *prn = std::getenv("QKPRN");
  platform::PosixPrinter printer(prn ? prn : "");

  platform::PosixProcess process(clock);
  app::Environment env;
  env.process = &process;
  if (const char *home = std::getenv("QKPATH")) {
    env.hasQkPath = true;
    env.qkPath = home;
  }
  env.freeMemoryKb = availableMemoryKb;
  env.hostAtStart = hostAtStart;
  env.unattended = hostAtStart && !platform::standardStreamsAreTerminals();
  env.openLine = [&clock](int port, std::string &error) {
    return platform::openPort(port, clock, error);
  };

  int code;
  try {
    app::Program program(clock, fs, *console, &printer, options, env);
    stop.onStop = [&program] { program.requestStop(); };
    program.services.addWaitable(&stop);
    code = program.run();
    program.services.removeWaitable(&stop); // a failed allocation in the run ends through the fatal exit
  } catch (const std::bad_alloc &) {
    // Not even the Program could be built: the message, and the terminal as it was found.
    console->printPlain("Program aborted!   Out of memory!\n");
    console.reset();
    return 1;
  }
  console.reset(); // the terminal is left as it was found
  return code;
}
