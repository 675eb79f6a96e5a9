// The keyboard macros inside the terminal on the virtual clock: a function key types its macro
// with the macro delay after every key and the "~" pauses, the "%" escapes, a comment, a nested
// function key; a recording of typed keys plays back as typed; Esc stops a playback.
#include "terminal/keyboard_macros.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/core/temp_dir.h"
#include "tests/terminal/terminal_fixture.h"

namespace terminal_test {
namespace {

namespace sc = platform::scan;

// Drives the macros through the whole terminal: tests queue keys on the console, run the
// terminal's steps and compare the bytes that reached the remote end. Macro texts are put straight
// into the table or come from files in a temporary home directory, where recordings, key files and
// settings are also checked. Keys only wait in the queue until steps run, so a test that looks at
// a state in between must run them first.
class KeyboardMacrosTest : public TerminalFixture {
protected:
  // The base fixture's parts and macros already exist when this body runs, so it only has to
  // connect them. The context supplies what %P and %B type.
  KeyboardMacrosTest() {
    services.homeDirectory = home.path();
    keyboard.macros = &macros;
    macros.bindKeys(terminal);
    events.recording = [this] { return macros.stopRecording(); };
    macros.context = [] {
      terminal::MacroContext c;
      c.password = "Sesame";
      c.lineSpeed = "2400";
      return c;
    };
  }
  void type(const std::string &text) {
    for (char c : text)
      console.pushKey(KeyCode::plain(uint8_t(c)));
  }
  // What the remote got once the keyboard and the playback have nothing left.
  std::string sent() {
    runSteps();
    return drainRemote();
  }

  TempDir home;
  terminal::KeyboardMacros macros{services, settings, screen, windows, keyboard};
};

TEST_F(KeyboardMacrosTest, AFunctionKeyTypesItsMacroWithItsEscapes) {
  struct Case {
    const char *name;
    int index;
    uint8_t key;
    const char *text;
    const char *expected;
  };
  // Table indexes run in tens: F1 to F10 are 0-9, then Shift, Ctrl and Alt, so Alt-F10 is 39. In
  // the last case %65 gives "A", while a percent sign with no code or known letter after it is
  // typed as it stands.
  const Case cases[] = {
      {"bar is CR", 0, sc::kF1, "ATDT|", "ATDT\r"},
      {"password and speed", 10, sc::kShiftF1, "%P|%B", "Sesame\r2400"},
      {"comment ends it", 20, sc::kCtrlF1, "hello;world", "hello"},
      {"code and lone percent", 39, sc::kAltF10, "%65%x", "A%x"},
  };
  openPort();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    macros.table().setText(c.index, c.text);
    console.pushKey(KeyCode::extended(c.key));
    EXPECT_EQ(sent(), c.expected);
    EXPECT_FALSE(macros.playing());
  }
}

TEST_F(KeyboardMacrosTest, TheMacroDelayFollowsEveryKeyAndTildeWaitsTheLongDelay) {
  settings.MD = 50;
  settings.TL = 1000;
  macros.table().setText(0, "ab~~c");
  openPort();
  const int64_t start = clock.nowMs();
  console.pushKey(KeyCode::extended(sc::kF1));
  runSteps();
  auto out = sentSince(start);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].first, 'a');
  EXPECT_GE(out[1].second - out[0].second, 50);
  // The 50 ms that follow b, plus two tildes at 1000 ms each.
  EXPECT_GE(out[2].second - out[1].second, 50 + 2000);
}

// Alt-F3 is index 32, so F1's macro runs on into "nested|". F2's macro plays itself and would go
// on forever without the player's limit on loads; the test asks only that it repeats, types
// nothing but x and ends, leaving the exact limit to the player's own test.
TEST_F(KeyboardMacrosTest, ANestedFunctionKeyPlaysItsMacroAndASelfPlayingMacroStops) {
  macros.table().setText(0, "go {@F3}");
  macros.table().setText(32, "nested|");
  macros.table().setText(1, "x{F2}");
  openPort();
  console.pushKey(KeyCode::extended(sc::kF1));
  EXPECT_EQ(sent(), "go nested\r");
  console.pushKey(KeyCode::extended(uint8_t(sc::kF1 + 1)));
  std::string loop = sent();
  EXPECT_FALSE(macros.playing());
  EXPECT_EQ(loop, std::string(loop.size(), 'x'));
  EXPECT_GT(loop.size(), 1u);
}

