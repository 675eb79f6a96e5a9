// A channel for the host's tests on the virtual clock: what goes to the caller's line and to the
// local screen is recorded; what the caller types is queued, now or at a later moment, or as the
// reply to a prompt (when the local screen shows the prompt, the reply arrives); local keys the
// same, now or later. waitInput jumps the clock to the deadline or the next arrival and counts
// how often it was called.
#pragma once

#include <algorithm>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "core/channel.h"
#include "tests/support/virtual_clock.h"

class FakeChannel : public core::Channel {
public:
  explicit FakeChannel(VirtualClock &clock) : clock_(clock) {}

  // --- what the test sets up ---
  // The caller types text now (or afterMs from now).
  void type(const std::string &text, int64_t afterMs = 0) {
    for (unsigned char c : text)
      input_.push_back({clock_.nowMs() + afterMs, c});
  }
  // When the local screen shows `prompt` (after what was already matched), `reply` arrives
  // from the caller a moment later (kReplyMs, or afterMs: 0 is a program that answers at once),
  // or at once from the local keyboard for a local logon.
  void onPrompt(const std::string &prompt, const std::string &reply, int64_t afterMs = kReplyMs) {
    replies_.push_back({prompt, reply, afterMs});
  }
  void localType(const std::string &text, int64_t afterMs = 0) {
    for (unsigned char c : text)
      keys_.push_back({clock_.nowMs() + afterMs, platform::KeyCode::plain(c)});
  }
  // One key at the local keyboard (an extended key too), now or afterMs from now.
  void localPress(platform::KeyCode key, int64_t afterMs = 0) {
    keys_.push_back({clock_.nowMs() + afterMs, key});
  }
  bool carrierUp = true;
  int64_t carrierDropsAtMs = -1; // the carrier goes at this moment (-1: never)
  bool replyLocally = false;     // replies come from the keyboard
  static constexpr int64_t kReplyMs = 100;

  // --- what the test reads ---
  std::string remote; // every byte sent to the line
  std::string local;  // everything shown on the local screen
  int waits = 0;      // waitInput calls
  int hangUps = 0;
  int outputPurges = 0;
  // Replies to prompts that never came are dropped.
  void forgetReplies() { replies_.clear(); }
  void clearOutput() {
    remote.clear();
    local.clear();
    matchedTo_ = 0;
  }

  // --- core::Channel ---
  void showLocal(std::string_view text) override {
    local += text;
    answerPrompts();
  }
  void sendRemote(std::string_view bytes) override {
    if (carrier())
      remote += bytes;
  }
  std::optional<platform::KeyCode> localKey() override {
    if (keys_.empty() || keys_.front().first > clock_.nowMs())
      return std::nullopt;
    platform::KeyCode k = keys_.front().second;
    keys_.pop_front();
    return k;
  }
  std::optional<uint8_t> remoteByte() override {
    if (input_.empty() || input_.front().first > clock_.nowMs())
      return std::nullopt;
    const uint8_t b = input_.front().second;
    input_.pop_front();
    return b;
  }
  bool online() override { return true; }
  bool carrier() override {
    return carrierUp && (carrierDropsAtMs < 0 || clock_.nowMs() < carrierDropsAtMs);
  }
  void purgeInput() override {
    while (!input_.empty() && input_.front().first <= clock_.nowMs())
      input_.pop_front();
  }
  void purgeOutput() override { ++outputPurges; }
  bool drainOutput() override { return carrier(); }
  size_t outputPending() override { return 0; }
  void hangUp() override { ++hangUps; }
  int64_t nowMs() override { return clock_.nowMs(); }
  void waitInput(int64_t deadlineMs) override {
    ++waits;
    if ((!keys_.empty() && keys_.front().first <= clock_.nowMs()) ||
        (!input_.empty() && input_.front().first <= clock_.nowMs()))
      return;
    int64_t until = deadlineMs;
    if (!keys_.empty())
      until = std::min(until, keys_.front().first);
    if (!input_.empty())
      until = std::min(until, input_.front().first);
    if (carrierDropsAtMs >= 0 && carrierDropsAtMs > clock_.nowMs())
      until = std::min(until, carrierDropsAtMs);
    clock_.wait(until, {});
  }

private:
  void answerPrompts() {
    while (!replies_.empty()) {
      const size_t at = local.find(replies_.front().prompt, matchedTo_);
      if (at == std::string::npos)
        return;
      matchedTo_ = at + replies_.front().prompt.size();
      const Reply reply = replies_.front();
      replies_.pop_front();
      if (replyLocally)
        localType(reply.text);
      else
        type(reply.text, reply.afterMs);
    }
  }

  VirtualClock &clock_;
  std::deque<std::pair<int64_t, uint8_t>> input_;
  std::deque<std::pair<int64_t, platform::KeyCode>> keys_;
  struct Reply {
    std::string prompt, text;
    int64_t afterMs;
  };
  std::deque<Reply> replies_;
  size_t matchedTo_ = 0;
};
