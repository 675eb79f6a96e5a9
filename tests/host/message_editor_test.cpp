// The line editor over the fake channel: the word carried when a line reaches the edge, the
// 70-line limit with its warning, the menu's commands on a small message, and the kinds the
// security question offers.
#include "host/message_editor.h"

#include <gtest/gtest.h>

#include "core/services.h"
#include "core/settings.h"
#include "fake_channel.h"
#include "host/caller.h"
#include "platform/posix/posix_dos_fs.h"
#include "tests/core/temp_dir.h"

namespace host {
namespace {

// Types a whole message entry ahead on a fake channel, lets MessageEditor work through it, and
// checks the lines, the header, the status and the text sent to the caller. run() builds a new
// editor each time and clears the output, while h and lines belong to the fixture and keep their
// contents from one run to the next. Tests that loop over cases therefore clear lines before each
// run. A script has to answer the prompts in their order, down to the menu command that ends the
// entry.
class MessageEditorTest : public ::testing::Test {
protected:
  MessageEditorTest() { caller.startSession(true, 60); }
  // The whole entry with `typed` as the caller's keys.
  bool run(const std::string &typed, MessageEditor::Choices choices = {}, int status = STATUS_OK) {
    // Message 7 is the one message there is to quote from. Its third line has 90 characters so
    // that quoting must cut it: "> " and 77 characters, 79 in all.
    MessageEditor editor(caller, choices, [](long n, std::vector<std::string> &text) {
      if (n != 7)
        return false;
      text = {"first quoted", "second quoted", std::string(90, 'q')};
      return true;
    });
    line.clearOutput();
    line.type(typed);
    bool saved = false;
    EXPECT_EQ(editor.run(h, lines, false, saved), status);
    return saved;
  }

