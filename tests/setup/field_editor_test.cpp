// The scrolling field editor: a value wider than its field is kept whole unless keys change
// it, the view follows the cursor, typing stops at the setting's capacity, Esc undoes.
#include <string>
#include <vector>

#include "setup/field_editor.h"
#include "tests/setup/setup_fixture.h"

namespace setup_test {
namespace {

using platform::KeyCode;
namespace sc = platform::scan;
using screen_test::ext;

const std::string kLongPath = "/home/someone/Projects/Communications/DownloadArea"; // 50

// '\n' is turned into the Enter key (13). The other characters keep their codes, so "\b" gives 8
// and "\x1b" gives 27, and a whole key script fits in one string.
std::vector<KeyCode> typed(const std::string &text) {
  std::vector<KeyCode> keys;
  for (char c : text)
    keys.push_back(KeyCode::plain(uint8_t(c == '\n' ? 13 : c)));
  return keys;
}
std::vector<KeyCode> operator+(std::vector<KeyCode> a, const std::vector<KeyCode> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One run of the editor. The width is how many columns the field shows, the capacity how many
// characters the value may hold: with 34 and 61, the 50-character path fits its setting but not
// its field.
struct EditCase {
  // Becomes part of the test's name, so it must be unique and free of spaces.
  const char *name;
  std::string initial;
  size_t capacity;
  int width;
  std::vector<KeyCode> keys;
  std::string want;
  setup::FieldEnd end;
  bool changed;
};

class FieldEditorTest : public SetupFixture, public ::testing::WithParamInterface<EditCase> {};

TEST_P(FieldEditorTest, EditsAsTyped) {
  const EditCase &c = GetParam();
  for (const KeyCode &k : c.keys)
    console.pushKey(k);
  setup::FieldEditor editor(screen, keyboard);
  screen.gotoXY(10, 5);
  std::string value = c.initial;
  bool changed = false;
  EXPECT_EQ(editor.edit(value, c.capacity, c.width, &changed), c.end);
  EXPECT_EQ(value, c.want);
  EXPECT_EQ(changed, c.changed);
  // The editor must end on the script's last key, and keys it refuses must still be consumed: F
  // and G after ABCDE at capacity 5.
  EXPECT_EQ(console.pendingKeys(), 0u);
  // The field is left showing the value's first columns, and nothing beyond its width.
  std::string shown = c.want.substr(0, size_t(c.width));
  // Short values are padded with blanks: ATX in 13 columns is expected as ATX and ten blanks,
  // while abcdf in 3 columns was already cut to abc.
  shown.resize(size_t(c.width), ' ');
  EXPECT_EQ(text(10, 5, c.width), shown);
  EXPECT_EQ(text(10 + c.width, 5, 1), " ");
}

// Enter and Down both end with FieldEnd::Enter. A cursor key pressed first keeps the old text, a
// printable one replaces it. In the last case four Rights bring the cursor from a to e, so Del
// leaves abcdf.
INSTANTIATE_TEST_SUITE_P(
    Cases, FieldEditorTest,
    ::testing::Values(
        EditCase{"EnterKeepsAValueWiderThanItsField", kLongPath, 61, 34, typed("\n"), kLongPath,
                 setup::FieldEnd::Enter, false},
        EditCase{"DownKeepsItToo",
                 kLongPath,
                 61,
                 34,
                 {ext(sc::kDown)},
                 kLongPath,
                 setup::FieldEnd::Enter,
                 false},
        EditCase{"EndAndTypingAppendsToTheWholeValue", kLongPath, 61, 34,
                 std::vector<KeyCode>{ext(sc::kEnd)} + typed("/x\n"), kLongPath + "/x",
                 setup::FieldEnd::Enter, true},
        EditCase{"BackspaceAtTheEndTakesOnlyTheLastCharacter", kLongPath, 61, 34,
                 std::vector<KeyCode>{ext(sc::kEnd)} + typed("\b\n"),
                 kLongPath.substr(0, kLongPath.size() - 1), setup::FieldEnd::Enter, true},
        EditCase{"AFirstPrintableKeyReplacesTheValue", "ATDT", 21, 13, typed("ATX\n"), "ATX",
                 setup::FieldEnd::Enter, true},
        EditCase{"TypingStopsAtTheCapacity", "", 5, 2, typed("ABCDEFG\n"), "ABCDE",
                 setup::FieldEnd::Enter, true},
        EditCase{"EscGivesTheOldValueBack", kLongPath, 61, 34, typed("xyz\x1b"), kLongPath,
                 setup::FieldEnd::Esc, false},
        EditCase{"RightMovesPastTheFieldsLastColumn", "abcdef", 10, 3,
                 std::vector<KeyCode>{ext(sc::kRight), ext(sc::kRight), ext(sc::kRight),
                                      ext(sc::kRight), ext(sc::kDel)} +
                     typed("\n"),
                 "abcdf", setup::FieldEnd::Enter, true}),
    [](const ::testing::TestParamInfo<EditCase> &info) { return std::string(info.param.name); });

// After the Z the value has 51 characters. The cursor behind them takes one of the 34 columns and
// leaves 33 for text, so the tail starts at 50 + 1 - 33 = 18.
TEST_F(SetupFixture, TheFieldScrollsToShowTheCursor) {
  later = {ext(sc::kEnd), screen_test::key('Z'), screen_test::key('\r')};
  setup::FieldEditor editor(screen, keyboard);
  screen.gotoXY(10, 5);
  std::string value = kLongPath;
  editor.edit(value, 61, 34);
  // With the cursor after the last character, the field showed the value's last 33 columns.
  const std::string tail = (kLongPath + "Z").substr(kLongPath.size() + 1 - 33);
  // The frames drawn during the edit are searched because, once left, the field shows the value's
  // first columns again.
  EXPECT_NE(frameWith(tail + " "), nullptr) << "the tail never stood in the field";
}

} // namespace
} // namespace setup_test
