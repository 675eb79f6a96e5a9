// A message area on real files: the control record of a new area, storing messages with their
// text files, a base number, deleting with the reply chain mended, searching a text, two nodes
// saving at once, the last number an area may give, and a control file cut short.
#include "host/message_base.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/posix/posix_dos_fs.h"
#include "tests/core/temp_dir.h"
#include "tests/support/virtual_clock.h"

namespace host {
namespace {

// Each test works in its own temporary directory with the area already open. The member order
// matters: `fs` is built from the path of `dir`, and `base` takes `fs` and `clock`, so they must
// be declared before it. A test that edits MESSAGE.CTL by hand closes `base` first and opens the
// area again afterwards.
class MessageBaseTest : public ::testing::Test {
protected:
  TempDir dir;
  platform::PosixDosFs fs{dir.path()};
  VirtualClock clock;
  MessageBase base{fs, clock, true};

  // A failed ASSERT here keeps the test body from running on an area that did not open.
  void SetUp() override { ASSERT_TRUE(base.open(dir.path(), "12-30-26", "09:30")); }
  // `repliesTo` is the number of the message being answered, 0 for none. Only this side of the
  // link is filled; the `replies` list of the answered message is left to the test.
  MessageHeader header(const std::string &subject, uint16_t repliesTo = 0) {
    MessageHeader h;
    h.from = "JOHN SMITH";
    h.to = "ALL";
    h.subject = subject;
    h.date = "12-30-26";
    h.time = "09:31";
    h.repliesTo = repliesTo;
    return h;
  }
};

TEST_F(MessageBaseTest, ANewAreaGetsItsControlRecordAndTextDirectory) {
  const std::string ctl = dir.read("MESSAGE.CTL");
  ASSERT_EQ(ctl.size(), 128u);
  // The explicit lengths bring the closing zero into the comparison. Three 31-byte fields start at
  // byte 3 of a record, so 34 is the second of them (3 + 31) and the date follows the third at 96
  // (3 + 93).
  EXPECT_EQ(ctl.substr(34, 8), std::string("SYS CTL\0", 8));
  EXPECT_EQ(ctl.substr(96, 9), std::string("12-30-26\0", 9));
  EXPECT_EQ(ctl.substr(107, 6), std::string("09:30\0", 6));
  EXPECT_EQ(ctl[118], 1);
  struct stat st;
  EXPECT_EQ(stat(dir.file("QKMSGS").c_str(), &st), 0);
  EXPECT_EQ(base.nextNumber(), 1);
}

TEST_F(MessageBaseTest, StoredMessagesHaveTheirHeaderAndText) {
  EXPECT_EQ(base.store(header("First"), {"Hello", "world"}), 1);
  // A message without any lines still takes a number and a header.
  EXPECT_EQ(base.store(header("Second"), {}), 2);
  EXPECT_EQ(dir.read("QKMSGS/00001.MSG"), "Hello\nworld\n");
  MessageHeader h;
  ASSERT_TRUE(base.readHeader(1, h));
  EXPECT_EQ(h.subject, "First");
  EXPECT_EQ(h.from, "JOHN SMITH");
  EXPECT_FALSE(base.readHeader(3, h));
  const std::string ctl = dir.read("MESSAGE.CTL");
  // The control record comes first, then one 128-byte header per message, so with a base of 0 the
  // header of message n starts at n * 128.
  ASSERT_EQ(ctl.size(), 3u * 128);
  EXPECT_EQ(ctl.substr(128 + 3, 11), std::string("JOHN SMITH\0", 11));
  EXPECT_EQ(ctl.substr(128 + 65, 6), std::string("First\0", 6));
}

TEST_F(MessageBaseTest, NumbersCountFromTheBase) {
  base.close();
  std::string ctl = dir.read("MESSAGE.CTL");
  // Byte 3 is the low byte of the base, and the next number is the base plus the headers present
  // plus one: 100 + 0 + 1 = 101. The text file is named after that number, not after the header's
  // place in the file.
  ctl[3] = char(100); // messages 1 to 100 were purged
  dir.write("MESSAGE.CTL", ctl);
  ASSERT_TRUE(base.open(dir.path(), "", ""));
  EXPECT_EQ(base.store(header("After the purge"), {"x"}), 101);
  EXPECT_TRUE(dir.has("QKMSGS/00101.MSG"));
  MessageHeader h;
  ASSERT_TRUE(base.readHeader(101, h));
  EXPECT_EQ(h.subject, "After the purge");
}

TEST_F(MessageBaseTest, DeletingMendsTheReplyChain) {
  // 2 answers 1, 3 answers 2.
  base.store(header("Question"), {"q"});
  base.store(header("Answer", 1), {"a"});
  base.store(header("Follow-up", 2), {"f"});
  MessageHeader h;
  base.readHeader(1, h);
  // The forward links are written by hand, reading each header before writing it back so that its
  // other fields survive.
  h.replies = {2, 0, 0};
  base.writeHeader(1, h);
  base.readHeader(2, h);
  h.replies = {3, 0, 0};
  base.writeHeader(2, h);

  // Message 2 sits in the middle of the chain. The link from 1 to it is cleared, and 3 is pointed
  // at 1, the message that 2 itself answered. The header of 2 stays readable with its deleted
  // mark, so later messages keep their numbers; only its text file goes.
  ASSERT_TRUE(base.remove(2));
  ASSERT_TRUE(base.readHeader(2, h));
  EXPECT_TRUE(h.deleted);
  EXPECT_FALSE(dir.has("QKMSGS/00002.MSG"));
  base.readHeader(1, h);
  EXPECT_EQ(h.replies, (std::array<uint16_t, 3>{0, 0, 0}));
  base.readHeader(3, h);
  EXPECT_EQ(h.repliesTo, 1);
  EXPECT_TRUE(base.remove(2)); // already deleted: nothing more happens
}

TEST_F(MessageBaseTest, AMessageWhoseTextCannotBeWrittenIsNotStored) {
  mkdir(dir.file("QKMSGS/00001.MSG").c_str(), 0755); // a directory where the file should go
  EXPECT_EQ(base.store(header("Lost"), {"x"}), -1);
  // Still just the control record: the failed store added no header.
  EXPECT_EQ(dir.read("MESSAGE.CTL").size(), 128u);
}

TEST_F(MessageBaseTest, TextSearchIgnoresCaseAndBlockBoundaries) {
  // After 4094 filler bytes the six letters of the needle lie at offsets 4094 to 4099, across the
  // 4096 mark, so a search that looked at each 4096-byte block alone would miss them.
  std::string filler(4094, 'x');
  base.store(header("Long"), {filler + "NeEdLe here"});
  EXPECT_TRUE(base.findText(1, "needle"));
  EXPECT_TRUE(base.findText(1, "HERE"));
  EXPECT_FALSE(base.findText(1, "haystack"));
  // A number with no message finds nothing.
  EXPECT_FALSE(base.findText(9, "x"));
}

// The clock of a node on its own thread: a lock held by the other node is tried again after a
// real moment (a store holds it for far less), since the virtual clock would run through every
// retry at once.
class YieldingClock : public platform::Clock {
public:
  int64_t nowMs() override { return now_; }
  platform::WallTime wallTime() override { return {}; }
  // Sleeps briefly in real time, then moves this clock to the deadline, so the caller sees its
  // whole delay as passed. Taking the maximum keeps time from running backwards when the deadline
  // is already behind.
  void wait(int64_t deadlineMs, std::span<platform::Waitable *const>) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    now_ = std::max<int64_t>(now_, deadlineMs);
  }
  int32_t measureSpeedIndex() override { return 1000; }

private:
  std::atomic<int64_t> now_{0};
};

TEST_F(MessageBaseTest, TwoNodesSavingAtOnceGetDistinctNumbersAndKeepBothTexts) {
  // Two nodes name the same area without a LAN path (the unshared open): the lock is still
  // taken and the text still made new.
  constexpr int kEach = 10;
  // Start gate: neither node stores until both have opened the area, which makes their saves
  // overlap.
  std::atomic<int> ready{0};
  auto node = [&](char name, std::vector<long> &numbers) {
    // Each thread has its own file system, clock and message base, so the two nodes meet only in
    // the files on disk.
    platform::PosixDosFs nodeFs{dir.path()};
    YieldingClock nodeClock;
    MessageBase nodeBase{nodeFs, nodeClock, false};
    ASSERT_TRUE(nodeBase.open(dir.path(), "12-30-26", "09:30"));
    ++ready;
    while (ready < 2)
      std::this_thread::yield();
    for (int i = 0; i < kEach; ++i) {
      MessageHeader h = header(std::string(1, name) + std::to_string(i));
      numbers.push_back(nodeBase.store(h, {"node " + h.subject, std::string(200, name)}));
    }
  };
  std::vector<long> a, b;
  std::thread first(node, 'A', std::ref(a)), second(node, 'B', std::ref(b));
  first.join();
  second.join();

  // Each list is filled by one thread and read only after the joins. Sorted together they must be
  // exactly 1 to 20, which rules out both a number given twice and a gap.
  std::vector<long> all = a;
  all.insert(all.end(), b.begin(), b.end());
  std::sort(all.begin(), all.end());
  std::vector<long> expected(2 * kEach);
  for (int i = 0; i < 2 * kEach; ++i)
    expected[size_t(i)] = i + 1;
  EXPECT_EQ(all, expected);
  // The fixture's `base` was open before the nodes wrote, and still has to count their messages.
  ASSERT_EQ(base.nextNumber(), 2 * kEach + 1);
  for (long n = 1; n <= 2 * kEach; ++n) {
    MessageHeader h;
    ASSERT_TRUE(base.readHeader(n, h));
    char file[32];
    std::snprintf(file, sizeof file, "QKMSGS/%05ld.MSG", n);
    // The subject begins with the node's letter, so header and text must come from the same node:
    // "A3" goes with "node A3" and 200 times A.
    EXPECT_EQ(dir.read(file), "node " + h.subject + "\n" + std::string(200, h.subject[0]) + "\n")
        << "message " << n;
  }
}

TEST_F(MessageBaseTest, AnAreaAtTheLastNumberStoresNoMore) {
  base.close();
  std::string ctl = dir.read("MESSAGE.CTL");
  // A base one below the limit leaves a single number to give. It is stored low byte first, in
  // bytes 3 and 4.
  const long base0 = MessageBase::kMaxNumber - 1;
  ctl[3] = char(base0 & 0xff);
  ctl[4] = char(base0 >> 8);
  dir.write("MESSAGE.CTL", ctl);
  ASSERT_TRUE(base.open(dir.path(), "", ""));
  EXPECT_EQ(base.store(header("The last"), {"x"}), MessageBase::kMaxNumber);
  EXPECT_EQ(base.store(header("One too many"), {"y"}), MessageBase::kAreaFull);
  EXPECT_EQ(dir.read("MESSAGE.CTL").size(), 2u * 128);
  // The refused message must not leave a text file behind under the number past the limit.
  char past[32];
  std::snprintf(past, sizeof past, "QKMSGS/%05ld.MSG", MessageBase::kMaxNumber + 1);
  EXPECT_FALSE(dir.has(past));
  MessageHeader h;
  ASSERT_TRUE(base.readHeader(MessageBase::kMaxNumber, h));
  EXPECT_EQ(h.subject, "The last");
}

TEST_F(MessageBaseTest, AControlFileCutShortIsReadSafely) {
  base.close();
  std::string header1(128, '\0');
  header1.replace(3, 5, "ALICE");
  const std::string control = std::string(3, '\0') + "\x05" + std::string(124, '\0'); // base 5
  struct Case {
    const char *what;
    std::string bytes;
    long next;            // the number the next message gets
    std::string keptHead; // how the control record begins afterwards
  } cases[] = {
      {"empty", "", 1, std::string("\0\0\0\0\0", 5)},
      {"a torn control record keeps its base", control.substr(0, 20), 6, control.substr(0, 5)},
      {"a torn last header is not a message", control + header1 + header1.substr(0, 50), 7,
       control.substr(0, 5)},
  };
  // The three files hold 0, 20 and 306 bytes. An empty one starts at number 1; 20 bytes still
  // include the base of 5, giving 6; 306 bytes are two whole records and 50 stray bytes, so only
  // message 6 counts and the next is 7.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    dir.write("MESSAGE.CTL", c.bytes);
    MessageBase area{fs, clock, false};
    ASSERT_TRUE(area.open(dir.path(), "12-30-26", "09:30"));
    EXPECT_EQ(area.nextNumber(), c.next);
    MessageHeader h;
    EXPECT_FALSE(area.readHeader(c.next, h));
    EXPECT_EQ(area.store(header("After the tear"), {"t"}), c.next);
    ASSERT_TRUE(area.readHeader(c.next, h));
    EXPECT_EQ(h.subject, "After the tear");
    const std::string ctl = dir.read("MESSAGE.CTL");
    // Storing brings the file back to whole records, since a torn tail left in place would shift
    // every header after it.
    EXPECT_EQ(ctl.size() % 128, 0u);
    EXPECT_EQ(ctl.substr(0, 5), c.keptHead);
    area.close();
  }
}

