// Output into the cell grid: the menu markup, wrapping and scrolling inside a text window,
// control characters, clearing and line insertion, and the status-line state switch.
#include "screen_fixture.h"

namespace screen_test {
namespace {

using ScreenOutput = ScreenFixture;

TEST_F(ScreenOutput, MarkedTextHighlightsBracketsAndBlinksBetweenPercents) {
  // Distinct backgrounds, so that a cell drawn in the wrong pair shows.
  settings.OF = 6, settings.OB = 1, settings.HF = 14, settings.HB = 2;
  screen.setColors(7, 0);
  screen.gotoXY(3, 4);
  screen.putsMarked("Press [%y%] to continue");

  EXPECT_EQ(text(3, 4, 22), "Press [y] to continue ");
  const uint8_t o = attr(6, 1), h = attr(14, 2), blink = attr(14 | 0x80, 2);
  // P r e s s _ [ y ] _ t o _ c o n t i n u e
  std::vector<uint8_t> want(21, o);
  want[6] = h;
  want[7] = blink;
  want[8] = h;
  for (int i = 0; i < 21; ++i)
    EXPECT_EQ(attrAt(3 + i, 4), want[size_t(i)]) << "column " << 3 + i;
  EXPECT_EQ(screen.foreground(), 7);
  EXPECT_EQ(screen.background(), 0);
  EXPECT_EQ(screen.whereX(), 24);
}

TEST_F(ScreenOutput, WrapsAtTheRightEdgeAndScrollsTheWindowInTheCurrentColours) {
  fillPattern();
  const platform::CellGrid before = screen.grid;
  screen.setWindow(10, 5, 14, 7); // five columns, three rows
  screen.setColors(1, 4);
  screen.puts("abcdefghijklmnopq");

  // The bottom-right cell filled, the window scrolled at once; "pq" starts the new line.
  EXPECT_EQ(text(10, 5, 5), "fghij");
  EXPECT_EQ(text(10, 6, 5), "klmno");
  EXPECT_EQ(text(10, 7, 5), "pq   ");
  for (int col = 10; col <= 14; ++col)
    EXPECT_EQ(attrAt(col, 7), attr(1, 4));
  EXPECT_EQ(screen.whereX(), 3);
  EXPECT_EQ(screen.whereY(), 3);
  // Nothing outside the window moved.
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col) {
      if (col < 10 || col > 14 || row < 5 || row > 7) {
        ASSERT_EQ(screen.grid.at(col, row), before.at(col, row)) << col << "," << row;
      }
    }
}

TEST_F(ScreenOutput, ScrollRectMovesOnlyItsRowsAndBlanksWhatItLeaves) {
  // Rows 5..8 of columns 10..12; each case lists the row whose cells each row then holds, 0 for
  // a blank in the given colours.
  struct Case {
    int lines;
    int from[4];
  } cases[] = {
      {1, {6, 7, 8, 0}}, {3, {8, 0, 0, 0}},  {-2, {0, 0, 5, 6}},
      {9, {0, 0, 0, 0}}, {-9, {0, 0, 0, 0}}, {0, {5, 6, 7, 8}},
  };
  const uint8_t blank = attr(2, 5);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lines);
    fillPattern();
    const platform::CellGrid before = screen.grid;
    screen.scrollRect(10, 5, 12, 8, c.lines, blank);
    for (int row = 1; row <= 25; ++row)
      for (int col = 1; col <= 80; ++col) {
        const bool inside = col >= 10 && col <= 12 && row >= 5 && row <= 8;
        const int from = inside ? c.from[row - 5] : row;
        const platform::Cell want = from ? before.at(col, from) : platform::Cell{' ', blank};
        ASSERT_EQ(screen.grid.at(col, row), want) << col << "," << row;
      }
  }
  // A rectangle past the screen's edges is cut to it.
  fillPattern();
  const platform::CellGrid pattern = screen.grid;
  screen.scrollRect(79, 24, 90, 40, 1, blank);
  EXPECT_EQ(screen.grid.at(80, 24), pattern.at(80, 25));
  EXPECT_EQ(screen.grid.at(80, 25), (platform::Cell{' ', blank}));
  EXPECT_EQ(screen.grid.at(78, 25), pattern.at(78, 25));
}

