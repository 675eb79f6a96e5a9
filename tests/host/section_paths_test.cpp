// The file sections' path rules on real files: what a download may take (links out, paths,
// control files, a FIFO never opened), and how an upload lands (only new names, exclusively,
// never executable, never through a link).
#include "host/section_paths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/posix/posix_dos_fs.h"
#include "tests/core/temp_dir.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// Builds a real directory tree for every test and puts the path rules to work on it through
// PosixDosFs. The section "files" mixes ordinary files with control files, links, a hard link and
// FIFOs, while "up" starts empty and receives uploads. Download tests compare what a typed name or
// pattern yields; upload tests first judge names alone, then create files and look at the disk for
// what was written or left untouched. SectionPaths works on the PosixDosFs made just before it, so
// that order in SetUp matters.
class SectionPathsTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.path().empty());
    fs::create_directories(tmp_.file("files"));
    fs::create_directories(tmp_.file("up"));
    fs::create_directories(tmp_.file("files/sub"));
    tmp_.write("files/GAME.ZIP", std::string(1234, 'g'));
    tmp_.write("files/readme.txt", "read me");
    tmp_.write("files/FILES.BBS", "GAME.ZIP     1 12-30-26 A game\n");
    tmp_.write("files/QK.CNF", "secret settings");
    tmp_.write("files/USER.CTL", "users");
    tmp_.write("files/QKPASSWD.BBS", "passwords");
    tmp_.write("files/MESSAGE.CTL", "m");
    tmp_.write("files/QKMSG1.MSG", "m");
    tmp_.write("files/QKLOGON.BAT", "echo");
    // DOOR.EXE and TOOL.EXE have the same content, so the name alone decides that one is refused
    // and the other offered.
    tmp_.write("files/DOOR.EXE", "x");
    tmp_.write("files/TOOL.EXE", "x"); // a program the section offers
    tmp_.write("files/QKDOOR.DAT", "x");
    tmp_.write("files/.profile", "x");
    tmp_.write("files/sub/INNER.TXT", "x");
    tmp_.write("outside.txt", "not yours");
    tmp_.write("QK.CNF", "the real settings");
    fs::create_symlink(tmp_.file("outside.txt"), tmp_.file("files/OUT.TXT"));
    fs::create_symlink("/etc/passwd", tmp_.file("files/PASSWD"));
    // A relative target is resolved from the link's own directory, so this one points at
    // files/GAME.ZIP and stays inside the section.
    fs::create_symlink("GAME.ZIP", tmp_.file("files/ALIAS.ZIP"));
    // Seen from "files", this leads to the QK.CNF in the root, the one protected below.
    fs::create_symlink("../QK.CNF", tmp_.file("files/NOTES.TXT"));
    fs::create_symlink("/dev/zero", tmp_.file("files/ZERO.BIN"));
    // A hard link has no target to resolve: its path really lies inside the section, so a check of
    // resolved paths could not tell it from an ordinary file.
    fs::create_hard_link(tmp_.file("QK.CNF"), tmp_.file("files/HARD.TXT"));
    // Opening a FIFO for reading normally blocks until a writer comes, and none ever does here.
    // Code that opened it to look would hang the test.
    ASSERT_EQ(mkfifo(tmp_.file("files/PIPE.DAT").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(tmp_.file("files/FIFO.ZIP").c_str(), 0644), 0);
    fs_ = std::make_unique<platform::PosixDosFs>(tmp_.path());
    // JMTX plays the name of an external entry; UploadNames expects it to be refused though it has
    // no extension.
    paths_ = std::make_unique<SectionPaths>(*fs_, std::vector<std::string>{"JMTX"});
    paths_->protect("QK.CNF");
  }

  std::vector<std::string> names(const std::string &typed) {
    std::vector<std::string> out;
    for (const OfferedFile &f : paths_->downloads("files", typed))
      out.push_back(f.info.name);
    // Sorted because a directory has no promised order. The comparison is by bytes, capitals
    // before small letters, which is why readme.txt stands last in the expected lists.
    std::sort(out.begin(), out.end());
    return out;
  }

  // Members are destroyed in reverse order: paths_ goes before the fs_ it was built on, and the
  // directory goes last.
  TempDir tmp_;
  std::unique_ptr<platform::PosixDosFs> fs_;
  std::unique_ptr<SectionPaths> paths_;
};