  // The order of these members matters: they are constructed from top to bottom, and services,
  // line and caller are built from the ones above them.
  TempDir dir;
  VirtualClock clock;
  platform::PosixDosFs fs{dir.path()};
  core::Services services{clock, fs, nullptr};
  core::Settings settings;
  FakeChannel line{clock};
  Caller caller{line, services, CallerSetup::from(settings, 10)};
  MessageHeader h;
  std::vector<std::string> lines;
};

TEST_F(MessageEditorTest, ALineThatReachesTheEdgeCarriesItsLastWord) {
  // The line fills in the middle of a word: 70 + 1 + 4 = 75 characters end in "word", which moves
  // down, and the y typed next joins it there.
  const std::string first = std::string(70, 'a') + " wordy"; // 76 characters: the edge at 75
  // A comma is a place to break too, but it stays behind: the first line keeps 73 characters and
  // "cde" goes to the next.
  const std::string commas = std::string(72, 'b') + ",cde";
  // With no place to break, the line is cut at the edge: 75 characters, then the other 5.
  const std::string solid(80, 'x');
  // After the subject and the n for the security question come the lines; the empty one leads to
  // the menu, where s saves.
  ASSERT_TRUE(run("Wrap\rn\r" + first + " end\r" + commas + "\r" + solid + "\r\rs\r"));
  EXPECT_EQ(lines,
            (std::vector<std::string>{std::string(70, 'a'), "wordy end", std::string(72, 'b') + ",",
                                      "cde", std::string(75, 'x'), "xxxxx"}));
  // The carried word was taken back on screen and offered again on the next line.
  EXPECT_NE(line.remote.find(" 2: word"), std::string::npos) << line.remote;
  // Four times backspace, blank, backspace: one for each letter of "word" wiped from the full
  // line.
  EXPECT_NE(line.remote.find("\b \b\b \b\b \b\b \b"), std::string::npos);
}

TEST_F(MessageEditorTest, SeventyLinesAtMostWithAWarningBeforeTheLastTwo) {
  std::string typed = "Long\rn\r";
  for (int i = 1; i <= 70; ++i)
    typed += "line " + std::to_string(i) + "\r";
  ASSERT_TRUE(run(typed + "c\rs\r")); // no room to continue
  ASSERT_EQ(lines.size(), MessageEditor::kMaxLines);
  EXPECT_EQ(lines.back(), "line 70");
  const size_t warning = line.remote.find("Last two lines!!");
  ASSERT_NE(warning, std::string::npos);
  EXPECT_LT(line.remote.find("68: line 68"), warning);
  EXPECT_GT(line.remote.find("69: "), warning);
  EXPECT_NE(line.remote.find("70: line 70\r\n\r\nA)bort"), std::string::npos)
      << line.remote.substr(line.remote.size() - 300);
}

TEST_F(MessageEditorTest, TheMenuCommandsWorkOnTheLines) {
  struct Case {
    const char *what;
    std::string commands; // after the lines "one", "two", "three" are typed
    bool saved;
    std::vector<std::string> lines;
    std::string subject = "Menu";
  } cases[] = {
      {"save as typed", "s\r", true, {"one", "two", "three"}},
      {"delete a range", "d\r1-2\rs\r", true, {"three"}},
      {"delete past the end", "d\r3-9\rs\r", true, {"one", "two"}},
      {"edit a line", "e\r2\r/w/ee/\rs\r", true, {"one", "teeo", "three"}},
      {"insert before a line", "i\r2\rnew\r\rs\r", true, {"one", "new", "two", "three"}},
      {"continue at the end", "c\rfour\r\rs\r", true, {"one", "two", "three", "four"}},
      {"a new topic", "t\r\x1bOther\rs\r", true, {"one", "two", "three"}, "Other"},
      {"quote lines of a message",
       "r\r7\rr\r2-3\rs\r",
       true,
       {"one", "two", "three", "> second quoted", "> " + std::string(77, 'q')}},
      {"a message that is not there", "r\r8\rs\r", true, {"one", "two", "three"}},
      {"abort, not sure, then sure", "a\rn\ra\ry\r", false, {"one", "two", "three"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    lines.clear();
    // A new header keeps the topic "Other" of one case out of the next.
    h = MessageHeader{};
    // An abort ends the entry as a stopped command does.
    EXPECT_EQ(
        run("Menu\rn\rone\rtwo\rthree\r\r" + c.commands, {}, c.saved ? STATUS_OK : STATUS_STOPPED),
        c.saved);
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(h.subject, c.subject);
  }
  lines.clear();
  run("L\rn\ralpha\rbeta\r\rl\r2\rs\r");
  EXPECT_NE(line.remote.find(" 2: beta"), std::string::npos);
  // The entry itself showed " 1: alpha" as it was typed, so the search starts at the list's own
  // question.
  EXPECT_EQ(line.remote.find(" 1: alpha", line.remote.find("Starting with line")),
            std::string::npos);
}

// What follows a line number is the caller's text as he typed it, markup characters and all;
// the editor's own prompts after it are still its prompts.
TEST_F(MessageEditorTest, LinesAndTopicsShowAsTypedAfterTheirPrompts) {
  ASSERT_TRUE(run("Deal [x]\rn\r[50%] off$\r\rl\r1\re\r1\r/off/on/\rt\r\rs\r"));
  EXPECT_EQ(lines, (std::vector<std::string>{"[50%] on$"}));
  const struct {
    const char *what, *shown;
  } shown[] = {
      {"the list", "\r\n 1: [50%] off$\r\n"},
      {"before the edit", "Before:\r\n1: [50%] off$\r\n\r\nEnter: /old string/new string/"},
      {"after it", "After:\r\n1: [50%] on$\r\n"},
      {"the topic", "Topic: Deal [x]"},
  };
  for (const auto &s : shown)
    EXPECT_NE(line.remote.find(s.shown), std::string::npos) << s.what << "\n" << line.remote;
}

// The sysop may name a file instead of a message number to quote from; a caller only numbers.
TEST_F(MessageEditorTest, TheSysopQuotesAMessageOrAFileByName) {
  const struct Case {
    const char *what;
    bool sysop;
    std::string answer;
    const char *prompt;
    std::vector<std::string> quoted; // what follows the line "one"
  } cases[] = {
      {"a message by number", true, "7", "Enter Msg# or Filename:  ", {"> first quoted"}},
      {"a file by name", true, "notes; today.txt", "Enter Msg# or Filename:  ", {"> Notes line"}},
      {"a file that is not there", true, "gone.txt", "Cannot locate requested file.", {}},
      {"a caller names no file", false, "notes", "Enter Msg#:  ", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    MessageEditor::Choices choices;
    choices.quotesFiles = c.sysop;
    // Both sources fill in text even when they return false, so an editor that ignored the result
    // would quote lines from a message or file that was not found.
    MessageEditor editor(caller, choices, [](long n, std::vector<std::string> &text) {
      text = {"first quoted"};
      return n == 7;
    });
    editor.quoteFile = [](const std::string &name, std::vector<std::string> &text) {
      text = {"Notes line"};
      // The name holds a blank and a semicolon and must arrive whole; a name split at either would
      // not match.
      return name == "notes; today.txt";
    };
    lines.clear();
    line.clearOutput();
    line.type("Quote\rn\rone\r\rr\r" + c.answer + "\r1\rs\r");
    bool saved = false;
    EXPECT_EQ(editor.run(h, lines, false, saved), STATUS_OK);
    EXPECT_TRUE(saved);
    std::vector<std::string> want{"one"};
    want.insert(want.end(), c.quoted.begin(), c.quoted.end());
    EXPECT_EQ(lines, want);
    EXPECT_NE(line.remote.find(c.prompt), std::string::npos) << line.remote;
  }
}

TEST_F(MessageEditorTest, TheSecurityQuestionOffersOnlyWhatTheCallerAndTheAreaAllow) {
  struct Case {
    const char *what;
    // In order, the four flags force private, allow private, allow recurring, and make no-kill the
    // answer to a bare Enter.
    MessageEditor::Choices choices;
    std::string answers;
    uint8_t kind;
  } cases[] = {
      {"an empty answer, no-kill default",
       {false, true, false, true},
       "\r",
       MessageHeader::kNoKill},
      {"an empty answer, ordinary default",
       {false, true, false, false},
       "\r",
       MessageHeader::kOrdinary},
      {"private", {false, true, false, true}, "p\r", MessageHeader::kPrivate},
      {"private refused, asked again",
       {false, false, false, true},
       "p\rn\r",
       MessageHeader::kOrdinary},
      {"recurring for the sysop", {false, true, true, true}, "r\r", MessageHeader::kRecurring},
      {"recurring refused", {false, true, false, true}, "r\rk\r", MessageHeader::kNoKill},
      {"a private area", {true, false, false, true}, "", MessageHeader::kPrivate},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    lines.clear();
    ASSERT_TRUE(run("Kind\r" + c.answers + "x\r\rs\r", c.choices));
    EXPECT_EQ(h.kind, c.kind);
    EXPECT_EQ(lines, std::vector<std::string>{"x"});
  }
}

} // namespace
} // namespace host
