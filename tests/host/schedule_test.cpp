// SCHEDULE.BBS: the fixed form of event lines, the NET and OFFICE settings, the next event at
// given times (windows, across midnight, tomorrow's), and the event commands.
#include "host/schedule.h"

#include <gtest/gtest.h>

namespace host {
namespace {

// Each test reads a small schedule text with parse and then asks the same Schedule what it made of
// it: the stored lines, the NET and OFFICE values, and how many minutes nextEvent counts to the
// next start. Every test or table row builds its own Schedule, so no settings leak between cases.
// Event commands are tested apart from any schedule, straight through parseEventCommand.
TEST(ScheduleTest, LinesAreReadIntoTheirFixedForm) {
  Schedule s;
  // The text mixes CRLF, bare LF and a last line with no line end. The comment and the lone x
  // leave no stored line.
  s.parse("; nightly maintenance\r\n"
          "1:00   quit 7\r\n"
          "23:00-1:00  :: maint.bat\r\n"
          "x\r\n"
          "NET 1234\r\n"
          "OFFICE 08:00-17:30\r\n"
          "ALARM 12:00\n"
          "12:30QUIT");
  EXPECT_EQ(s.lines(),
            (std::vector<std::string>{"01:00 QUIT 7", "23:00-01:00 MAINT.BAT", "NET 1234",
                                      "OFFICE 08:00-17:30", "ALARM 12:00", "12:30 QUIT"}));
  EXPECT_EQ(s.ownNet(), 1234);
  EXPECT_EQ(s.officeFrom(), "08:00");
  EXPECT_EQ(s.officeTo(), "17:30");
}

TEST(ScheduleTest, ReadingAgainResetsTheSettings) {
  Schedule s;
  s.parse("OFFICE 08:00-17:30\r\nNET 7\r\n");
  // An empty text still counts as a reading: the earlier OFFICE and NET values must give way to
  // the defaults.
  s.parse("");
  EXPECT_EQ(s.officeFrom(), "01:00");
  EXPECT_EQ(s.officeTo(), "24:59");
  EXPECT_EQ(s.ownNet(), 0);
  EXPECT_EQ(s.nextEvent(12, 0).minutes, Schedule::kNoEvent);
}

TEST(ScheduleTest, TheNextEventAtGivenTimes) {
  struct Case {
    const char *name;
    std::string table;
    int hour, minute;
    // Minutes from the asked time to the event, 0 when it is due or its window is open. At 06:00
    // the 03:00 event is 21 hours off, so 1260.
    int minutes;
    std::string command;
  };
  const std::string two = "03:00 QUIT 3\r\n05:00 QUIT 5\r\n";
  const std::string window = "23:00-01:00 MAINT\r\n";
  // A window's end is already outside it: 10:00-11:00 asked at 11:00 waits 23 hours, 1380 minutes.
  const Case cases[] = {
      {"the later one at 04:00", two, 4, 0, 60, "QUIT 5"},
      {"tomorrow's first at 06:00", two, 6, 0, 1260, "QUIT 3"},
      {"due at its minute", two, 3, 0, 0, "QUIT 3"},
      {"window before it opens", window, 22, 0, 60, "MAINT"},
      {"window at 23:30", window, 23, 30, 0, "MAINT"},
      {"window across midnight at 00:30", window, 0, 30, 0, "MAINT"},
      {"window closed at 01:30", window, 1, 30, 1290, "MAINT"},
      {"window within the day", "10:00-11:00 BACKUP\r\n", 10, 15, 0, "BACKUP"},
      {"window within the day, closed", "10:00-11:00 BACKUP\r\n", 11, 0, 1380, "BACKUP"},
      {"settings lines are no events", "NET 5\r\nALARM 3\r\nOFFICE 01:00-02:00\r\n", 1, 0,
       Schedule::kNoEvent, ""},
      {"a time no clock shows is no event", "3167 QUIT 4\r\n25:00 QUIT\r\n10:61 QUIT\r\n"
       "10:00-1:0 QUIT\r\n12:00 REAL\r\n", 11, 0, 60, "REAL"},
  };
  for (const Case &c : cases) {
    Schedule s;
    s.parse(c.table);
    Schedule::Next n = s.nextEvent(c.hour, c.minute);
    EXPECT_EQ(n.minutes, c.minutes) << c.name;
    EXPECT_EQ(n.command, c.command) << c.name;
  }
}

TEST(ScheduleTest, EventCommands) {
  EXPECT_EQ(parseEventCommand("QUIT 7").kind, EventCommand::Kind::Quit);
  EXPECT_EQ(parseEventCommand("QUIT 7").number, 7);
  EXPECT_EQ(parseEventCommand("QUIT").number, 0);
  EventCommand out = parseEventCommand("OUTCALL 2400 DIAL.BAT");
  EXPECT_EQ(out.kind, EventCommand::Kind::Outcall);
  EXPECT_EQ(out.number, 2400);
  // The text keeps the whole command, keyword and number included.
  EXPECT_EQ(out.text, "OUTCALL 2400 DIAL.BAT");
  EXPECT_EQ(parseEventCommand("MAINT.BAT").kind, EventCommand::Kind::Program);
}

} // namespace
} // namespace host
