// The .DIR file on real files: the header and page layout byte for byte, new-entry defaults,
// slot reuse, field limits and forced zeros, refusal of other formats, short files, marks, the
// call history and the sort orders.
#include <gtest/gtest.h>

#include <ostream>

#include <cstring>

#include "tests/phonedir/directory_fixture.h"

namespace {

using phonedir::EntryRef;
using phonedir::PhoneDirectory;
using phonedir::PhoneEntry;
namespace field = phonedir::field;

// The tests run PhoneDirectory against real files in a scratch directory and compare raw bytes, so
// a change of the stored layout shows up even if reading and writing still agree. The file is a
// 128-byte header, zeros but for the format tag at byte 2, followed by pages of sixteen 256-byte
// entries. The usual path is open, change a slot of the loaded page, then writePage; until then
// the file keeps the old bytes. The header built here is the reference for new files and the
// starting point for damaged ones. Disk space, write permission and time come from the fixture,
// and sorting closes the directory, so it must be opened again to look at the result.
std::string validHeader() {
  std::string h(phonedir::kHeaderSize, '\0');
  std::memcpy(h.data() + 2, phonedir::kFormatTag, sizeof phonedir::kFormatTag);
  return h;
}

using PhoneDirectoryFileTest = DirectoryFixture;

TEST_F(PhoneDirectoryFileTest, NewDirectoryIsAHeaderOnlyAndGrowsAPageAtATime) {
  PhoneDirectory d(services, settings);
  ASSERT_TRUE(d.open(true));
  EXPECT_NE(printed.find("Creating Phone Directory"), std::string::npos);
  EXPECT_EQ(fileBytes(), validHeader());
  EXPECT_EQ(d.pageCount(), 0);

  add(d, "First");
  // The first entry brings its whole page along: 128 + 16 * 256 = 4224.
  EXPECT_EQ(fileSize(), 4224u);
  EXPECT_EQ(d.pageCount(), 1);
  PhoneEntry expected = PhoneEntry::fresh(settings.BA);
  expected.setText(field::kName, "First");
  EXPECT_EQ(storedEntry(0), std::string(expected.bytes.begin(), expected.bytes.end()));
  // The defaults themselves: in use, unmarked, BA 8 N 1, no protocol, all else zero.
  std::string e = storedEntry(0);
  // A zero in byte 0 means in use and a 1 means free, so a slot of plain zeros would pass for an
  // entry.
  EXPECT_EQ(e[0], 0);
  EXPECT_EQ(uint8_t(e[1]), 0x20);
  // The baud rate is stored low byte first: 1200 is 0xB0 0x04, and 176 + 4 * 256 = 1200.
  EXPECT_EQ(uint8_t(e[118]) | uint8_t(e[119]) << 8, 1200);
  // The length must be given, because the expected bytes begin with a zero that would end the
  // string at once.
  EXPECT_EQ(e.substr(122, 4), std::string("\0\x08\x01\x1b", 4));

  // Sixteen entries fill page 0, so the seventeenth has to open page 1.
  for (int i = 2; i <= 17; ++i)
    add(d, "Entry " + std::to_string(i));
  EXPECT_EQ(d.pageNumber, 1);
  EXPECT_EQ(fileSize(), 128u + 2 * 4096u);
  EXPECT_EQ(storedEntry(16).substr(2, 8), std::string("Entry 17"));
  // The same name is looked up once more at its absolute offset, so an error in storedEntry's
  // arithmetic cannot hide one in the file: 128 + 16 * 256 = 4224, and the name starts at byte 2
  // of the entry.
  EXPECT_EQ(fileBytes().substr(4224 + 2, 8), "Entry 17");
}

TEST_F(PhoneDirectoryFileTest, SilentCreationWhenNotAsked) {
  PhoneDirectory d(services, settings);
  // The argument decides only whether the creation is announced; the file is made either way.
  ASSERT_TRUE(d.open(false));
  EXPECT_EQ(printed, "");
  EXPECT_EQ(fileSize(), 128u);
}

TEST_F(PhoneDirectoryFileTest, FreedSlotIsReusedBeforeLaterOnes) {
  PhoneDirectory d(services, settings);
  ASSERT_TRUE(d.open(false));
  for (int i = 1; i <= 5; ++i)
    add(d, "E" + std::to_string(i));
  d.readPage(0);
  // freeEntry changes the loaded page only, so page 0 must be read first and written afterwards.
  d.freeEntry(2);
  d.writePage();
  EXPECT_EQ(storedEntry(2)[0], 1);
  EntryRef ref = add(d, "Reused");
  EXPECT_EQ(ref, (EntryRef{0, 2}));
  EXPECT_EQ(storedEntry(2).substr(2, 6), "Reused");
  // With slot 2 taken again, slots 0 to 4 are full and the next entry goes to 5.
  EXPECT_EQ(add(d, "Next"), (EntryRef{0, 5}));
}

TEST_F(PhoneDirectoryFileTest, FieldLimitsSurviveAndLongerBytesAreCutAtTheForcedZeros) {
  PhoneDirectory d(services, settings);
  ASSERT_TRUE(d.open(false));
  // These lengths are the most each field can hold, with no room to spare before the closing zero.
  std::string name30(30, 'N'), number14 = "12345678901234", comment42(42, 'c');
  int slot = d.addEntry();
  d.page[size_t(slot)].setText(field::kName, name30 + "overflow");
  d.page[size_t(slot)].setText(field::kNumber, number14);
  d.page[size_t(slot)].setText(field::kComment2, comment42);
  d.writePage();
  d.close();

  // Fill the second slot with no zeros at all, as a hostile or foreign file might.
  std::string bytes = fileBytes();
  std::string junk(256, 'X');
  // Byte 0 must say "in use", or the slot would count as free instead of being read as an entry.
  junk[0] = 0;
  bytes.replace(128 + 256, 256, junk);
  dir.write("QK.DIR", bytes);

  ASSERT_TRUE(d.open(false));
  d.readPage(0);
  EXPECT_EQ(d.page[0].name(), name30);
  EXPECT_EQ(d.page[0].number(), number14);
  EXPECT_EQ(d.page[0].text(field::kComment2), comment42);
  const PhoneEntry &x = d.page[1];
  struct Case {
    phonedir::TextField f;
    size_t length;
  } cases[] = {{field::kName, 30},   {field::kHours, 9},     {field::kPassword, 30},
               {field::kNumber, 14}, {field::kDate, 8},      {field::kTime, 5},
               {field::kScript, 12}, {field::kComment1, 32}, {field::kComment2, 42}};
  // Reading the page puts a zero right behind each text field's last allowed byte, so a text never
  // runs on into the next field. In a slot full of X the name therefore comes out as exactly 30 of
  // them.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.f.offset);
    EXPECT_EQ(x.text(c.f), std::string(c.length, 'X'));
    EXPECT_EQ(x.bytes[size_t(c.f.offset) + c.length], 0);
  }
}

