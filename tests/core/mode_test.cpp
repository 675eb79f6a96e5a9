// The mode table: the mode that leaves still sees itself in the state, the one that enters sees
// itself; steps go to the current mode only; a kind without a mode is switched to all the same.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/mode.h"

namespace {

using core::ProgramMode;

const char *name(ProgramMode m) {
  return m == ProgramMode::Terminal ? "terminal" : m == ProgramMode::Script ? "script" : "host";
}

// Records each call with the mode the state said at that moment.
class RecordingMode : public core::Mode {
public:
  RecordingMode(const char *who, const core::ProgramState &state, std::vector<std::string> &log)
      : who_(who), state_(state), log_(log) {}
  void enter() override { note("enter"); }
  void leave() override { note("leave"); }
  void step() override { note("step"); }

private:
  void note(const char *what) {
    log_.push_back(std::string(who_) + " " + what + " in " + name(state_.mode));
  }
  const char *who_;
  const core::ProgramState &state_;
  std::vector<std::string> &log_;
};

class ModeTableTest : public ::testing::Test {
protected:
  ModeTableTest() {
    modes.plug(ProgramMode::Terminal, terminal);
    modes.plug(ProgramMode::Script, script);
  }
  core::ProgramState state;
  core::ModeTable modes{state};
  std::vector<std::string> log;
  RecordingMode terminal{"terminal", state, log}, script{"script", state, log};
};

TEST_F(ModeTableTest, SwitchLeavesThenEntersAndStepsGoToTheCurrentMode) {
  modes.step();
  modes.switchTo(ProgramMode::Script);
  modes.switchTo(ProgramMode::Script); // already there: nothing
  modes.step();
  modes.switchTo(ProgramMode::Terminal);
  EXPECT_EQ(log,
            (std::vector<std::string>{"terminal step in terminal", "terminal leave in terminal",
                                      "script enter in script", "script step in script",
                                      "script leave in script", "terminal enter in terminal"}));
}

TEST_F(ModeTableTest, AKindWithoutAModeIsStillTheStatesModeButHasNoSteps) {
  EXPECT_FALSE(modes.plugged(ProgramMode::Host));
  modes.switchTo(ProgramMode::Host);
  EXPECT_TRUE(state.hostMode());
  EXPECT_FALSE(modes.step());
  modes.switchTo(ProgramMode::Terminal);
  EXPECT_EQ(log,
            (std::vector<std::string>{"terminal leave in terminal", "terminal enter in terminal"}));
}

} // namespace
