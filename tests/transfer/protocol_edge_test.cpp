// Edge cases against a scripted remote on the other end of the fake line pair (virtual clock):
// the receiver's start characters and their fallbacks, a single CAN against two, Ymodem to a
// receiver that starts with NAK and its shrink to 128-byte blocks after six errors, and a
// hostile sender whose names try to leave the target directory or hit refused files.
#include <cstring>
#include <filesystem>

#include "tests/transfer/protocol_fixture.h"
#include "transfer/block_frame.h"

namespace {

using namespace transfer;

std::string frameBytes(const Frame &f) {
  return std::string(reinterpret_cast<const char *>(f.bytes), size_t(f.length));
}

class Scripted : public TransferPair {};

// A receiver's start: the start character again every 3 s (a real one repeats it, and the
// sender purges what came before its wait) until a frame of len bytes begins.
std::string startAndRead(Node &n, const std::string &start, size_t len) {
  for (int i = 0; i < 10; ++i) {
    n.send(start);
    std::string got = n.read(len, 3000);
    if (!got.empty())
      return got;
  }
  return {};
}

TEST_F(Scripted, StartCharactersFallBackWhenTheSenderIsSilent) {
  struct Case {
    ProtocolCode code;
    const char *starts;
  } cases[] = {{ProtocolCode::Xmodem, "CCC\x15\x15\x15"}, {ProtocolCode::Wxmodem, "WWWCC\x15"}};
  for (const Case &c : cases) {
    TransferResult got{};
    std::filesystem::remove(recvDir.file("X.BIN"));
    runBoth([](Node &) {},
            [&](Node &n) {
              n.transfer.selectProtocol(c.code, Direction::Receive);
              got = n.transfer.receiveFiles(recvDir.path() + "/X.BIN");
            });
    EXPECT_EQ(got, TransferResult::Canceled);
    EXPECT_EQ(pairPtr->writtenText(1).substr(0, 6), c.starts);
  }
}

// The receiver's side played by hand against our Xmodem sender of a two-block file.
TEST_F(Scripted, OneCanIsNotTheEndTwoAre) {
  sendDir.write("TWO.BIN", randomBytes(200, 4));
  for (int cans : {1, 2}) {
    TransferResult sent{};
    std::string second;
    runBoth(
        [&](Node &n) {
          n.transfer.selectProtocol(ProtocolCode::Xmodem);
          sent = n.transfer.sendFiles({"", {{"TWO.BIN", 1}}});
        },
        [&](Node &n) {
          startAndRead(n, "C", 133);
          for (int i = 0; i < cans; ++i)
            n.send("\x18");
          if (cans == 1) {
            n.send("\x06");
            second = n.read(133, 12000);
            n.send("\x06");
            n.read(1, 12000); // EOT
            n.send("\x06");
          }
        });
    if (cans == 1) {
      EXPECT_EQ(sent, TransferResult::Done);
      ASSERT_EQ(second.size(), 133u);
      EXPECT_EQ(uint8_t(second[1]), 2);
    } else {
      EXPECT_EQ(sent, TransferResult::Canceled);
    }
  }
}

TEST_F(Scripted, YmodemSendsCrcKBlocksToANakAndShrinksAfterSixErrors) {
  sendDir.write("BIG.BIN", randomBytes(4096, 8));
  std::vector<std::string> frames;
  runBoth(
      [&](Node &n) {
        n.transfer.selectProtocol(ProtocolCode::Ymodem);
        n.transfer.sendFiles({"", {{"BIG.BIN", 1}}});
      },
      [&](Node &n) {
        frames.push_back(startAndRead(n, "\x15", 1029));
        n.send("\x15");
        for (int i = 1; i < 6; ++i) {
          frames.push_back(n.read(1029, 12000));
          n.send("\x15");
        }
        frames.push_back(n.read(1029, 12000)); // block 1 again
        n.send("\x06");
        frames.push_back(n.read(1029, 12000)); // block 2, built before the errors were counted
        n.send("\x06");
        frames.push_back(n.read(133, 12000)); // block 3: 128 bytes from here on
        n.send("\x18\x18");
      });
  ASSERT_EQ(frames.size(), 9u);
  Frame f;
  std::memcpy(f.bytes, frames[0].data(), frames[0].size());
  f.length = int(frames[0].size());
  EXPECT_EQ(f.length, 1029);
  EXPECT_EQ(f[0], ctl::STX);
  EXPECT_TRUE(checkValueOk(f, kCrc16, false));
  EXPECT_EQ(uint8_t(frames[8][0]), ctl::SOH);
  EXPECT_EQ(uint8_t(frames[8][1]), 3);
  EXPECT_EQ(frames[8].size(), 133u);
}

// A hostile Ymodem batch sender: one file under the announced name, then the end of the batch.
void hostileSender(Node &n, const std::string &name, const std::string &data) {
  auto b = n.readByte(12000);
  if (!b || *b != 'C')
    return;
  Frame f;
  buildYmodemHeader(f, name, data.size(), 0);
  n.send(frameBytes(f));
  if (n.read(2, 12000) != "\x06"
                          "C")
    return;
  std::string block = data;
  block.resize(1024, '\x1a');
  buildBlock(f, ctl::STX, 1, reinterpret_cast<const uint8_t *>(block.data()), 1024, kCrc16, false);
  n.send(frameBytes(f));
  if (n.read(1, 12000) != "\x06")
    return;
  n.send("\x04");
  if (n.read(2, 12000) != "\x06"
                          "C")
    return;
  buildYmodemHeader(f, "", 0, 0);
  n.send(frameBytes(f));
  n.read(1, 12000);
}

TEST_F(Scripted, AnnouncedPathsStayInTheTargetDirectory) {
  for (const char *name : {"../../etc/x", "C:\\x", "/etc/x"}) {
    SCOPED_TRACE(name);
    std::filesystem::remove(recvDir.file("x"));
    TransferResult got{};
    runBoth([&](Node &n) { hostileSender(n, name, "payload"); },
            [&](Node &n) {
              n.transfer.selectProtocol(ProtocolCode::YmodemBatch, Direction::Receive);
              got = n.transfer.receiveFiles(recvDir.path() + "/");
            });
    EXPECT_EQ(got, TransferResult::Done);
    EXPECT_EQ(recvDir.read("x"), "payload");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(recvDir.path()) / ".." / "x"));
  }
}

