// ASCII transmit on a fake line and the virtual clock: the line-end and pacing rules, the bytes
// the remote receives, the waits for the pacing character and the delays, the remote's XOFF, and
// Esc in a wait on queued bytes; XON/XOFF is given back whichever way the transfer ends.
#include "tests/setup/utilities_fixture.h"

namespace setup_test {
namespace {

TEST(AsciiRulesTest, LineEndAndPacingCharacter) {
  struct End {
    const char *el;
    bool host;
    const char *end;
  } ends[] = {
      {"CR", false, "\r"}, {"LF", false, "\n"},   {"CRLF", false, "\r\n"}, {"lfcr", false, "\r\n"},
      {"", false, "\n"},   {"NONE", false, "\n"}, {"CR", true, "\r\n"},    {"LF", true, "\r\n"},
  };
  for (const End &e : ends)
    EXPECT_EQ(setup::lineEnd(e.el, e.host), e.end) << e.el << " " << e.host;

  struct Pacing {
    const char *pc;
    int ch; // -1: none
  } pacings[] = {{"", -1},   {"|", 13},  {"CR", 13},   {"cr", 13},
                 {"LF", 10}, {">", '>'}, {"CRX", 'C'}, {"?ok", '?'}};
  for (const Pacing &p : pacings) {
    std::optional<uint8_t> got = setup::pacingCharacter(p.pc);
    EXPECT_EQ(got ? int(*got) : -1, p.ch) << p.pc;
  }
}

class AsciiTransmitTest : public UtilitiesFixture {
protected:
  void SetUp() override { openPort(); }
  std::string sent() {
    services.serviceAll();
    return pair.writtenText(0);
  }
  // When each byte c went out, relative to the transfer's start.
  std::vector<int64_t> momentsOf(char c, int64_t from) {
    std::vector<int64_t> out;
    for (auto [byte, at] : sentSince(from))
      if (byte == c)
        out.push_back(at);
    return out;
  }
};

TEST_F(AsciiTransmitTest, LinesGoAsTheSettingsSay) {
  struct Case {
    const char *el, *bp;
    bool host, halfDuplex;
    const char *ae;
    std::string expected;
    bool echoed;
  } cases[] = {
      {"CRLF", "TRUE", false, false, "FALSE", "one\r\n  \r\ntwo\r\n", false},
      {"CRLF", "FALSE", false, false, "FALSE", "one\r\n\r\ntwo\r\n", false},
      {"LF", "FALSE", false, false, "TRUE", "one\n\ntwo\n", true},
      {"CR", "TRUE", false, true, "FALSE", "one\r  \rtwo\r", true},
      {"CR", "FALSE", true, false, "FALSE", "one\r\n\r\ntwo\r\n", true},
  };
  settings.ED = 10; // a wait between lines shows the screen, echo and all
  for (const Case &c : cases) {
    settings.EL = c.el;
    settings.BP = c.bp;
    settings.AE = c.ae;
    state.mode = c.host ? core::ProgramMode::Host : core::ProgramMode::Terminal;
    terminal.setHalfDuplex(c.halfDuplex);
    // Lines end in CR LF, LF or a stray CR; all are taken off.
    write("t.txt", "one\r\n\ntwo\r\r\n");
    pair.clearWritten(0);
    screen.clearWindow();
    EXPECT_TRUE(utilities.transmitAsciiFile("t.txt"));
    EXPECT_EQ(sent(), c.expected) << c.el << " " << c.bp << " " << c.host;
    EXPECT_EQ(shown("one"), c.echoed) << c.el << " " << c.bp << " " << c.host;
    screens.clear();
  }

  // A line far longer than a line buffer goes whole.
  settings.EL = "CR";
  state.mode = core::ProgramMode::Terminal;
  std::string longLine(3000, 'z');
  write("long.txt", longLine + "\r\nend\r\n");
  pair.clearWritten(0);
  EXPECT_TRUE(utilities.transmitAsciiFile("long.txt"));
  EXPECT_EQ(sent(), longLine + "\rend\r");
}

TEST_F(AsciiTransmitTest, PacingAndDelaysOnTheClock) {
  write("abc.txt", "a\r\nb\r\nc\r\n");
  struct Case {
    const char *pc;
    int ed, ad;
    int64_t echoAtMs; // the remote's one CR arrives then; -1: it sends none
    int64_t bAfterA, cAfterB;
  } cases[] = {
      {"CR", 0, 0, 2000, 2000, 5000}, // b waits for the CR, c the full five seconds
      {"CR", 0, 0, -1, 5000, 5000},
      {"", 300, 0, -1, 300, 300}, // ED between lines
      {"", 0, 70, -1, 70, 70},    // AD before every character of a line
  };
  for (const Case &c : cases) {
    settings.PC = c.pc;
    settings.ED = int16_t(c.ed);
    settings.AD = int16_t(c.ad);
    settings.EL = "CR";
    pair.clearWritten(0);
    if (c.echoAtMs >= 0) {
      pair.setNoise(1, FakeNoise{0, 0, 0, c.echoAtMs});
      remoteSends("\r");
      pair.setNoise(1, FakeNoise{});
    }
    int64_t start = clock.nowMs();
    EXPECT_TRUE(utilities.transmitAsciiFile("abc.txt"));
    std::vector<int64_t> a = momentsOf('a', start), b = momentsOf('b', start),
                         cc = momentsOf('c', start);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    ASSERT_EQ(cc.size(), 1u);
    EXPECT_EQ(b[0] - a[0], c.bAfterA) << c.pc << " " << c.ed << " " << c.ad;
    EXPECT_EQ(cc[0] - b[0], c.cAfterB) << c.pc << " " << c.ed << " " << c.ad;
    EXPECT_FALSE(port.xonXoffEnabled);
  }
}

TEST_F(AsciiTransmitTest, TheRemotesAnswerIsShownUntilItGoesQuiet) {
  // The remote answers at 300 ms and again at 700 ms: in terminal mode the transfer ends half a
  // second after the last of it, shown; in host mode it ends at once.
  write("one.txt", "one\r\n");
  for (bool host : {false, true}) {
    state.mode = host ? core::ProgramMode::Host : core::ProgramMode::Terminal;
    screens.clear();
    pair.setNoise(1, FakeNoise{0, 0, 0, 300});
    remoteSends("thanks");
    pair.setNoise(1, FakeNoise{0, 0, 0, 700});
    remoteSends("-bye");
    pair.setNoise(1, FakeNoise{});
    int64_t start = clock.nowMs();
    EXPECT_TRUE(utilities.transmitAsciiFile("one.txt"));
    if (host) {
      EXPECT_LT(clock.nowMs() - start, 300);
    } else {
      EXPECT_GE(clock.nowMs() - start, 1200);
      EXPECT_LT(clock.nowMs() - start, 1400);
      EXPECT_TRUE(shown("thanks-bye"));
    }
    port.purgeInput();
  }
}

TEST_F(AsciiTransmitTest, TheRemotesXoffHoldsTheRest) {
  settings.AD = 100;
  settings.EL = "CR";
  write("x.txt", "abcdef\r\n");
  // XOFF arrives at 250 ms, any byte at 1250 ms lets sending go on.
  pair.setNoise(1, FakeNoise{0, 0, 0, 250});
  remoteSends(std::string(1, char(settings.XF)));
  pair.setNoise(1, FakeNoise{0, 0, 0, 1250});
  remoteSends("x");
  pair.setNoise(1, FakeNoise{});
  int64_t start = clock.nowMs();
  EXPECT_TRUE(utilities.transmitAsciiFile("x.txt"));
  EXPECT_EQ(sent(), "abcdef\r");
  for (auto [byte, at] : sentSince(start))
    EXPECT_FALSE(at > 250 && at < 1250) << byte << " went out at " << at << " while held";
  EXPECT_FALSE(port.xonXoffEnabled);
}

TEST_F(AsciiTransmitTest, EscInAWaitOnQueuedBytesStopsAndGivesXonXoffBack) {
  // The remote takes nothing: the first long line stays queued, and the wait for it to go
  // out sees Esc (and the answer N to "Continue?").
  pair.setCapacity(1, 0);
  std::string line(200, 'q');
  write("q.txt", line + "\r\n" + line + "\r\n");
  console.pushKey(KeyCode::plain(27));
  console.pushText("n");
  int64_t start = clock.nowMs();
  EXPECT_FALSE(utilities.transmitAsciiFile("q.txt"));
  EXPECT_LT(clock.nowMs() - start, 1000) << "the wait did not look at the keys";
  EXPECT_FALSE(port.xonXoffEnabled);
  EXPECT_EQ(windows.depth(), 0);

  // A missing file: nothing sent, nothing left changed.
  pair.clearWritten(0);
  EXPECT_FALSE(utilities.transmitAsciiFile("none.txt"));
  EXPECT_EQ(sent(), "");
  EXPECT_FALSE(port.xonXoffEnabled);
}

TEST_F(AsciiTransmitTest, CarrierLostInAWaitOnQueuedBytesEndsIt) {
  pair.setCapacity(1, 0);
  std::string line(200, 'q');
  write("q.txt", line + "\r\n" + line + "\r\n");
  // The call drops while the first line waits to go out; the loss is shown until a key.
  bool dropped = false;
  onPresent = [&] {
    if (!dropped) {
      pair.setCarrier(0, false);
      dropped = true;
    } else if (screenText().find("Carrier Loss") != std::string::npos && script.empty() &&
               console.pendingKeys() == 0) {
      console.pushKey(KeyCode::plain(' '));
    }
  };
  int64_t start = clock.nowMs();
  EXPECT_FALSE(utilities.transmitAsciiFile("q.txt"));
  EXPECT_LT(clock.nowMs() - start, 5000) << "the wait did not watch the carrier";
  EXPECT_TRUE(shown("Carrier Loss"));
  EXPECT_FALSE(port.xonXoffEnabled);
  EXPECT_EQ(windows.depth(), 0);
}

} // namespace
} // namespace setup_test
