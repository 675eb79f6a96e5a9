// Inside the engine: the state both directions share for one call (carrier flag, quote set,
// time-outs, the agreed 32-bit start, the disk buffer) and the small line helpers they use.
// Only the engine's own files include this.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "transfer/block_frame.h"
#include "transfer/transfer.h"

namespace transfer {

struct Transfer::Impl {
  QuoteSet quotes = QuoteSet::standard();
  int interByteMs = 2000;
  bool crc32Ones = false;    // the FFFFFFFFh start of the 32-bit value was agreed
  bool carrier = true;       // the flag every loop tests; cleared by an abort
  bool nakSent = false;      // receiver: a NAK went out (the frame receiver ignores a first EOT)
  std::vector<uint8_t> disk; // MX x 128 bytes, shared by both directions
  // The abort check's last look at the keys and carrier: the blocks and errors counted then,
  // and when. It looks again once a block or an error has passed, or 100 ms have.
  int lookedAt = -1;
  int64_t lookedMs = 0;
};

// Helpers over the port and clock, shared by sender and receiver.
struct Line {
  Transfer &t;
  // One byte within ms, or nothing.
  std::optional<uint8_t> readByte(int ms);
  // Wait until nothing has arrived for quietMs (dropping what comes), at most maxMs in all.
  void waitSilence(int quietMs, int maxMs);
  // Wait up to ms for input to arrive; true when some is waiting.
  bool waitInput(int ms);
  bool inputWaiting();
  void send(const uint8_t *bytes, size_t n);
  void send(uint8_t b) { send(&b, 1); }
  // A frame as the protocol puts it on the line: raw, or quoted (WXmodem also SYN first).
  void sendFrame(const Frame &frame, bool wxmodem);
  void delay(int ms);
};

// Screen texts in the text window in force.
void showAt(screen::Screen &screen, int col, int row, const std::string &text);
void clearRow(screen::Screen &screen, int row);
// A whole row of its own: the end texts and the performance line after them share row 14, and
// a shorter text must not leave the tail of the last file's ("13 cps.s.").
void showRow(screen::Screen &screen, int row, const std::string &text);
std::string estimateText(int64_t size, long bps); // "%d Blocks.  %s Transfer Time."
std::string elapsedText(int32_t hundredths);      // "h:mm:ss"

} // namespace transfer
