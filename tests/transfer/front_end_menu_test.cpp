// The protocol table and the Protocol Menu: what each key selects, where each line is shown,
// the labels, the menu as it stands on the screen, and external entries taken from the settings.
#include "front_end_fixture.h"

#include "transfer/protocol_menu.h"

namespace front_end_test {
namespace {

using transfer::MenuPlace;
using transfer::ProtocolCode;
using transfer::ProtocolTable;

using ProtocolMenu = FrontEndFixture;

// The expected code is a plain char so that 0 can stand for an empty result. Other values are
// turned into a ProtocolCode before the comparison.
struct KeyCase {
  char key;
  char code; // 0: selects nothing
};

// Key and code are different letters: key B gives code G, and key G gives code P. Either case of a
// key works, as T and t both give A. Q selects nothing, although a line with code Q exists under
// key I.
TEST_F(ProtocolMenu, KeysSelectTheirCodesWithTheDefaultExternalEntries) {
  const ProtocolTable table(settings);
  const KeyCase cases[] = {
      {'T', 'A'}, {'t', 'A'}, {'1', 'B'}, {'X', 'D'}, {'W', 'E'}, {'Y', 'F'},  {'b', 'G'},
      {'S', 'I'}, {'C', 'J'}, {'M', 'K'}, {'J', 'M'}, {'K', 'N'}, {'z', 'O'},  {'G', 'P'},
      {'I', 'Q'}, {'Q', 0},   {' ', 0},   {'x', 'D'}, {'2', 0},   {'\033', 0},
  };
  for (const KeyCase &c : cases) {
    auto code = table.codeForKey(c.key);
    if (c.code == 0)
      EXPECT_FALSE(code) << "key '" << c.key << "'";
    else
      EXPECT_EQ(code, ProtocolCode(c.code)) << "key '" << c.key << "'";
  }
}

struct PlaceCase {
  char code;
  bool terminal, host, phoneDirectory;
  const char *label;
};

// A line can be in the table and yet be shown nowhere. C, H and L are such lines, while the keys
// K, Z and G lead to the external codes N, O and P. The unused slots R and V also have a line,
// with an empty label.
TEST_F(ProtocolMenu, FirstColumnDecidesWhereALineIsShown) {
  const ProtocolTable table(settings);
  const PlaceCase cases[] = {
      {'A', true, true, true, "TELINK"},       {'B', true, true, true, "1k TELINK"},
      {'C', false, false, false, "KERMIT"},    {'D', true, true, true, "XMODEM"},
      {'G', true, true, true, "YMODEM BATCH"}, {'H', false, false, false, "ZMODEM"},
      {'J', true, false, true, "CIS \"B\""},   {'K', true, true, true, "MEGALINK"},
      {'L', false, false, false, "YMODEM-G"},  {'O', true, true, true, "ZMODEM"},
      {'Q', true, true, true, "BIMODEM"},      {'R', false, false, false, ""},
      {'V', false, false, false, ""},
  };
  for (const PlaceCase &c : cases) {
    const transfer::ProtocolLine *line = table.line(c.code);
    // Stops the test here, since the checks below dereference the pointer.
    ASSERT_NE(line, nullptr) << c.code;
    EXPECT_EQ(line->shownIn(MenuPlace::Terminal), c.terminal) << c.code;
    EXPECT_EQ(line->shownIn(MenuPlace::Host), c.host) << c.code;
    EXPECT_EQ(line->shownIn(MenuPlace::PhoneDirectory), c.phoneDirectory) << c.code;
    EXPECT_EQ(line->label, c.label) << c.code;
  }
  // W is a menu key but not a code, so there is no line for it and callers must expect null.
  EXPECT_EQ(table.line('W'), nullptr);
  EXPECT_EQ(table.line(char(0x1B)), nullptr);
}

// The keys are queued before the call, which returns only once one of them selects something. The
// menu is therefore checked afterwards, on the screen recorded as each key was taken.
TEST_F(ProtocolMenu, ShowsEveryTerminalLineAndTakesAKey) {
  type("q"); // selects nothing
  type("k"); // the default Kermit entry E1, code N
  EXPECT_EQ(frontEnd.protocolMenu(), ProtocolCode('N'));

  ASSERT_EQ(console.seen.size(), 2u);
  const platform::CellGrid &shown = console.seen[0];
  // The arguments are column, row and width: the frame spans columns 5 to 76, which leaves 70
  // cells inside, from column 6.
  const std::string frame = text(shown, 5, 5, 72);
  EXPECT_EQ(frame.front(), '\325');
  EXPECT_EQ(frame.back(), '\270');
  EXPECT_NE(frame.find("\021 Protocol Menu \020"), std::string::npos);
  EXPECT_EQ(text(shown, 6, 7, 22), "     Select protocol: ");
  // Entries run three to a row in the order of their codes, A, B, D and so on, and hidden lines
  // leave no gap. Trailing blanks count in the comparison.
  const char *const rows[] = {
      " [T]  Telink            [1]  1k Telink         [X]  Xmodem            ",
      " [W]  Wxmodem           [Y]  Ymodem            [B]  Ymodem Batch      ",
      " [S]  SEAlink           [C]  CIS \"B\"           [M]  MEGAlink          ",
      " [J]  Jmodem            [K]  Kermit            [Z]  Zmodem            ",
      " [G]  Ymodem-G          [I]  BiModem                                  ",
  };
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(text(shown, 6, 9 + i, 70), rows[i]) << "row " << 9 + i;
  EXPECT_EQ(text(shown, 6, 15, 12), " [Esc] Exit ");
  EXPECT_EQ(shown.at(5, 16).ch, 0xD4); // the frame closes under the last line
  // The menu is gone again.
  EXPECT_EQ(windows.depth(), 0);
  // These are the 22 cells that held the prompt, so closing the menu must also restore what lay
  // under it.
  EXPECT_EQ(text(6, 7, 22), std::string(22, ' '));
}

TEST_F(ProtocolMenu, EscapeChoosesNothing) {
  pressEsc();
  EXPECT_FALSE(frontEnd.protocolMenu());
  EXPECT_EQ(windows.depth(), 0);
}

TEST_F(ProtocolMenu, ConfiguredEntriesAppearAndUnusedOnesNever) {
  // E5 configured with menu character Q; E2 (Zmodem) removed.
  settings.E[5] = {'Q', 'Y', 'N', 'N', "QM", "Quickmodem"};
  // A default-constructed entry counts as unused: its line O stays in the table but is not shown,
  // and key Z does not fall back to the hidden line H.
  settings.E[2] = core::ExternalProtocol{};
  const ProtocolTable table(settings);
  EXPECT_EQ(table.codeForKey('Q'), ProtocolCode('R'));
  // The label is the configured name in capitals, while the menu text keeps its spelling.
  EXPECT_EQ(table.line('R')->label, "QUICKMODEM");
  EXPECT_EQ(table.line('R')->text, "  [Q]  Quickmodem");
  EXPECT_FALSE(table.codeForKey('Z'));
  EXPECT_FALSE(table.line('O')->shownIn(MenuPlace::Terminal));

  // If the removed entry still answered to z, the result would be O instead of R.
  type("zq");
  EXPECT_EQ(frontEnd.protocolMenu(), ProtocolCode('R'));
  const platform::CellGrid &shown = console.seen[0];
  std::string all;
  for (int row = 9; row <= 13; ++row)
    all += text(shown, 6, row, 70);
  EXPECT_NE(all.find("[Q]  Quickmodem"), std::string::npos);
  EXPECT_EQ(all.find("Zmodem"), std::string::npos);
  EXPECT_EQ(all.find("xxxx"), std::string::npos);
}

// In the table key C still belongs to code J, so the menu itself has to pass over lines not shown
// in the given place. Here c is ignored and x is taken.
TEST_F(ProtocolMenu, HostMenuLeavesOutCisB) {
  const ProtocolTable table(settings);
  type("cx");
  EXPECT_EQ(transfer::protocolMenu(screen, windows, keyboard, table, MenuPlace::Host),
            ProtocolCode::Xmodem);
  std::string all;
  for (int row = 9; row <= 13; ++row)
    all += text(console.seen[0], 6, row, 70);
  EXPECT_EQ(all.find("CIS"), std::string::npos);
}

} // namespace
} // namespace front_end_test
