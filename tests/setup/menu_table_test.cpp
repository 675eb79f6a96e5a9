// The item table drawn as the menus show it: every menu's lines against the screen texts they
// must reproduce (formatted with the same values), both editions, and every item's setting key
// found in the settings table with room for its field.
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/setup/setup_fixture.h"

namespace setup_test {
namespace {

// Splits at each newline and keeps empty pieces, so n newlines give n + 1 strings: "\n1.
// A\n\nWhich" gives an empty line, the item, an empty line and the prompt. Empty text gives one
// empty line.
std::vector<std::string> splitLines(const std::string &text) {
  std::vector<std::string> lines;
  size_t at = 0;
  for (;;) {
    size_t nl = text.find('\n', at);
    lines.push_back(text.substr(at, nl == std::string::npos ? std::string::npos : nl - at));
    if (nl == std::string::npos)
      return lines;
    at = nl + 1;
  }
}

// The attribute lets the compiler check the arguments against the format. vsnprintf cuts text
// beyond 4095 characters without an error, so a longer screen has to be joined from several calls,
// as the two-column one is.
__attribute__((format(printf, 1, 2))) std::string fmt(const char *format, ...) {
  char buf[4096];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  return buf;
}

class MenuTableTest : public SetupFixture {
protected:
  // These values differ from one another, so an item tied to a neighbouring setting shows up as a
  // wrong line.
  MenuTableTest() {
    settings.DP = "/dp";
    settings.UP = "/up";
    settings.TP = "/tp";
    settings.SP = "/sp";
    settings.DD = "/dd";
    settings.MP = "/mp";
    settings.SM = "/sm";
    settings.CP = "/cp";
    settings.LO = "/lo";
    settings.PF = "pf";
    settings.Pplus = "p+";
    settings.Pstar = "p*";
    settings.Pbang = "p!";
    // The text carries the slot number and so tells which slot an item reads: the second speed in
    // the Non-Hayes menu, 1200, must show S2 and not S1.
    for (int i = 0; i < core::Settings::kSpeedSlots; ++i)
      settings.speedCommand[size_t(i)] = "S" + std::to_string(i);
    // The slots run N, E, O, M for seven data bits and then again for eight, so F0 belongs to 7-N
    // and F4 to 8-N.
    for (int i = 0; i < core::Settings::kDataFormats; ++i)
      settings.dataFormat[size_t(i)] = "F" + std::to_string(i);
    settings.LD = "node";
    settings.LR = "/lan";
    settings.LN = 3;
  }

