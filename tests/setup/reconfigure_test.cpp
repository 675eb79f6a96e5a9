// The Reconfigure screen driven by keys: the item chooser, edits by kind, the sub-menus, the
// close (normalize, save, or leave QK.CNF alone when nothing was chosen), the colour redraw
// and the terminal-only edition's host-mode items.
#include <algorithm>
#include <functional>
#include <string>

#include "tests/setup/setup_fixture.h"

namespace setup_test {
namespace {

using screen_test::attr;

// Both longer than the path field and in mixed case, so the edit case that uses it would show a
// cut as well as a change of case.
const std::string kLongPath = "/home/Someone/Projects/Communications/DownloadArea"; // 50

// Adds nothing to the bench; it names the suite and is the base of the parameterized one below.
class ReconfigureTest : public SetupFixture {};

TEST_F(ReconfigureTest, ClosingWithoutChoosingLeavesTheFileAlone) {
  // A file the writer would not give back as it stands: any rewrite shows.
  const std::string cnf = "cm:3\r\nBA=19\r\nXX=junk\r\n";
  // Each string must close the screen by itself, since run() fails on keys left over or missing.
  // In "1", Esc, Esc the first Esc does not close the screen and item 1 does not count as chosen;
  // in "2", backspace, Esc the digit is taken back, so one Esc is enough.
  for (const char *keys : {"\x1b", "\n", "0", "38\x1b", "1\x1b\x1b", "2\b\x1b"}) {
    SCOPED_TRACE(testing::PrintToString(keys));
    // Written anew in each pass, so that a rewrite in one pass cannot hide or cause a failure in
    // the next.
    writeCnf(cnf);
    setup::ReconfigureResult r = run(keys);
    EXPECT_FALSE(r.chosen);
    EXPECT_EQ(readCnf(), cnf);
  }
}

TEST_F(ReconfigureTest, ChoosingAnItemSavesEvenWhenNothingChanged) {
  writeCnf("cm:3\r\n");
  // writeCnf() touches only the disk; the settings in memory are made to match by hand.
  settings.CM = 3;
  // Item 1 with its value kept still asks for the port to be reopened.
  setup::ReconfigureResult r = run("1\n\n\x1b");
  EXPECT_TRUE(r.chosen);
  EXPECT_TRUE(r.portChosen);
  EXPECT_EQ(r.saveResult, 0);
  std::vector<std::string> lines = cnfLines();
  // The one-line file has become a complete one. ASSERT, because lines[0] is read next.
  ASSERT_EQ(lines.size(), 136u);
  EXPECT_EQ(lines[0], "CM=3");
  EXPECT_EQ(readCnf(), core::FormatSettings(settings));
}

// One row of the table below. The name becomes part of the test's name, so it must be unique and
// made of letters and digits.
struct EditCase {
  const char *name;
  // Must include the Esc keys that close every level opened, the Reconfigure screen last.
  std::string keys;
  // Prepares the settings before they are copied for the comparison, so its changes do not count
  // as edits; may be nullptr.
  std::function<void(core::Settings &)> before;
  // Looks at the settings in memory after the screen has closed; it is called without a null test,
  // so each case needs one.
  std::function<void(const core::Settings &)> check;
  std::string line; // expected in QK.CNF
};

// The bench is already a gtest fixture, so only the parameter interface is added to it.
class ReconfigureEditTest : public ReconfigureTest, public testing::WithParamInterface<EditCase> {};

TEST_P(ReconfigureEditTest, ChangesOnlyWhatWasTyped) {
  const EditCase &c = GetParam();
  if (c.before)
    c.before(settings);
  core::Settings untouched = settings;
  // The screen normalizes the settings when it closes, so the copy is normalized too; otherwise
  // such corrections would count as differences.
  core::NormalizeSettings(untouched);
  setup::ReconfigureResult r = run(c.keys);
  EXPECT_TRUE(r.chosen);
  c.check(settings);
  std::vector<std::string> lines = cnfLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << c.line;
  // Every other line is as the settings stood before.
  std::vector<std::string> old;
  {
    std::string text = core::FormatSettings(untouched);
    // Cuts the text as cnfLines() does, relying on a CR LF after each line: with "CM=3" first, end
    // is 4 and the next line starts at 6.
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find("\r\n", at);
      old.push_back(text.substr(at, end - at));
      at = end + 2;
    }
  }
  // The loop below indexes both lists by the same i, so the sizes must agree before it runs.
  ASSERT_EQ(lines.size(), old.size());
  int differ = 0;
  for (size_t i = 0; i < lines.size(); ++i)
    differ += lines[i] != old[i];
  // Not exactly 1: a case whose input is refused, such as parity "x", leaves no line changed. A
  // protocol entry with several new fields still counts once, as it is one line.
  EXPECT_LE(differ, 1);
}

// Menu numbers count from 1, the arrays and file lines from 0: "29" opens the result codes, "3"
// and Enter edits RC[2], saved as "RC=2,...". The closing Esc keys match the depth: two for a
// sub-menu, three for a menu inside one.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReconfigureEditTest,
    testing::Values(
        // Two digits choose at once; one digit and Enter choose an item below 10.
        EditCase{"TwoDigitsOpenTheResultCodesAndThreeEnterEditsItemThree", "293\nX,HELLO\n\x1b\x1b",
                 nullptr, [](const core::Settings &s) { EXPECT_EQ(s.RC[2], "X,HELLO"); },
                 "RC=2,X,HELLO"},
        EditCase{"AnOutOfRangeNumberIsIgnored", "3829\x1b\x1b", nullptr,
                 [](const core::Settings &s) { EXPECT_EQ(s.RC[2], "2,RING"); }, "RC=2,2,RING"},
        EditCase{"ParityTypedAsALetter", "4\ne\n\x1b", nullptr,
                 [](const core::Settings &s) { EXPECT_EQ(s.PA, 1); }, "PA=1"},
        EditCase{"AnUnknownParityLetterKeepsIt", "4\nx\n\x1b", nullptr,
                 [](const core::Settings &s) { EXPECT_EQ(s.PA, 0); }, "PA=0"},
        EditCase{"ANumberTakesTheLeadingDigits", "7\n12a\n\x1b", nullptr,
                 [](const core::Settings &s) { EXPECT_EQ(s.XO, 12); }, "XO=12"},
        EditCase{"ACaptureBufferOfFourIsNormalizedToEight", "9\n4\n\x1b", nullptr,
                 [](const core::Settings &s) { EXPECT_EQ(s.CL, 8); }, "CL=8"},
        EditCase{"AnEmptyCommentCharacterKeepsIt", "21x\b\n\x1b", nullptr,
                 [](const core::Settings &s) { EXPECT_EQ(s.CC, ';'); }, "CC=;"},
        EditCase{"ACommentCharacter", "21#\n\x1b", nullptr,
                 [](const core::Settings &s) { EXPECT_EQ(s.CC, '#'); }, "CC=#"},
        EditCase{"TheVt100SwitchFollows", "10true\n\x1b", nullptr,
                 [](const core::Settings &s) {
                   // The typed "true" is stored in capitals, and vt100() has to agree with the
                   // stored text.
                   EXPECT_EQ(s.VT, "TRUE");
                   EXPECT_TRUE(s.vt100());
                 },
                 "VT=TRUE"},
        EditCase{"ABaudRateInItsSubMenuPastANumberOutsideIt", "5\n9\n1\n115\n\x1b\x1b", nullptr,
                 [](const core::Settings &s) { EXPECT_EQ(s.BA, 115200); }, "BA=115200"},
        // A path wider than its 34 columns survives Enter whole, in the case it was typed.
        EditCase{"ALongPathSurvivesItsField", "263\n\n\x1b\x1b",
                 [](core::Settings &s) { s.TP = kLongPath; },
                 [](const core::Settings &s) { EXPECT_EQ(s.TP, kLongPath); }, "TP=" + kLongPath},
        EditCase{"ANonHayesSpeedSlot", "308\n8\n+++ATB\n\x1b\x1b\x1b", nullptr,
                 [](const core::Settings &s) { EXPECT_EQ(s.speedCommand[8], "+++ATB"); },
                 "S1=+++ATB"},
        EditCase{"ALanPath", "373\n/lan/Share\n\x1b\x1b", nullptr,
                 [](const core::Settings &s) { EXPECT_EQ(s.LR, "/lan/Share"); }, "LR=/lan/Share"},
        // The external protocol table: the fields of one entry in the row's order.
        EditCase{"AnUnusedProtocolEntryFilledIn", "6\n6\nMy Proto\nmp\nq\ny\nx\n\n\x1b\x1b",
                 nullptr,
                 [](const core::Settings &s) {
                   // Row 6 is E[5]. The answers come as name, file, character, XFER, Way, Lay: "q"
                   // and "mp" end in capitals, the blank in the name becomes "_", and "x" for Way
                   // comes out as 'N'.
                   EXPECT_EQ(s.E[5].menuChar, 'Q');
                   EXPECT_EQ(s.E[5].batch, 'Y');
                   EXPECT_EQ(s.E[5].twoWay, 'N');
                   EXPECT_EQ(s.E[5].name, "My_Proto");
                 },
                 "E5=Q,Y,N,N,MP,My_Proto"},
        EditCase{"EscInAProtocolFieldEndsTheEntryAndKeepsWhatCameBefore",
                 "6\n2\nKermit2\nXY\x1b\x1b\x1b", nullptr,
                 [](const core::Settings &s) {
                   // The name was ended by Enter and stays; "XY" was cut short by Esc, so the old
                   // code "KR" remains.
                   EXPECT_EQ(s.E[1].name, "Kermit2");
                   EXPECT_EQ(s.E[1].batCode, "KR");
                 },
                 "E1=K,Y,N,N,KR,Kermit2"}),
    [](const testing::TestParamInfo<EditCase> &info) { return std::string(info.param.name); });

