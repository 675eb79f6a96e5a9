// Message commands over the fake channel on the virtual clock: who sees a private message in
// each reading mode, the reading order with deleted messages, the read direction and the
// topical thread, replies linked both ways, who may kill what, and the personal mail of a
// logon. The caller's answers are typed ahead, as a caller who knows the prompts would.
#include "host/messages.h"

#include <gtest/gtest.h>

#include "core/services.h"
#include "core/settings.h"
#include "fake_channel.h"
#include "host/caller.h"
#include "platform/posix/posix_dos_fs.h"
#include "tests/core/temp_dir.h"

namespace host {
namespace {

// Runs the message commands as whole sessions with typed-ahead answers and checks the screen, the
// stored headers and the text files. put() writes messages straight into the base in dir, and
// run() opens a new Messages on the same directory for a named reader. What one session leaves for
// the next therefore has to pass through the stored files, not through a Messages object. Numbers
// count up from 1 in the order of the put() calls, and the scripts refer to messages by them.
class MessagesTest : public ::testing::Test {
protected:
  // The area handed to Messages and the store used for checking share one directory, so the tests
  // see what the commands write.
  MessagesTest() {
    caller.startSession(true, 60);
    area.path = dir.path();
    area.name = "#1 - General";
    EXPECT_TRUE(store.open(dir.path(), "12-30-26", "09:30"));
  }
  long put(const std::string &from, const std::string &to, const std::string &subject,
           uint8_t kind = MessageHeader::kOrdinary, const std::string &text = "body") {
    MessageHeader h;
    h.from = from;
    h.to = to;
    h.subject = subject;
    h.kind = kind;
    h.date = "12-30-26";
    h.time = "10:00";
    return store.store(h, {text});
  }
  // A session's Messages for one reader, reading `typed`.
  std::string run(const std::string &reader, const std::string &typed, int (*command)(Messages &),
                  bool sysop = false) {
    // A new object for each call, like a new logon: no reading position or direction is carried
    // over from the last run.
    Messages m(caller, fs, clock, false);
    m.reader.name = reader;
    m.reader.sysop = sysop;
    m.area = area;
    line.clearOutput();
    line.type(typed);
    EXPECT_EQ(command(m), STATUS_OK);
    // Copied out because m is gone when run() returns.
    lastRead = m.lastRead;
    return line.remote;
  }
  MessageHeader header(long n) {
    MessageHeader h;
    EXPECT_TRUE(store.readHeader(n, h));
    return h;
  }

