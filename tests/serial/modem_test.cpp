// The modem layer on a fake line and the virtual clock: the pacing of modem strings, result
// classification and what each result does to the port, the hang-up, the hook and the log line.
#include <gtest/gtest.h>

#include <ostream>

#include <fstream>
#include <sstream>

#include "core/activity_log.h"
#include "serial/modem.h"
#include "tests/core/temp_dir.h"
#include "tests/serial/port_fixture.h"

namespace {

class ModemTest : public PortFixture {
protected:
  TempDir logDir;
  // Built before the constructor body sets LO, so the log has to take its directory from the
  // settings later, not when it is constructed.
  core::ActivityLog log{settings, services, nullptr};
  serial::Modem modem{services, settings, port, &status, &log};

  ModemTest() {
    settings.LO = logDir.path();
    modem.screen = &screen;
  }
  ~ModemTest() override {
    // Runs before the members are destroyed, so the log is closed while logDir still exists.
    log.close();
  }
  std::string shownAt(int column, int row, size_t width) {
    // Columns count from 1 on the screen but from 0 in the row's text.
    return screen.grid.rowText(row).substr(column - 1, width);
  }
};

TEST_F(ModemTest, SendCommandPacesCharactersAndPausesForTilde) {
  for (bool host : {false, true}) {
    SCOPED_TRACE(host ? "host mode" : "terminal");
    openPort();
    state.mode = host ? core::ProgramMode::Host : core::ProgramMode::Terminal;
    int64_t start = clock.nowMs();
    remoteSends("\r\nOK\r\n"); // what a modem answers; outside host mode it is dropped
    modem.sendCommand("~+++~ATH|");
    std::vector<std::pair<char, int64_t>> sent;
    for (const WrittenByte &w : pair.written(0))
      sent.emplace_back(char(w.byte), w.atMs - start);
    // 30 ms before each character; each "~" adds TL (1000) ms once the queue is empty.
    std::vector<std::pair<char, int64_t>> expected{
        {'+', 1060}, {'+', 1090}, {'+', 1120}, {'A', 2180}, {'T', 2210}, {'H', 2240}, {'\r', 2270}};
    EXPECT_EQ(sent, expected);
    // The last character goes out at 2270 in both modes. Outside host mode the call takes another
    // 600 ms and the six bytes of the answer are gone when it returns; in host mode it returns at
    // once and leaves them in the ring for the caller.
    EXPECT_EQ(clock.nowMs() - start, host ? 2270 : 2870);
    EXPECT_EQ(port.rxCount(), host ? 6 : 0);
    port.purgeInput();
  }
}

TEST_F(ModemTest, InitialisationStringReachesTheLineExactly) {
  openPort();
  modem.sendCommand(settings.MI);
  EXPECT_EQ(remoteReceives(), "AT V1 Q0 E0 X1 S0=0 S2=43\r");
  // An empty string writes nothing, not even a carriage return.
  modem.sendCommand("");
  EXPECT_EQ(remoteReceives(), "");
}

// The two speeds at the end are separate: portAfter is what the line itself runs at, connectAfter
// the speed of the connection the modem reported. They differ with a fixed rate or with error
// correction.
struct ResultCase {
  const char *name;
  std::string input;
  long portBps;
  const char *fixedRate; // FD
  bool hostMode;
  int code;
  long portAfter;
  long connectAfter;
  std::string shown; // at column 5, row 7
};

// Named in test listings instead of as a byte dump.
void PrintTo(const ResultCase &c, std::ostream *os) { *os << c.name; }

class WaitResultTest : public ModemTest, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(WaitResultTest, Classifies) {
  const ResultCase &c = GetParam();
  settings.FD = c.fixedRate;
  openPort(c.portBps);
  state.mode = c.hostMode ? core::ProgramMode::Host : core::ProgramMode::Terminal;
  remoteSends(c.input);
  EXPECT_EQ(modem.waitResult(5, 7), c.code);
  EXPECT_EQ(port.portBps, c.portAfter);
  EXPECT_EQ(port.connectBps, c.connectAfter);
  EXPECT_EQ(pair.control(0).speed, c.portAfter);
  std::string expected = c.shown;
  // Padded with blanks so that stray text after the result, or any text where none is expected,
  // fails the comparison.
  expected.resize(20, ' ');
  EXPECT_EQ(shownAt(5, 7, 20), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Results, WaitResultTest,
    ::testing::Values(
        ResultCase{"verbal_ok", "OK\r", 2400, "FALSE", false, 0, 2400, 2400, ""},
        ResultCase{"numeric_ok", "0\r", 2400, "FALSE", false, 0, 2400, 2400, ""},
        ResultCase{"line_feed_skipped", "\nOK\r", 2400, "FALSE", false, 0, 2400, 2400, ""},
        ResultCase{"empty_line", "\r", 2400, "FALSE", false, 98, 2400, 2400, ""},
        ResultCase{"nothing", "", 2400, "FALSE", false, 99, 2400, 2400, ""},
        ResultCase{"ring", "RING\r", 2400, "FALSE", false, 2, 2400, 2400, "RING"},
        ResultCase{"connect_lowers_port", "CONNECT 2400\r", 9600, "FALSE", false, 10, 2400, 2400,
                   "CONNECT 2400"},
        ResultCase{"fixed_dte_rate", "CONNECT 2400\r", 9600, "TRUE", false, 10, 9600, 2400,
                   "CONNECT 2400"},
        ResultCase{"bare_connect_takes_port_speed", "CONNECT\r", 2400, "FALSE", false, 1, 2400,
                   2400, "CONNECT 2400"},
        ResultCase{"error_corrected", "CONNECT 9600/ARQ\r", 19200, "FALSE", false, 17, 19200, 9600,
                   "CONNECT 9600/ECC"},
        ResultCase{"host_mode_follows_modem", "CONNECT 2400\r", 19200, "FALSE", true, 10, 2400,
                   2400, "CONNECT 2400"},
        ResultCase{"unknown", "BUSY 2\r", 2400, "FALSE", false, 99, 2400, 2400, "BUSY 2 ??"},
        ResultCase{"dial_echo", "ATDT5551212\r", 2400, "FALSE", false, 99, 2400, 2400, ""},
        ResultCase{"no_line_end", "OK", 2400, "FALSE", false, 0, 2400, 2400, ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ModemTest, StatusShowsTheConnectionSpeedWhenTheRateIsFixed) {
  settings.FD = "TRUE";
  openPort(9600);
  remoteSends("CONNECT 2400\r");
  EXPECT_EQ(modem.waitResult(0, 0), 10);
  // The speed is right-aligned in five places and comes from the connection, while the line below
  // is still at 9600.
  EXPECT_EQ(status.state.speedText, " 2400");
  EXPECT_EQ(pair.control(0).speed, 9600);
}

TEST_F(ModemTest, AlternativesSplitAtCommaBackslashAndBar) {
  // The doubled backslash is a single one in the string, so the entry holds four alternatives: 7,
  // BUSY, LINE BUSY and ENGAGED. A match needs the whole alternative in the same case, so ENGAGE,
  // ENGAGEDX and busy fail.
  const std::string entry = "7,BUSY\\LINE BUSY|ENGAGED";
  struct {
    const char *line;
    bool matches;
  } cases[] = {{"7", true},       {"BUSY", true},        {"LINE BUSY", true},
               {"ENGAGED", true}, {"BUSY\\LINE", false}, {"ENGAGE", false},
               {"7,BUSY", false}, {"busy", false},       {"ENGAGEDX", false}};
  for (const auto &c : cases)
    EXPECT_EQ(serial::Modem::matchesEntry(entry, c.line), c.matches) << c.line;
  // Empty alternatives (doubled or trailing separators, an empty entry) match nothing.
  for (const char *empty : {"", ",,", "BUSY,", "|"})
    EXPECT_FALSE(serial::Modem::matchesEntry(empty, "")) << empty;
  EXPECT_TRUE(serial::Modem::matchesEntry("BUSY,", "BUSY"));

  // The index of the matching entry is the code returned, so ENGAGED, the last alternative of
  // entry 7, gives 7.
  settings.RC[7] = entry;
  openPort();
  remoteSends("ENGAGED\r");
  EXPECT_EQ(modem.waitResult(0, 0), 7);
}

TEST_F(ModemTest, LongLineIsCutAtFortyCharacters) {
  openPort();
  // 60 characters make a line of 40 and one of 20: the cut ends the first line but discards
  // nothing, so a second call reads the remainder.
  remoteSends(std::string(60, 'Z') + "\r");
  EXPECT_EQ(modem.waitResult(0, 0), 99);
  EXPECT_EQ(modem.lastLine, std::string(40, 'Z'));
  EXPECT_EQ(modem.waitResult(0, 0), 99) << "the rest is the next line";
  EXPECT_EQ(modem.lastLine, std::string(20, 'Z'));
}

TEST_F(ModemTest, ErrorNoDialToneAndVoiceSoundTheAlarmAndWait) {
  for (const char *result : {"ERROR", "NO DIAL TONE", "VOICE", "BUSY"}) {
    SCOPED_TRACE(result);
    openPort();
    // BUSY is the counter-example: it is shown like the others but must return in under 4000 ms.
    bool alarmed = std::string(result) != "BUSY";
    remoteSends(std::string(result) + "\r");
    int64_t start = clock.nowMs();
    modem.waitResult(5, 7);
    EXPECT_EQ(clock.nowMs() - start >= 4000, alarmed);
    EXPECT_EQ(shownAt(5, 7, std::string(result).size()), result);
  }
}

// What waits in the ring when the hang-up begins: nothing; "Goodbye" that the line refused a
// moment ago but has room for now; or "Goodbye" on a line whose remote reads nothing.
enum class Backlog { None, Waiting, Stuck };

// The strings remoteGets and lineEvents together tell how the call was ended: by the hang-up
// string, by dropping DTR, or by neither waiting for nor sending what was queued.
struct HangUpCase {
  const char *name;
  const char *hu;
  bool builtInModem;
  bool hostMode;
  Backlog backlog;
  std::string remoteGets;
  std::vector<std::string> lineEvents; // after opening
};

// Named in test listings instead of as a byte dump.
void PrintTo(const HangUpCase &c, std::ostream *os) { *os << c.name; }

class HangUpTest : public ModemTest, public ::testing::WithParamInterface<HangUpCase> {};

TEST_P(HangUpTest, HangsUpThenInitialises) {
  const HangUpCase &c = GetParam();
  settings.HU = c.hu;
  pair.modem = c.builtInModem;
  pair.paced = !c.builtInModem;
  state.mode = c.hostMode ? core::ProgramMode::Host : core::ProgramMode::Terminal;
  openPort();
  if (c.backlog != Backlog::None) {
    // With no room at the remote end, "Goodbye" cannot leave the ring. Waiting then opens the line
    // again without servicing the port, so the text is still queued when the hang-up starts.
    pair.setCapacity(1, 0);
    port.sendText("Goodbye");
    if (c.backlog == Backlog::Waiting)
      pair.setCapacity(1, 1 << 20);
  }
  // Opening the port leaves events of its own; only those after this point belong to the hang-up.
  size_t before = pair.control(0).events.size();
  bool disconnected = false;
  modem.onHangUp = [&] { disconnected = true; };
  // Switched on first, so that finding it off afterwards shows that the hang-up did it.
  port.setXonXoff(true);
  modem.hangUp();
  // Makes room for the Stuck cases, so that what hangUp left queued can be read. They get kInit
  // alone, which shows that "Goodbye" was discarded and not merely delayed.
  pair.setCapacity(1, 1 << 20);
  EXPECT_EQ(remoteReceives(), c.remoteGets);
  EXPECT_TRUE(disconnected);
  EXPECT_FALSE(port.xonXoffEnabled);
  std::vector<std::string> events = pair.control(0).events;
  EXPECT_EQ(std::vector<std::string>(events.begin() + before, events.end()), c.lineEvents);
}

const std::string kInit = "AT V1 Q0 E0 X1 S0=0 S2=43\r";
const std::vector<std::string> kDtrDropped{"dtr 0", "rts 0", "dtr 1", "rts 1"};

// A device is hung up by its string, after the queue has drained, and its DTR is not touched. DTR
// is dropped instead when there is no string or the line takes nothing. The built-in modem is hung
// up by DTR in each case here, and its queue is discarded, except that host mode first lets a
// goodbye out if the remote has room for it. The set-up string follows in each row.
INSTANTIATE_TEST_SUITE_P(
    HangUp, HangUpTest,
    ::testing::Values(
        HangUpCase{"device, hang-up string", "~+++~ATH|", false, false, Backlog::None,
                   "+++ATH\r" + kInit, {}},
        HangUpCase{"device, no hang-up string", "", false, false, Backlog::None, kInit,
                   kDtrDropped},
        HangUpCase{"device, queue drained first", "~+++~ATH|", false, false, Backlog::Waiting,
                   "Goodbye+++ATH\r" + kInit, {}},
        HangUpCase{"device taking nothing, DTR", "~+++~ATH|", false, false, Backlog::Stuck, kInit,
                   kDtrDropped},
        HangUpCase{"built-in modem, queue dropped", "~+++~ATH|", true, false, Backlog::Waiting,
                   kInit, kDtrDropped},
        HangUpCase{"built-in modem, remote reading nothing", "~+++~ATH|", true, false,
                   Backlog::Stuck, kInit, kDtrDropped},
        HangUpCase{"host mode, goodbye sent first", "~+++~ATH|", true, true, Backlog::Waiting,
                   "Goodbye" + kInit, kDtrDropped},
        HangUpCase{"host mode, caller reading nothing", "~+++~ATH|", true, true, Backlog::Stuck,
                   kInit, kDtrDropped}));

TEST_F(ModemTest, HookGoesOffAndBackOnlyWhenTakenOffHere) {
  openPort();
  modem.setHook(false);
  EXPECT_EQ(remoteReceives(), "") << "never taken off hook: nothing to put back";
  int64_t start = clock.nowMs();
  modem.setHook(true);
  std::vector<WrittenByte> w = pair.written(0);
  ASSERT_FALSE(w.empty());
  EXPECT_EQ(w.front().atMs - start, 530); // 500 ms, then 30 ms before the first character
  EXPECT_EQ(remoteReceives(), "ATH1\r");
  EXPECT_TRUE(modem.offHook);
  modem.setHook(false);
  EXPECT_EQ(remoteReceives(), "ATH0\r");
  EXPECT_FALSE(modem.offHook);

  // In cable mode even taking the line off hook sends nothing.
  modem.cableMode = true;
  modem.setHook(true);
  EXPECT_EQ(remoteReceives(), "");
}

TEST_F(ModemTest, ConnectedLogsTheCallAndShowsTheParty) {
  settings.LG = "TRUE";
  openPort(2400);
  // Not zero, so that the check below proves the counter starts afresh with the connection.
  port.bytesSent = 77;
  modem.connected("Mystic Board", " (extra)");
  EXPECT_TRUE(status.state.connected);
  // The name is padded to 32 characters, here 12 + 20, and goes into the log in that form too,
  // ahead of the extra text.
  EXPECT_EQ(status.state.partyName, "Mystic Board" + std::string(20, ' '));
  EXPECT_EQ(port.bytesSent, 0u);
  // Closed before reading, so that the entry is in the file and not still in a buffer.
  log.close();
  std::ifstream in(logDir.file("QK.LOG"));
  std::stringstream text;
  text << in.rdbuf();
  std::string expected = "CONNECT 2400 Mystic Board" + std::string(20, ' ') + " (extra)\r\n";
  EXPECT_NE(text.str().find(expected), std::string::npos) << text.str();
}

} // namespace
