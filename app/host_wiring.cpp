// Host mode in the Program (qk1501 only; the terminal-only edition builds none of it): the
// HostMode built on the Program's parts, Alt-minus to enter it, the main loop's turn while it
// is on, the restart into it after a door or an event, and the stop from outside (SIGTERM).
#include "app/program.h"

#if QK_HOST_MODE
#include "host/call_taker.h"
#include "host/host_mode.h"
#endif

namespace app {

#if QK_HOST_MODE

namespace {

// Until the caller's session is built in: the answered caller sees the system's title and is
// let go again.
class TitleOnlyCall : public host::CallTaker {
public:
  explicit TitleOnlyCall(Program &p) : p_(p) {}
  int takeCall(bool localLogon) override {
    const std::string text = "\r\n" + p_.state.titleWord + kVersion + "\r\n";
    p_.screen.puts(text);
    if (!localLogon) {
      p_.port.sendText(text);
      p_.port.drainOutput();
    }
    return 0;
  }

private:
  Program &p_;
};

} // namespace

void Program::buildHostMode() {
  callTaker = std::make_unique<TitleOnlyCall>(*this);
  hostMode = std::make_unique<host::HostMode>(
      host::HostParts{services, settings, options, state, screen, windows, status, keyboard, port,
                      modem, log, nodeStatus, *callTaker, child.get()});
  terminal.hostStep = [this] { hostMode->step(); };
  terminal.bind(platform::scan::kAltMinus, [this] {
    hostMode->enter();
    return platform::KeyCode{};
  });
  // Start-up action 5: back into host mode after a door or an event; after an event the
  // program ends at the first idle moment with 255, so that the batch file around it starts it
  // afresh.
  terminal.resumeHost = [this] {
    if (!hostMode->enter())
      return;
    hostMode->exitAtFirstCheck =
        options.restartOnEvent && options.restartLetter(4) == child::kEvent;
  };
}

void Program::requestStop() {
  state.exitCode = 0;
  if (hostMode && hostMode->active())
    hostMode->terminate(); // host mode ends the call and then the program
  else
    state.exitRequested = true;
}

#else

void Program::requestStop() {
  state.exitCode = 0;
  state.exitRequested = true;
}

#endif

} // namespace app
