// Runs arbitrary bytes as a script against a remote that sends arbitrary bytes: the input up to
// the first NUL is the .SCR file, the rest is what the remote has sent when the script starts.
// The interpreter runs on the virtual clock over a fake line with every program-level command
// answered by a stub; the console presses Esc after a few thousand looks at the keyboard, so a
// script that loops for ever is canceled the way a user would. Besides the sanitizers' findings
// it checks that every variable stays within its 80 characters.
//
// Build (clang only) and run:
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQK_FUZZ=ON
//   cmake --build build-fuzz --target script_fuzz
//   mkdir -p /tmp/script-corpus && build-fuzz/fuzz/script_fuzz -max_len=4096 \
//       -max_total_time=300 /tmp/script-corpus
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/mode.h"
#include "core/activity_log.h"
#include "core/options.h"
#include "core/program_state.h"
#include "core/services.h"
#include "core/settings.h"
#include "platform/posix/posix_dos_fs.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "screen/status_line.h"
#include "screen/window.h"
#include "script/interpreter.h"
#include "serial/modem.h"
#include "serial/port_channel.h"
#include "serial/serial_port.h"
#include "terminal/emulator.h"
#include "terminal/terminal.h"
#include "tests/support/test_status_watch.h"
#include "tests/support/test_terminal_events.h"
#include "tests/support/fake_line.h"
#include "tests/support/virtual_clock.h"

namespace {

// A console whose user presses Esc once the program has looked for a key often enough.
class PatientConsole : public platform::Console {
public:
  static constexpr int kPollsBeforeEsc = 3000;
  void present(const platform::CellGrid &, const platform::CursorState &) override {}
  std::optional<platform::KeyCode> readKey() override {
    if (++polls_ < kPollsBeforeEsc)
      return std::nullopt;
    return platform::KeyCode::plain(27);
  }
  platform::Waitable &input() override { return input_; }
  void bell() override {}

private:
  struct Input : platform::Waitable {
    explicit Input(PatientConsole *o) : owner(o) {}
    PatientConsole *owner;
    bool inputPending() const override { return owner->polls_ >= kPollsBeforeEsc; }
    void service() override { ++owner->polls_; }
  };
  int polls_ = 0;
  Input input_{this};
};

class StubActions : public script::ScriptActions {
public:
  int n = 0;
  script::Outcome next() { return script::Outcome(n++ % 4); }
  void online() override {}
  script::Outcome dial(const std::string &, bool) override { return next(); }
  script::Outcome dialName(const std::string &) override { return next(); }
  void hangUp() override {}
  script::Outcome transfer(const std::string &, bool, const std::string &) override {
    return next();
  }
  bool isExternal(const std::string &name) override { return name == "ZMODEM"; }
  script::Outcome spawn(const std::vector<std::string> &) override { return next(); }
  script::Outcome shell(const std::string &) override { return next(); }
  script::Outcome capture(const std::string &) override { return next(); }
  script::Outcome functionKey(int) override { return next(); }
  script::Outcome loadMacros(const std::string &) override { return next(); }
  script::Outcome loadDirectory(const std::string &) override { return next(); }
  script::Outcome asciiTransmit(const std::string &) override { return next(); }
  script::Outcome host() override { return next(); }
};

const std::string &workDir() {
  static const std::string dir = [] {
    std::string d = (std::filesystem::temp_directory_path() / "qk-script-fuzz").string();
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string input(reinterpret_cast<const char *>(data), size);
  size_t cut = input.find('\0');
  std::string text = input.substr(0, cut);
  std::string remoteBytes = cut == std::string::npos ? "" : input.substr(cut + 1);
  std::ofstream(workDir() + "/FUZZ.SCR", std::ios::binary) << text;
  std::filesystem::path keep = std::filesystem::current_path();

  VirtualClock clock;
  platform::PosixDosFs fs;
  PatientConsole console;
  core::Settings settings;
  settings.SP = workDir();
  settings.LG = "FALSE";
  core::Options options;
  core::ProgramState state;
  core::ModeTable modes{state};
  state.startupPending = false;
  core::Services services{clock, fs, &console, &state};
  services.hooks.exitProcess = [](int) { std::abort(); };
  services.addWaitable(&console.input());
  screen::Screen screen{settings};
  services.hooks.print = [&](const std::string &t) { screen.puts(t); };
  TestStatusWatch watch;
  screen::StatusLine status{screen, services, settings, &watch};
  screen::Window windows{screen, services, &status};
  screen::Keyboard keyboard{console, services, screen, status};
  services.hooks.keyHit = [&] { return keyboard.hit(); };
  services.hooks.readKey = [&] { return keyboard.waitKey(); };
  FakeLinePair pair{&clock};
  std::unique_ptr<platform::Line> remote = pair.open(1);
  remote->write(reinterpret_cast<const uint8_t *>(remoteBytes.data()), remoteBytes.size());
  serial::SerialPort port{services, settings, &status,
                          [&](int, std::string &) { return pair.open(0); }};
  serial::Modem modem{services, settings, port, &status, nullptr};
  serial::PortChannel channel{services, screen, keyboard, port, modem};
  terminal::Emulator emulator{screen, settings, &state};
  TestTerminalEvents events;
  core::ActivityLog log{settings, services, nullptr};
  terminal::Terminal terminal{core::Context{services, settings, state, log},
                              screen::UiContext{screen, windows, status, keyboard},
                              terminal::TerminalParts{options, modes, channel, port, modem, emulator,
                                                      events, nullptr}};
  StubActions actions;
  script::Interpreter interpreter{core::Context{services, settings, state, log},
                                  screen::UiContext{screen, windows, status, keyboard},
                                  script::ScriptParts{modes, channel, port, terminal, emulator,
                                                      actions}};
  port.open(1, 2400, 1, 8, platform::kParityNone);
  interpreter.run("FUZZ");
  for (const std::string &v : interpreter.vars)
    if (v.size() > script::kValueMax)
      std::abort();
  if (interpreter.running() || windows.depth() != 0)
    std::abort();
  std::error_code ec;
  std::filesystem::current_path(keep, ec);
  return 0;
}
