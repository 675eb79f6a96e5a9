// The keyed-file engine on real files: finding names whatever their case, refusing a key in
// use, reusing deleted records (never one record for two keys), the index growing past three
// quarters, the number-keyed table, two nodes inserting at once into one shared table, a node
// that follows another's rebuild, a full index at its largest size refusing a new name, and on
// the LAN path the creates, reads and writes that are tried again while another node holds them.
#include "host/keyed_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <set>
#include <thread>

#include "platform/posix/posix_dos_fs.h"
#include "platform/posix/real_clock.h"
#include "tests/core/temp_dir.h"
#include "tests/support/limited_dos_fs.h"
#include "tests/support/virtual_clock.h"

namespace host {
namespace {

KeyedFile::Record userRecord(const std::string &name, uint8_t level = 'B') {
  KeyedFile::Record r(kUserTable.recordSize, 0);
  std::memcpy(&r[1], name.data(), std::min<size_t>(name.size(), 30));
  r[134] = level;
  return r;
}

std::string nameOf(const KeyedFile::Record &r) {
  return std::string(reinterpret_cast<const char *>(&r[1]));
}

class KeyedFileTest : public ::testing::Test {
protected:
  TempDir dir;
  platform::PosixDosFs fs{dir.path()};
  platform::RealClock clock;
  KeyedFile users{fs, clock, kUserTable, dir.path(), false};