TEST_F(ReconfigureTest, TheProtocolTableShowsUsedAndUnusedEntries) {
  settings.E[2].name = "Zmodem-Long-Name"; // 16 characters: the column holds 12
  // Held back rather than queued with "6", so that the table is shown and kept as a frame before
  // the first Esc closes it.
  later = {screen_test::key('\x1b'), screen_test::key('\x1b')};
  run("6\n");
  const char *rows[] = {
      "     No      Name        File    Char   XFER?   Way?   Lay(1)",
      "      1   Jmodem          JM       J      N       N      N",
      "      3   Zmodem-Long-    ZM       Z      Y       N      N",
      "      6   ____________    __       _      _       _      _",
      "    (1)  Requires the /V:E command line option to activate.",
  };
  for (const char *row : rows)
    EXPECT_NE(frameWith(row), nullptr) << row;
}

TEST_F(ReconfigureTest, AFailedSaveIsShownUntilAKeyAndTheSettingsStay) {
  // Text sent through this hook is drawn on the test screen, and so reaches the kept frames.
  services.hooks.print = [this](const std::string &text) { screen.puts(text); };
  // This directory is not created, so QK.CNF cannot be created in it.
  services.homeDirectory = dir.str() + "/gone";
  later = {screen_test::key(' ')}; // typed once the program waits
  setup::ReconfigureResult r = run("9\n99\n\x1b");
  EXPECT_NE(r.saveResult, 0);
  EXPECT_EQ(settings.CL, 99);
  // Points into the kept frames, so it is good only until another frame is added.
  const platform::CellGrid *shown = frameWith("Unable to create:");
  ASSERT_NE(shown, nullptr) << "the failure was never on the screen";
  bool strike = false;
  for (int row = 1; row <= 25; ++row)
    strike |= shown->rowText(row).find("Strike any key") != std::string::npos;
  EXPECT_TRUE(strike);
}

