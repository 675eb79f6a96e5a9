// Our sender against our receiver on a noisy line, over a table of seeds for every protocol and
// two levels of noise: each run ends with the file byte for byte on the receiver and both sides
// saying done, or with both sides saying it failed (and the receiver holding only a true part of
// the file). A wrong file reported as done, on either side, is the fault these runs look for.
// Every byte takes a millisecond on the line: what a side reads is then fixed by the virtual
// clock rather than by how the two threads happen to be scheduled, so a seed repeats its run.
// The file's time stamp is fixed too: the header blocks carry it, and with the moment the test
// happened to write the file the header's bytes (and what the noise made of them) changed from
// one run to the next.
#include <chrono>
#include <filesystem>

#include "tests/transfer/protocol_fixture.h"

namespace {

using transfer::ProtocolCode;
using transfer::TransferResult;

struct Proto {
  ProtocolCode code;
  bool header; // the size travels in a header: the copy is exact
  const char *name;
};

struct Level {
  FakeNoise toReceiver, toSender;
  uint32_t seeds; // seeds 1 to this
  const char *name;
};

struct NoiseCase {
  Proto proto;
  Level level;
};

void PrintTo(const NoiseCase &c, std::ostream *os) {
  *os << c.proto.name << " " << c.level.name;
}

const Proto kProtocols[] = {
    {ProtocolCode::Xmodem, false, "Xmodem"},  {ProtocolCode::Wxmodem, false, "Wxmodem"},
    {ProtocolCode::Ymodem, false, "Ymodem"},  {ProtocolCode::YmodemBatch, true, "YmodemBatch"},
    {ProtocolCode::Telink, true, "Telink"},   {ProtocolCode::Telink1k, true, "Telink1k"},
    {ProtocolCode::Sealink, true, "Sealink"}, {ProtocolCode::Megalink, true, "Megalink"},
};

// Drop, corrupt, duplicate per byte. Light: 0.02 % each way. Rough: the replies suffer most, as
// on a line whose return path is poor; most faults of the acknowledgements show here.
const Level kLevels[] = {
    {{0.0002, 0.0002, 0.0002, 1}, {0.0002, 0.0002, 0.0002, 1}, 150, "Light"},
    {{0.0005, 0.0005, 0.0003, 1}, {0.01, 0.01, 0.005, 1}, 300, "Rough"},
};

std::vector<NoiseCase> allCases() {
  std::vector<NoiseCase> cases;
  for (const Level &level : kLevels)
    for (const Proto &proto : kProtocols)
      cases.push_back({proto, level});
  return cases;
}

// Seeds past the ranges above that once found a fault, each run as well:
const struct {
  ProtocolCode code;
  const char *level;
  uint32_t seed;
} kFound[] = {
    // Two of a WXmodem receiver's answers to blocks 42 and 43 came after block 47 had gone: the
    // second named slot 3, which also held block 47, and the sender ended the file.
    {ProtocolCode::Wxmodem, "Rough", 602},
    {ProtocolCode::Wxmodem, "Rough", 981},
    // With three out, a WXmodem answer to block 45 whose slot the line turned into 47's ended
    // the file; the answers after the EOT then named block 46 and asked for 47.
    {ProtocolCode::Wxmodem, "Rough", 401},
    // A Telink batch's last EOT arrived as a NUL and was acknowledged as a name's letter.
    {ProtocolCode::Telink, "Light", 957},
    // A MegaLink receiver's answer to a status request came after the EOT had gone and was
    // taken for the EOT's, while the EOT itself was lost.
    {ProtocolCode::Megalink, "Rough", 853},
};

// 2025-12-31 00:24:33 UTC: with it, a MegaLink request for the next header that lost its first
// byte once left the receiver giving up on a batch the sender took for done.
constexpr int64_t kStamp = 1767140673;

class NoisyLine : public TransferPair, public ::testing::WithParamInterface<NoiseCase> {
protected:
  // The one end a Modem7 name cannot tell apart: the batch's last EOT damaged into a letter
  // is acknowledged like the first letter of another name, and the sender takes that ACK for
  // the EOT's. The file is whole and the sender done; the receiver, left waiting for the rest
  // of a name that never comes, reports the batch failed.
  bool eotTakenForALetter(const Proto &p, const Outcome &out) const {
    if ((p.code != ProtocolCode::Telink && p.code != ProtocolCode::Telink1k) ||
        out.sent != TransferResult::Done || out.received == TransferResult::Done)
      return false;
    std::string sent = pairPtr->writtenText(0), answered = pairPtr->writtenText(1);
    return !sent.empty() && sent.back() == '\x04' && !answered.empty() && answered.back() == '\x06';
  }
};

// What a plain protocol delivers is the file padded with SUB to whole records; blocks of 1024
// may shrink to 128 on a noisy line, so the padding is anything short of one big block.
::testing::AssertionResult wholeFile(const Proto &p, const std::string &got,
                                     const std::string &data) {
  if (p.header)
    return sameBytes(got, data);
  std::string head = got.substr(0, std::min(got.size(), data.size()));
  if (!sameBytes(head, data))
    return sameBytes(got, data);
  size_t unit = p.code == ProtocolCode::Ymodem ? 1024 : 128;
  bool padding = got.size() % 128 == 0 && got.size() - data.size() < unit &&
                 got.find_first_not_of('\x1a', data.size()) == std::string::npos;
  if (got.size() >= data.size() && padding)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got " << got.size() << " bytes for " << data.size()
                                       << ", not the file and its padding";
}

// A failed transfer's part: the file's first bytes, and padding only after all of them.
::testing::AssertionResult startOfFile(const std::string &got, const std::string &data) {
  size_t n = std::min(got.size(), data.size());
  if (got.compare(0, n, data, 0, n) != 0 || got.find_first_not_of('\x1a', n) != std::string::npos)
    return ::testing::AssertionFailure() << got.size() << " bytes that are not the file's start";
  return ::testing::AssertionSuccess();
}

TEST_P(NoisyLine, TheFileIsWholeOrBothSidesFail) {
  const Proto p = GetParam().proto;
  const Level level = GetParam().level;
  const std::string data = randomBytes(6000, 99);
  sendDir.write("NOISE.BIN", data);
  std::filesystem::last_write_time(
      sendDir.file("NOISE.BIN"),
      std::chrono::file_clock::from_sys(std::chrono::sys_seconds{std::chrono::seconds{kStamp}}));
  std::string target = recvDir.path() + "/" + (p.header ? "" : "NOISE.BIN");
  std::vector<uint32_t> seeds;
  for (uint32_t s = 1; s <= level.seeds; ++s)
    seeds.push_back(s);
  for (const auto &found : kFound)
    if (found.code == p.code && std::string(found.level) == level.name)
      seeds.push_back(found.seed);
  int whole = 0;
  for (uint32_t s : seeds) {
    SCOPED_TRACE("seed " + std::to_string(s));
    std::filesystem::remove(recvDir.file("NOISE.BIN"));
    seed = s;
    noiseA = level.toReceiver;
    noiseB = level.toSender;
    Outcome out = transferFiles(p.code, {"NOISE.BIN"}, target);
    std::string got =
        std::filesystem::exists(recvDir.file("NOISE.BIN")) ? recvDir.read("NOISE.BIN") : "";
    if (eotTakenForALetter(p, out))
      EXPECT_TRUE(wholeFile(p, got, data));
    else
      EXPECT_EQ(out.sent, out.received) << "the two sides disagree on how the file ended";
    if (out.received == TransferResult::Done) {
      EXPECT_TRUE(wholeFile(p, got, data));
      ++whole;
    } else {
      // What a failed transfer leaves is the start of the file, nothing else.
      EXPECT_TRUE(startOfFile(got, data));
    }
  }
  // The line is noisy, not dead: a protocol that never gets a file through is broken too.
  EXPECT_GT(whole, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryProtocol, NoisyLine, ::testing::ValuesIn(allCases()),
                         [](const auto &info) {
                           return std::string(info.param.proto.name) + info.param.level.name;
                         });

} // namespace
