// Child programs on real processes: arguments that no shell parses, the environment and the
// directory, start failures, exit codes, descriptors that must not leak, the pseudo-terminal
// bridge to a line (8-bit clean, the line's bytes first, carrier loss), stopping a child that
// does not end, and putting another program in place of this one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../core/temp_dir.h"
#include "../support/fake_line.h"
#include "../support/virtual_clock.h"
#include "platform/posix/posix_process.h"
#include "platform/posix/real_clock.h"

namespace {

using platform::ChildIo;
using platform::ChildProcess;
using platform::ChildSpec;
using platform::StartError;

// Wait (blocking in poll) until the child has ended and its output has been passed on.
void runToEnd(platform::Clock &clock, ChildProcess &child) {
  // Waits without a time limit, so a child that never ends would hang the test. The loop does not
  // call service itself: wait has to move the child on. Messages are left untaken.
  while (child.running()) {
    platform::Waitable *w[] = {&child};
    clock.wait(platform::kNever, w);
  }
}

class ProcessTest : public ::testing::Test {
protected:
  // process is constructed with clock, and members are built in the order they are declared, so
  // clock must come first.
  platform::RealClock clock;
  platform::PosixProcess process{clock};
  TempDir dir;

  // Run spec to its end; the message channel's text (standard output and error when Quiet).
  std::string run(ChildSpec spec, int *status = nullptr) {
    // Passed in unset, so start must write it on success too.
    StartError error;
    auto child = process.start(spec, error);
    EXPECT_EQ(error, StartError::None);
    if (!child)
      return "<not started>";
    std::string text;
    while (child->running()) {
      platform::Waitable *w[] = {child.get()};
      clock.wait(platform::kNever, w);
      text += child->takeMessages();
    }
    // Needed when the child has ended before the loop's first test, as then no round has taken its
    // text.
    text += child->takeMessages();
    if (status)
      *status = child->exitStatus();
    return text;
  }
};

TEST_F(ProcessTest, ArgumentsReachTheProgramUnparsed) {
  ChildSpec spec;
  spec.io = ChildIo::Quiet;
  spec.program = "printf";
  // printf repeats its format until the arguments run out, so seven arguments give seven bracketed
  // lines. A shell reading the same text would split "a b", expand the * and run touch, leaving
  // pwned in the directory.
  spec.args = {"[%s]\n", "x;rm -rf ~", "$(touch pwned)", "a b", "*", "`id`", "", "\"q\""};
  spec.directory = dir.path();
  EXPECT_EQ(run(spec), "[x;rm -rf ~]\n[$(touch pwned)]\n[a b]\n[*]\n[`id`]\n[]\n[\"q\"]\n");
  EXPECT_FALSE(dir.has("pwned"));
}

TEST_F(ProcessTest, CommandRunsThroughTheShellInItsDirectoryWithItsEnvironment) {
  ChildSpec spec;
  spec.io = ChildIo::Quiet;
  // out.txt is a relative name, so finding it in dir shows where the child ran. pwd adds a
  // newline, hence the search below instead of a comparison.
  spec.command = "echo \"$QKTEST\" > out.txt; pwd";
  spec.directory = dir.path();
  spec.environment = {{"QKTEST", "from the parent"}, {"PATH", std::getenv("PATH")}};
  std::string out = run(spec);
  EXPECT_EQ(dir.read("out.txt"), "from the parent\n");
  EXPECT_NE(out.find(dir.path()), std::string::npos) << out;
}

TEST_F(ProcessTest, ComspecNamesTheCommandProcessor) {
  dir.write("comspec", "#!/bin/sh\necho \"processor got: $*\"\n");
  chmod(dir.file("comspec").c_str(), 0755);
  const char *old = std::getenv("COMSPEC");
  // Copied because setenv may invalidate the pointer. Later old is only tested for null, which
  // tells a variable that was unset from one that was empty.
  std::string saved = old ? old : "";
  setenv("COMSPEC", dir.file("comspec").c_str(), 1);
  ChildSpec spec;
  spec.io = ChildIo::Quiet;
  spec.command = "DIR *.*";
  std::string out = run(spec);
  if (old)
    setenv("COMSPEC", saved.c_str(), 1);
  else
    unsetenv("COMSPEC");
  // "$*" joins the arguments with blanks, so this shows that -c comes before the command text, not
  // how many arguments there were.
  EXPECT_EQ(out, "processor got: -c DIR *.*\n");
}

TEST_F(ProcessTest, StartFailuresAreTold) {
  dir.write("plain.txt", "echo hi\n");
  chmod(dir.file("plain.txt").c_str(), 0644);
  std::filesystem::create_directory(dir.file("sub"));
  struct Case {
    const char *what;
    std::string program;
    bool script;
    std::string directory;
    StartError expected;
  } cases[] = {
      {"missing path", dir.file("nothing-here"), false, "", StartError::NotFound},
      {"not on PATH", "qk-no-such-program-anywhere", false, "", StartError::NotFound},
      {"no mode bits", dir.file("plain.txt"), false, "", StartError::NotExecutable},
      {"a directory", dir.file("sub"), false, "", StartError::NotExecutable},
      {"missing script", dir.file("NOPE.BAT"), true, "", StartError::NotFound},
      {"missing directory", "true", false, dir.file("gone"), StartError::Other},
  };
  for (const Case &c : cases) {
    ChildSpec spec;
    spec.io = ChildIo::Quiet;
    spec.program = c.program;
    spec.script = c.script;
    spec.directory = c.directory;
    // None is no row's expected value, so a start that fails without setting error is caught. The
    // last row names a program that exists, so its failure comes from the directory and is not
    // NotFound.
    StartError error = StartError::None;
    EXPECT_EQ(process.start(spec, error), nullptr) << c.what;
    EXPECT_EQ(error, c.expected) << c.what;
  }
}

TEST_F(ProcessTest, ScriptsNeedNoModeBitsAndTheExitCodeComesBack) {
  dir.write("ZMRX.BAT", "echo \"args: $*\"\nexit 7\n");
  // The same mode gives NotExecutable for plain.txt in the test above; spec.script makes the
  // difference.
  chmod(dir.file("ZMRX.BAT").c_str(), 0644);
  ChildSpec spec;
  spec.io = ChildIo::Quiet;
  spec.program = dir.file("ZMRX.BAT");
  spec.script = true;
  spec.args = {"1", "2400", "A;B.TXT"};
  int status = -1;
  EXPECT_EQ(run(spec, &status), "args: 1 2400 A;B.TXT\n");
  EXPECT_EQ(status, 7);

  // An executable file without "#!" runs through the shell, as a batch file would.
  dir.write("noshebang", "exit 4\n");
  chmod(dir.file("noshebang").c_str(), 0755);
  ChildSpec plain;
  plain.io = ChildIo::Quiet;
  plain.program = dir.file("noshebang");
  run(plain, &status);
  EXPECT_EQ(status, 4);

  ChildSpec killed;
  killed.io = ChildIo::Quiet;
  // $$ is the shell itself, so it dies of signal 15 and has no exit code of its own; 128 plus the
  // signal number, 143, is reported instead.
  killed.command = "kill -TERM $$";
  run(killed, &status);
  EXPECT_EQ(status, 128 + 15);
}

// Lists the descriptors above 2 that the child's shell holds: none may come from the parent.
constexpr const char *kListDescriptors =
    "for f in /proc/$$/fd/*; do n=${f##*/}; [ \"$n\" -gt 2 ] && [ -e \"$f\" ] && "
    "echo \"leaked $n\"; done; true";

TEST_F(ProcessTest, NoDescriptorLeaksIntoTheChild) {
  int leaky[2];
  ASSERT_EQ(pipe(leaky), 0); // deliberately without O_CLOEXEC
  FakeLinePair pair;
  auto line = pair.open(0);
  for (ChildIo io : {ChildIo::Quiet, ChildIo::Line}) {
    ChildSpec spec;
    spec.io = io;
    spec.line = line.get();
    spec.command = std::string(kListDescriptors) + " >&2";
    EXPECT_EQ(run(spec), "") << int(io);
  }
  close(leaky[0]);
  close(leaky[1]);
}

TEST_F(ProcessTest, TheBridgeIsEightBitCleanAndGivesTheTakenBytesFirst) {
  FakeLinePair pair;
  auto line = pair.open(0);
  auto remote = pair.open(1);
  std::string all;
  for (int i = 0; i < 256; ++i)
    all += char(i);
  // The remote sends bytes 16 to 255; the first 16 go in as initialInput, as if already read from
  // the line. The child must see 0 to 255 in order, including values a terminal would otherwise
  // act on, such as 3 (Ctrl-C) and 13.
  remote->write(reinterpret_cast<const uint8_t *>(all.data()) + 16, 240);

  ChildSpec spec;
  spec.io = ChildIo::Line;
  spec.line = line.get();
  spec.initialInput = all.substr(0, 16);
  spec.lineSpeed = 2400;
  // The child reports the speed its terminal shows, then echoes 256 bytes back.
  spec.command = "stty speed >&2; head -c 256";
  StartError error;
  auto child = process.start(spec, error);
  ASSERT_NE(child, nullptr);
  std::string messages;
  while (child->running()) {
    platform::Waitable *w[] = {child.get()};
    clock.wait(platform::kNever, w);
    messages += child->takeMessages();
  }
  messages += child->takeMessages();
  EXPECT_EQ(child->exitStatus(), 0);
  EXPECT_EQ(messages, "2400\n");
  EXPECT_EQ(pair.writtenText(0), all);
  EXPECT_EQ(child->bytesToLine(), 256u);
  // The 16 bytes of initialInput do not count as read from the line: 256 - 16 = 240.
  EXPECT_EQ(child->bytesFromLine(), 240u);
  EXPECT_FALSE(child->lineLost());
}

TEST_F(ProcessTest, CarrierLossHangsTheChildUp) {
  FakeLinePair pair;
  pair.setCarrier(0, true);
  auto line = pair.open(0);
  ChildSpec spec;
  spec.io = ChildIo::Line;
  spec.line = line.get();
  // cat runs on while its input stays open, so it is the lost carrier that ends it; without a
  // hang-up runToEnd would block for good.
  spec.program = "cat";
  StartError error;
  auto child = process.start(spec, error);
  ASSERT_NE(child, nullptr);
  child->service();
  pair.setCarrier(0, false);
  runToEnd(clock, *child);
  EXPECT_TRUE(child->lineLost());
}

TEST(ProcessStopTest, AChildThatIgnoresTheRequestIsKilledAfterTheGrace) {
  // The grace is measured on vclock, which stands still until advance, so the kill cannot come
  // early however slow the machine is.
  VirtualClock vclock;
  platform::RealClock real; // the child's end is seen through its descriptor
  platform::PosixProcess process(vclock);
  FakeLinePair pair;
  auto line = pair.open(0);
  ChildSpec spec;
  spec.io = ChildIo::Line;
  spec.line = line.get();
  // The trap is set before "ready" is printed, so waiting for that word makes sure that stop meets
  // a shell which already ignores HUP and TERM.
  spec.command = "trap '' HUP TERM; echo ready >&2; while :; do read x; done";
  StartError error;
  auto child = process.start(spec, error);
  ASSERT_NE(child, nullptr);
  std::string messages;
  while (messages.find("ready") == std::string::npos) {
    platform::Waitable *w[] = {child.get()};
    real.wait(platform::kNever, w);
    messages += child->takeMessages();
  }
  child->stop();
  child->service();
  EXPECT_TRUE(child->running());
  vclock.advance(2000);
  child->service(); // the grace is over: SIGKILL
  runToEnd(real, *child);
  EXPECT_EQ(child->exitStatus(), 128 + 9);
}

TEST_F(ProcessTest, ReplaceKeepsOnlyTheNamedDescriptor) {
  int keep = open("/dev/null", O_RDONLY | O_CLOEXEC);
  int other = open("/dev/null", O_RDONLY | O_CLOEXEC);
  // The listing looks only above 2, so a lower number would not be reported.
  ASSERT_GE(keep, 3);
  std::string report = dir.file("report");
  ChildSpec spec;
  spec.program = "/bin/sh";
  spec.args = {"-c", "exec > " + report + "; " + kListDescriptors + "; echo \"$QKLINEFD\"; exit 3"};
  spec.environment = {{"QKLINEFD", std::to_string(keep)}};
  // A successful replace does not return, so it runs in the separate process that EXPECT_EXIT
  // starts, with the same descriptor numbers. With keep = 5 the report holds "leaked 5" and "5"; a
  // line for other would fail the test.
  EXPECT_EXIT(process.replace(spec, keep), ::testing::ExitedWithCode(3), "");
  EXPECT_EQ(dir.read("report"),
            "leaked " + std::to_string(keep) + "\n" + std::to_string(keep) + "\n");

  // A program that is not there leaves this one running, its descriptors as they were.
  spec.program = dir.file("DOOR.EXE");
  // This call runs in the test process itself. keep must lose FD_CLOEXEC to survive an exec, so a
  // failed replace has to leave the flag set again, as the next line checks.
  EXPECT_EQ(process.replace(spec, keep), StartError::NotFound);
  EXPECT_EQ(fcntl(keep, F_GETFD), FD_CLOEXEC);
  close(keep);
  close(other);
}

} // namespace
