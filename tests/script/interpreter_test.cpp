// The interpreter's flow: CASE conditions, GOTO, CALL, CHAIN, CYCLE, QUIT and EXIT, the traced
// lines and the messages, and the commands handed to the program.
#include <gtest/gtest.h>

#include "core/text.h"
#include "tests/script/script_fixture.h"

namespace script_test {
namespace {

using platform::KeyCode;

using core::upper;

// One row of the table: the value is put in quotes after CASE, the condition is the whole line
// below it, and holds says whether the lines under that condition must run.
struct ConditionCase {
  const char *value;
  const char *condition;
  bool holds;
};

class CaseConditions : public ScriptFixture, public ::testing::WithParamInterface<ConditionCase> {};

TEST_P(CaseConditions, DecideTheBranch) {
  const ConditionCase &c = GetParam();
  dir.write("THERE.TXT", "x");
  // V0 is assigned only inside the branch, so the word "hit" reaches the screen through WRITE %0
  // exactly when the condition held. The line after ESAC stands outside the branch.
  run(std::string("CASE \"") + c.value + "\"\n" + c.condition + "\nV0 = hit\nESAC\nV1 = after\n" +
      "WRITE %0\n");
  EXPECT_EQ(showsText("hit"), c.holds) << c.value << " " << c.condition;
  EXPECT_TRUE(actions.calls.empty());
}

// Greater and less follow text order, not numeric value: "10" > "9" fails because '1' sorts before
// '9'. TRUE and FALSE do look at the number, so "000" counts as FALSE. A lone ? holds here because
// no condition before it was true.
INSTANTIATE_TEST_SUITE_P(
    Table, CaseConditions,
    ::testing::Values(ConditionCase{"abc", "= abc", true}, ConditionCase{"abc", "= abd", false},
                      ConditionCase{"b", "> a", true}, ConditionCase{"10", "> 9", false},
                      ConditionCase{"a", "< b", true}, ConditionCase{"hello", "~ ell", true},
                      ConditionCase{"hello", "~ elk", false}, ConditionCase{"a", "<= a", true},
                      ConditionCase{"a", ">= b", false}, ConditionCase{"a", "<> b", true},
                      ConditionCase{"a", ">< a", false}, ConditionCase{"7", "TRUE", true},
                      ConditionCase{"0", "TRUE", false}, ConditionCase{"000", "FALSE", true},
                      ConditionCase{"?", "?", true}, ConditionCase{"NONE.TXT", "EXIST", false},
                      ConditionCase{"NONE.TXT", "!EXIST", true}));

TEST_F(CaseConditions, ExistFindsAFileCaseInsensitively) {
  dir.write("there.txt", "x");
  run("CASE \"" + dir.path() + "/THERE.TXT\"\nEXIST\nWRITE found\nESAC\n");
  EXPECT_TRUE(showsText("found"));
}

// In the first CASE both "= abc" and "~ b" hold, so V1 and V2 are set and the default leaves V3
// empty. In the second, "= y" fails and only V5 is set. Writing %1 to %5 in a row therefore gives
// "one" + "two" + "default", and any wrongly run branch would break the joined word.
TEST_F(CaseConditions, TwoTrueBranchesBothRunAndTheDefaultOnlyWhenNoneWas) {
  run("CASE \"abc\"\n= abc\nV1 = one\n~ b\nV2 = two\n?\nV3 = none\nESAC\n"
      "CASE \"x\"\n= y\nV4 = wrong\n?\nV5 = default\nESAC\nWRITE %1%2%3%4%5\n");
  EXPECT_TRUE(showsText("onetwodefault"));
}

TEST_F(CaseConditions, LinesBeforeTheFirstConditionDoNotRun) {
  run("CASE \"a\"\nWRITE early\n= a\nWRITE late\nESAC\n");
  EXPECT_FALSE(showsText("early"));
  EXPECT_TRUE(showsText("late"));
}

class Flow : public ScriptFixture {};

// ADD stores its sum as six digits with leading zeros, so the loop must compare with 000003, not
// 3. The backward jump finds a label already passed, the forward one a label not yet reached.
// WRITE puts its tokens side by side, hence no blank after "count=".
TEST_F(Flow, GotoForwardAndBackOnceALabelWasPassed) {
  run("V1 = 0\n:again\nV1 ADD %1 1\nCASE %1\n= 000003\nGOTO done\nESAC\nGOTO again\n"
      "WRITE never\n:done\nWRITE count= %1\n");
  EXPECT_TRUE(showsText("count=000003"));
  EXPECT_FALSE(showsText("never"));
}

TEST_F(Flow, GotoToAMissingLabelEndsTheScriptAfterOneSearch) {
  run(":here\nWRITE once\nGOTO nowhere\nWRITE never\n");
  EXPECT_TRUE(showsText("ERROR: Label not found, {NOWHERE}"));
  EXPECT_FALSE(showsText("never"));
  EXPECT_FALSE(showsText("onceonce"));
}

// The script has no ESAC. The label x lies in a branch that does not hold, and passing it does not
// switch the lines after it on. In the branch that holds, the jump to y leaves the CASE and the
// script runs on from there.
TEST_F(Flow, GotoClosesAnOpenCase) {
  run("CASE \"a\"\n= b\nGOTO x\n:x\nWRITE skipped\n= a\nGOTO y\n:y\nWRITE ran\n");
  EXPECT_TRUE(showsText("ran"));
  EXPECT_FALSE(showsText("skipped"));
}

// QUIT ends only the called script, so its last line is not reached and the caller goes on. The
// values have to be checked on the screen, since nothing is left in the variables once run()
// returns.
TEST_F(Flow, CallReturnsAndSharesTheVariables) {
  dir.write("SUB.SCR", "V2 = from-sub\nQUIT\nV2 = never\n");
  run("V1 = main\nCALL sub\nWRITE %1 / %2\n");
  EXPECT_TRUE(showsText("main/from-sub"));
  EXPECT_EQ(var(1), "") << "variables are cleared when the outermost script ends";
}

TEST_F(Flow, ExitInACalledScriptEndsEverythingAndAsksForTheProgramsEnd) {
  dir.write("SUB.SCR", "EXIT\n");
  run("CALL sub\nWRITE after\n");
  EXPECT_FALSE(showsText("after"));
  EXPECT_TRUE(state.exitRequested);
  EXPECT_FALSE(state.scriptRunning());
}

TEST_F(Flow, ChainReplacesTheScript) {
  dir.write("NEXT.SCR", "WRITE in-next\n");
  run("CHAIN next\nWRITE never\n");
  EXPECT_TRUE(showsText("in-next"));
  EXPECT_FALSE(showsText("never"));
}

// The count is the total number of passes, not of repeats. V1 starts empty, which ADD takes as
// zero, and keeps its value across restarts: 1, 2, 3. WRITE stands after CYCLE, so it is reached
// only when the third pass falls through.
TEST_F(Flow, CycleRestartsUntilItsCount) {
  run("V1 ADD %1 1\nCYCLE 3\nWRITE runs= %1\n");
  EXPECT_TRUE(showsText("runs=000003"));
}

// run() names the script TEST, so this script calls itself without end and only the nesting limit
// can stop it.
TEST_F(Flow, ACallNestedTooDeepEndsAllScriptsAndTheProgram) {
  run("V1 ADD %1 1\nCALL test\n");
  EXPECT_TRUE(showsText("Not enough File Handles left to execute another script."));
  EXPECT_TRUE(state.exitRequested);
  EXPECT_FALSE(interpreter.running());
}

TEST_F(Flow, EscBetweenLinesCancels) {
  // The key is queued before the script starts, so it is found before the first line runs. Unlike
  // Alt-X in the next test, Esc must leave exitRequested unset.
  console.pushKey(KeyCode::plain(27));
  run("WRITE never\n");
  EXPECT_TRUE(showsText(upper(dir.path()) + "/TEST.SCR script canceled."));
  EXPECT_FALSE(showsText("never"));
  EXPECT_FALSE(state.exitRequested);
}

TEST_F(Flow, AltXDuringAScriptEndsItAndTheProgram) {
  console.pushKey(KeyCode::extended(platform::scan::kAltX));
  run("WRITE never\n");
  EXPECT_TRUE(state.exitRequested);
  EXPECT_FALSE(showsText("never"));
}

class Messages : public ScriptFixture {};

TEST_F(Messages, TraceShowsEachExecutedLineAndTheEnd) {
  // With SP empty the script is found through the current directory, which the next line moves to
  // the scratch directory.
  settings.SP.clear();
  ASSERT_TRUE(services.changeDirectory(dir.path()));
  run("ECHO ON\nV1 = x\nWRITE %1\nCYCLE 2\n", "trace");
  EXPECT_TRUE(showsText("{ WRITE \"x\" }"));
  EXPECT_TRUE(showsText("{ Cycle Count: 1 times. }"));
  EXPECT_TRUE(showsText("TRACE.SCR finished."));
}

TEST_F(Messages, AnUnknownCommandShowsItsFirstFiveTokensAndEnds) {
  run("FROB a b c d e f\nWRITE never\n");
  EXPECT_TRUE(showsText("ERROR: Unknown command,  {FROB}  {a}  {b}  {c}  {d}"));
  EXPECT_FALSE(showsText("{e}"));
  EXPECT_FALSE(showsText("never"));
}

TEST_F(Messages, AShortTypoIsNotADrive) {
  run("CX\nWRITE never\n");
  EXPECT_TRUE(showsText("ERROR: Unknown command,  {CX}"));
}

TEST_F(Messages, AMissingScriptAsksAndStops) {
  console.pushText("N");
  interpreter.run("missing");
  EXPECT_TRUE(showsText("Cannot locate " + upper(dir.path()) + "/MISSING.SCR.  Continue?"));
  EXPECT_TRUE(showsText("Script processing terminated."));
}

TEST_F(Messages, AMissingScriptTakesAnotherName) {
  dir.write("OTHER.SCR", "WRITE other-ran\n");
  // The Y answers the question about continuing; the rest, up to the line end, is the new name,
  // given without its extension.
  console.pushText("Yother\n");
  interpreter.run("missing");
  EXPECT_TRUE(showsText("other-ran"));
}

TEST_F(Messages, ABadDirectoryEndsTheScript) {
  run("CD /no/such/place\nWRITE never\n");
  EXPECT_TRUE(showsText("ERROR: Bad directory, /NO/SUCH/PLACE"));
  EXPECT_FALSE(showsText("never"));
}

TEST_F(Messages, LogLinesGoToTheActivityLog) {
  run("LOG called the board, \"all well\"\n");
  // The log is closed first so that its lines are in the file when it is read. The comma and the
  // quotes only separate tokens, and the tokens are logged with one blank between them.
  log.close();
  std::string text = dir.read("QK.LOG");
  EXPECT_NE(text.find("  ; called the board all well\r\n"), std::string::npos) << text;
}

class Commands : public ScriptFixture {};

// Each failed command skips to the nearest END after it and no further, so the DDIAL between the
// two ENDs still runs. The two outcomes differ in their message, not in the skipping.
TEST_F(Commands, FailedDialsSkipToTheNextEnd) {
  actions.dialOutcome = script::Outcome::Failed;
  actions.nameOutcome = script::Outcome::Unavailable;
  run("DIAL 127.0.0.1:2323 R\nWRITE skipped\nEND\nDDIAL \"My Board\"\nWRITE skipped\nEND\n"
      "WRITE reached\n");
  EXPECT_EQ(actions.calls, (std::vector<std::string>{"dial 127.0.0.1:2323 R", "ddial My Board"}));
  EXPECT_TRUE(showsText("Cannot make connection with 127.0.0.1:2323"));
  EXPECT_TRUE(showsText("Cannot find My Board in the directory."));
  EXPECT_FALSE(showsText("skipped"));
  EXPECT_TRUE(showsText("reached"));
}

// Unlike a failed dial, a failed transfer skips nothing: it sets %FAIL to 1 and the next line
// runs. ZMODEM works as a command only because the fake lists it as external, and it is then
// passed on by its full name.
TEST_F(Commands, TransfersSetFailAndGoOn) {
  actions.transferOutcome = script::Outcome::Failed;
  actions.externals = {"ZMODEM"};
  run("BATCH-YMDM RECV *\nWRITE f=%FAIL\nXMIT up.zip\nZMODEM send a.txt\nRECV in.txt\n");
  EXPECT_EQ(actions.calls,
            (std::vector<std::string>{"transfer G RX *", "transfer D TX up.zip",
                                      "transfer ZMODEM TX a.txt", "transfer D RX in.txt"}));
  EXPECT_TRUE(showsText("f=1"));
}

TEST_F(Commands, ACanceledTransferCancelsTheScript) {
  actions.transferOutcome = script::Outcome::Canceled;
  run("YMODEM RECV a.txt\nWRITE never\n");
  EXPECT_TRUE(showsText("TEST.SCR script canceled."));
  EXPECT_FALSE(showsText("never"));
}

// SPAWN must hand over %1 as one argument, whatever blanks or quotes it holds. SHELL passes a
// single command line, so the value is wrapped in single quotes and each quote inside it becomes
// '\'' to keep the shell from splitting or running parts of it.
TEST_F(Commands, SpawnGetsAnArgumentVectorAndShellQuotedValues) {
  interpreter.vars[1] = script::storeForeign("x; rm -rf ~ 'q'");
  actions.spawnOutcome = script::Outcome::Failed;
  run("SPAWN /bin/echo %1 two\nWRITE f=%FAIL\nSHELL ls %1\nSHELL\n");
  ASSERT_EQ(actions.calls.size(), 3u);
  EXPECT_EQ(actions.calls[0], "spawn [/bin/echo] [x; rm -rf ~ 'q'] [two]");
  EXPECT_EQ(actions.calls[1], "shell ls 'x; rm -rf ~ '\\''q'\\'''");
  EXPECT_EQ(actions.calls[2], "shell ");
  EXPECT_TRUE(showsText("f=1"));
}

TEST_F(Commands, UnavailableCommandsEndTheScriptWithAMessage) {
  actions.otherOutcome = script::Outcome::Unavailable;
  run("CAPTURE ON\nWRITE never\n");
  EXPECT_TRUE(showsText("ERROR: CAPTURE is not available here."));
  EXPECT_FALSE(showsText("never"));
}

TEST_F(Commands, HostEndsEveryScript) {
  dir.write("SUB.SCR", "HOST\n");
  run("CALL sub\nWRITE never\n");
  EXPECT_EQ(actions.calls, std::vector<std::string>{"host"});
  EXPECT_FALSE(showsText("never"));
}

// No line here closes a window, neither in the called script nor in the caller, so the depth can
// only come back through the clean-up at the script's end.
TEST_F(Commands, WindowsAScriptOpenedAreClosedAtItsEnd) {
  int before = windows.depth();
  dir.write("SUB.SCR", "MKWIN 10 5 40 15\nMKWIN 1 1 999 999\n");
  run("CALL sub\nV1 = %0\nMKWIN 5 5 6 6\n");
  EXPECT_EQ(windows.depth(), before);
}

TEST_F(Commands, SwitchesTakeOnOffOrToggle) {
  run("DUPLEX ON\nEMULATE TRUE\nQUIET\nSWAP KEYS ON\nPRINT OFF\n");
  EXPECT_TRUE(terminal.halfDuplex());
  EXPECT_TRUE(emulator.vt100());
  EXPECT_TRUE(services.beepsOff);
  EXPECT_TRUE(settings.swapBackspace());
  EXPECT_FALSE(emulator.printerEcho());
}

// The fixture opened port 1 at 2400 with eight data bits and no parity, so each value checked here
// comes from SET. 9000 is no listed speed and becomes 9600. The last checks look at the line
// itself, not just at the stored state.
TEST_F(Commands, SetReopensThePortWithTheNearestSpeedAndTheFormat) {
  run("SET COM2 9000 E 7 2\n");
  EXPECT_EQ(state.line.port, 2);
  EXPECT_EQ(state.line.speed, 9600);
  EXPECT_EQ(state.line.parity, platform::kParityEven);
  EXPECT_EQ(state.line.dataBits, 7);
  EXPECT_EQ(state.line.stopBits, 2);
  FakeLinePair::Control c = pair.control(0);
  EXPECT_EQ(c.speed, 9600);
  EXPECT_EQ(c.dataBits, 7);
}

// No remote thread plays here, so nothing answers, and the other end of the line still holds all
// that was sent: fifteen carriage returns.
TEST_F(Commands, AutobaudWithoutAnAnswerSkipsToTheNextEnd) {
  run("AUTOBAUD\nWRITE skipped\nEND\nWRITE reached\n");
  EXPECT_TRUE(showsText("No response from host."));
  EXPECT_FALSE(showsText("skipped"));
  EXPECT_TRUE(showsText("reached"));
  EXPECT_EQ(remoteGot(), std::string(15, '\r'));
}

// The README's nightly script (without its AWAIT): a board that never answers is tried three
// times, then the script logs the failure and ends the program.
TEST_F(Commands, TheNightlyExampleTriesThreeTimes) {
  actions.dialOutcome = script::Outcome::Failed;
  // Each failed DIAL skips the whole session up to END, so no WAIT FOR is reached. V1 then becomes
  // 000001, 000002 and 000003; the first two are below "000003" and go back to the label, the
  // third falls through to the failure line. The leading zeros make the text comparison agree with
  // the numeric one.
  run("V1 = 0\n:again\nDIAL 4 R\nWAIT FOR \"name: \"\nSENDLN \"Joe Tester\"\n"
      "WAIT FOR \"Password: \"\nSENDLN secret\nWAIT FOR \"Main Menu\"\nSENDLN U\n"
      "WAIT FOR \"Send now\"\nXMIT mail\\OUT.PKT\nHANG-UP\nCASE %FAIL\n= 0\n"
      "LOG nightly upload done\nEXIT\nESAC\nEND\nV1 ADD %1 1\nCASE %1\n< \"000003\"\n"
      "GOTO again\nESAC\nLOG nightly upload failed\nEXIT\n");
  EXPECT_EQ(actions.calls, std::vector<std::string>(3, "dial 4 R"));
  EXPECT_TRUE(state.exitRequested);
  log.close();
  EXPECT_NE(dir.read("QK.LOG").find("  ; nightly upload failed"), std::string::npos);
}

TEST_F(Commands, SendPutsEveryArgumentOnTheLine) {
  // Arguments go out with nothing between them, and only SENDLN adds a carriage return: "ab" +
  // "c", then "d e" and the return.
  run("SEND \"ab\" c\nSENDLN \"d e\"\n");
  EXPECT_EQ(remoteGot(), "abcd e\r");
}

TEST_F(Commands, ReadlnStoresATypedLineAsOneToken) {
  // The typed double quotes come back as single ones; left as they were, they would end the token
  // early when %3 is put into the next line.
  console.pushText("Joe \"J\" Smith\n");
  run("READLN V3\nV4 = %3\nWRITE [ %4 ]\n");
  EXPECT_TRUE(showsText("[Joe 'J' Smith]"));
}

TEST_F(Commands, ReadlnEscCancels) {
  console.pushKey(KeyCode::plain('a'));
  console.pushKey(KeyCode::plain(27));
  run("READLN\nWRITE never\n");
  EXPECT_FALSE(showsText("never"));
}

TEST_F(Commands, AwaitOfATimePastWaitsUntilTomorrow) {
  // 12:00 now: 11:59 is almost a day away; a minute later the script is still waiting.
  clock.setWallTime({2026, 6, 15, 12, 0, 0, 0, 1});
  int64_t start = clock.nowMs();
  run("AWAIT 11:59\nWRITE done\n");
  EXPECT_TRUE(showsText("Waiting for: 11:59"));
  EXPECT_TRUE(showsText("done"));
  // From 12:00 to 11:59 the next day is 23 hours 59 minutes, so 23 hours is a lower bound that a
  // wait ending today could not reach. The time passes on the virtual clock.
  EXPECT_GE(clock.nowMs() - start, int64_t(23) * 3600 * 1000);
}

} // namespace
} // namespace script_test
