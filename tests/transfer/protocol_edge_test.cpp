// Edge cases against a scripted remote on the other end of the fake line pair (virtual clock):
// the receiver's start characters and their fallbacks, a single CAN against two, Ymodem to a
// receiver that starts with NAK and its shrink to 128-byte blocks after six errors, and a
// hostile sender whose names try to leave the target directory or hit refused files.
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "tests/transfer/protocol_fixture.h"
#include "transfer/block_frame.h"
#include "transfer/block_ring.h"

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

// A Ymodem batch receiver's end of its one file, its last block in: that block acknowledged,
// the EOT acknowledged with the request for the next header, and the empty header that ends
// the batch acknowledged.
void endOneFileBatch(Node &n) {
  n.send("\x06");
  if (n.read(1, 3000) != "\x04")
    return;
  n.send("\x06"
         "C");
  if (n.read(133, 3000).size() == 133)
    n.send("\x06");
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

// A sender already waiting gets the first "C" at once; one that starts listening 0.4 s after
// the receiver and purges what came before gets the next "C" a second later. Ours, late, takes
// the "C" that waits for it and needs no second one.
TEST_F(Scripted, TheFirstStartCharacterGoesAtOnceAndALateSenderGetsTheNextASecondLater) {
  sendDir.write("ONE.BIN", randomBytes(300, 5));
  struct Case {
    int senderLateMs;
    bool purgesFirst;          // the late sender throws away what came before it listened
    std::vector<int64_t> gaps; // between the start characters sent
  } cases[] = {{0, false, {}}, {500, true, {1000}}, {500, false, {}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.senderLateMs << (c.purgesFirst ? " purging" : ""));
    std::filesystem::remove(recvDir.file("ONE.BIN"));
    Outcome out{};
    int64_t starting = 0;
    runBoth(
        [&](Node &n) {
          n.services.delayMs(c.senderLateMs);
          if (c.purgesFirst)
            n.port.purgeInput();
          n.transfer.selectProtocol(ProtocolCode::Xmodem);
          out.sent = n.transfer.sendFiles({"", {{"ONE.BIN", 1}}});
        },
        [&](Node &n) {
          n.services.delayMs(100); // a waiting sender is in its wait by then
          n.transfer.selectProtocol(ProtocolCode::Xmodem, Direction::Receive);
          starting = n.services.clock().nowMs();
          out.received = n.transfer.receiveFiles(recvDir.path() + "/ONE.BIN");
        });
    EXPECT_EQ(out.sent, TransferResult::Done);
    EXPECT_EQ(out.received, TransferResult::Done);
    std::vector<int64_t> starts;
    for (const WrittenByte &w : pairPtr->written(1)) {
      if (w.byte != 'C')
        break;
      starts.push_back(w.atMs);
    }
    ASSERT_FALSE(starts.empty());
    EXPECT_LT(starts[0] - starting, 100); // no second of waiting first
    std::vector<int64_t> gaps;
    for (size_t i = 1; i < starts.size(); ++i)
      gaps.push_back(starts[i] - starts[i - 1]);
    EXPECT_EQ(gaps, c.gaps);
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

// A receiver that goes silent after the first block: the sender waits ten 10-second time-outs
// per error, and the screen says so as each one passes instead of standing still.
TEST_F(Scripted, EachTimeoutOfADeadReceiverShowsAsItHappens) {
  sendDir.write("TWO.BIN", randomBytes(200, 4));
  std::string row8;
  runBoth(
      [&](Node &n) {
        n.transfer.selectProtocol(ProtocolCode::Xmodem);
        n.transfer.sendFiles({"", {{"TWO.BIN", 1}}});
      },
      [&](Node &n) {
        startAndRead(n, "C", 133);
        n.read(1, 35000); // nothing comes: the sender is waiting for a reply
        row8 = a->screenText().substr(7 * 81, 80);
        n.send("\x18\x18");
      });
  EXPECT_NE(row8.find("Timeout error at block #1 (3 of 10)"), std::string::npos) << row8;
}

// SEAlink and MegaLink receivers ask for a header with C or NAK and then 01 FE. A request whose
// first byte the line lost is still the receiver asking: the header goes at once, not after the
// next request (a receiver that asks three times and hears nothing gives the batch up, though
// the sender goes on as if it had ended well).
TEST_F(Scripted, AHeaderRequestThatLostItsFirstByteIsAnswered) {
  sendDir.write("TWO.BIN", randomBytes(200, 4));
  for (ProtocolCode code : {ProtocolCode::Sealink, ProtocolCode::Megalink}) {
    SCOPED_TRACE(char(code));
    std::string header;
    runBoth(
        [&](Node &n) {
          n.transfer.selectProtocol(code, Direction::Send);
          n.transfer.sendFiles({"", {{"TWO.BIN", 1}}});
        },
        [&](Node &n) {
          n.send("\x01\xfe");
          header = n.read(133, 15000);
          n.send("\x18\x18\x18\x18\x18");
        });
    ASSERT_EQ(header.size(), 133u) << a->screenText();
    EXPECT_EQ(uint8_t(header[0]), 0x01);
    EXPECT_NE(header.find("TWO.BIN"), std::string::npos);
  }
}

// On a pty a receiver that flushes its input right after each ACK (lrzsz's rx) can lose the
// block that follows it, and asks again only after its own time-out of several seconds. A
// block without any answer for a second goes once more; a receiver that had both copies
// answers both, and the second answer is not taken for the next block's.
TEST_F(Scripted, ABlockWithoutAnswerOnAPtyGoesAgainAndItsSecondAnswerIsLetBy) {
  sendDir.write("TRI.BIN", randomBytes(300, 6)); // three blocks
  paced = false;
  TransferResult sent{};
  std::string lost, copy, third, afterThird;
  int64_t lostAt = 0, copyAt = 0;
  runBoth(
      [&](Node &n) {
        n.transfer.selectProtocol(ProtocolCode::Xmodem);
        sent = n.transfer.sendFiles({"", {{"TRI.BIN", 1}}});
      },
      [&](Node &n) {
        startAndRead(n, "C", 133);
        n.send("\x06");
        lost = n.read(133, 3000); // thrown away by the flush: no answer
        lostAt = n.services.clock().nowMs();
        copy = n.read(133, 5000);
        copyAt = n.services.clock().nowMs();
        n.send("\x06"); // the block
        n.services.delayMs(20);
        n.send("\x06"); // and its copy, taken for a repeat
        third = n.read(133, 3000);
        afterThird = n.read(1, 3000); // unanswered: block 3 again, never the EOT
        n.read(132, 3000);
        n.send("\x06");
        n.read(1, 3000); // EOT
        n.send("\x06");
      });
  ASSERT_EQ(lost.size(), 133u);
  EXPECT_EQ(copy, lost);
  EXPECT_LE(copyAt - lostAt, 1500);
  ASSERT_EQ(third.size(), 133u);
  EXPECT_EQ(uint8_t(third[1]), 3);
  EXPECT_EQ(afterThird, std::string(1, '\x01'));
  EXPECT_EQ(sent, TransferResult::Done);
}

// How long a block lost in such a flush waits before its copy goes follows how quickly the
// receiver answers: one on a pty answers at once, and a lost block goes again well within the
// second (a batch through rb lost several); one over a slow connection answers after its round
// trip, and none of its blocks goes twice before that answer has had its time.
TEST_F(Scripted, AnUnansweredBlockGoesAgainAfterTheReceiversUsualAnswerTime) {
  sendDir.write("SIX.BIN", randomBytes(6 * 128, 7));
  paced = false;
  wireBps = 921600;
  struct Case {
    int answerAfterMs;
    int64_t copyWithinMs;
  } cases[] = {{0, 200}, {300, 1500}};
  for (const Case &c : cases) {
    SCOPED_TRACE("answers after " + std::to_string(c.answerAfterMs) + " ms");
    TransferResult sent{};
    int blocks = 0;
    int64_t lostAt = 0, copyAt = 0;
    runBoth(
        [&](Node &n) {
          n.transfer.selectProtocol(ProtocolCode::Xmodem);
          sent = n.transfer.sendFiles({"", {{"SIX.BIN", 1}}});
        },
        [&](Node &n) {
          std::string block = startAndRead(n, "C", 133);
          for (int number = 1; number <= 6 && block.size() == 133; ++number) {
            ++blocks;
            n.services.delayMs(c.answerAfterMs);
            if (number == 5) { // thrown away by a flush: no answer
              lostAt = n.services.clock().nowMs();
              block = n.read(133, 3000);
              copyAt = n.services.clock().nowMs();
              ++blocks;
              n.services.delayMs(c.answerAfterMs);
            }
            n.send("\x06");
            block = n.read(133, 3000);
          }
          n.send("\x06"); // the EOT
        });
    EXPECT_EQ(blocks, 7); // six and one copy
    EXPECT_GT(copyAt, lostAt);
    EXPECT_LE(copyAt - lostAt, c.copyWithinMs);
    EXPECT_EQ(sent, TransferResult::Done);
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
  // A link would be written through, wherever it points: one to a file not there yet is no
  // existing file to ask about, and must be refused all the same.
  std::filesystem::create_symlink(recvDir.file("planted.txt"), recvDir.file("linked.txt"));
  for (const char *name :
       {"QKPASSWD.BBS", "qkpasswd.bbs", "ANSWER1.BBS", "NUL", "CON.TXT", "..", "LINKED.TXT"}) {
    SCOPED_TRACE(name);
    TransferResult got{};
    runBoth([&](Node &n) { hostileSender(n, name, "overwritten"); },
            [&](Node &n) {
              n.transfer.selectProtocol(ProtocolCode::YmodemBatch, Direction::Receive);
              got = n.transfer.receiveFiles(recvDir.path() + "/");
            });
    EXPECT_EQ(got, TransferResult::Canceled);
    EXPECT_EQ(recvDir.read("QKPASSWD.BBS"), "secret");
    EXPECT_FALSE(recvDir.has("planted.txt"));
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

namespace {

using transfer::ctl::ACK;

class Waits : public TransferPair {};

// A receiver started first (rx on the board, then Alt-T here) has its "C" waiting when the
// sender begins, behind a stale cancel and text that holds a "W": the "C" is taken; and a late
// start character crossing the first block must not cost the ACK behind it. Each time the
// next frame follows at once, long before any time-out.
TEST_F(Waits, AWaitingStartCharacterAndAStrayByteBeforeAnAckAreNotThrownAway) {
  sendDir.write("TWO.BIN", randomBytes(200, 4));
  std::string first, second;
  runBoth(
      [&](Node &n) {
        n.services.delayMs(500); // the receiver's "C" is here before the start wait
        n.transfer.selectProtocol(ProtocolCode::Xmodem);
        n.transfer.sendFiles({"", {{"TWO.BIN", 1}}});
      },
      [&](Node &n) {
        n.send("\x18rx: WHAT.BIN\r\nC");
        first = n.read(133, 3000);
        n.send("C\x06");
        second = n.read(133, 3000);
        n.send("\x06");
        n.read(1, 3000); // EOT
        n.send("\x06");
      });
  ASSERT_EQ(first.size(), 133u);
  EXPECT_EQ(uint8_t(first[0]), ctl::SOH); // CRC Xmodem, not WXmodem's SYN
  EXPECT_EQ(uint8_t(first[1]), 1);
  ASSERT_EQ(second.size(), 133u);
  EXPECT_EQ(uint8_t(second[1]), 2);
}

// Esc during the long waits: the abort check runs at least once a second, so "Continue? y/n"
// comes within a second of the key and "n" ends the transfer, long before the 40-second wait
// for the receiver (or the receiver's 10-second frame wait) would have ended by itself.
TEST_F(Waits, EscIsAnsweredWithinASecondOfEveryLongWait) {
  recvDir.write("ONE.BIN", "x"); // the file the second node would send
  struct Case {
    const char *what;
    Direction direction;
    ProtocolCode code;
  } cases[] = {{"start wait", Direction::Send, ProtocolCode::Xmodem},
               {"header start wait", Direction::Send, ProtocolCode::Sealink},
               {"receiver", Direction::Receive, ProtocolCode::Xmodem}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    int64_t pressedAt = -1, askedAt = -1, endedAt = -1;
    TransferResult got{};
    runBoth([](Node &) {},
            [&](Node &n) {
              const int64_t pressAt = 5300;
              bool taken = false;
              n.services.hooks.keyHit = [&] {
                return !taken && n.services.clock().nowMs() >= pressAt;
              };
              n.services.hooks.readKey = [&] {
                if (!taken) {
                  taken = true;
                  pressedAt = n.services.clock().nowMs();
                  return platform::KeyCode::plain(27);
                }
                askedAt = n.services.clock().nowMs();
                return platform::KeyCode::plain('n');
              };
              n.transfer.selectProtocol(c.code, c.direction);
              if (c.direction == Direction::Send)
                got = n.transfer.sendFiles({"", {{"ONE.BIN", 1}}});
              else
                got = n.transfer.receiveFiles(recvDir.path() + "/NEW.BIN");
              endedAt = n.services.clock().nowMs();
            });
    EXPECT_EQ(got, TransferResult::Canceled);
    ASSERT_GE(pressedAt, 5300);
    EXPECT_LE(pressedAt, 5300 + 1000);
    EXPECT_GE(askedAt, pressedAt);
    EXPECT_LT(endedAt, 8000);
  }
}

// A carrier lost while the receiver waits for a block ends the transfer within a second,
// instead of after the 10-second frame wait and its NAK.
TEST_F(Waits, ALostCarrierEndsAReceiveWithinASecond) {
  int64_t endedAt = -1;
  TransferResult got{};
  runBoth(
      [&](Node &n) {
        n.read(1, 12000); // the start character
        n.services.delayMs(3000);
        pairPtr->setCarrier(1, false);
      },
      [&](Node &n) {
        n.transfer.selectProtocol(ProtocolCode::Xmodem, Direction::Receive);
        got = n.transfer.receiveFiles(recvDir.path() + "/GONE.BIN");
        endedAt = n.services.clock().nowMs();
      });
  EXPECT_EQ(got, TransferResult::Canceled);
  // One second before the first start character, three of silence, at most one more.
  EXPECT_LT(endedAt, 1000 + 3000 + 1000 + 200);
  EXPECT_EQ(pairPtr->writtenText(1).find('\x15'), std::string::npos); // no NAK for a time-out
}

// The ends of a file under noise, each side played by hand against ours.
class FileEnd : public TransferPair {};

std::string xmodemBlock(uint8_t number, char fill, bool damaged = false) {
  std::string data(128, fill);
  Frame f;
  buildBlock(f, ctl::SOH, number, reinterpret_cast<const uint8_t *>(data.data()), 128, kCrc16,
             false);
  std::string bytes = frameBytes(f);
  if (damaged)
    bytes[40] = char(bytes[40] ^ 0x10);
  return bytes;
}

// A sender that ends after a block we refused took something else for our ACK: its EOT is
// refused too, until the block comes again.
TEST_F(FileEnd, AnEotRightAfterARefusedBlockIsRefused) {
  TransferResult got{};
  std::string answers;
  runBoth(
      [&](Node &n) {
        if (n.readByte(12000) != 'C')
          return;
        for (const std::string &sent :
             {xmodemBlock(1, 'a'), xmodemBlock(2, 'b', true), std::string("\x04"),
              xmodemBlock(2, 'b'), std::string("\x04")}) {
          n.send(sent);
          answers += n.read(1, 12000);
        }
      },
      [&](Node &n) {
        n.transfer.selectProtocol(ProtocolCode::Xmodem, Direction::Receive);
        got = n.transfer.receiveFiles(recvDir.path() + "/X.BIN");
      });
  EXPECT_EQ(answers, "\x06\x15\x15\x06\x06");
  EXPECT_EQ(got, TransferResult::Done);
  EXPECT_EQ(recvDir.read("X.BIN"), std::string(128, 'a') + std::string(128, 'b'));
}

// A receiver that answers every EOT with NAK is still waiting for data: the file failed, and
// the receiver hears the cancel sequence.
TEST_F(FileEnd, ASenderWhoseEotIsOnlyRefusedHasFailed) {
  sendDir.write("ONE.BIN", randomBytes(100, 3));
  TransferResult sent{};
  std::string eots, after;
  runBoth(
      [&](Node &n) {
        n.transfer.selectProtocol(ProtocolCode::Xmodem);
        sent = n.transfer.sendFiles({"", {{"ONE.BIN", 1}}});
      },
      [&](Node &n) {
        startAndRead(n, "C", 133);
        n.send("\x06");
        for (int i = 0; i < 3; ++i) {
          eots += n.read(1, 25000);
          n.send("\x15");
        }
        after = n.read(10, 25000);
      });
  EXPECT_EQ(eots, "\x04\x04\x04");
  EXPECT_EQ(sent, TransferResult::Canceled);
  EXPECT_EQ(after, "\x18\x18\x18\x18\x18\x08\x08\x08\x08\x08");
}

// WXmodem replies name a slot (block AND 3): a NAK of block 5 and one of block 1 look alike, so
// a sender may come back with blocks we hold. The answer names the last good block.
TEST_F(FileEnd, AWxmodemResendOfBlocksHeldIsAnsweredWithTheLastGoodOne) {
  std::string answers;
  runBoth(
      [&](Node &n) {
        if (n.readByte(12000) != 'W')
          return;
        auto frame = [](uint8_t number) {
          std::string raw = xmodemBlock(number, char('a' + number));
          std::vector<uint8_t> out{ctl::SYN};
          bool mark = false;
          quoteBytes(QuoteSet::standard(), reinterpret_cast<const uint8_t *>(raw.data()),
                     raw.size(), mark, out);
          return std::string(out.begin(), out.end());
        };
        for (uint8_t b : {1, 2, 3, 4}) {
          n.send(frame(b));
          answers += n.read(2, 12000);
        }
        n.send(frame(2));
        answers += n.read(2, 12000);
        n.send(std::string(5, '\x18'));
      },
      [&](Node &n) {
        n.transfer.selectProtocol(ProtocolCode::Wxmodem, Direction::Receive);
        n.transfer.receiveFiles(recvDir.path() + "/W.BIN");
      });
  EXPECT_EQ(answers, std::string("\x06\x01\x06\x02\x06\x03\x06\x00\x06\x00", 10));
}

// A WXmodem answer repeating the last acknowledged block (as a receiver gives for a resend it
// holds) names its slot, which with four blocks out is the newest block's slot too: taken for
// that one, it would end a file the receiver holds one block of. Three out keep the names apart.
TEST_F(FileEnd, AWxmodemSenderKeepsItsReplySlotsApart) {
  sendDir.write("FIVE.BIN", randomBytes(5 * 128, 8));
  TransferResult sent{};
  size_t outstanding = 0;
  std::string afterRepeat;
  runBoth(
      [&](Node &n) {
        n.transfer.selectProtocol(ProtocolCode::Wxmodem);
        sent = n.transfer.sendFiles({"", {{"FIVE.BIN", 1}}});
      },
      [&](Node &n) {
        // The blocks that go before the sender waits; every frame begins with SYN (a SYN
        // inside one is quoted).
        std::string burst = startAndRead(n, "W", 1);
        burst += n.read(4000, 500);
        outstanding = size_t(std::count(burst.begin(), burst.end(), '\x16'));
        n.send(std::string("\x06\x01", 2));
        n.read(4000, 500);                  // the next block
        n.send(std::string("\x06\x01", 2)); // block 1 acknowledged again
        afterRepeat = n.read(4000, 2000);
        n.send(std::string(5, '\x18'));
      });
  EXPECT_EQ(outstanding, size_t(transfer::kWxmodemWindow));
  EXPECT_EQ(afterRepeat.find('\x04'), std::string::npos)
      << "the repeat was taken for the last block";
  EXPECT_EQ(sent, TransferResult::Canceled);
}

// The end of a file and a batch by what the receiver answers. A block's acknowledgement after
// the EOT is an older answer still on its way (or one the line changed), not the EOT's: a
// MegaLink receiver's answer to a status request sent while the last block's ACK was coming,
// or a WXmodem answer to an earlier block when the sender took a damaged one for the last
// block's. The EOT's own answer is awaited, the EOT goes again, and a receiver that only
// refuses it (or the batch's EOT) with a block's NAK is still in the file: it failed.
TEST_F(FileEnd, AnEotIsTakenOnlyByItsOwnAnswer) {
  sendDir.write("TWO.BIN", randomBytes(200, 9));
  const std::string eot = "\x04", cancel = "\x18\x18\x18\x18\x18\b\b\b\b\b";
  const std::string megaAck("\x06\x01\xfe", 3), megaEotAck = "\x06\x06\x06";
  const std::string megaNak("\x15\x02\xfd", 3), request("C\x01\xfe", 3);
  const std::string wxAck1("\x06\x01", 2), wxAck2("\x06\x02", 2), wxNak2("\x15\x02", 2);
  // The receiver's side up to the last block: MegaLink asks for the header and answers it,
  // then gets the file's one block and a status request; WXmodem starts and gets both blocks.
  auto megaLinkOpening = [&](Node &n) {
    n.send(request);
    if (n.read(4000, 500).empty()) // the header
      return false;
    n.send(std::string("\x06\x00\xff", 3));
    std::string got = n.read(4000, 500);
    return !got.empty() && got.back() == ctl::STATUS;
  };
  auto wxmodemOpening = [&](Node &n) {
    std::string got = startAndRead(n, "W", 1);
    got += n.read(4000, 500);
    return std::count(got.begin(), got.end(), '\x16') == 2; // two frames, each after a SYN
  };
  struct Step {
    std::string answer, then; // what the receiver sends, what the sender sends next
  };
  struct Case {
    const char *what;
    ProtocolCode code;
    std::vector<Step> steps;
    TransferResult sent;
  } cases[] = {
      {"MegaLink: a late block ACK after the EOT",
       ProtocolCode::Megalink,
       {{megaAck, eot}, {megaAck, eot}, {megaEotAck, ""}, {request, eot}, {megaEotAck, ""}},
       TransferResult::Done},
      {"MegaLink: the batch's EOT refused",
       ProtocolCode::Megalink,
       {{megaAck, eot},
        {megaEotAck, ""},
        {megaNak, eot},
        {megaNak, eot},
        {megaNak, eot},
        {megaNak, cancel}},
       TransferResult::Canceled},
      {"WXmodem: an answer to block 1 after the EOT",
       ProtocolCode::Wxmodem,
       {{wxAck1 + wxAck2, eot}, {wxAck1, eot}, {wxNak2, eot}, {wxNak2, cancel}},
       TransferResult::Canceled},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TransferResult sent{};
    bool opened = false;
    std::vector<std::string> got;
    runBoth(
        [&](Node &n) {
          n.transfer.selectProtocol(c.code);
          sent = n.transfer.sendFiles({"", {{"TWO.BIN", 1}}});
        },
        [&](Node &n) {
          opened = c.code == ProtocolCode::Megalink ? megaLinkOpening(n) : wxmodemOpening(n);
          if (!opened)
            return;
          for (const Step &step : c.steps) {
            n.send(step.answer);
            std::string next = n.read(1, 25000);
            got.push_back(next + n.read(100, 200));
          }
        });
    ASSERT_TRUE(opened);
    std::vector<std::string> want;
    for (const Step &step : c.steps)
      want.push_back(step.then);
    EXPECT_EQ(got, want);
    EXPECT_EQ(sent, c.sent);
  }
}

// A Telink receiver acknowledges every letter of a Modem7 name, and the batch's EOT with the
// same ACK. An EOT damaged into a control character before any name has begun is asked for
// again: acknowledged, the sender (as ours does) would take the ACK for the EOT's and end.
TEST_F(FileEnd, ATelinkBatchEndDamagedIntoAControlCharacterIsAskedForAgain) {
  TransferResult got{};
  std::string answers;
  runBoth(
      [&](Node &n) {
        if (n.readByte(12000) != ctl::NAK)
          return;
        n.send(std::string(1, '\0')); // the EOT with its bit 2 lost
        answers = n.read(1, 10000);
        if (answers == "\x15") {
          n.send("\x04");
          answers += n.read(1, 10000);
        }
      },
      [&](Node &n) {
        n.transfer.selectProtocol(ProtocolCode::Telink, Direction::Receive);
        got = n.transfer.receiveFiles(recvDir.path() + "/");
      });
  EXPECT_EQ(answers, "\x15\x06");
  EXPECT_EQ(got, TransferResult::Done);
}

// A SEAlink header whose SOH was lost leaves two bytes after the hunt for a frame start: a bad
// header, asked for again, not the two-byte answer that ends a batch.
TEST_F(FileEnd, AHeaderWithoutItsStartByteIsNotTheEndOfTheBatch) {
  TransferResult got{};
  std::string answer;
  runBoth(
      [&](Node &n) {
        Frame f;
        FileHeader h;
        h.size = 100;
        h.name = "ONE.BIN";
        buildTelinkHeader(f, h, false);
        std::string header = frameBytes(f);
        n.read(3, 12000);             // the first request goes unanswered
        if (n.read(3, 12000).empty()) // the second gets the header without its SOH
          return;
        n.send(header.substr(1));
        n.read(3, 12000);
        n.send(header);
        answer = n.read(3, 12000);
        n.send(std::string(5, '\x18'));
      },
      [&](Node &n) {
        n.transfer.selectProtocol(ProtocolCode::Sealink, Direction::Receive);
        got = n.transfer.receiveFiles(recvDir.path() + "/");
      });
  EXPECT_EQ(pairPtr->writtenText(1).find('\r'), std::string::npos);
  EXPECT_EQ(answer, std::string("\x06\x00\xff", 3));
  EXPECT_EQ(got, TransferResult::Canceled);
}

// A Ymodem batch receiver that has a file whole but never gets the end-of-batch block (each
// one damaged) gives up with a cancel: silence would tell our sender the batch had ended.
TEST_F(FileEnd, AYmodemReceiverThatGivesUpOnTheBatchEndSaysSo) {
  TransferResult got{};
  std::string data(100, 'd');
  runBoth(
      [&](Node &n) {
        Frame f;
        buildYmodemHeader(f, "ONE.BIN", data.size(), 0);
        Frame null;
        buildYmodemHeader(null, "", 0, 0);
        std::string damaged = frameBytes(null);
        damaged[60] = char(damaged[60] ^ 0x04);
        if (n.read(1, 12000) != "C")
          return;
        n.send(frameBytes(f));
        if (n.read(2, 3000) != "\x06"
                               "C")
          return;
        n.send(xmodemBlock(1, 'd'));
        n.read(1, 3000); // ACK
        n.send("\x04");
        n.read(1, 3000); // ACK
        while (n.read(1, 12000) == "C")
          n.send(damaged);
      },
      [&](Node &n) {
        n.transfer.selectProtocol(ProtocolCode::YmodemBatch, Direction::Receive);
        got = n.transfer.receiveFiles(recvDir.path() + "/");
      });
  EXPECT_EQ(got, TransferResult::Canceled);
  EXPECT_EQ(recvDir.read("ONE.BIN"), data);
  std::string text = pairPtr->writtenText(1);
  const std::string cancel = "\x18\x18\x18\x18\x18\b\b\b\b\b";
  ASSERT_GE(text.size(), cancel.size());
  EXPECT_EQ(text.substr(text.size() - cancel.size()), cancel);
}

// The receiving side of a one-file Ymodem batch played by hand, up to the end-of-batch block:
// its EOT answered with ACK (or left unanswered, the sender's three tries waited out), asks
// for the next header, then the given answers to each end-of-batch block, one per block
// received, each answerAfterMs after the block. headerLost: the first header block is thrown
// away unanswered (by a purge right after the request), and headerCopyMs says when its copy came.
void batchReceiver(Node &n, bool ackEot, const std::string &nullAnswers,
                   const std::string &asks = "C", int answerAfterMs = 0,
                   bool headerLost = false, int64_t *headerCopyMs = nullptr) {
  if (startAndRead(n, "C", 133).size() != 133)
    return;
  if (headerLost) {
    int64_t lostAt = n.services.clock().nowMs();
    if (n.read(133, 12000).size() != 133)
      return;
    *headerCopyMs = n.services.clock().nowMs() - lostAt;
  }
  n.services.delayMs(50); // the sender purges after its header block before it reads
  n.send("\x06"
         "C");
  if (n.read(1029, 12000).size() != 1029)
    return;
  n.send("\x06");
  if (n.read(1, 12000) != "\x04")
    return;
  if (ackEot) {
    n.send("\x06");
  } else {
    n.read(2, 25000); // the other two tries
    n.services.delayMs(21000);
  }
  n.send(asks);
  for (char answer : nullAnswers) {
    if (n.read(133, 12000).size() != 133)
      return;
    n.services.delayMs(answerAfterMs);
    if (answer != ' ')
      n.send(std::string(1, answer));
  }
}

// After a file confirmed by ACK a lost answer to the end-of-batch block ends the batch soon;
// without that confirmation the sender waits the full 20 s; a NAK still gets the block again.
TEST_F(Scripted, YmodemBatchEndAfterAConfirmedFileIsNotWaitedOutForALostAnswer) {
  sendDir.write("ONE.BIN", randomBytes(1000, 6));
  struct Case {
    bool ackEot;
    const char *nullAnswers; // ' ' for an answer lost
    int nullBlocks;
    bool waitedOut;
  } cases[] = {{true, " ", 1, false}, {false, " ", 1, true}, {true, "\x15 ", 2, false}};
  Frame null;
  buildYmodemHeader(null, "", 0, 0);
  const std::string nullBlock = frameBytes(null);
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.ackEot << " " << c.nullBlocks);
    TransferResult sent{};
    int64_t ended = 0;
    runBoth(
        [&](Node &n) {
          n.transfer.selectProtocol(ProtocolCode::YmodemBatch);
          sent = n.transfer.sendFiles({"", {{"ONE.BIN", 1}}});
          ended = n.services.clock().nowMs();
        },
        [&](Node &n) { batchReceiver(n, c.ackEot, c.nullAnswers); });
    EXPECT_EQ(sent, TransferResult::Done);
    std::string text = pairPtr->writtenText(0);
    int blocks = 0;
    for (size_t at = text.find(nullBlock); at != std::string::npos;
         at = text.find(nullBlock, at + 1))
      ++blocks;
    EXPECT_EQ(blocks, c.nullBlocks);
    ASSERT_EQ(text.substr(text.size() - nullBlock.size()), nullBlock);
    int64_t waited = ended - pairPtr->written(0).back().atMs;
    if (c.waitedOut) {
      EXPECT_GE(waited, 20000);
    } else {
      EXPECT_LT(waited, 5000);
    }
  }
}

// The end of a batch counts as done only when the receiver may have had it: a doubled request
// is answered once; a receiver that got the block short asks again after its inter-byte
// time-out and still gets it; one still asking after the last block, or giving up, has not had
// the end, and the sender says so (and cancels what is left of the receiver's asking).
TEST_F(Scripted, TheEndOfABatchIsDoneOnlyWhenTheReceiverMayHaveIt) {
  sendDir.write("ONE.BIN", randomBytes(1000, 6));
  struct Case {
    const char *what;
    const char *asks;
    const char *nullAnswers;
    int answerAfterMs;
    int nullBlocks;
    TransferResult sent;
    bool cancelSent; // after the last block
  } cases[] = {
      {"a doubled request", "CC", "\x06", 0, 1, TransferResult::Done, false},
      {"asked again after a short block", "C", "C\x06", 2100, 2, TransferResult::Done, false},
      {"asked for to the last", "C", "CCC", 0, 3, TransferResult::Canceled, true},
      {"the receiver gives up", "C", "C\x18", 0, 2, TransferResult::Canceled, false},
  };
  Frame null;
  buildYmodemHeader(null, "", 0, 0);
  const std::string nullBlock = frameBytes(null);
  const std::string cancel = "\x18\x18\x18\x18\x18\b\b\b\b\b";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TransferResult sent{};
    runBoth(
        [&](Node &n) {
          n.transfer.selectProtocol(ProtocolCode::YmodemBatch);
          sent = n.transfer.sendFiles({"", {{"ONE.BIN", 1}}});
        },
        [&](Node &n) { batchReceiver(n, true, c.nullAnswers, c.asks, c.answerAfterMs); });
    EXPECT_EQ(sent, c.sent);
    std::string text = pairPtr->writtenText(0);
    size_t last = std::string::npos;
    int blocks = 0;
    for (size_t at = text.find(nullBlock); at != std::string::npos;
         at = text.find(nullBlock, at + 1), ++blocks)
      last = at;
    EXPECT_EQ(blocks, c.nullBlocks);
    ASSERT_NE(last, std::string::npos);
    EXPECT_EQ(text.find(cancel, last) != std::string::npos, c.cancelSent);
  }
}

// On a pty a receiver that purges its input right after each request (rb does) may throw away
// the header or the end-of-batch block that came back at once, and asks again only after its
// own 10 s. Without any answer the block goes once more soon: the header's copy is answered and
// the batch goes on; the end-of-batch block's copy is answered, or (the receiver had ended
// before its answer left) the batch still ends within a few seconds.
TEST_F(Scripted, OnAPtyAHeaderOrBatchEndWithoutAnswerGoesOnceMore) {
  sendDir.write("ONE.BIN", randomBytes(1000, 6));
  paced = false;
  struct Case {
    const char *what;
    bool headerLost;
    const char *nullAnswers; // ' ' for a block thrown away or an answer lost
    int nullBlocks;
  } cases[] = {
      {"the header thrown away", true, "\x06", 1},
      {"the end-of-batch block thrown away", false, " \x06", 2},
      {"the receiver gone before its answer", false, "  ", 2},
  };
  Frame null;
  buildYmodemHeader(null, "", 0, 0);
  const std::string nullBlock = frameBytes(null);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TransferResult sent{};
    int64_t ended = 0, headerCopyMs = -1;
    runBoth(
        [&](Node &n) {
          n.transfer.selectProtocol(ProtocolCode::YmodemBatch);
          sent = n.transfer.sendFiles({"", {{"ONE.BIN", 1}}});
          ended = n.services.clock().nowMs();
        },
        [&](Node &n) {
          batchReceiver(n, true, c.nullAnswers, "C", 0, c.headerLost, &headerCopyMs);
        });
    EXPECT_EQ(sent, TransferResult::Done);
    if (c.headerLost) {
      EXPECT_GE(headerCopyMs, 0) << "the header never went again";
      EXPECT_LE(headerCopyMs, 1500);
    }
    std::string text = pairPtr->writtenText(0);
    int blocks = 0;
    for (size_t at = text.find(nullBlock); at != std::string::npos;
         at = text.find(nullBlock, at + 1))
      ++blocks;
    EXPECT_EQ(blocks, c.nullBlocks);
    ASSERT_EQ(text.substr(text.size() - nullBlock.size()), nullBlock);
    EXPECT_LT(ended - pairPtr->written(0).back().atMs, 5000);
  }
}

// The first data block goes right after the receiver's request that follows the header's ACK,
// where that same purge may throw it away: the header's answer has timed the receiver already,
// so the copy goes within a few of its answer times, not after the whole second.
TEST_F(Scripted, AFirstBlockThrownAwayGoesAgainAfterTheHeadersAnswerTime) {
  sendDir.write("ONE.BIN", randomBytes(1000, 6));
  paced = false;
  TransferResult sent{};
  int64_t lostAt = 0, copyAt = 0;
  std::string copy;
  runBoth(
      [&](Node &n) {
        n.transfer.selectProtocol(ProtocolCode::YmodemBatch);
        sent = n.transfer.sendFiles({"", {{"ONE.BIN", 1}}});
      },
      [&](Node &n) {
        if (startAndRead(n, "C", 133).size() != 133)
          return;
        n.services.delayMs(20);
        n.send("\x06"
               "C");
        if (n.read(1029, 3000).size() != 1029) // thrown away: no answer
          return;
        lostAt = n.services.clock().nowMs();
        copy = n.read(1029, 3000);
        copyAt = n.services.clock().nowMs();
        endOneFileBatch(n);
      });
  EXPECT_EQ(sent, TransferResult::Done);
  ASSERT_EQ(copy.size(), 1029u);
  EXPECT_EQ(uint8_t(copy[1]), 1);
  EXPECT_LE(copyAt - lostAt, 300);
}

// rb flushes its input right after asking: a first block and its copy can both be thrown away.
// It then asks for the start again ("C") after its own time-out, which must bring the block.
TEST_F(Scripted, AFirstBlockAskedForAgainWithCIsSentAgain) {
  sendDir.write("ONE.BIN", randomBytes(1000, 7));
  paced = false;
  TransferResult sent{};
  std::string again;
  int64_t askedAt = 0, againAt = 0;
  runBoth(
      [&](Node &n) {
        n.transfer.selectProtocol(ProtocolCode::YmodemBatch);
        sent = n.transfer.sendFiles({"", {{"ONE.BIN", 1}}});
      },
      [&](Node &n) {
        if (startAndRead(n, "C", 133).size() != 133)
          return;
        n.services.delayMs(20);
        n.send("\x06"
               "C");
        if (n.read(1029, 3000).size() != 1029) // thrown away
          return;
        if (n.read(1029, 3000).size() != 1029) // its copy thrown away too
          return;
        n.services.delayMs(10000); // the receiver's own time-out
        askedAt = n.services.clock().nowMs();
        n.send("C");
        again = n.read(1029, 15000);
        againAt = n.services.clock().nowMs();
        endOneFileBatch(n);
      });
  EXPECT_EQ(sent, TransferResult::Done);
  ASSERT_EQ(again.size(), 1029u);
  EXPECT_EQ(uint8_t(again[1]), 1);
  EXPECT_LT(againAt - askedAt, 3000); // well within the receiver's next time-out
}

} // namespace