TEST_F(ReconfigureTest, AColourChangeRedrawsTheScreenInTheNewColoursBeforeItSaves) {
  setup::ReconfigureResult r = run("283\n12\n\x1b\x1b");
  EXPECT_TRUE(r.coloursChanged);
  EXPECT_FALSE(r.onlineColoursChanged);
  EXPECT_EQ(settings.WF, 12);
  // frameWith() searches from the newest frame back, so this is the question's last showing, after
  // the colour was changed.
  const platform::CellGrid *shown = frameWith("Enter the number to change");
  ASSERT_NE(shown, nullptr);
  // The question stands on the window's last line but one, screen row 23.
  const std::string row = shown->rowText(23);
  ASSERT_NE(row.find("Enter the number"), std::string::npos);
  // find() counts from 0 and the grid's columns from 1: text at index 5 starts in column 6.
  const int col = int(row.find("Enter the number")) + 1;
  EXPECT_EQ(shown->at(col, 23).attr, attr(12, settings.WB));
  std::vector<std::string> lines = cnfLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "WF=12"), lines.end());
}

TEST_F(ReconfigureTest, OnlineColoursAreReported) {
  setup::ReconfigureResult r = run("281\n4\n\x1b\x1b");
  EXPECT_TRUE(r.onlineColoursChanged);
  EXPECT_EQ(settings.FG, 4);
}

TEST_F(ReconfigureTest, HostModeItemsCannotBeChosenInTheTerminalOnlyEdition) {
  for (bool hostEdition : {true, false}) {
    SCOPED_TRACE(hostEdition);
    // Set again in each pass, because the host edition's pass has overwritten both values.
    settings.HO = "ATZ|";
    settings.MP = "/msgs";
    // In the terminal-only edition "5" and "6" are not taken: the letters typed after them
    // are no item either, and Enter closes each sub-menu.
    run(hostEdition ? "305\nX\n\n266\n/x\n\n\x1b" : "305\nX\n266\n/x\n\x1b", hostEdition);
    EXPECT_EQ(settings.HO, hostEdition ? "X" : "ATZ|");
    EXPECT_EQ(settings.MP, hostEdition ? "/x" : "/msgs");
  }
}

} // namespace
} // namespace setup_test
