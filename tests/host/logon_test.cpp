// The logon over the fake channel on the virtual clock: a new caller registering (his record
// byte for byte, his password hashed, the caller file, the log; the rules of the password he
// chooses), his next call, wrong passwords and the failures counted across calls and nodes,
// class lines and the daily limits, refused and banned callers, the scheduled-event limit, the
// call-back, and the record written back at logoff.
#include "host/logon.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "core/activity_log.h"
#include "core/services.h"
#include "core/settings.h"
#include "fake_channel.h"
#include "host/call_session.h"
#include "host/caller.h"
#include "host/password.h"
#include "host/schedule.h"
#include "host/user_file.h"
#include "platform/posix/posix_dos_fs.h"
#include "tests/core/temp_dir.h"

namespace host {
namespace {

// The fake line, which can also act at a moment of the call: when the local screen first shows
// `when`, `then` runs (another node's work, the caller's later keys).
struct HookedChannel : FakeChannel {
  using FakeChannel::FakeChannel;
  // The base call comes first so that `local` already holds this text when it is searched. The
  // whole of `local` is searched, not only the new piece, so a prompt that arrives in several
  // pieces is still found.
  void showLocal(std::string_view text) override {
    FakeChannel::showLocal(text);
    if (then && local.find(when) != std::string::npos) {
      // The hook is taken out and cleared before it runs, so it runs once: `local` goes on holding
      // `when`, and any output made while `run` is working would otherwise start it again. A
      // moved-from std::function is not sure to be empty, hence the explicit nullptr.
      auto run = std::move(then);
      then = nullptr;
      run();
    }
  }
  // Set this together with `then`. An empty string is found in any text, so with `when` left empty
  // the hook would run at the first local output.
  std::string when;
  std::function<void()> then;
};

// One node: its home directory, its line and its session; nodes of a test share the LAN path.
struct Node {
  // All members, with their default initialisers, are built before this body runs. The setup for
  // `caller` is therefore taken from settings still at their defaults, and the values assigned
  // here reach only what reads `settings` or `services` afterwards.
  Node(VirtualClock &clock, const std::string &home, const std::string &lan)
      : line(clock), fs(home), services(clock, fs, nullptr) {
    settings.LG = "TRUE";
    settings.LO = home;
    settings.LR = lan;
    services.homeDirectory = home;
    session.connectSpeed = "19200";
    session.callerAddress = "127.0.0.1";
  }
  // Members are built in the order they are declared, and the later ones are given the earlier
  // ones: `services` needs `fs`, `activity` needs `settings` and `services`, `caller` needs
  // `line`, `activity` and `schedule`, and `session` needs nearly all of them. Keep that order
  // when adding a member.
  HookedChannel line;
  platform::PosixDosFs fs;
  core::Settings settings;
  core::Services services;
  core::ActivityLog activity{settings, services, nullptr};
  Schedule schedule;
  Caller caller{line, services, CallerSetup::from(settings, 10), &activity, &schedule};
  // The refusal tests read `calls` here: a call turned away during the logon must leave it at 0.
  HostCounters counters;
  CallSession session{caller, services, settings, &activity, counters};
};

// Each test plays whole calls: it queues the caller's answers by prompt, runs takeCall() to its
// end, then reads the screens, the log and the files left on disk. The answers have to be queued
// before takeCall(), because it does not return until the call is over.
class LogonTest : public ::testing::Test {
protected:
  // The files are written before the first node is made, so the node finds them from the start. A
  // test that needs other password lines writes the file again before its call.
  LogonTest() {
    home.write("QKSYSID.BBS", "Test Board\r\n");
    home.write("QKMENU.BBS", "[menu]\r\n");
    home.write("QKNEWUSR.BBS", "Hello, new caller.\r\n");
    // The first letter becomes the caller's level, then come the password and the permissions. A
    // name at the end makes the line personal: NEWBIE serves any new caller, TOPSECRET only Joe
    // Tester.
    home.write("QKPASSWD.BBS", "B  NEWBIE DN,UP,PR\r\n"
                               "S  TOPSECRET SY,DN,UP,PR Joe Tester\r\n");
    nodes.push_back(std::make_unique<Node>(clock, home.path(), lan.path()));
  }

