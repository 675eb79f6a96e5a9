// WAIT, WHEN and GETLN against a remote on the virtual clock: received bytes are taken one at a
// time, so two prompts in one packet are two matches; silence is what times a WAIT out.
#include <gtest/gtest.h>

#include "tests/script/script_fixture.h"

namespace script_test {
namespace {

using platform::KeyCode;

class Wait : public ScriptFixture {};

TEST_F(Wait, TwoPromptsInOnePacketAreTwoMatches) {
  remoteSends("Welcome\r\nLogin: Password: ");
  run("WAIT FOR \"Login: \"\nSENDLN joe\nWAIT 5 FOR \"Password: \"\nSENDLN secret\n"
      "WRITE f=%FAIL\n");
  EXPECT_EQ(remoteGot(), "joe\rsecret\r");
  EXPECT_TRUE(showsText("f=0"));
  EXPECT_FALSE(showsText("Timeout"));
}

TEST_F(Wait, ATimeOutShowsItsTextAndSetsFail) {
  run("WAIT 10 FOR \"Login:\"\nCASE %FAIL\nTRUE\nWRITE failed\nESAC\nWAIT FOR x\nWRITE f=%FAIL\n");
  EXPECT_TRUE(showsText("ERROR: Timeout waiting for {Login:}"));
  EXPECT_TRUE(showsText("failed"));
  EXPECT_TRUE(showsText("f=1"));
}

TEST_F(Wait, WhenAnswersWhileWaiting) {
  remoteSends("-- More --Page 2-- More --Menu> ");
  run("WHEN \"More --\" THEN \"|\"\nWHEN \"Page\" \" \"\nWAIT FOR \"Menu> \"\n");
  EXPECT_EQ(remoteGot(), "\r \r");
}

TEST_F(Wait, WhenSlotsAreReusedByPatternAndOverwrittenInTurn) {
  remoteSends("abcdefgh>");
  // a is stored twice (once kept), then seven patterns fill the six slots: the first falls out.
  run("WHEN a 1\nWHEN a 2\nWHEN b 3\nWHEN c 4\nWHEN d 5\nWHEN e 6\nWHEN f 7\nWHEN g 8\n"
      "WAIT FOR >\n");
  EXPECT_EQ(remoteGot(), "345678");
}

TEST_F(Wait, ReceivedTextIsShownUnlessScreenIsOff) {
  remoteSends("shown-text>hidden-text>");
  run("WAIT FOR >\nSCREEN OFF\nWAIT FOR >\n");
  EXPECT_TRUE(showsText("shown-text"));
  EXPECT_FALSE(showsText("hidden-text"));
}

TEST_F(Wait, GetlnTakesOneLineAndItsQuotesCannotSplitIt) {
  remoteSends("\r\n  Your id is \"7\" today\r\nrest");
  run("GETLN V2\nV3 = %2\nWRITE < %3 >\nWAIT FOR rest\nWRITE f=%FAIL\n");
  EXPECT_EQ(var(2), "");
  EXPECT_TRUE(showsText("<Your id is '7' today>"));
  EXPECT_TRUE(showsText("f=0"));
}

TEST_F(Wait, GetlnGivesUpAfterItsTime) {
  remoteSends("partial");
  run("GETLN\nWRITE [ %0 ]\n");
  EXPECT_TRUE(showsText("[partial]"));
}

class WaitRemote : public ScriptRemoteFixture {};

TEST_F(WaitRemote, OtherTextKeepsTheWaitAlive) {
  std::vector<RemoteStep> steps;
  for (int i = 1; i <= 12; ++i)
    steps.push_back({"", "news line\r\n", i * 8000}); // every 8 s, for 96 s
  steps.push_back({"", "Name? ", 100000});
  runWithRemote("WAIT 10 FOR \"Name? \"\nWRITE f=%FAIL\n", steps);
  EXPECT_FALSE(showsText("Timeout"));
  EXPECT_TRUE(showsText("f=0"));
}

TEST_F(WaitRemote, TheBoardAnswersWhatTheScriptSends) {
  runWithRemote("SENDLN hello\nWAIT FOR \"Password: \"\nSENDLN pw\nWAIT FOR \"Bye\"\n",
                {{"hello\r", "Password: "}, {"pw\r", "Bye"}});
  EXPECT_FALSE(showsText("Timeout"));
  EXPECT_FALSE(interpreter.fail);
}

TEST_F(WaitRemote, EscDuringAWaitCancelsTheScript) {
  runWithRemote("WAIT FOR never\nWRITE after\n", {{"", "", 5000, KeyCode::plain(27)}});
  EXPECT_TRUE(showsText("TEST.SCR script canceled."));
  EXPECT_FALSE(showsText("after"));
  EXPECT_FALSE(state.exitRequested);
}

TEST_F(WaitRemote, AltXDuringAWaitIsNotLost) {
  runWithRemote("WAIT FOR never\nWRITE after\n",
                {{"", "", 5000, KeyCode::extended(platform::scan::kAltX)}});
  EXPECT_TRUE(state.exitRequested);
  EXPECT_FALSE(showsText("after"));
}

TEST_F(WaitRemote, KeysTypedDuringAWaitGoToTheLine) {
  runWithRemote("WAIT FOR done\n", {{"", "", 1000, KeyCode::plain('x')}, {"x", "done"}});
  EXPECT_FALSE(interpreter.fail);
}

TEST_F(WaitRemote, KeysTypedDuringAWaitInSplitScreenGoToTheLocalHalf) {
  // The typed keys stand in the local half, waiting for their line's Enter, as at the online
  // screen; what the remote sends goes on in the remote half.
  runWithRemote("SPLIT ON\nWAIT FOR done\n", {{"", "Login: ", 500},
                                              {"", "", 1000, KeyCode::plain('a')},
                                              {"", "", 1100, KeyCode::plain('b')},
                                              {"", "done", 2000}});
  EXPECT_FALSE(interpreter.fail);
  EXPECT_EQ(remoteGot(), "");
  auto rowText = [&](int r) {
    std::string s = screen.grid.rowText(r);
    return s.substr(0, s.find_last_not_of(' ') + 1);
  };
  EXPECT_EQ(rowText(2), "Login: done");
  EXPECT_EQ(rowText(19), "ab");
  EXPECT_NE(rowText(18).find("[  2]"), std::string::npos) << rowText(18);
}

} // namespace
} // namespace script_test
