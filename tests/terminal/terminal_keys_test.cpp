// Keys in the terminal: the sequences of the cursor and keypad keys with their 10 ms spacing,
// the BackSpace/Del swap, PgUp and PgDn in and out of VT-100 mode, the local echo of half
// duplex, and the key table that other layers bind into.
#include "tests/terminal/terminal_fixture.h"

namespace terminal_test {
namespace {

namespace scan = platform::scan;

class TerminalKeysTest : public TerminalFixture {
protected:
  // The bytes a key put on the line, and whether they went out 10 ms apart.
  std::string sentFor(const KeyCode &key, bool *spaced = nullptr) {
    pair.clearWritten(0);
    int64_t start = clock.nowMs();
    terminal.handleKey(key);
    std::string bytes;
    bool even = true;
    auto sent = sentSince(start);
    for (size_t i = 0; i < sent.size(); ++i) {
      bytes += sent[i].first;
      if (i > 0 && sent[i].second - sent[i - 1].second != terminal::Terminal::kSendGapMs)
        even = false;
    }
    if (spaced)
      *spaced = even;
    return bytes;
  }
};

TEST_F(TerminalKeysTest, CursorAndKeypadKeysSendTheirSequencesTenMillisecondsApart) {
  struct Case {
    uint8_t scan;
    const char *normal;
    const char *application; // after the remote set cursor-key application mode
  } cases[] = {
      {scan::kUp, "\033[A", "\033OA"},
      {scan::kDown, "\033[B", "\033OB"},
      {scan::kRight, "\033[C", "\033OC"},
      {scan::kLeft, "\033[D", "\033OD"},
      {scan::kHome, "\033[H", "\033[H"},
      {scan::kEnd, "\033OR", "\033OR"},
      {scan::kCtrlEnd, "\033OS", "\033OS"},
      {scan::kIns, "\033On", "\033On"},
      {scan::kShiftTab, "\033Ox", "\033Ox"},
      {scan::kDel, "\177", "\177"},
      {0xFF, std::string(1, '\0').c_str(), std::string(1, '\0').c_str()},
  };
  emulator.setVt100(true);
  openPort();
  for (bool application : {false, true}) {
    if (application) {
      remoteSends("\033=\033[?1h"); // keypad application first, then cursor keys
      runSteps();
      ASSERT_TRUE(emulator.cursorKeysApplication());
    }
    for (const Case &c : cases) {
      bool spaced = false;
      std::string want = c.scan == 0xFF ? std::string(1, '\0')
                                        : std::string(application ? c.application : c.normal);
      EXPECT_EQ(sentFor(KeyCode::extended(c.scan), &spaced), want) << "scan " << int(c.scan);
      EXPECT_TRUE(spaced) << "scan " << int(c.scan);
    }
  }
}

TEST_F(TerminalKeysTest, BackSpaceAndDelSwapOnlyForTheTypedCharacters) {
  struct Case {
    bool swap;
    KeyCode key;
    char sent;
  } cases[] = {
      {false, KeyCode::plain(8), 8},
      {false, KeyCode::plain(127), 127},
      {false, KeyCode::extended(scan::kDel), 127},
      {true, KeyCode::plain(8), 127},
      {true, KeyCode::plain(127), 8},
      {true, KeyCode::extended(scan::kDel), 127}, // the Del key still sends DEL
      {true, KeyCode::plain('a'), 'a'},
  };
  openPort();
  for (const Case &c : cases) {
    settings.BS = c.swap ? "TRUE" : "FALSE";
    EXPECT_EQ(sentFor(c.key), std::string(1, c.sent))
        << "swap " << c.swap << " key " << int(c.key.ch()) << "/" << int(c.key.scan());
  }
}

TEST_F(TerminalKeysTest, PgUpAndPgDnAreTransfersWithoutVt100AndKeypadKeysWithIt) {
  openPort();
  std::string ran;
  terminal.bind(scan::kAltT, [&] {
    ran += "transmit ";
    return KeyCode{};
  });
  terminal.bind(scan::kAltR, [&] {
    ran += "receive ";
    return KeyCode{};
  });
  EXPECT_EQ(sentFor(KeyCode::extended(scan::kPgUp)), "");
  EXPECT_EQ(sentFor(KeyCode::extended(scan::kPgDn)), "");
  EXPECT_EQ(ran, "transmit receive ");

  emulator.setVt100(true);
  EXPECT_EQ(sentFor(KeyCode::extended(scan::kPgUp)), "\033Or");
  EXPECT_EQ(sentFor(KeyCode::extended(scan::kPgDn)), "\033Oq");
  EXPECT_EQ(ran, "transmit receive ");
}

TEST_F(TerminalKeysTest, HalfDuplexEchoesTypedKeysExceptFlowControl) {
  openPort();
  press(scan::kAltE);
  EXPECT_TRUE(terminal.halfDuplex());
  status.draw();
  EXPECT_EQ(screen.grid.rowText(25).substr(51, 4), "HDX\263");
  settings.LF = "TRUE";
  for (uint8_t c : {uint8_t('a'), uint8_t('b'), uint8_t(8), uint8_t(17), uint8_t(19), uint8_t(26),
                    uint8_t('c'), uint8_t(13), uint8_t('d')})
    terminal.handleKey(KeyCode::plain(c));
  EXPECT_EQ(row(1), "ac");
  EXPECT_EQ(row(2), "d"); // CR echoed as a new line with the incoming auto line feed
  services.serviceAll();
  EXPECT_EQ(pair.writtenText(0), "ab\b\x11\x13\x1a"
                                 "c\rd");

  press(scan::kAltE);
  terminal.handleKey(KeyCode::plain('e'));
  EXPECT_EQ(row(2), "d");
}

TEST_F(TerminalKeysTest, TypedCrGoesOutAsCrLfInNewLineMode) {
  emulator.setVt100(true);
  openPort();
  EXPECT_EQ(sentFor(KeyCode::plain(13)), "\r");
  remoteSends("\033[20h");
  runSteps();
  EXPECT_EQ(sentFor(KeyCode::plain(13)), "\r\n");
}

TEST_F(TerminalKeysTest, BoundCommandsRunAndTheKeyTheyReturnIsDispatched) {
  openPort();
  std::string ran;
  terminal.bind(scan::kAltC, [&] {
    ran += "C";
    return KeyCode::plain('x'); // a command that hands back an ordinary key: it is sent
  });
  terminal.bind(scan::kAltV, [&] {
    ran += "V";
    return KeyCode::extended(scan::kAltC);
  });
  terminal.bind(scan::kAltY, [&] {
    ran += "Y";
    return KeyCode::extended(scan::kAltY); // a loop is cut short, not followed for ever
  });
  EXPECT_EQ(sentFor(KeyCode::extended(scan::kAltV)), "x");
  EXPECT_EQ(ran, "VC");
  ran.clear();
  press(scan::kAltY);
  EXPECT_GT(ran.size(), 1u);
  EXPECT_LT(ran.size(), 20u);

  // Unbound command keys do nothing at all.
  terminal.bind(scan::kAltC, nullptr);
  EXPECT_FALSE(terminal.bound(scan::kAltC));
  platform::CellGrid before = screen.grid;
  EXPECT_EQ(sentFor(KeyCode::extended(scan::kAltC)), "");
  EXPECT_EQ(sentFor(KeyCode::extended(scan::kAltD)), "");
  for (int r = 1; r <= 24; ++r)
    EXPECT_EQ(screen.grid.rowText(r), before.rowText(r));
}

} // namespace
} // namespace terminal_test