  // The first node works in `home`, so its log, caller file and message pointers are the ones that
  // home.read() and logText() see.
  Node &node() { return *nodes.front(); }
  // Another node on the same LAN path, with its own home directory and files.
  Node &addNode() {
    homes.push_back(std::make_unique<TempDir>());
    // Only the password file is copied, as it stands at this moment. The new home has no menu or
    // new-caller text, and a later rewrite of the first node's file does not reach it.
    homes.back()->write("QKPASSWD.BBS", home.read("QKPASSWD.BBS"));
    nodes.push_back(std::make_unique<Node>(clock, homes.back()->path(), lan.path()));
    return *nodes.back();
  }
  // Up to the password prompt.
  static void answerName(Node &n, const char *first, const char *last, const char *confirm) {
    // Clears what the previous call left, so that checks on the screens see one call only and
    // unused answers cannot leak into the next. As it drops all queued replies, it must come
    // before every other onPrompt() of the call.
    n.line.clearOutput();
    n.line.forgetReplies();
    n.line.onPrompt("graphics? [y/n] ", "n\r");
    n.line.onPrompt("Your FIRST name: ", std::string(first) + "\r");
    n.line.onPrompt("LAST name: ", std::string(last) + "\r");
    // `confirm` is the name as the board shows it back, in proper case: "mary" and "jones" are
    // confirmed as "Mary Jones? [y/n]: ". Given in any other form, the prompt would not be
    // recognised and the question would go unanswered.
    n.line.onPrompt(std::string(confirm) + "? [y/n]: ", "y\r");
  }
  // Replies to the same prompt are used in turn, so call this last: a menu command queued earlier
  // is given at the first menu and the "g" at the next one.
  static void goodbye(Node &n) {
    n.line.onPrompt("for help): ", "g\r");
    n.line.onPrompt("DISCONNECT? ", "y\r");
  }
  // Mary Jones registers with the system password and chooses her own.
  void registerMary(Node &n, const std::string &city = "springfield,   il") {
    // The answers stand in the order the questions come. The system password lets her register,
    // and the personal one is typed twice because it has to be verified.
    answerName(n, "mary", "jones", "Mary Jones");
    n.line.onPrompt("Press RETURN to continue: ", "\r");
    n.line.onPrompt("calling from? ", city + "\r");
    // The punctuation and the leading 1 are there to be removed: the record is expected to hold
    // "5551234567".
    n.line.onPrompt("phone number?  ", "1 (555) 123-4567\r");
    n.line.onPrompt("SYSTEM Password: ", "newbie\r");
    n.line.onPrompt("personal password: ", "blue42\r");
    n.line.onPrompt("verify it: ", "blue42\r");
    goodbye(n);
    // An ASSERT in a helper leaves only the helper, so after a failure here the test itself still
    // runs on. Both screens are printed because a call that went wrong usually shows where it
    // stopped.
    ASSERT_EQ(n.session.takeCall(false), STATUS_OK) << n.line.local << "\n-- remote:\n"
                                                    << n.line.remote;
  }
  // A known caller's record, as an earlier call (or an older program) left it.
  void addCaller(const std::string &name, const std::function<void(UserRecord &)> &fill) {
    // The record goes straight into the file on the shared LAN path, without a logon, so any node
    // finds it at its next call.
    UserFile users(node().fs, clock, lan.path(), true);
    ASSERT_TRUE(users.open());
    UserRecord r;
    r.setText(UserRecord::kName, name);
    r.setText(UserRecord::kCity, "Springfield, Il");
    r.setText(UserRecord::kPhone, "5551234");
    // The date takes nine characters: the month padded with a space, and the year counted from
    // 1900, so 126 is 2026. It is the day before the clock's starting date, so unless `fill`
    // changes it the next call is the first of a new day.
    r.setText(UserRecord::kLastDate, " 6-14-126", true);
    r.setText(UserRecord::kLastTime, "21:30");
    r.setWord(UserRecord::kCalls, 7);
    r.bytes[UserRecord::kLevel] = 'B';
    ASSERT_TRUE(password::store(r.bytes, "secret"));
    // Runs after the defaults, so a test can replace any of them, the password included, before
    // the record is added.
    fill(r);
    ASSERT_GT(users.add(r), 0);
  }
  // Opens the file anew each time, so it sees what is on disk and not what a session holds in
  // memory. The record is returned as a copy, since `users` ends with this function. An unknown
  // name gives nullopt, so tests that dereference the result at once rely on the caller being
  // there.
  std::optional<UserRecord> recordOf(const std::string &name) {
    UserFile users(node().fs, clock, lan.path(), true);
    EXPECT_TRUE(users.open());
    auto found = users.find(name);
    return found ? std::optional<UserRecord>(found->record) : std::nullopt;
  }
  // Reads the first node's log only. Nothing clears it between calls, so in a test with several
  // calls a line found here may come from an earlier one.
  std::string logText() { return home.read("QK.LOG"); }

