// Doors: the menu with its sub-menus and the door list's visibility over a fake channel with a
// recording runner, and a real door through the child machinery, whose answer stays one argument.
#include "host/doors.h"

#include <gtest/gtest.h>

#include "core/activity_log.h"
#include "core/services.h"
#include "core/settings.h"
#include "fake_channel.h"
#include "host/caller.h"
#include "host/child_door_runner.h"
#include "platform/posix/posix_dos_fs.h"
#include "tests/child/child_fixture.h"
#include "tests/core/temp_dir.h"

namespace host {
namespace {

class RecordingRunner : public DoorRunner {
public:
  int run(const DoorLaunch &door) override {
    runs.push_back(door);
    return 0;
  }
  std::vector<DoorLaunch> runs;
};

class DoorsTest : public ::testing::Test {
protected:
  DoorsTest() {
    settings.LG = "TRUE";
    settings.LO = dir.path();
    services.homeDirectory = dir.path();
    caller.startSession(true, 30);
    doors.runner = &runner;
    doors.comPort = 2;
    doors.activity = [this](const std::string &t) { activities.push_back(t); };
    dir.write("QKDOORS.BBS", "1) Game  G) Games menu\r\n");
    dir.write("QKDOOR-G.BBS", "Games\r\n");
    // Each description is the door's question; a door without one asks nothing.
    dir.write("QKDDIR.BBS", "\r\n"
                            "A \r\n"
                            "=C\r\n"
                            "   &Your city?\r\n"
                            "   Which board?\r\n");
  }
  std::string logText() { return dir.read("QK.LOG"); }

