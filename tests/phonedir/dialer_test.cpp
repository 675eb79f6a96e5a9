// The dialer on the virtual clock against a scripted modem: the dial command and its indicator
// texts, the single call's polling rounds and results, redial's countdown, circular dialing's
// cancel and stop rules, the disconnect bookkeeping and the manual log entry.
#include <gtest/gtest.h>

#include <functional>

#include "tests/phonedir/dialer_fixture.h"

namespace {

using phonedir::CallResult;
using phonedir::CircularResult;
using platform::KeyCode;
namespace field = phonedir::field;

const KeyCode kEsc = KeyCode::plain(27);

using DialerTest = DialerFixture;

TEST_F(DialerTest, DialCommandCarriesTheIndicatorTexts) {
  settings.PF = "9,";
  settings.Pplus = "#70";
  settings.Pstar = "*";
  settings.Pbang = "!!";
  settings.PO = "|~";
  struct Case {
    std::string number, command;
  } cases[] = {
      {"555-1212", "ATDT555-1212|~"},
      {"-555-1212+", "ATDT9,555-1212#70|~"},
      // Two of each at most; the trailing ones are taken from the end.
      {"--*12!+", "ATDT9,9,*12#70!!|~"},
      {"-+-1", "ATDT9,#70-1|~"},
      // A telnet system for the built-in modem is just a number with no indicators.
      {"127.0.0.1:2323", "ATDT127.0.0.1:2323|~"},
      {"", "ATDT|~"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(dialer.buildDialCommand(c.number), c.command) << c.number;
  settings.PF = std::string(30, '9');
  settings.Pplus = std::string(30, '8');
  EXPECT_EQ(dialer.buildDialCommand("-12+"),
            ("ATDT" + settings.PF + "12" + settings.Pplus).substr(0, 59));
  EXPECT_EQ(dialer.call.dialCommand.size(), 59u);
}

TEST_F(DialerTest, SingleCallConnectsRecordsAndClosesOut) {
  clock.setWallTime({2026, 11, 3, 21, 40, 0, 0});
  addEntries({{"Other", "1"}, {"Night Owl BBS", "555-0101"}});
  dialer.directory.page[1].setBaud(9600);
  dialer.directory.page[1].setByte(field::kVt100, 'T');
  dialer.directory.writePage();
  modemSide.answers = {{3000, "CONNECT 2400"}};

  EXPECT_EQ(dialer.dialEntry(1), CallResult::Connected);
  ASSERT_EQ(modemSide.dials().size(), 1u);
  EXPECT_EQ(modemSide.dials()[0].text, "ATDT555-0101");
  EXPECT_EQ(port.portBps, 2400); // the entry's 9600, then CONNECT 2400
  EXPECT_TRUE(status.state.vt100); // the entry's VT-100 choice
  EXPECT_TRUE(dialer.call.active);
  EXPECT_EQ(dialer.call.name, "Night Owl BBS");
  EXPECT_NE(logText().find("CONNECT 2400 Night Owl BBS"), std::string::npos);

  dialer.directory.readPage(0);
  const phonedir::PhoneEntry &e = dialer.directory.page[1];
  EXPECT_EQ(e.calls(), 1);
  EXPECT_EQ(e.text(field::kDate), "11-03-26");
  EXPECT_EQ(e.text(field::kTime), "21:40");

  clock.advance(65000);
  dialer.endConnection();
  dialer.endConnection(); // once only
  dialer.directory.readPage(0);
  EXPECT_EQ(dialer.directory.page[1].elapsed(), 65u);
  EXPECT_NE(logText().find("DISCONNECT  00:01:05\r\n"), std::string::npos);
  EXPECT_EQ(logText().find("DISCONNECT", logText().find("DISCONNECT") + 1), std::string::npos);
  EXPECT_FALSE(status.state.connected);
}

TEST_F(DialerTest, SingleCallResults) {
  struct Case {
    std::vector<ScriptedModem::Answer> answer;
    CallResult result;
    int64_t afterDialMs; // from the dial's CR to the end of the call
  } cases[] = {
      // The answer arrives 1 s after the dial; the round after reads the CR that opens it as
      // an empty line, the next round the text itself; then the 2-second pause.
      {{{1000, "BUSY"}}, CallResult::Busy, 1080 + 2000},
      {{{1000, "3"}}, CallResult::Busy, 1080 + 2000},
      {{{1000, "NO ANSWER"}}, CallResult::Failed, 1080 + 2000},
      // RINGING never ends the wait: all of CT's 72 s of rounds (60 s x 20 x 60 ms) pass.
      {{{500, "RINGING"}}, CallResult::Failed, 72000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.answer[0].text);
    modemSide.answers.assign(c.answer.begin(), c.answer.end());
    modemSide.commands.clear();
    dialer.buildDialCommand("555");
    EXPECT_EQ(dialer.dialOnce(), c.result);
    ASSERT_EQ(modemSide.dials().size(), 1u);
    // The result reader's few 1 ms looks for a first byte come on top of the rounds.
    EXPECT_NEAR(double(clock.nowMs() - modemSide.dials()[0].atMs), double(c.afterDialMs), 20);
  }
}

TEST_F(DialerTest, RingingThenConnect) {
  modemSide.answers = {{500, "RING"}};
  modemSide.due.emplace(20000, "\r\nRINGING\r\n\r\nCONNECT\r\n");
  dialer.buildDialCommand("555");
  EXPECT_EQ(dialer.dialOnce(), CallResult::Connected);
  EXPECT_EQ(dialer.call.name, ""); // a bare dial command: nothing of an entry
}

TEST_F(DialerTest, CarrierTimeoutBelowFortyCountsAsForty) {
  // Twenty 60 ms rounds per second of CT: 40 s give 48 s of rounds, 41 s give 49.2 s.
  struct Case {
    int ct;
    int64_t ms;
  } cases[] = {{10, 48000}, {39, 48000}, {40, 48000}, {41, 49200}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.ct);
    settings.CT = int16_t(c.ct);
    modemSide.commands.clear();
    dialer.buildDialCommand("555");
    EXPECT_EQ(dialer.dialOnce(), CallResult::Failed);
    EXPECT_EQ(clock.nowMs() - modemSide.dials().at(0).atMs, c.ms);
  }
}

TEST_F(DialerTest, EscAbandonsTheDial) {
  dialer.buildDialCommand("555");
  keyAt(5000, kEsc);
  EXPECT_EQ(dialer.dialOnce(), CallResult::Failed);
  EXPECT_LT(clock.nowMs(), 5100);
  services.serviceAll(); // the line takes what is queued
  EXPECT_EQ(modemSide.commands.back().text, "A");
}

TEST_F(DialerTest, RedialRoundWithoutResultLasts147Seconds) {
  settings.RT = 90;
  settings.CT = 60;
  dialer.buildDialCommand("555");
  const int64_t sendMs = 30 * int64_t(dialer.call.dialCommand.size());
  bool sawCarrierWait = false, saw90 = false, saw91 = false;
  timed.at(sendMs + 57000, [&] { sawCarrierWait = !screenShows("Countdown"); });
  timed.at(sendMs + 58500, [&] { saw90 = screenShows(" Countdown: 90 seconds."); });
  timed.at(sendMs + 57500, [&] { saw91 = screenShows("Countdown: 91"); });
  keyAt(sendMs + 147000 + sendMs + 2000, kEsc); // during the second round
  EXPECT_FALSE(dialer.redial());
  auto dials = modemSide.dials();
  ASSERT_EQ(dials.size(), 2u);
  EXPECT_EQ(dials[1].atMs - dials[0].atMs, 147000 + sendMs);
  EXPECT_TRUE(sawCarrierWait);
  EXPECT_TRUE(saw90);
  EXPECT_FALSE(saw91);
  EXPECT_EQ(modemSide.commands.back().text, "A"); // Esc: the dial abandoned
}

TEST_F(DialerTest, RedialBusyRestartsTheCountdownAndNextDialsAtOnce) {
  settings.RT = 90;
  settings.CT = 60;
  dialer.buildDialCommand("555");
  const int64_t sendMs = 30 * int64_t(dialer.call.dialCommand.size());
  modemSide.answers = {{5000, "BUSY"}, {0, ""}};
  bool countdownFrom90 = false;
  // BUSY at 5 s, the 4-second pause, then the countdown from RT.
  timed.at(sendMs + 9500, [&] { countdownFrom90 = screenShows(" Countdown: 90 seconds."); });
  keyAt(sendMs + 9600, KeyCode::plain('n'));
  keyAt(sendMs + 9600 + sendMs + 1000, kEsc);
  EXPECT_FALSE(dialer.redial());
  EXPECT_TRUE(countdownFrom90);
  auto dials = modemSide.dials();
  ASSERT_EQ(dials.size(), 2u);
  EXPECT_EQ(dials[1].atMs, sendMs + 9600 + sendMs); // right after N
}

TEST_F(DialerTest, RedialConnectsAndRecordsTheEntry) {
  addEntries({{"Target", "555"}});
  // With a script the banner does not wait for a key: the terminal starts the script instead.
  dialer.directory.page[0].setText(field::kScript, "LOGON.SCR");
  dialer.directory.writePage();
  modemSide.answers = {{0, "NO CARRIER"}, {2000, "CONNECT 9600"}};
  settings.RT = 10;
  dialer.call = {};
  dialer.directory.callEntry.reset();
  // A first call from the directory that ended busy leaves its command and entry behind.
  modemSide.answers.push_front({0, "BUSY"});
  EXPECT_EQ(dialer.dialEntry(0), CallResult::Busy);
  dialer.directory.close();
  EXPECT_TRUE(dialer.redial());
  EXPECT_EQ(dialer.call.script, "LOGON.SCR");
  EXPECT_EQ(modemSide.dials().size(), 3u);
  EXPECT_TRUE(screenShows("CONNECT with Target"));
  ASSERT_TRUE(dialer.directory.open(false));
  dialer.directory.readPage(0);
  EXPECT_EQ(dialer.directory.page[0].calls(), 1);
}

TEST_F(DialerTest, NothingToRedialDoesNothing) {
  EXPECT_FALSE(dialer.hasDialCommand());
  int64_t before = clock.nowMs();
  EXPECT_FALSE(dialer.redial());
  EXPECT_TRUE(modemSide.commands.empty());
  EXPECT_EQ(clock.nowMs(), before);
}

TEST_F(DialerTest, DialingOverALiveCallAsksToHangUpFirst) {
  // Each way of dialing, with the call kept (N) and then hung up (Y).
  struct Case {
    const char *name;
    std::function<void(bool dials)> dial; // dials: Esc ends the dialing window later
  } cases[] = {
      {"directory entry", [&](bool) { dialer.dialEntry(1); }},
      {"manual number",
       [&](bool) {
         dialer.dialManual("555-0199");
       }},
      {"redial",
       [&](bool dials) {
         if (dials)
           keyAt(clock.nowMs() + 20000, kEsc);
         dialer.redial();
       }},
      {"circular dialing",
       [&](bool dials) {
         if (dials)
           keyAt(clock.nowMs() + 20000, kEsc);
         dialer.circularDial();
       }},
  };
  addEntries({{"On Line", "555-0101"}, {"Next", "555-0102"}});
  dialer.directory.toggleMark(2);
  dialer.directory.readPage(0);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    modemSide.carrier = false;
    modemSide.answers = {{1000, "CONNECT 2400"}};
    ASSERT_EQ(dialer.dialEntry(0), CallResult::Connected);
    ASSERT_TRUE(port.carrierPresent());
    modemSide.commands.clear();

    console.pushText("n");
    c.dial(false);
    EXPECT_TRUE(modemSide.commands.empty()) << modemSide.commands[0].text;
    EXPECT_TRUE(dialer.call.active);
    EXPECT_TRUE(status.state.connected);
    EXPECT_EQ(dialer.call.name, "On Line");
    EXPECT_EQ(logText().find("DISCONNECT"), std::string::npos);

    modemSide.answers = {{1000, "BUSY"}, {1000, "BUSY"}};
    console.pushText("y");
    c.dial(true);
    ASSERT_FALSE(modemSide.commands.empty());
    EXPECT_NE(modemSide.commands[0].text.find("ATH"), std::string::npos)
        << modemSide.commands[0].text;
    EXPECT_FALSE(modemSide.dials().empty());
    EXPECT_FALSE(dialer.call.active);
    EXPECT_NE(logText().find("DISCONNECT"), std::string::npos);
    dialer.directory.open(false);
    dialer.directory.readPage(0);
    dir.write("QK.LOG", "");
  }
}

TEST_F(DialerTest, CircularDialingEndsConnectedToTheOneThatAnswers) {
  settings.CT = 40;
  addEntries({{"Refuses", "1"}, {"Not marked", "2"}, {"Voice", "3"}, {"Answers", "4"}}, true);
  dialer.directory.toggleMark(2);
  dialer.directory.readPage(0);
  dialer.directory.page[3].setText(field::kScript, "LOGON.SCR"); // no key wait at the banner
  dialer.directory.writePage();
  dialer.directory.close();
  modemSide.answers = {{1000, "BUSY"}, {1000, "VOICE"}, {1000, "CONNECT 2400"}};
  EXPECT_EQ(dialer.circularDial(), CircularResult::Connected);

  auto dials = modemSide.dials();
  ASSERT_EQ(dials.size(), 3u);
  EXPECT_EQ(dials[0].text, "ATDT1");
  EXPECT_EQ(dials[1].text, "ATDT3");
  EXPECT_EQ(dials[2].text, "ATDT4");
  EXPECT_EQ(dialer.call.name, "Answers");
  EXPECT_TRUE(dialer.call.active);
  EXPECT_FALSE(dialer.directory.isOpen());
  ASSERT_TRUE(dialer.directory.open(false));
  dialer.directory.readPage(0);
  const auto &pg = dialer.directory.page;
  EXPECT_EQ(pg[0].mark(), phonedir::kMarked);   // busy: still in the run
  EXPECT_EQ(pg[2].mark(), phonedir::kUnmarked); // VOICE cancelled it for good
  EXPECT_EQ(pg[3].mark(), phonedir::kUnmarked);
  EXPECT_EQ(pg[3].calls(), 1);
  EXPECT_EQ(pg[0].calls(), 0);
}

TEST_F(DialerTest, CircularDialingPassesAgainAndStopsOnNoDialTone) {
  settings.CT = 40;
  addEntries({{"A", "1"}, {"B", "2"}}, true);
  modemSide.answers = {{0, "NO ANSWER"}, {0, "ERROR"}, {0, "NO ANSWER"}, {0, "NO DIAL TONE"}};
  // The first pass starts at the highlighted entry 2; entry 1 is met on the second pass, where
  // ERROR cancels it, so the third pass calls entry 2 alone.
  EXPECT_EQ(dialer.circularDial(2), CircularResult::NotConnected);
  auto dials = modemSide.dials();
  ASSERT_EQ(dials.size(), 4u);
  EXPECT_EQ(dials[0].text, "ATDT2");
  EXPECT_EQ(dials[1].text, "ATDT1");
  EXPECT_EQ(dials[2].text, "ATDT2");
  EXPECT_EQ(dials[3].text, "ATDT2");
  ASSERT_TRUE(dialer.directory.open(false));
  dialer.directory.readPage(0);
  EXPECT_EQ(dialer.directory.page[0].mark(), phonedir::kUnmarked);
  // NO ANSWER offers Next/Repeat for 5 seconds before going on.
  EXPECT_GE(dials[1].atMs - dials[0].atMs, 5000);
}

TEST_F(DialerTest, CircularDialingKeys) {
  settings.CT = 40;
  addEntries({{"A", "1"}, {"B", "2"}}, true);
  // C cancels A for the run; on B, R selects repeat so BUSY dials B again; Esc ends it all.
  keyAt(3000, KeyCode::plain('c'));
  keyAt(8000, KeyCode::plain('r'));
  modemSide.answers = {{0, ""}, {10000, "BUSY"}, {0, ""}};
  keyAt(30000, kEsc);
  EXPECT_EQ(dialer.circularDial(), CircularResult::NotConnected);
  auto dials = modemSide.dials();
  ASSERT_EQ(dials.size(), 3u);
  EXPECT_EQ(dials[0].text, "ATDT1");
  EXPECT_EQ(dials[1].text, "ATDT2");
  EXPECT_EQ(dials[2].text, "ATDT2");
  ASSERT_TRUE(dialer.directory.open(false));
  dialer.directory.readPage(0);
  EXPECT_EQ(dialer.directory.page[0].mark(), phonedir::kUnmarked);
  EXPECT_EQ(dialer.directory.page[1].mark(), phonedir::kMarked);
}

TEST_F(DialerTest, CircularDialingWithNothingMarked) {
  addEntries({{"A", "1"}});
  EXPECT_EQ(dialer.circularDial(), CircularResult::NothingMarked);
  EXPECT_TRUE(modemSide.dials().empty());

  // The only mark on the entry of a call that ended unnoticed goes when the call is closed
  // out: then nothing is marked either.
  dialer.directory.toggleMark(1);
  modemSide.answers = {{1000, "CONNECT 2400"}};
  ASSERT_EQ(dialer.dialEntry(0), CallResult::Connected);
  modemSide.carrier = false;
  modemSide.commands.clear();
  EXPECT_EQ(dialer.circularDial(), CircularResult::NothingMarked);
  EXPECT_TRUE(modemSide.dials().empty());
  EXPECT_FALSE(dialer.call.active);
}

TEST_F(DialerTest, ManualLogEntry) {
  console.pushText("Called the sysop\nabout the files\n\n");
  dialer.manualLogEntry();
  std::string text = logText();
  EXPECT_NE(text.find(" ; Called the sysop\r\n"), std::string::npos);
  EXPECT_NE(text.find(" ; about the files\r\n"), std::string::npos);
  EXPECT_EQ(windows.depth(), 0);

  settings.LG = "FALSE";
  console.pushText("x");
  dialer.manualLogEntry();
  EXPECT_TRUE(console.pendingKeys() == 0);
  EXPECT_EQ(logText(), text);
}

} // namespace