  VirtualClock clock;
  TempDir home, lan;
  // Declared before `nodes` so that it is destroyed after them: the extra directories outlive the
  // nodes working in them.
  std::vector<std::unique_ptr<TempDir>> homes;
  // Held by pointer because a node's members are built from references to one another and tests
  // keep a Node& across addNode(). When the vector grows only the pointers move, and the nodes
  // stay where they are.
  std::vector<std::unique_ptr<Node>> nodes;
};

bool holds(const std::string &text, const std::string &what) {
  return text.find(what) != std::string::npos;
}

// The offsets are written out as plain numbers, not taken from UserRecord, so that a change of the
// layout in the code fails here instead of moving the test along with it.
TEST_F(LogonTest, ANewCallerRegistersAndHisRecordHoldsWhatHeGave) {
  registerMary(node());
  const std::string ctl = lan.read("USER.CTL");
  // Record 0 is the header and caller number n is record n, so one caller makes two records and
  // hers starts at kSize.
  ASSERT_EQ(ctl.size(), 2 * UserRecord::kSize);
  const auto *b = reinterpret_cast<const uint8_t *>(ctl.data());
  const uint8_t *r = b + UserRecord::kSize;
  EXPECT_EQ(b[150], 1); // the header's last caller number
  EXPECT_EQ(r[0], 0);
  EXPECT_STREQ(reinterpret_cast<const char *>(r + 1), "Mary Jones");
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(r + 32), 9), " 6-15-126"); // fills 9 bytes
  EXPECT_STREQ(reinterpret_cast<const char *>(r + 41), "12:00");
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(r + 47), 9), " 6-15-126");
  // Numbers are stored low byte first and put together by hand, so the check depends neither on
  // the machine's byte order nor on alignment.
  EXPECT_EQ(r[66] | r[67] << 8, 1); // calls
  EXPECT_STREQ(reinterpret_cast<const char *>(r + 71), "Springfield, Il");
  EXPECT_STREQ(reinterpret_cast<const char *>(r + 102), "5551234567");
  EXPECT_EQ(r[113], password::kMarker);
  EXPECT_EQ(r[134], 'B');
  EXPECT_EQ(r[135] | r[136] << 8, 1); // calls today
  EXPECT_EQ(r[150] | r[151] << 8 | r[152] << 16 | r[153] << 24, 1);
  // The hash is that of the name in capitals, although the record keeps it as "Mary Jones".
  EXPECT_EQ(r[154] | r[155] << 8, keyHash("MARY JONES"));
  // Neither password is anywhere: not in the record, the log, or on the local screen.
  for (const std::string &where : {ctl, logText(), node().line.local})
    for (const char *pw : {"BLUE42", "blue42", "NEWBIE", "newbie"})
      EXPECT_FALSE(holds(where, pw)) << pw;
  // Her message pointers in the default area: zero, with her caller number and name's hash.
  const std::string msg = home.read("USER_MSG.CTL");
  // Entries are 16 bytes and placed by caller number, so hers, number 1, begins at byte 16 after
  // the unused entry 0.
  ASSERT_EQ(msg.size(), 2 * 16u);
  EXPECT_EQ(msg.substr(16, 5), std::string(5, '\0'));
  EXPECT_EQ(msg[16 + 5], 1);
  // The casts matter where char is signed: a byte above 127 would otherwise be extended with ones
  // and spoil the combined value.
  EXPECT_EQ(uint8_t(msg[16 + 9]) | uint8_t(msg[16 + 10]) << 8, keyHash("MARY JONES"));
  // The index finds her, and the call is in the log and the caller file.
  EXPECT_TRUE(recordOf("MARY JONES"));
  EXPECT_TRUE(holds(logText(), "ANSWER 19200  Mary Jones\r\n"));
  // The whole file is compared, so the order of the fields and the single line feed at the end
  // count too. NOANSI comes from the "n" that answerName() gives to the graphics question.
  EXPECT_EQ(home.read("QKUSER.BBS"),
            "B Mary Jones DN,UP,PR 19200 NOANSI  6-15-126 1440 32767 12:00\n");
  EXPECT_TRUE(holds(node().line.remote, "Hello, new caller."));
}