TEST_F(SectionPathsTest, DownloadsTakeOnlyRegularFilesInsideTheSection) {
  struct Case {
    const char *typed;
    std::vector<std::string> found;
  };
  // An empty list stands for refused and for missing alike. The "*.*" row matters as much as the
  // single names: a pattern must not bring in a file that is refused when typed by name.
  const Case cases[] = {
      {"game.zip", {"GAME.ZIP"}},
      {"README.TXT", {"readme.txt"}},
      {"ALIAS.ZIP", {"ALIAS.ZIP"}}, // a link that stays inside
      {"*.*", {"ALIAS.ZIP", "GAME.ZIP", "TOOL.EXE", "readme.txt"}},
      {"*.ZIP", {"ALIAS.ZIP", "GAME.ZIP"}},
      {"OUT.TXT", {}},   // link out of the section
      {"PASSWD", {}},    // link to /etc/passwd
      {"NOTES.TXT", {}}, // link to the settings one level up
      {"HARD.TXT", {}},  // a second name for the settings
      {"ZERO.BIN", {}},  // a device
      {"FIFO.ZIP", {}},  // a FIFO
      {"PIPE.DAT", {}},
      {"../outside.txt", {}},
      {"..", {}},
      {"/etc/passwd", {}},
      {"sub/INNER.TXT", {}},
      {"sub\\INNER.TXT", {}},
      {"C:GAME.ZIP", {}},
      {"sub", {}},
      {".profile", {}},
      {"QK.CNF", {}},
      {"user.ctl", {}},
      {"QKPASSWD.BBS", {}},
      {"MESSAGE.CTL", {}},
      {"QKMSG1.MSG", {}},
      {"FILES.BBS", {}},
      {"QKLOGON.BAT", {}},
      {"DOOR.EXE", {}},
      {"tool.exe", {"TOOL.EXE"}},
      {"QKDOOR.DAT", {}},
      {"", {}},
      {"MISSING.ZIP", {}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(names(c.typed), c.found) << c.typed;
}

TEST_F(SectionPathsTest, DownloadsAreRealPathsWithSizes) {
  // What an external protocol gets: resolved paths inside the section, nothing to expand.
  const std::vector<OfferedFile> found = paths_->downloads("FILES", "*.zip");
  ASSERT_EQ(found.size(), 2u);
  // Resolved here too, since the temporary directory may itself lie behind a link and a plain
  // string comparison would then fail.
  const std::string game = fs::canonical(tmp_.file("files/GAME.ZIP")).string();
  for (const OfferedFile &f : found) {
    // GAME.ZIP and ALIAS.ZIP both match the pattern and must give this one path. The size is that
    // of the target, 1234 bytes, not of the link.
    EXPECT_EQ(f.path, game) << f.info.name;
    EXPECT_EQ(f.info.size, 1234u);
  }
  EXPECT_TRUE(paths_->downloads("NOSUCH", "*.*").empty());
}

TEST_F(SectionPathsTest, SectionReachedThroughALinkKeepsItsFiles) {
  // The section directory itself is the link. "Inside" therefore has to be measured from where the
  // section really is, or GAME.ZIP would count as outside; OUT.TXT must stay refused all the same.
  fs::create_symlink(tmp_.file("files"), tmp_.file("linked"));
  const std::vector<OfferedFile> found = paths_->downloads("linked", "GAME.ZIP");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(paths_->downloads("linked", "OUT.TXT").empty());
}

TEST_F(SectionPathsTest, UploadNames) {
  struct Case {
    const char *name;
    UploadName result;
  };
  // These rows judge the name without creating anything. Refusal ignores case, covers DOS device
  // names even with an extension (NUL.TXT), and takes in a leading dot or dash, path separators
  // and control characters.
  const Case cases[] = {
      {"NEWGAME.ZIP", UploadName::Ok},
      {"NOTES", UploadName::Ok},
      {"", UploadName::Empty},
      {"*.ZIP", UploadName::Wildcard},
      {"A?.TXT", UploadName::Wildcard},
      {"QKLOGON.BAT", UploadName::Refused},
      {"qklogon.bat", UploadName::Refused},
      {"QK.CNF", UploadName::Refused},
      {"USER.CTL", UploadName::Refused},
      {"QKPASSWD.BBS", UploadName::Refused},
      {"FILES.BBS", UploadName::Refused},
      {"QKDOOR.DAT", UploadName::Refused},
      {"TROJAN.EXE", UploadName::Refused},
      {"TROJAN.COM", UploadName::Refused},
      {"RUN.SH", UploadName::Refused},
      {"JMTX", UploadName::Refused}, // an external entry's batch name
      {".bashrc", UploadName::Refused},
      {"-rf", UploadName::Refused},
      {"..", UploadName::Refused},
      {"../x", UploadName::Refused},
      {"/etc/passwd", UploadName::Refused},
      {"A\\B.TXT", UploadName::Refused},
      {"CON", UploadName::Refused},
      {"NUL.TXT", UploadName::Refused},
      {"BELL\a.TXT", UploadName::Refused},
  };
  for (const Case &c : cases)
    EXPECT_EQ(paths_->checkUpload(c.name), c.result) << c.name;
}

TEST_F(SectionPathsTest, UploadsAreCreatedNewAndNotExecutable) {
  SectionPaths::Created c = paths_->createUpload("up", "NEW.ZIP");
  // An assertion, not an expectation, because the next lines use the file pointer.
  ASSERT_TRUE(c.file) << c.error;
  ASSERT_EQ(c.file->write("data", 4), 4);
  c.file->close();
  EXPECT_EQ(c.path, tmp_.file("up/NEW.ZIP"));
  struct stat st {};
  ASSERT_EQ(::stat(c.path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  // The mask 0111 covers the execute bits of owner, group and others.
  EXPECT_EQ(st.st_mode & 0111, 0u);

  // The name again, in another case: taken, and the first file keeps its bytes.
  SectionPaths::Created again = paths_->createUpload("up", "new.zip");
  EXPECT_FALSE(again.file);
  // A taken name is reported through exists, while a forbidden one is reported through name, as
  // the QKLOGON.BAT case below shows.
  EXPECT_TRUE(again.exists);
  EXPECT_EQ(tmp_.read("up/NEW.ZIP"), "data");

  SectionPaths::Created refused = paths_->createUpload("up", "QKLOGON.BAT");
  EXPECT_FALSE(refused.file);
  EXPECT_EQ(refused.name, UploadName::Refused);
  EXPECT_FALSE(tmp_.has("up/QKLOGON.BAT"));
}

TEST_F(SectionPathsTest, UploadNeverWritesThroughALink) {
  // A create that followed the link would make planted.txt, and a check that followed it would
  // call the name free.
  fs::create_symlink(tmp_.file("planted.txt"), tmp_.file("up/LINK.TXT")); // points nowhere yet
  fs::create_symlink(tmp_.file("outside.txt"), tmp_.file("up/OUT.TXT"));
  for (const char *name : {"LINK.TXT", "OUT.TXT"}) {
    SectionPaths::Created c = paths_->createUpload("up", name);
    EXPECT_FALSE(c.file) << name;
    // The link itself occupies the name, whether or not its target exists.
    EXPECT_TRUE(c.exists) << name;
  }
  EXPECT_FALSE(tmp_.has("planted.txt"));
  EXPECT_EQ(tmp_.read("outside.txt"), "not yours");
}

TEST_F(SectionPathsTest, TwoNodesReceivingOneNameOneIsRefused) {
  // A file system and path object of its own plays the second node, so the two share nothing but
  // the directory on disk.
  platform::PosixDosFs otherFs(tmp_.path());
  SectionPaths other(otherFs, {});
  SectionPaths::Created first = paths_->createUpload("up", "SAME.ZIP");
  // Asked while the first file is still open and empty, and with section and name in another case:
  // it must still meet the same file.
  SectionPaths::Created second = other.createUpload("UP", "same.zip");
  ASSERT_TRUE(first.file);
  EXPECT_FALSE(second.file);
  EXPECT_TRUE(second.exists);
  // Written after the second attempt, to show that the refusal left the first node's file intact.
  first.file->write("first", 5);
  first.file->close();
  EXPECT_EQ(tmp_.read("up/SAME.ZIP"), "first");
}

} // namespace
} // namespace host
