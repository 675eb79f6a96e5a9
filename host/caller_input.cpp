// The caller's line input: keys from the local keyboard first, then from the line; the echo;
// the editing keys; the inactivity limit and the time checks; the command stack. Telnet
// clients send Enter as CR, CR LF or CR NUL and their erase key as DEL: all of them are one
// Enter and one backspace here.
#include <algorithm>
#include <cctype>

#include "core/channel.h"
#include "host/caller.h"

namespace host {

namespace {

constexpr uint8_t kBs = 8, kLf = 10, kCr = 13, kEsc = 27, kDel = 127;
constexpr size_t kStackedLength = 70; // a short answer may hold this much when stacking

} // namespace

int Caller::nextKey() {
  // Every local key, typed ahead during output or now, passes the sysop's console here.
  std::optional<platform::KeyCode> k;
  if (!local_.empty()) {
    k = local_.front();
    local_.pop_front();
  } else {
    k = channel_.localKey();
  }
  if (k) {
    if (console) {
      const bool wasChat = chat;
      k = console->sysopKey(*k);
      if (chat != wasChat || endInput) {
        fromSysop_ = true;
        return kCr;
      }
    }
    if (!k || k->isExtended())
      return -1; // taken by the console, or a key that is not typed text
    fromSysop_ = true;
    return k->ch() == kDel ? kBs : k->ch();
  }
  if (!online)
    return -1;
  fromSysop_ = false;
  for (;;) {
    int b;
    if (!remote_.empty()) {
      b = remote_.front();
      remote_.pop_front();
    } else if (auto r = channel_.remoteByte()) {
      b = *r;
    } else {
      return -1;
    }
    if (afterCr_) {
      afterCr_ = false;
      if (b == kLf || b == 0)
        continue; // the rest of a telnet Enter
    }
    if (b == 141)
      b = kCr;
    if (stripHighBit)
      b &= 0x7f;
    if (b == kDel)
      b = kBs;
    if (b == kCr)
      afterCr_ = true;
    return b;
  }
}

bool Caller::inputWaiting() {
  return !local_.empty() || !remote_.empty();
}

int Caller::readLine(std::string &buffer, int maxLen, size_t preloaded) {
  return readLineImpl(buffer, maxLen, preloaded, false);
}

int Caller::readLineImpl(std::string &buffer, int maxLen, size_t preloaded, bool keepStack) {
  std::string line = buffer.substr(0, std::min(preloaded, kLineBuffer));
  const bool stackHere = stacking && !editorMode && !keepStack;
  // A line read whole (a door's question, a questionnaire's answer) leaves what is stacked for
  // the prompts after it: "4;1;0" at the door menu opens door 4, asks its question, then opens 1.
  if (!keepStack && stacking)
    stack.clear();
  bool echoCr = true;
  if (maxLen < 0) {
    maxLen = -maxLen;
    echoCr = false;
  }
  maxLen = std::min(maxLen, int(kLineBuffer));
  size_t accepted = size_t(maxLen);
  if (stackHere && accepted < kStackedLength)
    accepted = kStackedLength;

  const int64_t start = channel_.nowMs();
  const int64_t limit = int64_t(setup_.inactivityMinutes) * 60000;
  int64_t nextCheck = start + kHousekeepingMs;
  int typist = -1; // whose colour the chat echo shows (0 the caller, 1 the sysop)
  for (;;) {
    const int64_t now = channel_.nowMs();
    if (now - start > limit)
      return STATUS_TIMEOUT;
    if (now >= nextCheck) {
      nextCheck = now + kHousekeepingMs;
      refreshStatus();
      const int event = minutesToEvent();
      if (event >= 1 && event <= 4)
        return STATUS_TIME_LIMIT;
      if (!chat && minutesLeft() < 0)
        return STATUS_TIME_LIMIT;
    }
    if ((online && !channel_.carrier()) || endInput)
      return STATUS_CARRIER_LOST;
    const bool mayWrap = column_ > 40;

    int key = nextKey();
    if (endInput)
      return STATUS_CARRIER_LOST; // the console ended the input (the caller was thrown off)
    if (key >= 0) {
      // Keys that would do nothing are not echoed either.
      if (key == kBs && line.empty())
        key = -1;
      else if (line.size() >= accepted && key != kCr && key != kLf && key != kBs && key != kEsc)
        key = -1;
      else if (key < 32 && key != kCr && key != kLf && key != kBs && key != kEsc)
        key = -1; // other control characters would act on the screens they reach
    }
    if (key < 0) {
      if (editorMode && line.size() >= size_t(maxLen))
        break; // an editor line ends by itself when full, as if with an unechoed CR
      if (!online)
        dropLineInput(); // not this caller's: it would end every wait at once
      if (!inputWaiting())
        channel_.waitInput(std::min(nextCheck, start + limit + 1));
      continue;
    }
    if (key == kLf)
      key = kCr;

    if (key == kCr) {
      if (echoCr)
        if (int st = write("\r"))
          return st;
      break;
    }
    if (key == kBs) {
      line.pop_back();
      if (int st = write("\b"))
        return st;
    } else if (key == kEsc && !editorMode) {
      if (int st = write(std::string(line.size(), char(kBs))))
        return st;
      line.clear();
    } else if (line.size() < accepted) {
      line += char(key);
      if (chat && typist != int(fromSysop_)) {
        typist = int(fromSysop_); // chat shows who typed by the colour of the echo
        if (int st =
                setColour(fromSysop_ ? setup_.chatLocal : setup_.chatRemote, setup_.chatBackground))
          return st;
      }
      if (int st = write(passwordEcho ? std::string(".") : std::string(1, char(key))))
        return st;
    }
    if (mayWrap && column_ >= 80)
      break; // the echo reached the right edge: the editor wraps the word
  }

  if (stackHere)
    line = stack.split(line.substr(0, kLineBuffer));
  buffer = line.substr(0, size_t(maxLen));
  return STATUS_OK;
}

int Caller::ask(const std::string &prompt, std::string &answer, int maxLen, size_t preloaded,
                bool noStack) {
  return askImpl(prompt, answer, maxLen, preloaded, noStack, false);
}

int Caller::askImpl(const std::string &prompt, std::string &answer, int maxLen, size_t preloaded,
                    bool noStack, bool keepStack) {
  if (int st = print(prompt))
    return st;
  if (noStack)
    stacking = false;
  if (preloaded == 0)
    answer.clear();
  const int st = readLineImpl(answer, maxLen, preloaded, keepStack);
  if (noStack)
    stacking = true;
  if (st)
    return st;
  normalise(answer);
  return STATUS_OK;
}

void Caller::normalise(std::string &answer) {
  const size_t text = answer.find_first_not_of(' ');
  answer.erase(0, text == std::string::npos ? answer.size() : text);
  for (char &c : answer)
    c = char(std::toupper(static_cast<unsigned char>(c)));
  if (!answer.empty())
    answer[0] = char(answer[0] & 0x7f);
}

} // namespace host
