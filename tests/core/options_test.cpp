// The command line: a table of argument vectors and what each must leave in Options.
#include "core/options.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs argument vectors through the option parser and checks the result it returns. Each table row
// pairs its arguments with a function holding that row's expectations, and one loop parses and
// checks them in turn. The helper puts a program name in front, so the first argument of a row is
// position 1, which matters to the restart rows because they read their values from fixed
// positions. No state passes from one row to the next.
core::Options parse(const std::vector<std::string> &args) {
  std::vector<const char *> argv;
  argv.push_back("QK1501");
  for (const std::string &a : args)
    argv.push_back(a.c_str());
  // argv has no closing null pointer, so the parser must go by the count. The pointers refer to
  // the caller's strings, which outlive this call.
  return core::ParseOptions(int(argv.size()), argv.data());
}

// what labels a failure, args leaves out the program name, and check receives the finished
// options.
struct Case {
  const char *what;
  std::vector<std::string> args;
  std::function<void(const core::Options &)> check;
};

TEST(OptionsTest, Table) {
  using O = const core::Options &;
  const std::vector<Case> cases = {
      {"nothing",
       {},
       [](O o) {
         EXPECT_EQ(o.alarmPitch, 660);
         EXPECT_EQ(o.ringInterval, 2);
         EXPECT_EQ(o.sysopTimeLimit, 10);
         EXPECT_TRUE(o.openDirectoryAtStart);
         EXPECT_FALSE(o.restarted);
         // Nineteen letters are held even when no restart is asked for, and A is the value of a
         // letter not given.
         EXPECT_EQ(o.restartLetters, std::string(19, 'A'));
       }},
      {"$ without a port changes nothing",
       {"$2E8"},
       [](O o) { EXPECT_EQ(o.portBase, (std::array<uint16_t, 4>{})); }},
      {"-3 $2E8",
       {"-3", "$2e8"},
       [](O o) {
         // -3 selects the third port, index 2, and the $ value is read as hexadecimal in either
         // case.
         EXPECT_EQ(o.portBase, (std::array<uint16_t, 4>{0, 0, 0x2E8, 0}));
         EXPECT_EQ(o.selectedPort, 3);
       }},
      {"$0 is ignored, the last port counts",
       {"-1", "$3F8", "-2", "$0", "/4", "$2E8G"},
       [](O o) {
         // $0 leaves the second port at zero, and reading $2E8G stops at the G, so the fourth gets
         // 0x2E8.
         EXPECT_EQ(o.portBase, (std::array<uint16_t, 4>{0x3F8, 0, 0, 0x2E8}));
       }},
      {"-L9", {"-L9"}, [](O o) { EXPECT_EQ(o.alarmPitch, 1047); }},
      {"-l0 in lower case", {"-l0"}, [](O o) { EXPECT_EQ(o.alarmPitch, 156); }},
      {"-LX", {"-L4", "-LX"}, [](O o) { EXPECT_EQ(o.alarmPitch, 494); }},
      {"-M", {"-M"}, [](O o) { EXPECT_TRUE(o.mailCheck1 && o.mailCheck2); }},
      {"-MN", {"-M", "/mn"}, [](O o) { EXPECT_FALSE(o.mailCheck1 || o.mailCheck2); }},
      {"-R0 gives 2", {"-R7", "-R0"}, [](O o) { EXPECT_EQ(o.ringInterval, 2); }},
      {"-R15", {"-R15"}, [](O o) { EXPECT_EQ(o.ringInterval, 15); }},
      {"-RB10,40",
       {"-rb10,40"},
       [](O o) {
         EXPECT_TRUE(o.ringBack);
         EXPECT_EQ(o.ringBackFrom, 10);
         EXPECT_EQ(o.ringBackTo, 40);
         // The interval keeps its starting value of 2: neither ring-back number ends up in it.
         EXPECT_EQ(o.ringInterval, 2);
       }},
      {"-T30", {"-T30"}, [](O o) { EXPECT_EQ(o.sysopTimeLimit, 30); }},
      {"/V-DELS",
       {"/V-DELS"},
       [](O o) {
         EXPECT_FALSE(o.restartOnEvent || o.doorFlag || o.noOverlay || o.logonScript);
         // S flips its flag: one S ends in true here, while the two in -VSS end in false.
         EXPECT_TRUE(o.dosShellFlag);
       }},
      {"/V:E",
       {"/v:e"},
       [](O o) {
         EXPECT_FALSE(o.noOverlay);
         EXPECT_TRUE(o.restartOnEvent && o.doorFlag && o.logonScript);
       }},
      {"-VSS toggles twice", {"-VSS"}, [](O o) { EXPECT_FALSE(o.dosShellFlag); }},
      {"simple flags",
       {"-C", "-D", "-K", "-P", "-Q", "-S"},
       [](O o) {
         EXPECT_TRUE(o.cableMode && o.keepDtr && o.captureAtStart && o.logPrinter && o.quiet &&
                     o.pageWhileQuiet);
         // -C turns this off; without options it is true.
         EXPECT_FALSE(o.openDirectoryAtStart);
       }},
      {"unknown and empty options",
       {"-Z", "-", "/", ""},
       [](O o) {
         EXPECT_EQ(o.startupScript, "");
         // The program name and all four arguments are kept, even the empty one.
         EXPECT_EQ(o.args.size(), 5u);
       }},
      {"bare argument is the start-up script",
       {"login.scr", "-Q"},
       [](O o) { EXPECT_EQ(o.startupScript, "LOGIN.SCR"); }},
      {"arguments copied to 61 characters",
       {std::string(80, 'a')},
       [](O o) { EXPECT_EQ(o.startupScript, std::string(61, 'A')); }},
      {"-E restart into terminal mode",
       {"-E", "38400", "2", "7", "2", "aacaaa", "14400", "-P"},
       [](O o) {
         EXPECT_TRUE(o.restarted);
         EXPECT_EQ(o.restartSpeed, 38400);
         EXPECT_EQ(o.restartParity, 2);
         EXPECT_EQ(o.restartDataBits, 7);
         EXPECT_EQ(o.restartStopBits, 2);
         // The six letters are upper-cased and filled up with 13 A's to make 19.
         EXPECT_EQ(o.restartLetters, "AACAAA" + std::string(13, 'A'));
         // Letters are counted from 1 and valued from A = 0, so the third letter of AACAAA, a C,
         // gives 2.
         EXPECT_EQ(o.restartLetter(3), 2);
         EXPECT_EQ(o.restartConnectSpeed, 14400);
         EXPECT_FALSE(o.restartedIntoHost());
         EXPECT_TRUE(o.openDirectoryAtStart);
         EXPECT_TRUE(o.logPrinter); // parsing goes on after position 7
         // The restart values have no dash, yet none of them is taken for a script name.
         EXPECT_EQ(o.startupScript, "");
         EXPECT_EQ(o.argCountGiven, 9);
       }},
      {"-E restart brings cable mode and the log printer back",
       {"-E", "2400", "0", "8", "1", "oBBAAA", "2400"},
       [](O o) {
         // The B's in the second and third places bring these two back; the next row has A's there
         // and both stay off.
         EXPECT_TRUE(o.cableMode);
         EXPECT_TRUE(o.logPrinter);
         EXPECT_FALSE(o.openDirectoryAtStart); // as with -C
         EXPECT_FALSE(o.restartedIntoHost());
       }},
      {"-E restart with cable mode and the log printer off",
       {"-E", "2400", "0", "8", "1", "oAAAAA", "2400"},
       [](O o) {
         EXPECT_FALSE(o.cableMode);
         EXPECT_FALSE(o.logPrinter);
         EXPECT_TRUE(o.openDirectoryAtStart);
       }},
      {"-E not first still reads positions 2-7",
       {"-K", "2400", "-E", "8", "1", "XBAAAA", "9600", "-Q"},
       [](O o) {
         EXPECT_TRUE(o.restarted && o.captureAtStart && o.quiet);
         // Positions count from the program name, not from -E, so 2400 at position 2 is still the
         // speed.
         EXPECT_EQ(o.restartSpeed, 2400);
         EXPECT_EQ(o.restartParity, 0); // position 3 is "-E" itself
         EXPECT_EQ(o.restartDataBits, 8);
         EXPECT_EQ(o.restartStopBits, 1);
         // A first letter of X means host mode; the rows above start with o and are not host
         // restarts.
         EXPECT_TRUE(o.restartedIntoHost());
         EXPECT_FALSE(o.openDirectoryAtStart);
         EXPECT_EQ(o.restartConnectSpeed, 9600);
         EXPECT_EQ(o.startupScript, "2400"); // examined before -E was seen
       }},
      {"-E late and short of arguments",
       {"-Q", "x", "y", "z", "w", "v", "u", "-E"},
       [](O o) {
         EXPECT_TRUE(o.restarted);
         // Position 6 holds "v", which is upper-cased and followed by 18 A's.
         EXPECT_EQ(o.restartLetters, "V" + std::string(18, 'A'));
         // Position 2 holds "x", which has no digits and reads as 0.
         EXPECT_EQ(o.restartSpeed, 0);
       }},
      {"-E alone",
       {"-E"},
       [](O o) {
         EXPECT_TRUE(o.restarted);
         EXPECT_EQ(o.restartSpeed, 0);
         // With no position 4 to read, the data bits are 8 and not 0.
         EXPECT_EQ(o.restartDataBits, 8);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The temporary Options lives until the check returns, so passing it by reference is enough.
    c.check(parse(c.args));
  }
}

TEST(OptionsTest, OnlyTheFirstFortyArgumentsAreExamined) {
  std::vector<std::string> args(38, "-Z");
  args.push_back("-K"); // argument 39, the 40th counting the program name
  args.push_back("-Q"); // the 41st: never looked at
  core::Options o = parse(args);
  // The limit of 40 includes the program name: 1 + 38 fillers + -K fills it exactly.
  EXPECT_EQ(o.args.size(), 40u);
  EXPECT_TRUE(o.captureAtStart);
  EXPECT_FALSE(o.quiet);
  // The given count is not cut to 40, so it still includes the -Q that was dropped.
  EXPECT_EQ(o.argCountGiven, 41);
}

} // namespace