TEST_F(PhoneDirectoryFileTest, OtherFormatsAreRefusedAndLeftUntouched) {
  struct Case {
    const char *what;
    std::string bytes;
  };
  std::string older = validHeader();
  // Only the version digits differ from the accepted tag, so the tag has to be compared to its
  // end.
  std::memcpy(older.data() + 2, "QK KIVRA 14.00", 14);
  std::string shifted = validHeader();
  shifted.insert(0, 1, '\0');
  Case cases[] = {
      {"older tag with entries", older + std::string(4096, 'e')},
      {"tag one byte late", shifted},
      {"short header", validHeader().substr(0, 40)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    printed.clear();
    dir.write("QK.DIR", c.bytes);
    PhoneDirectory d(services, settings);
    int64_t before = clock.nowMs();
    EXPECT_FALSE(d.open(true));
    EXPECT_FALSE(d.isOpen());
    EXPECT_EQ(fileBytes(), c.bytes);
    EXPECT_EQ(printed, "\n ERROR: The phone dir '" + d.path() +
                           "' is not in QK KIVRA 15.00 format.\n        Use the 'QK_UTIL.COM' "
                           "program to convert to the new format.");
    // The message stays up for five seconds, which pass on the virtual clock and cost the test no
    // real time.
    EXPECT_EQ(clock.nowMs() - before, 5000);
  }
}

TEST_F(PhoneDirectoryFileTest, EmptyFileGetsItsHeader) {
  dir.write("QK.DIR", ""); // touch QK.DIR
  PhoneDirectory d(services, settings);
  ASSERT_TRUE(d.open(true));
  // The file already exists, so no creation is announced even though that was asked for.
  EXPECT_EQ(printed, "");
  EXPECT_EQ(fileBytes(), validHeader());
  add(d, "First");
  EXPECT_EQ(fileSize(), 4224u);
}

TEST_F(PhoneDirectoryFileTest, FullDiskNeverLeavesAPartOfAHeaderOrAPage) {
  const std::string access = "\n ERROR: Unable to access Phone Directory.\n";
  struct Case {
    const char *what;
    bool emptyFileThere; // touched beforehand, else missing
    int64_t bytesLeft;
  };
  const Case starts[] = {
      {"missing, disk full", false, 0},
      {"missing, room for part of the header", false, 50},
      {"empty, room for part of the header", true, 50},
  };
  for (const Case &c : starts) {
    SCOPED_TRACE(c.what);
    // Each case needs its own start, since the one before ends with a valid directory in place.
    std::filesystem::remove(dir.file("QK.DIR"));
    if (c.emptyFileThere)
      dir.write("QK.DIR", "");
    printed.clear();
    fs.bytesLeft = c.bytesLeft;
    PhoneDirectory d(services, settings);
    EXPECT_FALSE(d.open(false));
    EXPECT_NE(printed.find(access), std::string::npos) << printed;
    // Nothing is left that a later start would refuse as another format.
    EXPECT_TRUE(!dir.has("QK.DIR") || fileSize() == 0);
    // -1 lifts the limit. The same object must then open normally, so the failed attempt may leave
    // no state behind in it either.
    fs.bytesLeft = -1;
    printed.clear();
    ASSERT_TRUE(d.open(false));
    EXPECT_EQ(fileBytes(), validHeader());
    d.close();
  }

  // A directory of one whole page and a disk with room for a part of the next.
  PhoneDirectory d(services, settings);
  ASSERT_TRUE(d.open(false));
  for (int i = 1; i <= 16; ++i)
    add(d, "E" + std::to_string(i));
  const std::string stored = fileBytes();
  // A page takes 4096 bytes, so with 1000 left its write starts but cannot finish.
  fs.bytesLeft = 1000;
  printed.clear();
  d.readPage(0);
  EXPECT_EQ(d.addEntry(), -1);
  EXPECT_NE(printed.find("Cannot expand Phone Directory"), std::string::npos) << printed;
  EXPECT_EQ(d.pageNumber, 0);
  // The part already written has to be taken back. Otherwise pageCount would count it as a second
  // page, as it does for the short file further down.
  EXPECT_EQ(fileBytes(), stored);
  EXPECT_EQ(d.pageCount(), 1);
  fs.bytesLeft = -1;
  EXPECT_EQ(add(d, "E17"), (EntryRef{1, 0}));
  EXPECT_EQ(fileSize(), 128u + 2 * 4096u);
}

TEST_F(PhoneDirectoryFileTest, ReadOnlyDirectoryIsBrowsedAndDialedButNeverChanged) {
  PhoneDirectory d(services, settings);
  ASSERT_TRUE(d.open(false));
  for (int i = 1; i <= 18; ++i)
    add(d, "E" + std::to_string(i), std::to_string(i));
  d.close();
  const std::string stored = fileBytes();
  fs.readOnlyFiles = true;

  // Opening succeeds without a message; the refusal comes only when something is to be changed.
  ASSERT_TRUE(d.open(true));
  EXPECT_TRUE(d.readOnly());
  EXPECT_EQ(printed, "");
  EXPECT_EQ(d.pageCount(), 2);
  d.readPage(1);
  EXPECT_EQ(d.page[1].name(), "E18");

  const std::string refused = "\n ERROR: Cannot change the read-only Phone Directory.\n";
  // Comparing the whole text proves that the message came exactly once. It is then cleared so that
  // the next check starts from nothing.
  auto refusedOnce = [&](const char *what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(printed, refused + " Strike any key...");
    EXPECT_EQ(fileBytes(), stored);
    printed.clear();
  };
  EXPECT_EQ(d.addEntry(), -1);
  refusedOnce("add");
  d.readPage(0);
  d.page[3].setText(field::kName, "Changed");
  EXPECT_FALSE(d.writePage());
  // The refused write loads the page again, so slot 3 shows its stored name E4 and not the edit
  // that was lost.
  EXPECT_EQ(d.page[3].name(), "E4"); // the page shows what is stored
  refusedOnce("edit");
  d.setAllMarks(phonedir::kMarked);
  refusedOnce("mark all");
  EXPECT_FALSE(d.toggleMark(2));
  refusedOnce("mark one");

  // Dialing from it: the history is not kept, and nothing is said about that.
  d.callEntry = EntryRef{0, 1};
  // Recording a call happens by itself and not at the user's wish, so here the refusal stays
  // silent, unlike the four above.
  d.recordConnect();
  d.recordDisconnect(60, 10, 20);
  EXPECT_EQ(printed, "");
  EXPECT_EQ(fileBytes(), stored);
  EXPECT_EQ(d.sort(phonedir::SortOrder::Name), phonedir::SortResult::Failed);
  EXPECT_EQ(fileBytes(), stored);
}

TEST_F(PhoneDirectoryFileTest, UnreachableDirectoryPathIsReported) {
  settings.DP = dir.file("no such directory");
  PhoneDirectory d(services, settings);
  EXPECT_FALSE(d.open(true));
  EXPECT_NE(printed.find("\n ERROR: Unable to access Phone Directory.\n   1. The disk may be out "
                         "of space.\n"),
            std::string::npos);
  // The message waits for one key. The fixture's hook counts the wait and answers it with Enter,
  // so the test does not hang.
  EXPECT_EQ(keyWaits, 1);
}

TEST_F(PhoneDirectoryFileTest, ShortFileReadsAsFreeSlotsAndGrowsOnlyWithinItsPage) {
  PhoneEntry e = PhoneEntry::fresh(2400);
  e.setText(field::kName, "Whole");
  // The file ends in the middle of slot 1, at 128 + 256 + 100 = 484 bytes. The part of a page
  // still counts as one page.
  std::string bytes = validHeader() + std::string(e.bytes.begin(), e.bytes.end()) +
                      std::string(100, '\0'); // half of a second entry, "in use" by its byte 0
  dir.write("QK.DIR", bytes);
  PhoneDirectory d(services, settings);
  ASSERT_TRUE(d.open(false));
  EXPECT_EQ(d.pageCount(), 1);
  d.readPage(0);
  EXPECT_TRUE(d.page[0].inUse());
  // Slot 1's first byte is zero, which would mean in use, but an entry that is not there in full
  // must read as free.
  for (int s = 1; s < 16; ++s)
    EXPECT_FALSE(d.page[size_t(s)].inUse()) << s;
  d.readPage(7); // far past the end
  for (const PhoneEntry &p : d.page)
    EXPECT_FALSE(p.inUse());
  // Reading, even far past the end, must not lengthen the file. Only the add below fills it up to
  // a whole page.
  EXPECT_EQ(fileSize(), bytes.size());
  EXPECT_EQ(add(d, "New"), (EntryRef{0, 1}));
  EXPECT_EQ(fileSize(), 4224u);
}

TEST_F(PhoneDirectoryFileTest, MarksAreWrittenAtOnce) {
  PhoneDirectory d(services, settings);
  ASSERT_TRUE(d.open(false));
  for (int i = 1; i <= 20; ++i)
    add(d, "E" + std::to_string(i));
  d.readPage(0);
  d.freeEntry(3);
  d.writePage();

  d.setAllMarks(phonedir::kMarked);
  // Index 19 lies on page 1, so marking all has to go beyond the page that is loaded.
  for (int n : {0, 1, 2, 4, 19})
    EXPECT_EQ(uint8_t(storedEntry(n)[1]), 0x10) << n;
  EXPECT_EQ(uint8_t(storedEntry(3)[1]), 0x20); // free slots keep theirs
  // Takes the 1-based number, so 20 is index 19. True means that the toggle was done, not that the
  // entry is now marked: this one has just lost its mark.
  EXPECT_TRUE(d.toggleMark(20));
  EXPECT_EQ(uint8_t(storedEntry(19)[1]), 0x20);
  EXPECT_FALSE(d.toggleMark(4));  // free
  EXPECT_FALSE(d.toggleMark(99)); // beyond the file
  // Entry 20 is on page 1, yet the page shown before must be loaded again afterwards.
  EXPECT_EQ(d.pageNumber, 0);
  d.setAllMarks(phonedir::kUnmarked);
  for (int n : {0, 1, 2, 4, 19})
    EXPECT_EQ(uint8_t(storedEntry(n)[1]), 0x20) << n;
}

TEST_F(PhoneDirectoryFileTest, CallHistoryAccumulatesOverCalls) {
  // Single digits are padded with a blank in the month and the hour but with a zero in the day and
  // the minutes, giving " 3-07-26" and " 9:05".
  clock.setWallTime({2026, 3, 7, 9, 5, 30, 0});
  PhoneDirectory d(services, settings);
  ASSERT_TRUE(d.open(false));
  add(d, "Other");
  EntryRef ref = add(d, "Called");
  d.callEntry = ref;
  d.recordConnect();
  // This marks the called entry between the two connects, and the second connect takes the mark
  // off again, as the unmarked check below shows.
  d.toggleMark(2);
  d.recordConnect();
  d.close();
  d.recordDisconnect(125, 3000, 70000); // the screen is closed: opened and closed for it
  EXPECT_FALSE(d.isOpen());
  d.recordDisconnect(5, 1000, 0);

  ASSERT_TRUE(d.open(false));
  d.readPage(0);
  const PhoneEntry &e = d.page[1];
  EXPECT_EQ(e.calls(), 2);
  EXPECT_EQ(e.text(field::kDate), " 3-07-26");
  EXPECT_EQ(e.text(field::kTime), " 9:05");
  // Both calls add up: 125 + 5 seconds and 3000 + 1000 bytes sent. The 70000 received would not
  // fit in 16 bits.
  EXPECT_EQ(e.elapsed(), 130u);
  EXPECT_EQ(e.sent(), 4000u);
  EXPECT_EQ(e.received(), 70000u);
  EXPECT_EQ(e.mark(), phonedir::kUnmarked);
  EXPECT_EQ(d.page[0].calls(), 0);

  // A reference kept to a freed slot could credit the call to whichever entry is put there next.
  d.freeEntry(1); // the call entry is gone: nothing more is recorded
  EXPECT_FALSE(d.callEntry.has_value());
}

struct SortCase {
  phonedir::SortOrder order;
  std::vector<std::string> expected;
};

// Named in test listings instead of as a byte dump.
void PrintTo(const SortCase &c, std::ostream *os) { *os << "order " << int(c.order); }

// The fixture is already a Test, so only the parameter interface is added; a second Test base
// would clash. The plain TEST_F cases on this class have no parameter and must not call GetParam.
class DirectorySortTest : public DirectoryFixture,
                          public ::testing::WithParamInterface<SortCase> {};

// Five entries with ties in every key, so each order's tie rule shows.
void fillForSort(DirectoryFixture &f, PhoneDirectory &d) {
  struct Row {
    const char *name, *number, *date;
    int baud, calls, elapsed;
    const char *c1, *c2;
  } rows[] = {
      {"delta", "555-0100", " 1-02-91", 2400, 3, 60, "zz", "b"},
      {"Alpha", "555-0300", "12-31-89", 9600, 7, 10, "aa", "x"},
      {"charlie", "555-0100", " 5-05-91", 2400, 7, 600, "aa", "a"},
      {"bravo", "555-0200", "12-31-89", 1200, 0, 600, "", ""},
      {"alpha", "555-0050", "", 9600, 3, 0, "zz", "b"},
  };
  // The rows go in unsorted, so each of the orders has something to move.
  for (const Row &r : rows) {
    int slot = d.addEntry();
    PhoneEntry &e = d.page[size_t(slot)];
    e.setText(field::kName, r.name);
    e.setText(field::kNumber, r.number);
    e.setText(field::kDate, r.date);
    e.setBaud(r.baud);
    e.setCalls(uint16_t(r.calls));
    e.setElapsed(uint32_t(r.elapsed));
    e.setText(field::kComment1, r.c1);
    e.setText(field::kComment2, r.c2);
    d.writePage();
  }
  (void)f;
}

TEST_P(DirectorySortTest, OrdersAndTies) {
  PhoneDirectory d(services, settings);
  ASSERT_TRUE(d.open(false));
  fillForSort(*this, d);
  ASSERT_EQ(d.sort(GetParam().order), phonedir::SortResult::Sorted);
  EXPECT_FALSE(d.isOpen());
  // The sort leaves the directory closed, and the page must be read anew to show the file's order
  // rather than an old copy.
  ASSERT_TRUE(d.open(false));
  d.readPage(0);
  std::vector<std::string> names;
  for (const PhoneEntry &e : d.page)
    if (e.inUse())
      names.push_back(e.name());
  EXPECT_EQ(names, GetParam().expected);
}

// Baud, calls and elapsed run from high to low, with equal values in name order: 7 calls put Alpha
// before charlie, then 3 calls alpha before delta. Comments go upwards by the first and then the
// second, so bravo's empty ones lead, and "aa" with "a" puts charlie before Alpha. At 555-0100
// delta stays ahead of charlie, which a tie broken by name would reverse.
INSTANTIATE_TEST_SUITE_P(
    SevenOrders, DirectorySortTest,
    ::testing::Values(
        // Byte order: capitals first.
        SortCase{phonedir::SortOrder::Name, {"Alpha", "alpha", "bravo", "charlie", "delta"}},
        // Equal numbers keep their file order.
        SortCase{phonedir::SortOrder::Number, {"alpha", "delta", "charlie", "bravo", "Alpha"}},
        // The year first: an empty date (padded blanks) before 89 before 91; then the date, name.
        SortCase{phonedir::SortOrder::Date, {"alpha", "Alpha", "bravo", "delta", "charlie"}},
        SortCase{phonedir::SortOrder::Baud, {"Alpha", "alpha", "charlie", "delta", "bravo"}},
        SortCase{phonedir::SortOrder::Calls, {"Alpha", "charlie", "alpha", "delta", "bravo"}},
        SortCase{phonedir::SortOrder::Elapsed, {"bravo", "charlie", "delta", "Alpha", "alpha"}},
        SortCase{phonedir::SortOrder::Comments, {"bravo", "charlie", "Alpha", "alpha", "delta"}}));

TEST_F(DirectorySortTest, SortDropsFreeSlotsKeepsTheHeaderAndPadsDateAndTime) {
  std::string header = validHeader();
  header[100] = 'h'; // whatever the old header carried goes along
  dir.write("QK.DIR", header);
  PhoneDirectory d(services, settings);
  ASSERT_TRUE(d.open(false));
  // Added from 25 down, so entry n holds the name 26 - n and the sort has to turn the whole file
  // round.
  for (int i = 25; i >= 1; --i)
    add(d, "E" + std::string(i < 10 ? "0" : "") + std::to_string(i));
  for (int n : {2, 5, 9, 17, 24}) {
    // freeEntry works on the loaded page, so each number is split first: 17 becomes page 1, slot
    // 0.
    d.readPage(EntryRef::fromNumber(n).page);
    d.freeEntry(EntryRef::fromNumber(n).slot);
    d.writePage();
  }
  d.callEntry = EntryRef{0, 0};
  ASSERT_EQ(d.sort(phonedir::SortOrder::Name), phonedir::SortResult::Sorted);
  // 25 less 5 freed leaves 20 entries. The sorted file ends right after the last one, at 5248
  // bytes, and is not filled up to a whole page.
  EXPECT_EQ(fileSize(), 128u + 20 * 256u);
  EXPECT_EQ(fileBytes().substr(0, 128), header);
  // The sort moves entries to other slots, so a remembered page and slot would point at the wrong
  // one.
  EXPECT_FALSE(d.callEntry.has_value());
  EXPECT_EQ(storedEntry(0).substr(2, 4), std::string("E01\0", 4));
  // Empty dates and times are stored as blanks, 8 at byte 103 and 5 at byte 112, each with its
  // closing zero.
  EXPECT_EQ(storedEntry(0).substr(103, 9), std::string("        \0", 9));
  EXPECT_EQ(storedEntry(0).substr(112, 6), std::string("     \0", 6));
  // No work file of the sort may stay behind in the directory.
  EXPECT_EQ(dir.names(), std::vector<std::string>{"QK.DIR"});
}

TEST_F(DirectorySortTest, EmptyDirectoryIsLeftAlone) {
  PhoneDirectory d(services, settings);
  ASSERT_TRUE(d.open(false));
  EXPECT_EQ(d.sort(phonedir::SortOrder::Calls), phonedir::SortResult::NothingToSort);
  EXPECT_EQ(fileSize(), 128u);
}

} // namespace
