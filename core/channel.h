// The person at the other end of the program: whoever sits at the local keyboard and screen
// and, while a call is up, whoever is on the line. The terminal's step, the script interpreter
// and host mode's caller input and output all talk to people through this one seam; the
// Program provides it over the serial port, the keyboard and the screen, and unit tests give
// their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/key_code.h"

namespace core {

class Channel {
public:
  virtual ~Channel() = default;

  // --- out ---
  // Text on the local screen only (at the cursor of the current window, "\r" and "\n" move it).
  virtual void showLocal(std::string_view text) = 0;
  // Bytes to the line through the transmit ring; nothing while off line. Blocks (in the
  // clock's wait) while the ring is full.
  virtual void sendRemote(std::string_view bytes) = 0;

  // --- in ---
  // The next local key if one is waiting (macros and the start-up actions included).
  virtual std::optional<platform::KeyCode> localKey() = 0;
  // The next byte from the line if one is waiting.
  virtual std::optional<uint8_t> remoteByte() = 0;

  // --- the line ---
  virtual bool online() = 0;  // a line is open
  virtual bool carrier() = 0; // the other end is there (always true in cable mode)
  virtual void purgeInput() = 0;
  virtual void purgeOutput() = 0;
  // Wait until everything queued has gone out; false when the carrier went first.
  virtual bool drainOutput() = 0;
  virtual size_t outputPending() = 0;
  // Hang up: drop DTR (not in cable mode) and raise it again.
  virtual void hangUp() = 0;

  // --- time ---
  virtual int64_t nowMs() = 0; // monotonic milliseconds of the program's clock
  // Block in the clock's wait until a local key or a line byte is waiting, or the deadline
  // passes. Never spins; returns at once when input is already waiting.
  virtual void waitInput(int64_t deadlineMs) = 0;
};

} // namespace core
