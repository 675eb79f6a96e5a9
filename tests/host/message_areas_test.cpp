// The message areas of a call over the fake channel on the virtual clock: the USER_MSG record
// byte for byte, joining (open, restricted, missing areas), leaving, the last-read number kept
// per area across calls, and the walk over every joined area (RG and the mail at logon), with
// "+" and "-" stepping between areas while reading.
#include <filesystem>

#include <gtest/gtest.h>

#include "core/services.h"
#include "core/settings.h"
#include "fake_channel.h"
#include "host/caller.h"
#include "host/keyed_file.h"
#include "host/messages.h"
#include "host/user_msg.h"
#include "platform/posix/posix_dos_fs.h"
#include "tests/core/temp_dir.h"

namespace host {
namespace {

TEST(MessagePointerTest, TheRecordIsSixteenBytesAtItsOffsets) {
  MessagePointer p;
  p.lastRead = 0x1234;
  p.highest = 0x0102;
  p.caller = 0x0A0B0C0D;
  p.hash = 0xBEEF;
  p.notAuthorised = true;
  const std::vector<uint8_t> b = p.encode();
  EXPECT_EQ(b, (std::vector<uint8_t>{0, 0x34, 0x12, 0x02, 0x01, 0x0D, 0x0C, 0x0B, 0x0A, 0xEF, 0xBE,
                                     1, 0, 0, 0, 0}));
  const struct {
    uint16_t stored, read;
  } pointers[] = {{65280, 65280}, {65281, 0}, {0xFFFF, 0}, {1, 1}};
  for (const auto &c : pointers) {
    std::vector<uint8_t> r = b;
    r[0] = 1;
    r[1] = r[3] = uint8_t(c.stored);
    r[2] = r[4] = uint8_t(c.stored >> 8);
    const MessagePointer d = MessagePointer::decode(r);
    EXPECT_EQ(d.lastRead, c.read) << c.stored;
    EXPECT_EQ(d.highest, c.read) << c.stored;
    EXPECT_TRUE(d.left);
    EXPECT_EQ(d.caller, 0x0A0B0C0D);
  }
  // A record cut short reads as nothing at all rather than past its end.
  EXPECT_EQ(MessagePointer::decode({1, 2, 3}).caller, 0);
}

class MessageAreasTest : public ::testing::Test {
protected:
  MessageAreasTest() {
    caller.startSession(true, 60);
    for (const char *d : {"MAIN", "GEN", "CLUB", "ELITE"})
      std::filesystem::create_directory(dir.file(d));
    dir.write("QKMDIR.BBS", " " + dir.file("MAIN") + " Main board\r\n" + " " + dir.file("GEN") +
                                " General chat\r\n" + "* " + dir.file("CLUB") + " Club room\r\n" +
                                " " + dir.file("GONE") + " Gone away\r\n" + "=A " +
                                dir.file("ELITE") + " Level A only\r\n");
    dir.write("GEN/WELCOME.BBS", "Welcome to the chat\r\n");
  }
  long put(const char *area, const std::string &from, const std::string &to,
           const std::string &subject) {
    MessageBase base(fs, clock, false);
    EXPECT_TRUE(base.open(dir.file(area), "12-30-26", "09:30"));
    MessageHeader h;
    h.from = from;
    h.to = to;
    h.subject = subject;
    h.date = "12-30-26";
    h.time = "10:00";
    return base.store(h, {subject + " text"});
  }
  // A caller's messages as a call sets them up: the default area MAIN, the list.
  std::unique_ptr<Messages> logon(const std::string &name, int32_t number, bool sysop = false) {
    auto m = std::make_unique<Messages>(caller, fs, clock, false);
    m->newCaller(name);
    m->reader.number = number;
    m->reader.level = 'B';
    m->reader.sysop = sysop;
    m->defaultArea.path = dir.file("MAIN");
    m->defaultArea.name = m->defaultArea.path;
    m->areaList = dir.file("QKMDIR.BBS");
    m->logon();
    return m;
  }
  std::string run(const std::string &typed, const std::function<int()> &command) {
    line.clearOutput();
    caller.purgeInput(); // what an earlier command left unread
    line.type(typed);
    EXPECT_EQ(command(), STATUS_OK);
    return line.remote;
  }
  // The caller's record in an area's USER_MSG.CTL.
  std::optional<MessagePointer> record(const char *area, const std::string &name, int32_t number) {
    return MessagePointers(fs, clock, dir.file(area)).find(number, keyHash(name));
  }

