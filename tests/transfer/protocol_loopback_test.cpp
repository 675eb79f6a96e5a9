// Our sender against our receiver for every protocol of the menu, on the virtual clock over a
// fake line pair: clean lines give the file back (byte for byte with size and date from the
// header protocols, padded to whole blocks from the others), and a noisy line either gives the
// right file or reports failure, never a wrong file reported as done.
#include <filesystem>

#include "tests/transfer/protocol_fixture.h"

namespace {

using transfer::ProtocolCode;
using transfer::TransferResult;

struct Proto {
  ProtocolCode code;
  bool header; // size (and name) travel in a header: the copy is exact
  int block;   // padding unit of the copies that are not exact
  const char *name;
};

// Named in test listings instead of as a byte dump.
void PrintTo(const Proto &c, std::ostream *os) { *os << c.name; }

const Proto kProtocols[] = {
    {ProtocolCode::Xmodem, false, 128, "Xmodem"},
    {ProtocolCode::Wxmodem, false, 128, "Wxmodem"},
    {ProtocolCode::Ymodem, false, 1024, "Ymodem"},
    {ProtocolCode::YmodemBatch, true, 0, "YmodemBatch"},
    {ProtocolCode::Telink, true, 0, "Telink"},
    {ProtocolCode::Telink1k, true, 0, "Telink1k"},
    {ProtocolCode::Sealink, true, 0, "Sealink"},
    {ProtocolCode::Megalink, true, 0, "Megalink"},
};

class Loopback : public TransferPair, public ::testing::WithParamInterface<Proto> {
protected:
  // What the receiver must hold for `data`: exact, or padded with SUB to the block size.
  static std::string expected(const Proto &p, const std::string &data) {
    if (p.header)
      return data;
    std::string out = data;
    size_t unit = size_t(p.block);
    out.append((unit - out.size() % unit) % unit, '\x1a');
    return out;
  }
  // Under noise a Ymodem sender rightly falls back to 128-byte blocks after six errors, so its
  // padding reaches the next 128 bytes, or the next 1024 when no block shrank.
  static ::testing::AssertionResult noisyCopyOk(const Proto &p, const std::string &got,
                                                const std::string &data) {
    if (p.header || p.block == 128)
      return sameBytes(got, expected(p, data));
    std::string shrunk = data;
    shrunk.append((128 - shrunk.size() % 128) % 128, '\x1a');
    if (got.size() == shrunk.size())
      return sameBytes(got, shrunk);
    return sameBytes(got, expected(p, data));
  }
  std::string target(const Proto &p, const std::string &name) {
    return p.header ? recvDir.path() + "/" : recvDir.path() + "/" + name;
  }
};

TEST_P(Loopback, FilesOfEveryEdgeSizeArriveWhole) {
  const Proto p = GetParam();
  // 1024 bytes is exactly the disk buffer of the default MX (8 x 128).
  for (size_t size : {size_t(0), size_t(1), size_t(127), size_t(128), size_t(129), size_t(1024),
                      size_t(1025), size_t(5000)}) {
    if (size == 0 && !p.header)
      continue; // an empty file sends no block: the receiver of a plain protocol gets EOT only
    SCOPED_TRACE(std::string(p.name) + " size " + std::to_string(size));
    std::string data = randomBytes(size, uint32_t(size) + 7);
    sendDir.write("DATA.BIN", data);
    std::filesystem::remove(recvDir.file("DATA.BIN"));
    Outcome out = transferFiles(p.code, {"DATA.BIN"}, target(p, "DATA.BIN"));
    EXPECT_EQ(out.sent, TransferResult::Done);
    EXPECT_EQ(out.received, TransferResult::Done);
    EXPECT_TRUE(sameBytes(recvDir.read("DATA.BIN"), expected(p, data)));
  }
}

TEST_P(Loopback, HeaderProtocolsCarryTheDateAndSeveralFiles) {
  const Proto p = GetParam();
  if (!p.header)
    GTEST_SKIP() << "one file, no date";
  sendDir.write("ONE.TXT", "first file\r\n");
  sendDir.write("TWO.DAT", randomBytes(3000, 2));
  auto when = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  std::filesystem::last_write_time(sendDir.file("ONE.TXT"), when);
  Outcome out = transferFiles(p.code, {"ONE.TXT", "TWO.DAT"}, recvDir.path() + "/");
  EXPECT_EQ(out.sent, TransferResult::Done);
  EXPECT_EQ(out.received, TransferResult::Done);
  EXPECT_EQ(recvDir.read("ONE.TXT"), "first file\r\n");
  EXPECT_TRUE(sameBytes(recvDir.read("TWO.DAT"), randomBytes(3000, 2)));
  auto got = std::filesystem::last_write_time(recvDir.file("ONE.TXT"));
  // DOS time words keep even seconds; Ymodem keeps whole seconds.
  EXPECT_LE(std::chrono::abs(std::chrono::duration_cast<std::chrono::seconds>(got - when)).count(),
            2);
}

TEST_P(Loopback, NoisyLineGivesTheRightFileOrAFailure) {
  const Proto p = GetParam();
  std::string data = randomBytes(6000, 99);
  // Seed 4 gives the Ymodem sender its six errors: its blocks shrink to 128 bytes.
  for (uint32_t seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(std::string(p.name) + " seed " + std::to_string(seed));
    std::filesystem::remove(recvDir.file("NOISE.BIN"));
    sendDir.write("NOISE.BIN", data);
    this->seed = seed;
    noiseA = {0.0005, 0.0005, 0.0003, 0};
    noiseB = {0.01, 0.01, 0.005, 0};
    Outcome out = transferFiles(p.code, {"NOISE.BIN"}, target(p, "NOISE.BIN"));
    // The sender says done exactly when the receiver has the file.
    EXPECT_EQ(out.sent, out.received);
    if (out.received == TransferResult::Done) {
      EXPECT_TRUE(noisyCopyOk(p, recvDir.read("NOISE.BIN"), data));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryProtocol, Loopback, ::testing::ValuesIn(kProtocols),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

namespace {

class EndTexts : public TransferPair {};

// Row 14 holds the end of each file and the performance line after it: a longer text left
// there by the file before must not show through the next one's.
TEST_F(EndTexts, TheEndOfAFileClearsTheRowItIsShownOn) {
  sendDir.write("A.BIN", randomBytes(300, 5));
  const std::string stale(70, 'x');
  std::string sentRow, receivedRow;
  runBoth(
      [&](Node &n) {
        n.screen.putsAt(1, 14, stale);
        n.transfer.selectProtocol(transfer::ProtocolCode::Xmodem);
        n.transfer.sendFiles({"", {{"A.BIN", 1}}});
        sentRow = n.screen.grid.rowText(14);
      },
      [&](Node &n) {
        n.screen.putsAt(1, 14, stale);
        n.transfer.selectProtocol(transfer::ProtocolCode::Xmodem, transfer::Direction::Receive);
        n.transfer.receiveFiles(recvDir.path() + "/A.BIN");
        receivedRow = n.screen.grid.rowText(14);
      });
  EXPECT_EQ(sentRow.find('x'), std::string::npos) << sentRow;
  EXPECT_EQ(sentRow.find(" File transmission complete."), 0u) << sentRow;
  EXPECT_EQ(receivedRow.find('x'), std::string::npos) << receivedRow;
  EXPECT_EQ(receivedRow.find(" File transfer complete."), 0u) << receivedRow;
}

} // namespace