  TempDir dir;
  VirtualClock clock;
  platform::PosixDosFs fs{dir.path()};
  core::Services services{clock, fs, nullptr};
  core::Settings settings;
  core::ActivityLog activity{settings, services, nullptr};
  FakeChannel line{clock};
  Caller caller{line, services, CallerSetup{}, &activity};
  RecordingRunner runner;
  Doors doors{caller, services, &activity};
  std::vector<std::string> activities;
};

TEST_F(DoorsTest, ADoorRunsItsBatchWithTheConsoleWordThePortAndTheAnswer) {
  doors.accessLevel = 'C';
  line.onPrompt("selection: ", "1\r");
  line.onPrompt("selection: ", "4\r");
  line.onPrompt("Your city? ", "Springfield; >PWNED\r");
  line.onPrompt("selection: ", "5\r");
  line.onPrompt("Which board? ", "x\r");
  line.onPrompt("selection: ", "g\r");
  line.onPrompt("selection: ", "\r");  // back from the sub-menu
  line.onPrompt("selection: ", "q\r"); // a letter: a sub-menu that is not there
  line.onPrompt("selection: ", "x2\r");
  EXPECT_EQ(doors.open(1, ""), STATUS_OK);

  ASSERT_EQ(runner.runs.size(), 3u);
  EXPECT_EQ(runner.runs[0].batch, services.homePath("QKDOOR1.BAT"));
  EXPECT_EQ(runner.runs[0].args, (std::vector<std::string>{"ctty", "2"}));
  EXPECT_TRUE(runner.runs[0].spawn);
  EXPECT_GT(runner.runs[0].deadlineMs, clock.nowMs() + 28 * 60000);
  EXPECT_LE(runner.runs[0].deadlineMs, clock.nowMs() + 30 * 60000);
  // The "&" door's question: its answer, upper-cased as answers are, is one argument.
  EXPECT_EQ(runner.runs[1].args, (std::vector<std::string>{"ctty", "2", "SPRINGFIELD; >PWNED"}));
  EXPECT_TRUE(runner.runs[1].spawn);
  EXPECT_EQ(runner.runs[2].args, (std::vector<std::string>{"ctty", "2", "X"}));
  EXPECT_NE(line.remote.find("Games\r\n"), std::string::npos);
  EXPECT_NE(logText().find("  OPEN DOOR #4"), std::string::npos);
  EXPECT_EQ(activities.front(), "OPEN DOOR #1");
  EXPECT_EQ(activities.back(), "CALLER ONLINE");
}

TEST_F(DoorsTest, DoorsTheCallerMayNotSeeAreRefused) {
  const struct {
    char level;
    const char *typed;
    bool runs;
  } cases[] = {
      {'A', "2", true},  {'B', "2", false}, {'C', "3", true},
      {'D', "3", false}, {'A', "9", false}, // not in the list
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(1, c.level) + c.typed);
    runner.runs.clear();
    line.clearOutput();
    doors.accessLevel = c.level;
    line.onPrompt("selection: ", std::string(c.typed) + "\r");
    line.onPrompt("selection: ", "0\r");
    EXPECT_EQ(doors.open(1, ""), STATUS_OK);
    EXPECT_EQ(runner.runs.size(), c.runs ? 1u : 0u);
    EXPECT_EQ(line.remote.find("That DOOR is not currently authorized.") != std::string::npos,
              !c.runs);
  }
  EXPECT_NE(logText().find("  DENIED: OPEN DOOR 9"), std::string::npos);
}

TEST_F(DoorsTest, TheDoorRunnerSwitchAndTheRefusals) {
  doors.menuDoorsByRunner = true;
  caller.stack.assign("1;4");
  line.onPrompt("Your city? ", "here\r"); // the question takes no stacked answer
  line.onPrompt("selection: ", "0\r");
  EXPECT_EQ(doors.open(1, ""), STATUS_OK);
  ASSERT_EQ(runner.runs.size(), 2u);
  EXPECT_FALSE(runner.runs[0].spawn); // through the door runner
  EXPECT_TRUE(runner.runs[1].spawn);  // an "&" door spawns whatever the switch says

  // A local logon runs doors with "rem"; a named door runs only when its batch file is there.
  caller.online = false;
  runner.runs.clear();
  EXPECT_EQ(doors.open(3, "QKLOGON"), STATUS_OK);
  EXPECT_TRUE(runner.runs.empty());
  dir.write("QKLOGON.BAT", "exit 0\n");
  EXPECT_EQ(doors.open(3, "QKLOGON"), STATUS_OK);
  ASSERT_EQ(runner.runs.size(), 1u);
  EXPECT_EQ(runner.runs[0].args, (std::vector<std::string>{"rem", "2"}));
  EXPECT_EQ(runner.runs[0].kind, 3);

  caller.online = true;
  line.clearOutput();
  doors.mayOpen = false;
  EXPECT_EQ(doors.open(1, ""), STATUS_OK);
  EXPECT_NE(line.remote.find("FUNCTION is not currently authorized."), std::string::npos);
  EXPECT_NE(logText().find("  DENIED: OPEN DOOR\r\n"), std::string::npos);
  doors.mayOpen = true;
  std::filesystem::remove(dir.file("QKDOORS.BBS"));
  EXPECT_EQ(doors.open(1, ""), STATUS_OK);
  EXPECT_NE(line.remote.find("DOORs are not available at this time."), std::string::npos);
}

// A door's question is read whole and leaves the answers stacked behind the selection for the
// prompts after the door.
TEST_F(DoorsTest, AnswersStackedBehindADoorWithAQuestionWaitForTheMenu) {
  doors.accessLevel = 'C';
  line.onPrompt("selection: ", "4;1;0\r");
  line.onPrompt("Your city? ", "here\r");
  EXPECT_EQ(doors.open(1, ""), STATUS_OK);
  ASSERT_EQ(runner.runs.size(), 2u);
  EXPECT_EQ(runner.runs[0].args, (std::vector<std::string>{"ctty", "2", "HERE"}));
  EXPECT_EQ(runner.runs[1].batch, services.homePath("QKDOOR1.BAT"));
  EXPECT_TRUE(caller.stack.empty()); // "0" ended the menu
}

TEST_F(DoorsTest, TheShellForACallerWithTheRightAndFromTheConsole) {
  dir.write("QKDOOR.BAT", "exec bash\n");
  EXPECT_EQ(doors.shell(false), STATUS_OK); // refused, and the call goes on
  EXPECT_NE(line.remote.find("FUNCTION is not currently authorized."), std::string::npos);
  EXPECT_TRUE(runner.runs.empty());
  EXPECT_NE(logText().find("  DENIED: SHELL TO DOS"), std::string::npos);

  doors.mayShell = true;
  EXPECT_EQ(doors.shell(false), STATUS_OK);
  EXPECT_EQ(doors.shell(true), STATUS_OK);
  ASSERT_EQ(runner.runs.size(), 2u);
  EXPECT_EQ(runner.runs[0].batch, services.homePath("QKDOOR.BAT"));
  EXPECT_EQ(runner.runs[0].kind, 1);
  EXPECT_EQ(runner.runs[0].args, (std::vector<std::string>{"ctty", "2"}));
  EXPECT_FALSE(runner.runs[0].spawn); // through the door runner unless the S switch is given
  EXPECT_EQ(runner.runs[1].kind, 11);
  EXPECT_EQ(runner.runs[1].args, (std::vector<std::string>{"rem", "2"}));
  EXPECT_NE(line.remote.find("\r\nWelcome back from the DOS Shell.\r\n"), std::string::npos);
  EXPECT_NE(line.remote.find("while the SYSOP executes the DOS Shell"), std::string::npos);
  EXPECT_EQ(activities,
            (std::vector<std::string>{"DOS SHELL", "CALLER ONLINE", "DOS SHELL", "CALLER ONLINE"}));

  // The S switch runs the shell as a spawn instead.
  doors.shellBySpawn = true;
  EXPECT_EQ(doors.shell(false), STATUS_OK);
  ASSERT_EQ(runner.runs.size(), 3u);
  EXPECT_TRUE(runner.runs[2].spawn);
}

TEST_F(DoorsTest, TheRightsOfTheCallersClass) {
  const struct {
    const char *permissions;
    bool localLogon, open, shell, sysop;
  } cases[] = {
      {"DN,UP,PR", false, false, false, false},
      {"DN,DR", false, true, false, false},
      {"DR,SH,SY", false, true, true, true},
      {"", true, true, true, true}, // the sysop at the keyboard
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.permissions);
    doors.forCaller(c.permissions, 'D', c.localLogon);
    EXPECT_EQ(doors.mayOpen, c.open);
    EXPECT_EQ(doors.mayShell, c.shell);
    EXPECT_EQ(doors.sysop, c.sysop);
    EXPECT_EQ(doors.accessLevel, 'D');
  }
}