TEST_F(Scripted, RefusedNamesAndDevicesAreNeverWritten) {
  recvDir.write("QKPASSWD.BBS", "secret");
  for (const char *name : {"QKPASSWD.BBS", "qkpasswd.bbs", "ANSWER1.BBS", "NUL", "CON.TXT", ".."}) {
    SCOPED_TRACE(name);
    TransferResult got{};
    runBoth([&](Node &n) { hostileSender(n, name, "overwritten"); },
            [&](Node &n) {
              n.transfer.selectProtocol(ProtocolCode::YmodemBatch, Direction::Receive);
              got = n.transfer.receiveFiles(recvDir.path() + "/");
            });
    EXPECT_EQ(got, TransferResult::Canceled);
    EXPECT_EQ(recvDir.read("QKPASSWD.BBS"), "secret");
  }
  EXPECT_FALSE(recvDir.has("ANSWER1.BBS"));
  EXPECT_FALSE(recvDir.has("NUL"));
}

// The receiver works in its home directory: a sender cannot plant there what the program runs
// or reads as its own. The same names into a download directory of their own are plain files.
TEST_F(Scripted, ProgramFileNamesAreRefusedWhereTheProgramLooksThemUp) {
  std::filesystem::create_directories(recvDir.file("down"));
  struct Case {
    const char *name;
    bool inDownloads; // taken in a download directory that is nobody's home
  } cases[] = {
      {"YGRX.BAT", true},    {"jmtx.bat", true},  {"QK.CNF", true}, {"DOOR.EXE", true},
      {"QKDOOR.DAT", true},  {"LOGON.SCR", true}, {"QK.KEY", true}, {"QK.DIR", true},
      {"WELCOME.BBS", true}, {"USER.IDX", true},  {"JMTX", true},   {"USER.CTL", false},
  };
  for (const Case &c : cases) {
    for (bool downloads : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (downloads ? " into down/" : " at home"));
      const std::string where = downloads ? recvDir.file("down") + "/" : recvDir.path() + "/";
      TransferResult got{};
      std::string shown;
      runBoth([&](Node &n) { hostileSender(n, c.name, "echo planted"); },
              [&](Node &n) {
                n.services.homeDirectory = recvDir.path();
                n.transfer.selectProtocol(ProtocolCode::YmodemBatch, Direction::Receive);
                got = n.transfer.receiveFiles(where);
                shown = n.screenText();
              });
      const bool taken = downloads && c.inDownloads;
      EXPECT_EQ(got, taken ? TransferResult::Done : TransferResult::Canceled);
      EXPECT_EQ(std::filesystem::exists(where + c.name), taken);
      if (!taken) {
        EXPECT_NE(shown.find(std::string("Refused name ") + c.name), std::string::npos) << shown;
      }
      std::filesystem::remove(where + c.name);
    }
  }
}

} // namespace

namespace {

// A SEAlink sender of one 128-byte block under a header that announces `size`: the header
// block, the data block, EOT, and EOT again for the end of the batch.
void sealinkSender(Node &n, uint32_t size, const std::string &data) {
  if (n.read(3, 12000) != "C\x01\xfe")
    return;
  Frame f;
  FileHeader h;
  h.size = size;
  h.name = "BIG.BIN";
  buildTelinkHeader(f, h, false);
  n.send(frameBytes(f));
  n.read(3, 2000); // ACK 0 FFh
  std::string block = data;
  block.resize(128, '\x1a');
  buildBlock(f, ctl::SOH, 1, reinterpret_cast<const uint8_t *>(block.data()), 128, kCrc16, false);
  n.send(frameBytes(f));
  n.read(3, 2000);
  n.send("\x04");
  n.read(3, 4000);
  n.read(3, 12000); // the next header's start
  n.send("\x04");
  n.read(3, 4000);
}

TEST_F(Scripted, HeadersOf3E8000hBytesOrMoreShowNoEstimate) {
  struct Case {
    uint32_t size;
    bool estimate;
  } cases[] = {{100, true}, {0x3E7FFF, true}, {0x3E8000, false}, {0xFFFFFFF0u, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.size);
    std::filesystem::remove(recvDir.file("BIG.BIN"));
    std::string shown;
    runBoth([&](Node &n) { sealinkSender(n, c.size, std::string(100, 'd')); },
            [&](Node &n) {
              // What the screen showed before each wait, as the user saw it.
              n.services.setPresenter([&] { shown += n.screenText(); });
              n.transfer.selectProtocol(ProtocolCode::Sealink, Direction::Receive);
              n.transfer.receiveFiles(recvDir.path() + "/");
            });
    EXPECT_EQ(shown.find("Transfer Time.") != std::string::npos, c.estimate) << shown;
    // A small announced size still cuts the padding off.
    if (c.size == 100) {
      EXPECT_EQ(recvDir.read("BIG.BIN"), std::string(100, 'd'));
    }
  }
}

} // namespace
