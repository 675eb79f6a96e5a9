// Net mail over the fake channel on the virtual clock: the NET/NODE question with its lookup and
// confirmation against a small NODELIST.BBS, the own net free and another net paid from the
// credit in USER.CTL (and given back when the message is not stored), node lists that are
// missing, damaged or too large, the control lines of a stored text byte for byte, and the
// net-mail attribute of an area taken from the area list.
#include "host/net_mail.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/activity_log.h"
#include "core/services.h"
#include "core/settings.h"
#include "fake_channel.h"
#include "host/caller.h"
#include "host/message_base.h"
#include "host/messages.h"
#include "host/schedule.h"
#include "host/user_file.h"
#include "host/user_record.h"
#include "platform/posix/posix_dos_fs.h"
#include "tests/core/temp_dir.h"

namespace host {
namespace {

// Follows net mail from the typed address to the stored message. askDestination() looks the
// address up in the node list, shows the line found, asks for a yes and takes a credit from the
// user file unless the address is in the own net. stored() then tells NetMail that the message was
// kept; a credit spent on an entry that ends without storing goes back. The node list, the user
// file, the log and the message base share one temporary directory. Further tests take the list
// search, the address parsing, the control lines and the area attributes on their own.
const char *const kNodeList = ";S Fixture node list, day 365\r\n"
                              "Host 100/0   Springfield Net     Springfield IL\r\n"
                              "100/5        Fixture BBS         Springfield IL   217-555-0100\r\n"
                              "200/1        Boston Board        Boston MA        617-555-0199\r\n"
                              "200/7        Harbor BBS          Boston MA        617-555-0177\r\n";

// Sets up one caller, Mary Jones, with a real record in a user file, since credit is read and
// changed there.
class NetMailTest : public ::testing::Test {
protected:
  NetMailTest() {
    services.homeDirectory = dir.path();
    settings.LG = "TRUE";
    settings.LO = dir.path();
    caller.startSession(true, 60);
    dir.write("NODELIST.BBS", kNodeList);
    // Makes 100 the own net: 100/5 is free, while 200/1 and 200/7 cost a credit each.
    schedule.parse("NET 100\r\n");
    EXPECT_TRUE(users.open());
    UserRecord r;
    r.setText(UserRecord::kName, "Mary Jones");
    record = users.add(r);
    EXPECT_GT(record, 0);
    net.schedule = &schedule;
    // No session copy of the record is given here; the test about the lock adds one.
    net.account = {record, dir.path(), false, nullptr};
  }
  // Writes both counters through the user file. Without a second argument the sent count goes back
  // to 0, so each case starts from known numbers.
  void setCredit(uint16_t credit, uint16_t sent = 0) {
    ASSERT_TRUE(users.change(record, [&](UserRecord &r) {
      r.setWord(UserRecord::kNetCredit, credit);
      r.setWord(UserRecord::kNetSent, sent);
    }));
  }
  // Looks the record up again on each call, so the values are those of the file after the last
  // change.
  std::pair<int, int> creditAndSent() {
    auto found = users.find("Mary Jones");
    EXPECT_TRUE(found.has_value());
    return {found->record.word(UserRecord::kNetCredit), found->record.word(UserRecord::kNetSent)};
  }
  // The destination question answered with `typed`; what the caller saw.
  std::string ask(const std::string &typed, MessageHeader &h, bool &chosen) {
    line.clearOutput();
    line.type(typed);
    EXPECT_EQ(net.askDestination(h, chosen), STATUS_OK);
    return line.remote;
  }

