// The markup as an ANSI caller and a plain caller receive it: a table of texts and the bytes
// each gets, the colour memos, and a failing write ending the text.
#include "host/markup.h"

#include <gtest/gtest.h>

namespace host {
namespace {

class Recorder : public CallerOutput {
public:
  std::string bytes;
  size_t failAfter = std::string::npos; // writes allowed before the status below is returned
  int failStatus = 2;
  int write(const std::string &text) override {
    if (failAfter == 0)
      return failStatus;
    if (failAfter != std::string::npos)
      --failAfter;
    bytes += text;
    return 0;
  }
};

// Set 1: green on black, yellow highlight; set 2: grey on blue, white highlight.
const ColourSet kSet1{{2, 0}, {14, 0}};
const ColourSet kSet2{{7, 1}, {15, 9}};

TEST(MarkupTest, WhatEachCallerReceives) {
  struct Case {
    const char *name;
    std::string text;
    std::string ansi;
    std::string plain;
  };
  const std::string start = "\x1b[0;32;40m", reset = "\x1b[0m";
  const Case cases[] = {
      {"plain words", "Hello", start + "Hello" + reset, "Hello"},
      {"highlight and back", "[y]es", start + "\x1b[1;33my\x1b[0;32mes" + reset, "yes"},
      {"paired form", "[^(P^)]rivate  ", start + "\x1b[1;33mP\x1b[0;32mrivate  " + reset,
       "(P)rivate  "},
      {"quotes for plain callers only", "in ^\"[Main]^\".",
       start + "in \x1b[1;33mMain\x1b[0;32m." + reset, "in \"Main\"."},
      {"literal brackets", "%[[y/n]%]", start + "[\x1b[1;33my/n\x1b[0;32m]" + reset, "[y/n]"},
      {"percent itself", "100%% sure", start + "100% sure" + reset, "100% sure"},
      {"second set and back, bright background loses its 8", "$[A]&B",
       start + "\x1b[37;44m\x1b[1;37mA\x1b[0;37m\x1b[32;40mB" + reset, "AB"},
      {"blink", "}Hot", start + "\x1b[5mHot" + reset, "Hot"},
      {"end of markup: the rest raw", "[a]~[raw]%",
       start + "\x1b[1;33ma\x1b[0;32m" + reset + "[raw]%", "a[raw]%"},
      {"a lone escape character at the end", "x%", start + "x" + reset, "x"},
  };
  for (const Case &c : cases) {
    Recorder ansi, plain;
    Markup(ansi, kSet1, kSet2).print(true, c.text);
    Markup(plain, kSet1, kSet2).print(false, c.text);
    EXPECT_EQ(ansi.bytes, c.ansi) << c.name;
    EXPECT_EQ(plain.bytes, c.plain) << c.name;
  }
}

TEST(MarkupTest, LiteralTextKeepsEveryMarkupCharacter) {
  const std::string hostile = "a[b]$c&d}e%f^g~\x1b[2J";
  for (bool ansi : {true, false}) {
    Recorder out;
    Markup(out, kSet1, kSet2).print(ansi, literal(hostile));
    const std::string start = ansi ? "\x1b[0;32;40m" : "", reset = ansi ? "\x1b[0m" : "";
    EXPECT_EQ(out.bytes, start + hostile + reset);
  }
}

TEST(MarkupTest, AFailedWriteEndsTheTextWithItsStatus) {
  Recorder out;
  out.failAfter = 2; // the opening colours and "Good"
  out.failStatus = 2;
  EXPECT_EQ(Markup(out, kSet1, kSet2).print(true, "Good[bye]"), 2);
  EXPECT_EQ(out.bytes, "\x1b[0;32;40mGood");
  Recorder plain;
  plain.failAfter = 0;
  plain.failStatus = 5;
  EXPECT_EQ(Markup(plain, kSet1, kSet2).print(false, "x"), 5);
}

} // namespace
} // namespace host
