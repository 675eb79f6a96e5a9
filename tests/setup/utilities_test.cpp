// The file utilities on real files in a temporary directory, driven by typed keys: copy, kill,
// the file-name question, view's pages, print's bytes, the directory list, change directory and
// the time report.
#include <sys/stat.h>

#include "tests/setup/utilities_fixture.h"

namespace setup_test {
namespace {

namespace scan = platform::scan;

// A text of n numbered lines, "line 1" to "line n", each ended by CR LF.
std::string numberedLines(int n) {
  std::string text;
  for (int i = 1; i <= n; ++i)
    text += "line " + std::to_string(i) + "\r\n";
  return text;
}

using CopyTest = UtilitiesFixture;

TEST_F(CopyTest, CopiesEveryByteWhateverTheChunks) {
  // Longer than several chunks and not a multiple of them, with the bytes a text read would
  // stop at or change (Ctrl-Z, CR, LF, NUL).
  std::string bytes;
  std::mt19937 rng(7);
  for (int i = 0; i < 5000; ++i)
    bytes += char(rng() % 256);
  bytes += "\x1a\r\n";
  bytes += '\0';
  write("source.bin", bytes);
  settings.MX = 3;
  type("SOURCE.BIN\ncopy.bin\n");
  press(scan::kAltY);
  EXPECT_EQ(read("copy.bin"), bytes);
  EXPECT_EQ(windows.depth(), 0);
}

TEST_F(CopyTest, RefusesTheSourceItselfAndAsksBeforeReplacing) {
  write("a.txt", "the source");
  write("b.txt", "old b");
  fsys::create_hard_link(dir / "a.txt", dir / "alias.txt");
  // The same file in another spelling and through a link are refused; b.txt is kept at N,
  // replaced at Y.
  type("a.txt\nA.TXT\nalias.txt\nb.txt\nn");
  esc(); // "Copy to" again: leave
  press(scan::kAltY);
  EXPECT_EQ(read("a.txt"), "the source");
  EXPECT_EQ(read("b.txt"), "old b");
  EXPECT_TRUE(shown("ERROR: A file cannot be copied onto itself."));
  EXPECT_TRUE(shown("Overwrite existing file?"));

  type("a.txt\nb.txt\ny");
  press(scan::kAltY);
  EXPECT_EQ(read("b.txt"), "the source");
}

TEST_F(CopyTest, TakesOrdinaryFilesOnly) {
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  fsys::create_directories(dir / "sub");
  write("real.txt", "real");
  // A FIFO and a directory as the source, a FIFO as the target: each refused and asked again.
  type("pipe\nsub\nreal.txt\npipe\n");
  esc();
  press(scan::kAltY);
  EXPECT_TRUE(shown("ERROR: Cannot access PIPE."));
  EXPECT_TRUE(shown("ERROR: Cannot access SUB."));
  EXPECT_EQ(windows.depth(), 0);
}

using KillTest = UtilitiesFixture;

TEST_F(KillTest, DeletesTheNamedFileButNoReadOnlyOneNorWildcards) {
  write("gone.txt", "x");
  write("kept.txt", "x");
  write("ro.txt", "x");
  fsys::permissions(dir / "ro.txt", fsys::perms::owner_read | fsys::perms::group_read);
  // "*.TXT" is a name, not a pattern; the read-only file is refused; then gone.txt goes.
  type("*.TXT\nro.txt\nGONE.TXT\n");
  press(scan::kAltK);
  EXPECT_FALSE(fsys::exists(dir / "gone.txt"));
  EXPECT_TRUE(fsys::exists(dir / "kept.txt"));
  EXPECT_TRUE(fsys::exists(dir / "ro.txt"));
  EXPECT_TRUE(shown("ERROR: Cannot access *.TXT."));
  EXPECT_TRUE(shown("ERROR: Cannot access RO.TXT."));
}

using FileNameTest = UtilitiesFixture;

TEST_F(FileNameTest, AMissingFileIsToldAndAskedAgain) {
  write("here.txt", "here\r\n");
  std::string name;
  type("nope.txt\nhere.txt\n");
  std::unique_ptr<core::TextReader> reader = utilities.askFileName(name);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(name, "here.txt");
  EXPECT_TRUE(shown("ERROR: Cannot access NOPE.TXT."));
  std::string line;
  ASSERT_TRUE(reader->readLine(line));
  EXPECT_EQ(line, "here");

  esc();
  EXPECT_EQ(utilities.askFileName(name), nullptr);
  type("\n"); // an empty answer cancels too
  EXPECT_EQ(utilities.askFileName(name), nullptr);
}

using ViewTest = UtilitiesFixture;

// The last file line standing above each " <<< MORE >>> " that was shown.
std::vector<std::string> linesAboveMore(const std::vector<std::string> &screens) {
  std::vector<std::string> out;
  for (const std::string &s : screens) {
    size_t at = s.find(" <<< MORE >>> ");
    if (at == std::string::npos)
      continue;
    size_t end = s.rfind('\n', at);
    size_t begin = s.rfind('\n', end - 1);
    std::string above = s.substr(begin + 1, end - begin - 1);
    above = above.substr(above.find("line"));
    above = above.substr(0, above.find_last_not_of(" \263") + 1);
    if (out.empty() || out.back() != above)
      out.push_back(above);
  }
  return out;
}

TEST_F(ViewTest, MoreAfterTwentyOneLinesThenEverySixteen) {
  write("long.txt", numberedLines(60));
  type("long.txt\n  ");
  esc(); // at the third MORE: stop, without the closing key wait
  press(scan::kAltV);
  EXPECT_EQ(linesAboveMore(screens), (std::vector<std::string>{"line 21", "line 37", "line 53"}));
  EXPECT_FALSE(shown("Strike any key"));
  EXPECT_EQ(windows.depth(), 0);
}

TEST_F(ViewTest, ShowsEachLineAsTypedOnAScreen) {
  // Backspaces erase, tabs become blanks, a long line is cut to the screen.
  write("marks.txt", "abX\bc\r\n\tx\r\n" + std::string(100, 'w') + "\r\n");
  type("marks.txt\n ");
  press(scan::kAltV);
  EXPECT_TRUE(shown("View File 'marks.txt', [Esc] Exit"));
  std::string last = screens.back();
  EXPECT_NE(last.find("\263abc "), std::string::npos);
  EXPECT_NE(last.find("\263        x "), std::string::npos);
  EXPECT_NE(last.find("\263" + std::string(77, 'w') + " \263"), std::string::npos);
  EXPECT_TRUE(shown("Strike any key..."));
}

using PrintTest = UtilitiesFixture;

TEST_F(PrintTest, PagesAsTheSettingsSay) {
  struct Case {
    const char *pg;
    int lp;
    int lines;
    std::vector<int> pages; // lines on each page
  } cases[] = {
      {"TRUE", 60, 130, {60, 60, 10}},
      {"TRUE", 60, 120, {60, 60}}, // a full last page gets no empty one after it
      {"TRUE", 0, 70, {70}},       // no page length: one page, no division by nothing
      {"TRUE", -5, 3, {3}},
      {"FALSE", 60, 130, {130}},
  };
  for (const Case &c : cases) {
    settings.PG = c.pg;
    settings.LP = int16_t(c.lp);
    printer.printed.clear();
    write("p.txt", numberedLines(c.lines));
    type("p.txt\n ");
    press(scan::kAltP);
    std::string expected = "\r\n\r\n\r\n";
    int n = 0;
    for (size_t page = 0; page < c.pages.size(); ++page) {
      if (page > 0)
        expected += "\f\r\n\r\n\r\n";
      for (int i = 0; i < c.pages[page]; ++i)
        expected += "line " + std::to_string(++n) + "\r\n";
    }
    expected += "\f\r\n";
    EXPECT_EQ(printer.printed, expected) << c.pg << " " << c.lp << " " << c.lines;
  }
  EXPECT_EQ(printer.flushes, int(std::size(cases)));
}

TEST_F(PrintTest, LongLinesWholeAndAFailingOrMissingPrinterTold) {
  std::string longLine(1000, 'q');
  write("l.txt", longLine + "\r\nend\r\n");
  type("l.txt\n ");
  press(scan::kAltP);
  EXPECT_EQ(printer.printed, "\r\n\r\n\r\n" + longLine + "\r\nend\r\n\f\r\n");

  printer.printed.clear();
  printer.failAfter = 500;
  type("l.txt\n  ");
  press(scan::kAltP);
  EXPECT_TRUE(shown("ERROR: The printer took no more."));
  EXPECT_EQ(printer.flushes, 2);

  printer.printed.clear();
  printer.present = false;
  type("l.txt\n ");
  press(scan::kAltP);
  EXPECT_TRUE(shown("ERROR: No printer: QKPRN names none."));
  EXPECT_EQ(printer.printed, "");
}

TEST_F(PrintTest, EscStopsTheJob) {
  write("p.txt", numberedLines(5));
  type("p.txt\n ");
  // Esc typed while the first bytes go out.
  printer.onWrite = [this] {
    if (printer.printed == "\r\n\r\n\r\n")
      console.pushKey(KeyCode::plain(27));
  };
  press(scan::kAltP);
  EXPECT_EQ(printer.printed, "\r\n\r\n\r\n\f\r\n");
  EXPECT_EQ(printer.flushes, 1);
}

using DirectoryTest = UtilitiesFixture;

TEST_F(DirectoryTest, ListsNamesWithTheirAttributesAndTheFreeSpace) {
  write("plain.txt", "x");
  write("ro.txt", "x");
  write(".hidden", "x");
  fsys::permissions(dir / "ro.txt", fsys::perms::owner_read);
  fsys::create_directories(dir / "sub" / "deep");
  write("sub/inner.txt", "x");
  type("\n ");
  press(scan::kAltL);
  std::string s = screens.back();
  // Five columns 15 apart from column 3 (the window's frame is column 1).
  EXPECT_NE(s.find("\263   plain.txt     \001ro.txt        \020sub"), std::string::npos) << s;
  EXPECT_EQ(s.find(".hidden"), std::string::npos);
  EXPECT_NE(s.find("Bytes Available: "), std::string::npos);

  // A long name takes the columns it needs; one that does not fit in the row starts the next.
  write("a-rather-long-linux-name.txt", "x");
  write("an-even-longer-name-for-a-linux-file-on-this-disk.txt", "x");
  type("a*.*\n ");
  press(scan::kAltL);
  s = screens.back();
  size_t first = s.find("\263   a-rather-long-linux-name.txt ");
  size_t second = s.find("\263   an-even-longer-name-for-a-linux-file-on-this-disk.txt ");
  ASSERT_NE(first, std::string::npos) << s;
  ASSERT_NE(second, std::string::npos) << s;
  EXPECT_LT(s.find('\n', first), second);

  type("SUB\\\n "); // a mask ending in "\" lists that directory
  press(scan::kAltL);
  s = screens.back();
  EXPECT_NE(s.find("\020deep"), std::string::npos);
  EXPECT_NE(s.find(" inner.txt"), std::string::npos);

  type("*.zzz\n ");
  press(scan::kAltL);
  EXPECT_TRUE(shown("File *.zzz not found."));
}

TEST_F(DirectoryTest, ChangeDirectoryRepeatsUntilItCan) {
  fsys::create_directories(dir / "Target");
  type("nowhere\ntarget\n");
  press(scan::kAltN);
  // A long Linux path shows its end.
  std::string cwd = dir.string();
  EXPECT_TRUE(
      shown("Current Directory: " + (cwd.size() > 46 ? "..." + cwd.substr(cwd.size() - 43) : cwd)));
  EXPECT_TRUE(shown("Can't access that directory!"));
  EXPECT_EQ(fs.currentDirectory(), (dir / "Target").string());
  esc();
  press(scan::kAltN);
  EXPECT_EQ(fs.currentDirectory(), (dir / "Target").string());
}

using TimeReportTest = UtilitiesFixture;

// The report's rows below its heading, blanks at the end cut.
std::vector<std::string> reportRows(const std::string &screen) {
  std::vector<std::string> rows;
  std::istringstream in(screen);
  std::string line;
  bool inReport = false;
  while (std::getline(in, line)) {
    if (line.find("Time Fix   Session") != std::string::npos)
      inReport = true;
    if (inReport && !line.empty())
      rows.push_back(line);
  }
  return rows;
}

TEST_F(TimeReportTest, DurationsAreNoClockTimes) {
  struct Case {
    platform::WallTime start;
    int64_t fixAfterMs; // -1: no time fix
    int64_t reportAfterMs;
    std::vector<std::string> rows;
  } cases[] = {
      {{2026, 6, 15, 12, 0, 0, 0, 1},
       65000,
       65000 + 309000,
       {"            Time Fix   Session", "            --------   --------",
        "Starting :  12:01.05   12:00.00", "Current  :  12:06.14   12:06.14",
        "            --------   --------", "Used     :   0:05.09    0:06.14"}},
      // Across midnight: clock times show hour 0 as 24, durations never do.
      {{2026, 6, 15, 23, 50, 0, 0, 1},
       540000,
       540000 + 300000,
       {"            Time Fix   Session", "            --------   --------",
        "Starting :  23:59.00   23:50.00", "Current  :  24:04.00   24:04.00",
        "            --------   --------", "Used     :   0:05.00    0:14.00"}},
      // Without a time fix the program's start stands in for it.
      {{2026, 6, 15, 9, 0, 0, 0, 1},
       -1,
       125000,
       {"            Time Fix   Session", "            --------   --------",
        "Starting :   9:00.00    9:00.00", "Current  :   9:02.05    9:02.05",
        "            --------   --------", "Used     :   0:02.05    0:02.05"}},
  };
  for (const Case &c : cases) {
    clock.setWallTime(c.start);
    setup::Utilities report{setup::UtilityParts{services, settings, state, screen, windows,
                                                keyboard, port, terminal, &printer},
                            services.timeOfDay()};
    terminal.timeFixStart = -1;
    if (c.fixAfterMs >= 0) {
      clock.advance(c.fixAfterMs);
      press(scan::kAltF);
      clock.advance(c.reportAfterMs - c.fixAfterMs);
    } else {
      clock.advance(c.reportAfterMs);
    }
    screen.clearWindow();
    screen.gotoXY(1, 1);
    report.timeReport();
    EXPECT_EQ(reportRows(screenText()), c.rows) << c.start.hour;
  }
}

} // namespace
} // namespace setup_test
