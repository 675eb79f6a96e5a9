// Row 25: the golden layouts (off line, cable mode, connected), the indicators, the clock text,
// and the tick: periodic redraws, the carrier watch and the screen blanker on the virtual clock.
#include <functional>

#include "screen_fixture.h"

namespace screen_test {
namespace {

class StatusLineTest : public ScreenFixture {
protected:
  // Sets the values the expected rows are built on: the clock reads 13:07:09, and the speed text
  // carries its own trailing blank.
  StatusLineTest() {
    settings.WN = "TRUE"; // no whistle: the blanker's window opens without delays
    clock.setWallTime({2026, 6, 15, 13, 7, 9, 0});
    status.state.speedText = "2400 ";
  }
  std::string row25() const { return screen.grid.rowText(25); }
};

TEST_F(StatusLineTest, OffLineLayout) {
  // A small window, other colours and a moved cursor, so that the checks at the end can tell
  // whether draw() put all of them back.
  screen.setWindow(5, 5, 60, 20);
  screen.setColors(2, 1);
  screen.gotoXY(7, 3);
  status.draw();
  // An octal escape takes at most three digits, so "\26313:07" is a bar followed by 13:07. The
  // time stands in columns 68-72, a bar in 73, and the five characters of the speed text in 75-79.
  EXPECT_EQ(row25(),
            "                 \263 Alt-H=Help \263 OFF LINE    \263  \263  \263   \263 \263  \263"
            "  \263   \26313:07\263 2400  ");
  // attr(3, 6) packs to 0x63, the background in the high half.
  for (int col = 1; col <= 79; ++col)
    ASSERT_EQ(attrAt(col, 25), attr(3, 6)) << "column " << col;
  EXPECT_EQ(attrAt(80, 25), 0x07); // past the speed nothing is written
  // The screen state around the draw is untouched.
  EXPECT_EQ(screen.window().left, 5);
  EXPECT_EQ(screen.attribute(), attr(2, 1));
  EXPECT_EQ(screen.whereX(), 7);
  EXPECT_EQ(screen.whereY(), 3);
}

TEST_F(StatusLineTest, CableModeReplacesOffLine) {
  status.state.cableMode = true;
  status.draw();
  // " CABLE MODE  " fills the same 13 columns, 32-44, as the off-line text, so the bars at 31 and
  // 45 stay put.
  EXPECT_EQ(text(31, 25, 15), "\263 CABLE MODE  \263");
}

TEST_F(StatusLineTest, ConnectedLayoutWithNameAndCapture) {
  status.state.connected = true;
  status.state.connectTime = "00:12";
  status.state.redrawName = true;
  status.state.partyName = "Night Owl BBS";
  status.draw();
  // While connected, the name has columns 1-38, over the help text, and the time follows the bar
  // in 39.
  EXPECT_EQ(text(1, 25, 46), " Night Owl BBS                        \26300:12\263 ");
  EXPECT_EQ(text(46, 25, 3), "  \263"); // the indicators follow the time

  // The capture count takes the name's field although the name is still set.
  status.state.captureState = 1;
  status.state.captureCount = 42;
  status.draw();
  EXPECT_EQ(text(1, 25, 39), "  CAPTURE: 42                         \263");

  status.state.connected = false;
  status.state.captureState = 2;
  status.draw();
  // Off line the field is shorter: it ends at column 30, because the bar in 31 belongs to the
  // off-line text.
  EXPECT_EQ(text(1, 25, 31), "  suspend: 42                 \263");
}

TEST_F(StatusLineTest, EndedCallGivesTheHelpFieldBack) {
  status.state.connected = true;
  status.state.redrawName = true; // the dialer keeps the flag when its call ends
  status.state.partyName = "Night Owl BBS";
  status.draw();
  // Only connected changes. The name and its flag stay set, so the help text can return only if
  // the draw goes by connected as well.
  status.state.connected = false;
  status.draw();
  EXPECT_EQ(text(1, 25, 45), "                 \263 Alt-H=Help \263 OFF LINE    \263");
}

TEST_F(StatusLineTest, ConnectedBeforeANameShowsNothingOfOffLine) {
  status.draw(); // OFF LINE
  status.state.connected = true; // a host call answered, its caller not yet named
  status.state.connectTime = "00:00";
  status.draw();
  // The first draw left " OFF LINE" from column 32 on. The time field covers columns 39-45, so
  // 32-38 have to be blanked or " OFF LI" would remain beside it.
  EXPECT_EQ(text(1, 25, 46), std::string(17, ' ') + "\263 Alt-H=Help \263       \26300:00\263 ");
}

TEST_F(StatusLineTest, HostModeNameShowsPageOrCityCutTo37) {
  state.mode = core::ProgramMode::Host;
  status.state.connected = true;
  status.state.redrawName = true;
  status.state.partyName = "JOHN SMITH";
  status.state.callerCity = "A VERY LONG CITY NAME, SOMEWHERE FAR AWAY";
  status.draw();
  // Ten characters of name and the '~' leave 26 of the 37 for the city, which ends at "SOM".
  EXPECT_EQ(text(2, 25, 37), "JOHN SMITH~A VERY LONG CITY NAME, SOM");
  status.state.pagedSysop = true;
  status.draw();
  // The page notice replaces the city. It is 23 characters long, and the six blanks after it show
  // that the longer text was cleared.
  EXPECT_EQ(text(2, 25, 29), "JOHN SMITH - HAS PAGED!      ");
}

struct IndicatorCase {
  const char *name;
  // Gets both states because the indicators draw on both: the line's own flags and the program's
  // mode.
  std::function<void(screen::StatusState &, core::ProgramState &)> set;
  const char *shown; // columns 46-67
  bool beepsOff = false; // the services' flag, which the Q shows
};

// Named in test listings instead of as a byte dump.
void PrintTo(const IndicatorCase &c, std::ostream *os) { *os << c.name; }

class StatusIndicators : public StatusLineTest,
                         public ::testing::WithParamInterface<IndicatorCase> {};

TEST_P(StatusIndicators, ShowTheFlags) {
  GetParam().set(status.state, state);
  services.beepsOff = GetParam().beepsOff;
  status.draw();
  EXPECT_EQ(text(46, 25, 22), GetParam().shown);
}

// The bars stay in place whichever flags are set. Between them stand the host letter in 47, VT in
// 49-50, HDX in 52-54, Q in 56, PR in 58-59, CD in 61-62, and Chk or SCR in 64-66.
INSTANTIATE_TEST_SUITE_P(
    , StatusIndicators,
    ::testing::Values(
        IndicatorCase{"None", [](screen::StatusState &, core::ProgramState &) {},
                      "  \263  \263   \263 \263  \263  \263   \263"},
        IndicatorCase{"VtAndHalfDuplex",
                      [](screen::StatusState &s, core::ProgramState &) { s.vt100 = s.halfDuplex = true; },
                      "  \263VT\263HDX\263 \263  \263  \263   \263"},
        IndicatorCase{"QuietPrinterCarrier",
                      [](screen::StatusState &s, core::ProgramState &) { s.printerEcho = s.carrier = true; },
                      "  \263  \263   \263Q\263PR\263CD\263   \263", true},
        IndicatorCase{"ChecksumBeforeScript",
                      [](screen::StatusState &s, core::ProgramState &p) {
                        // Both want the last field; the checksum mark wins, and SCR shows only
                        // without it.
                        s.checksumMode = true;
                        p.mode = core::ProgramMode::Script;
                      },
                      "  \263  \263   \263 \263  \263  \263Chk\263"},
        IndicatorCase{"Script", [](screen::StatusState &, core::ProgramState &p) {
                        p.mode = core::ProgramMode::Script;
                      },
                      "  \263  \263   \263 \263  \263  \263SCR\263"},
        IndicatorCase{"HostLetter",
                      [](screen::StatusState &s, core::ProgramState &p) {
                        p.mode = core::ProgramMode::Host;
                        s.hostLetter = 'A';
                      },
                      " A\263  \263   \263 \263  \263  \263   \263"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(StatusLineTest, MidnightHourReads24) {
  // Five past midnight: hour 0 is written as 24, the minutes are unchanged.
  clock.setWallTime({2026, 6, 15, 0, 5, 9, 0});
  status.draw();
  EXPECT_EQ(text(68, 25, 5), "24:05");
}

TEST_F(StatusLineTest, FrozenLineIsNotDrawnUntilThawed) {
  status.state.frozen = true;
  status.draw();
  clock.advance(5000);
  status.tick(false);
  EXPECT_EQ(row25(), std::string(80, ' '));
  status.state.frozen = false;
  // The clock has not moved since the previous tick, so this draw can come only from the request
  // kept while frozen. At 13:07:14 the minute is still 07.
  status.tick(false); // the redraw asked for while frozen is still due
  EXPECT_EQ(text(68, 25, 5), "13:07");
}

TEST_F(StatusLineTest, TickRedrawsEvery1000TicksAndOncePerSecondWhileIdle) {
  status.draw();
  // Column 3 is blank in this layout, so the star lasts exactly until the next redraw.
  screen.grid.at(3, 25).ch = '*';
  for (int i = 1; i < 1000; ++i)
    status.tick(false);
  EXPECT_EQ(text(3, 25, 1), "*"); // no time has passed, no redraw was asked for
  // The thousandth tick since the draw; the clock has stood still, so the count alone brings the
  // redraw.
  status.tick(false);
  EXPECT_EQ(text(3, 25, 1), " ");

  // One tick after a minute of idling shows the new time.
  clock.advance(60000);
  status.tick(false);
  EXPECT_EQ(text(68, 25, 5), "13:08");
}

struct CarrierCase {
  const char *name;
  const char *fc;
  bool hostMode;
  // Also the number of beeps expected, and so of 225 ms delays.
  int lostCalls;
};

// Named in test listings instead of as a byte dump.
void PrintTo(const CarrierCase &c, std::ostream *os) { *os << c.name; }

class CarrierWatch : public StatusLineTest, public ::testing::WithParamInterface<CarrierCase> {};

TEST_P(CarrierWatch, ADroppedCallIsEndedOnceWithABeep) {
  const CarrierCase &c = GetParam();
  settings.FC = c.fc;
  state.mode = c.hostMode ? core::ProgramMode::Host : core::ProgramMode::Terminal;
  bool carrier = false;
  int lost = 0;
  // The hooks capture the locals by reference, so the test moves the carrier between ticks and
  // counts the reports.
  watch.carrier = [&] { return carrier; };
  watch.lost = [&] { ++lost; };
  // This tick sees the carrier down, so that its coming up on the next one is a change.
  status.tick(false);
  carrier = true;
  status.tick(false);
  EXPECT_EQ(lost, 0); // carrier coming up ends nothing

  status.draw();
  screen.grid.at(3, 25).ch = '*';
  const int64_t before = clock.nowMs();
  carrier = false;
  // Only the first of these three ticks sees a change. The other two find the carrier still down
  // and must not report the loss again.
  status.tick(false);
  status.tick(false);
  status.tick(false);
  EXPECT_EQ(lost, c.lostCalls);
  EXPECT_EQ(console.bellCount(), c.lostCalls);
  EXPECT_EQ(clock.nowMs() - before, c.lostCalls * 225); // the beep's length
  EXPECT_EQ(text(3, 25, 1), " ");                       // every change redraws
}

INSTANTIATE_TEST_SUITE_P(, CarrierWatch,
                         ::testing::Values(CarrierCase{"Terminal", "FALSE", false, 1},
                                           CarrierCase{"ForcedCarrier", "TRUE", false, 0},
                                           CarrierCase{"HostMode", "FALSE", true, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(StatusLineTest, BlankerWithSbZeroNeverRuns) {
  settings.SB = 0;
  fillPattern();
  const platform::CellGrid before = screen.grid;
  // It doubles as a detector: still pending after 200 idle minutes, it shows that no blanker ran.
  console.pushKey(key('x')); // would end a blanker at once, and be eaten by it
  for (int i = 0; i < 200; ++i) {
    clock.advance(60000);
    status.tick(false);
  }
  EXPECT_EQ(console.pendingKeys(), 1u);
  EXPECT_EQ(console.presentCount(), 0);
  // Row 25 is left out because the ticks redraw it.
  for (int row = 1; row <= 24; ++row)
    EXPECT_EQ(screen.grid.rowText(row), before.rowText(row));
}

TEST_F(StatusLineTest, ActivityPostponesTheBlanker) {
  settings.SB = 1;
  console.pushKey(key('x'));
  clock.advance(50000);
  // The argument reports activity and restarts the idle time. Without it the next check would come
  // at 100 s, past the one-minute limit; with it that check is at 50 s, and the last one at 61 s.
  status.tick(true);
  clock.advance(50000);
  status.tick(false);
  EXPECT_EQ(console.pendingKeys(), 1u); // 50 s since the last key: not yet
  clock.advance(11000);
  status.tick(false);
  EXPECT_EQ(console.pendingKeys(), 0u); // blanked, and the key that ended it was eaten
}

TEST_F(StatusLineTest, BlankerMovesTheTimeEveryTenSecondsAndRestoresTheScreen) {
  settings.SB = 1;
  clock.setWallTime({2026, 6, 15, 13, 0, 0, 0});
  status.draw();
  fillPattern();
  // The pattern also covered row 25, so the line is drawn again before the snapshot is taken.
  status.draw();
  screen.setWindow(1, 1, 80, 24);
  screen.setColors(3, 1);
  screen.gotoXY(20, 10);
  const platform::CellGrid before = screen.grid;

  clock.advance(61000);
  const int64_t start = clock.nowMs();
  std::vector<platform::CellGrid> frames;
  // Keeps a frame only when the grid differs from the last one kept, so frames holds one entry for
  // each position of the time. The key that ends the blanker arrives 20 s in, once the third
  // position is up.
  services.setPresenter([&] {
    if (frames.empty() || !sameGrid(frames.back(), screen.grid))
      frames.push_back(screen.grid);
    if (clock.nowMs() >= start + 20000 && console.pendingKeys() == 0)
      console.pushKey(key('q'));
  });
  status.tick(false);

  ASSERT_EQ(frames.size(), 3u);
  const char *times[] = {"13:01.01", "13:01.11", "13:01.21"};
  for (int i = 0; i < 3; ++i) {
    const platform::CellGrid &f = frames[size_t(i)];
    // Each move goes one row down and one column right: frame 0 starts at column 1 of row 1, frame
    // 2 at column 3 of row 3. The text is hours, minutes and seconds, 61 s after 13:00:00 for the
    // first.
    EXPECT_EQ(f.rowText(i + 1).substr(size_t(i), 8), times[i]) << "frame " << i;
    std::string blanks(80, ' ');
    // What stands before and after the eight characters of time must add up to 72 blanks.
    EXPECT_EQ(f.rowText(i + 1).substr(0, size_t(i)) + f.rowText(i + 1).substr(size_t(i) + 8),
              blanks.substr(8));
    EXPECT_EQ(f.rowText(25), blanks);
    EXPECT_EQ(f.at(40, 25).attr, 0x07);
  }
  EXPECT_EQ(console.pendingKeys(), 0u);
  EXPECT_FALSE(keyboard.hit());
  // The blanker's window is closed again, and the checks below find the contents, colours and
  // cursor from before it.
  EXPECT_EQ(windows.depth(), 0);
  for (int row = 1; row <= 24; ++row)
    EXPECT_EQ(screen.grid.rowText(row), before.rowText(row));
  EXPECT_EQ(text(68, 25, 5), "13:01");
  EXPECT_EQ(screen.window().bottom, 24);
  EXPECT_EQ(screen.attribute(), attr(3, 1));
  EXPECT_EQ(screen.whereX(), 20);
  EXPECT_EQ(screen.whereY(), 10);
}

} // namespace
} // namespace screen_test
