// Frames on the line: the frame buffer with its length, the layouts of data blocks, the header
// block (Telink, SEAlink, MegaLink), Ymodem batch block 0 and the end-of-batch block, Modem7
// names, the quoting of WXmodem and MegaLink, the byte decoder of the frame receiver, and the
// cleaning of names a remote announces. Pure functions over bytes: no line, no clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "transfer/protocol.h"

namespace transfer {

// One frame or reply as it came off (or goes onto) the line.
struct Frame {
  static constexpr int kCapacity = 1056;
  uint8_t bytes[kCapacity]{};
  int length = 0;
  int skipped = 0; // bytes the frame receiver dropped while hunting for a frame start
  uint8_t operator[](int i) const { return i < length ? bytes[i] : 0; }
};

// Size of the check value a frame of that length carries (132: 1, 133 and 1029: 2, 519: 4);
// other lengths by the check mode.
int checkBytesFor(int frameLength, int checkMode);
// True when a frame longer than 3 bytes carries the right check value for its data
// (offsets 3 up to the check value).
bool checkValueOk(const Frame &frame, int checkMode, bool crc32FromOnes);

// A data block: start byte by size (128 SOH, 1024 STX, 512 MEGA), number, complement, the
// data, then the check value (checksum, CRC-16 high byte first, or the 32-bit value most
// significant byte first). A 1024-byte block always carries CRC-16.
void buildBlock(Frame &frame, uint8_t start, uint8_t number, const uint8_t *data, int size,
                int checkMode, bool crc32FromOnes);

// What a header block (block 0) announces.
struct FileHeader {
  uint32_t size = 0;
  uint16_t dosTime = 0, dosDate = 0;
  std::string name;
  bool crc32FromOnes = false; // MegaLink: the FFFFFFFFh start agreed
  bool sizeKnown = true;      // Ymodem block 0 may carry no size
  int64_t mtime = -1;         // Ymodem block 0: seconds since the epoch, -1 when absent
};

// Telink/SEAlink/MegaLink header: SYN (Telink, checksum) or SOH (CRC-16), block 0.
void buildTelinkHeader(Frame &frame, const FileHeader &header, bool telink,
                       const std::string &version = "15.01");
std::optional<FileHeader> parseTelinkHeader(const Frame &frame);
// Ymodem batch block 0: the name, a zero, the size in decimal, a blank and the modification
// time in octal; the end-of-batch block is all zeros (name empty).
void buildYmodemHeader(Frame &frame, const std::string &name, uint64_t size, int64_t mtime);
// The name (characters above blank, the whole of it, cut after the last "/", "\" or ":") and
// whatever size and time follow it. An empty name is the end of the batch.
FileHeader parseYmodemHeader(const Frame &frame);

// The 11 characters of a Modem7 name: the name part blank-padded to 8, the extension in 9-11.
std::string modem7Name(const std::string &fileName);
// A received Modem7 name back to "NAME.EXT": up to 8 before a blank, ".", the last 3 up to a
// blank; a trailing "." removed.
std::string modem7ToName(const std::string &received);

// Quoting for sending. The set is the bytes that go out as DLE, byte XOR 40h; for MegaLink
// "@" followed by CR quotes the CR only (atMark carries the "@" seen across calls).
struct QuoteSet {
  bool quote[256]{};
  bool megaLinkCr = false; // CR is quoted only after "@"
  static QuoteSet standard();
  static QuoteSet megaLink();
};
void quoteBytes(const QuoteSet &set, const uint8_t *data, size_t n, bool &atMark,
                std::vector<uint8_t> &out);

// The byte decoder of the frame receiver: unquoting, dropped XON/XOFF, SYN restarts, hunting
// for a frame start in windowed protocols, the length set by the start byte.
class FrameAssembler {
public:
  struct Mode {
    bool decode = false;      // WXmodem and MegaLink: DLE quoting, XON/XOFF dropped
    bool synRestarts = false; // WXmodem: SYN begins a frame again
    bool hunt = false;        // windowed: drop bytes until a plausible frame start
    uint8_t expectStart = ctl::SOH;
    bool nakSent = false; // the receiver has just sent a NAK
    bool megaLink = false;
  };
  enum class Event { More, Complete, ShortWait, EndNow };

  FrameAssembler(Frame &frame, int count, const Mode &mode);
  // Take one byte from the line. ShortWait: an EOT began the frame (wait 0.98 s for more);
  // EndNow: a MegaLink status request; Complete: the frame has its length.
  Event feed(uint8_t byte);
  // Take at once the plain data bytes of a frame whose start has been judged, at most n of
  // them (none while bytes are decoded or the start is still unknown); how many were taken.
  size_t takeRun(const uint8_t *bytes, size_t n);
  int wanted() const { return count_; }
  int skipped() const { return skipped_; }

private:
  Frame &frame_;
  int count_;
  Mode mode_;
  bool afterDle_ = false;
  int skipped_ = 0;
};

// A name from a remote made safe for the target directory: no drive, no directory part (the
// text after the last "/", "\" or ":"), no control characters, not "." or ".."; empty when
// nothing usable is left.
std::string safeFileName(const std::string &announced);

} // namespace transfer
