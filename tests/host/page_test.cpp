// The sysop page and command T on a fake channel: office hours (across midnight too), a page
// answered or rung out, one stopped by the caller, an unattended node, and the files T refuses.
#include "host/page.h"

#include <gtest/gtest.h>

#include "core/services.h"
#include "fake_channel.h"
#include "host/caller.h"
#include "host/schedule.h"
#include "core/settings.h"
#include "host/files.h"
#include "platform/posix/posix_dos_fs.h"
#include "tests/core/temp_dir.h"

namespace host {
namespace {

// The sysop, answering at the given ring (never: 0); what he saw and did is recorded.
class FakeConsole : public SysopConsole {
public:
  explicit FakeConsole(VirtualClock &clock) : clock_(clock) {}
  void note(const std::string &text) override { notes += text; }
  // Counts the ring before comparing, so answerAt = 3 gives true on the third call, while the
  // default 0 never matches because rings is already at least 1. Advancing the shared clock lets a
  // scripted key or a carrier drop fall due in the middle of a page.
  bool ring(bool sound, int ms) override {
    ++rings;
    // The bool adds 0 or 1, so sounds counts just the audible rings and can be checked apart from
    // rings.
    sounds += sound;
    clock_.advance(ms);
    return rings == answerAt;
  }
  int chat() override {
    ++chats;
    return STATUS_OK;
  }
  int answerAt = 0, rings = 0, sounds = 0, chats = 0;
  std::string notes;

private:
  VirtualClock &clock_;
};

class PageTest : public ::testing::Test {
protected:
  // Runs once the members below are built. The schedule holds the clock's 12:00, so a test starts
  // inside office hours unless it parses other ones.
  PageTest() {
    services.homeDirectory = dir.path();
    caller.startSession(true, 60);
    caller.values.name = "Joe Tester";
    schedule.parse("OFFICE 09:00-17:00\r\n");
  }
  // Folds each CR LF pair into '|', so a whole screen fits in one expected string: "a\r\nb"
  // becomes "a|b". A lone CR or LF is copied as it is and makes a comparison fail visibly. At the
  // last character compare() looks at one byte only, so it can't run past the end.
  std::string seen() const {
    std::string out;
    for (size_t i = 0; i < line.remote.size(); ++i) {
      if (line.remote.compare(i, 2, "\r\n") == 0) {
        out += '|';
        ++i;
      } else {
        out += line.remote[i];
      }
    }
    return out;
  }

