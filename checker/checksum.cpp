// The register and the chunked read. Chunks are sized so that neither region is ever split
// between two reads: the chunk that region A starts in is lengthened to hold it whole.
#include "checker/checksum.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace checker {

void CrcRegister::feedByte(uint8_t byte) {
  for (int bit = 0; bit < 8; ++bit) {
    uint32_t in = (byte >> bit) & 1u;
    bool out = value_ & 1u;
    value_ = (value_ >> 1) | (in << 31);
    if (out)
      value_ ^= kPolynomial;
  }
}

void CrcRegister::finish() {
  for (int i = 0; i < 4; ++i)
    feedByte(0);
}

long MemorySource::read(uint8_t *buf, size_t n) {
  size_t count = std::min(n, bytes_.size() - pos_);
  if (count)
    std::memcpy(buf, bytes_.data() + pos_, count);
  pos_ += count;
  return long(count);
}

long StreamSource::read(uint8_t *buf, size_t n) {
  if (!in_.good())
    return in_.bad() ? -1 : 0;
  in_.read(reinterpret_cast<char *>(buf), std::streamsize(n));
  if (in_.bad() && in_.gcount() == 0)
    return -1;
  return long(in_.gcount());
}

uint32_t fileChecksum(ByteSource &source, Regions regions) {
  // 64-bit positions, so that a region near the top of the 32-bit range cannot wrap.
  const uint64_t a = regions.a;
  const uint64_t b = regions.b;
  std::vector<uint8_t> buf(kBufferBytes);
  CrcRegister reg;
  uint64_t start = 0;
  for (;;) {
    size_t want = kChunkBytes;
    if (a >= start && a <= start + kChunkBytes - 1) {
      want = kRegionAChunkBytes;
      if (b >= start && b < start + want)
        want += kRegionBExtraBytes;
    }
    long got = source.read(buf.data(), want);
    if (got <= 0)
      break;
    const uint64_t end = start + want;
    if (a >= start && a + kRegionABytes <= end) {
      for (uint64_t p = a; p < a + kRegionABytes && p < start + uint64_t(got); ++p)
        buf[p - start] = kRegionAFill;
    }
    if (b >= start && b < start + uint64_t(got))
      buf[b - start] = kRegionBFill;
    reg.feed(std::span<const uint8_t>(buf.data(), size_t(got)));
    // The next chunk starts after the chunk asked for; a short read only happens at the end.
    start = end;
  }
  reg.finish();
  return reg.value();
}

} // namespace checker