// Each case registers a different new caller and lists what he types at the two password prompts.
// A record may exist afterwards only if the call came through.
TEST_F(LogonTest, ANewCallersChosenPasswordMustBeLongEnoughAndTypedTheSameTwice) {
  struct Case {
    const char *name;
    std::vector<const char *> typed; // at the choose and the verify prompts, in turn
    int status;
    const char *shown;
  };
  // "class" has five letters and would pass on length alone, yet it is turned down with the same
  // message as "abc". A mismatch starts again at the first prompt, and the third one ends the
  // call.
  const Case cases[] = {
      {"too short, then good",
       {"abc", "blue42", "blue42"},
       STATUS_OK,
       "Password is too short!  Must be 4 - 20 characters."},
      {"the class word is nobody's password",
       {"class", "blue42", "blue42"},
       STATUS_OK,
       "Password is too short!"},
      {"one mismatch, then good",
       {"blue42", "blue43", "blue42", "blue42"},
       STATUS_OK,
       "Let's try again."},
      {"three mismatches",
       {"blue42", "blue43", "blue42", "blue43", "blue42", "blue43"},
       STATUS_CARRIER_LOST,
       "Let's try again."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The position in the table makes the name: case 0 is "Callera", case 1 "Callerb". Without a
    // name of his own, a later case would find the record of an earlier one and not be asked to
    // register.
    const std::string last = std::string("Caller") + char('a' + (&c - cases));
    const std::string name = "New " + properCase(last);
    answerName(node(), "new", last.c_str(), name.c_str());
    node().line.onPrompt("Press RETURN to continue: ", "\r");
    node().line.onPrompt("calling from? ", "springfield, il\r");
    node().line.onPrompt("phone number?  ", "5551234\r");
    node().line.onPrompt("SYSTEM Password: ", "newbie\r");
    bool choosing = true;
    for (const char *typed : c.typed) {
      // Repeats the board's rule so that the loop knows which prompt comes next. If the rule
      // changes, this has to change with it, or the answers go to the wrong prompts.
      const bool tooShort = std::string(typed).size() < 4 || std::string(typed) == "class";
      node().line.onPrompt(choosing ? "personal password: " : "verify it: ",
                           std::string(typed) + "\r");
      // A password turned down as too short leaves the caller at the first prompt; any other
      // answer moves him to the other one. For "abc", "blue42", "blue42" that gives choose,
      // choose, verify; for "blue42", "blue43", "blue42", "blue42" it gives choose, verify,
      // choose, verify.
      if (!(choosing && tooShort))
        choosing = !choosing;
    }
    goodbye(node());
    EXPECT_EQ(node().session.takeCall(false), c.status) << node().line.local;
    EXPECT_TRUE(holds(node().line.remote, c.shown)) << node().line.remote;
    const auto stored = recordOf(name);
    EXPECT_EQ(stored.has_value(), c.status == STATUS_OK);
    if (stored)
      EXPECT_TRUE(password::matches(stored->bytes, "BLUE42"));
  }
}

TEST_F(LogonTest, ACityLongerInProperCaseStaysWithinItsField) {
  // Fifteen letters and fifteen commas. Proper case puts a space after each comma, which is what
  // makes the text outgrow the field after it was typed within the limit.
  registerMary(node(), "a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,"); // 30 typed, 45 once proper-cased
  const UserRecord r = *recordOf("Mary Jones");
  // These are 29 characters: ten letters, ten commas and nine spaces. The thirtieth would be the
  // space after "J,".
  EXPECT_EQ(r.text(UserRecord::kCity), "A, B, C, D, E, F, G, H, I, J,");
  // The field starts at byte 71 and the phone number at 102, so byte 101 is the last one before
  // the phone and has to stay the closing zero. The phone is checked next because an overrun would
  // damage it first.
  EXPECT_EQ(r.bytes[UserRecord::kCity.offset + 30], 0);
  EXPECT_EQ(r.text(UserRecord::kPhone), "5551234567");
}

TEST_F(LogonTest, ACallerComesBackWithHisPasswordAndIsRefusedWithoutIt) {
  registerMary(node());
  // Moving to the next day separates the two counters: all calls go on to 2, while the calls of
  // the day start again at 1.
  clock.setWallTime({2026, 6, 16, 9, 0, 0, 0, 2}); // the next day
  answerName(node(), "mary", "jones", "Mary Jones");
  node().line.onPrompt("Password: ", "blue42\r");
  goodbye(node());
  EXPECT_EQ(node().session.takeCall(false), STATUS_OK);
  // The count already includes this call, but the date and time are those of the one before. Each
  // typed character is echoed as a dot, six for "blue42".
  EXPECT_TRUE(holds(node().line.remote, "You have called 2 times.\r\n"
                                        "Last called on  6-15-126 at 12:00.\r\n"
                                        "Password: ......\r\n"));
  EXPECT_FALSE(holds(node().line.remote, "SYSTEM"));
  EXPECT_EQ(recordOf("Mary Jones")->word(UserRecord::kCalls), 2);
  EXPECT_EQ(recordOf("Mary Jones")->word(UserRecord::kCallsToday), 1); // a new day

  // Three wrong passwords end the call; none of them is logged or shown.
  answerName(node(), "mary", "jones", "Mary Jones");
  // The second and third guesses are words the password file or the class rules know. A caller
  // with a record must give his own password, so neither of them lets anybody in as Mary.
  for (const char *wrong : {"red17\r", "newbie\r", "class\r"})
    node().line.onPrompt("Password: ", wrong);
  // The channel counts hang-ups over all its calls, so only the difference from this value says
  // something about the next one.
  const int hangUps = node().line.hangUps;
  EXPECT_EQ(node().session.takeCall(false), STATUS_CARRIER_LOST);
  EXPECT_GT(node().line.hangUps, hangUps);
  const std::string &got = node().line.remote;
  EXPECT_EQ(got.find("Wrong.") != std::string::npos, true);
  EXPECT_FALSE(holds(got, "for help): "));
  for (const std::string &where : {logText(), node().line.local})
    for (const char *pw : {"RED17", "red17", "NEWBIE", "newbie"})
      EXPECT_FALSE(holds(where, pw)) << pw;
  EXPECT_TRUE(holds(logText(), "WRONG PASSWORD: Mary Jones"));
  // Somebody who only knows her name leaves her counts alone: her daily calls are hers.
  EXPECT_EQ(recordOf("Mary Jones")->word(UserRecord::kCalls), 2);
  EXPECT_EQ(recordOf("Mary Jones")->word(UserRecord::kCallsToday), 1);
}

TEST_F(LogonTest, AnOldClearPasswordIsHashedAtTheNextGoodLogon) {
  // addCaller() has stored a hash of "secret" by now; this puts a clear password in its place, as
  // an older record would have it.
  addCaller("Old Timer", [](UserRecord &r) { r.setText(UserRecord::kPassword, "OLDPASS"); });
  // The first call compares with the clear text and replaces it by a hash; the second shows that
  // the same password is still accepted against that hash.
  for (int call = 0; call < 2; ++call) {
    answerName(node(), "old", "timer", "Old Timer");
    node().line.onPrompt("Password: ", "oldpass\r");
    goodbye(node());
    EXPECT_EQ(node().session.takeCall(false), STATUS_OK) << call;
    EXPECT_TRUE(password::isHashed(recordOf("Old Timer")->bytes)) << call;
  }
  EXPECT_FALSE(holds(lan.read("USER.CTL"), "OLDPASS"));
}

// Joe's three failures on one node and Ann's on the other add up against their common address.
// Neither name reaches the limit of five by itself, so the refusals that follow come from the
// address.
TEST_F(LogonTest, RepeatedFailuresFromOneAddressAreRefusedOnEveryNode) {
  addCaller("Joe Tester", [](UserRecord &) {});
  addCaller("Ann Other", [](UserRecord &) {});
  Node &second = addNode();
  auto threeWrong = [&](Node &n, const char *first, const char *last, const char *name) {
    answerName(n, first, last, name);
    for (int i = 0; i < 3; ++i)
      n.line.onPrompt("Password: ", "guess\r");
    return n.session.takeCall(false);
  };
  EXPECT_EQ(threeWrong(node(), "joe", "tester", "Joe Tester"), STATUS_CARRIER_LOST);
  EXPECT_EQ(threeWrong(second, "ann", "other", "Ann Other"), STATUS_CARRIER_LOST);
  // Six failures from the address: the next caller from there is refused before any question,
  // even with the right password and another name, on either node.
  struct Who {
    Node *node;
    const char *first, *last, *name;
  };
  for (const Who &w :
       {Who{&node(), "ann", "other", "Ann Other"}, Who{&second, "joe", "tester", "Joe Tester"}}) {
    answerName(*w.node, w.first, w.last, w.name);
    w.node->line.onPrompt("Password: ", "secret\r");
    EXPECT_EQ(w.node->session.takeCall(false), STATUS_CARRIER_LOST) << w.name;
    EXPECT_TRUE(holds(w.node->line.remote, "Too many failed logons.")) << w.name;
    // The right password is queued but never asked for, which shows that the limit is checked
    // before the password and not after it.
    EXPECT_FALSE(holds(w.node->line.remote, "Password:")) << w.name;
  }
  // Ann's wrong guesses were made on the second node, which has its own home and log. This line in
  // the first node's log therefore comes from the refused call in the loop above.
  EXPECT_TRUE(holds(logText(), "LOCKED OUT: Ann Other from 127.0.0.1"));
  auto getsIn = [&](const char *address) {
    node().session.callerAddress = address;
    answerName(node(), "ann", "other", "Ann Other");
    node().line.onPrompt("Password: ", "secret\r");
    goodbye(node());
    return node().session.takeCall(false);
  };
  // Another address is not refused; after the lockout the first may try again.
  EXPECT_EQ(getsIn("127.0.0.2"), STATUS_OK);
  // Forty minutes after the clock's start, well past the lockout. The address is the one that was
  // refused, so only the time can have let him in.
  clock.setWallTime({2026, 6, 15, 12, 40, 0, 0, 1});
  EXPECT_EQ(getsIn("127.0.0.1"), STATUS_OK);
}

TEST_F(LogonTest, TheFailureThatLocksACallerOutEndsHisCall) {
  addCaller("Joe Tester", [](UserRecord &) {});
  answerName(node(), "joe", "tester", "Joe Tester");
  for (int i = 0; i < 3; ++i)
    node().line.onPrompt("Password: ", "guess\r");
  ASSERT_EQ(node().session.takeCall(false), STATUS_CARRIER_LOST);
  // The fifth failure locks him out: the third try of this call, right or wrong, is not given.
  answerName(node(), "joe", "tester", "Joe Tester");
  // Three failures are already counted, so the two guesses here are numbers four and five. The
  // right password is queued third to show that it is not asked for any more: two prompts are
  // expected, not three.
  for (const char *typed : {"guess\r", "guess\r", "secret\r"})
    node().line.onPrompt("Password: ", typed);
  goodbye(node());
  EXPECT_EQ(node().session.takeCall(false), STATUS_CARRIER_LOST);
  const std::string &got = node().line.remote;
  EXPECT_TRUE(holds(got, "Wrong.\r\nToo many failed logons.  Please call again later.\r\n")) << got;
  EXPECT_FALSE(holds(got, "for help): "));
  size_t prompts = 0;
  for (size_t at = got.find("Password: "); at != std::string::npos;
       at = got.find("Password: ", at + 1))
    ++prompts;
  EXPECT_EQ(prompts, 2u);
  EXPECT_TRUE(holds(logText(), "LOCKED OUT: Joe Tester from 127.0.0.1"));
  EXPECT_EQ(node().counters.calls, 0);
}

TEST_F(LogonTest, ClassLinesAndTheDailyLimits) {
  // The second line is for level B, class C: 30 minutes a session, 3 calls a day and 1 hour a day.
  // The callers type their own password, and the class C line still sets their limits and
  // permissions.
  home.write("QKPASSWD.BBS", "B  NEWBIE DN,UP,PR\r\n"
                             "BC [0:30,3,1:00] CLASS DN,UP,MS\r\n");
  struct Case {
    const char *name;
    int callsToday, minutesToday;
    int status;
    std::string shown;
  };
  // The record holds the calls before this one: with 2 the new call is the third and allowed, with
  // 3 it is the fourth and refused. With 50 of the 60 minutes used, the 10 left are fewer than the
  // session's 30 and become the limit.
  const Case cases[] = {
      {"the class's session length", 0, 0, STATUS_OK, " 30 Minutes left."},
      {"the third call of the day", 2, 0, STATUS_OK, " 30 Minutes left."},
      {"the fourth call of the day", 3, 0, STATUS_CARRIER_LOST,
       "\r\n\r\nDaily call limit exceeded.  Please call again tommorrow.\r\n\r\n"},
      {"most of the day's minutes used", 1, 50, STATUS_OK,
       "\r\n\r\nOnly 10 minutes left today.\r\n\r\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string("Caller ") + char('A' + (&c - cases));
    addCaller(name, [&](UserRecord &r) {
      // The date has to be today's, or the counts set below would be taken for another day's and
      // start again from nothing.
      r.setText(UserRecord::kLastDate, " 6-15-126", true); // today
      r.setWord(UserRecord::kCallsToday, uint16_t(c.callsToday));
      r.setWord(UserRecord::kMinutesToday, uint16_t(c.minutesToday));
    });
    // "Caller " is seven characters long, so substr(7) leaves the single letter that serves as the
    // last name.
    answerName(node(), "caller", name.substr(7).c_str(), name.c_str());
    node().line.onPrompt("Password: ", "secret\r");
    if (c.minutesToday)
      node().line.onPrompt("Press RETURN to continue: ", "\r");
    goodbye(node());
    EXPECT_EQ(node().session.takeCall(false), c.status);
    EXPECT_TRUE(holds(node().line.remote, c.shown)) << node().line.remote;
    if (c.status == STATUS_OK) {
      EXPECT_EQ(node().session.classLetter, 'C');
    }
  }
  EXPECT_TRUE(holds(home.read("QKUSER.BBS"), "B Caller D DN,UP,MS 19200 NOANSI"));
}

TEST_F(LogonTest, CallersWhoAreRefusedLeaveNoRecord) {
  // A name is refused if it contains one of these words, whatever the case. The question mark
  // stands for one character, so "B?D" catches "Bad Guy" but not "Banned Caller", who has to be
  // stopped by the flag in his record.
  home.write("TRASHCAN.BBS", "JERK\r\nB?D\r\n");
  addCaller("Banned Caller", [](UserRecord &r) { r.bytes[UserRecord::kBanned] = 1; });
  struct Case {
    const char *first, *last, *confirm;
    bool local;
    const char *passwordFile; // nullptr: none
    const char *systemPassword;
    int status;
    const char *logged;
  };
  // The expected log texts all differ, so although the log grows from case to case, none can pass
  // on a line left by an earlier one.
  const Case cases[] = {
      {"bad", "guy", "Bad Guy", false, "B  NEWBIE DN\r\n", nullptr, STATUS_CARRIER_LOST,
       "TRASH: Bad Guy"},
      {"joe", "jerk", "Joe Jerk", false, "B  NEWBIE DN\r\n", nullptr, STATUS_CARRIER_LOST,
       "TRASH: Joe Jerk"},
      {"banned", "caller", "Banned Caller", false, "B  NEWBIE DN\r\n", nullptr, STATUS_HANGUP,
       "BANNED: Banned Caller"},
      // A personal line of somebody else is no system password.
      {"new", "one", "New One", false, "S  TOPSECRET SY Joe Tester\r\n", "topsecret\r",
       STATUS_CARRIER_LOST, "WRONG PASSWORD: New One"},
      {"new", "two", "New Two", false, nullptr, nullptr, STATUS_CARRIER_LOST,
       "QKPASSWD.BBS cannot be read"},
      // The sysop's name is his alone, except at the local keyboard.
      {"the", "boss", "The Boss", false, "B  NEWBIE DN\r\n", nullptr, STATUS_CARRIER_LOST,
       "REFUSED: the sysop's name"},
  };
  // The second line replaces the board's question about the city, which is why "Where from? " is
  // answered below. The third is the sysop's name, compared without regard to case.
  home.write("SYSOP.BBS", ", here is the SYSOP.\r\nWhere from?\r\nthe boss\r\n");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.confirm);
    if (c.passwordFile)
      home.write("QKPASSWD.BBS", c.passwordFile);
    else
      std::filesystem::remove(home.path() + "/QKPASSWD.BBS");
    answerName(node(), c.first, c.last, c.confirm);
    node().line.onPrompt("Press RETURN to continue: ", "\r");
    node().line.onPrompt("Where from? ", "springfield, il\r");
    node().line.onPrompt("phone number?  ", "5551234\r");
    // This also answers the "SYSTEM Password: " prompt, which ends in the same words. Three
    // answers cover all the tries a caller gets.
    for (int i = 0; i < 3; ++i)
      node().line.onPrompt("Password: ", c.systemPassword ? c.systemPassword : "newbie\r");
    EXPECT_EQ(node().session.takeCall(c.local), c.status);
    EXPECT_TRUE(holds(logText(), c.logged)) << logText();
    EXPECT_EQ(node().counters.calls, 0);
  }
  EXPECT_EQ(lan.read("USER.CTL").size(), 2 * UserRecord::kSize); // the header and the banned
}

