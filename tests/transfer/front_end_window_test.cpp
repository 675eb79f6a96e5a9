// The Transmit and Receive windows on a headless screen: what they show, the disk-space
// question, the ways out (Esc, N, an empty answer), the phone entry's preselected protocol, the
// upload and download directories, and the hand-over to CIS "B" and the external entries.
#include "front_end_fixture.h"

namespace front_end_test {
namespace {

using transfer::ProtocolCode;

class Windows : public FrontEndFixture {
protected:
  Windows() { settings.CK = "FALSE"; }
  // The screen at the moment the i-th key was taken.
  const platform::CellGrid &at(size_t i) {
    EXPECT_LT(i, console.seen.size());
    return console.seen[std::min(i, console.seen.size() - 1)];
  }
  static std::vector<std::string> rows(const platform::CellGrid &grid, int from, int to) {
    std::vector<std::string> out;
    for (int r = from; r <= to; ++r)
      out.push_back(windowRow(grid, r));
    return out;
  }
  static bool showsMenu(const platform::CellGrid &grid) {
    for (int row = 1; row <= 25; ++row)
      if (grid.rowText(row).find("\021 Protocol Menu \020") != std::string::npos)
        return true;
    return false;
  }
  void expectClosedAndHome() {
    EXPECT_EQ(windows.depth(), 0);
    EXPECT_EQ(fs::path(dosFs.currentDirectory()), fs::path(home.str()));
  }
};

TEST_F(Windows, TransmitShowsTheProtocolAndAsksAgainWhenNothingMatches) {
  type("x");             // Xmodem from the menu
  type("nothing.txt\r"); // matches nothing
  type("\r");            // an empty answer gives up
  EXPECT_TRUE(frontEnd.transmit().empty());

  const platform::CellGrid &asking = at(1); // as "n" was typed
  EXPECT_NE(asking.rowText(3).find("\021 Transmit \020"), std::string::npos);
  const std::vector<std::string> want = {
      "",
      " XMODEM selected.",
      "",
      " [ Esc ] Change protocol",
      " [ \021\304\331 ] Begin Transfer",
      " [^Home] Change filename",
      " [ Tab ] Pick List",
      "",
      " Enter filename:",
  };
  EXPECT_EQ(rows(asking, 1, 9), want);
  EXPECT_EQ(windowRow(at(13), 9), " Enter filename: nothing.txt");
  EXPECT_EQ(windowRow(at(13), 10), " Enter Filename:");
  EXPECT_EQ(frontEnd.lastName, "nothing.txt");
  EXPECT_TRUE(pair.written(0).empty()) << "nothing went on the line";
  expectClosedAndHome();
}

struct SpaceCase {
  const char *answer;
  bool goesOn;
};

TEST_F(Windows, ReceiveAsksAboutDiskSpaceFirst) {
  settings.CK = "TRUE";
  for (SpaceCase c : {SpaceCase{"n", false}, SpaceCase{"\033", false}, SpaceCase{"y", true}}) {
    console.seen.clear();
    type(c.answer);
    if (c.goesOn)
      pressEsc(); // at the menu
    frontEnd.receive();
    const std::string question = windowRow(at(0), 2);
    EXPECT_EQ(question.rfind(" Bytes Available: ", 0), 0u) << question;
    EXPECT_NE(question.find("k.  Continue?"), std::string::npos) << question;
    EXPECT_EQ(console.seen.size(), c.goesOn ? 2u : 1u) << c.answer;
    if (c.goesOn) {
      EXPECT_TRUE(showsMenu(at(1)));
    }
    expectClosedAndHome();
  }
  // The free space is that of the download directory, in kilobytes.
  const std::string question = windowRow(at(0), 2);
  const long shownKb = std::atol(question.c_str() + 18);
  const long freeKb = long(dosFs.freeSpace(".") / 1024);
  EXPECT_NEAR(double(shownKb), double(freeKb), 256 * 1024.0); // others write meanwhile
}

TEST_F(Windows, EscapeAtTheNameGoesBackToTheMenuAndAtTheMenuCancels) {
  type("x");
  pressEsc(); // at the file name: back to the menu
  type("y");  // Ymodem
  pressEsc(); // at the file name again
  pressEsc(); // at the menu: nothing is transferred
  frontEnd.transmit();
  ASSERT_EQ(console.seen.size(), 5u);
  EXPECT_TRUE(showsMenu(at(0)));
  EXPECT_EQ(windowRow(at(1), 2), " XMODEM selected.");
  EXPECT_TRUE(showsMenu(at(2)));
  EXPECT_EQ(windowRow(at(3), 2), " YMODEM selected.");
  EXPECT_TRUE(showsMenu(at(4)));
  EXPECT_TRUE(pair.written(0).empty());
  expectClosedAndHome();
}

struct PreselectCase {
  char letter;
  const char *firstScreen; // row 2 of the window, or nullptr for the menu
};

TEST_F(Windows, ThePhoneEntrysLetterPreselectsAnOfferedProtocol) {
  const PreselectCase cases[] = {
      {'G', " YMODEM BATCH selected."},
      {'J', " CIS \"B\" selected."},
      {'O', " ZMODEM selected."},
      {'C', nullptr}, // Kermit's placeholder line is not offered
      {'R', nullptr}, // an unused external slot
      {'W', nullptr},
      {char(0x1B), nullptr},
      {'g', nullptr},
  };
  for (const PreselectCase &c : cases) {
    console.seen.clear();
    links.call = [&] { return c.letter; };
    pressEsc();
    if (c.firstScreen)
      pressEsc(); // the first Esc opens the menu, the second cancels
    frontEnd.receive();
    if (c.firstScreen) {
      EXPECT_EQ(windowRow(at(0), 2), c.firstScreen) << c.letter;
      EXPECT_TRUE(showsMenu(at(1))) << c.letter;
    } else {
      EXPECT_TRUE(showsMenu(at(0))) << c.letter;
    }
    expectClosedAndHome();
  }
}

TEST_F(Windows, BatchReceivesAskNoNameAndShowOnlyWhatApplies) {
  links.call = [] { return 'G'; };
  pressEsc();
  pressEsc();
  frontEnd.receive();
  const std::vector<std::string> want = {
      "",
      " YMODEM BATCH selected.",
      "",
      " [ Esc ] Change protocol",
      " [ \021\304\331 ] Begin Transfer",
      "",
      "",
      "",
      "",
  };
  EXPECT_EQ(rows(at(0), 1, 9), want);
}

struct HandOver {
  bool send;
  const char *keys;
  const char *direction, *spec;
  char code;             // 'J': CIS "B"
  const char *directory; // where it ran, below home
};

TEST_F(Windows, CisBAndExternalEntriesGetTheirDirectionAndFilePattern) {
  fs::create_directories(home.str() + "/up");
  fs::create_directories(home.str() + "/down");
  settings.UP = "up";
  settings.TP = "down";
  const HandOver cases[] = {
      {true, "za.txt\r", "TX", "a.txt", 'O', "up"}, // Zmodem send takes the typed name
      {false, "z\r", "RX", "*.*", 'O', ""},         // a batch receive asks for none
      {false, "jf.zip\r", "RX", "f.zip", 'M', ""},  // Jmodem is no batch protocol
      {true, "i\r", "TX", "", 'Q', "up"},           // the two-way entry asks for no name
      {true, "cx.dat\r", "TX", "x.dat", 'J', ""},   {false, "cy.dat\r", "RX", "y.dat", 'J', ""},
  };
  struct Call {
    std::string direction, spec, directory;
    char code = 0;
  } call;
  auto where = [&] { return fs::relative(dosFs.currentDirectory(), home.str()).string(); };
  links.external = [&](const std::string &d, const std::string &s, ProtocolCode code) {
    call = {d, s, where(), char(code)};
    return transfer::TransferResult::Done;
  };
  links.cisB = [&](const std::string &d, const std::string &s) {
    call = {d, s, where(), 'J'};
    return transfer::TransferResult::Done;
  };
  for (const HandOver &c : cases) {
    call = {};
    console.seen.clear();
    frontEnd.lastName.clear();
    type(c.keys);
    c.send ? frontEnd.transmit() : frontEnd.receive();
    EXPECT_EQ(call.direction, c.direction) << c.keys;
    EXPECT_EQ(call.spec, c.spec) << c.keys;
    EXPECT_EQ(call.code, c.code) << c.keys;
    EXPECT_EQ(call.directory, std::string(c.directory).empty() ? "." : c.directory) << c.keys;
    // Only block-protocol sends offer the pick list.
    EXPECT_EQ(windowRow(at(1), 7), "") << c.keys;
    expectClosedAndHome();
  }
}

TEST_F(Windows, AnEntryWithoutItsProgramSaysSoAndWaits) {
  type("za.txt\r");
  type("k"); // strikes the key it asks for
  frontEnd.transmit();
  ASSERT_EQ(console.seen.size(), 8u);
  EXPECT_EQ(windowRow(at(7), 11), " ZMODEM is not available.");
  EXPECT_EQ(windowRow(at(7), 12), "  Strike any key...");
  expectClosedAndHome();
}

TEST_F(Windows, AnEmptyPickListSendsNothingFromTheUploadDirectory) {
  writeFile("up/only.txt", "data");
  writeFile("only.txt", "not this one");
  settings.UP = "up";
  type("x");
  type("*.TXT\t"); // Tab: pick
  type(" ");       // unmark the one file
  pressEsc();
  frontEnd.transmit();
  ASSERT_EQ(console.seen.size(), 9u);
  EXPECT_EQ(text(at(7), 62, 2, 9), "\020only.txt"); // only the file in the upload directory
  EXPECT_EQ(text(at(8), 62, 2, 9), " only.txt");
  EXPECT_TRUE(pair.written(0).empty());
  expectClosedAndHome();
}

TEST_F(Windows, TransferKeysAndThePageKeysWhileVt100IsOff) {
  bool vt100 = false;
  frontEnd.vt100Active = [&] { return vt100; };
  EXPECT_FALSE(frontEnd.commandKey(KeyCode::extended(scan::kAltX)));
  EXPECT_FALSE(frontEnd.commandKey(KeyCode::plain('t')));
  for (uint8_t key : {scan::kAltT, scan::kPgUp, scan::kAltR, scan::kPgDn}) {
    console.seen.clear();
    pressEsc();
    EXPECT_TRUE(frontEnd.commandKey(KeyCode::extended(key))) << int(key);
    EXPECT_TRUE(showsMenu(at(0))) << int(key);
  }
  vt100 = true;
  EXPECT_FALSE(frontEnd.commandKey(KeyCode::extended(scan::kPgUp)));
  EXPECT_FALSE(frontEnd.commandKey(KeyCode::extended(scan::kPgDn)));
  pressEsc();
  EXPECT_TRUE(frontEnd.commandKey(KeyCode::extended(scan::kAltT)));
}

} // namespace
} // namespace front_end_test
