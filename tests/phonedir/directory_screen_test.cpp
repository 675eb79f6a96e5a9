// The directory screen driven by typed keys on the headless console, against real files and the
// scripted modem: moving about, Add with its windows, Kill, Mark answers, Locate, Exchange, Auto
// Dial with indicators, the hand-over of command keys, Sort, and the column layouts.
#include <gtest/gtest.h>

#include "phonedir/directory_screen.h"
#include "tests/phonedir/dialer_fixture.h"

namespace {

using phonedir::DirectoryScreen;
using phonedir::PhoneEntry;
using platform::KeyCode;
namespace field = phonedir::field;
namespace sc = platform::scan;

// These tests queue keys on a headless console, let the directory screen run on virtual time, and
// then look at its public state, the bytes in the .DIR file and what the scripted modem was told
// to dial. A run ends only on Esc or on a key handed to the terminal, so the helpers see to it
// that one is queued. Entries are prepared through the dialer's own directory object, the same one
// the screen pages through, and that object is closed before the screen runs.
class DirectoryScreenTest : public DialerFixture {
protected:
  int saves = 0;
  int captures = 0;
  // The comma expression counts the call and then returns 0 as the callback's result, so the tests
  // can tell how often a save was asked for.
  DirectoryScreen dirScreen{core, ui, port, modem, dialer, [this](const std::string &) { return ++saves, 0; }};

  DirectoryScreenTest() {
    dirScreen.captureCommand = [this] { ++captures; };
  }