TEST_F(LogonTest, AnEventDueSoonShortensTheSession) {
  addCaller("Joe Tester", [](UserRecord &) {});
  struct Case {
    const char *event;
    const char *answer;
    int status;
    const char *shown;
  };
  // The session ends six minutes before the event: at 12:00 an event at 12:10 leaves 4 minutes and
  // one at 12:30 leaves 24. With 4 minutes the caller is asked whether to go on; with 24 he is
  // only told and presses RETURN.
  const Case cases[] = {
      {"12:10 QUIT 1", "y\r", STATUS_OK, "There are only 4 minutes available for this session."},
      {"12:10 QUIT 1", "n\r", STATUS_STOPPED, "Do you wish to continue the logon process? n"},
      {"12:30 QUIT 1", nullptr, STATUS_OK, "There are only 24 minutes available"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.shown);
    // Set again for each case, since a call may move the clock and the minutes shown depend on the
    // exact time.
    clock.setWallTime({2026, 6, 15, 12, 0, 0, 0, 1});
    node().schedule.parse(c.event);
    answerName(node(), "joe", "tester", "Joe Tester");
    node().line.onPrompt("Password: ", "secret\r");
    if (c.answer)
      node().line.onPrompt("logon process? ", c.answer);
    else
      node().line.onPrompt("Press RETURN to continue: ", "\r");
    goodbye(node());
    // Read before the call, because the check is on the difference: a caller who declines to go on
    // must not lose one of his daily calls.
    const uint16_t before = recordOf("Joe Tester")->word(UserRecord::kCallsToday);
    EXPECT_EQ(node().session.takeCall(false), c.status) << node().line.local;
    EXPECT_TRUE(holds(node().line.remote, c.shown)) << node().line.remote;
    const uint16_t after = recordOf("Joe Tester")->word(UserRecord::kCallsToday);
    EXPECT_EQ(after, c.status == STATUS_STOPPED ? before : before + 1);
  }
}

