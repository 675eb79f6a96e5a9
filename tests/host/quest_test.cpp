// Questionnaires on a fake channel: the menu and its refusals, a questionnaire answered in the
// columns of its rulers with "%DT" recorded silently, the answers file as it is appended, and two
// nodes appending to one answers file at once.
#include "host/quest.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/services.h"
#include "fake_channel.h"
#include "host/caller.h"
#include "platform/posix/posix_dos_fs.h"
#include "tests/core/temp_dir.h"

namespace host {
namespace {

class QuestTest : public ::testing::Test {
protected:
  // Hooking quest into the caller is what lets a plain caller.showFile() of the current QUEST file
  // ask its questions; several tests below start there and not at the menu.
  QuestTest() {
    services.homeDirectory = dir.path();
    caller.startSession(true, 60);
    caller.values.name = "Joe Tester";
    caller.questionnaire = &quest;
  }
  // Shows each CR LF as '|', so that the expected screens below can be written as one string.
  std::string seen() const {
    std::string out;
    const std::string &r = line.remote;
    for (size_t i = 0; i < r.size(); ++i) {
      if (r.compare(i, 2, "\r\n") == 0) {
        out += '|';
        ++i;
      } else {
        out += r[i];
      }
    }
    return out;
  }

  // Declared in the order of need: quest comes last because it is built on the caller and the
  // services.
  TempDir dir;
  VirtualClock clock;
  platform::PosixDosFs fs{dir.path()};
  core::Services services{clock, fs, nullptr};
  FakeChannel line{clock};
  Caller caller{line, services, CallerSetup{}, nullptr};
  Quest quest{caller, services};
};

// A ruler's first dash gives the answer's column and its dashes the length. The first ruler starts
// at column 7, so "Name:" (5 characters) gets two blanks and then room for ten, just enough for
// "Joe Tester". The second starts at column 2, which "Age:" has already passed, so the answer
// follows at once and "123" is cut to "12".
TEST_F(QuestTest, AnswersAreTakenInTheRulersColumnsAndAppendedWithTheDate) {
  dir.write("QKQMENU.BBS", "1) About you\r\n");
  dir.write("PQUEST1.BBS", "A few questions.\r\n");
  dir.write("QUEST1.BBS", "Tell us about you.\r\n"
                          "      [----------]\r\n"
                          "Name:\r\n"
                          "[%DT]\r\n"
                          " [--]\r\n"
                          "Age:\r\n");
  dir.write("ANSWER1.BBS", "<< Ann Other >>\r\n.\r\n");
  line.onPrompt("number: ", "1\r");
  line.onPrompt("questionnaire? [y/n]  ", "y\r");
  line.onPrompt("Name:", "Joe \x01Tester\r"); // a control key is not taken
  line.onPrompt("Age:", "123\r");             // the ruler has room for two
  line.onPrompt("answers? [y/n] ", "y\r");
  EXPECT_EQ(quest.menu(), STATUS_OK);
  // The [%DT] line is missing from the screen: it takes no reply and leaves its value in the
  // answers file only.
  EXPECT_EQ(seen(), "1) About you|Enter desired questionnaire number: 1|"
                    "A few questions.|"
                    "|Do you want to fill out the questionnaire? [y/n]  y|"
                    "Tell us about you.|"
                    "      [----------]|"
                    "Name:  Joe Tester|"
                    " [--]|"
                    "Age:12|"
                    "|Do you wish me to save your answers? [y/n] y|"
                    "|Thanks for filling out the questionnaire.|");
  // The earlier caller's entry stays in front. The new one is a name line, one line for each
  // answer in the order asked, and a closing dot. The year is counted from 1900, so 2026 is
  // written as 126.
  EXPECT_EQ(dir.read("ANSWER1.BBS"), "<< Ann Other >>\r\n.\r\n"
                                     "<< Joe Tester >>\r\nJoe Tester\r\n 6-15-126 12:00.00\r\n"
                                     "12\r\n.\r\n");
}

TEST_F(QuestTest, RefusalsAndEndingsWriteNothing) {
  // Only questionnaire 2 exists, so choosing 3 gets the refusal, while 2 leads on to the question
  // whether to fill it out.
  dir.write("QUEST2.BBS", " [--]\r\nAge:\r\n");
  struct Case {
    const char *name;
    bool menuFile;
    // Replies are queued in this order, so one prompt may be listed twice: in the last case "x" is
    // neither yes nor no, the question is put again, and "n" answers it.
    std::vector<std::pair<const char *, const char *>> replies;
    const char *says; // the end of what the caller saw
  } cases[] = {
      {"no menu", false, {}, "|Sorry, no questionnaire(s) available!|"},
      {"missing",
       true,
       {{"number: ", "3\r"}},
       "|Sorry, that questionnaire is not currently available.|"},
      {"quit", true, {{"number: ", "q\r"}}, "number: q|"},
      {"out of range", true, {{"number: ", "100\r"}}, "number: 100|"},
      {"declined", true, {{"number: ", "2\r"}, {"[y/n]  ", "n\r"}}, "[y/n]  n|"},
      {"not saved",
       true,
       {{"number: ", "2\r"},
        {"[y/n]  ", "y\r"},
        {"Age:", "9\r"},
        {"answers? [y/n] ", "x\r"},
        {"answers? [y/n] ", "n\r"}},
       "answers? [y/n] n|"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    line.clearOutput();
    // Set up afresh for each case, so no case depends on what the one before it left behind.
    if (c.menuFile)
      dir.write("QKQMENU.BBS", "menu\r\n");
    else
      std::filesystem::remove(dir.file("QKQMENU.BBS"));
    for (const auto &[prompt, reply] : c.replies)
      line.onPrompt(prompt, reply);
    EXPECT_EQ(quest.menu(), STATUS_OK);
    const std::string out = seen();
    const std::string says = c.says;
    // Must stop the test here: with a shorter output the unsigned subtraction below would wrap and
    // substr() would throw.
    ASSERT_GE(out.size(), says.size());
    EXPECT_EQ(out.substr(out.size() - says.size()), says);
  }
  EXPECT_FALSE(dir.has("ANSWER2.BBS"));
  EXPECT_FALSE(dir.has("ANSWER3.BBS"));
}

// A file is claimed only by its whole name, in any case and after either kind of slash. With
// number 12, neither QUEST1 nor PQUEST12 passes, though each shares part of the name.
TEST_F(QuestTest, OnlyTheCurrentQuestionnaireIsShownInQuestionnaireMode) {
  caller.questionnaireNumber = 12;
  EXPECT_TRUE(quest.claims(dir.path() + "/QUEST12.BBS"));
  EXPECT_TRUE(quest.claims("C:\\BBS\\quest12.bbs"));
  EXPECT_FALSE(quest.claims(dir.path() + "/QUEST1.BBS"));
  EXPECT_FALSE(quest.claims(dir.path() + "/PQUEST12.BBS"));
  EXPECT_FALSE(quest.claims("QUEST12.BBS")); // not a file named with its directory

  // Other display files are shown as ever, pauses and all, while a questionnaire is set up.
  dir.write("NEWS.BBS", "[x]\r\nplain\r\n");
  // "[x]" stands where a ruler could, but the file is not claimed, so it is shown as text and
  // "plain" waits for no answer.
  EXPECT_EQ(caller.showFile(dir.file("NEWS.BBS"), 0, false), STATUS_OK);
  EXPECT_EQ(seen(), "[x]|plain|");
}

// The questionnaire chosen in one call is not the next caller's: his QUEST file is plain text
// until he chooses it himself.
TEST_F(QuestTest, ANewCallStartsWithoutAQuestionnaire) {
  dir.write("QUEST3.BBS", "[--]\r\nAge:\r\n");
  line.onPrompt("questionnaire? [y/n]  ", "n\r");
  // Declining still counts as choosing number 3, which is why the new session below has to forget
  // it: the same file then shows its ruler and "Age:" as text, with no question asked.
  EXPECT_EQ(quest.run(3), STATUS_OK);
  caller.endSession();
  caller.startSession(true, 60);
  line.clearOutput();
  EXPECT_EQ(caller.showFile(dir.file("QUEST3.BBS"), 0, true), STATUS_OK);
  EXPECT_EQ(seen(), "[--]|Age:|");
  EXPECT_FALSE(dir.has("ANSWER3.BBS"));
}

TEST_F(QuestTest, AtMostFiftyAnswersAreTaken) {
  std::string text;
  // Five questions more than are taken. Replies are queued for the first 50 only, as the later
  // ones must not wait for any.
  for (int i = 1; i <= 55; ++i)
    text += "[-]\r\nQ" + std::to_string(i) + ":\r\n";
  dir.write("QUEST1.BBS", text);
  for (int i = 1; i <= 50; ++i)
    line.onPrompt("Q" + std::to_string(i) + ":", "a\r");
  line.onPrompt("answers? [y/n] ", "y\r");
  // Set directly, which passes over the menu and the offer to fill it out; showing the file is
  // enough to ask the questions and then offer to save.
  caller.questionnaireNumber = 1;
  EXPECT_EQ(caller.showFile(dir.file("QUEST1.BBS"), 0, false), STATUS_OK);
  const std::string answers = dir.read("ANSWER1.BBS");
  std::string expected = "<< Joe Tester >>\r\n";
  for (int i = 1; i <= 50; ++i)
    expected += "a\r\n";
  EXPECT_EQ(answers, expected + ".\r\n");
  EXPECT_NE(seen().find("|Q55:|"), std::string::npos); // the rest is shown as text
}

TEST_F(QuestTest, ALostCarrierEndsTheQuestionnaireWithoutSaving) {
  dir.write("QUEST1.BBS", "[-]\r\nQ:\r\n");
  caller.questionnaireNumber = 1;
  // No reply is queued for "Q:", so the question stays open when the carrier goes. The loss comes
  // back as the status, and no answers file is made, not even one with just the name line.
  line.carrierDropsAtMs = 50;
  EXPECT_EQ(caller.showFile(dir.file("QUEST1.BBS"), 0, false), STATUS_CARRIER_LOST);
  EXPECT_FALSE(dir.has("ANSWER1.BBS"));
}

TEST(QuestStorable, StoredAnswersLoseWhatWouldActOnALaterReader) {
  // Control characters and DEL are dropped, but the text around them stays: an escape sequence
  // loses its ESC and leaves a harmless "[2J", and an include loses its \x06 and leaves a plain
  // file name. Bytes such as \x81 are kept for code page letters, and 120 characters are cut to
  // 95.
  const struct {
    std::string typed, stored;
  } cases[] = {
      {"plain words", "plain words"},
      {"\x1b[2Jcleared", "[2Jcleared"},
      {"\x06QKPASSWD.BBS", "QKPASSWD.BBS"},
      {"bell\x07 del\x7f cr\r lf\n", "bell del cr lf"},
      {"\x81\x82 code page letters", "\x81\x82 code page letters"},
      {std::string(120, 'x'), std::string(95, 'x')},
  };
  for (const auto &c : cases)
    EXPECT_EQ(Quest::storable(c.typed), c.stored) << c.typed;
}

// Two nodes, each with its own files and caller on one virtual clock, append to one answers file
// at once: every set of answers arrives whole and none is lost.
TEST(QuestNodes, TwoNodesAppendingAtOnceKeepEveryAnswer) {
  TempDir dir;
  constexpr int kRounds = 150;
  constexpr int kAnswers = 20;
  // Made for two users, one for each thread started below.
  VirtualClock clock(2);
  // Each thread builds its own file system, services, channel and caller. Only the clock and the
  // directory are shared, so the answers file is where the two meet.
  auto node = [&](char id) {
    platform::PosixDosFs fs{dir.path()};
    core::Services services{clock, fs, nullptr};
    services.homeDirectory = dir.path();
    FakeChannel line{clock};
    Caller caller{line, services, CallerSetup{}, nullptr};
    Quest quest{caller, services};
    // Every line is one repeated letter, so a piece of the other node's text inside a block can't
    // go unseen.
    std::vector<std::string> answers(kAnswers, std::string(40, id));
    for (int round = 0; round < kRounds; ++round)
      EXPECT_TRUE(quest.appendAnswers(dir.file("ANSWER1.BBS"), answers));
    // Has to be reached however the rounds went. The loop uses EXPECT, which goes on after a
    // failure; an ASSERT would return from the lambda before this call.
    clock.leave();
  };
  std::thread a(node, 'a'), b(node, 'b');
  // Both must have ended before the file is read, and before the locals that the lambda holds by
  // reference go away.
  a.join();
  b.join();

  const std::string text = dir.read("ANSWER1.BBS");
  const std::string lineA = std::string(40, 'a') + "\r\n", lineB = std::string(40, 'b') + "\r\n";
  // What one append should leave: 20 lines of 42 bytes and a 3-byte dot line, 843 bytes in all.
  // The answers are passed in directly, so no name line is expected.
  std::string blockA, blockB;
  for (int i = 0; i < kAnswers; ++i) {
    blockA += lineA;
    blockB += lineB;
  }
  blockA += ".\r\n";
  blockB += ".\r\n";
  int seenA = 0, seenB = 0;
  // There is no step in the loop head: a match moves on by a whole block, and anything else fails
  // and leaves the test. The blocks may come in any order, but they must fill the file without a
  // gap.
  for (size_t at = 0; at < text.size();) {
    if (text.compare(at, blockA.size(), blockA) == 0) {
      ++seenA;
      at += blockA.size();
    } else if (text.compare(at, blockB.size(), blockB) == 0) {
      ++seenB;
      at += blockB.size();
    } else {
      FAIL() << "answers mixed at byte " << at;
    }
  }
  // The walk proves that blocks are whole; the counts prove that none was overwritten or lost.
  EXPECT_EQ(seenA, kRounds);
  EXPECT_EQ(seenB, kRounds);
}

} // namespace
} // namespace host
