// DOS names on a real temporary directory: case-insensitive lookup, drive letters, wildcards,
// record locks between two opens and the date and time words of directory entries.
#include "platform/posix/posix_dos_fs.h"

#include <gtest/gtest.h>

#include <barrier>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/stat.h> // mkfifo: a fixture for the device-failure case
#include <thread>

namespace fs = std::filesystem;
using namespace platform;

namespace {

class DosFsTest : public ::testing::Test {
protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("qk_dosfs_" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
             std::to_string(std::random_device{}()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    dosFs_ = std::make_unique<PosixDosFs>(std::map<char, std::string>{{'Q', root_.string()}});
    ASSERT_TRUE(dosFs_->changeDirectory("Q:\\"));
  }
  void TearDown() override { fs::remove_all(root_); }

  void touch(const std::string &rel, const std::string &text = "x") {
    fs::create_directories((root_ / rel).parent_path());
    std::ofstream(root_ / rel) << text;
  }
  std::string at(const std::string &rel) { return (root_ / rel).string(); }

  fs::path root_;
  std::unique_ptr<PosixDosFs> dosFs_;
};

TEST_F(DosFsTest, NamesAreFoundWhateverTheirCase) {
  touch("qk.cnf");
  touch("Files/Upload/readme.txt");
  EXPECT_EQ(dosFs_->hostPath("QK.CNF"), at("qk.cnf"));
  EXPECT_EQ(dosFs_->hostPath("FILES\\UPLOAD\\README.TXT"), at("Files/Upload/readme.txt"));
  EXPECT_EQ(dosFs_->hostPath("files/upload/../Upload/./README.txt"), at("Files/Upload/readme.txt"));
  // ".." stops at the drive's root.
  EXPECT_EQ(dosFs_->hostPath("Q:\\..\\..\\QK.CNF"), at("qk.cnf"));

  auto f = dosFs_->open("qk.CNF", OpenMode::Read);
  ASSERT_NE(f, nullptr);
  char c = 0;
  EXPECT_EQ(f->read(&c, 1), 1);
  EXPECT_EQ(c, 'x');
}

TEST_F(DosFsTest, ExactSpellingWinsThenSortedOrder) {
  touch("Name.TXT", "mixed");
  touch("NAME.TXT", "upper");
  touch("name.txt", "lower");
  EXPECT_EQ(dosFs_->hostPath("name.txt"), at("name.txt"));
  EXPECT_EQ(dosFs_->hostPath("Name.TXT"), at("Name.TXT"));
  // No exact match: the first in byte order ("NAME.TXT" < "Name.TXT" < "name.txt").
  EXPECT_EQ(dosFs_->hostPath("nAmE.tXt"), at("NAME.TXT"));
}

TEST_F(DosFsTest, NewFilesKeepTheNameAsWritten) {
  touch("Msgs/old.msg");
  auto f = dosFs_->create("MSGS\\00001.MSG");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->write("hi", 2), 2);
  EXPECT_EQ(f->close(), 0);
  EXPECT_TRUE(fs::exists(root_ / "Msgs" / "00001.MSG"));

  // A missing directory part keeps its spelling too, and the open reports "path not found".
  EXPECT_EQ(dosFs_->hostPath("NEWDIR\\A.TXT"), at("NEWDIR/A.TXT"));
  EXPECT_EQ(dosFs_->create("NEWDIR\\A.TXT"), nullptr);
  EXPECT_EQ(dosFs_->error(), doserr::kPathNotFound);
  EXPECT_EQ(dosFs_->open("MSGS\\NONE.MSG", OpenMode::Read), nullptr);
  EXPECT_EQ(dosFs_->error(), doserr::kFileNotFound);

  // create truncates the existing file whatever case it is named in; createNew refuses it.
  touch("qk.log", "old text");
  auto again = dosFs_->create("QK.LOG");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->size(), 0);
  EXPECT_FALSE(fs::exists(root_ / "QK.LOG"));
  EXPECT_EQ(dosFs_->createNew("Qk.Log"), nullptr);
  EXPECT_EQ(dosFs_->error(), doserr::kFileExists);
}

