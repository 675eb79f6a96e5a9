// ANSI mode (the default) and what both modes share: text, control bytes, wrapping, the
// sequence parser's rules for text that no final ends, graphic rendition, replies and monitor
// mode. Golden screens: bytes in, rows, attributes and the cursor out.
#include <map>

#include "tests/terminal/emulator_fixture.h"

namespace terminal_test {
namespace {

using Emu = EmulatorFixture;

struct ScreenCase {
  const char *name;
  std::string input;
  std::map<int, std::string> rows; // rows not named must be blank
  std::pair<int, int> cursor;      // column, row
};

// Named in test listings instead of as a byte dump.
void PrintTo(const ScreenCase &c, std::ostream *os) { *os << c.name; }

class AnsiScreens : public EmulatorFixture, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(AnsiScreens, ShowsTheExpectedRowsAndCursor) {
  const ScreenCase &c = GetParam();
  feed(c.input);
  for (int r = 1; r <= 24; ++r) {
    auto it = c.rows.find(r);
    EXPECT_EQ(row(r), it == c.rows.end() ? "" : it->second) << "row " << r;
  }
  EXPECT_EQ(cursor(), c.cursor);
}

const std::string k80(80, 'x');

INSTANTIATE_TEST_SUITE_P(
    Ansi, AnsiScreens,
    ::testing::Values(
        ScreenCase{"Text", "Hello", {{1, "Hello"}}, {6, 1}},
        ScreenCase{"CrLf", "one\r\ntwo", {{1, "one"}, {2, "two"}}, {4, 2}},
        ScreenCase{"LfKeepsColumn", "ab\ncd", {{1, "ab"}, {2, "  cd"}}, {5, 2}},
        ScreenCase{"Backspace", "abc\b\bX", {{1, "aXc"}}, {3, 1}},
        ScreenCase{"CursorMoves",
                   "\033[5;10H*\033[2A+\033[3D-\033[B#\033[C!",
                   {{3, "        - +"}, {4, "         # !"}, {5, "         *"}},
                   {13, 4}},
        ScreenCase{"ZeroCountsAsOne", "\033[3;3H\033[0Aa\033[0Cb", {{2, "  a b"}}, {6, 2}},
        ScreenCase{"MovesStopAtTheEdges", "\033[99A\033[99Dx\033[999;999H", {{1, "x"}}, {80, 24}},
        ScreenCase{"WrapAtTheBottomScrolls",
                   "top\033[24;80Hy",
                   {{23, std::string(79, ' ') + "y"}},
                   {1, 24}},
        ScreenCase{"EmptyPositionIsHome", "abc\033[Hz\033[;5fq", {{1, "zbc q"}}, {6, 1}},
        // Both forms of erase: to the end and from the start, of the line and of the screen.
        ScreenCase{"EraseLine",
                   "abcdef\033[1;3H\033[K\r\n123456\033[2;3H\033[1K",
                   {{1, "ab"}, {2, "   456"}},
                   {3, 2}},
        ScreenCase{"EraseLineLowerK", "abcdef\033[1;3H\033[2k", {}, {3, 1}},
        ScreenCase{"EraseDisplayToEnd",
                   "aaa\r\nbbb\r\nccc\033[2;2H\033[J",
                   {{1, "aaa"}, {2, "b"}},
                   {2, 2}},
        ScreenCase{"EraseDisplayFromStart",
                   "aaa\r\nbbb\r\nccc\033[2;2H\033[1J",
                   {{2, "  b"}, {3, "ccc"}},
                   {2, 2}},
        ScreenCase{"EraseAllHomes", "aaa\r\nbbb\033[2J*", {{1, "*"}}, {2, 1}},
        ScreenCase{"SaveRestore",
                   "\033[4;4H\033[s\033[10;10Hx\033[uy",
                   {{4, "   y"}, {10, "         x"}},
                   {5, 4}},
        ScreenCase{"RestoreWithoutSaveStays", "ab\033[u", {{1, "ab"}}, {3, 1}},
        // A line that fills the row wraps once; its CR LF is the wrap's own line feed.
        ScreenCase{"WrapAbsorbsTheLineFeed", k80 + "\r\nnext", {{1, k80}, {2, "next"}}, {5, 2}},
        ScreenCase{"WrapThenTwoLineFeeds", k80 + "\n\nz", {{1, k80}, {3, "z"}}, {2, 3}},
        ScreenCase{"WrapFlagLastsOnlyOneCharacter",
                   k80 + "a\r\nb",
                   {{1, k80}, {2, "a"}, {3, "b"}},
                   {2, 3}},
        ScreenCase{"ColoursDoNotEndAWrap", k80 + "\033[0m\r\nb", {{1, k80}, {2, "b"}}, {2, 2}},
        ScreenCase{"TabStops", "a\tb\tc", {{1, "a       b       c"}}, {18, 1}},
        ScreenCase{"TabAtTheEndWraps", "\033[1;75H\tz", {{2, "z"}}, {2, 2}},
        ScreenCase{"ScrollAtTheBottom",
                   "top\033[24;1Hlast\nX",
                   {{22, ""}, {23, "last"}, {24, "    X"}},
                   {6, 24}},
        ScreenCase{"FormFeedClearsAndHomes", "abc\r\ndef\fZ", {{1, "Z"}}, {2, 1}},
        ScreenCase{"IgnoredBytes",
                   std::string("a\0b\x11"
                               "c\x13"
                               "d\x1a"
                               "e\x7f"
                               "f",
                               11) +
                       "\xff"
                       "g",
                   {{1, "abcdef g"}},
                   {9, 1}},
        ScreenCase{"OtherControlBytesShowTheirPictures", "\x01\x1f", {{1, "\x01\x1f"}}, {3, 1}},
        // ANSI mode has no line insert: L stays in the text and the x that is no final shows it.
        ScreenCase{"TextThatNoFinalEnds", "\033[Lx.", {{1, "LX."}}, {4, 1}},
        ScreenCase{"LowerCaseLettersAreUpperCased", "\033[1;2e4x", {{1, "1;2E4X"}}, {7, 1}},
        // A control byte breaks a sequence off: the text is shown and the control still acts.
        ScreenCase{"BrokenSequenceBeforeCrLf", "\033[c\r\nnext", {{1, "C"}, {2, "next"}}, {5, 2}},
        ScreenCase{"ControlsInsideSequences",
                   "ab\033[1\bX\033[5\tz\033\r\n\033[\a.",
                   {{1, "abX5    z"}, {2, "."}},
                   {2, 2}},
        // Private modes are read to their final byte and the ones not known vanish.
        ScreenCase{"PrivateModesLeaveNoFragments",
                   "\033[?25lText\033[?25hA\033[=7hB\033[?1049hC\033[?2004lD\033[=3hE"
                   "\033[?2$pF\033[?5iG\033[?1;2cH\033[>cI\033[>0;1cJ\033[<1;2;3MK",
                   {{1, "TextABCDEFGHIJK"}},
                   {16, 1}},
        ScreenCase{"BrokenPrivateSequenceIsDropped",
                   "\033[?25\r\nx\033[?1\033[2Cy\033[?\xb0z",
                   {{2, "x  y\xb0z"}},
                   {7, 2}},
        ScreenCase{"EscInsideASequenceStartsANewOne", "\033[12\033[2Cz", {{1, "12  z"}}, {6, 1}}),
    [](const ::testing::TestParamInfo<ScreenCase> &info) { return std::string(info.param.name); });

TEST_F(Emu, AutoWrapOffOverwritesTheLastColumn) {
  settings.AW = "FALSE";
  rebuild();
  feed(k80 + "yz");
  EXPECT_EQ(row(1), std::string(79, 'x') + "z");
  EXPECT_EQ(row(2), "");
  EXPECT_EQ(cursor(), std::make_pair(80, 1));
}

TEST_F(Emu, AutoLineFeedMakesCrANewLineButNotTwiceAfterAWrap) {
  settings.LF = "TRUE";
  rebuild();
  feed("ab\rcd\r" + k80 + "\rz");
  EXPECT_EQ(row(1), "ab");
  EXPECT_EQ(row(2), "cd");
  EXPECT_EQ(row(3), k80);
  EXPECT_EQ(row(4), "z");
}

TEST_F(Emu, HostModeAlwaysFeedsALineOnCr) {
  state.mode = core::ProgramMode::Host;
  feed("ab\rcd");
  EXPECT_EQ(row(2), "cd");
}


// A control sequence with its control characters shown, for test listings.
std::string printable(const char *text) {
  std::string out;
  for (const char *c = text; *c; ++c)
    out += (*c == 27) ? std::string("ESC") : std::string(1, *c);
  return out;
}

struct SgrCase {
  const char *sequence;
  uint8_t attribute; // with FG 7, BG 0
};

// Named in test listings instead of as a byte dump.
void PrintTo(const SgrCase &c, std::ostream *os) { *os << printable(c.sequence); }

class Rendition : public EmulatorFixture, public ::testing::WithParamInterface<SgrCase> {};

TEST_P(Rendition, SetsTheAttributeOfTheFollowingText) {
  feed(std::string("\033[") + GetParam().sequence + "Q");
  EXPECT_EQ(attrAt(1, 1), GetParam().attribute) << GetParam().sequence;
  EXPECT_EQ(screen->attribute(), GetParam().attribute) << "the Screen's colours follow";
}

INSTANTIATE_TEST_SUITE_P(
    Sgr, Rendition,
    ::testing::Values(
        SgrCase{"m", attr(7, 0)}, SgrCase{"1m", attr(15, 0)}, SgrCase{"31m", attr(4, 0)},
        SgrCase{"1;31m", attr(12, 0)}, SgrCase{"31;1m", attr(12, 0)}, SgrCase{"32;44m", attr(2, 1)},
        SgrCase{"33;46m", attr(6, 3)}, SgrCase{"34;45m", attr(1, 5)}, SgrCase{"35;47m", attr(5, 7)},
        SgrCase{"36;40m", attr(3, 0)}, SgrCase{"37;41m", attr(7, 4)}, SgrCase{"30;42m", attr(0, 2)},
        SgrCase{"4m", attr(1, 0)}, SgrCase{"5m", attr(0x87, 0)}, SgrCase{"1;5;36m", attr(0x8B, 0)},
        SgrCase{"7m", attr(0, 7)}, SgrCase{"44;8m", attr(1, 1)}, SgrCase{"1;31;0m", attr(7, 0)},
        SgrCase{"1;31;0;32m", attr(2, 0)}, SgrCase{"39;49;99m", attr(7, 0)}),
    [](const ::testing::TestParamInfo<SgrCase> &info) {
      std::string n;
      for (const char *p = info.param.sequence; *p; ++p)
        n += (*p >= '0' && *p <= '9') ? *p : '_';
      return "sgr" + n;
    });

TEST_F(Emu, NormalRenditionUsesTheOnlineColours) {
  settings.FG = 14;
  settings.BG = 1;
  rebuild();
  feed("a\033[31;42mb\033[0mc\033[7md");
  EXPECT_EQ(attrAt(1, 1), attr(14, 1));
  EXPECT_EQ(attrAt(2, 1), attr(4, 2));
  EXPECT_EQ(attrAt(3, 1), attr(14, 1));
  EXPECT_EQ(attrAt(4, 1), attr(1, 6)) << "reverse: foreground BG, background FG";
}

TEST_F(Emu, ColourRemapChangesTheForegroundColours) {
  emu->setColourRemap({0, 9, 2, 3, 12, 5, 6, 7}); // blue and red made bright
  feed("\033[31ma\033[34mb\033[41mc");
  EXPECT_EQ(attrAt(1, 1), attr(12, 0));
  EXPECT_EQ(attrAt(2, 1), attr(9, 0));
  EXPECT_EQ(attrAt(3, 1), attr(9, 4));
}

TEST_F(Emu, AbnormalEndShowsTheTextThenAppliesItsNumbers) {
  feed("\033[1;31xy");
  EXPECT_EQ(row(1), "1;31Xy");
  EXPECT_EQ(attrAt(5, 1), attr(7, 0)) << "the text is shown in the colours before";
  EXPECT_EQ(attrAt(6, 1), attr(12, 0));
}

TEST_F(Emu, ErasedCellsTakeTheCurrentBackground) {
  feed("\033[44m\033[2J\033[41m\033[K");
  EXPECT_EQ(attrAt(1, 1), attr(7, 4));
  EXPECT_EQ(attrAt(1, 2), attr(7, 1));
  EXPECT_EQ(attrAt(80, 24), attr(7, 1));
}

TEST_F(Emu, ATextOf255CharactersIsDroppedUnseen) {
  // 254 characters are still one sequence and its final acts on them...
  feed("\033[" + std::string(252, '0') + "12C*");
  EXPECT_EQ(row(1), std::string(12, ' ') + "*");
  // ...the 255th drops it: nothing of it is shown and the bytes after it are text again.
  feed("\r\n\033[" + std::string(255, '1') + "Cok");
  EXPECT_EQ(row(2), "Cok");
  EXPECT_FALSE(emu->escapeActive());
}

TEST_F(Emu, HugeNumbersKeepTheCursorOnTheScreen) {
  feed("\033[99999999999999999999;99999999999999999999H");
  EXPECT_EQ(cursor(), std::make_pair(80, 24));
  feed("\033[99999999999Ay");
  EXPECT_EQ(charAt(80, 1), 'y');
  EXPECT_EQ(cursor(), std::make_pair(1, 2));
}

TEST_F(Emu, CursorReportGivesRowAndColumn) {
  feed("\033[3;10H\033[6n");
  EXPECT_EQ(emu->takeReplies(), "\033[3;10R");
  EXPECT_EQ(emu->takeReplies(), "") << "taking the replies empties them";
  EXPECT_EQ(row(3), "") << "the request shows nothing";
}

TEST_F(Emu, RepliesNobodyTakesStopGrowing) {
  for (int i = 0; i < 10000; ++i)
    feed("\033[6n");
  std::string replies = emu->takeReplies();
  EXPECT_LE(replies.size(), terminal::Emulator::kMaxReplies);
  EXPECT_EQ(replies.substr(0, 6), "\033[1;1R");
}

TEST_F(Emu, MusicRequestIsAcknowledgedOnlyWhenMusicIsAllowed) {
  feed("\033{b");
  EXPECT_EQ(emu->takeReplies(), "\x06");
  EXPECT_TRUE(emu->musicRequested());
  feed("\033[b"); // after '[' the b is parameter text
  EXPECT_EQ(emu->takeReplies(), "");

  settings.MM = "FALSE";
  rebuild();
  feed("\033{b");
  EXPECT_EQ(emu->takeReplies(), "");
  EXPECT_FALSE(emu->musicRequested());
  EXPECT_EQ(row(1), "");
}

TEST_F(Emu, BellGoesToTheHookAndShowsNothing) {
  feed("a\ab\a");
  EXPECT_EQ(bells, 2);
  EXPECT_EQ(row(1), "ab");
}

// The private modes this emulator knows act in both modes: the cursor is hidden and shown, and
// auto-wrap goes off and on, in the DEC form and the PC console's ESC [ = 7 h/l.
TEST_F(Emu, CursorVisibilityAndAutoWrapInBothModes) {
  for (bool vt : {false, true}) {
    SCOPED_TRACE(vt ? "VT-100" : "ANSI");
    settings.VT = vt ? "TRUE" : "FALSE";
    rebuild();
    feed("\033[?25l");
    EXPECT_FALSE(emu->cursorVisible());
    EXPECT_TRUE(screen->cursorHidden());
    feed("\033[?25h");
    EXPECT_FALSE(screen->cursorHidden());
    feed("\033[?25l");
    emu->reset();
    EXPECT_FALSE(screen->cursorHidden()) << "a reset shows the cursor again";

    feed("\033[=7l" + std::string(82, 'a'));
    EXPECT_FALSE(emu->autoWrap());
    EXPECT_EQ(row(2), "");
    feed("\033[=7h\033[1;80Hbc");
    EXPECT_EQ(row(2), "c");
    feed("\033[?7l\033[5;80Hde");
    EXPECT_EQ(row(6), "");
    feed("\033[?7h\033[>7l\033[<7l");
    EXPECT_TRUE(emu->autoWrap()) << "only the DEC and PC console forms set modes";
  }
}

// Origin mode and cursor keys stay VT-100's own.
TEST_F(Emu, AnsiModeIgnoresTheVt100OnlyPrivateModes) {
  feed("\033=\033[?1h\033[?6h\033[5;5Hx");
  EXPECT_FALSE(emu->cursorKeysApplication());
  EXPECT_FALSE(emu->originMode());
  EXPECT_EQ(charAt(5, 5), 'x');
}

TEST_F(Emu, MonitorModeShowsControlsInsteadOfObeyingThem) {
  emu->setMonitorMode(true);
  feed("\033[2J\r\n\xff\x7f"
       "a");
  EXPECT_EQ(row(1), "^[[2J^M^J \x7f"
                    "a");
  EXPECT_EQ(captured, "^[[2J^M^J \x7f"
                      "a");
  emu->setMonitorMode(false);
  feed("\033[31mb");
  EXPECT_EQ(attrAt(13, 1), attr(4, 0)) << "obeyed again once monitor mode is off";
}

TEST_F(Emu, CaptureGetsWhatIsShownButNotSequences) {
  feed("ab\033[31m\tc\r\n\b\033[1;2xd");
  EXPECT_EQ(captured, "ab      c\r\n\b1;2Xd");
}

TEST_F(Emu, LocalEchoOfBackspaceAndCr) {
  settings.LF = "TRUE";
  rebuild();
  emu->echoLocal('a', true);
  emu->echoLocal('b', true);
  emu->echoLocal(8, true);
  emu->echoLocal(13, true);
  emu->echoLocal('c', true);
  EXPECT_EQ(row(1), "a");
  EXPECT_EQ(row(2), "c") << "one new line, not the echo's plus the auto line feed's";
  EXPECT_EQ(captured, "ab\b \b\r\nc");
}

TEST_F(Emu, WritesStayInsideTheSplitScreensRemoteArea) {
  screen->onlineTop = 2;
  screen->onlineBottom = 17;
  screen->useOnlineArea();
  screen->fillRect(1, 18, 80, 25, '-', 7);
  screen->placeCursor(1, 2);
  for (int i = 0; i < 20; ++i)
    feed("line " + std::to_string(i) + "\r\n");
  feed("\033[99;99Hz\033[2J");
  EXPECT_EQ(row(1), "");
  EXPECT_EQ(row(18), std::string(80, '-'));
  EXPECT_EQ(cursor(), std::make_pair(1, 2));
  feed("\033[16;1Hend\033[6n");
  EXPECT_EQ(row(17), "end");
  EXPECT_EQ(emu->takeReplies(), "\033[16;4R") << "rows count from the area's top";
}

TEST_F(Emu, ResetRestoresColoursAndForgetsAHalfSequence) {
  feed("\033[1;33m\033[12");
  emu->reset();
  feed("x");
  EXPECT_EQ(row(1), "x");
  EXPECT_EQ(attrAt(1, 1), attr(7, 0));
}

// A small piece of BBS art made for this test: a coloured frame, a title placed by cursor
// moves, a shaded bar, and text after saved/restored positions.
TEST_F(Emu, AnsiArtFixture) {
  const std::string art = "\033[2J\033[1;34m\xc9\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xbb\r\n"
                          "\xba\033[0;33;41m WELCOME\033[1;34;40m\xba\r\n"
                          "\xc8\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xbc\r\n"
                          "\033[s\033[2;20H\033[5;32mNEW\033[u\033[0m\xb0\xb1\xb2\xdb\033[3C!"
                          "\033[10;1H\033[36mBye";
  feed(art);
  EXPECT_EQ(row(1), "\xc9\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xbb");
  EXPECT_EQ(row(2), "\xba WELCOME\xba         NEW");
  EXPECT_EQ(row(3), "\xc8\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xbc");
  EXPECT_EQ(row(4), "\xb0\xb1\xb2\xdb   !");
  EXPECT_EQ(row(10), "Bye");
  EXPECT_EQ(attrAt(1, 1), attr(9, 0));
  EXPECT_EQ(attrAt(2, 2), attr(6, 4));
  EXPECT_EQ(attrAt(9, 2), attr(6, 4));
  EXPECT_EQ(attrAt(10, 2), attr(9, 0));
  EXPECT_EQ(attrAt(20, 2), attr(0x8A, 0)) << "bold stays on with blink and green";
  EXPECT_EQ(attrAt(1, 4), attr(7, 0));
  EXPECT_EQ(attrAt(1, 10), attr(3, 0));
  EXPECT_EQ(cursor(), std::make_pair(4, 10));
}

} // namespace
} // namespace terminal_test
