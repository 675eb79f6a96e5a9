// Keys: the line editor's keys as a table of sequences, function-key macros and their numbers,
// playback (Esc stops it, typed keys wait behind it, only typed keys are recorded), and the
// waits and prompts built on them.
#include <map>

#include "screen_fixture.h"

namespace screen_test {
namespace {

namespace sc = platform::scan;
using screen::EditEnd;

const KeyCode kEnter = key('\r'), kEsc = key('\x1b'), kTab = key('\t'), kBs = key('\b');

// The terminal's macro engine as far as the keyboard sees it.
class FakeMacros : public screen::MacroHooks {
public:
  // Keyed by macro number. The other members are what a test sets or reads back: the keys of a
  // running playback, and a log of the calls made on this fake.
  std::map<int, std::deque<KeyCode>> table;
  std::deque<KeyCode> playback;
  bool isPlaying = false;
  int stops = 0;
  std::vector<int> expanded;
  std::vector<KeyCode> recorded;

  bool playing() override { return isPlaying; }
  // The end shows only on the call after the last key: with "ab" queued, two calls give 'a' and
  // 'b', and the third clears isPlaying and returns nothing.
  std::optional<KeyCode> playbackNext() override {
    if (playback.empty()) {
      isPlaying = false;
      return std::nullopt;
    }
    KeyCode k = playback.front();
    playback.pop_front();
    return k;
  }
  // Drops the keys still queued as well, so none of them can come out after the stop.
  void stopPlayback() override {
    isPlaying = false;
    playback.clear();
    ++stops;
  }
  void record(const KeyCode &k) override { recorded.push_back(k); }
  // The number is logged before the lookup, so a press whose macro is missing or empty still shows
  // in expanded. In both those cases out is left as it was; otherwise its contents are replaced.
  bool expand(int n, std::deque<KeyCode> &out) override {
    expanded.push_back(n);
    auto it = table.find(n);
    if (it == table.end() || it->second.empty())
      return false;
    out = it->second;
    return true;
  }
};

std::deque<KeyCode> keysOf(const std::string &s) {
  std::deque<KeyCode> out;
  for (char c : s)
    out.push_back(key(c));
  return out;
}

class KeyboardTest : public ScreenFixture {
protected:
  void type(const std::vector<KeyCode> &keys) {
    for (const KeyCode &k : keys)
      console.pushKey(k);
  }
  // Everything readKey hands out until it returns nothing, as text (extended keys as "<xx>").
  std::string drain() {
    // An empty key ends the loop, whether nothing is left or one press delivered nothing. A test
    // that expects such an empty press therefore reads it with readKey() first. The limit of 100
    // keys lets a macro that keeps producing keys fail the test instead of looping on.
    std::string out;
    for (int i = 0; i < 100; ++i) {
      KeyCode k = keyboard.readKey();
      if (k.empty())
        break;
      out += k.isExtended() ? "<" + std::to_string(k.scan()) + ">" : std::string(1, char(k.ch()));
    }
    return out;
  }
  FakeMacros macros;
};

// One edit from start to end. The last entry of keys has to be the one that ends the edit, since
// nothing else is typed while editLine runs.
struct EditCase {
  const char *name;
  const char *initial;
  size_t maxLength;
  std::vector<KeyCode> keys;
  const char *result;
  EditEnd end;
  bool allowTabEsc = true;
};

// Named in test listings instead of as a byte dump.
void PrintTo(const EditCase &c, std::ostream *os) { *os << c.name; }

class EditLine : public KeyboardTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EditLine, KeysGiveTextAndEnd) {
  const EditCase &c = GetParam();
  screen.gotoXY(10, 5);
  type(c.keys);
  std::string text = c.initial;
  EXPECT_EQ(keyboard.editLine(text, c.maxLength, c.allowTabEsc), c.end);
  // The comparison below spans 12 columns, more than the longest maxLength of 10. For "hello"
  // replaced by "X" it wants "X" and 11 blanks, so a leftover "ello" fails.
  EXPECT_EQ(text, c.result);
  // The field shows the result, with whatever was deleted blanked out.
  EXPECT_EQ(this->text(10, 5, 12), (std::string(c.result) + std::string(12, ' ')).substr(0, 12));
  // Holds for the insert-mode case too, which ends its edit without a second Ins.
  EXPECT_EQ(screen.cursorState().shape, platform::CursorShape::Underline);
  EXPECT_EQ(console.pendingKeys(), 0u);
}

// A letter replaces the old text only as the very first key: after Right, or even after an ignored
// Esc and Tab, it overwrites one character ("abc" to "zbc"). In insert mode with a maximum of 6,
// 'a' makes "ahello", which is full, so 'b' is dropped. Of three backspaces the last, typed at the
// start, removes nothing, which leaves "hel".
INSTANTIATE_TEST_SUITE_P(
    , EditLine,
    ::testing::Values(
        EditCase{
            "FirstLetterReplacesOldText", "hello", 10, {key('X'), kEnter}, "X", EditEnd::Enter},
        EditCase{"LaterLettersOverwrite",
                 "hello",
                 10,
                 {ext(sc::kRight), ext(sc::kRight), key('X'), kEnter},
                 "heXlo",
                 EditEnd::Enter},
        EditCase{"AppendAtEnd",
                 "hello",
                 10,
                 {ext(sc::kEnd), key('!'), kEnter},
                 "hello!",
                 EditEnd::Enter},
        EditCase{"FullFieldTakesNoMore",
                 "hello",
                 5,
                 {ext(sc::kEnd), key('!'), kEnter},
                 "hello",
                 EditEnd::Enter},
        EditCase{"InsertModeInsertsWhileShorterThanMax",
                 "hello",
                 6,
                 {ext(sc::kIns), key('a'), key('b'), kEnter},
                 "ahello",
                 EditEnd::Enter},
        EditCase{"BackspaceAtEndAndAtStart",
                 "hello",
                 10,
                 {ext(sc::kEnd), kBs, kBs, ext(sc::kHome), kBs, kEnter},
                 "hel",
                 EditEnd::Enter},
        EditCase{"DelAtCursor",
                 "hello",
                 10,
                 {ext(sc::kRight), ext(sc::kDel), kEnter},
                 "hllo",
                 EditEnd::Enter},
        EditCase{"LeftStopsAtStart",
                 "hello",
                 10,
                 {ext(sc::kLeft), ext(sc::kEnd), ext(sc::kLeft), ext(sc::kDel), kEnter},
                 "hell",
                 EditEnd::Enter},
        EditCase{"CtrlEndDeletesToEnd",
                 "hello",
                 10,
                 {ext(sc::kRight), ext(sc::kRight), ext(sc::kCtrlEnd), kEnter},
                 "he",
                 EditEnd::Enter},
        EditCase{"CtrlHomeClears",
                 "hello",
                 10,
                 {ext(sc::kEnd), ext(sc::kCtrlHome), key('a'), key('b'), kEnter},
                 "ab",
                 EditEnd::Enter},
        EditCase{"DownActsAsEnter", "abc", 10, {ext(sc::kDown)}, "abc", EditEnd::Enter},
        EditCase{"TabEnds", "abc", 10, {ext(sc::kEnd), key('d'), kTab}, "abcd", EditEnd::Tab},
        EditCase{"EscEnds", "abc", 10, {kEsc}, "abc", EditEnd::Esc},
        EditCase{"TabAndEscIgnoredWhenNotAllowed",
                 "abc",
                 10,
                 {kEsc, kTab, key('z'), kEnter},
                 "zbc",
                 EditEnd::Enter,
                 false},
        EditCase{"LongTextIsCutToMax", "abcdefgh", 4, {kEnter}, "abcd", EditEnd::Enter}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(KeyboardTest, InsTogglesTheBlockCursorWhileEditing) {
  std::vector<platform::CursorShape> shapes;
  // The screen is shown before each wait for a key: note the cursor and type the next key.
  std::deque<KeyCode> later = {ext(sc::kIns), kEnter};
  services.setPresenter([&] {
    shapes.push_back(screen.cursorState().shape);
    if (!later.empty()) {
      console.pushKey(later.front());
      later.pop_front();
    }
  });
  // This Ins is already pending when the edit begins, so the first wait sees its effect, Block.
  // That wait supplies the second Ins, the next one sees Underline and supplies Enter: two waits,
  // two shapes.
  type({ext(sc::kIns)});
  std::string text = "abc";
  keyboard.editLine(text, 10);
  ASSERT_EQ(shapes.size(), 2u);
  EXPECT_EQ(shapes[0], platform::CursorShape::Block);
  EXPECT_EQ(shapes[1], platform::CursorShape::Underline);
  EXPECT_EQ(screen.cursorState().shape, platform::CursorShape::Underline);
}

TEST_F(KeyboardTest, AnEmptyFunctionKeyMacroDeliversNothingForThatPress) {
  keyboard.macros = &macros;
  type({ext(sc::kF1), key('a')});
  // The press gives one empty key instead of reading on to 'a', which stays for the next call.
  EXPECT_TRUE(keyboard.readKey().empty());
  EXPECT_EQ(macros.expanded, std::vector<int>{0});
  EXPECT_EQ(keyboard.readKey(), key('a'));

  keyboard.macros = nullptr; // no macro engine at all: the same
  type({ext(sc::kF1), key('b')});
  EXPECT_TRUE(keyboard.readKey().empty());
  EXPECT_EQ(keyboard.readKey(), key('b'));
}

TEST_F(KeyboardTest, FunctionKeysSelectTheirMacroNumbers) {
  keyboard.macros = &macros;
  // The numbers run in tens: plain keys from 0, Shift from 10, Ctrl from 20, Alt from 30. Alt-F10
  // is thus 30 + 9 = 39.
  struct {
    uint8_t scan;
    int macro;
  } cases[] = {{sc::kF1, 0},      {sc::kF10, 9},    {sc::kShiftF1, 10},
               {sc::kCtrlF1, 20}, {sc::kAltF1, 30}, {sc::kAltF10, 39}};
  // All macros are filled in before the first press, so a key mapped to the wrong one of these
  // numbers shows that macro's text.
  for (auto c : cases)
    macros.table[c.macro] = keysOf("m" + std::to_string(c.macro) + ";");
  for (auto c : cases) {
    type({ext(c.scan)});
    EXPECT_EQ(drain(), "m" + std::to_string(c.macro) + ";") << "scan " << int(c.scan);
  }
  type({ext(sc::kF11), ext(sc::kAltX)}); // other extended keys are keys
  EXPECT_EQ(drain(), "<133><45>");
}

TEST_F(KeyboardTest, AMacroNamingAnotherExpandsItInPlace) {
  keyboard.macros = &macros;
  // Alt-F3 is number 30 + 2 = 32 and F3 is number 2.
  macros.table[32] = {key('<'), ext(sc::kF1 + 2), key('>')}; // Alt-F3 names F3
  macros.table[2] = keysOf("F3");
  type({ext(sc::kAltF1 + 2), key('!')});
  // The inner macro's keys come out where it was named, ahead of the rest of the outer one, and
  // the typed '!' follows both.
  EXPECT_EQ(drain(), "<F3>!");

  macros.table[5] = {ext(sc::kF1 + 5)}; // a macro that names itself ends, rather than hangs
  type({ext(sc::kF1 + 5), key('x')});
  // The press on the self-naming macro costs one empty key, and the typed 'x' is still there
  // afterwards.
  EXPECT_TRUE(keyboard.readKey().empty());
  EXPECT_EQ(drain(), "x");
}

TEST_F(KeyboardTest, EscTypedDuringPlaybackStopsItAndIsSwallowed) {
  keyboard.macros = &macros;
  macros.isPlaying = true;
  macros.playback = keysOf("abcdef");
  EXPECT_EQ(keyboard.readKey(), key('a'));
  type({kEsc});
  // The read that meets Esc returns neither the Esc nor the 'b' that was next in the playback.
  EXPECT_TRUE(keyboard.readKey().empty());
  EXPECT_EQ(macros.stops, 1);
  EXPECT_FALSE(macros.isPlaying);
  // "bcdef" went with the stop, and the Esc does not turn up later as a key.
  EXPECT_EQ(drain(), "");
}

TEST_F(KeyboardTest, TypedKeysWaitBehindPlaybackAndOnlyTypedKeysAreRecorded) {
  keyboard.macros = &macros;
  macros.isPlaying = true;
  macros.playback = keysOf("ab");
  type({key('z')});
  // 'z' was typed before the first read, yet it comes out only once the playback has run dry.
  EXPECT_EQ(drain(), "abz");
  EXPECT_EQ(macros.recorded, std::vector<KeyCode>{key('z')});
}

TEST_F(KeyboardTest, WaitKeyTimeoutUpperCasesOrAnswersYesAfterTheTime) {
  type({key('n')});
  EXPECT_EQ(keyboard.waitKeyTimeout(500), 'N');
  const int64_t start = clock.nowMs();
  EXPECT_EQ(keyboard.waitKeyTimeout(250), 'Y');
  // The argument counts hundredths of a second: 250 * 10 = 2500 ms.
  EXPECT_EQ(clock.nowMs() - start, 2500);
}

TEST_F(KeyboardTest, WaitKeyBlocksUntilAKeyArrives) {
  // Nothing typed yet: the key comes in while the program waits, ten virtual seconds later.
  services.setPresenter([&] {
    // Checking for a pending key keeps a repeated call from pushing a second 'k'.
    if (clock.nowMs() >= 10000 && console.pendingKeys() == 0)
      console.pushKey(key('k'));
  });
  EXPECT_EQ(keyboard.waitKey(), key('k'));
  // Tested for equality, so a wait that stepped past the arrival time would fail.
  EXPECT_EQ(clock.nowMs(), 10000);
}

TEST_F(KeyboardTest, YesNoPrompts) {
  screen.gotoXY(1, 1);
  // Neither 'q' nor F1 answers the prompt; it goes on reading until 'y'.
  type({key('q'), ext(sc::kF1), key('y')});
  EXPECT_EQ(keyboard.askYesNo(), 'Y');
  EXPECT_EQ(text(1, 1, 2), "Y ");
  type({kEsc});
  EXPECT_EQ(keyboard.askYesNo(), 27);

  screen.gotoXY(1, 3);
  type({key('x'), kEnter, key('n'), key('o'), kEnter});
  EXPECT_EQ(keyboard.askYesNoField(), 'N'); // "x" was asked again
  // The field keeps the text as typed, in lower case, while the returned letter is upper case. The
  // rejected "x" has been overwritten.
  EXPECT_EQ(text(1, 3, 4), "no  ");
  type({kEnter});
  EXPECT_EQ(keyboard.askYesNoField(), 13);
  type({kEsc});
  EXPECT_EQ(keyboard.askYesNoField(), 27);
}

TEST_F(KeyboardTest, PressAnyKeyShowsItsPromptAndTakesOneKey) {
  screen.gotoXY(5, 2);
  type({key(' '), key('a')});
  keyboard.pressAnyKey();
  EXPECT_EQ(text(5, 2, 18), " Strike any key...");
  // Only the blank was taken; the key behind it is left for the next reader.
  EXPECT_EQ(drain(), "a");
}

} // namespace
} // namespace screen_test