TEST_F(DosFsTest, RenameNeverReplacesButReplaceDoesInOneStep) {
  touch("qk.key", "old");
  touch("QK.TMP", "new");
  EXPECT_FALSE(dosFs_->rename("QK.TMP", "QK.KEY"));
  EXPECT_TRUE(dosFs_->replace("QK.TMP", "QK.KEY"));
  EXPECT_FALSE(fs::exists(root_ / "QK.TMP"));
  EXPECT_FALSE(fs::exists(root_ / "QK.KEY")); // the file found, in its own spelling
  std::ifstream in(root_ / "qk.key");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new");
  EXPECT_FALSE(dosFs_->replace("GONE.TMP", "QK.KEY"));
  EXPECT_EQ(dosFs_->error(), doserr::kFileNotFound);
}

// Two receivers (one node each, with its own DosFs) move a file of one name out of their work
// directories into the upload directory at the same moment, round after round: one lands, the
// other is refused and keeps its file in its work directory, and the one that landed is whole.
TEST_F(DosFsTest, TwoReceiversMovingOneNameOneLandsTheOtherIsRefused) {
  constexpr int kRounds = 300;
  const std::string whole[2] = {std::string(4096, 'a'), std::string(2048, 'b')};
  fs::create_directories(root_ / "up");
  std::barrier sync(2);
  bool moved[2] = {};
  int refusedWith[2] = {};
  auto receiver = [&](int id) {
    PosixDosFs node(std::map<char, std::string>{{'Q', root_.string()}});
    node.changeDirectory("Q:\\");
    const std::string work = "work" + std::to_string(id);
    for (int round = 0; round < kRounds; ++round) {
      touch(work + "/same.zip", whole[id]);
      sync.arrive_and_wait();
      moved[id] = node.rename(work + "\\SAME.ZIP", "UP\\SAME.ZIP");
      refusedWith[id] = moved[id] ? 0 : node.error();
      sync.arrive_and_wait();
      if (id == 0) {
        EXPECT_NE(moved[0], moved[1]) << "round " << round;
        const int landed = moved[0] ? 0 : 1, refused = 1 - landed;
        std::ifstream up(root_ / "up" / "SAME.ZIP");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(up), {}), whole[landed]);
        std::ifstream kept(root_ / ("work" + std::to_string(refused)) / "same.zip");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), whole[refused]);
        EXPECT_EQ(refusedWith[refused], doserr::kAccessDenied);
        fs::remove(root_ / "up" / "SAME.ZIP");
      }
      sync.arrive_and_wait();
    }
  };
  std::thread a(receiver, 0), b(receiver, 1);
  a.join();
  b.join();
}

TEST_F(DosFsTest, DriveLettersMapToDirectories) {
  fs::path other = root_ / "elsewhere";
  fs::create_directories(other / "Sub");
  std::ofstream(other / "Sub" / "file.dat") << "d";
  setenv("QKDRIVE_K", other.c_str(), 1);
  PosixDosFs plain; // no map: drives come from the environment
  EXPECT_EQ(plain.hostPath("K:\\SUB\\FILE.DAT"), (other / "Sub" / "file.dat").string());
  EXPECT_EQ(plain.hostPath("k:sub/file.dat"), (other / "Sub" / "file.dat").string());
  EXPECT_TRUE(plain.changeDirectory("K:"));
  EXPECT_EQ(plain.currentDirectory(), other.string());
  EXPECT_TRUE(plain.exists("sub\\FILE.DAT"));
  unsetenv("QKDRIVE_K");
  EXPECT_EQ(plain.driveRoot('K'), "/");

  // A failed change leaves the current directory where it was.
  EXPECT_FALSE(plain.changeDirectory("NO\\SUCH\\DIR"));
  EXPECT_EQ(plain.error(), doserr::kPathNotFound);
  EXPECT_EQ(plain.currentDirectory(), other.string());

  PosixDosFs started(other.string() + "/");
  EXPECT_EQ(started.currentDirectory(), other.string());
  EXPECT_EQ(started.hostPath("SUB\\FILE.DAT"), (other / "Sub" / "file.dat").string());
}