TEST_F(LogonTest, LogoffAddsItsMinutesToWhatAnotherNodeWroteMeanwhile) {
  addCaller("Joe Tester", [](UserRecord &r) {
    r.setText(UserRecord::kLastDate, " 6-15-126", true);
    // With today's date in the record these 5 minutes stand, and the 9 of this call are added to
    // them, giving 14.
    r.setWord(UserRecord::kMinutesToday, 5);
  });
  answerName(node(), "joe", "tester", "Joe Tester");
  node().line.onPrompt("Password: ", "secret\r");
  // At the first menu another node counts three uploads into Joe's record; Joe says goodbye
  // nine minutes later.
  node().line.when = "for help): ";
  // Runs inside takeCall(), at the moment the first menu appears. By then the session has read
  // Joe's record, so the change below is one it does not know about.
  node().line.then = [&] {
    UserFile other(node().fs, clock, lan.path(), true);
    ASSERT_TRUE(other.open());
    auto found = other.find("Joe Tester");
    ASSERT_TRUE(found);
    ASSERT_TRUE(
        other.change(found->number, [](UserRecord &r) { r.setWord(UserRecord::kFilesUp, 3); }));
    // The "g" arrives 540,000 ms later on the virtual clock, which is what makes the call nine
    // minutes long. goodbye() is not used because its answer would come at once.
    node().line.type("g\r", 9 * 60 * 1000);
    node().line.onPrompt("DISCONNECT? ", "y\r");
  };
  EXPECT_EQ(node().session.takeCall(false), STATUS_OK);
  const UserRecord r = *recordOf("Joe Tester");
  EXPECT_EQ(r.word(UserRecord::kMinutesToday), 5 + 9);
  // The session read this count as 0 at logon. Writing its own copy back whole would wipe out the
  // 3, so the logoff has to change the record as it now stands on disk.
  EXPECT_EQ(r.word(UserRecord::kFilesUp), 3);
}

