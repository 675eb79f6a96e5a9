// The pure pieces of the engine: check values against their bit-serial definitions and the
// published check words, frame layouts, header blocks, Modem7 names, quoting, the frame
// receiver's decoder, and the cleaning of names a remote announces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/transfer/protocol_fixture.h"
#include "transfer/block_frame.h"
#include "transfer/check_values.h"

namespace {

using namespace transfer;

const uint8_t *u8(const std::string &s) {
  return reinterpret_cast<const uint8_t *>(s.data());
}

TEST(CheckValues, PublishedValuesAndTheSerialRegisters) {
  const std::string digits = "123456789";
  EXPECT_EQ(crc16(u8(digits), 9), 0x31C3);
  EXPECT_EQ(crc32Value(u8(digits), 9, false), 0x2DFD2D88u);
  EXPECT_EQ(crc32Value(u8(digits), 9, true), 0xDD7694F5u);
  EXPECT_EQ(checksum8(u8(digits), 9),
            uint8_t(0x31 + 0x32 + 0x33 + 0x34 + 0x35 + 0x36 + 0x37 + 0x38 + 0x39));
  for (size_t n : {size_t(0), size_t(1), size_t(128), size_t(512), size_t(1024)}) {
    std::string data = randomBytes(n, uint32_t(n) + 1);
    EXPECT_EQ(crc16(u8(data), n), crc16Serial(u8(data), n)) << n;
    EXPECT_EQ(crc32Value(u8(data), n, false), crc32Serial(u8(data), n, 0)) << n;
    EXPECT_EQ(crc32Value(u8(data), n, true), crc32Serial(u8(data), n, 0xFFFFFFFFu)) << n;
  }
}

TEST(BlockFrames, LengthsAndCheckValuesByKind) {
  struct Case {
    uint8_t start;
    int size, mode, length;
  } cases[] = {{ctl::SOH, 128, kChecksum, 132},
               {ctl::SOH, 128, kCrc16, 133},
               {ctl::STX, 1024, kChecksum, 1029}, // a 1024-byte block always carries CRC-16
               {ctl::MEGA, 512, kCrc32, 519}};
  for (const Case &c : cases) {
    std::string data = randomBytes(size_t(c.size), 5);
    Frame f;
    buildBlock(f, c.start, 7, u8(data), c.size, c.mode, false);
    EXPECT_EQ(f.length, c.length);
    EXPECT_EQ(f[1], 7);
    EXPECT_EQ(f[2], 0xF8);
    EXPECT_TRUE(checkValueOk(f, c.mode, false));
    f.bytes[10] ^= 1;
    EXPECT_FALSE(checkValueOk(f, c.mode, false)) << c.length;
  }
}

TEST(HeaderBlocks, TelinkHeaderRoundTrip) {
  FileHeader h;
  h.size = 300;
  h.dosTime = 0x6B2A;
  h.dosDate = 0x5A21;
  h.name = "REPORT.TXT";
  for (bool telink : {true, false}) {
    Frame f;
    buildTelinkHeader(f, h, telink);
    EXPECT_EQ(f.length, telink ? 132 : 133);
    EXPECT_EQ(f[0], telink ? ctl::SYN : ctl::SOH);
    EXPECT_EQ(f[1], 0);
    EXPECT_EQ(f[2], 0xFF);
    auto back = parseTelinkHeader(f);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size, 300u);
    EXPECT_EQ(back->dosTime, 0x6B2A);
    EXPECT_EQ(back->dosDate, 0x5A21);
    EXPECT_EQ(back->name, "REPORT.TXT");
    EXPECT_EQ(std::string(reinterpret_cast<char *>(f.bytes + 3 + 25)), "QK 15.01");
  }
}

TEST(HeaderBlocks, YmodemBlockZeroCarriesSizeAndTime) {
  Frame f;
  buildYmodemHeader(f, "DATA.BIN", 1025, 01234567);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(f.bytes + 3)), "DATA.BIN");
  EXPECT_EQ(std::string(reinterpret_cast<char *>(f.bytes + 3 + 9)), "1025 1234567");
  FileHeader h = parseYmodemHeader(f);
  EXPECT_EQ(h.name, "DATA.BIN");
  EXPECT_TRUE(h.sizeKnown);
  EXPECT_EQ(h.size, 1025u);
  EXPECT_EQ(h.mtime, 01234567);

  // A sender that writes only the name: no size, so nothing is cut off.
  std::string only(128, '\0');
  only.replace(0, 5, "A.TXT");
  buildBlock(f, ctl::SOH, 0, u8(only), 128, kCrc16, false);
  h = parseYmodemHeader(f);
  EXPECT_EQ(h.name, "A.TXT");
  EXPECT_FALSE(h.sizeKnown);

  // The end of the batch: all zeros, CRC 0000.
  buildYmodemHeader(f, "", 0, 0);
  EXPECT_EQ(parseYmodemHeader(f).name, "");
  EXPECT_EQ(f[131], 0);
  EXPECT_EQ(f[132], 0);
}

