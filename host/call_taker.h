// Where the host's waiting loop hands over a caller it has answered (or a local logon from the
// waiting screen): the call itself, from the first screen to the hang-up, is someone else's.
#pragma once

namespace host {

class CallTaker {
public:
  virtual ~CallTaker() = default;
  // One call, from the answer to the end; returns the status that ended it (0 a goodbye, 1 an
  // inactivity time-out, 2 carrier loss, 5 the time limit, 6 and 7 a hang-up by the system).
  virtual int takeCall(bool localLogon) = 0;
  // After the door runner's restart: a caller to take up again before anything else is read
  // from the line (local: he was the sysop's local logon); takeCall then resumes his call.
  virtual bool resumes(bool &local) const {
    (void)local;
    return false;
  }
};

} // namespace host
