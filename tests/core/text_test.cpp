// The text helpers: blanks trimmed as asked, ASCII-only case changes (code page 437 letters
// keep theirs whatever the locale), and format with no length limit of its own.
#include "core/text.h"

#include <gtest/gtest.h>

namespace {

TEST(Text, TrimmedTakesOnlyTheBlanksItIsGiven) {
  struct Case {
    const char *text, *blanks, *expected;
  } cases[] = {
      {"", " ", ""},
      {"   ", " ", ""},
      {"  a b  ", " ", "a b"},
      {"\ta b\t", " ", "\ta b\t"},
      {" \ta b\t ", " \t", "a b"},
      {"x", " ", "x"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(core::trimmed(c.text, c.blanks), c.expected) << '[' << c.text << ']';
}

TEST(Text, CaseChangesAreAsciiOnly) {
  const std::string mixed = "qk1501.exe \x84\x8e\xe1 Zz";
  EXPECT_EQ(core::upper(mixed), "QK1501.EXE \x84\x8e\xe1 ZZ");
  EXPECT_EQ(core::lower(mixed), "qk1501.exe \x84\x8e\xe1 zz");
  EXPECT_EQ(core::upper('a'), 'A');
  EXPECT_EQ(core::upper(char(0x84)), char(0x84));
}

TEST(Text, FormatIsNotCutShort) {
  const std::string wide(700, 'w');
  EXPECT_EQ(core::format("[%s] %3d", wide.c_str(), 7), "[" + wide + "]   7");
  EXPECT_EQ(core::format("%s", ""), "");
}

} // namespace