// Names as senders put them in block 0: the whole name lands, whatever its length, without
// the directory the sender sent it from, and the size after it is still found.
TEST(HeaderBlocks, YmodemNamesAreKeptWholeWithoutTheirDirectory) {
  struct Case {
    const char *sent, *name;
  } cases[] = {
      {"my-long-filename.tar.gz", "my-long-filename.tar.gz"},
      {"/home/bbs/files/release-notes-2026.txt", "release-notes-2026.txt"},
      {"C:\\UPLOADS\\A.ZIP", "A.ZIP"},
      {"dir/sixteen-chars.x", "sixteen-chars.x"},
  };
  for (const Case &c : cases) {
    Frame f;
    buildYmodemHeader(f, c.sent, 4321, 0);
    FileHeader h = parseYmodemHeader(f);
    EXPECT_EQ(h.name, c.name) << c.sent;
    EXPECT_TRUE(h.sizeKnown) << c.sent;
    EXPECT_EQ(h.size, 4321u) << c.sent;
  }
}

TEST(Modem7Names, BothWays) {
  struct Case {
    const char *file, *wire, *back;
  } cases[] = {{"DATA.BIN", "DATA    BIN", "DATA.BIN"},
               {"README", "README     ", "README"},
               {"LONGERNAME.TEXT", "LONGERNATEX", "LONGERNA.TEX"},
               {"A.B", "A       B  ", "A.B"}};
  for (const Case &c : cases) {
    EXPECT_EQ(modem7Name(c.file), c.wire) << c.file;
    EXPECT_EQ(modem7ToName(c.wire), c.back) << c.file;
  }
}

TEST(Quoting, MegaLinkQuotesOnlyTheCrAfterAnAt) {
  auto quoted = [](const QuoteSet &set, const std::string &in) {
    std::vector<uint8_t> out;
    bool mark = false;
    quoteBytes(set, u8(in), in.size(), mark, out);
    return std::string(out.begin(), out.end());
  };
  QuoteSet mega = QuoteSet::megaLink();
  EXPECT_EQ(quoted(mega, "@\r"), "@\x10M");
  EXPECT_EQ(quoted(mega, "a\r"), "a\r");
  EXPECT_EQ(quoted(mega, "@x\r"), "@x\r");
  EXPECT_EQ(quoted(mega, "\x11\x13\x10\x16"), "\x10Q\x10S\x10P\x16"); // SYN is data here
  QuoteSet wx = QuoteSet::standard();
  EXPECT_EQ(quoted(wx, "\x16@\r"), "\x10V@\r");
}

TEST(FrameAssembler, DecodesHuntsAndSetsTheLength) {
  Frame f;
  FrameAssembler::Mode wx;
  wx.decode = wx.synRestarts = wx.hunt = true;
  // Noise, then SYN, a quoted block number 11h and the frame: SYN starts over, XON is dropped.
  FrameAssembler a(f, 133, wx);
  std::string in = std::string("\x42\x16\x01\x10\x51\xEE", 6);
  for (char c : in)
    a.feed(uint8_t(c));
  EXPECT_EQ(f.length, 3);
  EXPECT_EQ(f[1], 0x11);
  EXPECT_EQ(f[2], 0xEE);

  // Hunting drops bytes until a start byte with a good complement pair.
  FrameAssembler::Mode sea;
  sea.hunt = true;
  FrameAssembler b(f, 133, sea);
  for (uint8_t c : {0x99, 0x01, 0x01, 0xFE})
    b.feed(c);
  EXPECT_EQ(f.length, 3);
  EXPECT_EQ(f[0], ctl::SOH);

  // The start byte sets the length: STX 1029, SYN 132.
  FrameAssembler c(f, 133, FrameAssembler::Mode{});
  for (uint8_t x : {ctl::STX, uint8_t(1), uint8_t(0xFE)})
    c.feed(x);
  EXPECT_EQ(c.wanted(), 1029);
  FrameAssembler d(f, 133, FrameAssembler::Mode{});
  EXPECT_EQ(d.feed(ctl::EOT), FrameAssembler::Event::ShortWait);
}

TEST(FrameAssembler, ABlockBodyIsTakenInOnePieceOnlyAfterItsStart) {
  std::vector<uint8_t> body(2000, 0x5A);
  Frame f;
  FrameAssembler plain(f, 133, FrameAssembler::Mode{});
  EXPECT_EQ(plain.takeRun(body.data(), body.size()), 0u); // the start byte is not judged yet
  for (uint8_t x : {ctl::STX, uint8_t(1), uint8_t(0xFE)})
    plain.feed(x);
  EXPECT_EQ(plain.takeRun(body.data(), body.size()), 1026u); // never past the frame's length
  EXPECT_EQ(f.length, 1029);
  EXPECT_EQ(plain.takeRun(body.data(), body.size()), 0u);
  EXPECT_EQ(f[3], 0x5A);
  EXPECT_EQ(f[1028], 0x5A);

  // Decoded bytes (DLE quoting, dropped XON/XOFF) always go one by one.
  Frame g;
  FrameAssembler::Mode wx;
  wx.decode = wx.synRestarts = wx.hunt = true;
  FrameAssembler quoted(g, 133, wx);
  for (uint8_t x : {ctl::SOH, uint8_t(1), uint8_t(0xFE)})
    quoted.feed(x);
  EXPECT_EQ(quoted.takeRun(body.data(), body.size()), 0u);
}

TEST(RemoteNames, PathsAndDevicesGoNowhere) {
  struct Case {
    const char *announced, *safe;
  } cases[] = {{"../../etc/x", "x"},
               {"C:\\x", "x"},
               {"/etc/x", "x"},
               {"..", ""},
               {"A\x01"
                "B.TXT",
                "AB.TXT"},
               {"dir\\sub/FILE.TXT", "FILE.TXT"},
               {"", ""}};
  for (const Case &c : cases)
    EXPECT_EQ(safeFileName(c.announced), c.safe) << c.announced;
}

} // namespace
