// Host mode's parts in the Program (qk1501 only): the one Caller, on the Program's channel to the
// person at the other end; the call session that takes each answered caller; the counters they
// share; and the waiting side, plugged into the mode table.
#pragma once

#if QK_HOST_MODE

#include <memory>
#include <optional>
#include <string>

#include "child/door_data.h"

#include "host/call_session.h"
#include "host/caller.h"
#include "host/console.h"
#include "host/child_door_runner.h"
#include "host/host_mode.h"
#include "host/modem_dialler.h"

namespace app {

class Program;

// Hands each answered caller to the call session with the speed CONNECT gave.
class SessionTaker : public host::CallTaker {
public:
  SessionTaker(Program &p) : p_(p) {}
  int takeCall(bool localLogon) override;
  bool resumes(bool &local) const override;
  host::CallSession *session = nullptr;
  // The caller the door runner's restart brought back, until host mode takes him up, and
  // whether the door was one of the logon doors (the state code's child kind).
  std::optional<child::DoorData> resumeData;
  bool resumeFromLogonDoor = false;

private:
  Program &p_;
};

struct HostPart {
  explicit HostPart(Program &p);
  host::HostCounters counters;
  SessionTaker taker;
  host::HostMode mode;
  host::Caller caller;
  host::CallSession session;
  host::ModemDialler dialler; // call-backs (not in cable mode)
  host::Console console;      // the sysop's keys while a caller is on line
  std::unique_ptr<host::ChildDoorRunner> doorRunner; // with the child programs
  // Across the door runner's restart: the host's side of QKDOOR.DAT, the caller to take up
  // again, and the line reset when there is none to take up.
  void fillDoorData(child::DoorData &d);
  void resume(const child::DoorData &d, int kind);
  void endCall();

private:
  Program &p_;
};

} // namespace app

#endif
