// Variable lines of display files: a table of codes and the lines they make for one caller.
#include "host/variable_line.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(VariableLineTest, CodesAndTheLinesTheyMake) {
  CallerValues v;
  v.callerNumber = 42;
  v.date = " 12-30-26 ";
  v.name = "John Smith";
  v.city = "Springfield, Il";
  v.minutesLeft = 57;
  v.messageArea = "#1 - Main";
  v.kbUp = 100;
  v.filesUp = 3;
  v.kbDown = 2048;
  v.filesDown = 9;
  v.fileSection = "/srv/files";
  v.hour = 9;
  v.minute = 5;
  struct Case {
    std::string codes, line;
  };
  const Case cases[] = {
      {"\"Hello, \"F\"!\"", "Hello, John!"},
      {"n2h", "John Smith  Springfield, Il"},
      {"\"Caller #\"C\" on \"D\" at \"T", "Caller #42 on 12-30-26 at 9:05"},
      {"L\" minutes, up \"R\"k/\"RF\", down \"X\"k/\"XF", "57 minutes, up 100k/3, down 2048k/9"},
      {"W12N|", "John Smith  "},
      {"W4N", "John"},
      {"W3\"abcdef\"", "abc"},
      {"MS", "#1 - Main/srv/files"},
      {"?!q", ""},
      {"\"unterminated", "unterminated"},
      {"99", std::string(99, ' ')},
      {"999999", std::string(198, ' ')}, // a third 99 would pass 257 characters: the line ends
  };
  for (const Case &c : cases)
    EXPECT_EQ(variableLine(c.codes, v), c.line) << c.codes;
}

} // namespace
} // namespace host