  TempDir dir;
  VirtualClock clock;
  platform::PosixDosFs fs{dir.path()};
  core::Services services{clock, fs, nullptr};
  core::Settings settings;
  FakeChannel line{clock};
  Caller caller{line, services, CallerSetup::from(settings, 10)};
};

TEST_F(MessageAreasTest, JoiningAnAreaMakesHisRecordOrHisApplication) {
  const struct Case {
    const char *what;
    std::string choice;
    bool sysop;
    const char *current; // the area current afterwards
    std::vector<std::string> shown, notShown;
    const char *recordIn; // where a record of his is made (nullptr: nowhere new)
    bool notAuthorised;
  } cases[] = {
      {"an open area",
       "2",
       false,
       "GEN",
       {"Current Area: ", "   ->  1.  Main board", "     2.  General chat", "  3.  Club room",
        "Welcome to the chat", "\"#2 - General chat\" selected."},
       {"Level A only"},
       "GEN",
       false},
      {"a restricted area: he applies and stays",
       "3",
       false,
       "MAIN",
       {"Application for conference submitted, SYSOP must authorize access."},
       {"selected."},
       "CLUB",
       true},
      {"a restricted area for the sysop",
       "3",
       true,
       "CLUB",
       {"\"#3 - Club room\" selected.", "Level A only"},
       {"Application"},
       "CLUB",
       false},
      {"a missing directory", "4", false, "MAIN", {}, {"selected."}, nullptr, false},
      {"a number not in the list", "9", false, "MAIN", {}, {"selected."}, nullptr, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    for (const char *d : {"GEN", "CLUB"})
      for (const char *f : {"USER_MSG.CTL", "USER_MSG.IDX"})
        std::filesystem::remove(dir.file(std::string(d) + "/" + f));
    auto m = logon("Bob Baker", 7, c.sysop);
    const std::string out = run(c.choice + "\r", [&] { return m->changeArea(); });
    for (const std::string &s : c.shown)
      EXPECT_NE(out.find(s), std::string::npos) << s << "\n" << out;
    for (const std::string &s : c.notShown)
      EXPECT_EQ(out.find(s), std::string::npos) << s << "\n" << out;
    EXPECT_EQ(m->area.path, dir.file(c.current));
    if (c.recordIn) {
      const auto r = record(c.recordIn, "Bob Baker", 7);
      ASSERT_TRUE(r);
      EXPECT_EQ(r->notAuthorised, c.notAuthorised);
      EXPECT_FALSE(r->left);
      EXPECT_EQ(m->isJoined(dir.file(c.recordIn)), !c.notAuthorised);
    }
  }
  // His application stands: choosing the area again leaves him where he is, without a word.
  auto m = logon("Bob Baker", 7);
  run("3\r", [&] { return m->changeArea(); });
  const std::string out = run("3\r", [&] { return m->changeArea(); });
  EXPECT_EQ(out.find("Application"), std::string::npos);
  EXPECT_EQ(m->area.path, dir.file("MAIN"));
}

TEST_F(MessageAreasTest, TheLastReadNumberIsKeptPerAreaAndPerCallerAcrossCalls) {
  for (int i = 1; i <= 3; ++i)
    put("MAIN", "Alice Archer", "All", "Main " + std::to_string(i));
  for (int i = 1; i <= 2; ++i)
    put("GEN", "Alice Archer", "All", "Gen " + std::to_string(i));
  {
    auto m = logon("Bob Baker", 7);
    run("\r\rq\r", [&] { return m->read(Messages::kNormal, true); });
    run("2\r", [&] { return m->changeArea(); });
    run("\rq\r", [&] { return m->read(Messages::kNormal, true); });
    m->logoff();
  }
  {
    // Carol's own record: untouched by what Bob read.
    auto m = logon("Carol Cole", 8);
    EXPECT_EQ(m->lastRead, 0);
  }
  const struct {
    const char *area;
    uint16_t lastRead;
  } kept[] = {{"MAIN", 2}, {"GEN", 1}};
  for (const auto &k : kept) {
    const auto r = record(k.area, "Bob Baker", 7);
    ASSERT_TRUE(r) << k.area;
    EXPECT_EQ(r->lastRead, k.lastRead) << k.area;
  }
  // His next call starts where he left off; a scan shows more without moving it.
  auto m = logon("Bob Baker", 7);
  EXPECT_EQ(m->lastRead, 2);
  std::string out = run("s\r1\rq\r", [&] { return m->read(Messages::kNormal, true); });
  EXPECT_NE(out.find("You last read #2."), std::string::npos) << out;
  EXPECT_NE(out.find("Subject: Main 3"), std::string::npos);
  const auto r = record("MAIN", "Bob Baker", 7);
  EXPECT_EQ(r->lastRead, 2);
  EXPECT_EQ(r->highest, 3);
  // The bytes themselves: his record follows the header record.
  const std::string ctl = dir.read("MAIN/USER_MSG.CTL");
  ASSERT_GE(ctl.size(), 48u);
  size_t at = ctl[16 + 5] == 7 ? 16 : 32;
  EXPECT_EQ(ctl.substr(at, 12), std::string("\0\2\0\3\0\7\0\0\0", 9) +
                                    char(keyHash("Bob Baker") & 0xff) +
                                    char(keyHash("Bob Baker") >> 8) + std::string(1, '\0'));
}

TEST_F(MessageAreasTest, LeavingAnAreaMarksHisRecordAndNeverTheDefaultArea) {
  auto m = logon("Bob Baker", 7);
  run("2\r", [&] { return m->changeArea(); }); // joined, and current
  const struct {
    const char *what;
    std::string choice;
    std::vector<std::string> shown;
    bool genJoined, mainJoined;
  } cases[] = {
      {"the default area stays",
       "1\r",
       {"Conferences Joined: *", "*   1.  Main", "*   2.  General"},
       true,
       true},
      {"a joined area is left", "2\r", {"#2 - General chat   UNjoined"}, false, true},
      {"an area he has left is not left twice", "2\r", {"   3.  Club room"}, false, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = run(c.choice, [&] { return m->unjoin(); });
    for (const std::string &s : c.shown)
      EXPECT_NE(out.find(s), std::string::npos) << s << "\n" << out;
    EXPECT_EQ(m->isJoined(dir.file("GEN")), c.genJoined);
    EXPECT_EQ(m->isJoined(dir.file("MAIN")), c.mainJoined);
  }
  // Leaving the area he was in took him back to the default one; his record is marked.
  EXPECT_EQ(m->area.path, dir.file("MAIN"));
  EXPECT_EQ(dir.read("GEN/USER_MSG.CTL")[16], 1);
  // Joining again takes the same record back (the file does not grow).
  const size_t size = dir.read("GEN/USER_MSG.CTL").size();
  run("2\r", [&] { return m->changeArea(); });
  EXPECT_TRUE(m->isJoined(dir.file("GEN")));
  EXPECT_EQ(dir.read("GEN/USER_MSG.CTL").size(), size);
}

TEST_F(MessageAreasTest, TheWalkOverJoinedAreasReadsWhatIsNewInEach) {
  put("MAIN", "Alice Archer", "All", "Main news");
  put("MAIN", "Alice Archer", "Bob Baker", "Main for Bob");
  put("GEN", "Alice Archer", "All", "Gen news");
  put("GEN", "Alice Archer", "Bob Baker", "Gen for Bob");
  put("CLUB", "Alice Archer", "Bob Baker", "Club for Bob"); // not joined
  {
    auto m = logon("Bob Baker", 7);
    run("2\r", [&] { return m->changeArea(); });
    m->logoff();
  }
  const struct Case {
    const char *what;
    bool fromMenu;
    std::string typed;
    std::vector<std::string> shown, notShown;
  } cases[] = {
      {"personal mail only", false, "\r\r\r\r", {"Main for Bob", "Gen for Bob"}, {"news", "Club"}},
      {"new messages, area after area",
       true,
       "\r\r\r\r",
       {"+\r\n  Msg No: 1.", "Main news", "Main for Bob", "Gen news", "Gen for Bob"},
       {"Club for Bob"}},
      {"Q ends the whole walk", true, "q\r", {"Main news"}, {"Main for Bob", "Gen"}},
      {"X goes on to the next area", true, "x\r\r\r", {"Main news", "Gen news"}, {"Main for Bob"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    for (const char *a : {"MAIN", "GEN"})
      MessagePointers(fs, clock, dir.file(a)).save(7, keyHash("Bob Baker"), 0, 0);
    auto m = logon("Bob Baker", 7);
    run("2\r", [&] { return m->changeArea(); });
    const std::string out = run(c.typed, [&] { return m->readAllJoined(c.fromMenu); });
    for (const std::string &s : c.shown)
      EXPECT_NE(out.find(s), std::string::npos) << s << "\n" << out;
    for (const std::string &s : c.notShown)
      EXPECT_EQ(out.find(s), std::string::npos) << s << "\n" << out;
    EXPECT_EQ(m->area.path, dir.file("GEN")); // back where he was
    // Looking at an area he has not joined leaves nothing of his there.
    EXPECT_FALSE(dir.has("CLUB/USER_MSG.CTL"));
  }
  // What the walk read is his last read in each area.
  auto m = logon("Bob Baker", 7);
  run("\r\r\r\r", [&] { return m->readAllJoined(true); });
  EXPECT_EQ(record("MAIN", "Bob Baker", 7)->lastRead, 2);
  EXPECT_EQ(record("GEN", "Bob Baker", 7)->lastRead, 2);
  EXPECT_FALSE(m->mailWaiting());
  put("GEN", "Carol Cole", "Bob Baker", "More for Bob");
  EXPECT_TRUE(m->mailWaiting());
}

TEST_F(MessageAreasTest, PlusAndMinusStepToTheNextJoinedAreaWhileReading) {
  put("MAIN", "Alice Archer", "All", "In main");
  put("GEN", "Alice Archer", "All", "In general");
  put("CLUB", "Alice Archer", "All", "In the club");
  auto m = logon("Bob Baker", 7);
  run("2\r", [&] { return m->changeArea(); });
  run("1\r", [&] { return m->changeArea(); });
  // From MAIN: + skips nothing to GEN; + again finds no joined area after it (CLUB is not his).
  std::string out = run("+\r\r+\r-\r1\rq\r", [&] { return m->read(Messages::kNormal, true); });
  EXPECT_NE(out.find("Reading \"#2 - General chat\""), std::string::npos) << out;
  EXPECT_NE(out.find("In general"), std::string::npos);
  EXPECT_NE(out.find("Reading \"#1 - Main board\""), std::string::npos);
  EXPECT_NE(out.find("In main"), std::string::npos);
  EXPECT_EQ(out.find("In the club"), std::string::npos);
  EXPECT_EQ(m->area.path, dir.file("MAIN"));
}

} // namespace
} // namespace host