  TempDir dir;
  VirtualClock clock;
  platform::PosixDosFs fs{dir.path()};
  core::Services services{clock, fs, nullptr};
  core::Settings settings;
  FakeChannel line{clock};
  Caller caller{line, services, CallerSetup::from(settings, 10)};
  MessageArea area;
  MessageBase store{fs, clock, false};
  long lastRead = 0;
};

// A plain function, since run() takes a function pointer; a lambda fits there only if it captures
// nothing.
int readNormal(Messages &m) {
  return m.read(Messages::kNormal, true);
}

// Messages 2 and 3 carry the word SECRET in subject and text alike, so one search of the output
// finds a leak through a header, a scan line, a body or a quotation.
TEST_F(MessagesTest, APrivateMessageIsSeenOnlyByItsPartiesAndTheSysopInEveryMode) {
  put("Alice Archer", "All", "Hello everyone");
  put("Alice Archer", "Bob Baker", "SECRET one", MessageHeader::kPrivate, "SECRET text");
  put("Bob Baker", "Alice Archer", "SECRET two", MessageHeader::kPrivate, "SECRET text");
  struct Mode {
    const char *what;
    // The quoting mode stores a reply for each reader. It comes last so that the other modes run
    // over just the three messages put above.
    std::string typed;
  } modes[] = {
      {"forward with Enter", "\r\r\r\rq\r"},
      {"by number", "2\r3\rg\rq\r"},
      {"reverse from the end", "t\r7\r\r\r\r\rq\r"},
      {"continuous", "n\r\r\r\rq\r"},
      {"address thread", "t\r5\rbaker\r\r\rq\r"},
      {"scan", "s\r1\rq\r"},
      {"your mail", "c\rq\r"},
      {"quoting into a reply", "1\rr\rRe\r\r\rr\r2\rr\r1-1\rs\rq\r"},
  };
  struct Reader {
    const char *name;
    bool sysop, sees;
  } readers[] = {
      {"Alice Archer", false, true},
      {"Bob Baker", false, true},
      {"Carol Cole", false, false},
      {"Sid Sysop", true, true},
  };
  for (const Mode &mode : modes)
    for (const Reader &r : readers) {
      SCOPED_TRACE(std::string(mode.what) + ", " + r.name);
      const std::string out = run(
          r.name, mode.typed, [](Messages &m) { return m.read(Messages::kNormal, true); }, r.sysop);
      // Two checks: the first finds leaked words, the second a header shown for message 2 even
      // with its subject held back.
      if (!r.sees) {
        EXPECT_EQ(out.find("SECRET"), std::string::npos) << out;
        EXPECT_EQ(out.find("Msg No: 2"), std::string::npos);
      }
    }
  // The parties do see it, by number and through the scan.
  for (const Reader &r : readers) {
    const std::string out = run(r.name, "2\rs\r1\rq\r", readNormal, r.sysop);
    // Compares both ways: the parties and the sysop must find the message, and Carol must not.
    EXPECT_EQ(out.find("SECRET one") != std::string::npos, r.sees) << r.name;
  }
  // Nothing Carol did stored a message quoting one she may not read.
  for (long n = 4; n < store.nextNumber(); ++n)
    EXPECT_EQ(dir.read("QKMSGS/0000" + std::to_string(n) + ".MSG").find("SECRET") !=
                  std::string::npos,
              header(n).from != "Carol Cole")
        << n;
}

// Reading says so in the node's record; a caller without message services reads nothing.
TEST_F(MessagesTest, ReadingNeedsMessageServicesAndShowsInTheNodesActivity) {
  put("Alice Archer", "All", "Hello everyone");
  const struct {
    bool mayRead;
    const char *shown;
    std::vector<std::string> activity;
  } cases[] = {
      {true, "Subject: Hello everyone", {"READ MSG"}},
      {false, "FUNCTION is not currently authorized.", {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.shown);
    Messages m(caller, fs, clock, false);
    m.reader.name = "Carol Cole";
    m.reader.mayRead = c.mayRead;
    m.area = area;
    std::vector<std::string> activity;
    // Collects each report, so the comparison below also fails on a second report or on one made
    // when reading is refused.
    m.activity = [&](const std::string &text) { activity.push_back(text); };
    line.clearOutput();
    // Keys that a refused command leaves unread would answer the prompts of the next case.
    caller.purgeInput();
    line.type("1\rq\r");
    m.read(Messages::kNormal, true);
    // caller is shared by the cases, so its status is put back before the next one.
    caller.status = STATUS_OK;
    EXPECT_NE(line.remote.find(c.shown), std::string::npos) << line.remote;
    EXPECT_EQ(activity, c.activity);
  }
}

TEST_F(MessagesTest, ReadingSkipsDeletedMessagesAndFollowsTheDirectionAndTheTopic) {
  for (int i = 1; i <= 12; ++i)
    put("Alice Archer", "All", "Chat " + std::to_string(i));
  put("Bob Baker", "All", "Modem help");
  // Removed after all 13 are stored, which leaves a gap at 2 instead of moving the later numbers.
  store.remove(2);
  struct Case {
    const char *what;
    std::string typed;
    // The point after each number matters: "Msg No: 1." does not match "Msg No: 13.". In the topic
    // case twelve chat numbers are passed, enough for one mark but not for two.
    std::vector<std::string> shown, notShown;
  } cases[] = {
      {"forward from the start",
       "\r\r\rq\r",
       {"Msg No: 1.", "Msg No: 3.", "Msg No: 4."},
       {"Msg No: 2.", "Msg No: 5."}},
      {"reverse from 4",
       "4\rt\r7\r\r\rq\r",
       {"Msg No: 4.", "Msg No: 3.", "Msg No: 1.", "(REVERSE)"},
       {"Msg No: 2."}},
      {"the topic MODEM skips the chat with a mark each ten",
       "t\r1\r\x1bmodem\r\rq\r",
       {"\r\n.\r\nMsg Base: #1 - General\r\n  Msg No: 13.", "Thrd: MODEM;;"},
       {"Msg No: 1.", "Msg No: 12."}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = run("Carol Cole", c.typed, readNormal);
    for (const std::string &s : c.shown)
      EXPECT_NE(out.find(s), std::string::npos) << s << "\n" << out;
    for (const std::string &s : c.notShown)
      EXPECT_EQ(out.find(s), std::string::npos) << s;
  }
}

TEST_F(MessagesTest, AReplyIsLinkedBothWaysAndShownWithItsLinks) {
  put("Alice Archer", "Bob Baker", "Lunch?");
  // Reads 1, replies, keeps the offered subject with Enter, answers n to the security question,
  // types one line and saves.
  run("Bob Baker", "1\rr\r\rn\rSure, noon.\r\rs\rq\r", readNormal);
  // One new message and no more; the checks below read it as number 2.
  ASSERT_EQ(store.nextNumber(), 3);
  const MessageHeader reply = header(2);
  EXPECT_EQ(reply.repliesTo, 1);
  EXPECT_EQ(reply.to, "Alice Archer");
  EXPECT_EQ(reply.subject, "Lunch?");
  // The original has room for three replies, and the first goes into the first place.
  EXPECT_EQ(header(1).replies, (std::array<uint16_t, 3>{2, 0, 0}));
  EXPECT_EQ(dir.read("QKMSGS/00002.MSG"), "Sure, noon.\n");
  const std::string out = run("Alice Archer", "1\r2\rq\r", readNormal);
  EXPECT_NE(out.find("ALSO SEE: 2."), std::string::npos) << out;
  EXPECT_NE(out.find("ALSO SEE: 1."), std::string::npos);
  // Reading it marked message 1 received for Bob, its addressee, and 2 for Alice.
  EXPECT_EQ(header(1).flags & 0x0f, 1);
  EXPECT_EQ(header(2).flags & 0x0f, 1);
}

TEST_F(MessagesTest, KillingFollowsTheDeletionRules) {
  put("Alice Archer", "All", "ordinary");                               // 1
  put("Alice Archer", "All", "no kill", MessageHeader::kNoKill);        // 2
  put("Bob Baker", "Alice Archer", "private", MessageHeader::kPrivate); // 3
  put("Bob Baker", "All", "Bob's");                                     // 4
  struct Case {
    const char *who;
    bool sysop, mayKill;
    // Without special rights a reader kills what he wrote or received, so Alice deletes 1 and 3,
    // but no-kill holds even for her own 2. mayKill overrides no-kill and other people's messages,
    // yet not the private 3. The sysop may delete all four.
    std::vector<bool> deleted; // messages 1 to 4 afterwards
  } cases[] = {
      {"Alice Archer", false, false, {true, false, true, false}},
      {"Carol Cole", false, false, {false, false, false, false}},
      {"Carol Cole", false, true, {true, true, false, true}},
      {"Sid Sysop", true, false, {true, true, true, true}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.who);
    for (long n = 1; n <= 4; ++n) {
      MessageHeader h = header(n);
      // The cases share the four messages, so each starts by writing them back as not deleted.
      h.deleted = false;
      store.writeHeader(n, h);
    }
    Messages m(caller, fs, clock, false);
    m.reader.name = c.who;
    m.reader.sysop = c.sysop;
    m.reader.mayKill = c.mayKill;
    m.area = area;
    line.type("1\r2\r3\r4\rq\r");
    ASSERT_EQ(m.kill(), STATUS_OK);
    for (long n = 1; n <= 4; ++n)
      EXPECT_EQ(header(n).deleted, c.deleted[size_t(n - 1)]) << n;
  }
}

TEST_F(MessagesTest, PersonalMailShowsWhatIsNewForTheReaderOnce) {
  put("Alice Archer", "Bob Baker", "First for Bob");
  put("Alice Archer", "All", "For all");
  // The name is in small letters on purpose: mail is matched to its reader without regard to case.
  put("Carol Cole", "bob baker", "Second for Bob", MessageHeader::kPrivate);
  put("Alice Archer", "Carol Cole", "For Carol", MessageHeader::kPrivate);
  std::string out = run("Bob Baker", "\r\r\r", [](Messages &m) { return m.personalMail(); });
  EXPECT_NE(out.find("First for Bob"), std::string::npos);
  EXPECT_NE(out.find("Second for Bob"), std::string::npos);
  EXPECT_EQ(out.find("For all"), std::string::npos);
  EXPECT_EQ(out.find("For Carol"), std::string::npos);
  // The number of the last message that was his, not of the newest in the base, which is 4.
  EXPECT_EQ(lastRead, 3);
  // run() passes nothing on from the first session, so what marks the two as seen must be kept
  // outside the Messages object.
  out = run("Bob Baker", "\r\r\r", [](Messages &m) { return m.personalMail(); });
  EXPECT_EQ(out.find("for Bob"), std::string::npos) << out;
}

TEST_F(MessagesTest, MailToTheSysopGoesPrivateToHisAreaUnderHisName) {
  TempDir sysopDir;
  Messages m(caller, fs, clock, false);
  m.reader.name = "Carol Cole";
  m.area = area;
  m.sysopArea.path = sysopDir.path();
  m.sysopArea.name = "Sysop mail";
  m.sysopName = "Sid Sysop";
  // The keys name no addressee; enter(true) supplies the sysop's name and the private kind itself.
  line.type("Help\r\rPlease call me.\r\rs\r");
  ASSERT_EQ(m.enter(true), STATUS_OK);
  MessageBase sysopBase(fs, clock, false);
  ASSERT_TRUE(sysopBase.open(sysopDir.path(), "", ""));
  MessageHeader h;
  ASSERT_TRUE(sysopBase.readHeader(1, h));
  EXPECT_EQ(h.to, "Sid Sysop");
  EXPECT_EQ(h.kind, MessageHeader::kPrivate);
  EXPECT_EQ(h.from, "Carol Cole");
  EXPECT_EQ(store.nextNumber(), 1); // nothing in the area she was in
  // An ordinary message to "sysop" takes his name too.
  line.type("sysop\rHi\rn\rHello.\r\rs\r");
  // The same object now writes to the area she is in, so the sysop's area was used for that one
  // message only.
  ASSERT_EQ(m.enter(false), STATUS_OK);
  EXPECT_EQ(header(1).to, "Sid Sysop");
  EXPECT_EQ(header(1).kind, MessageHeader::kOrdinary);
}

// The sysop may quote a file of the file section by name; the name goes through the section's
// rules (the hook), and a caller is never offered the choice.
TEST_F(MessagesTest, TheSysopQuotesAFileOfTheSectionByName) {
  dir.write("notes.txt", "Board rules\r\nBe kind\r\n");
  const struct {
    const char *who;
    bool sysop;
    const char *prompt;
    std::string text;
  } cases[] = {
      {"Sid Sysop", true, "Enter Msg# or Filename:  ", "Hi\n> Be kind\n"},
      {"Carol Cole", false, "Enter Msg#:  ", "Hi\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.who);
    Messages m(caller, fs, clock, false);
    m.reader.name = c.who;
    m.reader.sysop = c.sysop;
    m.area = area;
    std::vector<std::string> asked;
    // Gives the real path for a name the section allows and nothing for others, and notes each
    // name it is asked for.
    m.sectionFile = [&](const std::string &name) -> std::optional<std::string> {
      asked.push_back(name);
      return name == "notes.txt" ? std::optional<std::string>(dir.file("notes.txt")) : std::nullopt;
    };
    line.clearOutput();
    caller.purgeInput();
    // For the sysop, notes.txt picks the file and 2 its second line. For Carol the name is no
    // message number, and the keys after it must still lead to a saved message without a
    // quotation.
    line.type("all\rRules\rn\rHi\r\rr\rnotes.txt\r2\rs\r");
    ASSERT_EQ(m.enter(false), STATUS_OK);
    EXPECT_NE(line.remote.find(c.prompt), std::string::npos) << line.remote;
    // Asked once for the sysop and not at all for a caller, so a caller's text never reaches the
    // file lookup.
    EXPECT_EQ(asked.size(), c.sysop ? 1u : 0u);
    // The message just stored is the one before the next free number.
    const long n = store.nextNumber() - 1;
    EXPECT_EQ(dir.read("QKMSGS/0000" + std::to_string(n) + ".MSG"), c.text);
  }
}

} // namespace
} // namespace host