  // The order matters: members are built as declared, and the later ones are handed the clock, fs,
  // services and line above them.
  TempDir dir;
  VirtualClock clock; // 12:00 on 15 June 2026
  platform::PosixDosFs fs{dir.path()};
  core::Services services{clock, fs, nullptr};
  FakeChannel line{clock};
  Caller caller{line, services, CallerSetup{}, nullptr};
  Schedule schedule;
  FakeConsole console{clock};
};

// Both ends count as inside: 17:00 is in, 17:01 is out. A start later than the end wraps past
// midnight, so 22:00 to 06:00 holds 23:30 and 05:00 but not 12:00.
TEST(PageHours, InsideAndOutsideTheOfficeHours) {
  const struct {
    const char *now, *from, *to;
    bool inside;
  } cases[] = {
      {"12:00", "09:00", "17:00", true},  {"09:00", "09:00", "17:00", true},
      {"17:00", "09:00", "17:00", true},  {"17:01", "09:00", "17:00", false},
      {"08:59", "09:00", "17:00", false}, {"23:30", "22:00", "06:00", true},
      {"05:00", "22:00", "06:00", true},  {"12:00", "22:00", "06:00", false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(Page::inHours(c.now, c.from, c.to), c.inside) << c.now << " " << c.from;
}

TEST_F(PageTest, AnAnsweredPageGreetsTheCallerAndChats) {
  console.answerAt = 3;
  Page page(caller, services, &schedule, &console);
  EXPECT_EQ(page.call(), STATUS_OK);
  EXPECT_EQ(seen(), "|The current time: 12:00.  The SYSOP's office hours: 09:00-17:00.|"
                    "...|Joe Tester, here is the SYSOP.||");
  EXPECT_EQ(console.chats, 1);
  EXPECT_EQ(console.sounds, 3);
  EXPECT_NE(console.notes.find("Press SPACE BAR to answer the PAGE."), std::string::npos);
  EXPECT_TRUE(page.paged);
}

// answerAt stays 0, so the page rings out. Quiet mode still calls ring(), but with sound false:
// the rings reach kRings, one dot is shown for each, and sounds stays 0.
TEST_F(PageTest, ThirtyRingsUnansweredAndQuietModeRingsWithoutSound) {
  Page page(caller, services, &schedule, &console);
  page.quiet = true;
  EXPECT_EQ(page.call(), STATUS_OK);
  EXPECT_EQ(console.rings, Page::kRings);
  EXPECT_EQ(console.sounds, 0);
  EXPECT_EQ(console.chats, 0);
  EXPECT_NE(seen().find(std::string(30, '.') + "|Sorry, the SYSOP is not available.|"),
            std::string::npos);
}

TEST_F(PageTest, OutsideTheHoursOrOnAnUnattendedNodeNobodyIsRung) {
  // Takes the place of the fixture's hours; 12:00 is now too early. The caller is told the hours
  // and nothing more, yet the page still counts as paged.
  schedule.parse("OFFICE 13:00-14:00\r\n");
  Page outside(caller, services, &schedule, &console);
  EXPECT_EQ(outside.call(), STATUS_OK);
  EXPECT_EQ(seen(), "|The current time: 12:00.  The SYSOP's office hours: 13:00-14:00.|");
  EXPECT_EQ(console.rings, 0);
  EXPECT_TRUE(outside.paged);

  line.clearOutput();
  // With no schedule the hours fall back to 01:00-24:59, so here it is the null console, not the
  // time, that leads to the apology.
  Page unattended(caller, services, nullptr, nullptr); // the built-in hours hold 12:00
  EXPECT_EQ(unattended.call(), STATUS_OK);
  EXPECT_EQ(seen(), "|The current time: 12:00.  The SYSOP's office hours: 01:00-24:59.|"
                    "|Sorry, the SYSOP is not available.|");
}

TEST_F(PageTest, TheCallerStopsThePageAndALostCarrierEndsIt) {
  Page page(caller, services, &schedule, &console);
  line.type("\x03", 2500); // Ctrl-C during the third ring
  EXPECT_EQ(page.call(), STATUS_OK);
  EXPECT_LT(console.rings, Page::kRings);
  // Stopping the page is the caller's own choice: it returns STATUS_OK and skips the apology that
  // follows thirty unanswered rings.
  EXPECT_EQ(seen().find("not available"), std::string::npos);

  console.rings = 0;
  // The drop time is absolute and the first page has already moved the clock, so it is set from
  // the present time.
  line.carrierDropsAtMs = clock.nowMs() + 1500;
  EXPECT_EQ(page.call(), STATUS_CARRIER_LOST);
  EXPECT_LT(console.rings, Page::kRings);
}

TEST_F(PageTest, TypeShowsOrdinaryFilesOfTheSectionAndRefusesTheRest) {
  // The second line names a file that holds "secret", so following the include would trip the
  // check for that word below.
  dir.write("README.TXT", "hello\r\n\x06QKPASSWD.BBS\r\n");
  for (const char *f : {"QKPASSWD.BBS", "ANSWER1.BBS", "USER.CTL", "QK.LOG", "QKDOOR1.BAT"})
    dir.write(f, "secret\r\n");
  // Neither name is a reserved one, so these two must be refused for what they are: a directory,
  // and a link leading out of the section.
  std::filesystem::create_directory(dir.file("SUB"));
  std::filesystem::create_symlink("/etc/passwd", dir.file("LINK.TXT"));
  fs.changeDirectory(dir.path());
  core::Settings settings;
  std::string section;
  Files files(caller, services, settings, section);
  const struct {
    const char *typed;
    bool shown;
  } cases[] = {
      {"readme.txt", true},    {"..\\..\\etc\\passwd", false},
      {"qkpasswd.bbs", false}, {"answer1.bbs", false},
      {"user.ctl", false},     {"qk.log", false},
      {"qkdoor1.bat", false},  {"sub", false},
      {"link.txt", false},     {"nothere", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.typed);
    line.clearOutput();
    line.onPrompt("filename: ", std::string(c.typed) + "\r");
    // Only a file that is shown ends in the RETURN pause, so only then is a reply queued for it.
    if (c.shown)
      line.onPrompt("continue: ", "\r");
    // A refusal is no error: the status is the same either way, and only the output tells the
    // cases apart.
    EXPECT_EQ(files.type(), STATUS_OK);
    EXPECT_EQ(seen().find("secret"), std::string::npos);
    EXPECT_EQ(seen().find("root:"), std::string::npos);
    // An included file is not followed: the line is emptied.
    EXPECT_EQ(seen().find("hello||Press RETURN") != std::string::npos, c.shown);
  }
  EXPECT_FALSE(caller.restricted);
}

} // namespace
} // namespace host