TEST_F(MessageBaseTest, FieldsFilledToTheirLastByteReadAsTheTextTheyMayHold) {
  base.store(header("x"), {"x"});
  base.close();
  std::string ctl = dir.read("MESSAGE.CTL");
  // Overwrites from, to and subject, 31 bytes each, leaving no closing zero in any of them. The
  // last byte of a field is never text, so 31, 9 and 6 filled bytes read back as 30, 8 and 5
  // characters.
  ctl.replace(128 + 3, 31 * 3, std::string(31 * 3, 'W'));
  ctl.replace(128 + 96, 9, std::string(9, '9'));
  ctl.replace(128 + 107, 6, std::string(6, '7'));
  dir.write("MESSAGE.CTL", ctl);
  ASSERT_TRUE(base.open(dir.path(), "", ""));
  MessageHeader h;
  ASSERT_TRUE(base.readHeader(1, h));
  EXPECT_EQ(h.from, std::string(30, 'W'));
  EXPECT_EQ(h.to, std::string(30, 'W'));
  EXPECT_EQ(h.subject, std::string(30, 'W'));
  EXPECT_EQ(h.date, std::string(8, '9'));
  EXPECT_EQ(h.time, std::string(5, '7'));
}

TEST_F(MessageBaseTest, ATextLeftWithoutItsHeaderGivesWayToTheNextMessage) {
  dir.write("QKMSGS/00001.MSG", "half of a message from a node that stopped\n");
  // The number comes from the control file, so the stray text does not use up 1 and its content is
  // replaced, not added to. Of the control codes in the new text, the colour sequence is kept
  // while the clear-screen sequence and the bell are dropped.
  EXPECT_EQ(base.store(header("Whole"), {"whole", "\x1b[1;33mbright\x1b[2J\x07"}), 1);
  EXPECT_EQ(dir.read("QKMSGS/00001.MSG"), "whole\n\x1b[1;33mbright\n");
}

} // namespace
} // namespace host