TEST_F(DosFsTest, FindMatchesWildcardsInNameOrder) {
  for (const char *n : {"qk.cnf", "QK.LOG", "qkuser.bbs", "bullet1.bbs", "bullet2.BBS", "README",
                        "a.b.c", ".hidden"})
    touch(n);
  fs::create_directories(root_ / "Files");
  struct Case {
    const char *pattern;
    bool withDirs;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"*.*",
       false,
       {"QK.LOG", "README", "a.b.c", "bullet1.bbs", "bullet2.BBS", "qk.cnf", "qkuser.bbs"}},
      {"*.*",
       true,
       {"Files", "QK.LOG", "README", "a.b.c", "bullet1.bbs", "bullet2.BBS", "qk.cnf",
        "qkuser.bbs"}},
      {"*.BBS", false, {"bullet1.bbs", "bullet2.BBS", "qkuser.bbs"}},
      {"QK.*", false, {"QK.LOG", "qk.cnf"}},
      {"BULLET?.BBS", false, {"bullet1.bbs", "bullet2.BBS"}},
      {"QK??????.BBS", false, {"qkuser.bbs"}}, // trailing "?" also matches nothing
      {"Q?.C?F", false, {"qk.cnf"}},
      {"*", false, {"README"}}, // "*" alone: names without an extension
      {"*.", false, {"README"}},
      {"*.C", false, {"a.b.c"}}, // the extension is after the last dot
      {"Q:\\*.LOG", false, {"QK.LOG"}},
      {"NOTHING.*", false, {}},
  };
  for (const Case &c : cases) {
    std::vector<std::string> got;
    for (const FileInfo &fi : dosFs_->find(c.pattern, c.withDirs))
      got.push_back(fi.name);
    EXPECT_EQ(got, c.names) << c.pattern;
  }
  EXPECT_EQ(dosFs_->error(), doserr::kNoMoreFiles);
  EXPECT_TRUE(dosFs_->find("NOWHERE\\*.*").empty());
  EXPECT_EQ(dosFs_->error(), doserr::kPathNotFound);

  auto dirs = dosFs_->find("FIL*.*", true);
  ASSERT_EQ(dirs.size(), 1u);
  EXPECT_TRUE(dirs[0].attrib & kDirectory);
}

