// QKDOOR.DAT and the state code: every field survives the trip, the flags line keeps its
// columns whatever the values, and a short, long or damaged file reads without harm.
#include <gtest/gtest.h>

#include "child/door_data.h"
#include "child_fixture.h"

namespace child_test {
namespace {

using child::DoorData;
using child::DoorFlags;

DoorData sample() {
  DoorData d;
  d.commandLine = "DOORS\\TREK.BAT 1 2400";
  d.upSince = " 6-15-26 12:00.00";
  d.cityState = "Springfield, IL";
  d.callerName = "JOHN DOE";
  d.logonTime = "12:30.05";
  d.allowance = "00:45";
  d.connectTime = "12:29.58";
  d.sessionDate = " 6-15-26";
  d.hostCalls = 123;
  d.crashMailRuns = 4;
  d.statusCounter = 77;
  d.messageDirectory = "C:\\QK\\MSGS";
  d.fileDirectory = "/srv/files/Mixed";
  d.uploadDirectory = "/srv/up";
  d.authorisations = "SY SH DR UP DN";
  for (size_t i = 0; i < d.terminalTexts.size(); ++i)
    d.terminalTexts[i] = "text " + std::to_string(16 + i);
  DoorFlags &f = d.flags;
  f.accessLevel = 'S';
  f.ansi = f.netMail = f.online = f.stripBit7 = true;
  f.counter1 = 3;
  f.counter2 = 95;
  f.bytesSent = 1234567;
  f.bytesReceived = 89;
  f.switchE = f.restartExit = f.mailCheckDefault = true;
  f.classCode = 2;
  f.counter3 = 10;
  f.alarmPitch = 1047;
  f.ringBackMode = 1;
  f.ringBackLow = 30;
  f.ringBackHigh = 120;
  f.ringsToAnswer = 2;
  f.inactivityLimit = 5;
  return d;
}

TEST(DoorFlagsTest, EveryFieldStandsInItsColumns) {
  std::string line = child::formatFlags(sample().flags);
  //                  0         1         2         3         4         5         6
  //                  01234567890123456789012345678901234567890123456789012345678901234
  EXPECT_EQ(line, "S1010000101#\x7f"
                  "01234567 00000089 01000100001\"*1047 1030 120 002 005");
  EXPECT_EQ(line.size(), 65u);

  // Values out of range are held to their columns: the numbers after them stay put.
  DoorFlags wild;
  wild.counter1 = 1000;
  wild.counter2 = -5;
  wild.bytesSent = 123456789012L;
  wild.bytesReceived = -1;
  wild.alarmPitch = 123456;
  wild.ringBackMode = 12;
  wild.ringsToAnswer = 5000;
  wild.inactivityLimit = -3;
  std::string held = child::formatFlags(wild);
  EXPECT_EQ(held.size(), 65u);
  DoorFlags back = child::parseFlags(held);
  EXPECT_EQ(back.counter1, 223);
  EXPECT_EQ(back.counter2, 0);
  EXPECT_EQ(back.bytesSent, 99999999);
  EXPECT_EQ(back.alarmPitch, 9999);
  EXPECT_EQ(back.ringBackMode, 9);
  EXPECT_EQ(back.ringsToAnswer, 999);
  EXPECT_EQ(back.inactivityLimit, 0);
}

TEST_F(ChildFixture, DoorDataSurvivesTheTrip) {
  DoorData d = sample();
  std::string path = dir.file("QKDOOR.DAT");
  ASSERT_TRUE(child::writeDoorData(services, path, d));
  std::string text = dir.read("QKDOOR.DAT");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 25);
  EXPECT_EQ(text.substr(0, 23), "DOORS\\TREK.BAT 1 2400\r\n");
  auto back = child::readDoorData(services, path);
  ASSERT_TRUE(back);
  EXPECT_EQ(child::formatDoorData(*back), text);
}

TEST_F(ChildFixture, DoorDataReadsDefensively) {
  // A value holding a line end cannot shift the lines after it.
  DoorData d = sample();
  d.callerName = "EVIL\r\nNAME";
  child::writeDoorData(services, dir.file("QKDOOR.DAT"), d);
  auto back = child::readDoorData(services, dir.file("QKDOOR.DAT"));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->callerName, "EVIL  NAME");
  EXPECT_EQ(back->logonTime, d.logonTime);

  // Lines longer than 80 characters are cut; a short file leaves the rest empty or zero.
  dir.write("QKDOOR.DAT",
            std::string(100, 'C') + "\r\nUP SINCE\r\n\r\n" + std::string(90, 'N') + "\r\n");
  back = child::readDoorData(services, dir.file("QKDOOR.DAT"));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->commandLine, std::string(80, 'C'));
  EXPECT_EQ(back->upSince, "UP SINCE");
  EXPECT_EQ(back->callerName, std::string(80, 'N'));
  EXPECT_EQ(back->hostCalls, 0);
  EXPECT_EQ(back->flags.alarmPitch, 0);
  EXPECT_FALSE(back->flags.online);

  // Garbage where numbers belong reads as what it can.
  dir.write("QKDOOR.DAT", std::string(8, '\n') + "12x\nzz\n" + std::string(14, '\n') +
                              "\x01"
                              "9z\xff");
  back = child::readDoorData(services, dir.file("QKDOOR.DAT"));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->hostCalls, 12);
  EXPECT_EQ(back->crashMailRuns, 0);
  EXPECT_FALSE(back->flags.ansi); // '9' is not a 1
  EXPECT_EQ(back->flags.bytesSent, 0);

  EXPECT_FALSE(child::readDoorData(services, dir.file("NOFILE.DAT")));
}

TEST(StateCodeTest, LettersReadBack) {
  struct Case {
    const char *letters;
    bool host, cable, printer, online;
    int kind, capture;
  } cases[] = {
      {"OAAEAA", false, false, false, false, 4, 0}, // 'o' upper-cased by the option reader
      {"XBBDCB", true, true, true, true, 3, 2},
      {"X", true, false, false, false, 0, 0},         // short: the rest reads as 'A'
      {"o!~Z\x01", false, false, true, false, 25, 0}, // out of range: held to A..Z
  };
  for (const Case &c : cases) {
    child::StateCode s = child::parseStateCode(c.letters);
    EXPECT_EQ(s.hostMode, c.host) << c.letters;
    EXPECT_EQ(s.cableMode, c.cable) << c.letters;
    EXPECT_EQ(s.logPrinter, c.printer) << c.letters;
    EXPECT_EQ(s.kind, c.kind) << c.letters;
    EXPECT_EQ(s.captureState, c.capture) << c.letters;
    EXPECT_EQ(s.callerOnline, c.online) << c.letters;
  }
}

} // namespace
} // namespace child_test
