// VT-100 mode: scrolling regions, origin mode, line and character insert and delete, tab stops,
// modes, the character sets, identification, resets and printer control.
#include <map>
#include <ostream>

#include "tests/terminal/emulator_fixture.h"

namespace terminal_test {
namespace {

// Feeds escape sequences to an emulator built in VT-100 mode and checks what they leave: rows,
// cursor, colours, printed bytes and replies. Sequences judged by rows and cursor alone run as
// table cases through Vt100Screens, on a screen whose first six rows hold their own numbers; the
// other tests also ask the emulator for its modes. Each test has a fresh fixture, but feeds within
// one test build on each other, so their order matters.
class Vt100 : public EmulatorFixture {
protected:
  Vt100() { vt100(); }
  // Rows 1..n filled with their own number, to watch them move.
  void numberRows(int n) {
    for (int r = 1; r <= n; ++r)
      feed("\033[" + std::to_string(r) + ";1H" + std::to_string(r));
  }
};

// One table case. The cursor pair is column first, then row, the reverse of the order in a CSI H
// sequence.
struct ScreenCase {
  const char *name;
  std::string input;
  std::map<int, std::string> rows; // rows not named must be blank
  std::pair<int, int> cursor;
};

// Named in test listings instead of as a byte dump.
void PrintTo(const ScreenCase &c, std::ostream *os) { *os << c.name; }

class Vt100Screens : public Vt100, public ::testing::WithParamInterface<ScreenCase> {};

// All 24 rows are compared, so a case also fails when its input disturbs a row it should leave
// alone. numberRows ends behind the 6 on row 6, hence the home before the input.
TEST_P(Vt100Screens, ShowsTheExpectedRowsAndCursor) {
  const ScreenCase &c = GetParam();
  numberRows(6);
  feed("\033[H" + c.input);
  for (int r = 1; r <= 24; ++r) {
    auto it = c.rows.find(r);
    EXPECT_EQ(row(r), it == c.rows.end() ? "" : it->second) << "row " << r;
  }
  EXPECT_EQ(cursor(), c.cursor);
}

const std::map<int, std::string> kSix = {{1, "1"}, {2, "2"}, {3, "3"},
                                         {4, "4"}, {5, "5"}, {6, "6"}};

// Takes the rows by value, so kSix stays intact for the other cases. An empty text removes the
// row, which the test then expects to be blank.
std::map<int, std::string> with(std::map<int, std::string> rows,
                                std::initializer_list<std::pair<const int, std::string>> changes) {
  for (const auto &[r, text] : changes)
    if (text.empty())
      rows.erase(r);
    else
      rows[r] = text;
  return rows;
}

// OriginModeAddressesTheRegion, traced: with region 3-6, row 1 column 2 is screen row 3, giving
// "3o"; row 9 lies past the region and stops at its bottom, so "p" replaces the 6 and the cursor
// ends at column 2, row 6. The case names become test names, so they must be unique and
// alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Vt100, Vt100Screens,
    ::testing::Values(
        // A region of rows 2-4: a line feed on row 4 scrolls only rows 2-4.
        ScreenCase{"RegionScrollsOnlyItsRows",
                   "\033[2;4r\033[4;1H\nx",
                   with(kSix, {{2, "3"}, {3, "4"}, {4, "x"}}),
                   {2, 4}},
        ScreenCase{
            "RegionHomesTheCursor", "\033[3;5Hq\033[2;6r", with(kSix, {{3, "3   q"}}), {1, 1}},
        ScreenCase{"RegionOfTwoRowsIsIgnored", "\033[5;6r\033[6;1H\n", kSix, {1, 7}},
        ScreenCase{"RegionTopBelowBottomIsIgnored", "\033[5;3r\033[6;1H\n", kSix, {1, 7}},
        ScreenCase{"RegionPastRow24IsIgnored",
                   "\033[2;25r\033[24;1H\n",
                   {{1, "2"}, {2, "3"}, {3, "4"}, {4, "5"}, {5, "6"}},
                   {1, 24}},
        ScreenCase{
            "BelowTheRegionNoScroll", "\033[1;3r\033[24;1H\n\nz", with(kSix, {{24, "z"}}), {2, 24}},
        ScreenCase{"ReverseIndexAtTheRegionTop",
                   "\033[2;5r\033[2;1H\033M",
                   with(kSix, {{2, ""}, {3, "2"}, {4, "3"}, {5, "4"}}),
                   {1, 2}},
        ScreenCase{"CsiIReverseIndexOnTheTopRow",
                   "\033[I",
                   {{2, "1"}, {3, "2"}, {4, "3"}, {5, "4"}, {6, "5"}, {7, "6"}},
                   {1, 1}},
        ScreenCase{"ReverseIndexMovesUp", "\033[4;1H\033Mu", with(kSix, {{3, "u"}}), {2, 3}},
        ScreenCase{"InsertLines",
                   "\033[2;1H\033[2L",
                   {{1, "1"}, {4, "2"}, {5, "3"}, {6, "4"}, {7, "5"}, {8, "6"}},
                   {1, 2}},
        ScreenCase{"InsertLinesInsideTheRegion",
                   "\033[1;4r\033[2;1H\033[0L",
                   with(kSix, {{2, ""}, {3, "2"}, {4, "3"}}),
                   {1, 2}},
        ScreenCase{
            "DeleteLines", "\033[2;1H\033[2M", {{1, "1"}, {2, "4"}, {3, "5"}, {4, "6"}}, {1, 2}},
        ScreenCase{"DeleteLinesOutsideTheRegion", "\033[3;5r\033[2;1H\033[M", kSix, {1, 2}},
        ScreenCase{"NewLine", "ab\033Ec", with(kSix, {{1, "ab"}, {2, "c"}}), {2, 2}},
        ScreenCase{"OriginModeAddressesTheRegion",
                   "\033[3;6r\033[?6h\033[1;2Ho\033[9;1Hp",
                   with(kSix, {{3, "3o"}, {6, "p"}}),
                   {2, 6}},
        ScreenCase{"OriginModeOffHomesTheScreen",
                   "\033[3;6r\033[?6h\033[?6lo",
                   with(kSix, {{1, "o"}}),
                   {2, 1}},
        // In VT-100 mode L, M and P are finals; unknown finals are accepted silently.
        ScreenCase{
            "UnknownSequencesAreQuiet", "\033[?25h\033[>c\033<\033R\033\\\033q", kSix, {1, 1}},
        ScreenCase{"EraseAllKeepsTheCursor", "\033[3;3H\033[2Jk", {{3, "  k"}}, {4, 3}},
        ScreenCase{"ResetClearsAndHomes", "\033[3;3H\033[2;4r\033cz", {{1, "z"}}, {2, 1}}),
    [](const ::testing::TestParamInfo<ScreenCase> &info) { return std::string(info.param.name); });

// Attributes hold the colours in PC order, so 41 (red) reads back as background 4 and 44 (blue) as
// 1. Deleting two characters at column 3 moves Z from column 80 to 78: six letters, 71 blanks, Z.
// A count past the line's end, as in 999, clears just the rest of the line.
TEST_F(Vt100, DeleteCharactersKeepsTheVacatedCellsColours) {
  feed("\033[44mabcdefgh\033[m\033[1;80H\033[41mZ\033[1;3H\033[2P");
  EXPECT_EQ(row(1), "abefgh" + std::string(71, ' ') + "Z");
  EXPECT_EQ(charAt(80, 1), ' ');
  EXPECT_EQ(attrAt(80, 1), attr(7, 4)) << "the cell keeps the colour it had";
  EXPECT_EQ(attrAt(3, 1), attr(7, 1));
  feed("\033[999P");
  EXPECT_EQ(row(1), "ab");
}

// XY pushes "bcd" right, giving "aXYbcd"; with the mode off again, Z overwrites the b.
TEST_F(Vt100, InsertModeShiftsTheRestOfTheLine) {
  feed("abcd\033[1;2H\033[4hXY\033[4lZ");
  EXPECT_EQ(row(1), "aXYZcd");
  feed("\033[2;1H" + std::string(80, '.') + "\033[2;1H\033[4h!");
  EXPECT_EQ(row(2), "!" + std::string(79, '.')) << "the last column's character is lost";
}

TEST_F(Vt100, NewLineModeReturnsTheCarriage) {
  feed("ab\ncd");
  EXPECT_EQ(row(2), "  cd");
  EXPECT_FALSE(emu->newLineMode());
  feed("\033[20h\nef");
  EXPECT_TRUE(emu->newLineMode());
  EXPECT_EQ(row(3), "ef");
  feed("\033[20l");
  EXPECT_FALSE(emu->newLineMode());
}

TEST_F(Vt100, AutoWrapModeSeven) {
  // With wrapping off the two characters past column 80 must not reach row 2. Once it is on again,
  // b fills column 80 and c goes to row 2.
  feed("\033[?7l" + std::string(82, 'a'));
  EXPECT_FALSE(emu->autoWrap());
  EXPECT_EQ(row(2), "");
  feed("\033[?7h\033[1;80Hbc");
  EXPECT_EQ(row(2), "c");
}

TEST_F(Vt100, TabStopsSetAndCleared) {
  feed("\033[1;5H\033H\033[1;1H\tx"); // a stop at column 5
  EXPECT_EQ(charAt(5, 1), 'x');
  EXPECT_TRUE(emu->tabStop(5));
  // The default stops stand every eight columns from 1 (9, 17 and so on to 81), which is why the
  // second tab passes column 9 and lands on 17.
  feed("\033[1;9H\033[g\033[1;1H\t\ty"); // column 9's stop cleared: 5 then 17
  EXPECT_FALSE(emu->tabStop(9));
  EXPECT_EQ(charAt(17, 1), 'y');
  feed("\033[3g\033[2;1H\tz"); // no stops left: the tab runs to the end and wraps
  for (int col = 1; col <= 81; ++col)
    EXPECT_FALSE(emu->tabStop(col)) << col;
  EXPECT_EQ(row(3), "z");
  emu->reset();
  EXPECT_TRUE(emu->tabStop(1));
  EXPECT_TRUE(emu->tabStop(81));
  EXPECT_FALSE(emu->tabStop(80));
}

TEST_F(Vt100, CursorKeyApplicationNeedsTheKeypadInApplicationMode) {
  feed("\033[?1h");
  // Cursor-key application is refused here, not remembered: it has to be requested again after ESC
  // = has switched the keypad.
  EXPECT_FALSE(emu->cursorKeysApplication());
  feed("\033=\033[?1h");
  EXPECT_TRUE(emu->keypadApplication());
  EXPECT_TRUE(emu->cursorKeysApplication());
  feed("\033[?1l");
  EXPECT_FALSE(emu->cursorKeysApplication());
  feed("\033[?1h\033>");
  EXPECT_FALSE(emu->keypadApplication());
  EXPECT_FALSE(emu->cursorKeysApplication()) << "ESC > also ends cursor-key application";
  EXPECT_EQ(row(1), "");
}

TEST_F(Vt100, IdentifyAndReports) {
  struct Case {
    const char *input;
    const char *reply;
  } cases[] = {{"\033[c", "\033[?6c"},
               {"\033Z", "\033[?6c"},
               {"\033[1c", ""},
               {"\033[0c", ""},
               {"\033[5;7H\033[6n", "\033[5;7R"}};
  for (const Case &c : cases) {
    feed(c.input);
    // takeReplies must also empty the queue, or the cases that expect no reply would see the one
    // before. The message skips the ESC, which would garble the test output.
    EXPECT_EQ(emu->takeReplies(), c.reply) << c.input + 1;
  }
  // Region row 2 is screen row 5 here, yet the report says 2.
  feed("\033[4;10r\033[?6h\033[2;3H\033[6n");
  EXPECT_EQ(emu->takeReplies(), "\033[2;3R") << "in origin mode rows count from the region";
}

TEST_F(Vt100, SaveAndRestoreTheCursorBothWays) {
  feed("\033[3;4H\0337\033[10;10H\0338a\033[5;5H\033[s\033[1;1H\033[ub");
  EXPECT_EQ(charAt(4, 3), 'a');
  EXPECT_EQ(charAt(5, 5), 'b');
}

TEST_F(Vt100, LineDrawingSetInG0AndG1) {
  feed("\033(0lqkxmj\033(Bq");
  EXPECT_EQ(row(1), "\xda\xc4\xbf\xb3\xc0\xd9q");
  // The literals are split because a hex escape takes every hex digit after it: "\x0f" followed
  // directly by "a" would be read as one escape.
  feed("\r\n\033)0a\x0e"
       "a`~\x0f"
       "a");
  EXPECT_EQ(row(2), "a\xb1\x04\xfa"
                    "a")
      << "SO shifts to G1, SI back to G0";
  feed("\r\n\033(0ABC_\x7f");
  EXPECT_EQ(row(3), "ABC_") << "only 60h-7Eh are translated";
  // Unlike ESC c, reset() leaves the cursor where it is, on row 3, so the line feed brings q to
  // row 4. The character set does go back to plain text.
  emu->reset();
  feed("\r\nq");
  EXPECT_EQ(row(4), "q");
}

// The sequence appears without its ESC and bracket, and with its letter in upper case.
TEST_F(Vt100, AnsiOnlyFinalsAreTextInVt100Mode) {
  feed("\033[2k!");
  EXPECT_EQ(row(1), "2K!");
}

TEST_F(Vt100, PrinterControl) {
  feed("ab\033[?5icd\033[?4ief");
  EXPECT_EQ(printed, "cd");
  EXPECT_FALSE(emu->printerEcho());
  // The controller keeps form feeds for the paper.
  printed.clear();
  // Under the controller the text still shows on the screen as well, but the form feed goes to the
  // printer without clearing the rows.
  feed("\033[5igh\f\033[4i");
  EXPECT_EQ(printed, "gh\f");
  EXPECT_EQ(row(1), "abcdefgh");
  EXPECT_TRUE(emu->formFeedClears());
  // Print the screen: each row without its trailing blanks, CR LF after it.
  printed.clear();
  feed("\033[3;2Hxy\033[i");
  std::string expected = "abcdefgh\r\n\r\n xy\r\n";
  for (int r = 4; r <= 24; ++r)
    expected += "\r\n";
  EXPECT_EQ(printed, expected);
}

TEST_F(Vt100, HostModeHasNoPrinterControl) {
  // The emulator holds a pointer to state, so the new mode counts without a rebuild.
  state.mode = core::ProgramMode::Host;
  feed("\033[5iab\033[i");
  EXPECT_EQ(printed, "");
  EXPECT_TRUE(emu->formFeedClears());
}

TEST_F(Vt100, ModeSwitchFromTheDirectoryEntry) {
  settings.VT = "FALSE";
  rebuild();
  EXPECT_FALSE(emu->vt100());
  // Insert line works at once on the same emulator. settings.VT is still FALSE at the reset below,
  // so the mode that survives is the one set here.
  emu->setVt100(true);
  feed("a\033[1;1H\033[L");
  EXPECT_EQ(row(2), "a");
  emu->reset();
  EXPECT_TRUE(emu->vt100()) << "a reset keeps the mode";
}

} // namespace
} // namespace terminal_test