TEST_F(ScreenOutput, ControlCharactersMoveTheCursorWithoutWriting) {
  screen.setWindow(20, 10, 29, 12);
  screen.clearWindow();
  screen.puts("\bab\bX\r>\n\aZ");
  EXPECT_EQ(text(20, 10, 10), ">X        "); // "\b" at the left edge stays, "\b" never erases
  EXPECT_EQ(text(20, 11, 10), "Z         "); // "\n" goes to the window's left, "\a" shows nothing
  EXPECT_EQ(screen.cursorCol(), 21);
  EXPECT_EQ(screen.cursorRow(), 11);
}

TEST_F(ScreenOutput, ClearToEndOfLineStopsAtTheWindowEdge) {
  screen.fillRect(1, 1, 80, 25, '#', 0x07);
  screen.setWindow(10, 5, 20, 7);
  screen.setColors(2, 1);
  screen.clearToEol(4, 2);
  EXPECT_EQ(text(9, 6, 14), "####        ##");
  for (int col = 13; col <= 20; ++col)
    EXPECT_EQ(attrAt(col, 6), attr(2, 1));
  EXPECT_EQ(attrAt(21, 6), 0x07);
  EXPECT_EQ(screen.whereX(), 4); // the cursor stays
  EXPECT_EQ(text(9, 5, 14), "##############");
}

TEST_F(ScreenOutput, InsertAndDeleteLineWorkFromTheCursorRowInsideTheWindow) {
  screen.fillRect(1, 1, 80, 25, '.', 0x07);
  screen.setWindow(5, 3, 8, 6);
  screen.putsAt(1, 1, "AAAA");
  screen.putsAt(1, 2, "BBBB");
  screen.putsAt(1, 3, "CCCC");
  screen.putsAt(1, 4, "DDD");
  screen.gotoXY(2, 2);
  screen.insertLine();
  EXPECT_EQ(text(4, 3, 6), ".AAAA.");
  EXPECT_EQ(text(4, 4, 6), ".    .");
  EXPECT_EQ(text(4, 5, 6), ".BBBB.");
  EXPECT_EQ(text(4, 6, 6), ".CCCC."); // the bottom line fell out
  EXPECT_EQ(text(4, 7, 6), "......");
  screen.deleteLine();
  screen.deleteLine();
  EXPECT_EQ(text(4, 4, 6), ".CCCC.");
  EXPECT_EQ(text(4, 5, 6), ".    .");
  EXPECT_EQ(text(4, 6, 6), ".    .");
  EXPECT_EQ(screen.whereY(), 2);
}

TEST_F(ScreenOutput, SaveStateSwitchesToTheWholeScreenInStatusColours) {
  settings.TF = 3, settings.TB = 6;
  screen.setWindow(10, 5, 30, 12);
  screen.setColors(2, 1);
  screen.gotoXY(4, 3);
  screen.saveState();
  screen.putsAt(1, 25, "row 25"); // reachable only in the whole screen
  EXPECT_EQ(text(1, 25, 6), "row 25");
  EXPECT_EQ(attrAt(1, 25), attr(3, 6));
  screen.restoreState();
  EXPECT_EQ(screen.window().left, 10);
  EXPECT_EQ(screen.window().bottom, 12);
  EXPECT_EQ(screen.attribute(), attr(2, 1));
  EXPECT_EQ(screen.whereX(), 4);
  EXPECT_EQ(screen.whereY(), 3);
}

TEST_F(ScreenOutput, OutOfWindowPositionsAndWindowsAreIgnored) {
  screen.setWindow(10, 5, 20, 7);
  screen.gotoXY(3, 2);
  screen.gotoXY(12, 1); // beyond the right edge
  EXPECT_EQ(screen.whereX(), 3);
  screen.setWindow(30, 5, 20, 7); // left past right
  screen.setWindow(1, 1, 81, 25);
  EXPECT_EQ(screen.window().left, 10);
  EXPECT_EQ(screen.window().right, 20);
}

} // namespace
} // namespace screen_test
