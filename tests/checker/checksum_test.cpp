// The check value against the independent reference: plain files of awkward sizes, the regions
// masked wherever they fall (above all across the 16 KB chunk boundaries), and a read error.
#include "checker/checksum.h"

#include <gtest/gtest.h>

#include "tests/checker/checker_fixture.h"

namespace {

using checker::Regions;
using checker_test::Bytes;
using checker_test::randomBytes;
using checker_test::referenceChecksum;

// Runs the code under test over bytes in memory. With the regions left out nothing is masked, so
// the result can be compared with the plain reference.
uint32_t programChecksum(const Bytes &data, Regions regions = {}) {
  checker::MemorySource source(data);
  return checker::fileChecksum(source, regions);
}

TEST(Checksum, EmptyFileIsFourZeroBytesIntoAFullRegister) {
  checker::CrcRegister reg;
  reg.finish();
  // The usual CRC-32 of four zero bytes is 2144DF1Ch, and this is its complement: the register
  // value is used without the customary final inversion.
  EXPECT_EQ(reg.value(), 0xDEBB20E3u);
  EXPECT_EQ(programChecksum({}), 0xDEBB20E3u);
  EXPECT_EQ(referenceChecksum({}), 0xDEBB20E3u);
}

TEST(Checksum, MatchesTheReferenceAcrossChunkSizes) {
  // The sizes sit on and beside the 4000h (16384) chunk length; 16400 and 16416 lie 16 and 32
  // bytes beyond it, and the last one ends seven bytes into a fourth chunk.
  for (size_t size : {size_t(1), size_t(4), size_t(255), size_t(0x4000 - 1), size_t(0x4000),
                      size_t(0x4000 + 1), size_t(16400), size_t(16416), size_t(3 * 0x4000 + 7)}) {
    Bytes data = randomBytes(size, unsigned(size));
    EXPECT_EQ(programChecksum(data), referenceChecksum(data)) << "size " << size;
  }
}

// Every placement is checked three ways: the value equals the reference that masks by position,
// bytes inside the regions do not matter, and the byte just past region A does.
struct Placement {
  const char *what;
  // Start of region A, which covers seven bytes.
  uint32_t a;
  // Position of region B, a single byte.
  uint32_t b;
  size_t size;
};

// googletest finds this by argument-dependent lookup and shows the description for a failing case
// instead of the raw bytes of the struct.
void PrintTo(const Placement &p, std::ostream *os) {
  *os << p.what;
}

class RegionPlacement : public testing::TestWithParam<Placement> {};

TEST_P(RegionPlacement, MaskedBytesNeverReachTheRegister) {
  const Placement &p = GetParam();
  Bytes data = randomBytes(p.size, p.a ^ p.b);
  uint32_t value = programChecksum(data, {p.a, p.b});
  EXPECT_EQ(value, referenceChecksum(data, p.a, p.b));
  if (p.size > 0) {
    EXPECT_NE(value, programChecksum(data)) << "nothing was masked";
  }

  Bytes changed = data;
  // The 64-bit index cannot wrap for a large start, and the size check handles a region cut off by
  // the end of the file: with A at 995 in 1000 bytes only 995 to 999 change.
  for (uint64_t i = p.a; i < uint64_t(p.a) + 7 && i < changed.size(); ++i)
    changed[i] ^= 0x5A;
  if (p.b < changed.size())
    changed[p.b] ^= 0xA5;
  EXPECT_EQ(programChecksum(changed, {p.a, p.b}), value);

  // The first byte after A may be B itself, which is masked too. With A at 0 and B at 7 the byte
  // tested is therefore 8. A CRC detects every single-bit change, so the inequality below does not
  // depend on luck.
  uint64_t past = uint64_t(p.a) + 7;
  if (past == p.b)
    ++past;
  if (past < data.size()) {
    Bytes outside = data;
    outside[past] ^= 1;
    EXPECT_NE(programChecksum(outside, {p.a, p.b}), value);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Checksum, RegionPlacement,
    testing::Values(Placement{"both at the start", 0, 7, 100},
                    Placement{"A in the last 16 bytes before 4000h", 0x3FF9, 100, 40000},
                    Placement{"A across the boundary", 0x3FFC, 0x3FFB, 40000},
                    Placement{"A on the last byte before 4000h, B after it", 0x3FFF, 0x4006, 40000},
                    Placement{"A across, B on the last byte of the longer chunk", 0x3FFD, 0x400F,
                              40000},
                    Placement{"A across, B first in the next chunk", 0x3FFD, 0x4010, 40000},
                    Placement{"B alone on a boundary", 0x9000, 0x3FFF, 40000},
                    Placement{"A across the third boundary", 0xBFFA, 0x10, 60000},
                    Placement{"A running past the end of the file", 995, 10, 1000},
                    Placement{"B past the end of the file", 10, 5000, 1000}),
    [](const testing::TestParamInfo<Placement> &info) {
      // Test names may hold only letters, digits and underscores, so the descriptions with their
      // spaces cannot serve here.
      return "case" + std::to_string(info.index);
    });

// Delivers one successful read and then reports an error on each later call. It keeps a reference
// to the data, which must outlive it.
class FailingSource : public checker::ByteSource {
public:
  explicit FailingSource(const Bytes &data) : data_(data) {}
  long read(uint8_t *buf, size_t n) override {
    if (reads_++ > 0)
      return -1;
    n = std::min(n, data_.size());
    std::copy_n(data_.begin(), n, buf);
    return long(n);
  }

private:
  const Bytes &data_;
  int reads_ = 0;
};

TEST(Checksum, ReadErrorEndsTheFileWhereItHappened) {
  Bytes data = randomBytes(50000, 7);
  FailingSource source(data);
  uint32_t value = checker::fileChecksum(source, {});
  // The first read is expected to ask for exactly 4000h bytes, so the value must equal that of a
  // file ending there, closing step included.
  Bytes firstChunk(data.begin(), data.begin() + 0x4000);
  EXPECT_EQ(value, referenceChecksum(firstChunk));
}

} // namespace