TEST_F(LogonTest, StatisticsShowTheRecordAndThePermissionsAndAskAboutAnsiAgain) {
  addCaller("Joe Tester", [](UserRecord &r) {
    r.setWord(UserRecord::kFilesUp, 3);
    r.setWord(UserRecord::kKbUp, 120);
  });
  node().settings.UP = "/srv/bbs/uploads";
  // Set apart from the connect speed of 19200 so that the two baud lines cannot be mistaken for
  // each other.
  node().session.portSpeed = 38400;
  answerName(node(), "joe", "tester", "Joe Tester");
  node().line.onPrompt("Password: ", "secret\r");
  // The "y" is given at the first menu and asks for the statistics; goodbye() then queues the "g"
  // for the next one. The graphics question likewise gets "n" at the logon and "y" the second
  // time.
  node().line.onPrompt("for help): ", "y\r");
  node().line.onPrompt("graphics? [y/n] ", "y\r");
  goodbye(node());
  EXPECT_EQ(node().session.takeCall(false), STATUS_OK);
  const std::string got = node().line.remote;
  // A plain terminal until the question is answered again.
  for (const char *shown :
       {"\r\nAccess Level . B\r\nCaller Nbr ... 1\r\n", "Uploads ......   3 files  120 k\r\n",
        "DCE Baud ..... 19200\r\nDTE Baud ..... 38400\r\n", "DOWNLOAD               AUTHORIZED\r\n",
        "Message Services       AUTHORIZED\r\n"})
    EXPECT_TRUE(holds(got, shown)) << shown;
  EXPECT_FALSE(holds(got, "SYSOP Access"));
  // The space in front matters: "NOANSI" ends in the same letters and would match without it.
  EXPECT_TRUE(holds(home.read("QKUSER.BBS"), " ANSI "));
  // The upload path is the sysop's to see, on the local screen alone.
  EXPECT_TRUE(holds(node().line.local, "AUTHORIZED\r\nSYSOP: U/L Path=/srv/bbs/uploads"))
      << node().line.local;
  EXPECT_FALSE(holds(got, "U/L Path"));
}

