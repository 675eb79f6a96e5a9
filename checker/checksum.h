// The checker's 32-bit check value: a bit-serial register fed least significant bit first, and
// the chunked read that leaves two small regions of a program file out of it. The register
// starts at FFFFFFFFh, is flushed with four zero bytes at the end and is never inverted, so an
// empty file gives DEBB20E3h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <span>

namespace checker {

inline constexpr uint32_t kPolynomial = 0xEDB88320u; // the reflected CRC-32 polynomial
inline constexpr size_t kChunkBytes = 0x4000;        // a normal chunk
inline constexpr size_t kRegionAChunkBytes = 16400;  // a chunk that holds region A whole
inline constexpr size_t kRegionBExtraBytes = 16;     // more when region B is in that chunk too
inline constexpr size_t kBufferBytes = kRegionAChunkBytes + kRegionBExtraBytes;
inline constexpr size_t kRegionABytes = 7;
inline constexpr uint8_t kRegionAFill = 'x';
inline constexpr uint8_t kRegionBFill = 'y';
// A region offset that no file reaches: nothing is masked.
inline constexpr uint32_t kNoRegion = 0xFFFFFFFFu;

class CrcRegister {
public:
  // One byte, bit by bit: each bit enters at bit 31 as the register shifts right, and the
  // polynomial is folded in whenever a 1 falls out of bit 0.
  void feedByte(uint8_t byte);
  void feed(std::span<const uint8_t> bytes) {
    for (uint8_t b : bytes)
      feedByte(b);
  }
  // The four zero bytes that push the last data bits through the register.
  void finish();
  uint32_t value() const { return value_; }
  uint16_t high() const { return uint16_t(value_ >> 16); }
  uint16_t low() const { return uint16_t(value_ & 0xFFFF); }

private:
  uint32_t value_ = 0xFFFFFFFFu;
};

// The bytes of the file being checked, read in order from offset 0.
class ByteSource {
public:
  virtual ~ByteSource() = default;
  // Up to n bytes; 0 at the end, -1 on a read error.
  virtual long read(uint8_t *buf, size_t n) = 0;
};

class MemorySource : public ByteSource {
public:
  explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  long read(uint8_t *buf, size_t n) override;

private:
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

class StreamSource : public ByteSource {
public:
  explicit StreamSource(std::istream &in) : in_(in) {}
  long read(uint8_t *buf, size_t n) override;

private:
  std::istream &in_;
};

// Region A: 7 bytes read as "x"; region B: 1 byte read as "y".
struct Regions {
  uint32_t a = kNoRegion;
  uint32_t b = kNoRegion;
};

// The check value of a whole file with its regions masked. A read error ends the file there.
uint32_t fileChecksum(ByteSource &source, Regions regions);

} // namespace checker