  void SetUp() override {
    ASSERT_TRUE(users.create());
    ASSERT_TRUE(users.open());
  }
  int64_t dataSize() { return int64_t(dir.read("USER.CTL").size()); }
};

TEST(KeyHashTest, IsTheCrcOfTheUpperCasedName) {
  EXPECT_EQ(keyHash("123456789"), 0x31C3); // the CRC-16/XMODEM check value
  EXPECT_EQ(keyHash("john smith"), keyHash("JOHN SMITH"));
}

TEST_F(KeyedFileTest, NamesAreFoundInAnyCaseAndAKeyInUseIsRefused) {
  EXPECT_EQ(users.insert(userRecord("JOHN SMITH")), 1);
  EXPECT_EQ(users.insert(userRecord("Mary Jones")), 2);
  KeyedFile::Record r;
  EXPECT_EQ(users.find("john smith", r), 0);
  EXPECT_EQ(nameOf(r), "JOHN SMITH");
  EXPECT_EQ(r[134], 'B');
  EXPECT_EQ(r[154] | r[155] << 8, keyHash("JOHN SMITH")); // the record keeps its hash
  EXPECT_EQ(users.find("NOBODY HERE", r), -1);
  EXPECT_EQ(users.insert(userRecord("john SMITH")), -1);
  EXPECT_EQ(users.recordsInUse(), 2);
  EXPECT_EQ(dataSize(), 3 * 176);
}

TEST_F(KeyedFileTest, DeletedRecordsAreReusedButNeverForTwoKeys) {
  const long a = users.insert(userRecord("ANN A"));
  users.insert(userRecord("BOB B"));
  ASSERT_TRUE(users.setDeleted(a, true));
  KeyedFile::Record r;
  EXPECT_EQ(users.find("ANN A", r), 1); // found, marked deleted

  // A new name takes the deleted record: the data file does not grow.
  const int64_t before = dataSize();
  EXPECT_EQ(users.insert(userRecord("CAROL C")), a);
  EXPECT_EQ(dataSize(), before);
  // The next new name must not take the same record again.
  const long d = users.insert(userRecord("DAVE D"));
  EXPECT_NE(d, a);
  EXPECT_EQ(users.find("CAROL C", r), 0);
  EXPECT_EQ(nameOf(r), "CAROL C");
  EXPECT_EQ(users.find("DAVE D", r), 0);
  EXPECT_EQ(users.find("ANN A", r), -1);

  // A deleted name inserted again comes back in its own record.
  ASSERT_TRUE(users.setDeleted(d, true));
  EXPECT_EQ(users.insert(userRecord("DAVE D", 'C')), d);
  EXPECT_EQ(users.find("DAVE D", r), 0);
  EXPECT_EQ(r[134], 'C');
}

TEST_F(KeyedFileTest, ADeletedRecordMetOnTheProbeIsTakenOnce) {
  // Three names whose probes start at the same slot of the new index.
  std::vector<std::string> same;
  const int start = keyHash("SAME 0") % 503;
  for (int i = 0; same.size() < 3 && i < 200000; ++i) {
    const std::string name = "SAME " + std::to_string(i);
    if (keyHash(name) % 503 == start)
      same.push_back(name);
  }
  ASSERT_EQ(same.size(), 3u);
  const long first = users.insert(userRecord(same[0]));
  ASSERT_TRUE(users.setDeleted(first, true));
  EXPECT_EQ(users.insert(userRecord(same[1])), first); // met on its probe: reused
  const long third = users.insert(userRecord(same[2]));
  EXPECT_NE(third, first);
  KeyedFile::Record r;
  EXPECT_EQ(users.find(same[1], r), 0);
  EXPECT_EQ(nameOf(r), same[1]);
  EXPECT_EQ(users.find(same[2], r), 0);
  EXPECT_EQ(nameOf(r), same[2]);
}

TEST_F(KeyedFileTest, TheIndexGrowsPastThreeQuartersAndKeepsEveryName) {
  for (int i = 0; i < 400; ++i)
    ASSERT_GT(users.insert(userRecord("CALLER " + std::to_string(i))), 0) << i;
  EXPECT_EQ(users.slotCount(), 2017);
  EXPECT_TRUE(dir.has("USER.BAK"));
  EXPECT_FALSE(dir.has("USER.NDX"));
  KeyedFile::Record r;
  for (int i = 0; i < 400; ++i)
    ASSERT_EQ(users.find("caller " + std::to_string(i), r), 0) << i;
  ASSERT_TRUE(users.rebuild());
  EXPECT_EQ(users.slotCount(), 2017);
  EXPECT_EQ(users.find("CALLER 399", r), 0);
  EXPECT_EQ(users.recordsInUse(), 400);
}

TEST_F(KeyedFileTest, NumberKeysAreFoundWithTheirNamesHash) {
  KeyedFile pointers(fs, clock, kUserMsgTable, dir.path(), false);
  ASSERT_TRUE(pointers.create());
  ASSERT_TRUE(pointers.open());
  for (int32_t caller : {7, 1007, -3}) {
    KeyedFile::Record r(16, 0);
    std::memcpy(&r[5], &caller, 4);
    const uint16_t hash = keyHash("SAME NAME"); // two callers may share a name's hash
    r[9] = uint8_t(hash);
    r[10] = uint8_t(hash >> 8);
    r[1] = uint8_t(caller);
    ASSERT_GT(pointers.insert(r), 0);
  }
  KeyedFile::Record r;
  EXPECT_EQ(pointers.findNumber(1007, keyHash("same name"), r), 0);
  EXPECT_EQ(r[1], uint8_t(1007));
  EXPECT_EQ(pointers.findNumber(8, keyHash("SAME NAME"), r), -1);
}

TEST_F(KeyedFileTest, ANodeFollowsTheIndexAnotherNodeGrew) {
  users.close();
  KeyedFile a(fs, clock, kUserTable, dir.path(), true), b(fs, clock, kUserTable, dir.path(), true);
  ASSERT_TRUE(a.open());
  ASSERT_TRUE(b.open()); // opened while the index still has its first size
  for (int i = 0; i < 378; ++i)
    ASSERT_GT(a.insert(userRecord("A " + std::to_string(i))), 0);
  ASSERT_EQ(a.slotCount(), 2017);
  ASSERT_GT(a.insert(userRecord("A AFTER")), 0); // into the grown index
  ASSERT_GT(b.insert(userRecord("FROM B")), 0);
  KeyedFile check(fs, clock, kUserTable, dir.path(), true);
  ASSERT_TRUE(check.open());
  KeyedFile::Record r;
  EXPECT_EQ(check.find("FROM B", r), 0);
  EXPECT_EQ(check.find("A AFTER", r), 0);
  EXPECT_EQ(check.recordsInUse(), 380);
}

TEST_F(KeyedFileTest, TwoNodesInsertingAtOnceLoseNothing) {
  users.close();
  constexpr int kEach = 220; // together past three quarters: the index grows meanwhile
  auto node = [&](int n) {
    platform::PosixDosFs nodeFs(dir.path());
    platform::RealClock nodeClock;
    KeyedFile table(nodeFs, nodeClock, kUserTable, dir.path(), true);
    ASSERT_TRUE(table.open());
    for (int i = 0; i < kEach; ++i) {
      ASSERT_GT(
          table.insert(userRecord("NODE" + std::to_string(n) + " CALLER" + std::to_string(i))), 0);
      std::this_thread::sleep_for(std::chrono::microseconds(200)); // a caller between inserts
    }
  };
  std::thread one(node, 1), two(node, 2);
  one.join();
  two.join();
  KeyedFile check(fs, clock, kUserTable, dir.path(), true);
  ASSERT_TRUE(check.open());
  EXPECT_EQ(check.slotCount(), 2017);
  EXPECT_EQ(check.recordsInUse(), 2 * kEach);
  KeyedFile::Record r;
  std::set<std::string> names;
  for (int n = 1; n <= 2; ++n)
    for (int i = 0; i < kEach; ++i) {
      const std::string name = "NODE" + std::to_string(n) + " CALLER" + std::to_string(i);
      ASSERT_EQ(check.find(name, r), 0) << name;
      names.insert(nameOf(r));
    }
  EXPECT_EQ(names.size(), size_t(2 * kEach));
}

TEST_F(KeyedFileTest, ANodeHoldingTheOldIndexFollowsARebuild) {
  users.close();
  KeyedFile a(fs, clock, kUserTable, dir.path(), true), b(fs, clock, kUserTable, dir.path(), true);
  ASSERT_TRUE(a.open());
  ASSERT_TRUE(b.open());
  ASSERT_GT(a.insert(userRecord("BEFORE")), 0);
  ASSERT_TRUE(a.rebuild()); // the same size: only the file behind the name is new
  ASSERT_GT(b.insert(userRecord("FROM B")), 0);
  KeyedFile check(fs, clock, kUserTable, dir.path(), true);
  ASSERT_TRUE(check.open());
  KeyedFile::Record r;
  EXPECT_EQ(check.find("FROM B", r), 0);
  EXPECT_EQ(check.find("BEFORE", r), 0);
  EXPECT_EQ(check.recordsInUse(), 2);
}

TEST_F(KeyedFileTest, AMissingIndexIsMadeAgainFromTheRecords) {
  for (int i = 0; i < 420; ++i)
    users.insert(userRecord("USER " + std::to_string(i)));
  users.setDeleted(5, true);
  users.close();
  const std::string data = dir.read("USER.CTL");
  std::remove(dir.file("USER.IDX").c_str());
  ASSERT_TRUE(users.open());
  EXPECT_EQ(dir.read("USER.CTL"), data); // the records are untouched
  EXPECT_EQ(users.slotCount(), 2017);
  EXPECT_EQ(users.recordsInUse(), 420);
  KeyedFile::Record r;
  EXPECT_EQ(users.find("user 419", r), 0);
  EXPECT_EQ(users.find("USER 4", r), 1); // record 5: still deleted
  EXPECT_GT(users.insert(userRecord("NEW ONE")), 0);
}

TEST_F(KeyedFileTest, AnIndexTooShortToHoldASlotIsRefused) {
  users.close();
  dir.write("USER.IDX", "abc");
  EXPECT_FALSE(users.open());
  KeyedFile::Record r;
  EXPECT_EQ(users.find("X", r), -1);
  EXPECT_EQ(users.insert(userRecord("X")), -1);
}

} // namespace
} // namespace host

