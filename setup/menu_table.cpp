// Every setup menu's items, in the order shown. The labels carry their own numbering and dots,
// so each line is the label followed by the value (a sub-menu item is its label alone).
#include "setup/menu_table.h"

namespace setup {

namespace {

// FALSE is the longest boolean word, at five letters. The end-of-line mode borrows the width
// because its longest value, CRLF, has four.
constexpr int kBool = 5; // boolean words are edited as words of up to five letters
// Only the visible part of a path is bounded here. A longer path scrolls in the field while edited
// and is cut to 34 columns when the menu is drawn.
constexpr int kPath = 34;

// For a number, width is also the most characters the editor lets in, so it must cover the largest
// value: a rate field of 6 takes 115200, and a sign would use up one place.
Item num(const char *label, const char *key, int width, Effect effect = Effect::None) {
  return {label, key, width, Kind::Number, 0, nullptr, false, effect};
}
// Here width sets only the columns shown. How much may be typed comes from the capacity
// FindSetting reports for the key, so key must name a string setting. A hostOnly item can show as
// n/a, and runMenu then refuses to edit it.
Item text(const char *label, const char *key, int width, bool hostOnly = false,
          Effect effect = Effect::None) {
  return {label, key, width, Kind::Text, 0, nullptr, hostOnly, effect};
}
// The item keeps the address of menu, so a menu must be a namespace-scope object defined above the
// item that opens it. That is why the sub-menus come first in this file and the Reconfigure screen
// last. The key is null because an item of this kind never looks up a setting.
Item sub(const char *label, const Menu &menu) {
  return {label, nullptr, 0, Kind::Menu, 0, &menu};
}
// Two columns hold the numbers 0 to 15. No effect is needed: the Colour kind itself makes editItem
// mark the colours as changed.
Item colour(const char *label, const char *key) {
  return {label, key, 2, Kind::Colour};
}
// The slot is a zero-based index into Settings::RC. With no key to look up a capacity, the 40 is
// both the field's width and the longest text that can be typed.
Item code(const char *label, int slot) {
  return {label, nullptr, 40, Kind::ResultCode, slot};
}
// The slot indexes Settings::speedCommand and has to agree with stringSlot in the serial speed
// table, where 300 has slot 0 and 1200 has slot 2.
Item speed(const char *label, int slot) {
  return {label, nullptr, 15, Kind::Speed, slot};
}
// The slot indexes Settings::dataFormat, a separate array from the speed strings, so its numbering
// starts again at 0.
Item format(const char *label, int slot) {
  return {label, nullptr, 15, Kind::Format, slot};
}

// The number typed at the question is the item's position in the array plus one, and the digits in
// the label are only text. Moving or inserting an item means renumbering the labels after it.
const Item kBaudItems[] = {
    num("   1. Default baud rate ... ", "BA", 6),
    num("   2. Minimum baud rate ... ", "LB", 6),
    num("   3. Maximum baud rate ... ", "MB", 6),
};
// Without a right column, item 1 stands on window row 2. These three items take rows 2 to 4, row 5
// is blank and the question is on row 6.
const Menu kBaud{"Baud Rates", kBaudItems, "   Which One? "};

const Item kAsciiItems[] = {
    text("   1. Line pacing character ............ ", "PC", 2),
    text("   2. End-of-Line mode (LF/CR/CRLF) .... ", "EL", kBool),
    num("   3. ASCII line delay, millisec ....... ", "ED", 4),
    num("   4. ASCII character delay, millisec .. ", "AD", 4),
    text("   5. ASCII Local Echo ................. ", "AE", kBool),
    text("   6. Pad empty lines with blanks? ..... ", "BP", kBool),
    num("   7. Macro character delay, millisec .. ", "MD", 4),
};
const Menu kAscii{"ASCII/Macro Transmit", kAsciiItems, "   Which One? "};

// The message-base and file-section paths belong to host mode.
const Item kPathItems[] = {
    text("   1. Phone directory PATH ......... ", "DP", kPath),
    text("   2. Default Upload directory ..... ", "UP", kPath),
    text("   3. Default Download directory ... ", "TP", kPath),
    text("   4. Default Script directory ..... ", "SP", kPath),
    text("   5. Default File Section PATH .... ", "DD", kPath, true),
    text("   6. Default Message Base PATH .... ", "MP", kPath, true),
    text("   7. Sysop Message Base PATH ...... ", "SM", kPath, true),
    text("   8. Default Capture directory .... ", "CP", kPath),
    text("   9. Log file PATH ................ ", "LO", kPath),
};
// The widest single-column menu of paths: a label of 37 columns and a field of 34 make 71, and
// with three spare columns and the frame the window runs from screen column 3 to 78.
const Menu kPaths{"PATH Names", kPathItems, "  Which One? "};

// The key's second character is the indicator in the label's brackets, except for the minus sign,
// whose key is PF.
const Item kPrefixItems[] = {
    text("  1. Indicator char. [-] ... ", "PF", 30),
    text("  2.       ''        [+] ... ", "P+", 30),
    text("  3.       ''        [*] ... ", "P*", 30),
    text("  4.       ''        [!] ... ", "P!", 30),
};
const Menu kPrefixes{"Prefixes & Suffixes", kPrefixItems, "  Which One? "};

// The colour names are matched to items 4 to 13 by position alone, so an item added above them
// shifts which line each name stands on. FG and BG are also compared by reconfigure to report a
// change of the online colours.
const Item kColourItems[] = {
    colour("   1. Online foreground ............ ", "FG"),
    colour("   2. Online background ............ ", "BG"),
    colour("   3. Window foreground ............ ", "WF"),
    colour("   4. Window background ............ ", "WB"),
    colour("   5. Window frame foreground ...... ", "WR"),
    colour("   6. Window frame background ...... ", "WS"),
    colour("   7. Window title foreground ...... ", "WU"),
    colour("   8. Window title background ...... ", "WV"),
    colour("   9. Option hi-lite foreground .... ", "HF"),
    colour("  10. Option hi-lite background .... ", "HB"),
    colour("  11. Option lo-lite foreground .... ", "OF"),
    colour("  12. Option lo-lite background .... ", "OB"),
    colour("  13. Status Line foreground ....... ", "TF"),
    colour("  14. Status Line background ....... ", "TB"),
    colour("  15. Phone Dir hi-lite foreground . ", "DU"),
    colour("  16. Phone Dir hi-lite background . ", "DV"),
    colour("  17. Chat Mode remote foreground .. ", "CR"),
    colour("  18. Chat Mode local foreground ... ", "CF"),
};
// Beside items 4 to 13 (code page 437: 196 is the single horizontal line).
const char *const kColourLegend[] = {
    "     Color Numbers",
    "\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304\304"
    "\304\304",
    "0: Black     8: Dark Gray",
    "1: Blue      9: L. Blue",
    "2: Green    10: L. Green",
    "3: Cyan     11: L. Cyan",
    "4: Red      12: L. Red",
    "5: Purple   13: L. Purple",
    "6: Brown    14: Yellow",
    "7: Gray     15: White",
};
// After the question come the right column (0, none), the legend, its first item and its padding.
// Item 4 gets legend text 0 and item 13 gets text 9. Padding a value to 6 columns, so that 7 and
// 15 take the same room, keeps the names aligned, as these labels are equally long.
const Menu kColours{"Screen Colors", kColourItems, "  Which One? ", 0, kColourLegend, 4, 6};

// Each slot is the label's number less one. The items are written two to a source line but shown
// in a single column.
const Item kCodeItems[] = {
    code("   1. Okay .............. ", 0),  code("   2. Connect 300 ....... ", 1),
    code("   3. Ring, local ....... ", 2),  code("   4. No Carrier ........ ", 3),
    code("   5. Error ............. ", 4),  code("   6. Connect 1200 ...... ", 5),
    code("   7. No Dial Tone ...... ", 6),  code("   8. Busy .............. ", 7),
    code("   9. No Answer ......... ", 8),  code("  10  Connect 4800 ...... ", 9),
    code("  11. Connect 2400 ...... ", 10), code("  12. Ringing, remote ... ", 11),
    code("  13. Voice Answered .... ", 12), code("  14. Connect 9600 ...... ", 13),
    code("  15.    ''   4800/ECC .. ", 14), code("  16.    ''   1200/ECC .. ", 15),
    code("  17.    ''   2400/ECC .. ", 16), code("  18.    ''   9600/ECC .. ", 17),
    code("  19.    ''  19200/ECC .. ", 18),
};
// This menu just fills the height: a blank row, 19 items, a blank row and the question make 22
// rows, 24 with the frame. A twentieth item would put the frame's bottom on row 25.
const Menu kCodes{"Modem Result Codes", kCodeItems, "  Which One? "};

const Item kFlowItems[] = {
    text("   1. Use CTS flow control? ............ ", "CS", kBool),
    text("   2. Use RTS flow control? ............ ", "RS", kBool),
    text("   3. Fixed DTE baud rate? ............. ", "FD", kBool),
};
const Menu kFlow{"CTS, RTS & DTE Options", kFlowItems, "   Which One? "};

// Speed slot 1 is used by no speed and shown nowhere.
const Item kNonHayesItems[] = {
    speed("   1. Set modem speed  300 .. ", 0),  speed("   2.       ''        1200 .. ", 2),
    speed("   3.       ''        2400 .. ", 3),  speed("   4.       ''        4800 .. ", 4),
    speed("   5.       ''        9600 .. ", 5),  speed("   6.       ''       19200 .. ", 6),
    speed("   7.       ''       38400 .. ", 7),  speed("   8.       ''      115200 .. ", 8),
    format("   9. Set data format 7-N ... ", 0), format("  10.       ''        7-E ... ", 1),
    format("  11.       ''        7-O ... ", 2), format("  12.       ''        7-M ... ", 3),
    format("  13.       ''        8-N ... ", 4), format("  14.       ''        8-E ... ", 5),
    format("  15.       ''        8-O ... ", 6), format("  16.       ''        8-M ... ", 7),
};
// Numbers and slots don't run in step. Item 1 is speed slot 0, items 2 to 8 have the slot of their
// own number, and items 9 to 16 are format slots 0 to 7.
const Menu kNonHayes{"Non-Hayes Modem Setup", kNonHayesItems, "   Which One? "};

// The two sub-menus opened from here are a third level, above this window and the Reconfigure
// screen. The Blanker effect makes editItem call noteActivity once the minutes have been edited.
const Item kMiscItems[] = {
    text("   1. DMA option: FAST/SLOW ........ ", "DM", 4),
    text("   2. Check diskspace before D/L? .. ", "CK", kBool),
    num("   3. Minutes until screen blanks .. ", "SB", 4, Effect::Blanker),
    text("   4. Play music from BBS? ......... ", "MM", kBool),
    text("   5. Host Mode: Modem init string . ", "HO", 34, true),
    text("   6. Modem answer string .......... ", "AS", 20, true),
    text("   7. BIOS Video, TRUE/FALSE/MIXED . ", "SO", kBool),
    sub("   8. Setup for non-Hayes modems.", kNonHayes),
    text("   9. Paginate printer output ...... ", "PG", kBool),
    num("  10. Lines per printed page ....... ", "LP", 3),
    text("  11. Swap BackSpace & Del keys? ... ", "BS", kBool),
    text("  12. Default messages to NO KILL .. ", "NK", kBool, true),
    sub("  13. CTS, RTS and DTE options.", kFlow),
    num("  14. BREAK time, millisecs ........ ", "BL", 4),
    num("  15. ~ delay time, millisecs ...... ", "TL", 4),
};
const Menu kMisc{"Miscellaneous", kMiscItems, "  Which One? "};

const Item kLanItems[] = {
    num("  1. PID Number . ", "LN", 1),
    text("  2. PID Name ... ", "LD", 15),
    text("  3. LAN Path ... ", "LR", 51),
};
const Menu kLan{"LAN Setup", kLanItems, "  Which One? "};

// Left labels are 28 columns long, so a value starts at column 29 and one of 13 columns ends at
// 41, short of the right column at 43. Item 19 may be 40 wide only because nothing stands beside
// it: item 37, the last, is on row 19 and item 19 on row 20. An item 38 would share that row.
const Item kReconfigureItems[] = {
    num("   1. COM port (1,2,3,4) .. ", "CM", 1, Effect::Port),
    num("   2. Number of stopbits .. ", "ST", 1),
    num("   3. Number of databits .. ", "DA", 1),
    {"   4. Parity type ......... ", "PA", 1, Kind::Parity},
    sub("   5. Baud Rate Setup.", kBaud),
    {"   6. External Protocol Setup.", nullptr, 0, Kind::Protocols},
    num("   7. XON char, decimal ... ", "XO", 3),
    num("   8. XOFF char, decimal .. ", "XF", 3),
    num("   9. Capture Buffer, KB .. ", "CL", 3),
    text("  10. VT-100 emulation .... ", "VT", kBool, false, Effect::Vt100),
    num("  11. Seconds to redial ... ", "RT", 5),
    text("  12. Carrier is forced? .. ", "FC", kBool),
    num("  13. Carrier timeout ..... ", "CT", 5),
    text("  14. Modem dial prefix ... ", "PR", 13),
    text("  15. Modem dial postfix .. ", "PO", 13),
    text("  16. Modem speaker - ON .. ", "SY", 13),
    text("  17. Modem speaker - OFF . ", "SN", 13),
    text("  18. Modem hang-up ....... ", "HU", 13),
    text("  19. Modem initialize .... ", "MI", 40),
    text("20. Auto Linefeed mode ... ", "LF", kBool),
    {"21. Macro comment char ... ", "CC", 1, Kind::Char},
    num("22. # of Xmodem buffers .. ", "MX", 3),
    sub("23. ASCII/Macro Xmit Setup.", kAscii),
    text("24. Keep a LOG file ...... ", "LG", kBool),
    text("25. Auto line wrap mode .. ", "AW", kBool),
    sub("26. Setup program PATH names.", kPaths),
    sub("27. Dialing Prefixes/Suffixes.", kPrefixes),
    sub("28. Screen Color Setup.", kColours),
    sub("29. Modem Result Codes.", kCodes),
    sub("30. Miscellaneous Options.", kMisc),
    text("31. Auto Redial on BUSY .. ", "AR", kBool),
    text("32. Stop window whistle? . ", "WN", kBool),
    text("33. Exploding windows? ... ", "EW", kBool),
    text("34. 8th bit stripping? ... ", "SR", kBool),
    text("35. Modem Off-Hook ....... ", "HN", 8),
    text("36. Modem On-Hook ........ ", "HY", 8),
    sub("37. LAN Parameter Setup.", kLan),
};

} // namespace

// With 20 as the first right-hand item, items 1 to 19 take rows 2 to 20 and items 20 to 37 take
// rows 2 to 19. A blank row and the question then end on row 22, the last inside a frame 24 rows
// high.
const Menu kReconfigure{"Reconfigure.  Use: | for CR, ~ for delay.", kReconfigureItems,
                        "  Enter the number to change or [Esc] to exit: ", 20};
// The item list is empty because runProtocols draws and edits these rows itself. Opened through
// runMenu, this menu would offer nothing to choose.
const Menu kProtocolsMenu{"External Protocols", {}, "    Which One? "};

} // namespace setup