// While paused the macro still counts as playing, and typed keys go straight to the remote. The
// Enter that resumes it is sent too, so the last read has two CRs: the typed one and the macro's
// bar.
TEST_F(KeyboardMacrosTest, ATypedFieldPausesTheMacroUntilEnter) {
  macros.table().setText(0, "a{?}b|");
  openPort();
  console.pushKey(KeyCode::extended(sc::kF1));
  EXPECT_EQ(sent(), "a");
  EXPECT_TRUE(macros.playing());
  EXPECT_TRUE(macros.paused());
  type("xy");
  EXPECT_EQ(sent(), "xy");
  type("\r");
  EXPECT_EQ(sent(), "\rb\r");
  EXPECT_FALSE(macros.playing());
}

TEST_F(KeyboardMacrosTest, EscStopsAPlaybackWaitingOutItsPause) {
  settings.TL = 60000;
  macros.table().setText(0, "a~b");
  openPort();
  console.pushKey(KeyCode::extended(sc::kF1));
  // A single step gets the playback going before Esc is queued. The Esc itself must not reach the
  // remote, and neither may the b.
  terminal.step(true);
  console.pushKey(KeyCode::plain(27));
  EXPECT_EQ(sent(), "a");
  EXPECT_FALSE(macros.playing());
}

TEST_F(KeyboardMacrosTest, ARecordingOfTypedKeysPlaysBackAsTyped) {
  openPort();
  console.pushKey(KeyCode::extended(sc::kCtrlPgUp));
  type("TAKE\r");
  runSteps();
  ASSERT_TRUE(macros.recording());
  const std::string typed = "50%|;{~x";
  type(typed);
  console.pushKey(KeyCode::extended(sc::kF11));
  EXPECT_EQ(sent(), typed);
  EXPECT_FALSE(macros.recording());
  // Characters with a meaning in macros are stored as decimal codes: % as %37, | as %124, ; as
  // %59, { as %123 and ~ as %126. The F11 that ended the recording is not in the file.
  EXPECT_EQ(home.read("TAKE.MAC"), "50%37%124%59%123%126x");

  // F12 asks for a name and plays that file; lower case finds it, and the extension is added.
  console.pushKey(KeyCode::extended(sc::kF12));
  type("take\r");
  EXPECT_EQ(sent(), typed);
}

TEST_F(KeyboardMacrosTest, RecordingOverAnExistingFileAsksFirst) {
  home.write("KEEP.MAC", "old");
  openPort();
  console.pushKey(KeyCode::extended(sc::kCtrlPgUp));
  // N is the answer to the overwrite question and must leave both the file and the recording state
  // alone.
  type("KEEP\rN");
  runSteps();
  EXPECT_FALSE(macros.recording());
  EXPECT_EQ(home.read("KEEP.MAC"), "old");
  console.pushKey(KeyCode::extended(sc::kCtrlPgUp));
  type("KEEP\rY");
  runSteps();
  EXPECT_TRUE(macros.recording());
}

// A typist for the moment the program waits for a key with none queued: the screen as the user
// sees it then is kept, and the next key given.
class Typist : public platform::Waitable {
public:
  Typist(screen::Screen &screen, platform::HeadlessConsole &console, KeyCode next)
      : screen_(screen), console_(console), next_(next) {}
  // Acts once, and only when the queue is empty, so the name has been taken in full before the
  // screen is copied. The key it pushes then ends the wait.
  void service() override {
    if (done_ || console_.pendingKeys() > 0)
      return;
    for (int r = 1; r <= 25; ++r)
      rows.push_back(screen_.grid.rowText(r));
    console_.pushKey(next_);
    done_ = true;
  }
  std::vector<std::string> rows;

private:
  screen::Screen &screen_;
  platform::HeadlessConsole &console_;
  KeyCode next_;
  bool done_ = false;
};