  // Entry i gets the number 5550000 + i, so a dialed string shows which entry was used: entry 12
  // dials 5550012.
  void entries(int n) {
    std::vector<std::pair<std::string, std::string>> list;
    for (int i = 1; i <= n; ++i)
      list.push_back({"System " + std::to_string(i), std::to_string(5550000 + i)});
    addEntries(list);
    dialer.directory.close();
  }
  // Types the keys, then Esc, and runs the screen.
  KeyCode runWith(const std::string &typed) {
    console.pushText(typed);
    console.pushKey(KeyCode::plain(27));
    return dirScreen.run();
  }
  // Types the keys, which end at a key wait; a minute later looks whether the screen shows
  // text, then answers the wait and leaves with Esc.
  bool runLooking(const std::string &typed, const std::string &text) {
    console.pushText(typed);
    bool seen = false;
    // The event writes to a local by reference, which works because no Esc is queued before it
    // fires, so run() cannot return earlier. If the text is not on screen at that moment, the
    // result is false.
    timed.at(clock.nowMs() + 60000, [this, &seen, text] {
      seen = screenShows(text);
      console.pushKey(KeyCode::plain(' '));
      console.pushKey(KeyCode::plain(27));
    });
    dirScreen.run();
    return seen;
  }
  // Takes the 1-based number the user sees and reads the file, not the page in memory, so only
  // what was really written counts. Entry 3 starts at byte 128 + 2 * 256 = 640.
  PhoneEntry stored(int number) {
    PhoneEntry e;
    std::string bytes = storedEntry(number - 1);
    std::copy(bytes.begin(), bytes.end(), e.bytes.begin());
    return e;
  }
};

TEST_F(DirectoryScreenTest, MovingStopsAtTheEnds) {
  entries(20);
  console.pushKey(KeyCode::extended(sc::kUp));
  console.pushKey(KeyCode::plain(27));
  dirScreen.run();
  EXPECT_EQ(dirScreen.highlighted, 1);
  EXPECT_EQ(dialer.directory.pageNumber, 0);

  // 31 steps lead from entry 1 to the last slot of the second page, so 40 overshoot. Only 17 to 20
  // are in use there, yet the highlight goes on to row 16: free slots can be highlighted too.
  for (int i = 0; i < 40; ++i)
    console.pushKey(KeyCode::extended(sc::kDown));
  console.pushKey(KeyCode::plain(27));
  dirScreen.run();
  // Pages count from 0, but the highlight counts from 1 within its page.
  EXPECT_EQ(dialer.directory.pageNumber, 1);
  EXPECT_EQ(dirScreen.highlighted, 16);

  console.pushKey(KeyCode::extended(sc::kHome));
  console.pushKey(KeyCode::extended(sc::kPgUp));
  console.pushKey(KeyCode::extended(sc::kLeft));
  console.pushKey(KeyCode::plain(27));
  dirScreen.run();
  EXPECT_EQ(dialer.directory.pageNumber, 0);
  // One Left lands on layout 5, the last of the six that LayoutColumns goes through.
  EXPECT_EQ(dirScreen.layout, 5);
  EXPECT_EQ(windows.depth(), 0);
}

TEST_F(DirectoryScreenTest, AddEditsTheNewEntryInPlaceAndWritesIt) {
  // Name (too long: cut to 30), hours, number, baud 19 (stands for 19200), parity e, data 9
  // (becomes 8), stop 2; script, password, VT-100 T, strip F, half duplex skipped; comments;
  // X picks Xmodem.
  runWith(std::string("a") + std::string(35, 'N') + "\n24 hrs\n127.0.0.1:2323\n19\ne\n9\n2\n" +
          "LOGON.SCR\nsecret\nt\nf\n\nFirst comment\nSecond comment\nx");
  // One new entry writes its whole page of 16 slots: 128 + 16 * 256 = 4224.
  EXPECT_EQ(fileSize(), 4224u);
  PhoneEntry e = stored(1);
  EXPECT_EQ(e.name(), std::string(30, 'N'));
  EXPECT_EQ(e.text(field::kHours), "24 hrs");
  // This text has exactly the 14 characters the number field can hold, so it must come through
  // uncut.
  EXPECT_EQ(e.number(), "127.0.0.1:2323");
  EXPECT_EQ(e.baud(), 19200);
  EXPECT_EQ(e.parity(), 1);
  EXPECT_EQ(e.dataBits(), 8);
  EXPECT_EQ(e.stopBits(), 2);
  EXPECT_EQ(e.text(field::kScript), "LOGON.SCR");
  EXPECT_EQ(e.text(field::kPassword), "secret");
  EXPECT_EQ(e.bytes[field::kVt100], 'T');
  EXPECT_EQ(e.bytes[field::kStrip], 'F');
  EXPECT_EQ(e.bytes[field::kHalfDuplex], 0);
  EXPECT_EQ(e.text(field::kComment1), "First comment");
  EXPECT_EQ(e.text(field::kComment2), "Second comment");
  // The key typed and the byte stored differ: x is kept as 'D', which the layouts show as X again.
  EXPECT_EQ(e.protocol(), 'D');
  EXPECT_EQ(windows.depth(), 0);
}

TEST_F(DirectoryScreenTest, AnEmptyDirectoryTellsHowToCallABoard) {
  EXPECT_TRUE(runLooking("", "a number is host or host:port"));
  EXPECT_TRUE(runLooking("", "press Ctrl-A and then the key"));
  entries(1); // one entry: the user has found his way, the lines are entries again
  EXPECT_FALSE(runLooking("", "host:port"));
}

TEST_F(DirectoryScreenTest, KillFreesOnlyEntriesOfThePageShown) {
  entries(18);
  // 3 is on page 0; 17 is not, so it stays.
  runWith("k3\nk17\n");
  EXPECT_EQ(stored(3).inUse(), false);
  EXPECT_TRUE(stored(17).inUse());
  EXPECT_TRUE(stored(2).inUse());
}

// The cases build on each other, since each run starts from the marks the one before left in the
// file; their order matters. Words may be shortened and typed in either case, and numbers toggle.
TEST_F(DirectoryScreenTest, MarkAnswers) {
  entries(10);
  struct Case {
    std::string answer;
    std::vector<int> marked;
  } cases[] = {
      {"A", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"c", {}},
      {"3-5 9", {3, 4, 5, 9}},
      {"4,9;1-2", {1, 2, 3, 5}}, // toggles: 4 and 9 go off, 1 and 2 come on
      {"CLE", {}},
      {"al", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.answer);
    runWith("g" + c.answer + "\n");
    std::vector<int> marked;
    for (int n = 1; n <= 10; ++n)
      if (stored(n).marked())
        marked.push_back(n);
    EXPECT_EQ(marked, c.marked);
  }
}

TEST_F(DirectoryScreenTest, MarkAnswerRulesStayWithinTheDirectory) {
  // The limit is 10. The backward range 7-3 comes out as 3 to 7, x and the number beyond the limit
  // are dropped, and the open range 2- gives just 2.
  auto m = phonedir::parseMarkAnswer("7-3 x 99999999 2-", 10);
  EXPECT_EQ(m.kind, phonedir::MarkAnswer::List);
  EXPECT_EQ(m.numbers, (std::vector<int>{3, 4, 5, 6, 7, 2}));
  EXPECT_EQ(phonedir::parseMarkAnswer("  ", 10).kind, phonedir::MarkAnswer::None);
}

TEST_F(DirectoryScreenTest, LocateIgnoresCaseAndNextLocContinues) {
  entries(20);
  ASSERT_TRUE(dialer.directory.open(false));
  // Entry 18 is index 17, so page 1, slot 1. The second match therefore lies on another page than
  // the first.
  for (int n : {5, 18}) {
    phonedir::EntryRef ref = phonedir::EntryRef::fromNumber(n);
    dialer.directory.readPage(ref.page);
    dialer.directory.page[size_t(ref.slot)].setText(field::kComment1, "The best BBS in town");
    dialer.directory.writePage();
  }
  dialer.directory.readPage(0); // the search starts on the page shown
  dialer.directory.close();
  runWith("lbbs\n");
  EXPECT_EQ(dirScreen.lastMatch, 5);
  EXPECT_EQ(dirScreen.highlighted, 5);
  runWith("n");
  // lastMatch counts over the whole file, while highlighted counts within the page: 18 - 16 = 2.
  EXPECT_EQ(dirScreen.lastMatch, 18);
  EXPECT_EQ(dialer.directory.pageNumber, 1);
  EXPECT_EQ(dirScreen.highlighted, 2);
  // Not found: the message, a key, and the page shown before.
  EXPECT_TRUE(runLooking("lnowhere\n", " Name not found on file."));
  EXPECT_EQ(dialer.directory.pageNumber, 1);
}

TEST_F(DirectoryScreenTest, ExchangeRefusesSpecialCharactersAndSwitchesOtherwise) {
  entries(1);
  // Besides wildcards and the bar, a blank and a drive or path are refused, so the name cannot
  // lead out of the directory's folder.
  for (const char *bad : {"A?B", "NO*", "X|Y", "A B", "C:\\X"}) {
    SCOPED_TRACE(bad);
    EXPECT_TRUE(runLooking(std::string("e") + bad + "\n",
                           " Filename must not contain special characters."));
    EXPECT_EQ(settings.PD, "QK");
  }
  EXPECT_EQ(saves, 0);
  runWith("ework.dir\n");
  // The typed extension is dropped and the name put in capitals before it becomes the setting,
  // which is then saved once.
  EXPECT_EQ(settings.PD, "WORK");
  EXPECT_EQ(saves, 1);
  EXPECT_TRUE(dir.has("WORK.DIR"));
  // The new directory is a bare header until an entry is added, and the old file keeps its one
  // page.
  EXPECT_EQ(fileSize("WORK.DIR"), 128u);
  EXPECT_EQ(fileSize("QK.DIR"), 4224u);
}

TEST_F(DirectoryScreenTest, AutoDialWithASuffixIndicator) {
  settings.Pplus = "#9";
  // With redial off, a busy line leaves the user in the screen. The next test shows the other
  // outcome.
  settings.AR = "FALSE";
  entries(12);
  modemSide.answers = {{1000, "BUSY"}};
  console.pushText("12+\n");
  keyAt(20000, KeyCode::plain(27)); // after the call: back in the screen, then out
  // An empty key means that the terminal has nothing to carry out after the screen closes.
  EXPECT_TRUE(dirScreen.run().empty());
  ASSERT_EQ(modemSide.dials().size(), 1u);
  // The + typed after the entry number stands for the Pplus setting, whose text follows the
  // entry's own number.
  EXPECT_EQ(modemSide.dials()[0].text, "ATDT5550012#9");
  EXPECT_EQ(dirScreen.highlighted, 12);
  EXPECT_FALSE(dirScreen.connected());
}

TEST_F(DirectoryScreenTest, BusyWithAutoRedialHandsTheTerminalTheRedialKey) {
  entries(2);
  modemSide.answers = {{1000, "BUSY"}};
  console.pushKey(KeyCode::extended(sc::kDown));
  // Enter without a number dials the highlighted entry, here 2 after one Down. No Esc is queued,
  // as the screen must leave by itself.
  console.pushText("\n");
  EXPECT_EQ(dirScreen.run(), KeyCode::extended(sc::kAltG));
  EXPECT_EQ(modemSide.dials().at(0).text, "ATDT5550002");
  EXPECT_EQ(windows.depth(), 0);
  EXPECT_FALSE(dialer.directory.isOpen());
}

TEST_F(DirectoryScreenTest, UnusedEntryNumberIsSaid) {
  entries(2);
  EXPECT_TRUE(runLooking("7\n", " Number not in use."));
  EXPECT_TRUE(modemSide.dials().empty());
}

TEST_F(DirectoryScreenTest, CommandKeysGoToTheTerminalExceptCapture) {
  entries(1);
  console.pushKey(KeyCode::extended(sc::kAltC));
  console.pushKey(KeyCode::extended(sc::kAltX));
  // Had Alt-C ended the run as well, it would be the key returned here.
  EXPECT_EQ(dirScreen.run(), KeyCode::extended(sc::kAltX));
  EXPECT_EQ(captures, 1);
  EXPECT_EQ(windows.depth(), 0);
}

TEST_F(DirectoryScreenTest, SortWindowRewritesTheFile) {
  entries(3);
  ASSERT_TRUE(dialer.directory.open(false));
  dialer.directory.readPage(0);
  dialer.directory.page[1].setCalls(9);
  dialer.directory.writePage();
  dialer.directory.close();
  // Choice 5 sorts by calls, so System 2 with its 9 calls moves to the front.
  console.pushText("5\n");
  dirScreen.sortCommand();
  EXPECT_EQ(stored(1).name(), "System 2");
  EXPECT_EQ(stored(2).name(), "System 1");
  EXPECT_EQ(windows.depth(), 0);
  console.pushText("0\n"); // cancels
  dirScreen.sortCommand();
  EXPECT_EQ(stored(1).name(), "System 2");
}

TEST_F(DirectoryScreenTest, LayoutColumns) {
  entries(1);
  ASSERT_TRUE(dialer.directory.open(false));
  dialer.directory.readPage(0);
  // The changes stay in the page in memory and are never written, since entryLine works from that
  // page.
  PhoneEntry &e = dialer.directory.page[0];
  e.setText(field::kHours, "24hrs");
  e.setText(field::kDate, " 3-07-26");
  e.setText(field::kTime, "21:40");
  e.setCalls(12);
  e.setElapsed(3725);
  e.setSent(10240);
  e.setReceived(2048);
  e.setByte(field::kProtocol, 'D');
  e.setText(field::kScript, "LOGON.SCR");
  e.setText(field::kPassword, "pw");
  e.setByte(field::kVt100, 'T');
  e.setByte(field::kStrip, 'F');
  e.setText(field::kComment1, "one");
  e.setText(field::kComment2, "two");
  e.setMark(phonedir::kMarked);
  // The mark byte itself, 0x10, is the character shown between the number and the name.
  std::string lead = "  1\x10System 1                       ";
  const std::string expected[] = {
      lead + "24hrs     5550001         3-07 1200  N 8 1",
      lead + "   12  62:05  3-07-26 21:40 X      10     2",
      lead + "   12  62:05 LOGON.SCR      X      10     2",
      lead + "pw                      TRUE  FALSE",
      lead + "24hrs     one                             ",
      lead + "two                                       ",
  };
  for (int l = 0; l < DirectoryScreen::kLayouts; ++l) {
    dirScreen.layout = l;
    EXPECT_EQ(dirScreen.entryLine(0), expected[l]) << l;
  }
  dialer.directory.page[1].setFree();
  // A free slot shows only its number, whatever the layout.
  EXPECT_EQ(dirScreen.entryLine(1), "  2");
}

} // namespace
