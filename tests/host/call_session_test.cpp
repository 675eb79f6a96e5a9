// Whole calls through the call session on a fake channel and the virtual clock: what the caller
// receives from the answer to the goodbye, the menu commands, and the calls that end early
// (lost carrier, inactivity, a name never confirmed, a mail system calling in).
#include "host/call_session.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "core/activity_log.h"
#include "core/services.h"
#include "core/settings.h"
#include "fake_channel.h"
#include "host/caller.h"
#include "host/password.h"
#include "host/user_file.h"
#include "host/message_base.h"
#include "host/user_record.h"
#include "platform/posix/posix_dos_fs.h"
#include "tests/core/temp_dir.h"

namespace host {
namespace {

// A test scripts the caller first, queuing replies to the prompts he will see, and then takeCall
// plays the whole call in one go on the virtual clock. Several tests put more than one call
// through the same session, so what differs between cases (settings, files, counters, line output)
// is set again before each call.
class CallSessionTest : public ::testing::Test {
protected:
  CallSessionTest() {
    // These two send the activity log to QK.LOG in the test's directory, where logText reads it
    // back.
    settings.LG = "TRUE";
    settings.LO = dir.path();
    services.homeDirectory = dir.path();
    dir.write("QKSYSID.BBS", "Test Board\r\n");
    dir.write("QKWELCOM.BBS", "Welcome!\r\n");
    dir.write("QKMENU.BBS", "[menu]\r\n");
    dir.write("QKBYE.BBS", "Call again.\r\n");
    // This line gives level B no class of its own. Tests about rights write the file again with a
    // "B  CLASS" line after it.
    dir.write("QKPASSWD.BBS", "B  NEWBIE DN,UP,PR\r\n");
    session.connectSpeed = "19200";
    // Joe has called before: his record holds his city, phone and password.
    UserFile users(fs, clock, dir.path(), false);
    EXPECT_TRUE(users.open());
    // Every field has to be set before users.add, because joe is a local record and the session
    // knows him just by what the user file holds.
    UserRecord joe;
    joe.setText(UserRecord::kName, "Joe Tester");
    joe.setText(UserRecord::kCity, "Springfield, Il");
    joe.setText(UserRecord::kPhone, "5551234");
    joe.setText(UserRecord::kLastDate, " 6-14-126", true);
    joe.setText(UserRecord::kLastTime, "21:30");
    // The call under test counts itself, so one earlier call makes the greeting say "You have
    // called 2 times."
    joe.setWord(UserRecord::kCalls, 1);
    joe.bytes[UserRecord::kLevel] = 'B';
    EXPECT_TRUE(password::store(joe.bytes, "secret"));
    EXPECT_GT(users.add(joe), 0);
  }

  // The usual way in: a plain terminal, Joe Tester, confirmed, with his password.
  void logOnAsJoe() {
    // Each reply ends with CR because the session reads whole lines; without it the call would sit
    // at that prompt until the inactivity limit.
    line.onPrompt("graphics? [y/n] ", "n\r");
    line.onPrompt("Your FIRST name: ", "joe\r");
    line.onPrompt("LAST name: ", "tester\r");
    line.onPrompt("Joe Tester? [y/n]: ", "y\r");
    line.onPrompt("Password: ", "secret\r");
  }
  // Commands are answered in the order they are queued, one for each time the menu prompt comes
  // up. A typed text may hold several commands separated by semicolons.
  void command(const std::string &typed) { line.onPrompt("for help): ", typed + "\r"); }
  // Queued after the other commands, this brings takeCall to STATUS_OK. With nothing left to
  // answer the menu prompt, the call would end in STATUS_TIMEOUT instead.
  void goodbye() {
    command("g");
    line.onPrompt("DISCONNECT? ", "y\r");
  }
  std::string logText() { return dir.read("QK.LOG"); }
  // What the caller received after his password, with CR LF as "|".
  std::string afterLogon() const {
    // "secret" has six letters, hence six dots. The search takes the first match in the output, so
    // a test with several calls must clear the line's output before each, and the call must have
    // got as far as the password. The text returned starts with the "|" of the Enter that ended
    // it.
    const std::string echo = "Password: ......";
    std::string tail = line.remote.substr(line.remote.find(echo) + echo.size());
    std::string out;
    for (size_t i = 0; i < tail.size(); ++i) {
      // A CR LF pair becomes one "|" and the extra step skips its LF; a CR or LF standing alone is
      // copied. "v\r\n\r\nQK" comes out as "v||QK".
      if (tail.compare(i, 2, "\r\n") == 0) {
        out += '|';
        ++i;
      } else {
        out += tail[i];
      }
    }
    return out;
  }

