// Turns the bytes a Linux terminal sends for keys (xterm, tmux, the Linux console) into the
// program's KeyCodes: a plain character as its code page 437 code, an extended key as ESC + its
// BIOS scan code. A small state machine; a lone Esc is told from the start of a sequence by a
// pause of kEscTimeoutMs after the last byte.
//
// Keys no terminal sends, and what to press instead:
//
//   | key the program binds   | press on a Linux terminal | sent as             |
//   |-------------------------|---------------------------|---------------------|
//   | Ctrl-PrtSc (72h)        | Ctrl-F12                  | ESC [24;5~          |
//   | scan FFh (sends a NUL)  | Ctrl-Space (or Ctrl-@)    | NUL                 |
//
// Terminals that cannot send Alt as Esc and the key (8-bit Meta, some macOS terminals, a serial
// console) use the command prefix instead: Ctrl-A and then the key acts as Alt with that key;
// Ctrl-A twice gives one Ctrl-A.
//
// Ctrl-F12 itself (8Ah) is bound by nothing and therefore never delivered. Shift with an arrow or
// an editing key gives the plain key, as the PC did. When several modifiers are held, Alt wins
// over Ctrl and Ctrl over Shift, as in the BIOS tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/key_code.h"
#include "platform/waitable.h"

namespace platform {

class KeyDecoder {
public:
  // How long a started sequence waits for its next byte before it counts as typed keys.
  static constexpr int64_t kEscTimeoutMs = 50;
  // The most bytes one sequence may collect; a longer one is dropped whole.
  static constexpr size_t kMaxSequence = 16;
  // Ctrl-A: the command prefix.
  static constexpr uint8_t kCommandPrefix = 0x01;

  // One byte from the terminal, received at nowMs. A sequence left waiting past its deadline is
  // settled first, so a late byte never joins it.
  void feed(uint8_t byte, int64_t nowMs);
  // Every byte of `bytes`, all received at nowMs.
  void feed(std::string_view bytes, int64_t nowMs);
  // The next decoded key, oldest first.
  std::optional<KeyCode> pop();
  bool hasKey() const { return !keys_.empty(); }
  size_t queuedKeys() const { return keys_.size(); }
  // The moment a half-read sequence must be settled by flush(), or kNever.
  int64_t pendingDeadline() const;
  // Settle a half-read sequence whose deadline has come: a lone Esc becomes the Esc key, an
  // unfinished sequence becomes its bytes as keys, a sequence already over its cap is dropped.
  void flush(int64_t nowMs);
  // Settle whatever is half read now, as flush() would at its deadline.
  void flushAll();

private:
  enum class State { Ground, Escape, Csi, Ss3, LinuxFn, Utf8, Discard, Prefix };

  void ground(uint8_t byte);
  void escape(uint8_t byte);
  void sequence(uint8_t byte);
  void utf8(uint8_t byte);
  void discard(uint8_t byte);
  void prefix(uint8_t byte);
  void finishSequence(uint8_t final);
  void startUtf8(uint8_t lead);
  void reset();
  void push(KeyCode k) { keys_.push_back(k); }

  State state_ = State::Ground;
  std::string seq_;        // the bytes of the sequence being read, ESC included
  char32_t utf8Value_ = 0; // the code point being assembled
  int utf8Left_ = 0;       // continuation bytes still to come
  char32_t utf8Min_ = 0;   // smallest code point the lead allows (rejects overlong forms)
  int64_t lastByteMs_ = 0;
  std::deque<KeyCode> keys_;
};

} // namespace platform
