// Typed-ahead answers: how a line is split and how the following prompts take the rest.
#include "host/command_stack.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(CommandStackTest, ALineIsSplitAtItsFirstSeparator) {
  struct Case {
    std::string typed, line, stack;
  };
  const Case cases[] = {
      {"F;D", "F", "D"},
      {"F ; D", "F ;", "D"},
      {"F;D;Q", "F", "D;Q"},
      {"R 12", "R", "12"},
      {"A,3", "A", "3"},
      {"READ", "READ", ""},
      {";X", ";X", ""}, // nothing before the first character: no split
      {"F;", "F", ""},
      {"G" + std::string(5, ';') + "Y", "G;;;;", "Y"}, // the run less its last separator
  };
  for (const Case &c : cases) {
    CommandStack s;
    EXPECT_EQ(s.split(c.typed), c.line) << c.typed;
    EXPECT_EQ(s.text(), c.stack) << c.typed;
  }
}

TEST(CommandStackTest, TheNextPromptsTakeTheStackedAnswers) {
  CommandStack s;
  EXPECT_EQ(s.split("F;D;Q"), "F");
  std::string answer;
  ASSERT_TRUE(s.take(answer, 30));
  EXPECT_EQ(answer, "D");
  ASSERT_TRUE(s.take(answer, 30));
  EXPECT_EQ(answer, "Q");
  EXPECT_FALSE(s.take(answer, 30));

  s.split("D LONGFILENAME.ZIP Y");
  ASSERT_TRUE(s.take(answer, 8));
  EXPECT_EQ(answer, "LONGFILE"); // cut to what the prompt takes
  ASSERT_TRUE(s.take(answer, 8));
  EXPECT_EQ(answer, "Y");

  s.split("X;" + std::string(200, 'z'));
  EXPECT_EQ(s.text(), std::string(CommandStack::kMaxStack, 'z'));
}

} // namespace
} // namespace host