TEST_F(DoorsTest, TheDoorsACallRunsByItself) {
  for (const char *name : {"QKNLOGON", "QKLOGON", "QKNLOGOF", "QKLOGOFF", "QKCRASH"})
    dir.write(std::string(name) + ".BAT", "exit 0\n");
  doors.namedDoorsByRunner = true; // the L switch
  EXPECT_EQ(doors.logonDoors(true), STATUS_OK);
  EXPECT_EQ(doors.logonDoors(false), STATUS_OK);
  doors.logoffDoors(true);
  doors.logoffDoors(false);
  doors.portBps = 38400;
  doors.crashDoor(19200);
  std::vector<std::string> batches;
  for (const DoorLaunch &d : runner.runs)
    batches.push_back(d.batch.substr(d.batch.find_last_of("/\\") + 1) + " " +
                      std::to_string(d.kind) + (d.spawn ? " spawn" : " runner"));
  EXPECT_EQ(batches, (std::vector<std::string>{"QKNLOGON.BAT 3 runner", "QKLOGON.BAT 3 runner",
                                               "QKLOGON.BAT 3 runner", "QKNLOGOF.BAT 2 runner",
                                               "QKLOGOFF.BAT 2 runner", "QKLOGOFF.BAT 2 runner",
                                               "QKCRASH.BAT 2 spawn"}));
  EXPECT_EQ(runner.runs.back().args, (std::vector<std::string>{"ctty", "2", "38400:19200"}));
  EXPECT_TRUE(runner.runs.back().onLine); // the mail system is on the line
  EXPECT_FALSE(runner.runs[4].onLine);    // the logoff doors talk to no one
  EXPECT_NE(logText().find("CRASH ANSWER 19200"), std::string::npos);

  // Without their batch files nothing runs and nothing is logged.
  std::filesystem::remove(dir.file("QKCRASH.BAT"));
  std::filesystem::remove(dir.file("QKLOGON.BAT"));
  runner.runs.clear();
  doors.crashDoor(2400);
  EXPECT_EQ(doors.logonDoors(false), STATUS_OK);
  EXPECT_TRUE(runner.runs.empty());
  EXPECT_EQ(logText().find("CRASH ANSWER 2400"), std::string::npos);
}

TEST(DoorShellWords, AnyArgumentIsOneWordForTheShell) {
  for (const char *arg : {"plain", "; >PWNED", "it's", "$(id) `id` \"q\"", ""}) {
    const std::string q = ChildDoorRunner::quoted(arg);
    EXPECT_EQ(q.front(), '\'');
    EXPECT_EQ(q.back(), '\'');
  }
  EXPECT_EQ(ChildDoorRunner::quoted("it's"), "'it'\\''s'");
}

// A real door: the batch file runs on the line, its arguments arrive one by one, and an answer
// holding shell syntax does nothing.
using DoorChildTest = child_test::ChildFixture;
TEST_F(DoorChildTest, ADoorsAnswerReachesItAsOneArgumentAndRunsNothing) {
  dir.write("QKDOOR4.BAT", "printf '[%s]' \"$@\" > ARGS\n$3\n");
  host::ChildDoorRunner runner(child, services);
  host::DoorLaunch door;
  door.batch = services.homePath("QKDOOR4.BAT");
  door.args = {"ctty", "1", "; >PWNED; touch PWNED"};
  door.deadlineMs = services.clock().nowMs() + 60000;
  EXPECT_EQ(runner.run(door), 127); // the careless "$3" is no command either
  EXPECT_EQ(dir.read("ARGS"), "[ctty][1][; >PWNED; touch PWNED]");
  EXPECT_FALSE(dir.has("PWNED"));
  EXPECT_TRUE(port.isOpen());
}

// A door still running when the caller's time is up is stopped, and the line is the caller's
// again.
TEST_F(DoorChildTest, ADoorThatOutlivesTheCallersTimeIsStopped) {
  dir.write("QKDOOR5.BAT", "sleep 30\ntouch LATE\n");
  host::ChildDoorRunner runner(child, services);
  host::DoorLaunch door;
  door.batch = services.homePath("QKDOOR5.BAT");
  door.args = {"ctty", "1"};
  door.deadlineMs = services.clock().nowMs() + 200;
  EXPECT_GE(runner.run(door), 128); // ended by a signal
  EXPECT_FALSE(dir.has("LATE"));
  EXPECT_TRUE(port.isOpen());
}

} // namespace
} // namespace host