  // The order of the members matters: each is built from those above it (fs from dir, services
  // from clock and fs, caller from line, session from caller), and they are destroyed in reverse.
  TempDir dir;
  VirtualClock clock;
  platform::PosixDosFs fs{dir.path()};
  core::Services services{clock, fs, nullptr};
  core::Settings settings;
  core::ActivityLog activity{settings, services, nullptr};
  // The channel and the services share one clock, so time spent waiting on the line is time the
  // session sees pass.
  FakeChannel line{clock};
  // The 10 is the inactivity limit in minutes. The setup is made before the constructor's body
  // runs, so from the default settings; a later change to settings reaches the call through the
  // session and the log, which were given settings themselves.
  Caller caller{line, services, CallerSetup::from(settings, 10), &activity};
  HostCounters counters;
  CallSession session{caller, services, settings, &activity, counters};
};

TEST_F(CallSessionTest, TheMessageCommandsEnterReadAndKillInTheDefaultArea) {
  settings.MP = dir.path();
  // The third line holds the sysop's name: a message addressed to "sysop" is stored below as one
  // to "Sid Sysop".
  dir.write("SYSOP.BBS", ", here is the SYSOP.\r\nWhat city?\r\nSid Sysop\r\n");
  logOnAsJoe();
  command("e");
  line.onPrompt("      To: ", "sysop\r");
  line.onPrompt("Subject: ", "Board hours\r");
  line.onPrompt("one? ", "n\r");
  line.onPrompt(" 1: ", "When are you open?\r");
  // An empty line ends the text and brings up the editor's command prompt, where S stores the
  // message.
  line.onPrompt(" 2: ", "\r");
  line.onPrompt("S)ave: ", "s\r");
  command("r");
  line.onPrompt("Msg(#)  Msg Area(+,-): ", "1\r");
  line.onPrompt("Msg(#)  Msg Area(+,-): ", "q\r");
  command("k");
  line.onPrompt("Msg#: ", "1\r");
  line.onPrompt("Msg#: ", "q\r");
  goodbye();
  EXPECT_EQ(session.takeCall(false), STATUS_OK);

  // The file is a 128-byte header followed by one 128-byte record a message, so 128 + n is byte n
  // of message 1. Its size is asserted first because substr throws when it starts past the end.
  // Killing marks the record and removes the text file; the record itself stays, so there are
  // still two.
  const std::string ctl = dir.read("MESSAGE.CTL");
  ASSERT_EQ(ctl.size(), 2u * 128) << afterLogon();
  // The length is given so that the closing NUL is compared too; a plain literal would stop before
  // it.
  EXPECT_EQ(ctl.substr(128 + 3, 11), std::string("Joe Tester\0", 11));
  EXPECT_EQ(ctl.substr(128 + 34, 10), std::string("Sid Sysop\0", 10));
  EXPECT_EQ(ctl.substr(128 + 65, 12), std::string("Board hours\0", 12));
  EXPECT_EQ(ctl[128 + 118], MessageHeader::kOrdinary);
  EXPECT_EQ(ctl[128], 1); // killed by its sender
  EXPECT_FALSE(dir.has("QKMSGS/00001.MSG"));
  const std::string out = afterLogon();
  EXPECT_NE(out.find("Storing message #1..."), std::string::npos) << out;
  EXPECT_NE(out.find("Subject: Board hours"), std::string::npos);
  EXPECT_NE(out.find("When are you open?"), std::string::npos);
  EXPECT_NE(out.find("Message #1 deleted."), std::string::npos);
}

// The default message area is MP without a leading "^" when that is a directory, else the home
// directory.
TEST_F(CallSessionTest, TheDefaultMessageAreaFallsBackToTheHomeDirectory) {
  // AREA exists and GONE does not, which is what separates the two cases: the first must store in
  // AREA with the "^" taken off, the second in the home directory.
  std::filesystem::create_directory(dir.file("AREA"));
  const struct {
    std::string mp;
    const char *ctl; // where MESSAGE.CTL lands
  } cases[] = {{"^" + dir.file("AREA"), "AREA/MESSAGE.CTL"}, {dir.file("GONE"), "MESSAGE.CTL"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.mp);
    // Both places are emptied, so a file found after the call was written by that call.
    std::filesystem::remove(dir.file("AREA/MESSAGE.CTL"));
    std::filesystem::remove(dir.file("MESSAGE.CTL"));
    // The same session takes both calls, so this also shows that the area is worked out anew for
    // each call.
    settings.MP = c.mp;
    line.clearOutput();
    logOnAsJoe();
    command("e");
    line.onPrompt("      To: ", "all\r");
    line.onPrompt("Subject: ", "Hello\r");
    line.onPrompt("one? ", "n\r");
    line.onPrompt(" 1: ", "Hi there\r");
    line.onPrompt(" 2: ", "\r");
    line.onPrompt("S)ave: ", "s\r");
    goodbye();
    EXPECT_EQ(session.takeCall(false), STATUS_OK);
    EXPECT_TRUE(dir.has(c.ctl)) << afterLogon();
  }
}

// The class line of Joe's level gives him his authorisation list; the message commands obey it.
TEST_F(CallSessionTest, TheClassPermissionsRuleTheMessageCommands) {
  settings.MP = dir.path();
  const struct Case {
    // The rights on the class line. MS opens the message commands, NE forbids entering messages,
    // PR offers private ones, and KL lets him kill a message that is not his own; with MS alone
    // the kill command starts but Alice's message stays.
    const char *list;
    const char *command;
    // Replies to what the command itself asks. The two entry cases abort with A and a confirming
    // Y: the security question they look for has been shown by then, and nothing needs storing.
    std::vector<std::pair<std::string, std::string>> replies;
    std::vector<std::string> shown, notShown;
    bool killed; // Alice's message 1 afterwards
  } cases[] = {
      {"DN,UP", "r", {}, {"FUNCTION is not currently authorized."}, {"Messages available"}, false},
      {"MS,NE", "e", {}, {"MESSAGE ENTRY is not currently authorized."}, {"To: "}, false},
      {"MS",
       "e",
       {{"To: ", "all\r"}, {"Subject: ", "Hi\r"}, {"one? ", "n\r"}, {" 1: ", "\r"},
        {"S)ave: ", "a\r"}, {"sure? ", "y\r"}},
       {"Security: (K)ill protect (N)one? "},
       {"(P)rivate"},
       false},
      {"MS,PR",
       "e",
       {{"To: ", "all\r"}, {"Subject: ", "Hi\r"}, {"one? ", "n\r"}, {" 1: ", "\r"},
        {"S)ave: ", "a\r"}, {"sure? ", "y\r"}},
       {"Security: (P)rivate (K)ill protect (N)one? "},
       {},
       false},
      {"MS", "k", {{"Msg#: ", "1\r"}, {"Msg#: ", "q\r"}}, {"Killing messages"}, {"deleted"}, false},
      {"MS,KL", "k", {{"Msg#: ", "1\r"}, {"Msg#: ", "q\r"}}, {"Message #1 deleted."}, {}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.list) + " " + c.command);
    // With the old control file gone, Alice's message gets number 1 again, the number the kill
    // cases type.
    std::filesystem::remove(dir.file("MESSAGE.CTL"));
    MessageBase base(fs, clock, false);
    ASSERT_TRUE(base.open(dir.path(), "12-30-26", "09:00"));
    MessageHeader h;
    h.from = "Alice Archer";
    h.to = "All";
    h.subject = "Hello";
    ASSERT_EQ(base.store(h, {"Hello all"}), 1);
    base.close();
    // The CLASS line is what brings the list into force. With the NEWBIE line alone, which has no
    // MS either, Joe could enter, read and kill in the first test.
    dir.write("QKPASSWD.BBS", std::string("B  NEWBIE DN,UP,PR\r\nB  CLASS ") + c.list + "\r\n");
    line.clearOutput();
    logOnAsJoe();
    command(c.command);
    for (const auto &[prompt, reply] : c.replies)
      line.onPrompt(prompt, reply);
    goodbye();
    EXPECT_EQ(session.takeCall(false), STATUS_OK);
    const std::string out = afterLogon();
    for (const std::string &t : c.shown)
      EXPECT_NE(out.find(t), std::string::npos) << t << "\n" << out;
    for (const std::string &t : c.notShown)
      EXPECT_EQ(out.find(t), std::string::npos) << t << "\n" << out;
    // The first byte of message 1's record is its killed mark.
    EXPECT_EQ(dir.read("MESSAGE.CTL")[128] == 1, c.killed);
  }
}

// After the logon, a caller with personal mail waiting is asked whether to read it now; -M
// leaves the question out and -MN makes no the empty answer.
TEST_F(CallSessionTest, TheMailCheckAfterTheLogon) {
  settings.MP = dir.path();
  const struct Case {
    const char *what;
    bool mail, check, defaultYes;
    const char *answer; // nullptr: not asked
    bool read;
  } cases[] = {
      {"mail waiting, Enter reads it", true, true, true, "\r", true},
      {"mail waiting, N leaves it", true, true, true, "n\r", false},
      {"-MN: Enter leaves it", true, true, false, "\r", false},
      {"-MN: Y reads it", true, true, false, "y\r", true},
      {"-M: never asked", true, false, true, nullptr, false},
      {"no mail: not asked", false, true, true, nullptr, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The user files go as well as the messages: a last read of 1 left by an earlier case would
    // fail the cases that expect 0.
    std::filesystem::remove(dir.file("MESSAGE.CTL"));
    std::filesystem::remove(dir.file("USER_MSG.CTL"));
    std::filesystem::remove(dir.file("USER_MSG.IDX"));
    MessageBase base(fs, clock, false);
    ASSERT_TRUE(base.open(dir.path(), "12-30-26", "09:00"));
    MessageHeader h;
    h.from = "Alice Archer";
    h.to = c.mail ? "Joe Tester" : "All";
    h.subject = "For you";
    ASSERT_EQ(base.store(h, {"Personal words"}), 1);
    base.close();
    session.mailCheck = c.check;
    session.mailCheckDefaultYes = c.defaultYes;
    line.clearOutput();
    logOnAsJoe();
    if (c.answer) {
      // The capital letter in the prompt shows which answer an empty line gives, so the prompt
      // waited for also checks the default.
      line.onPrompt(c.defaultYes ? "Check for personal mail? [Y/n] " : "[y/N] ", c.answer);
      if (c.read)
        line.onPrompt("next: ", "\r");
    }
    goodbye();
    EXPECT_EQ(session.takeCall(false), STATUS_OK);
    const std::string out = afterLogon();
    EXPECT_EQ(out.find("Check for personal mail?") != std::string::npos, c.answer != nullptr)
        << out;
    EXPECT_EQ(out.find("Personal words") != std::string::npos, c.read) << out;
    // Read, it is marked received and is his last read.
    EXPECT_EQ(dir.read("MESSAGE.CTL")[128 + 119] != 0, c.read);
    // The last read is a two-byte number, low byte first, at offset 1 of the second 16-byte
    // record: message 1 is 01 00. The length 2 is needed because the bytes include NULs.
    EXPECT_EQ(dir.read("USER_MSG.CTL").substr(16 + 1, 2), std::string(c.read ? "\1\0" : "\0\0", 2));
  }
}

// The menu's names come from the lists as they are at each pass of the command loop, found by
// the area's path: here the sysop's door edits both lists while Joe is on line.
TEST_F(CallSessionTest, TheMenuNamesFollowTheListsDuringTheCall) {
  // The session calls run in the middle of takeCall, which lets a case change the lists between
  // two passes of the menu.
  struct ListEditingDoor : DoorRunner {
    std::function<void()> edit;
    int run(const DoorLaunch &) override {
      edit();
      return 0;
    }
  } door;
  for (const char *d : {"GEN", "NEWS", "FILES", "MORE"})
    std::filesystem::create_directory(dir.file(d));
  settings.MP = dir.file("GEN");
  dir.write("QKPASSWD.BBS", "B  NEWBIE DN,UP,PR\r\nB  CLASS DN,UP,PR,DR\r\n");
  dir.write("QKDOORS.BBS", "1) Lists\r\n");
  dir.write("QKDDIR.BBS", "   \r\n");
  dir.write("QKDOOR1.BAT", "exit 0\n");
  auto listLine = [&](const char *path, const char *description) {
    return " " + dir.file(path) + " " + description + "\r\n";
  };
  const struct Case {
    const char *what;
    std::string messageList, fileList;
    // A numbered name shows the area's place in its list: with NEWS put first, GEN moves from 1 to
    // 2, and a session that held on to the number would show News. A description in brackets is
    // shown without a number.
    const char *messageName, *sectionName; // on the menu after the door
  } cases[] = {
      {"an area put before his", listLine("NEWS", "News") + listLine("GEN", "General"),
       listLine("MORE", "More") + listLine("FILES", "Uploads"), "#2 - General", "#2 - Uploads"},
      {"his areas described anew", listLine("GEN", "General chat"),
       listLine("FILES", "[Uploads]"), "#1 - General chat", "[Uploads]"},
      {"his areas taken out: the names stay", listLine("NEWS", "News"), listLine("MORE", "More"),
       "#1 - General", "#1 - Uploads"},
  };
  session.doors.runner = &door;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The door of the case before has rewritten both lists, so they are put back before Joe logs
    // on.
    dir.write("QKMDIR.BBS", listLine("GEN", "General"));
    dir.write("QKDIR.BBS", listLine("FILES", "Uploads"));
    door.edit = [&] {
      dir.write("QKMDIR.BBS", c.messageList);
      dir.write("QKDIR.BBS", c.fileList);
    };
    line.clearOutput();
    logOnAsJoe();
    // The stacked 1 answers the door menu without its prompt being shown, so the first "selection:
    // " in the output comes after the door has run.
    command("o;1");
    line.onPrompt("selection: ", "\r"); // after the door, back to the menu
    goodbye();
    EXPECT_EQ(session.takeCall(false), STATUS_OK);
    const std::string out = afterLogon();
    // A position in the output, which hides the runner of the same name above. It divates the menu
    // before the door from the one after it.
    const size_t door = out.find("selection: ");
    ASSERT_NE(door, std::string::npos) << out;
    EXPECT_NE(out.find("FILE SECTION:  #1 - Uploads|MESSAGE BASE:  #1 - General[menu]"),
              std::string::npos)
        << out;
    // Numbered names are set one blank further in. In "#2 - General" the fourth character is "-",
    // so a blank is added; in "[Uploads]" it is "l", so none is.
    auto name = [](const char *n) { return std::string(n[3] == '-' ? " " : "") + n; };
    const std::string after = "FILE SECTION: " + name(c.sectionName) + "|MESSAGE BASE: " +
                              name(c.messageName) + "[menu]";
    // The search starts at the door because, when the areas are taken out, the menu before it
    // holds the very same text.
    EXPECT_NE(out.find(after, door), std::string::npos) << after << "\n" << out;
  }
}

// The output is compared whole, so a change to any prompt, blank or line end on this path shows up
// here. The two blanks after "Last called on" are one from the message and one that begins the
// stored date.
TEST_F(CallSessionTest, AWholeCallFromTheAnswerToTheGoodbye) {
  logOnAsJoe();
  command("v");
  goodbye();
  EXPECT_EQ(session.takeCall(false), STATUS_OK);

  EXPECT_EQ(line.remote, "Test Board\r\n"
                         "\r\nCan your terminal display ANSI graphics? [y/n] n"
                         "Welcome!\r\n"
                         "Your FIRST name: joe\r\n"
                         " and  LAST name: tester\r\n"
                         "Joe Tester? [y/n]: y\r\n"
                         "You have called 2 times.\r\n"
                         "Last called on  6-14-126 at 21:30.\r\n"
                         "Password: ......\r\n"
                         "[menu]\r\n\r\n 60 Minutes left.  Enter command (? for help): v\r\n"
                         "\r\nQK Kivra - 15.01\r\n"
                         "[menu]\r\n\r\n 60 Minutes left.  Enter command (? for help): g\r\n"
                         "DISCONNECT? [Y/n]  y\r\n"
                         "\r\nGoodbye, Joe Tester\r\n"
                         "Call again.\r\n");
  EXPECT_EQ(line.hangUps, 1);
  EXPECT_EQ(counters.calls, 1);
  EXPECT_NE(logText().find("ANSWER 19200  Joe Tester\r\n"), std::string::npos);
  // The last digit of the seconds is left open, so a call of up to nine seconds matches.
  EXPECT_NE(logText().find("DISCONNECT  00:00:0"), std::string::npos);
  // Logoff leaves nothing of the caller behind.
  EXPECT_EQ(session.callerName, "");
  // The next call on the same session depends on this: a leftover stack would answer its first
  // questions.
  EXPECT_FALSE(caller.online);
  EXPECT_TRUE(caller.stack.empty());
  EXPECT_TRUE(caller.stacking);
}

TEST_F(CallSessionTest, AnAnsiCallerGetsColoursAndTheColourFiles) {
  dir.write("QKBYE.CBS", "\x1b[1mCall again.\r\n");
  line.onPrompt("graphics? [y/n] ", "y\r");
  line.onPrompt("Your FIRST name: ", "joe tester\r"); // the last name comes from the stack
  line.onPrompt("? ", "y\r");
  line.onPrompt("Password: ", "secret\r");
  goodbye();
  EXPECT_EQ(session.takeCall(false), STATUS_OK);
  EXPECT_EQ(line.remote.find("LAST name"), std::string::npos);
  // The name is highlighted in light cyan and the green comes back after it, then the colours are
  // reset before the line ends. The goodbye text is the .CBS file's, with its own escape sequence,
  // in place of QKBYE.BBS.
  EXPECT_NE(line.remote.find("Goodbye, \x1b[1;36mJoe Tester\x1b[0;32m\x1b[0m\r\n"
                             "\x1b[1mCall again.\r\n"),
            std::string::npos);
}

TEST_F(CallSessionTest, MenuCommands) {
  struct Case {
    const char *typed;
    std::string reply;             // what follows the command's echo, up to the next menu
    const char *protocol = nullptr; // the answer to the protocol question the command asks
  };
  const Case cases[] = {
      {"a", "||Current Area: "}, // without an area list there is no other to choose
      {"zz", "||Invalid option: Z.  Please select again.|"},
      {"5", "||Invalid option: 5.  Please select again.|"},
      // The file commands know the caller's class: his DN lets him choose a protocol.
      {"d", "||Downloading from \"\"||Select a protocol: ", ""},
      {"un", "|[menu]"}, // nor one to leave
      {"", "|"},
      {"n", "||Display will now run without pause.|"},
      {"n", "|"},                   // and off again, silently
      {"x", "|| 60 Minutes left."}, // expert: no menu file
  };
  logOnAsJoe();
  for (const Case &c : cases) {
    command(c.typed);
    // An empty string is still a reply, a bare Enter; a null pointer means that the command asks
    // for no protocol.
    if (c.protocol)
      line.onPrompt("         : ", std::string(c.protocol) + "\r");
  }
  command("x");
  goodbye();
  EXPECT_EQ(session.takeCall(false), STATUS_OK);
  std::string got = afterLogon();
  // The output is cut after each echo found, so the search moves forward through the call. That
  // keeps the second "n" from matching the first, and lets the empty command match the next bare
  // prompt.
  for (const Case &c : cases) {
    const std::string echo = std::string("for help): ") + c.typed;
    const size_t at = got.find(echo);
    ASSERT_NE(at, std::string::npos) << c.typed << "\n" << got;
    got = got.substr(at + echo.size());
    EXPECT_EQ(got.substr(0, c.reply.size()), c.reply) << c.typed;
  }
}

TEST_F(CallSessionTest, StackedCommandsRunWithoutTheMenuInBetween) {
  dir.write("QKHELP.BBS", "help text\r\n");
  logOnAsJoe();
  command("v;?;g;y");
  line.onPrompt("Press RETURN to continue: ", "\r");
  EXPECT_EQ(session.takeCall(false), STATUS_OK);
  // The pause erases its prompt once answered, with backspace, blank, backspace for each of its 26
  // characters.
  std::string erased;
  for (size_t i = 0; i < std::string("Press RETURN to continue: ").size(); ++i)
    erased += "\b \b";
  // The menu file appears once, before the stacked line. The pause after the help text does not
  // use up the stack: it waits for its own Enter, and "g" and "y" are still there to leave and to
  // answer the DISCONNECT question, which is therefore not shown.
  EXPECT_EQ(afterLogon(), "|[menu]|| 60 Minutes left.  Enter command (? for help): v;?;g;y|"
                          "|QK Kivra - 15.01|help text|Press RETURN to continue: " +
                              erased + "|Goodbye, Joe Tester|Call again.|");
}

TEST_F(CallSessionTest, CallsThatEndEarly) {
  struct Case {
    const char *name;
    std::vector<std::pair<std::string, std::string>> replies;
    // Counted from the start of the case; -1 leaves the carrier up.
    int64_t carrierDropsAtMs;
    int status;
    std::string lastWords; // the end of what the caller received
    std::string logged;
    int calls;
  };
  const Case cases[] = {
      {"carrier lost at the prompt",
       {},
       30000,
       STATUS_CARRIER_LOST,
       "Enter command (? for help): ",
       "  ; CARRIER LOSS\r\n",
       1},
      {"nothing typed for ten minutes",
       {},
       -1,
       STATUS_TIMEOUT,
       "\r\nTimeout...disconnecting...\r\n",
       "  ; TIMEOUT\r\n",
       1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    line.clearOutput();
    // The channel wants a time on the clock, and the clock runs on from case to case, so the
    // offset is added to the present time.
    line.carrierDropsAtMs = c.carrierDropsAtMs < 0 ? -1 : clock.nowMs() + c.carrierDropsAtMs;
    counters = {};
    // No command follows the logon, so the session waits at its first menu prompt until the
    // carrier or the inactivity limit ends the call. The caller was logged on by then, so the call
    // counts.
    logOnAsJoe();
    EXPECT_EQ(session.takeCall(false), c.status);
    const std::string &got = line.remote;
    // Without this check a shorter output would make the unsigned subtraction below wrap around.
    ASSERT_GE(got.size(), c.lastWords.size());
    EXPECT_EQ(got.substr(got.size() - c.lastWords.size()), c.lastWords);
    EXPECT_NE(logText().find(c.logged), std::string::npos);
    EXPECT_EQ(counters.calls, c.calls);
    line.carrierDropsAtMs = -1;
  }
}

TEST_F(CallSessionTest, ANameNeverConfirmedThrowsTheCallerOff) {
  line.onPrompt("graphics? [y/n] ", "n\r");
  // Three refusals use up his tries. Since no name was confirmed, the log gets no ANSWER line and
  // the call is not counted.
  for (int round = 0; round < 3; ++round) {
    line.onPrompt("Your FIRST name: ", "joe\r");
    line.onPrompt("LAST name: ", "tester\r");
    line.onPrompt("[y/n]: ", "n\r");
  }
  EXPECT_EQ(session.takeCall(false), STATUS_TWIT);
  // Twelve characters are CR, LF and the ten letters of DISCONNECT: nothing may follow them, not
  // even a line end.
  EXPECT_EQ(line.remote.substr(line.remote.size() - 12), "\r\nDISCONNECT");
  EXPECT_NE(logText().find("  ; TWIT\r\n"), std::string::npos);
  EXPECT_EQ(logText().find("ANSWER"), std::string::npos);
  EXPECT_EQ(counters.calls, 0);
  EXPECT_EQ(line.hangUps, 2); // thrown off, then the logoff's own
}

TEST_F(CallSessionTest, AMailSystemCallingInIsCountedAndNotAskedForAName) {
  // The answer to the graphics question comes before any name is asked for, and here it marks the
  // caller as a mail system. The test sets no carrier drop; STATUS_CARRIER_LOST is how the session
  // reports such a call.
  line.onPrompt("graphics? [y/n] ", "cqcq\r");
  EXPECT_EQ(session.takeCall(false), STATUS_CARRIER_LOST);
  EXPECT_EQ(counters.mailRuns, 1);
  EXPECT_EQ(line.remote.find("FIRST name"), std::string::npos);
}

TEST_F(CallSessionTest, ALocalLogonIsShownOnTheScreenOnly) {
  // The scripted replies now come from the local keyboard, since a local logon does not read the
  // line. The log accordingly says "Local" where the connect speed would stand.
  line.replyLocally = true;
  logOnAsJoe();
  goodbye();
  EXPECT_EQ(session.takeCall(true), STATUS_OK);
  EXPECT_EQ(line.remote, "");
  EXPECT_NE(line.local.find("Goodbye, Joe Tester"), std::string::npos);
  EXPECT_NE(logText().find("ANSWER Local  Joe Tester"), std::string::npos);
}

} // namespace
} // namespace host
