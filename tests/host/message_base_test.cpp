// A message area on real files: the control record of a new area, storing messages with their
// text files, a base number, deleting with the reply chain mended, and searching a text.
#include "host/message_base.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/posix/posix_dos_fs.h"
#include "tests/core/temp_dir.h"
#include "tests/support/virtual_clock.h"

namespace host {
namespace {

class MessageBaseTest : public ::testing::Test {
protected:
  TempDir dir;
  platform::PosixDosFs fs{dir.path()};
  VirtualClock clock;
  MessageBase base{fs, clock, true};

  void SetUp() override { ASSERT_TRUE(base.open(dir.path(), "12-30-26", "09:30")); }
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
  EXPECT_EQ(base.store(header("Second"), {}), 2);
  EXPECT_EQ(dir.read("QKMSGS/00001.MSG"), "Hello\nworld\n");
  MessageHeader h;
  ASSERT_TRUE(base.readHeader(1, h));
  EXPECT_EQ(h.subject, "First");
  EXPECT_EQ(h.from, "JOHN SMITH");
  EXPECT_FALSE(base.readHeader(3, h));
  const std::string ctl = dir.read("MESSAGE.CTL");
  ASSERT_EQ(ctl.size(), 3u * 128);
  EXPECT_EQ(ctl.substr(128 + 3, 11), std::string("JOHN SMITH\0", 11));
  EXPECT_EQ(ctl.substr(128 + 65, 6), std::string("First\0", 6));
}

TEST_F(MessageBaseTest, NumbersCountFromTheBase) {
  base.close();
  std::string ctl = dir.read("MESSAGE.CTL");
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
  h.replies = {2, 0, 0};
  base.writeHeader(1, h);
  base.readHeader(2, h);
  h.replies = {3, 0, 0};
  base.writeHeader(2, h);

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
  EXPECT_EQ(dir.read("MESSAGE.CTL").size(), 128u);
}

TEST_F(MessageBaseTest, TextSearchIgnoresCaseAndBlockBoundaries) {
  std::string filler(4094, 'x');
  base.store(header("Long"), {filler + "NeEdLe here"});
  EXPECT_TRUE(base.findText(1, "needle"));
  EXPECT_TRUE(base.findText(1, "HERE"));
  EXPECT_FALSE(base.findText(1, "haystack"));
  EXPECT_FALSE(base.findText(9, "x"));
}

} // namespace
} // namespace host