  TempDir dir;
  VirtualClock clock;
  platform::PosixDosFs fs{dir.path()};
  core::Services services{clock, fs, nullptr};
  core::Settings settings;
  core::ActivityLog log{settings, services, nullptr};
  FakeChannel line{clock};
  Caller caller{line, services, CallerSetup::from(settings, 10)};
  Schedule schedule;
  UserFile users{fs, clock, dir.path(), false};
  NetMail net{caller, services, &log};
  long record = 0;
};

TEST_F(NetMailTest, TheOwnNetIsFreeAndAnotherNetTakesOneCredit) {
  struct Case {
    const char *what;
    uint16_t credit;
    std::string typed;
    bool chosen;
    NetAddress to;
    // Credit first, then messages sent. Harbor BBS with credit 2 ends as 1 and 1. With credit 1,
    // the n to Boston Board takes nothing, so the same credit still pays for Harbor BBS: 0 and 1.
    std::pair<int, int> creditAndSent; // afterwards
    std::vector<std::string> shown, notShown;
  } cases[] = {
      {"own net, no credit",
       0,
       "100/5\ry\r",
       true,
       {100, 5},
       {0, 0},
       {"\r\n(L)ookup NET/NODE numbers.\r\nNET/NODE: 100/5\r\n"
        "\r\n100/5        Fixture BBS         Springfield IL   217-555-0100\r\n"
        "Is this the correct destination? [y/n] y\r\n"},
       {"Sorry"}},
      {"another net, no credit: refused and asked again",
       0,
       "200/1\ry\r\r",
       false,
       {},
       {0, 0},
       {"Sorry, you don't have enough credit to send to that destination.\r\n"
        "\r\n(L)ookup NET/NODE numbers."},
       {}},
      {"another net with credit",
       2,
       "200/7\ry\r",
       true,
       {200, 7},
       {1, 1},
       {"200/7        Harbor BBS"},
       {"Sorry"}},
      {"refused, then the own net",
       0,
       "200/1\ry\r100/5\ry\r",
       true,
       {100, 5},
       {0, 0},
       {"Sorry", "Fixture BBS"},
       {}},
      {"N to the line costs nothing and asks again",
       1,
       "200/1\rn\r200/7\ry\r",
       true,
       {200, 7},
       {0, 1},
       {"Boston Board", "Harbor BBS"},
       {"Sorry"}},
      {"a node the list does not hold",
       2,
       "300/9\r\r",
       false,
       {},
       {2, 0},
       {"NET/NODE 300/9 is not in the node list.\r\n"},
       {"correct destination"}},
      {"an answer that is no address",
       2,
       "boston\r100/\r\r",
       false,
       {},
       {2, 0},
       {"NET/NODE BOSTON is not in the node list.", "NET/NODE 100/ is not in the node list."},
       {"correct destination"}},
      {"lookup by text, then a choice",
       2,
       "l\rboston\r200/1\ry\r",
       true,
       {200, 1},
       {1, 1},
       {"Text to search for: boston\r\n"
        "\r\n200/1        Boston Board        Boston MA        617-555-0199"
        "\r\n200/7        Harbor BBS          Boston MA        617-555-0177\r\n"},
       {"Fixture BBS"}},
      {"an empty answer ends the entry", 2, "\r", false, {}, {2, 0}, {}, {"correct destination"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    setCredit(c.credit);
    MessageHeader h;
    bool chosen = false;
    const std::string out = ask(c.typed, h, chosen);
    // Called after refused and empty answers too, where nothing was taken and the counters must
    // stay as they were.
    net.stored();
    EXPECT_EQ(chosen, c.chosen);
    // h is new for each case, so where no destination was chosen its address must still be the
    // empty one.
    EXPECT_EQ((NetAddress{h.destNet, h.destNode}), c.to);
    EXPECT_EQ(creditAndSent(), c.creditAndSent);
    for (const std::string &s : c.shown)
      EXPECT_NE(out.find(s), std::string::npos) << s << "\n---\n" << out;
    for (const std::string &s : c.notShown)
      EXPECT_EQ(out.find(s), std::string::npos) << s;
  }
}

TEST_F(NetMailTest, ALookupPausesEveryTwentyLinesAndNStopsIt) {
  std::string list;
  // 45 lines make two full pages and a rest: the listing pauses after 20 and after 40.
  for (int n = 1; n <= 45; ++n)
    list += "300/" + std::to_string(n) + " Node " + std::to_string(n) + "\r\n";
  dir.write("NODELIST.BBS", list);
  MessageHeader h;
  // Starts as true so that an entry ended without a choice has to clear it.
  bool chosen = true;
  // Enter goes on past the first pause, n stops at the second, and the last Enter leaves the
  // question. The search text "node" finds "Node", so case does not count.
  std::string out = ask("l\rnode\r\rn\r\r", h, chosen);
  EXPECT_FALSE(chosen);
  // The word after the number keeps 300/1 from matching 300/10 and those that follow it.
  for (int n : {1, 20, 21, 40})
    EXPECT_NE(out.find("300/" + std::to_string(n) + " Node"), std::string::npos) << n;
  EXPECT_EQ(out.find("300/41 Node"), std::string::npos) << out;
  EXPECT_LT(out.find("300/20 Node"), out.find("More? "));
  EXPECT_LT(out.find("More? "), out.find("300/21 Node"));
  // After the stopped listing the question comes again.
  EXPECT_NE(out.find("NET/NODE: ", out.find("300/40 Node")), std::string::npos);
}

TEST_F(NetMailTest, TheCreditIsTheUserFilesUnderItsLockNotTheSessionsCopy) {
  // The session's copy says no credit; the sysop gave one since the logon.
  UserRecord session = users.find("Mary Jones")->record;
  net.account.session = &session;
  setCredit(1, 4);
  MessageHeader h;
  bool chosen = false;
  ask("200/7\ry\r", h, chosen);
  net.stored();
  EXPECT_TRUE(chosen);
  EXPECT_EQ(creditAndSent(), (std::pair<int, int>{0, 5}));
  EXPECT_EQ(session.word(UserRecord::kNetCredit), 0);
  // The file's sent count went from 4 to 5, and the copy takes that 5. Had the copy counted on its
  // own, it would hold 1.
  EXPECT_EQ(session.word(UserRecord::kNetSent), 5);
  // Another node of the same caller finds the credit spent.
  NetMail other(caller, services);
  other.schedule = &schedule;
  other.account = net.account;
  EXPECT_FALSE(other.takeCredit());
  // Without a record there is no credit to take, and nothing is written.
  other.account.recordNumber = 0;
  EXPECT_FALSE(other.takeCredit());
  EXPECT_EQ(creditAndSent(), (std::pair<int, int>{0, 5}));
}

TEST_F(NetMailTest, ANodeListThatCannotServeEndsTheEntryWithItsMessage) {
  struct Case {
    const char *what;
    std::function<void()> make;
    std::string shown, logged;
  } cases[] = {
      {"missing", [&] { std::filesystem::remove(dir.file("NODELIST.BBS")); },
       "\r\nNODELIST.BBS file is missing, must obtain!", ""},
      {"binary",
       [&] {
         // The length is given because the text holds NULs, which would otherwise end it. The
         // literal is split after \x7f since the E of ELF would be read as another hex digit. An
         // address follows the NULs and must not be found.
         dir.write("NODELIST.BBS", std::string("\x7f"
                                               "ELF\x02\x01\x01\0\0\0 100/5",
                                               16));
       },
       "\r\nNODELIST.BBS is damaged, the sysop must replace it!\r\n",
       "ERROR: NODELIST.BBS is damaged"},
      {"a directory",
       [&] {
         // Also clears the directory left by the first round, as make() runs once for each of the
         // two scripts.
         std::filesystem::remove(dir.file("NODELIST.BBS"));
         std::filesystem::create_directory(dir.file("NODELIST.BBS"));
       },
       "NODELIST.BBS is damaged", "ERROR: NODELIST.BBS is damaged"},
      {"larger than a node list may be",
       [&] {
         // The case before leaves a directory under this name, which has to go before a file can
         // be written.
         std::filesystem::remove_all(dir.file("NODELIST.BBS"));
         dir.write("NODELIST.BBS", kNodeList);
         // One byte over the limit. The good lines still stand at the start, so the size must be
         // judged before the search finds 100/5 there.
         std::filesystem::resize_file(dir.file("NODELIST.BBS"), NodeList::kMaxBytes + 1);
       },
       "\r\nNODELIST.BBS is too large to search, the sysop must replace it!\r\n",
       "ERROR: NODELIST.BBS is too large"},
  };
  setCredit(3);
  for (const Case &c : cases) {
    for (const char *typed : {"100/5\ry\r", "l\rboston\r"}) {
      SCOPED_TRACE(std::string(c.what) + ", " + typed);
      c.make();
      // The log grows over all the cases; only what this round adds is searched below.
      const size_t logged = dir.read("QK.LOG").size();
      MessageHeader h;
      bool chosen = true;
      const std::string out = ask(typed, h, chosen);
      EXPECT_FALSE(chosen);
      EXPECT_NE(out.find(c.shown), std::string::npos) << out;
      EXPECT_EQ(out.find("correct destination"), std::string::npos);
      EXPECT_NE(dir.read("QK.LOG").substr(logged).find(c.logged), std::string::npos)
          << dir.read("QK.LOG");
      // A list that cannot be used ends the entry before a credit is taken.
      EXPECT_EQ(creditAndSent().first, 3);
      // The entry ends before all the typed keys are read, and the rest must not answer the next
      // round's question.
      line.forgetReplies();
    }
  }
}

TEST(NodeListLines, ALineIsGivenCleanedAndCutWhateverTheFileHolds) {
  TempDir dir;
  platform::PosixDosFs fs{dir.path()};
  // 6 + 400 = 406 characters, more than the scan hands on, so the line arrives cut at kMaxLine.
  const std::string longLine = "300/1 " + std::string(400, 'x');
  dir.write("NODELIST.BBS", "100/5 dos line\r\n"
                            "unix line\n"
                            "bell\x07 and \x1b[2J escape\r\n" +
                                longLine +
                                "\r\n"
                                "\r\n"
                                "last, without an end\x1a after Ctrl-Z 999/9\r\n");
  NodeList list(fs, "NODELIST.BBS");
  std::vector<std::string> lines;
  // Returning true asks for the next line, so the whole file is seen.
  EXPECT_EQ(list.scan([&](const std::string &l) {
    lines.push_back(l);
    return true;
  }),
            NodeList::Result::Ok);
  // Control characters become blanks: the bell before " and" leaves two, and so does the escape
  // before "[2J". Both kinds of line end work, the empty line is kept, and Ctrl-Z ends the file.
  EXPECT_EQ(lines, (std::vector<std::string>{"100/5 dos line", "unix line", "bell  and  [2J escape",
                                             longLine.substr(0, NodeList::kMaxLine), "",
                                             "last, without an end"}));
  std::string found;
  EXPECT_EQ(list.find({300, 1}, found), NodeList::Result::Ok);
  EXPECT_EQ(found, longLine.substr(0, NodeList::kMaxLine));
  // An address the list does not hold is no failure: the result is Ok and the line comes back
  // empty.
  EXPECT_EQ(list.find({999, 9}, found), NodeList::Result::Ok);
  EXPECT_EQ(found, ""); // after the end of the file
  // The first line that names the address ends the search; a NUL after it is never read.
  dir.write("NODELIST.BBS", std::string("100/5 first\n100/5 second\n\0", 27));
  EXPECT_EQ(list.find({100, 5}, found), NodeList::Result::Ok);
  EXPECT_EQ(found, "100/5 first");
  // No line names 100/6, so the search goes on into the NUL and reports the damage.
  EXPECT_EQ(list.find({100, 6}, found), NodeList::Result::Damaged);
  // A small limit for the size.
  list.maxBytes = 10;
  EXPECT_EQ(list.find({100, 5}, found), NodeList::Result::TooLarge);
}

TEST(NetAddresses, TheAddressOfALineAndOfAnAnswer) {
  struct Case {
    const char *text;
    // A line may hold an address among other words, with the digits touching the slash; an answer
    // must be an address and nothing else, though blanks around its numbers are allowed. 65535 is
    // the largest part: 65536/1 is refused rather than wrapped to 0/1, and in a line the search
    // moves on from a number too large to the next address, 4/4.
    std::optional<NetAddress> inLine, asAnswer;
  } cases[] = {
      {"100/5", NetAddress{100, 5}, NetAddress{100, 5}},
      {" 100 / 5 ", std::nullopt, NetAddress{100, 5}},
      {"Host 100/0  Springfield", NetAddress{100, 0}, std::nullopt},
      {"Boston/Cambridge 200/17 Harbor", NetAddress{200, 17}, std::nullopt},
      {"65535/65535", NetAddress{65535, 65535}, NetAddress{65535, 65535}},
      {"65536/1", std::nullopt, std::nullopt},
      {"99999999999999999999/1 4/4", NetAddress{4, 4}, std::nullopt},
      {"100/", std::nullopt, std::nullopt},
      {"/5", std::nullopt, std::nullopt},
      {"1005", std::nullopt, std::nullopt},
      {"10a/5", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(addressIn(c.text), c.inLine);
    EXPECT_EQ(parseAddress(c.text), c.asAnswer);
  }
}

TEST(ControlLines, EachNeedsItsRightOrIsMadeHarmless) {
  // Covers small letters, beginnings that only look like commands (.F, .FX, a lone point) and an
  // indented .D, which stays as typed because the point is not in the first column.
  const std::vector<std::string> text = {".D 1:2/3",  ".FA FILE.ZIP", ".FR LIST.TXT", ".O 1:1/1",
                                         ".dx lower", ".fa lower",    ".F",           ".FX other",
                                         ".",         "plain. line",  " .D indented"};
  struct Case {
    const char *what;
    NetMailRights rights;
    // A refused .D line loses its point to a blank, and a refused .FA or .FR its three characters,
    // so ".FA FILE.ZIP" is stored with four blanks in front. .O becomes *O whatever the rights
    // are. refused names each right once, however many lines needed it; .FR alone is enough for
    // the file entry.
    std::vector<std::string> stored, refused;
  } cases[] = {
      {"no rights",
       {},
       {" D 1:2/3", "    FILE.ZIP", "    LIST.TXT", "*O 1:1/1", " dx lower", "    lower", ".F",
        ".FX other", ".", "plain. line", " .D indented"},
       {"DX DELIVERY", "FILE REQ/ATTACH"}},
      {"every right",
       {true, true, true},
       {".D 1:2/3", ".FA FILE.ZIP", ".FR LIST.TXT", "*O 1:1/1", ".dx lower", ".fa lower", ".F",
        ".FX other", ".", "plain. line", " .D indented"},
       {}},
      {"file attach only",
       {false, true, false},
       {" D 1:2/3", ".FA FILE.ZIP", "    LIST.TXT", "*O 1:1/1", " dx lower", ".fa lower", ".F",
        ".FX other", ".", "plain. line", " .D indented"},
       {"DX DELIVERY", "FILE REQ/ATTACH"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> refused;
    EXPECT_EQ(checkControlLines(text, c.rights, refused), c.stored);
    EXPECT_EQ(refused, c.refused);
  }
}

// Entering and replying in a net-mail area through Messages, as the session does.
class NetMailEntryTest : public NetMailTest {
protected:
  NetMailEntryTest() {
    area.path = dir.path();
    area.name = "#2 - Net mail";
    area.netMail = true;
  }
  // Mary's Messages in the net-mail area, as the session sets them up.
  void prepare(Messages &m) {
    m.reader.name = "Mary Jones";
    m.area = area;
    // net belongs to the fixture and outlives m, so its rights and account are set outside
    // Messages.
    m.netMail = &net;
  }
  // Opens the base anew, so the header comes from the files and not from the object that wrote it.
  MessageHeader header(long n) {
    MessageBase base(fs, clock, false);
    MessageHeader h;
    EXPECT_TRUE(base.open(dir.path(), "", ""));
    EXPECT_TRUE(base.readHeader(n, h));
    return h;
  }
  MessageArea area;
};

TEST_F(NetMailEntryTest, AStoredMessageCarriesItsDestinationAndItsControlLines) {
  struct Case {
    const char *what;
    NetMailRights rights;
    std::string text;
    std::vector<std::string> notes;
  } cases[] = {
      {"no rights",
       {},
       " D 1:2/3\n    FILE.ZIP\n*O 1:1/1\nHello Bob.\n",
       {"DX DELIVERY is not currently authorized.",
        "FILE REQ/ATTACH is not currently authorized."}},
      {"every right", {true, true, true}, ".D 1:2/3\n.FA FILE.ZIP\n*O 1:1/1\nHello Bob.\n", {}},
  };
  long n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Also sets the sent count back to 0, so each case ends with 0 and 1.
    setCredit(1);
    net.rights = c.rights;
    Messages m(caller, fs, clock, false);
    prepare(m);
    line.clearOutput();
    // Name, address, yes, subject, the security answer, four lines of text, the empty line and
    // save. The address question comes between the name and the subject.
    line.type("Bob Baker\r200/7\ry\rHello\rn\r.D 1:2/3\r.FA FILE.ZIP\r.O 1:1/1\rHello Bob.\r\rs\r");
    ASSERT_EQ(m.enter(false), STATUS_OK);
    ++n;
    char name[32];
    // Message files are numbered with five digits, as in QKMSGS/00001.MSG.
    std::snprintf(name, sizeof name, "QKMSGS/%05ld.MSG", n);
    EXPECT_EQ(dir.read(name), c.text);
    const MessageHeader h = header(n);
    EXPECT_EQ(h.to, "Bob Baker");
    EXPECT_EQ(h.destNet, 200);
    EXPECT_EQ(h.destNode, 7);
    EXPECT_EQ(h.flags, 0x20); // entered here, not yet sent on
    EXPECT_EQ(creditAndSent(), (std::pair<int, int>{0, 1}));
    for (const std::string &note : c.notes)
      EXPECT_NE(line.remote.find(note), std::string::npos) << note;
    if (c.notes.empty()) {
      EXPECT_EQ(line.remote.find("not currently authorized"), std::string::npos);
    }
    // The notes come before the message is stored, and its header bytes hold the address.
    const size_t storing = line.remote.find("Storing message #" + std::to_string(n) + "...");
    EXPECT_NE(storing, std::string::npos);
    if (!c.notes.empty()) {
      EXPECT_LT(line.remote.find(c.notes.back()), storing);
    }
    const std::string ctl = dir.read("MESSAGE.CTL");
    // Records are 128 bytes and message n starts at 128 * n, behind a record that is not a
    // message, so the file needs n + 1 of them.
    ASSERT_GE(ctl.size(), size_t(128 * (n + 1)));
    // Net 200 is stored low byte first as c8 00, and node 7 below as 07 00. The length 2 keeps the
    // zero byte in the expected text.
    EXPECT_EQ(ctl.substr(128 * size_t(n) + 105, 2), std::string("\xc8\0", 2));
    EXPECT_EQ(ctl.substr(128 * size_t(n) + 116, 2), std::string("\x07\0", 2));
  }
}

TEST_F(NetMailEntryTest, ACreditSpentOnAMessageNeverStoredComesBack) {
  struct Case {
    const char *what;
    // In each script the y has already taken the credit before the entry fails. Even an empty
    // subject, the very next answer, comes after the payment.
    std::string typed;
    bool carrierDrops;
  } cases[] = {
      {"aborted in the editor", "Bob Baker\r200/7\ry\rHello\rn\rText.\r\ra\ry\r", false},
      {"an empty subject", "Bob Baker\r200/7\ry\r\r", false},
      {"the carrier lost in the editor", "Bob Baker\r200/7\ry\rHello\rn\rText", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    setCredit(1, 2);
    line.carrierUp = true;
    if (c.carrierDrops)
      line.carrierDropsAtMs = clock.nowMs() + 60000;
    // The drop is set one minute ahead on the virtual clock. "Text" has no Enter after it, so the
    // editor is still waiting for keys when the carrier goes.
    Messages m(caller, fs, clock, false);
    prepare(m);
    line.type(c.typed);
    m.enter(false);
    line.carrierDropsAtMs = -1;
    // Both counters return to 1 and 2. m still exists here, so enter() gives the credit back
    // itself and does not leave it to the end of the object.
    EXPECT_EQ(creditAndSent(), (std::pair<int, int>{1, 2}));
    MessageBase base(fs, clock, false);
    ASSERT_TRUE(base.open(dir.path(), "", ""));
    EXPECT_EQ(base.nextNumber(), 1); // nothing stored
    // The last case ends with the carrier gone; a new session puts the shared caller back in
    // order.
    caller.startSession(true, 60);
  }
}

TEST_F(NetMailEntryTest, AReplyInANetMailAreaIsAddressedLikeANewMessage) {
  MessageBase base(fs, clock, false);
  ASSERT_TRUE(base.open(dir.path(), "12-30-26", "10:00"));
  MessageHeader first;
  first.from = "Bob Baker";
  first.to = "Mary Jones";
  first.subject = "Net hello";
  ASSERT_EQ(base.store(first, {"Hi Mary."}), 1);
  Messages m(caller, fs, clock, false);
  prepare(m);
  // The reply asks for the address first, then offers the old subject, which Enter keeps.
  line.type("1\rr\r100/5\ry\r\rn\rHi Bob.\r\rs\rq\r");
  ASSERT_EQ(m.read(Messages::kNormal, true), STATUS_OK);
  EXPECT_NE(line.remote.find("Is this the correct destination?"), std::string::npos);
  const MessageHeader reply = header(2);
  EXPECT_EQ(reply.to, "Bob Baker");
  EXPECT_EQ(reply.subject, "Net hello");
  EXPECT_EQ(reply.repliesTo, 1);
  EXPECT_EQ((NetAddress{reply.destNet, reply.destNode}), (NetAddress{100, 5}));
  EXPECT_EQ(creditAndSent(), (std::pair<int, int>{0, 0})); // the own net
  // The link is written into the original as well, as for a reply in an ordinary area.
  EXPECT_EQ(header(1).replies[0], 2);
}

TEST_F(NetMailEntryTest, MailToSysopInANetMailAreaKeepsThatName) {
  Messages m(caller, fs, clock, false);
  prepare(m);
  // Set so that putting in the local name would show in the stored header.
  m.sysopName = "Sid Sysop";
  line.type("sysop\r100/5\ry\rHello\rn\rHi.\r\rs\r");
  ASSERT_EQ(m.enter(false), STATUS_OK);
  EXPECT_EQ(header(1).to, "SYSOP"); // the sysop of the node it goes to, not this one's
}

TEST(AreaAttributes, TheAreaListSaysWhichAreaTakesNetMail) {
  TempDir dir;
  platform::PosixDosFs fs{dir.path()};
  // The marks before a path carry the attributes: the second line gives net mail without private
  // messages, the third a private area that is read only, and the first, without marks, gives
  // none.
  dir.write("QKMDIR.BBS", " /bbs/general General\r\n"
                          "B ~^/bbs/NetMail/ Net mail\r\n"
                          "*=C $</bbs/private Private\r\n");
  struct Case {
    // Paths match without regard to case or to a slash or backslash at the end, so /BBS/NETMAIL
    // finds /bbs/NetMail/. An area not in the list keeps the values it came with.
    std::string path;
    bool netMail, noPrivate, privateOnly, readOnly;
  } cases[] = {
      {"/bbs/general", false, false, false, false},
      {"/BBS/NETMAIL", true, true, false, false},
      {"/bbs/private\\", false, false, true, true},
      {"/bbs/other", false, false, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    MessageArea area;
    area.path = c.path;
    takeAreaAttributes(fs, "QKMDIR.BBS", area);
    EXPECT_EQ(area.netMail, c.netMail);
    EXPECT_EQ(area.noPrivate, c.noPrivate);
    EXPECT_EQ(area.privateOnly, c.privateOnly);
    EXPECT_EQ(area.readOnly, c.readOnly);
  }
}

} // namespace
} // namespace host
