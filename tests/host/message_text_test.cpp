// What a stored message line keeps: text, tabs, CP437 graphics and colour; what it loses:
// every other escape sequence whole and every other control character, display-file codes too.
#include "host/message_text.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(CleanMessageLine, KeepsColourAndTextAndDropsWhatWouldAct) {
  struct Case {
    const char *what;
    std::string line, stored;
  } cases[] = {
      {"plain text and tabs", "Hello,\tworld! ~{}", "Hello,\tworld! ~{}"},
      {"CP437 graphics", "\xc9\xcd\xbb \x9b\xb0", "\xc9\xcd\xbb \x9b\xb0"},
      {"colour", "\x1b[1;33;44mgold\x1b[0m \x1b[m", "\x1b[1;33;44mgold\x1b[0m \x1b[m"},
      {"cursor moves and clears", "a\x1b[2Jb\x1b[10;1Hc\x1b[K", "abc"},
      {"private modes", "x\x1b[?25ly\x1b[=7h", "xy"},
      {"terminal reset and charset",
       "r\x1b"
       "c"
       "s\x1b(0t",
       "rst"},
      {"answerback and report requests", "\x05\x1b[6n\x1b[c?", "?"},
      {"display-file codes",
       "\x06"
       "C:\\SECRET.TXT",
       "C:\\SECRET.TXT"},
      {"more codes", "\x15N\x12\x14\x0b", "N"},
      {"bell, backspace, CR, DEL, NUL", std::string("a\x07\x08\r\x7f\0b", 7), "ab"},
      {"an overlong colour", "\x1b[" + std::string(40, '1') + "mz", "z"},
      {"a sequence cut by ESC", "\x1b[1\x1b[32mgreen", "\x1b[32mgreen"},
      {"an escape at the end", "end\x1b", "end"},
      {"a broken sequence", "\x1b[1\x01x", "x"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(cleanMessageLine(c.line), c.stored) << c.what;
}

} // namespace
} // namespace host