  // Looks the menu up by its exact title in the tree under kReconfigure and returns its lines as
  // formatted from the current settings. An unknown title is reported and gives an empty list.
  // EXPECT_NE is used because a fatal ASSERT_NE cannot stand in a function that returns a value.
  std::vector<std::string> lines(const std::string &title, bool hostEdition = true) {
    const setup::Menu *m = findMenu(setup::kReconfigure, title);
    EXPECT_NE(m, nullptr) << title;
    if (!m)
      return {};
    // Built anew for each call, so one test can ask for both editions.
    setup::SetupMenus menus(
        setup::SetupParts{services, settings, screen, windows, keyboard, status, hostEdition});
    return menus.menuLines(*m);
  }
  void expectMenu(const std::string &title, const std::string &text, bool hostEdition = true) {
    std::vector<std::string> want = splitLines(text), got = lines(title, hostEdition);
    // The counts must agree first, since the loop indexes both lists by the size of the expected
    // one. A mismatch leaves only this function, and the calling test goes on with its next menu.
    ASSERT_EQ(got.size(), want.size()) << title;
    for (size_t i = 0; i < want.size(); ++i)
      EXPECT_EQ(got[i], want[i]) << title << ", line " << i;
  }
};

// Items 1 to 18 share their lines with items 20 to 37, the right number being the left plus 19,
// and item 19 stands alone. A left value is padded to 13 columns and followed by one blank, so the
// right column does not move with the value's length.
TEST_F(MenuTableTest, ReconfigureScreenInTwoColumns) {
  const core::Settings &s = settings;
  // Parity is expected as a literal N, while the other values are read from the settings, so this
  // needs settings whose parity shows as N.
  expectMenu(
      "Reconfigure.  Use: | for CR, ~ for delay.",
      fmt("\n   1. COM port (1,2,3,4) .. %-13d 20. Auto Linefeed mode ... %s", s.CM, s.LF.c_str()) +
          fmt("\n   2. Number of stopbits .. %-13d 21. Macro comment char ... %c\n   3. Number of "
              "databits .. %-13d 22. # of Xmodem buffers .. %d\n   4. Parity type ......... "
              "%-13c 23. ASCII/Macro Xmit Setup.\n   5. Baud Rate Setup.                    24. "
              "Keep a LOG file ...... %s\n   6. External Protocol Setup.            25. Auto line "
              "wrap mode .. %s",
              s.ST, s.CC, s.DA, s.MX, 'N', s.LG.c_str(), s.AW.c_str()) +
          fmt("\n   7. XON char, decimal ... %-13d 26. Setup program PATH names.\n   8. XOFF "
              "char, decimal .. %-13d 27. Dialing Prefixes/Suffixes.\n   9. Capture Buffer, KB "
              ".. %-13d 28. Screen Color Setup.\n  10. VT-100 emulation .... %-13s 29. Modem "
              "Result Codes.\n  11. Seconds to redial ... %-13d 30. Miscellaneous Options.\n  "
              "12. Carrier is forced? .. %-13s 31. Auto Redial on BUSY .. %s",
              s.XO, s.XF, s.CL, s.VT.c_str(), s.RT, s.FC.c_str(), s.AR.c_str()) +
          fmt("\n  13. Carrier timeout ..... %-13d 32. Stop window whistle? . %s\n  14. Modem "
              "dial prefix ... %-13s 33. Exploding windows? ... %s",
              s.CT, s.WN.c_str(), s.PR.c_str(), s.EW.c_str()) +
          fmt("\n  15. Modem dial postfix .. %-13s 34. 8th bit stripping? ... %s\n  16. Modem "
              "speaker - ON .. %-13s 35. Modem Off-Hook ....... %s\n  17. Modem speaker - OFF . "
              "%-13s 36. Modem On-Hook ........ %s\n  18. Modem hang-up ....... %-13s 37. LAN "
              "Parameter Setup.\n  19. Modem initialize .... %s\n\n  Enter the number to change "
              "or [Esc] to exit: ",
              s.PO.c_str(), s.SR.c_str(), s.SY.c_str(), s.HN.c_str(), s.SN.c_str(), s.HY.c_str(),
              s.HU.c_str(), s.MI.c_str()));
}

TEST_F(MenuTableTest, SubMenusOfOneColumn) {
  const core::Settings &s = settings;
  // The constructor leaves the baud rates alone, so these literals also pin the values the fixture
  // starts with.
  expectMenu("Baud Rates", "\n   1. Default baud rate ... 1200\n   2. Minimum baud rate ... "
                           "300\n   3. Maximum baud rate ... 19200\n\n   Which One? ");
  // The values are formatted from the settings here, so a changed default does not disturb this
  // menu, only a changed label or layout.
  expectMenu("ASCII/Macro Transmit",
             fmt("\n   1. Line pacing character ............ %s\n   2. End-of-Line mode "
                 "(LF/CR/CRLF) .... %s\n   3. ASCII line delay, millisec ....... %d\n   4. ASCII "
                 "character delay, millisec .. %d\n   5. ASCII Local Echo ................. %s\n "
                 "  6. Pad empty lines with blanks? ..... %s\n   7. Macro character delay, "
                 "millisec .. %d\n\n   Which One? ",
                 s.PC.c_str(), s.EL.c_str(), s.ED, s.AD, s.AE.c_str(), s.BP.c_str(), s.MD));
  // Lines are compared exactly, blanks included: this prompt is indented by two blanks, the one in
  // Baud Rates by three.
  expectMenu("PATH Names",
             "\n   1. Phone directory PATH ......... /dp\n   2. Default Upload directory ..... "
             "/up\n   3. Default Download directory ... /tp\n   4. Default Script directory "
             "..... /sp\n   5. Default File Section PATH .... /dd\n   6. Default Message Base "
             "PATH .... /mp\n   7. Sysop Message Base PATH ...... /sm\n   8. Default Capture "
             "directory .... /cp\n   9. Log file PATH ................ /lo\n\n  Which One? ");
  expectMenu("Prefixes & Suffixes",
             "\n  1. Indicator char. [-] ... pf\n  2.       ''        [+] ... p+\n  3.       ''  "
             "      [*] ... p*\n  4.       ''        [!] ... p!\n\n  Which One? ");
  expectMenu(
      "CTS, RTS & DTE Options",
      "\n   1. Use CTS flow control? ............ FALSE\n   2. Use RTS flow control? "
      "............ FALSE\n   3. Fixed DTE baud rate? ............. FALSE\n\n   Which One? ");
  expectMenu("LAN Setup", "\n  1. PID Number . 3\n  2. PID Name ... node\n  3. LAN Path ... "
                          "/lan\n\n  Which One? ");
  // Speed slot 1 is in no menu: the eight speeds are slots 0 and 2 to 8.
  expectMenu("Non-Hayes Modem Setup",
             "\n   1. Set modem speed  300 .. S0\n   2.       ''        1200 .. S2\n   3.       "
             "''        2400 .. S3\n   4.       ''        4800 .. S4\n   5.       ''        9600 "
             ".. S5\n   6.       ''       19200 .. S6\n   7.       ''       38400 .. S7\n   8.  "
             "     ''      115200 .. S8\n   9. Set data format 7-N ... F0\n  10.       ''      "
             "  7-E ... F1\n  11.       ''        7-O ... F2\n  12.       ''        7-M ... F3\n "
             " 13.       ''        8-N ... F4\n  14.       ''        8-E ... F5\n  15.       ''   "
             "     8-O ... F6\n  16.       ''        8-M ... F7\n\n   Which One? ");
}

TEST_F(MenuTableTest, ColoursWithTheirNamesBeside) {
  const core::Settings &s = settings;
  // The colour legend stands beside items 4 to 13, whose values are padded to six columns to keep
  // it aligned. The other values end their lines, so padding there would fail the comparison. Each
  // \304 is one raw byte, C4h, and the menu must return that byte rather than a UTF-8 sequence.
  expectMenu(
      "Screen Colors",
      fmt("\n   1. Online foreground ............ %d\n   2. Online background ............ "
          "%d\n   3. Window foreground ............ %d\n   4. Window background ............ "
          "%-6d     Color Numbers\n   5. Window frame foreground ...... "
          "%-6d\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304"
          "\304\304\304\304\304\n   6. Window frame background ...... %-6d0: Black     8: Dark "
          "Gray\n   7. Window title foreground ...... %-6d1: Blue      9: L. Blue\n   8. Window "
          "title background ...... %-6d2: Green    10: L. Green\n   9. Option hi-lite "
          "foreground .... %-6d3: Cyan     11: L. Cyan\n  10. Option hi-lite background .... "
          "%-6d4: Red      12: L. Red\n  11. Option lo-lite foreground .... %-6d5: Purple   13: "
          "L. Purple\n  12. Option lo-lite background .... %-6d6: Brown    14: Yellow\n  13. "
          "Status Line foreground ....... %-6d7: Gray     15: White\n  14. Status Line "
          "background ....... %d\n  15. Phone Dir hi-lite foreground . %d\n  16. Phone Dir "
          "hi-lite background . %d\n  17. Chat Mode remote foreground .. %d\n  18. Chat Mode "
          "local foreground ... %d\n\n  Which One? ",
          s.FG, s.BG, s.WF, s.WB, s.WR, s.WS, s.WU, s.WV, s.HF, s.HB, s.OF, s.OB, s.TF, s.TB, s.DU,
          s.DV, s.CR, s.CF));
}

TEST_F(MenuTableTest, ResultCodesWithTheirLabels) {
  const char *labels[] = {" 1. Okay ............", " 2. Connect 300 .....", " 3. Ring, local .....",
                          " 4. No Carrier ......", " 5. Error ...........", " 6. Connect 1200 ....",
                          " 7. No Dial Tone ....", " 8. Busy ............", " 9. No Answer .......",
                          "10  Connect 4800 ....", "11. Connect 2400 ....", "12. Ringing, remote .",
                          "13. Voice Answered ..", "14. Connect 9600 ....", "15.    ''   4800/ECC ",
                          "16.    ''   1200/ECC ", "17.    ''   2400/ECC ", "18.    ''   9600/ECC ",
                          "19.    ''  19200/ECC "};
  std::string want;
  // Label i goes with RC[i], so slot 0 is item 1. The label array needs an entry for each of the
  // kResultCodes slots, or this loop reads past its end.
  for (int i = 0; i < core::Settings::kResultCodes; ++i)
    want += fmt("\n  %s.. %s", labels[i], settings.RC[size_t(i)].c_str());
  expectMenu("Modem Result Codes", want + "\n\n  Which One? ");
}

TEST_F(MenuTableTest, MiscellaneousInBothEditions) {
  const core::Settings &s = settings;
  // Builds the screen for either edition: only the two host-mode strings and the NO KILL default
  // are passed in, as the other values are the same in both.
  auto misc = [&](const std::string &ho, const std::string &as, const std::string &nk) {
    return fmt("\n   1. DMA option: FAST/SLOW ........ %s\n   2. Check diskspace before D/L? .. "
               "%s\n   3. Minutes until screen blanks .. %d\n",
               s.DM.c_str(), s.CK.c_str(), s.SB) +
           fmt("   4. Play music from BBS? ......... %s\n", s.MM.c_str()) +
           fmt("   5. Host Mode: Modem init string . %s\n   6. Modem answer string .......... "
               "%s\n",
               ho.c_str(), as.c_str()) +
           fmt("   7. BIOS Video, TRUE/FALSE/MIXED . %s\n", s.SO.c_str()) +
           fmt("   8. Setup for non-Hayes modems.\n   9. Paginate printer output ...... %s\n  "
               "10. Lines per printed page ....... %d\n  11. Swap BackSpace & Del keys? ... %s\n",
               s.PG.c_str(), s.LP, s.BS.c_str()) +
           fmt("  12. Default messages to NO KILL .. %s\n", nk.c_str()) +
           fmt("  13. CTS, RTS and DTE options.\n  14. BREAK time, millisecs ........ %d\n  15. ~ "
               "delay time, millisecs ...... %d\n\n  Which One? ",
               s.BL, s.TL);
  };
  // The host-mode modem strings are wider than their fields: the menu shows the field's width.
  expectMenu("Miscellaneous", misc(s.HO.substr(0, 34), s.AS, s.NK));
  // Without the host edition the three items keep their lines and numbers but show n/a instead of
  // the setting.
  expectMenu("Miscellaneous", misc("n/a", "n/a", "n/a"), false);

  std::vector<std::string> paths = lines("PATH Names", false);
  // One blank line, nine items, a blank line and the prompt make 12. The leading blank line makes
  // an item's number its index, so paths[5] is item 5.
  ASSERT_EQ(paths.size(), 12u);
  EXPECT_EQ(paths[4], "   4. Default Script directory ..... /sp");
  EXPECT_EQ(paths[5], "   5. Default File Section PATH .... n/a");
  EXPECT_EQ(paths[6], "   6. Default Message Base PATH .... n/a");
  EXPECT_EQ(paths[7], "   7. Sysop Message Base PATH ...... n/a");
  EXPECT_EQ(paths[8], "   8. Default Capture directory .... /cp");
}

// Cutting a text to its field loses nothing but display, whereas a number cut from 1234 to 123
// would read as a different value.
TEST_F(MenuTableTest, ATextShowsItsFieldAndANumberShowsWhole) {
  settings.PR = "ATDT*70,,,1234567890A"; // 21 characters in a field of 13
  settings.XO = 1234;                    // four digits in a field of 3
  std::vector<std::string> shown = lines("Reconfigure.  Use: | for CR, ~ for delay.");
  ASSERT_GT(shown.size(), 15u);
  // The label and its dots take 28 columns, the cut text 13 and the separating blank one, which
  // makes 42; what follows is the right-hand column.
  EXPECT_EQ(shown[14].substr(0, 42), "  14. Modem dial prefix ... ATDT*70,,,123 ");
  // The four digits use up part of the 13-column padding, leaving nine blanks and the separator,
  // so the line's right half stays in place.
  EXPECT_EQ(shown[7].substr(0, 42), "   7. XON char, decimal ... 1234          ");
}

// Every item names a setting that exists, of the kind its field edits, and a text field is no
// wider than what the setting holds.
void checkItems(const setup::Menu &menu, core::Settings &s) {
  // A failed ASSERT leaves only the current call: the rest of that menu is skipped, while the
  // menus above it are still checked.
  for (const setup::Item &item : menu.items) {
    // The traces of nested calls add up, so a failure deep in the tree is reported with the item
    // of each menu that leads to it.
    SCOPED_TRACE(std::string(menu.title) + ": " + item.label);
    switch (item.kind) {
    case setup::Kind::Menu:
      // Checked before the recursion, which dereferences the pointer. The walk ends only if no
      // menu leads back to one above it.
      ASSERT_NE(item.menu, nullptr);
      checkItems(*item.menu, s);
      break;
    case setup::Kind::Number:
    case setup::Kind::Colour: {
      core::SettingField f = core::FindSetting(s, item.key);
      // Either integer size will do. The width is not compared, since a number is shown whole even
      // when it is wider than its field.
      EXPECT_TRUE(f.i16 || f.i32);
      break;
    }
    case setup::Kind::Text: {
      core::SettingField f = core::FindSetting(s, item.key);
      ASSERT_NE(f.str, nullptr);
      // A wider field would offer columns that the setting has no room to fill. A narrower one is
      // fine, as the field editor scrolls.
      EXPECT_LE(size_t(item.width), f.capacity);
      break;
    }
    // Other kinds pass unchecked, so a new kind that edits a setting needs its own case here.
    default:
      break;
    }
  }
}

// Starting at the root reaches the submenus through their Menu items, so an item added to one of
// them is checked without a change here.
TEST_F(MenuTableTest, EveryItemNamesASettingOfItsKind) {
  checkItems(setup::kReconfigure, settings);
}

} // namespace
} // namespace setup_test