TEST(DosPatternTest, EightThreeRules) {
  struct Case {
    const char *pattern;
    const char *name;
    bool match;
  };
  const Case cases[] = {
      {"*.*", "FILE", true},         {"*.*", "file.txt", true},
      {"*", "file.txt", false},      {"A?C.*", "abc.x", true},
      {"A?C.*", "ac.x", false},      {"AB?.*", "ab.x", true},
      {"A*B.TXT", "axxb.txt", true}, // "*" swallows the rest of the part, "B" included
      {"*.T?T", "a.tx", false},      {"*.T??", "a.t", true},
      {"ABC", "abcd", false},        {"", "a", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(matchDosPattern(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
}

TEST_F(DosFsTest, RecordLocksConflictBetweenOpens) {
  touch("user.ctl", std::string(2000, '\0'));
  auto a = dosFs_->open("USER.CTL", OpenMode::ReadWrite, Share::DenyNone);
  auto b = dosFs_->open("USER.CTL", OpenMode::ReadWrite, Share::DenyNone);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(a->lock(320, 320));
  EXPECT_FALSE(b->lock(600, 320)); // overlaps the end of a's record
  EXPECT_EQ(b->error(), doserr::kLockViolation);
  EXPECT_FALSE(b->lock(320, 320));
  EXPECT_TRUE(b->lock(640, 320)); // the next record is free
  EXPECT_TRUE(b->lock(0, 320));
  EXPECT_FALSE(a->lock(640, 10));
  ASSERT_TRUE(a->unlock(320, 320));
  EXPECT_TRUE(b->lock(320, 320));

  // Closing a handle gives its locks back.
  b.reset();
  EXPECT_TRUE(a->lock(0, 960));
}

TEST_F(DosFsTest, DenyModesRefuseAConflictingOpen) {
  touch("qk.cnf");
  auto all = dosFs_->open("QK.CNF", OpenMode::Read, Share::DenyAll);
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(dosFs_->open("QK.CNF", OpenMode::Read, Share::DenyWrite), nullptr);
  EXPECT_EQ(dosFs_->error(), doserr::kSharingViolation); // what the shared open retries on
  EXPECT_NE(dosFs_->open("QK.CNF", OpenMode::Read, Share::DenyNone), nullptr);
  all.reset();
  auto r1 = dosFs_->open("QK.CNF", OpenMode::Read, Share::DenyWrite);
  auto r2 = dosFs_->open("QK.CNF", OpenMode::Read, Share::DenyWrite);
  EXPECT_NE(r1, nullptr);
  EXPECT_NE(r2, nullptr);
  EXPECT_EQ(dosFs_->open("QK.CNF", OpenMode::ReadWrite, Share::DenyAll), nullptr);
}

TEST_F(DosFsTest, EntriesCarryDosDateTimeAndAttributes) {
  touch("dated.txt", "12345");
  touch("ro.txt");
  fs::permissions(root_ / "ro.txt", fs::perms::owner_read | fs::perms::group_read);
  // 2026-03-07 14:25:31 local time.
  tm t{};
  t.tm_year = 126;
  t.tm_mon = 2;
  t.tm_mday = 7;
  t.tm_hour = 14;
  t.tm_min = 25;
  t.tm_sec = 31;
  t.tm_isdst = -1;
  time_t when = mktime(&t);
  auto f = dosFs_->open("DATED.TXT", OpenMode::ReadWrite);
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(f->setTime(when));
  f->close();

  FileInfo info;
  ASSERT_TRUE(dosFs_->stat("Dated.Txt", info));
  EXPECT_EQ(info.name, "dated.txt");
  EXPECT_EQ(info.size, 5u);
  EXPECT_EQ(info.mtime, when);
  EXPECT_EQ(info.dosDate, (46 << 9) | (3 << 5) | 7);
  EXPECT_EQ(info.dosTime, (14 << 11) | (25 << 5) | 15);
  EXPECT_EQ(info.attrib & kReadOnly, 0);
  // Nobody may write it: read-only, for root too (who could write it all the same).
  ASSERT_TRUE(dosFs_->stat("RO.TXT", info));
  EXPECT_TRUE(info.attrib & kReadOnly);
}

TEST(DosDateTimeTest, Words) {
  struct Case {
    int y, mo, d, h, mi, s;
    uint16_t date, time;
  };
  const Case cases[] = {
      {1980, 1, 1, 0, 0, 0, 0x0021, 0x0000},
      {2026, 6, 15, 12, 0, 59, (46 << 9) | (6 << 5) | 15, (12 << 11) | 29},
      {2107, 12, 31, 23, 59, 58, 0xff9f, 0xbf7d},
      {1970, 1, 1, 0, 0, 0, 0x0021, 0x0000}, // before DOS time: its first day
  };
  for (const Case &c : cases) {
    EXPECT_EQ(dosDate(c.y, c.mo, c.d), c.date) << c.y;
    EXPECT_EQ(dosTime(c.h, c.mi, c.s), c.time) << c.h;
  }
}

TEST_F(DosFsTest, FileErrorsAreDosCodes) {
  touch("sub/file.txt");
  EXPECT_FALSE(dosFs_->remove("NOPE.TXT"));
  EXPECT_EQ(dosFs_->error(), doserr::kFileNotFound);
  EXPECT_FALSE(dosFs_->remove("SUB")); // a directory is not a file
  EXPECT_EQ(dosFs_->error(), doserr::kAccessDenied);
  EXPECT_EQ(dosFs_->open("SUB", OpenMode::Read), nullptr);
  EXPECT_EQ(dosFs_->error(), doserr::kAccessDenied);
  EXPECT_FALSE(dosFs_->removeDirectory("SUB"));
  EXPECT_EQ(dosFs_->error(), doserr::kAccessDenied);

  touch("other.txt");
  EXPECT_FALSE(dosFs_->rename("SUB\\FILE.TXT", "OTHER.TXT")); // never over another file
  EXPECT_EQ(dosFs_->error(), doserr::kAccessDenied);
  EXPECT_TRUE(dosFs_->rename("other.txt", "OTHER.TXT")); // only the case changes
  EXPECT_TRUE(fs::exists(root_ / "OTHER.TXT"));
  EXPECT_FALSE(fs::exists(root_ / "other.txt"));

  auto f = dosFs_->open("OTHER.TXT", OpenMode::Read);
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(f->isCharacterDevice());
  EXPECT_EQ(f->write("x", 1), -1); // opened for reading only
  EXPECT_EQ(f->close(), 0);
  EXPECT_EQ(f->read(nullptr, 0), -1);
  EXPECT_EQ(f->error(), doserr::kInvalidHandle);
  EXPECT_GT(dosFs_->freeSpace("NEW.TXT"), 0);
}

TEST_F(DosFsTest, CharacterDevicesAreRecognised) {
  auto f = dosFs_->open("/dev/null", OpenMode::Write);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->isCharacterDevice());
  EXPECT_EQ(f->write("abc", 3), 3);
}

TEST_F(DosFsTest, DeviceFailuresAreCriticalErrors) {
  // A FIFO nobody reads is a device that is not ready (ENXIO): a critical error on that device,
  // reported on the drive the name was given with.
  ASSERT_EQ(mkfifo(at("prnpipe").c_str(), 0600), 0);
  EXPECT_EQ(dosFs_->open("Q:\\PRNPIPE", OpenMode::Write), nullptr);
  EXPECT_EQ(dosFs_->error(), doserr::kCritical);
  const CriticalError &c = dosFs_->critical();
  EXPECT_TRUE(c.happened);
  EXPECT_TRUE(c.write);
  EXPECT_EQ(c.drive, 'Q');
  EXPECT_EQ(c.area, 3);
  EXPECT_TRUE(c.characterDevice);
  EXPECT_EQ(c.device, "prnpipe");

  // A later ordinary failure does not keep the old description.
  EXPECT_EQ(dosFs_->open("NONE", OpenMode::Read), nullptr);
  EXPECT_EQ(dosFs_->error(), doserr::kFileNotFound);
  EXPECT_FALSE(dosFs_->critical().happened);

  // /dev/full fails every write with ENOSPC: a full disk, not a device failure.
  auto full = dosFs_->open("/dev/full", OpenMode::Write);
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->write("abc", 3), -1);
  EXPECT_EQ(full->error(), doserr::kDiskFull);
}

} // namespace

TEST_F(DosFsTest, EntriesTellOrdinaryFilesAndWhichFileANameIs) {
  // Two spellings, a hard link and a symbolic link all stand for one file; a copy of the same
  // bytes is another. A FIFO, a directory and a device are no ordinary files.
  touch("one.txt", "same");
  touch("two.txt", "same");
  fs::create_hard_link(root_ / "one.txt", root_ / "link.txt");
  fs::create_symlink(root_ / "one.txt", root_ / "sym.txt");
  ASSERT_EQ(mkfifo(at("pipe").c_str(), 0600), 0);
  fs::create_directories(root_ / "dir");

  FileInfo one, other;
  ASSERT_TRUE(dosFs_->stat("ONE.TXT", one));
  EXPECT_TRUE(one.regular);
  for (const char *name : {"one.txt", "Q:\\One.Txt", "LINK.TXT", "sym.txt"}) {
    ASSERT_TRUE(dosFs_->stat(name, other)) << name;
    EXPECT_TRUE(one.sameFileAs(other)) << name;
  }
  ASSERT_TRUE(dosFs_->stat("TWO.TXT", other));
  EXPECT_FALSE(one.sameFileAs(other));

  for (const char *name : {"PIPE", "DIR", "/dev/null"}) {
    ASSERT_TRUE(dosFs_->stat(name, other)) << name;
    EXPECT_FALSE(other.regular) << name;
  }
  std::vector<FileInfo> listed = dosFs_->find("*.*", true);
  for (const FileInfo &f : listed)
    EXPECT_EQ(f.regular, f.name != "pipe" && f.name != "dir") << f.name;
}

TEST_F(DosFsTest, LinksAreToldFromWhatTheyPointTo) {
  touch("one.txt");
  fs::create_directories(root_ / "Files");
  fs::create_symlink(root_ / "one.txt", root_ / "sym.txt");
  fs::create_symlink(root_ / "gone.txt", root_ / "dangling.txt");
  fs::create_directory_symlink(root_ / "Files", root_ / "Alias");
  for (const char *name : {"SYM.TXT", "dangling.txt", "ALIAS"})
    EXPECT_TRUE(dosFs_->isLink(name)) << name;
  for (const char *name : {"ONE.TXT", "FILES", "NOTHING.TXT", "ALIAS\\NEW.TXT"})
    EXPECT_FALSE(dosFs_->isLink(name)) << name;
}

TEST_F(DosFsTest, CanonicalPathsResolveLinksAsFarAsThePathExists) {
  fs::create_directories(root_ / "Files" / "Upload");
  fs::create_directory_symlink(root_ / "Files", root_ / "Alias");
  const std::string upload = fs::canonical(root_ / "Files" / "Upload").string();
  EXPECT_EQ(dosFs_->canonicalPath("FILES\\UPLOAD"), upload);
  EXPECT_EQ(dosFs_->canonicalPath("alias\\upload"), upload);
  EXPECT_EQ(dosFs_->canonicalPath("Alias/./Upload/../Upload"), upload);
  // A part that does not exist yet keeps the spelling given, after the resolved part.
  EXPECT_EQ(dosFs_->canonicalPath("ALIAS\\New\\File.Txt"),
            fs::canonical(root_ / "Files").string() + "/New/File.Txt");
}

// A header block's time stamp is a DOS date and time word in local time: what stat gives back
// for a file stamped with them is the same words, whatever the time zone.
TEST_F(DosFsTest, LocalTimeStampsComeBackAsTheSameWords) {
  struct Case {
    const char *what;
    uint16_t date, time;         // set
    uint16_t wantDate, wantTime; // read back
  };
  const Case cases[] = {
      {"a plain stamp", dosDate(2026, 1, 7), dosTime(14, 25, 30), dosDate(2026, 1, 7),
       dosTime(14, 25, 30)},
      {"odd seconds are stored halved", dosDate(1999, 7, 31), dosTime(23, 59, 58),
       dosDate(1999, 7, 31), dosTime(23, 59, 58)},
      {"month 0 and day 0 are clamped", uint16_t((46 << 9) | (0 << 5) | 0), dosTime(12, 0, 0),
       dosDate(2026, 1, 1), dosTime(12, 0, 0)},
      {"month 13 is clamped to December", uint16_t((46 << 9) | (13 << 5) | 5), dosTime(12, 0, 0),
       dosDate(2026, 12, 5), dosTime(12, 0, 0)},
      {"an hour past 23 runs into the next day", dosDate(2026, 1, 7), uint16_t(25 << 11),
       dosDate(2026, 1, 8), dosTime(1, 0, 0)},
      {"minute 63 and second 62 carry", dosDate(2026, 1, 7), uint16_t((10 << 11) | (63 << 5) | 31),
       dosDate(2026, 1, 7), dosTime(11, 4, 2)},
  };
  touch("stamped.txt");
  for (const Case &c : cases) {
    auto f = dosFs_->open("STAMPED.TXT", OpenMode::ReadWrite);
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->setLocalTime(c.date, c.time)) << c.what;
    f->close();
    FileInfo info;
    ASSERT_TRUE(dosFs_->stat("STAMPED.TXT", info));
    EXPECT_EQ(info.dosDate, c.wantDate) << c.what;
    EXPECT_EQ(info.dosTime, c.wantTime) << c.what;
  }
}
