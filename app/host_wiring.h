// Host mode's parts in the Program (qk1501 only): the channel to the person at the other end
// over the serial port, the keyboard and the screen; the one Caller on it; the call session that
// takes each answered caller; the counters they share; and the waiting side, plugged into the
// mode table.
#pragma once

#if QK_HOST_MODE

#include <memory>
#include <string>

#include "core/channel.h"
#include "host/call_session.h"
#include "host/caller.h"
#include "host/host_mode.h"

namespace app {

class Program;

// The person at the other end as the Program reaches him: the local screen and keyboard, and
// the line through the serial port.
class ProgramChannel : public core::Channel {
public:
  explicit ProgramChannel(Program &p) : p_(p) {}
  void showLocal(std::string_view text) override;
  void sendRemote(std::string_view bytes) override;
  std::optional<platform::KeyCode> localKey() override;
  std::optional<uint8_t> remoteByte() override;
  bool online() override;
  bool carrier() override;
  void purgeInput() override;
  void purgeOutput() override;
  bool drainOutput() override;
  size_t outputPending() override;
  // What is queued goes out first, the modem's own buffer included (the goodbye arrives
  // whole), then DTR drops and comes back.
  void hangUp() override;
  int64_t nowMs() override;
  void waitInput(int64_t deadlineMs) override;

private:
  Program &p_;
};

// Hands each answered caller to the call session with the speed CONNECT gave.
class SessionTaker : public host::CallTaker {
public:
  SessionTaker(Program &p) : p_(p) {}
  int takeCall(bool localLogon) override;
  host::CallSession *session = nullptr;

private:
  Program &p_;
};

struct HostPart {
  explicit HostPart(Program &p);
  host::HostCounters counters;
  ProgramChannel channel;
  SessionTaker taker;
  host::HostMode mode;
  host::Caller caller;
  host::CallSession session;
};

} // namespace app

#endif
