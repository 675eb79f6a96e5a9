// Expanding a typed file pattern into a TransferList on a real directory, and the pick
// list that trims it: wildcards and case, several parts, the directory prefix, what is left out,
// a file pattern that tries to be a shell command, and the pick list's marks and pages.
#include "front_end_fixture.h"

#include <algorithm>

#include "transfer/pick_list.h"
#include "transfer/transfer_list.h"

namespace front_end_test {
namespace {

using transfer::TransferList;

class FileLists : public FrontEndFixture {
protected:
  FileLists() {
    writeFile("a.txt", std::string(10, 'a'));
    writeFile("B.TXT", std::string(20, 'b'));
    writeFile("c.doc", std::string(30, 'c'));
    writeFile("readme", std::string(5, 'r'));
    writeFile("sub/d.txt", std::string(40, 'd'));
    writeFile("sub/E.Txt", std::string(50, 'e'));
    fs::create_directories(home.str() + "/dir.txt");
  }
  static std::vector<std::string> names(const TransferList &list) {
    std::vector<std::string> out;
    for (const auto &f : list.files)
      out.push_back(f.name);
    std::sort(out.begin(), out.end());
    return out;
  }
};

struct SpecCase {
  const char *spec;
  const char *prefix;
  std::vector<std::string> names; // sorted
  int64_t bytes;
};

TEST_F(FileLists, FilePatternsExpandCaseInsensitivelyInThePrefixDirectory) {
  const SpecCase cases[] = {
      {"*.TXT", "", {"B.TXT", "a.txt"}, 30},
      {"*.txt;C.DOC", "", {"B.TXT", "a.txt", "c.doc"}, 60},
      {"a.txt  A.TXT;*.txt", "", {"B.TXT", "a.txt"}, 30}, // a name is listed once
      {"?.tXt", "", {"B.TXT", "a.txt"}, 30},
      {"README", "", {"readme"}, 5},
      {"*.*", "", {"B.TXT", "a.txt", "c.doc", "readme"}, 65}, // not the directory dir.txt
      {"sub\\*.txt", "sub\\", {"E.Txt", "d.txt"}, 90},
      {"SUB/*.TXT d.txt", "SUB/", {"E.Txt", "d.txt"}, 90}, // later parts look in the prefix
      {"sub\\d.txt a.txt", "sub\\", {"d.txt"}, 40},
      {"nothing.*", "", {}, 0},
      {"missing\\*.*", "missing\\", {}, 0},
      {" ; ;", "", {}, 0},
  };
  for (const SpecCase &c : cases) {
    TransferList list;
    transfer::Expansion e = transfer::expandFileSpec(dosFs, c.spec, list);
    EXPECT_EQ(list.prefix, c.prefix) << c.spec;
    EXPECT_EQ(names(list), c.names) << c.spec;
    EXPECT_EQ(e.count, int(c.names.size())) << c.spec;
    EXPECT_EQ(e.bytes, c.bytes) << c.spec;
    for (const auto &f : list.files)
      EXPECT_EQ(f.flag, 1) << c.spec << " " << f.name;
  }
}

TEST_F(FileLists, AFilePatternIsNeverACommand) {
  const std::string hostile = "$(touch pwned).txt `touch x`.txt a.txt |cat>y.txt;touch z";
  TransferList list;
  transfer::expandFileSpec(dosFs, hostile, list);
  EXPECT_EQ(names(list), std::vector<std::string>{"a.txt"});
  for (const char *made : {"pwned", "x", "y.txt", "z"})
    EXPECT_FALSE(fs::exists(home.str() + "/" + made)) << made;
}

TEST_F(FileLists, HostModeLeavesOutWhatTheReceiverRefuses) {
  for (const char *name : {"QK.LOG", "qkpasswd.bbs", "ANSWER1.BBS", "user.ctl", "ok.bbs"})
    writeFile(name, "x");
  TransferList terminal, host;
  transfer::expandFileSpec(dosFs, "*.bbs *.log *.ctl", terminal);
  transfer::expandFileSpec(dosFs, "*.bbs *.log *.ctl", host, true);
  EXPECT_EQ(terminal.files.size(), 5u);
  EXPECT_EQ(names(host), std::vector<std::string>{"ok.bbs"});
}

TEST_F(FileLists, HostModeLeavesThemOutOfAnotherDirectoryToo) {
  for (const char *name : {"up/QK.LOG", "up/answer2.bbs", "up/con.txt", "up/ok.txt"})
    writeFile(name, "x");
  TransferList host;
  transfer::expandFileSpec(dosFs, "UP\\*.*", host, true);
  EXPECT_EQ(host.prefix, "UP\\");
  EXPECT_EQ(names(host), std::vector<std::string>{"ok.txt"});
}

TEST_F(FileLists, PickListStartsMarkedSortedAndDropsWhatWasUnmarked) {
  TransferList list;
  list.files = {{"c.doc", 1}, {"a.txt", 0}, {"B.TXT", 1}};
  press(scan::kDown);
  type("\r"); // unmark B.TXT
  press(scan::kDown);
  type(" "); // unmark c.doc
  type(" "); // and mark it again
  pressEsc();
  EXPECT_EQ(transfer::pickList(screen, windows, keyboard, list), 2);
  ASSERT_EQ(list.files.size(), 2u);
  EXPECT_EQ(list.files[0].name, "a.txt");
  EXPECT_EQ(list.files[1].name, "c.doc");

  const platform::CellGrid &first = console.seen[0];
  EXPECT_NE(text(first, 61, 1, 18).find("\021 [Esc] Exit \020"), std::string::npos);
  EXPECT_EQ(text(first, 62, 2, 16), "\020a.txt" + std::string(10, ' '));
  EXPECT_EQ(text(first, 62, 3, 16), "\020B.TXT" + std::string(10, ' '));
  EXPECT_EQ(text(first, 62, 4, 16), "\020c.doc" + std::string(10, ' '));
  EXPECT_EQ(text(first, 62, 5, 16), std::string(16, ' '));
  // The current name stands out in reversed colours.
  EXPECT_NE(first.at(62, 2).attr, first.at(62, 3).attr);
  // After Enter on B.TXT its mark is gone.
  EXPECT_EQ(text(console.seen[2], 62, 3, 16), " B.TXT" + std::string(10, ' '));
  EXPECT_EQ(windows.depth(), 0);
}

TEST_F(FileLists, PickListPagesAndCanEndEmpty) {
  TransferList list;
  for (int i = 0; i < 30; ++i)
    list.files.push_back({"F" + std::to_string(100 + i) + ".DAT", 1});
  press(scan::kPgDn); // second page: names 23 to 30
  press(scan::kEnd);
  type("\r");
  press(scan::kHome);
  pressEsc();
  EXPECT_EQ(transfer::pickList(screen, windows, keyboard, list), 29);
  EXPECT_EQ(list.files.back().name, "F128.DAT");
  EXPECT_EQ(text(console.seen[1], 62, 2, 13), "\020F122.DAT    ");
  EXPECT_EQ(text(console.seen[1], 62, 9, 13), "\020F129.DAT    ");
  EXPECT_EQ(text(console.seen[1], 62, 10, 13), std::string(13, ' '));

  TransferList small;
  small.files = {{"ONE", 1}, {"TWO", 1}};
  type(" ");
  press(scan::kDown);
  type(" ");
  press(scan::kDown); // past the end stays on the last name
  pressEsc();
  EXPECT_EQ(transfer::pickList(screen, windows, keyboard, small), 0);
  EXPECT_TRUE(small.files.empty());
}

} // namespace
} // namespace front_end_test
