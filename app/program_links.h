// The Program's answers to the events its parts raise: each event goes to the one part it
// belongs to. The parts get this through their constructors and never set each other's hooks.
#pragma once

#include "child/child.h"
#include "phonedir/dialer.h"
#include "screen/status_line.h"
#include "terminal/terminal.h"
#include "transfer/front_end.h"

namespace app {

class Program;

class ProgramLinks : public terminal::TerminalEvents,
                     public screen::StatusWatch,
                     public phonedir::DialerLinks,
                     public transfer::FrontEndLinks,
                     public child::ChildLinks {
public:
  explicit ProgramLinks(Program &program) : p_(program) {}

  // The terminal's events.
  void runScript(const std::string &name) override; // the Program's script runner
  bool receivesZmodem() override;                   // only with the external protocols
  void zmodemStart() override;                      // their Zmodem auto-start
  void captured(uint8_t c) override;                // the capture buffer
  bool stopRecording() override;                    // the keyboard macros
  void callEnded() override;                        // the dialer logs the disconnect

  // The status line's watch.
  bool carrierPresent() override; // the port's carrier, which the CD indicator shows
  void carrierLost() override;    // the terminal ends the call
  bool keyHit() override;         // the keyboard
  void consumeKey() override;
  void emptyReceiveRing() override; // the port's
  int hostPoll() override;          // 0: host mode's poll answers here once it plugs in

  // The dialer's links.
  void changeParameters() override; // the Program's Alt-S
  // The entry's choices are the emulator's and the terminal's own flags, which the keys, the
  // status line and Alt-W read.
  void setTerminalModes(bool vt100, bool strip, bool halfDuplex) override;
  void hangUp() override; // the terminal's Alt-Q
  // However a call is closed out (hang-up, carrier loss, a new dial, another directory), the
  // dialer takes the transfers' totals for it itself.
  void takeSessionTotals(int64_t &sent, int64_t &received) override;

  // The transfer windows' links.
  char callProtocol() override;  // the dialer's call
  bool runsExternals() override; // only with a way to run child programs
  transfer::TransferResult runExternal(const std::string &direction, const std::string &spec,
                                       transfer::ProtocolCode code) override;
  transfer::TransferResult runCisB(const std::string &direction, const std::string &spec) override;

  // The child programs' links.
  // Everything captured goes to the spill file before a child runs; a door runner's restart
  // goes on with it.
  void beforeChild() override;
  void afterChild() override {}
  void fillDoorData(child::DoorData &d) override; // the terminal's side of QKDOOR.DAT
  void resumeSession(const child::DoorData &d, int kind) override;
  void endSession() override;           // host mode's: no caller in the terminal
  void clearSessionTotals() override {} // host mode's

private:
  Program &p_;
};

} // namespace app
