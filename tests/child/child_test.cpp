// Spawning real children: the command processor in the current directory, the screen and the
// port brought back, the failure messages, hostile names as plain arguments, a line child fed
// from the line (what the receive ring held first) and its messages shown as they come, Esc
// ending a child that hangs, Execute DOS Command, the door runner and the restart that reads
// QKDOOR.DAT back.
#include <filesystem>
#include <fstream>

#include "child_fixture.h"

namespace child_test {
namespace {

using child::SpawnOptions;
using platform::ChildIo;
using platform::KeyCode;

TEST_F(ChildFixture, SpawnRunsInTheCurrentDirectoryAndGivesTheScreenAndPortBack) {
  fillPattern();
  std::string before = rows(1, 24);
  child.environment["QKTEST"] = "from the program";
  std::filesystem::create_directory(dir.file("sub"));
  ASSERT_TRUE(fs.changeDirectory("SUB"));
  int result = child.spawn(child::kEvent, "echo \"$QKTEST\" > out.txt; cd /; exit 5");
  EXPECT_EQ(result, 5);
  EXPECT_EQ(dir.read("sub/out.txt"), "from the program\n");
  EXPECT_EQ(fs.currentDirectory(), dir.file("sub"));
  EXPECT_EQ(console.suspendCount(), 1); // the terminal was the child's meanwhile
  EXPECT_EQ(rows(1, 24), before);
  EXPECT_EQ(screen.window().left, 5);
  EXPECT_EQ(screen.window().bottom, 20);
  EXPECT_EQ(screen.foreground(), 14);
  EXPECT_EQ(screen.whereX(), 7);
  EXPECT_EQ(screen.whereY(), 4);
  EXPECT_TRUE(port.isOpen());
  EXPECT_EQ(port.connectBps, 9600);
  EXPECT_EQ(lineOpens, 1); // the line was held across, not opened again
}

TEST_F(ChildFixture, AChildThatCannotStartIsReported) {
  dir.write("plain", "not a program\n");
  std::filesystem::create_directory(dir.file("adir"));
  struct Case {
    std::string program;
    const char *message;
  } cases[] = {
      {"qk-no-such-program", " ERROR: Cannot locate requested file."},
      {dir.file("adir"), " ERROR: Unknown SHELL error."},
  };
  for (const Case &c : cases) {
    screen.setWindow(1, 1, 80, 24);
    screen.clearWindow();
    child.preparedProgram = c.program;
    EXPECT_EQ(child.spawn(child::kEvent, ".spawn"), child::Child::kNotStarted) << c.program;
    std::string shown = rows(1, 24);
    EXPECT_NE(shown.find(c.message), std::string::npos) << shown;
    EXPECT_TRUE(port.isOpen());
  }
  // In host mode the caller simply comes back: no message.
  state.mode = core::ProgramMode::Host;
  screen.clearWindow();
  child.preparedProgram = "qk-no-such-program";
  EXPECT_EQ(child.spawn(child::kCallerDoor, ".spawn"), child::Child::kNotStarted);
  EXPECT_EQ(rows(1, 24).find("ERROR"), std::string::npos);
}

TEST_F(ChildFixture, NamesReachABatchFileAsArgumentsNeverAsShellSyntax) {
  // zmrx.bat, lower case and without mode bits, is found as ZMRX in the home directory.
  dir.write("zmrx.bat", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > args.txt\n");
  std::filesystem::create_directory(dir.file("work"));
  ASSERT_TRUE(fs.changeDirectory("WORK"));
  int result = child.spawnProgram(child::kTransfer, "ZMRX", {"1", "2400", "x;rm -rf ~", "$(id)"},
                                  SpawnOptions{ChildIo::Quiet});
  EXPECT_EQ(result, 0);
  EXPECT_EQ(dir.read("work/args.txt"), "1\n2400\nx;rm -rf ~\n$(id)\n");
  EXPECT_EQ(child.findBatch("ZMRX"), dir.file("zmrx.bat"));
  EXPECT_EQ(child.findBatch("ZMTX"), "");

  // The script command SPAWN: the prepared program and its arguments.
  child.preparedProgram = "printf";
  child.preparedArgs = {"%s", "a b;c"};
  EXPECT_EQ(child.spawn(child::kEvent, ".spawn", SpawnOptions{ChildIo::Line}), 0);
  EXPECT_EQ(remoteGot(), "a b;c");
}

TEST_F(ChildFixture, ALineChildReadsTheLineFromWhatTheRingHeld) {
  remote->write(reinterpret_cast<const uint8_t *>("abc"), 3);
  port.service(); // into the receive ring: the child must still get it
  ASSERT_EQ(port.rxCount(), 3);
  int result = child.spawn(child::kTransfer, "head -c 3; printf '[%s]' \"$QKLINE\"",
                           SpawnOptions{ChildIo::Line});
  EXPECT_EQ(result, 0);
  EXPECT_EQ(remoteGot(), "abc[fake line A]");
  EXPECT_TRUE(port.isOpen());
  port.sendText("after");
  port.drainOutput();
  EXPECT_EQ(remoteGot(), "after");
}

TEST_F(ChildFixture, WhatALineChildSaysShowsWhileItRuns) {
  // A transfer program left waiting by a silent far end says so on its standard error ("Retry
  // 0: Timeout on sector ACK"); the user has to see that then, not once the child has ended.
  // The far end answers only after the child's "ready", written after its message.
  std::string got;
  bool answered = false, shownBeforeAnswer = false;
  services.setPresenter([&] {
    got += remoteGot();
    if (answered || got.find("ready") == std::string::npos)
      return;
    shownBeforeAnswer = rows(1, 24).find("waiting for the far end") != std::string::npos;
    remote->write(reinterpret_cast<const uint8_t *>("go\n"), 3);
    answered = true;
  });
  int result = child.spawn(child::kTransfer,
                           "echo 'waiting for the far end' >&2; printf ready; head -n 1 >/dev/null",
                           SpawnOptions{ChildIo::Line});
  EXPECT_EQ(result, 0);
  ASSERT_TRUE(answered);
  EXPECT_TRUE(shownBeforeAnswer) << rows(1, 24);
}

TEST_F(ChildFixture, EscStopsAChildThatHangsAndTheLineComesBack) {
  console.pushKey(KeyCode::plain(27));
  int result = child.spawn(child::kTransfer, "sleep 600", SpawnOptions{ChildIo::Line});
  EXPECT_GT(result, 128);
  EXPECT_TRUE(port.isOpen());
  port.sendText("ok");
  port.drainOutput();
  EXPECT_EQ(remoteGot(), "ok");
}

TEST_F(ChildFixture, AChildStillRunningAtItsDeadlineIsStopped) {
  // A caller's door may not outlive his time: it ends, and the line comes back.
  SpawnOptions options{ChildIo::Line};
  options.deadlineMs = services.clock().nowMs() + 300;
  int result = child.spawn(child::kCallerDoor, "sleep 600", options);
  EXPECT_GT(result, 128);
  EXPECT_FALSE(child.stoppedByUser());
  EXPECT_TRUE(port.isOpen());
}

TEST_F(ChildFixture, OnlyEscCountsAsStoppedByTheUser) {
  // A child that fails by itself is told apart from one stopped with Esc.
  struct Case {
    const char *command;
    bool esc;
  } cases[] = {{"exit 3", false}, {"sleep 600", true}, {"true", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.command);
    if (c.esc)
      console.pushKey(KeyCode::plain(27));
    child.spawn(child::kTransfer, c.command, SpawnOptions{ChildIo::Line});
    EXPECT_EQ(child.stoppedByUser(), c.esc);
  }
}

TEST_F(ChildFixture, ExecuteDosCommandRunsOneLineUnlessLeftWithEsc) {
  console.pushText("echo hi > x.txt\n");
  child.executeCommand();
  EXPECT_EQ(dir.read("x.txt"), "hi\n");
  EXPECT_EQ(windows.depth(), 0);

  console.pushText("echo no > y.txt");
  console.pushKey(KeyCode::plain(27));
  child.executeCommand();
  EXPECT_FALSE(dir.has("y.txt"));
  EXPECT_EQ(windows.depth(), 0);
}

TEST_F(ChildFixture, StateCodeLetters) {
  struct Case {
    bool host, cable, forcedCarrier, online;
    int kind, capture;
    const char *code;
  } cases[] = {
      {false, false, false, false, child::kExecPort, 0, "oAAAAA"},
      {true, false, false, true, child::kLogonDoor, 0, "XAADAB"},
      {false, true, true, false, child::kTransfer, 2, "oBAECA"},
      {true, false, false, true, child::kFromConsole + child::kCallerDoor, 1, "XAALBB"},
      // A forced carrier (FC TRUE) without cable mode is not cable mode after the restart.
      {false, false, true, false, child::kExecPort, 0, "oAAAAA"},
  };
  for (const Case &c : cases) {
    state.mode = c.host ? core::ProgramMode::Host : core::ProgramMode::Terminal;
    child.cableMode = c.cable;
    settings.FC = c.forcedCarrier ? "TRUE" : "FALSE";
    child.callerOnline = c.online;
    child.captureState = c.capture;
    EXPECT_EQ(child.stateCode(c.kind), c.code);
  }
  // A door for a local logon runs local.
  child.callerOnline = false;
  EXPECT_FALSE(child.remote(child::kCallerDoor));
  child.callerOnline = true;
  EXPECT_TRUE(child.remote(child::kCallerDoor));
  EXPECT_FALSE(child.remote(child::kEvent));
  EXPECT_FALSE(child.remote(child::kTransfer));
}

TEST_F(ChildFixture, TheDoorRunnerTakesThePortTheSettingsAndTheStateCode) {
  dir.write("door.exe", "printf '%s\\n' \"$@\" > door.args\n"
                        "printf '%s\\n' \"$QKLINE\" \"$QKPROGRAM\" >> door.args\nexit 0\n");
  std::filesystem::permissions(dir.file("door.exe"), std::filesystem::perms::owner_all);
  settings.TP = "/downloads/Mixed";
  services.beepsOff = true; // -Q, or Alt-9
  services.alarmPitch = 1047;
  console.pushText("rz -b\n"); // Exec Port asks for the name
  EXPECT_EXIT(child.execPort(), ::testing::ExitedWithCode(0), "");
  std::string args = dir.read("door.args");
  std::string expected =
      "-exl\n" + dir.file("QK1501A.EXE") + "\n1\n2400\n0\n8\n1\noAAAAA\n9600\n" + "fake line A\n";
  EXPECT_EQ(args.substr(0, expected.size()), expected);
  EXPECT_NE(args.find("child_tests"), std::string::npos) << args; // QKPROGRAM: ourselves
  // QKDOOR.DAT: the command line as typed, the download directory as the file section.
  auto data = child::readDoorData(services, dir.file("QKDOOR.DAT"));
  ASSERT_TRUE(data);
  EXPECT_EQ(data->commandLine, "rz -b");
  EXPECT_EQ(data->fileDirectory, "/downloads/Mixed");
  // The sound options go across in the flags line.
  EXPECT_TRUE(data->flags.quiet);
  EXPECT_EQ(data->flags.alarmPitch, 1047);
}

TEST_F(ChildFixture, WithoutADoorRunnerTheProgramCarriesOn) {
  fillPattern();
  screen.setWindow(1, 1, 80, 24);
  screen.gotoXY(1, 24);
  child.runDoor(child::kEvent, "DOORS\\GAME.BAT");
  std::string shown = rows(1, 24);
  EXPECT_NE(shown.find("Cannot find: " + dir.file("DOOR.EXE")), std::string::npos) << shown;
  EXPECT_TRUE(port.isOpen());
  EXPECT_EQ(console.suspendCount(), 1);

  // Exec Port left with Esc starts nothing and writes nothing.
  std::filesystem::remove(dir.file("QKDOOR.DAT"));
  console.pushKey(KeyCode::plain(27));
  child.execPort();
  EXPECT_FALSE(dir.has("QKDOOR.DAT"));
  EXPECT_EQ(windows.depth(), 0);
}

TEST_F(ChildFixture, RestoreSessionResumesOnlyACallerWhoWasThere) {
  int ended = 0, resumed = 0, cleared = 0, resumedKind = -1;
  links.end = [&] { ++ended; };
  links.resume = [&](const child::DoorData &, int kind) {
    ++resumed;
    resumedKind = kind;
  };
  links.clearTotals = [&] { ++cleared; };

  EXPECT_TRUE(child.restoreSession("XAADAB")); // no QKDOOR.DAT: the caller has gone
  EXPECT_EQ(ended, 1);
  EXPECT_FALSE(child.callerOnline);

  child::DoorData data;
  data.callerName = "JOHN DOE";
  data.flags.quiet = true;
  data.flags.alarmPitch = 208;
  ASSERT_TRUE(child::writeDoorData(services, dir.file("QKDOOR.DAT"), data));
  EXPECT_FALSE(child.restoreSession("XAADAB"));
  EXPECT_TRUE(services.beepsOff); // beeps stay off, at the pitch chosen before the door
  EXPECT_EQ(services.alarmPitch, 208);
  EXPECT_EQ(resumed, 1);
  EXPECT_EQ(resumedKind, child::kLogonDoor);
  EXPECT_TRUE(child.callerOnline);

  // After an event the restarted program resumes nobody.
  EXPECT_FALSE(child.restoreSession("XAACAB"));
  EXPECT_EQ(ended, 2);
  EXPECT_EQ(resumed, 1);
  EXPECT_FALSE(child.callerOnline);
  EXPECT_EQ(cleared, 3);
}

} // namespace
} // namespace child_test