TEST_F(KeyboardMacrosTest, TheMacroFileNameFieldHoldsItsWholeWidthInsideTheWindow) {
  // 77 characters, the field's width: typed to the end, it stands on one line of the window,
  // under its prompt, and the frame is untouched.
  const std::string name = "d/" + std::string(71, 'n') + ".MAC";
  ASSERT_EQ(name.size(), 77u);
  openPort();
  console.pushKey(KeyCode::extended(sc::kCtrlPgUp));
  type(name);
  Typist typist(screen, console, KeyCode::plain(27));
  services.addWaitable(&typist);
  runSteps();
  ASSERT_EQ(typist.rows.size(), 25u);
  int promptRow = 0;
  for (int r = 0; r < 25 && !promptRow; ++r)
    if (typist.rows[size_t(r)].find("Enter Name of Macro File: ") != std::string::npos)
      promptRow = r + 1;
  ASSERT_GT(promptRow, 0);
  // promptRow counts from 1 and the vector from 0, so this index is the row below the prompt: a
  // prompt on row 10 sits at index 9, the field at 10. The name fills columns 2 to 78, between the
  // frame's sides in columns 1 and 80.
  const std::string &field = typist.rows[size_t(promptRow)];
  EXPECT_EQ(field.substr(1, 77), name) << field;
  EXPECT_EQ(field[0], typist.rows[size_t(promptRow - 1)][0]); // the frame's side
  EXPECT_EQ(field[79], typist.rows[size_t(promptRow - 1)][79]);
  EXPECT_FALSE(macros.recording()); // Esc
}

TEST_F(KeyboardMacrosTest, TheKeyFileNameRule) {
  // A good name comes back in upper case without its extension. An empty result means refused:
  // nothing before the dot, a space, a slash, or more than eight characters, as in "toolong12"
  // with nine.
  const std::pair<const char *, const char *> cases[] = {
      {"mine", "MINE"},   {"new.key", "NEW"}, {"a$&-_1", "A$&-_1"},
      {"", ""},           {".KEY", ""},       {"bad name", ""},
      {"a/b", ""},        {"toolong12", ""},
  };
  for (const auto &[typed, expected] : cases)
    EXPECT_EQ(terminal::KeyboardMacros::keyFileName(typed), expected) << typed;
}

TEST_F(KeyboardMacrosTest, TheEditorChangesAMacroInPlaceAndSavesTheFile) {
  settings.KY = "ED";
  ASSERT_EQ(macros.loadKeyFile(), terminal::MacroTable::Load::Created);
  openPort();
  console.pushKey(KeyCode::extended(sc::kAltM));
  type("F3hi|\r");
  console.pushKey(KeyCode::plain(27));
  runSteps();
  std::string expected;
  // The text lands at index 12, the thirteenth line; the other 39 stay empty but are still
  // written.
  for (int i = 0; i < 40; ++i)
    expected += (i == 12 ? "hi|" : "") + std::string("\r\n");
  EXPECT_EQ(home.read("ED.KEY"), expected);
}

TEST_F(KeyboardMacrosTest, TheEditorExchangesTheKeyFileAfterABadNameIsAskedAgain) {
  ASSERT_EQ(macros.loadKeyFile(), terminal::MacroTable::Load::Created);
  macros.table().setText(0, "unsaved");
  home.write("NEXT.KEY", "next one\r\n");
  openPort();
  console.pushKey(KeyCode::extended(sc::kAltM));
  // The space makes the first name invalid, so the prompt takes a second one, and "next.txt" is
  // reduced to NEXT. The table in memory has to be saved to QK.KEY before NEXT.KEY replaces it, or
  // "unsaved" would be lost; the new name also goes into the settings file.
  type("Ebad name\rnext.txt\r");
  console.pushKey(KeyCode::plain(27));
  runSteps();
  EXPECT_EQ(settings.KY, "NEXT");
  EXPECT_EQ(macros.table().text(0), "next one");
  EXPECT_EQ(home.read("QK.KEY").substr(0, 9), "unsaved\r\n");
  EXPECT_NE(home.read("QK.CNF").find("NEXT"), std::string::npos);
}

} // namespace
} // namespace terminal_test