namespace host {
namespace {

// An index at its largest size with every slot taken: a new name is refused, and neither file
// changes (no slot is overwritten, no record appended); the names in it are still found.
TEST(KeyedFileFullTest, AFullIndexThatCannotGrowRefusesANewName) {
  TempDir dir;
  platform::PosixDosFs fs{dir.path()};
  platform::RealClock clock;
  constexpr int kSlots = KeyedFile::kSizes[std::size(KeyedFile::kSizes) - 1];
  std::string data(kUserTable.recordSize, '\0');
  for (int i = 0; i < kSlots; ++i) {
    const KeyedFile::Record r = userRecord("FULL " + std::to_string(i));
    data.append(r.begin(), r.end());
  }
  dir.write("USER.CTL", data); // no index: opening makes one from the records, every slot used
  KeyedFile users(fs, clock, kUserTable, dir.path(), false);
  ASSERT_TRUE(users.open());
  ASSERT_EQ(users.slotCount(), kSlots);
  ASSERT_EQ(users.recordsInUse(), kSlots);
  const std::string ctl = dir.read("USER.CTL"), idx = dir.read("USER.IDX");

  EXPECT_EQ(users.insert(userRecord("ONE TOO MANY")), -1);
  EXPECT_EQ(dir.read("USER.CTL"), ctl);
  EXPECT_EQ(dir.read("USER.IDX"), idx);
  KeyedFile::Record r;
  EXPECT_EQ(users.find("ONE TOO MANY", r), -1);
  EXPECT_EQ(users.find("full 0", r), 0);
  EXPECT_EQ(users.find("FULL " + std::to_string(kSlots - 1), r), 0);
  EXPECT_EQ(nameOf(r), "FULL " + std::to_string(kSlots - 1));

  // A deleted record makes room again: the new name takes it, still without growing the file.
  ASSERT_TRUE(users.setDeleted(7, true));
  EXPECT_EQ(users.insert(userRecord("ONE TOO MANY")), 7);
  EXPECT_EQ(dir.read("USER.CTL").size(), ctl.size());
  EXPECT_EQ(users.find("ONE TOO MANY", r), 0);
}

} // namespace
} // namespace host

