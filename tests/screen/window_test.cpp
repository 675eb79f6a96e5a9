// The window stack: what a window covers comes back byte for byte, windows nest, the frame and
// title land on known cells, the stack stops at ten, and the opening animation ends in the box.
#include "screen_fixture.h"

namespace screen_test {
namespace {

using Windows = ScreenFixture;

struct Look {
  const char *name;
  const char *ew;
  const char *wn;
};

// Named in test listings instead of as a byte dump.
void PrintTo(const Look &c, std::ostream *os) { *os << c.name; }

class WindowLooks : public ScreenFixture, public ::testing::WithParamInterface<Look> {};

TEST_P(WindowLooks, OpenAndCloseLeaveTheScreenAsItWas) {
  settings.EW = GetParam().ew;
  settings.WN = GetParam().wn;
  fillPattern();
  screen.setWindow(1, 1, 80, 24); // the online area, where windows are opened from
  screen.setColors(3, 1);
  screen.gotoXY(33, 17);
  const platform::CellGrid before = screen.grid;

  ASSERT_TRUE(windows.open(10, 5, 40, 15, "Title"));
  screen.puts("some text inside\nand more");
  windows.close();

  EXPECT_TRUE(sameGrid(screen.grid, before));
  EXPECT_EQ(screen.window().top, 1);
  EXPECT_EQ(screen.window().bottom, 24);
  EXPECT_EQ(screen.attribute(), attr(3, 1));
  EXPECT_EQ(screen.cursorCol(), 33);
  EXPECT_EQ(screen.cursorRow(), 17);
  EXPECT_EQ(windows.depth(), 0);
}

INSTANTIATE_TEST_SUITE_P(, WindowLooks,
                         ::testing::Values(Look{"Plain", "FALSE", "TRUE"},
                                           Look{"Whistling", "FALSE", "FALSE"},
                                           Look{"Exploding", "TRUE", "TRUE"},
                                           Look{"ExplodingWhistling", "TRUE", "FALSE"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Windows, NestedWindowsGiveBackTheirParentsInteriorAndColours) {
  settings.WN = "TRUE";
  fillPattern();
  const platform::CellGrid original = screen.grid;
  ASSERT_TRUE(windows.open(5, 3, 50, 20, "Outer"));
  screen.setColors(11, 5);
  screen.puts("outer text");
  const platform::CellGrid withOuter = screen.grid;
  const int col = screen.cursorCol(), row = screen.cursorRow();

  ASSERT_TRUE(windows.open(30, 10, 70, 22, "Inner")); // overlaps the outer frame
  EXPECT_EQ(windows.depth(), 2);
  screen.puts("inner text");
  windows.close();

  EXPECT_TRUE(sameGrid(screen.grid, withOuter));
  EXPECT_EQ(screen.window().left, 6);
  EXPECT_EQ(screen.window().top, 4);
  EXPECT_EQ(screen.window().right, 49);
  EXPECT_EQ(screen.window().bottom, 19);
  EXPECT_EQ(screen.attribute(), attr(11, 5));
  EXPECT_EQ(screen.cursorCol(), col);
  EXPECT_EQ(screen.cursorRow(), row);

  windows.close();
  EXPECT_TRUE(sameGrid(screen.grid, original));
}

TEST_F(Windows, FrameGlyphsColoursAndInterior) {
  settings.WN = "TRUE";
  settings.WR = 1, settings.WS = 3, settings.WF = 2, settings.WB = 0;
  ASSERT_TRUE(windows.open(11, 8, 70, 15));
  const std::string top = "\325" + std::string(58, '\315') + "\270";
  const std::string side = "\263" + std::string(58, ' ') + "\263";
  const std::string bottom = "\324" + std::string(58, '\315') + "\276";
  EXPECT_EQ(text(11, 8, 60), top);
  for (int row = 9; row <= 14; ++row)
    EXPECT_EQ(text(11, row, 60), side) << "row " << row;
  EXPECT_EQ(text(11, 15, 60), bottom);
  EXPECT_EQ(text(10, 8, 1), " "); // nothing drawn outside the box
  EXPECT_EQ(text(71, 15, 1), " ");
  EXPECT_EQ(attrAt(11, 8), attr(1, 3));
  EXPECT_EQ(attrAt(70, 12), attr(1, 3));
  EXPECT_EQ(attrAt(40, 12), attr(2, 0));
  // The interior is the text window, in WF/WB, with the cursor at its top left.
  EXPECT_EQ(screen.window().left, 12);
  EXPECT_EQ(screen.window().top, 9);
  EXPECT_EQ(screen.window().right, 69);
  EXPECT_EQ(screen.window().bottom, 14);
  EXPECT_EQ(screen.attribute(), attr(2, 0));
  EXPECT_EQ(screen.cursorCol(), 12);
  EXPECT_EQ(screen.cursorRow(), 9);
}

struct TitleCase {
  int left, right;
  const char *title;
  int column; // where "\021" lands
};

// Named in test listings instead of as a byte dump.
void PrintTo(const TitleCase &c, std::ostream *os) { *os << c.left << "-" << c.right << " " << c.title; }

class WindowTitles : public ScreenFixture, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(WindowTitles, TitleIsCentredOnTheTopBorderInItsColours) {
  const TitleCase &c = GetParam();
  settings.WN = "TRUE";
  settings.WU = 14, settings.WV = 4;
  ASSERT_TRUE(windows.open(c.left, 3, c.right, 10, c.title));
  const std::string shown = "\021 " + std::string(c.title) + " \020";
  EXPECT_EQ(text(c.column, 3, int(shown.size())), shown);
  EXPECT_EQ(text(c.column - 1, 3, 1), "\315");
  EXPECT_EQ(text(c.column + int(shown.size()), 3, 1), "\315");
  for (size_t i = 0; i < shown.size(); ++i)
    EXPECT_EQ(attrAt(c.column + int(i), 3), attr(14, 4));
}

INSTANTIATE_TEST_SUITE_P(, WindowTitles,
                         ::testing::Values(TitleCase{1, 80, "Hi", 38},    // 1 + (80-2-3)/2
                                           TitleCase{11, 70, "Test", 37}, // 11 + (60-4-3)/2
                                           TitleCase{11, 70, "Abc", 38},  // 11 + (60-3-3)/2
                                           TitleCase{12, 69, "Change Parameters", 31}));

TEST_F(Windows, AnEleventhWindowIsRefusedAndTheStackStillUnwinds) {
  settings.WN = "TRUE";
  fillPattern();
  const platform::CellGrid original = screen.grid;
  for (int i = 0; i < screen::Window::kMaxDepth; ++i)
    ASSERT_TRUE(windows.open(1 + i, 1 + i, 40 + i, 12 + i, "W" + std::to_string(i)));
  const platform::CellGrid full = screen.grid;
  const screen::TextWindow inside = screen.window();

  EXPECT_FALSE(windows.open(2, 2, 60, 20, "one too many"));
  EXPECT_EQ(windows.depth(), screen::Window::kMaxDepth);
  EXPECT_TRUE(sameGrid(screen.grid, full));
  EXPECT_EQ(screen.window().left, inside.left);

  for (int i = 0; i < screen::Window::kMaxDepth; ++i)
    windows.close();
  EXPECT_TRUE(sameGrid(screen.grid, original));
  windows.close(); // an empty stack: nothing happens
  EXPECT_TRUE(sameGrid(screen.grid, original));
}

TEST_F(Windows, ExplodingOpeningEndsInTheSameBoxAfterGrowingBoxesInTheTitleBackground) {
  settings.WN = "TRUE";
  settings.WV = 4, settings.WB = 0;
  ASSERT_TRUE(windows.open(5, 4, 75, 20, "Boxes"));
  const platform::CellGrid plain = screen.grid;
  windows.close();

  settings.EW = "TRUE";
  std::vector<platform::CellGrid> frames;
  services.setPresenter([&] { frames.push_back(screen.grid); });
  ASSERT_TRUE(windows.open(5, 4, 75, 20, "Boxes"));
  EXPECT_TRUE(sameGrid(screen.grid, plain));

  // The boxes shown on the way grow wider every time and have their insides in WV. The first
  // is two rows high, so the middle row is its top border.
  ASSERT_GE(frames.size(), 3u);
  auto isLeftEdge = [](uint8_t ch) { return ch == 179 || ch == 213 || ch == 212; };
  int lastLeft = 41, withInside = 0;
  for (const platform::CellGrid &f : frames) {
    int left = 40;
    while (left > 1 && !isLeftEdge(f.at(left, 12).ch))
      --left;
    EXPECT_LT(left, lastLeft);
    EXPECT_GT(left, 5);
    lastLeft = left;
    if (f.at(left, 12).ch == 179) {
      ++withInside;
      EXPECT_EQ(f.at(40, 12).attr, attr(2, 4));
    }
  }
  EXPECT_GE(withInside, 2);
}

TEST_F(Windows, TheWhistleTakesThreeMillisecondsPerRowUnlessStopped) {
  settings.WN = "FALSE";
  int64_t start = clock.nowMs();
  ASSERT_TRUE(windows.open(10, 5, 40, 12)); // eight rows
  EXPECT_EQ(clock.nowMs() - start, 8 * 3);
  windows.close();

  settings.WN = "TRUE";
  start = clock.nowMs();
  ASSERT_TRUE(windows.open(10, 5, 40, 12));
  EXPECT_EQ(clock.nowMs() - start, 0);
}

TEST_F(Windows, ClosingMarksTheStatusLineForRedraw) {
  settings.WN = "TRUE";
  status.draw();
  ASSERT_TRUE(windows.open(1, 20, 80, 25, "Bottom"));
  EXPECT_EQ(text(1, 25, 1), "\324");
  windows.close();
  screen.grid.at(5, 25).ch = '*'; // scribble on the status line
  status.tick(false);             // no time passed, but the close asked for a redraw
  EXPECT_EQ(text(5, 25, 1), " ");
}

} // namespace
} // namespace screen_test
