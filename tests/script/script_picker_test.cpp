// The Execute Script window: the .SCR files of the script directory to choose from with the
// cursor keys, a name typed instead, and the name field alone when there is nothing to list.
#include "script/script_picker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "script_fixture.h"

namespace script_test {
namespace {

using platform::KeyCode;
namespace sc = platform::scan;

// Called whenever the program is about to wait: a look at the screen, a key typed then.
struct OnWait : platform::Waitable {
  explicit OnWait(std::function<void()> f) : f(std::move(f)) {}
  void service() override { f(); }
  std::function<void()> f;
};

class ScriptPickerTest : public ScriptFixture {
protected:
  std::optional<std::string> pick(const std::vector<KeyCode> &keys) {
    for (const KeyCode &k : keys)
      console.pushKey(k);
    return script::pickScript(services, screen, windows, keyboard, settings.SP);
  }
  static KeyCode key(uint8_t scan) { return KeyCode::extended(scan); }
  static KeyCode ch(char c) { return KeyCode::plain(uint8_t(c)); }
};

TEST_F(ScriptPickerTest, TheScriptDirectorysScriptsAreListedInNameOrder) {
  for (const char *name : {"logon.scr", "Board.SCR", "NIGHTLY.SCR", "notes.txt", "A.SCR.BAK"})
    dir.write(name, "END\r\n");
  std::filesystem::create_directory(dir.path() + "/OLD.SCR");
  EXPECT_EQ(script::scriptFiles(services, settings.SP),
            (std::vector<std::string>{"Board.SCR", "logon.scr", "NIGHTLY.SCR"}));
}

TEST_F(ScriptPickerTest, KeysChooseFromTheListOrTypeAName) {
  // Thirteen scripts: one more than a column holds, so Right and Left move by a column.
  for (int i = 0; i < 13; ++i)
    dir.write("S" + std::string(1, char('A' + i)) + ".SCR", "END\r\n");
  struct Case {
    const char *what;
    std::vector<KeyCode> keys;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"Enter takes the first", {ch('\r')}, "SA.SCR"},
      {"Down moves on", {key(sc::kDown), key(sc::kDown), ch('\r')}, "SC.SCR"},
      {"Up stops at the top", {key(sc::kUp), ch('\r')}, "SA.SCR"},
      {"End and Down stop at the last", {key(sc::kEnd), key(sc::kDown), ch('\r')}, "SM.SCR"},
      {"Right moves a column", {key(sc::kRight), ch('\r')}, "SM.SCR"},
      {"Left comes back", {key(sc::kEnd), key(sc::kLeft), ch('\r')}, "SA.SCR"},
      {"Home from anywhere", {key(sc::kPgDn), key(sc::kHome), ch('\r')}, "SA.SCR"},
      {"a typed name", {key(sc::kDown), ch('x'), ch('/'), ch('y'), ch('\r')}, "x/y"},
      {"Esc in the list", {key(sc::kDown), ch(27)}, std::nullopt},
      {"Esc in the typed name", {ch('z'), ch(27)}, std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(pick(c.keys), c.expected);
    EXPECT_EQ(console.pendingKeys(), 0u);
  }
}

TEST_F(ScriptPickerTest, TheListShowsTheScriptsAndTheHighlightedNameInTheField) {
  dir.write("LOGON.SCR", "END\r\n");
  dir.write("MAIL.SCR", "END\r\n");
  // What the window shows once the Down key has been taken; then Esc.
  std::vector<std::string> rows;
  OnWait look([&] {
    if (rows.empty() && console.pendingKeys() == 0) {
      rows.push_back(shown());
      console.pushKey(ch(27));
    }
  });
  console.pushKey(key(sc::kDown));
  services.addWaitable(&look);
  EXPECT_EQ(script::pickScript(services, screen, windows, keyboard, settings.SP), std::nullopt);
  ASSERT_EQ(rows.size(), 1u);
  const std::string &seen = rows[0];
  EXPECT_NE(seen.find("Execute Script"), std::string::npos) << seen;
  EXPECT_NE(seen.find(" LOGON.SCR"), std::string::npos) << seen;
  EXPECT_NE(seen.find(" Script name: MAIL.SCR"), std::string::npos) << seen;
}

TEST_F(ScriptPickerTest, WithNothingToListTheNameIsTyped) {
  dir.write("notes.txt", "");
  EXPECT_EQ(pick({ch('l'), ch('o'), ch('g'), ch('\r')}), "log");
  EXPECT_EQ(pick({ch(' '), ch('\r')}), std::nullopt);
  EXPECT_EQ(pick({ch(27)}), std::nullopt);
}

} // namespace
} // namespace script_test
