// Frame layouts, header blocks, Modem7 names, quoting and the frame receiver's byte decoder.
// Everything here works on bytes alone, so the fuzz target and the tests reach it directly.
#include "transfer/block_frame.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "transfer/check_values.h"

namespace transfer {

// The lengths are 3 leading bytes plus data plus check value: 132 is 3+128+1, 133 is 3+128+2, 1029
// is 3+1024+2, 519 is 3+512+4. These four override checkMode, so a 132-byte frame is judged by its
// checksum even in a CRC mode; 135 bytes with kCrc32 falls to the default and gives 4.
int checkBytesFor(int frameLength, int checkMode) {
  switch (frameLength) {
  case 132:
    return 1;
  case 133:
  case 1029:
    return 2;
  case 519:
    return 4;
  default:
    return checkMode == kCrc32 ? 4 : checkMode == kCrc16 ? 2 : 1;
  }
}

// Judges the data only; the block number and its complement are not compared here. A frame too
// short to hold a data byte beside its check value fails.
bool checkValueOk(const Frame &frame, int checkMode, bool crc32FromOnes) {
  if (frame.length <= 3)
    return false;
  int checkLen = checkBytesFor(frame.length, checkMode);
  int dataLen = frame.length - 3 - checkLen;
  if (dataLen <= 0)
    return false;
  const uint8_t *data = frame.bytes + 3;
  const uint8_t *tail = data + dataLen;
  switch (checkLen) {
  case 1:
    return checksum8(data, size_t(dataLen)) == tail[0];
  case 2:
    return crc16(data, size_t(dataLen)) == ((tail[0] << 8) | tail[1]);
  default: {
    uint32_t got =
        (uint32_t(tail[0]) << 24) | (uint32_t(tail[1]) << 16) | (uint32_t(tail[2]) << 8) | tail[3];
    return crc32Value(data, size_t(dataLen), crc32FromOnes) == got;
  }
  }
}

// The size is not checked against the buffer: 3 + size + 4 must stay within Frame::kCapacity.
// frame.length is set last, from the check value really written.
void buildBlock(Frame &frame, uint8_t start, uint8_t number, const uint8_t *data, int size,
                int checkMode, bool crc32FromOnes) {
  frame.bytes[0] = start;
  frame.bytes[1] = number;
  frame.bytes[2] = static_cast<uint8_t>(~number);
  std::memcpy(frame.bytes + 3, data, size_t(size));
  uint8_t *tail = frame.bytes + 3 + size;
  // With CRC-16 the frame comes to 1029 bytes, the length for which checkBytesFor expects two
  // check bytes.
  if (size == 1024 && checkMode == kChecksum)
    checkMode = kCrc16;
  if (checkMode == kCrc32) {
    uint32_t v = crc32Value(data, size_t(size), crc32FromOnes);
    tail[0] = uint8_t(v >> 24);
    tail[1] = uint8_t(v >> 16);
    tail[2] = uint8_t(v >> 8);
    tail[3] = uint8_t(v);
    frame.length = 3 + size + 4;
  } else if (checkMode == kCrc16) {
    uint16_t v = crc16(data, size_t(size));
    tail[0] = uint8_t(v >> 8);
    tail[1] = uint8_t(v);
    frame.length = 3 + size + 2;
  } else {
    tail[0] = checksum8(data, size_t(size));
    frame.length = 3 + size + 1;
  }
}

// --- header blocks ---

void buildTelinkHeader(Frame &frame, const FileHeader &header, bool telink,
                       const std::string &version) {
  // Zeroed first, so whatever the fields below leave unwritten goes out as zeros and ends the
  // name.
  uint8_t data[128]{};
  for (int i = 0; i < 4; ++i)
    data[i] = uint8_t(header.size >> (8 * i));
  data[4] = uint8_t(header.dosTime);
  data[5] = uint8_t(header.dosTime >> 8);
  data[6] = uint8_t(header.dosDate);
  data[7] = uint8_t(header.dosDate >> 8);
  // At most 15 characters fill bytes 8 to 22, which leaves byte 23 as the closing zero.
  std::string name = header.name.substr(0, 15);
  std::memcpy(data + 8, name.data(), name.size());
  data[24] = header.crc32FromOnes ? 1 : 0;
  std::string program = ("QK " + version).substr(0, 15);
  std::memcpy(data + 25, program.data(), program.size());
  buildBlock(frame, telink ? ctl::SYN : ctl::SOH, 0, data, 128, telink ? kChecksum : kCrc16, false);
}

// Tests the length alone; the start byte and check value are the caller's to judge, and the name
// is returned as sent, without the cleaning of safeFileName.
std::optional<FileHeader> parseTelinkHeader(const Frame &frame) {
  if (frame.length < 3 + 128)
    return std::nullopt;
  const uint8_t *d = frame.bytes + 3;
  FileHeader h;
  h.size = uint32_t(d[0]) | uint32_t(d[1]) << 8 | uint32_t(d[2]) << 16 | uint32_t(d[3]) << 24;
  h.dosTime = uint16_t(d[4] | d[5] << 8);
  h.dosDate = uint16_t(d[6] | d[7] << 8);
  // Also ends at byte 24, so a name that fills all 16 bytes without a zero is still read whole.
  for (int i = 8; i < 24 && d[i]; ++i)
    h.name += char(d[i]);
  h.crc32FromOnes = d[24] == 1;
  return h;
}

void buildYmodemHeader(Frame &frame, const std::string &name, uint64_t size, int64_t mtime) {
  uint8_t data[128]{};
  if (!name.empty()) {
    // The %c puts the zero inside the text, so the length must come from n and not from strlen:
    // "A.TXT", 300 and time 8 give "A.TXT", a zero, "300 10", n = 12. With the name cut to 64 the
    // longest text stays below 128 bytes.
    char text[128]{};
    int n = std::snprintf(text, sizeof text, "%s%c%llu %llo", name.substr(0, 64).c_str(), 0,
                          static_cast<unsigned long long>(size),
                          static_cast<unsigned long long>(mtime < 0 ? 0 : mtime));
    std::memcpy(data, text, size_t(std::clamp(n, 0, 127)));
  }
  buildBlock(frame, ctl::SOH, 0, data, 128, kCrc16, false);
}

FileHeader parseYmodemHeader(const Frame &frame) {
  FileHeader h;
  // Cleared at once because FileHeader starts with true; each early return below then reports an
  // unknown size.
  h.sizeKnown = false;
  int dataLen = frame.length - 3 - checkBytesFor(frame.length, kCrc16);
  if (dataLen <= 0)
    return h;
  const uint8_t *d = frame.bytes + 3;
  int i = 0;
  std::string name;
  // The whole name the block carries: the 16-character cut of 8.3 names would turn
  // "my-long-filename.tar.gz" into "my-long-filename" (the receiver caps the length itself).
  for (; i < dataLen && d[i] > ' '; ++i)
    name += char(d[i]);
  size_t cut = name.find_last_of("/\\:");
  h.name = cut == std::string::npos ? name : name.substr(cut + 1);
  // The size and time stand after the zero that ends the name.
  while (i < dataLen && d[i] != 0)
    ++i;
  // Steps over the zero. If none was found, i now lies past dataLen and the bounds tests below all
  // fail, leaving the size unknown.
  ++i;
  uint64_t size = 0;
  int digits = 0;
  for (; i < dataLen && d[i] >= '0' && d[i] <= '9' && digits < 12; ++i, ++digits)
    size = size * 10 + uint64_t(d[i] - '0');
  // The loop stops at 12 digits, so a count of 12 means the number may be cut short, and it is
  // treated as no size at all.
  if (digits == 0 || digits >= 12)
    return h;
  h.sizeKnown = true;
  // A size beyond 32 bits is capped yet still counts as known: 5000000000 becomes 4294967295.
  h.size = size > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(size);
  if (i < dataLen && d[i] == ' ') {
    ++i;
    int64_t t = 0;
    int od = 0;
    for (; i < dataLen && d[i] >= '0' && d[i] <= '7' && od < 16; ++i, ++od)
      t = t * 8 + (d[i] - '0');
    // 16 digits may likewise be a cut number, so mtime then keeps its -1. A sent time of "0" gives
    // 0, not -1.
    if (od > 0 && od < 16)
      h.mtime = t;
  }
  return h;
}

// --- Modem7 names ---

std::string modem7Name(const std::string &fileName) {
  // The cut comes before the split, so a long name can lose part of its extension:
  // "LONGFILENAMES.TXT" becomes "LONGFILETX" and a blank.
  std::string name = fileName.substr(0, 16);
  std::string out(11, ' ');
  // The first dot divides the name: "ARCHIVE.TAR.GZ" gives "ARCHIVE TAR".
  size_t dot = name.find('.');
  std::string base = name.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  for (size_t i = 0; i < base.size() && i < 8; ++i)
    out[i] = base[i];
  for (size_t i = 0; i < ext.size() && i < 3; ++i)
    out[8 + i] = ext[i];
  return out;
}

std::string modem7ToName(const std::string &received) {
  std::string name;
  for (size_t i = 0; i < received.size() && i < 8 && received[i] != ' '; ++i)
    name += received[i];
  name += '.';
  if (received.size() > 8) {
    std::string ext =
        received.size() >= 11 ? received.substr(received.size() - 3) : received.substr(8);
    for (char c : ext) {
      if (c == ' ')
        break;
      name += c;
    }
  }
  // The dot was added unconditionally, so a blank extension leaves it at the end; all blanks give
  // an empty name.
  if (!name.empty() && name.back() == '.')
    name.pop_back();
  return name;
}

// --- quoting ---

QuoteSet QuoteSet::standard() {
  QuoteSet q;
  // SYN must be quoted because a plain one makes the receiver's feed start the frame again when
  // synRestarts is set.
  q.quote[ctl::DLE] = q.quote[ctl::XON] = q.quote[ctl::XOFF] = q.quote[ctl::SYN] = true;
  return q;
}

QuoteSet QuoteSet::megaLink() {
  QuoteSet q;
  q.quote[ctl::DLE] = q.quote[ctl::XON] = q.quote[ctl::XOFF] = true;
  // These two are marked only to bring them out of the plain path in quoteBytes, which then
  // decides by atMark.
  q.quote[uint8_t('@')] = q.quote[uint8_t('\r')] = true;
  q.megaLinkCr = true;
  return q;
}

// Appends to out without clearing it. For MegaLink, "@" then CR becomes 40h 10h 4Dh, while a CR
// with no "@" before it stays 0Dh. The caller must keep atMark between the pieces of one stream,
// or a pair split across two calls is missed.
void quoteBytes(const QuoteSet &set, const uint8_t *data, size_t n, bool &atMark,
                std::vector<uint8_t> &out) {
  for (size_t i = 0; i < n; ++i) {
    uint8_t b = data[i];
    if (!set.quote[b]) {
      atMark = false;
      out.push_back(b);
      continue;
    }
    if (set.megaLinkCr && b == '@') {
      // "@" itself goes plain; it only warns that a CR after it must not reach a modem plain.
      atMark = true;
      out.push_back(b);
      continue;
    }
    if (set.megaLinkCr && b == '\r') {
      bool quoteIt = atMark;
      atMark = false;
      if (!quoteIt) {
        out.push_back(b);
        continue;
      }
    }
    out.push_back(ctl::DLE);
    out.push_back(uint8_t(b ^ 0x40));
  }
}

// --- the frame receiver's decoder ---

FrameAssembler::FrameAssembler(Frame &frame, int count, const Mode &mode)
    : frame_(frame), count_(std::clamp(count, 1, Frame::kCapacity)), mode_(mode) {
  // Only the length is reset; old bytes stay in the buffer but Frame's operator[] returns 0 for
  // them.
  frame_.length = 0;
}

// Works in two stages: unquoting may swallow the byte or change it, then what is left is stored
// and the frame's start judged. A quoted byte skips the XON, XOFF and SYN tests, so it is data
// whatever its value.
FrameAssembler::Event FrameAssembler::feed(uint8_t b) {
  if (mode_.decode) {
    if (afterDle_) {
      afterDle_ = false;
      b ^= 0x40;
    } else if (b == ctl::DLE) {
      afterDle_ = true;
      return Event::More;
    } else if (b == ctl::XON || b == ctl::XOFF) {
      return Event::More;
    } else if (b == ctl::SYN && mode_.synRestarts) {
      frame_.length = 0;
      return Event::More;
    }
  }
  // A byte fed after the frame is full is dropped, which also keeps the store below inside the
  // buffer.
  if (frame_.length >= count_)
    return Event::Complete;
  frame_.bytes[frame_.length++] = b;
  if (frame_.length == 1 && !mode_.nakSent) {
    if (b == ctl::EOT)
      return count_ == 1 ? Event::Complete : Event::ShortWait;
    if (mode_.megaLink && b == ctl::STATUS)
      return Event::EndNow;
  }
  // A count above 128 means a data block is awaited, not a short reply. Three bytes are the least
  // that show start, number and complement.
  if (frame_.length == 3 && count_ > 128) {
    uint8_t *f = frame_.bytes;
    // Slides by one byte, so a start hidden among the three is not lost: with 01h expected, 55 01
    // 05 FA drops 55h, then accepts 01 05 FA since 05h is the complement of FAh.
    if (mode_.hunt && (f[0] != mode_.expectStart || f[1] != uint8_t(~f[2]))) {
      f[0] = f[1];
      f[1] = f[2];
      frame_.length = 2;
      ++skipped_;
      return Event::More;
    }
    // Other start bytes, SOH among them, keep the count the caller gave.
    switch (f[0]) {
    case ctl::SYN:
      count_ = 132;
      break;
    case ctl::MEGA:
      count_ = 519;
      break;
    case ctl::STX:
      count_ = 1029;
      break;
    default:
      break;
    }
  }
  return frame_.length >= count_ ? Event::Complete : Event::More;
}

size_t FrameAssembler::takeRun(const uint8_t *bytes, size_t n) {
  // The first three bytes must go through feed, which settles count_. With 3 of 133 bytes held and
  // 200 offered, 130 are taken. No event reports a full frame, so the caller must compare its
  // length with wanted().
  if (mode_.decode || frame_.length < 3 || frame_.length >= count_)
    return 0;
  size_t k = std::min(n, size_t(count_ - frame_.length));
  std::memcpy(frame_.bytes + frame_.length, bytes, k);
  frame_.length += int(k);
  return k;
}

// --- names from the remote ---

std::string safeFileName(const std::string &announced) {
  std::string name = announced;
  size_t cut = name.find_last_of("/\\:");
  if (cut != std::string::npos)
    name = name.substr(cut + 1);
  // Blanks go too, and bytes from 80h up stay: "C:\DOS\MY FILE?.TXT" gives "MYFILE.TXT".
  std::string clean;
  for (unsigned char c : name)
    if (c > ' ' && c != 0x7f && c != '*' && c != '?' && c != '"' && c != '<' && c != '>' &&
        c != '|')
      clean += char(c);
  if (clean.size() > 64)
    clean.resize(64);
  // Tested after the cleaning, since dropping characters can produce these names: ".?." turns into
  // "..".
  if (clean == "." || clean == "..")
    return {};
  return clean;
}

} // namespace transfer