namespace host {
namespace {

// A shared table on a file system whose creates, reads and writes fail for a while, as they do
// while another node holds the file; the virtual clock takes the pauses between the tries.
class KeyedFileRetryTest : public ::testing::Test {
protected:
  TempDir dir;
  LimitedDosFs fs{dir.path()};
  VirtualClock clock;
  std::vector<std::string> reports;

  std::unique_ptr<KeyedFile> table(bool shared) {
    auto t = std::make_unique<KeyedFile>(fs, clock, kUserTable, dir.path(), shared);
    t->setReport([this](const std::string &text) { reports.push_back(text); });
    return t;
  }
};

TEST_F(KeyedFileRetryTest, ACreateIsTriedThirtyTimesOnTheLanPathAndOnceWithout) {
  const struct {
    bool shared;
    int failures, left; // creates that fail, and those not yet tried when create() returns
    bool made;
  } cases[] = {
      {true, 29, 0, true},   // the thirtieth try makes it
      {true, 31, 1, false},  // thirty tries, then "Unable to create"
      {false, 2, 1, false},  // a table of one node: no waiting for anybody
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "shared " << c.shared << ", failures " << c.failures);
    std::remove(dir.file("USER.IDX").c_str());
    std::remove(dir.file("USER.CTL").c_str());
    reports.clear();
    std::unique_ptr<KeyedFile> made = table(c.shared);
    KeyedFile &users = *made;
    fs.createFailures = c.failures;
    EXPECT_EQ(users.create(), c.made);
    EXPECT_EQ(fs.createFailures, c.left);
    fs.createFailures = 0;
    if (c.made) {
      EXPECT_TRUE(reports.empty());
      ASSERT_TRUE(users.open());
      EXPECT_GT(users.insert(userRecord("FIRST CALLER")), 0);
    } else {
      ASSERT_EQ(reports.size(), 1u);
      EXPECT_EQ(reports[0], "Unable to create: " + dir.path() + "\\USER.IDX");
      EXPECT_EQ(users.error(), platform::doserr::kSharingViolation);
      EXPECT_FALSE(users.open());
    }
  }
}

TEST_F(KeyedFileRetryTest, ReadsAndWritesAreTriedTwentyTimesAndNothingStoredIsLost) {
  std::unique_ptr<KeyedFile> table1 = table(true);
  KeyedFile &users = *table1;
  ASSERT_TRUE(users.create());
  ASSERT_TRUE(users.open());
  for (const char *name : {"ANN A", "BOB B"})
    ASSERT_GT(users.insert(userRecord(name)), 0);
  KeyedFile::Record r;

  fs.ioFailures = 19; // the first read of the find fails 19 times: the twentieth try reads
  ASSERT_EQ(users.find("BOB B", r), 0);
  EXPECT_EQ(nameOf(r), "BOB B");
  fs.ioFailures = 19;
  EXPECT_EQ(users.insert(userRecord("CAROL C")), 3);

  fs.ioFailures = 25; // twenty tries of the first read, then the find gives up
  EXPECT_EQ(users.find("BOB B", r), -1);
  EXPECT_EQ(fs.ioFailures, 5);
  EXPECT_EQ(users.error(), platform::doserr::kLockViolation);
  fs.ioFailures = 20;
  EXPECT_EQ(users.insert(userRecord("DAVE D")), -1);
  fs.ioFailures = 0;
  for (const char *name : {"ANN A", "BOB B", "CAROL C"}) {
    ASSERT_EQ(users.find(name, r), 0) << name;
    EXPECT_EQ(nameOf(r), name);
  }
  EXPECT_EQ(users.find("DAVE D", r), -1);
  EXPECT_EQ(users.recordsInUse(), 3);
  EXPECT_GT(users.insert(userRecord("DAVE D")), 0); // the lock was given back

  std::unique_ptr<KeyedFile> single = table(false);
  ASSERT_TRUE(single->open());
  fs.ioFailures = 1; // a table of one node reads once
  EXPECT_EQ(single->find("ANN A", r), -1);
  EXPECT_EQ(single->find("ANN A", r), 0);
}

// An index made again on a disk that fills up midway is not left cut short: the next open, with
// room again, makes it whole and every name is found.
TEST_F(KeyedFileRetryTest, AnIndexMadeAgainOnAFullDiskIsNeverLeftHalfWritten) {
  std::unique_ptr<KeyedFile> users = table(true);
  ASSERT_TRUE(users->create());
  ASSERT_TRUE(users->open());
  for (const char *name : {"ANN A", "BOB B", "CAROL C"})
    ASSERT_GT(users->insert(userRecord(name)), 0);
  users->close();
  const std::string data = dir.read("USER.CTL");
  std::remove(dir.file("USER.IDX").c_str());
  fs.bytesLeft = 100;
  EXPECT_FALSE(users->open());
  fs.bytesLeft = -1;
  ASSERT_TRUE(users->open());
  EXPECT_EQ(users->slotCount(), KeyedFile::kSizes[0]);
  KeyedFile::Record r;
  for (const char *name : {"ANN A", "BOB B", "CAROL C"})
    EXPECT_EQ(users->find(name, r), 0) << name;
  EXPECT_EQ(dir.read("USER.CTL"), data);
}

} // namespace
} // namespace host
