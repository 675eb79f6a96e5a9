// The caller's output, his control keys and the time checks. A CR goes out as CR LF on the line
// and a backspace as backspace, blank, backspace, on the line and the screen alike. Waits block
// in the channel's waitInput: while the caller types nothing, nothing runs but the time checks.
#include "host/caller.h"

#include <algorithm>
#include <cctype>

#include "core/activity_log.h"
#include "core/channel.h"
#include "core/services.h"
#include "core/settings.h"
#include "host/schedule.h"

namespace host {

namespace {

constexpr int kTimeCheckEvery = 2000; // output characters between time checks
constexpr int kDrainLookMs = 50;      // how often a draining output looks at the keys

constexpr uint8_t kBs = 8, kCr = 13, kEsc = 27;
constexpr uint8_t kCtrlC = 3, kCtrlK = 11, kCtrlQ = 17, kCtrlS = 19;

bool isControlKey(uint8_t b) {
  return b == kCtrlC || b == kCtrlK || b == kCtrlQ || b == kCtrlS;
}

} // namespace

CallerSetup CallerSetup::from(const core::Settings &s, int inactivityMinutes) {
  CallerSetup setup;
  setup.set1 = {{s.OF, s.OB}, {s.HF, s.HB}};
  setup.set2 = {{s.WF, s.WB}, {s.DU, s.DV}};
  setup.inactivityMinutes = inactivityMinutes > 0 ? inactivityMinutes : 10;
  setup.chatRemote = s.CR;
  setup.chatLocal = s.CF;
  setup.chatBackground = s.BG;
  return setup;
}

Caller::Caller(core::Channel &channel, core::Services &services, CallerSetup setup,
               core::ActivityLog *log, const Schedule *schedule)
    : channel_(channel), services_(services), log_(log), schedule_(schedule), setup_(setup),
      markup_(output_, setup.set1, setup.set2) {}

// --- session ---

void Caller::startSession(bool remote, int allowanceMinutes) {
  online = remote;
  status = STATUS_OK;
  allowanceMinutes_ = allowanceMinutes;
  logonMs_ = channel_.nowMs();
  questionnaireNumber = 0; // no questionnaire chosen yet: a QUEST file is shown as any other
  warned_ = false;
  endInput = false;
  held_ = false;
  afterCr_ = false;
  outputCount_ = 0;
  column_ = 1;
  escState_ = 0;
  remote_.clear();
  local_.clear();
}

void Caller::endSession() {
  nonStop = false;
  online = false;
  editorMode = false;
  passwordEcho = false;
  stripHighBit = false;
  restricted = false;
  stack.clear();
  stacking = true;
}

void Caller::restartTimer() {
  logonMs_ = channel_.nowMs();
  warned_ = false;
}

int Caller::elapsedMinutes() {
  return int((channel_.nowMs() - logonMs_) / 60000);
}

// --- output ---

void Caller::track(unsigned char c) {
  if (escState_ == 1) {
    escState_ = c == '[' ? 2 : 0;
    return;
  }
  if (escState_ == 2) {
    if (c >= 0x40 && c <= 0x7e)
      escState_ = 0;
    return;
  }
  if (c == kEsc)
    escState_ = 1;
  else if (c == kCr)
    column_ = 1;
  else if (c == kBs)
    column_ = std::max(1, column_ - 1);
  else if (c >= 32 && ++column_ > 81)
    column_ -= 80; // the terminal wrapped
}

int Caller::write(const std::string &text) {
  std::string out;
  out.reserve(text.size() + 8);
  auto flush = [&]() {
    if (out.empty())
      return;
    if (online)
      channel_.sendRemote(out);
    channel_.showLocal(out);
    out.clear();
  };
  for (unsigned char c : text) {
    if (online && !channel_.carrier()) {
      flush();
      return STATUS_CARRIER_LOST;
    }
    if (c == kCr)
      out += "\r\n";
    else if (c == kBs)
      out += "\b \b";
    else
      out += char(c);
    track(c);
    if (++outputCount_ > kTimeCheckEvery) {
      outputCount_ = 0;
      flush();
      refreshStatus(); // brings the time on line up to date
      if (int st = periodicCheck())
        return st;
    }
  }
  flush();
  return STATUS_OK;
}

// Output's time check: the allowance used up, or an event 0 to 4 minutes away.
int Caller::periodicCheck() {
  if (!chat && minutesLeft() < 0)
    return STATUS_TIME_LIMIT;
  const int event = minutesToEvent();
  return event >= 0 && event <= 4 ? STATUS_TIME_LIMIT : STATUS_OK;
}

void Caller::writeLocal(const std::string &text) {
  std::string out;
  out.reserve(text.size() + 4);
  for (char c : text)
    out += c == '\r' || c == '\n' ? std::string("\r\n") : std::string(1, c);
  channel_.showLocal(out);
}

int Caller::print(const std::string &text) {
  return markup_.print(ansi, text);
}

int Caller::setColour(int fg, int bg) {
  return markup_.setColour(ansi, fg, bg);
}

int Caller::newLine() {
  if (status == STATUS_OK)
    status = write("\r");
  return status;
}

// --- the caller's control keys ---

std::optional<uint8_t> Caller::fetchRemote() {
  std::optional<uint8_t> last;
  if (!online)
    return last;
  while (auto b = channel_.remoteByte()) {
    last = b;
    if (remote_.size() < kTypeAhead)
      remote_.push_back(*b); // past that, as with a full receive ring, bytes are lost
  }
  return last;
}

int Caller::lookKeys() {
  if (!online)
    return STATUS_OK;
  uint8_t key = 0;
  if (auto k = channel_.localKey()) {
    if (!k->isExtended() && isControlKey(k->ch()))
      key = k->ch();
    else
      local_.push_back(*k); // for the next line, where the console sees it
    held_ = false;          // any local key releases a hold
  }
  if (const auto last = fetchRemote()) {
    held_ = false;
    if (isControlKey(*last)) {
      key = *last;
      remote_.clear();
      channel_.purgeInput();
    }
  }
  if ((key == kCtrlC || key == kCtrlK) && stopAllowed) {
    channel_.purgeOutput();
    continuousReading = false;
    if (ansi)
      if (int st = write("\x1b[0m"))
        return st;
    if (int st = newLine())
      return st;
    return STATUS_STOPPED;
  }
  if (key == kCtrlS) {
    held_ = true;
    heldSinceMs_ = channel_.nowMs();
  }
  return STATUS_OK;
}

int Caller::checkKeys() {
  for (;;) {
    if (int st = lookKeys())
      return st;
    if (online && !channel_.carrier())
      return STATUS_CARRIER_LOST;
    if (!held_)
      return STATUS_OK;
    const int64_t until = heldSinceMs_ + kHoldMs;
    if (channel_.nowMs() >= until) {
      held_ = false;
      return STATUS_OK;
    }
    channel_.waitInput(until);
  }
}

int Caller::pollKeys() {
  if (!online)
    return STATUS_OK;
  for (;;) {
    const int st = checkKeys();
    if (st == STATUS_CARRIER_LOST || (st == STATUS_OK && !channel_.carrier())) {
      channel_.drainOutput();
      channel_.purgeInput();
      channel_.purgeOutput();
      remote_.clear();
      return STATUS_CARRIER_LOST;
    }
    if (st)
      return st;
    if (channel_.outputPending() == 0)
      return STATUS_OK;
    channel_.waitInput(channel_.nowMs() + kDrainLookMs);
  }
}

int Caller::handOver() {
  if (!online)
    return STATUS_OK;
  channel_.drainOutput();
  if (channel_.carrier())
    return STATUS_OK;
  channel_.purgeInput();
  channel_.purgeOutput();
  remote_.clear();
  return STATUS_CARRIER_LOST;
}

void Caller::dropLineInput() {
  channel_.purgeInput();
  while (channel_.remoteByte()) {
  }
}

// The sysop's keys are not the line's: they stay for the console at the next line.
void Caller::purgeInput() {
  dropLineInput();
  remote_.clear();
}

std::optional<platform::KeyCode> Caller::waitSysopKey(int64_t deadlineMs) {
  for (;;) {
    if (!local_.empty()) {
      const platform::KeyCode k = local_.front();
      local_.pop_front();
      return k;
    }
    if (auto k = channel_.localKey())
      return k;
    if (online)
      fetchRemote(); // kept for his next line, and no longer waiting to end the wait
    else
      dropLineInput(); // nobody's: it would end every wait at once
    if ((online && !channel_.carrier()) || channel_.nowMs() >= deadlineMs)
      return std::nullopt;
    channel_.waitInput(deadlineMs);
  }
}

// --- pauses ---

void Caller::pause(int ms) {
  const int64_t until = channel_.nowMs() + ms;
  while (channel_.nowMs() < until) {
    purgeInput(); // typed keys would end the wait at once
    while (auto k = channel_.localKey())
      if (local_.size() < kTypeAhead)
        local_.push_back(*k); // the sysop's, for the console at the next line
    channel_.waitInput(until);
  }
  purgeInput();
}

bool Caller::awaitByte(uint8_t wanted, int ms) {
  const int64_t until = channel_.nowMs() + ms;
  for (;;) {
    fetchRemote();
    while (!remote_.empty()) {
      const uint8_t b = remote_.front();
      remote_.pop_front();
      if (b == wanted)
        return true;
    }
    if (!online || !channel_.carrier() || channel_.nowMs() >= until)
      return false;
    channel_.waitInput(until);
  }
}

int Caller::eraseToColumnOne() {
  std::string bs;
  for (int c = column_; c > 1; --c)
    bs += char(kBs);
  return bs.empty() ? STATUS_OK : write(bs);
}

int Caller::more() {
  const int polled = pollKeys();
  if (polled == STATUS_CARRIER_LOST || polled == STATUS_STOPPED)
    return polled;
  if (nonStop)
    return polled;
  if (int st = write("More? "))
    return st;
  std::string answer;
  if (int st = readLineImpl(answer, -1, 0, true))
    return st;
  if (int st = eraseToColumnOne())
    return st;
  const char first = answer.empty() ? 0 : char(std::toupper((unsigned char)answer[0]) & 0x7f);
  return first == 'N' ? STATUS_STOPPED : STATUS_OK;
}

void Caller::pressReturn() {
  if (status != STATUS_OK || nonStop)
    return;
  if (pollKeys() == STATUS_CARRIER_LOST) {
    status = STATUS_CARRIER_LOST;
    return;
  }
  std::string answer;
  status = askImpl("Press [RETURN] to continue: ", answer, -1, 0, false, true);
  if (status == STATUS_OK)
    status = eraseToColumnOne();
}

// --- time ---

int Caller::minutesLeft() {
  const int left = allowanceMinutes_ - elapsedMinutes();
  if ((left == 1 || left == 2) && !warned_) {
    warned_ = true;
    write("\a\a\a\r>>> TWO MINUTE WARNING! <<<\r");
  }
  return left;
}

int Caller::minutesToEvent() {
  if (!schedule_)
    return Schedule::kNoEvent;
  const platform::WallTime t = services_.clock().wallTime();
  return schedule_->nextEvent(t.hour, t.minute).minutes;
}

// --- status ---

void Caller::log(const std::string &text) {
  if (log_)
    log_->write(text);
}

void Caller::hangUp() {
  channel_.drainOutput();
  channel_.hangUp();
}

void Caller::handleStatus(int code) {
  switch (code) {
  case STATUS_TIMEOUT:
    status = print("\r[Timeout]...[disconnecting]...\r");
    log("  ; TIMEOUT");
    break;
  case STATUS_CARRIER_LOST:
    channel_.purgeOutput();
    log("  ; CARRIER LOSS");
    break;
  case STATUS_NOT_AUTHORIZED:
    status = print("\rFUNCTION is not currently authorized.\r");
    break;
  case STATUS_TIME_LIMIT:
    print("\rTime limit has expired[!]\r");
    log("  ; TIME LIMIT");
    break;
  case STATUS_TWIT:
    hangUp();
    print("\rDISCONNECT");
    log("  ; TWIT");
    break;
  case STATUS_HANGUP:
    hangUp();
    break;
  default:
    break;
  }
}

} // namespace host