TEST_F(LogonTest, APersonalLineGivesItsLevelAndOffersItsCallBack) {
  // This line carries a phone number after the name, and that is what brings the offer of a
  // call-back. No dialler is set on the session in this test.
  home.write("QKPASSWD.BBS", "S  TOPSECRET SY,DN Joe Tester 5551234\r\n");
  addCaller("Joe Tester", [](UserRecord &) {});
  answerName(node(), "joe", "tester", "Joe Tester");
  node().line.onPrompt("Password: ", "topsecret\r");
  node().line.onPrompt("want it?  ", "y\r");
  goodbye(node());
  EXPECT_EQ(node().session.takeCall(false), STATUS_OK);
  // A line that cannot dial out (no dialler): he is told so and the logon goes on.
  EXPECT_TRUE(holds(node().line.remote, "Call back available to 5551234.  Do you want it?  y\r\n"
                                        "\r\nCall back cannot be made on this line.\r\n"));
  // For this call the level and permissions are those of the personal line, S with SY,DN, and not
  // the B kept in his record.
  EXPECT_TRUE(holds(home.read("QKUSER.BBS"), "S Joe Tester SY,DN 19200"));
  EXPECT_EQ(recordOf("Joe Tester")->bytes[UserRecord::kLevel], 'B'); // the line's is the call's
}

} // namespace
} // namespace host

namespace host {
namespace {

// A modem that dials the caller back: the line goes down with the hang-up and comes up again
// when the caller answers the dial numbered `answers` (0: never).
struct FakeDialler : CallBackDialler {
  FakeDialler(FakeChannel &line, VirtualClock &clock, int answers)
      : line(line), clock(clock), answers(answers) {}
  bool dial(const std::string &command, int64_t waitMs) override {
    commands.push_back(command);
    // The command has just been added, so size() is the number of this dial, counted from 1. That
    // is why an `answers` of 0 never matches.
    line.carrierUp = int(commands.size()) == answers;
    // An unanswered dial uses up its full waiting time on the virtual clock; an answered one
    // returns without any time passing.
    if (!line.carrierUp)
      clock.wait(clock.nowMs() + waitMs, {});
    return line.carrierUp;
  }
  FakeChannel &line;
  VirtualClock &clock;
  int answers;
  std::vector<std::string> commands;
};

size_t count(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

TEST_F(LogonTest, ACallBackDialsTheCallersNumberAndAsksForHisPasswordAgain) {
  home.write("QKPASSWD.BBS", "S  TOPSECRET SY,DN Joe Tester 5551234\r\n");
  home.write("QKWELCOM.BBS", "Welcome to the test board\r\n");
  addCaller("Joe Tester", [](UserRecord &) {});
  struct Case {
    const char *name;
    const char *wantIt;
    bool acknowledges; // the caller's terminal answers the music request
    int answers;       // the dial he answers (0: none)
    int status;
    int dials, requests, passwords;
  };
  // Without an acknowledgement the request is sent three times, with one only once. The password
  // is asked a second time only when the caller has answered the call-back, so the case that fails
  // has a single password prompt, as has the one that declines.
  const Case cases[] = {
      {"answered at the second dial", "y\r", true, 2, STATUS_OK, 2, 1, 2},
      {"never answered", "y\r", false, 0, STATUS_CARRIER_LOST, 3, 3, 1},
      {"not wanted", "n\r", false, 0, STATUS_OK, 0, 0, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FakeDialler dialler(node().line, clock, c.answers);
    // The dialler lives for one pass of the loop, so the session is given the new one before each
    // call.
    node().session.setCallBackDialler(&dialler);
    // A call-back nobody answered leaves the carrier down, and the next case would start on a dead
    // line.
    node().line.carrierUp = true;
    answerName(node(), "joe", "tester", "Joe Tester");
    node().line.onPrompt("Password: ", "topsecret\r");
    node().line.onPrompt("want it?  ", c.wantIt);
    if (c.acknowledges)
      node().line.onPrompt("\x1b{b", "\x06");
    // Answers for the second half of the call, after the line is up again. The same password has
    // to be given once more, so a person who merely picks up the phone does not get in.
    if (c.answers) {
      node().line.onPrompt("Press RETURN to continue: ", "\r");
      node().line.onPrompt("Password: ", "topsecret\r");
    }
    goodbye(node());
    const int hangUps = node().line.hangUps;
    EXPECT_EQ(node().session.takeCall(false), c.status) << node().line.local;
    const std::string &got = node().line.local;
    // Each attempt has to send exactly the same command with the number from the personal line.
    // With 0 dials the expected list is empty, so declining the offer must not dial at all.
    EXPECT_EQ(dialler.commands, std::vector<std::string>(size_t(c.dials), "ATDT5551234|~"));
    EXPECT_EQ(count(got, "\x1b{b"), size_t(c.requests));
    EXPECT_EQ(count(got, "Password: "), size_t(c.passwords));
    EXPECT_EQ(holds(got, "for help): "), c.status == STATUS_OK);
    if (c.dials)
      EXPECT_GT(node().line.hangUps, hangUps + 1); // the call-back's, and the logoff's
    if (c.answers) {
      // Back on the line: the welcome, then the password once more, and no second offer.
      const size_t back = got.find("Welcome to the test board");
      ASSERT_NE(back, std::string::npos);
      EXPECT_NE(got.find("Password: ", back), std::string::npos);
      EXPECT_EQ(count(got, "Call back available"), 1u);
      EXPECT_TRUE(holds(logText(), "CALL BACK: Joe Tester"));
    }
  }
  EXPECT_TRUE(holds(logText(), "CALL BACK FAILED: Joe Tester"));
}

} // namespace
} // namespace host
