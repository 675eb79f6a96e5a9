// The one configuration record. Every field is named by its two-letter key in QK.CNF; the
// tables (non-Hayes commands, external protocols, result codes) are kept in the slots the
// program uses, and the file's own numbering is the loader's business (settings_file.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace core {

// One entry of the external protocol table (E0..E9).
struct ExternalProtocol {
  char menuChar = ' '; // blank: entry unused
  char batch = ' ';    // 'Y' or 'N'
  char twoWay = ' ';
  char overlay = ' ';
  std::string batCode = "  "; // two characters naming the batch files
  std::string name;           // at most 14 characters
  bool used() const { return menuChar != ' '; }
};

struct Settings {
  static constexpr int kDataFormats = 8; // slot = (data bits - 7) * 4 + parity
  static constexpr int kSpeedSlots = 9;  // 300,-,1200,2400,4800,9600,19200,38400,115200
  static constexpr int kProtocols = 10;
  static constexpr int kResultCodes = 19;

  int16_t CM = 1, ST = 1, DA = 8, PA = 0;
  std::string SR = "FALSE";
  int32_t BA = 1200, LB = 300, MB = 19200;
  std::string CS = "FALSE", RS = "FALSE";
  int16_t CL = 16;
  std::array<std::string, kDataFormats> dataFormat; // P0..P7, by slot
  std::array<std::string, kSpeedSlots> speedCommand; // S1..S9, by slot
  std::string PR = "ATDT", HU = "~+++~ATH|";
  std::string PF = " ", Pplus = " ", Pstar = " ", Pbang = " "; // PF, P+, P*, P!
  std::string PO = "|~", MI = "AT V1 Q0 E0 X1 S0=0 S2=43|", SY, SN;
  int16_t RT = 90;
  std::string HY = "ATH0|", HN = "ATH1|", FC = "FALSE", AR = "TRUE";
  int16_t CT = 60;
  std::string DP, TP, UP, SP;
  int16_t LN = 0;
  std::string LD, LR;
  std::array<ExternalProtocol, kProtocols> E;
  std::string LF = "FALSE", LO;
  int16_t TL = 1000, BL = 250;
  std::string CP;
  int16_t XO = 17, XF = 19;
  std::string VT = "FALSE", EW = "FALSE", WN = "FALSE", SO = "MIXED";
  int16_t FG = 7, BG = 0;
  char CC = ';';
  int16_t MX = 8;
  std::string PC, EL = "CR", BP = "FALSE";
  int16_t WF = 2, WB = 0, WR = 1, WS = 1, WU = 14, WV = 4, DU = 11, DV = 0, CR = 11, CF = 2;
  int16_t HF = 14, HB = 0, OF = 6, OB = 0, TF = 3, TB = 6;
  std::string LG = "FALSE";
  int16_t AD = 0;
  std::string AE = "FALSE";
  int16_t MD = 0, ED = 0;
  std::string PD = "QK", DM = "FAST", FD = "FALSE", MM = "TRUE";
  int16_t LP = 60;
  std::string KY = "QK", BS = "FALSE", AW = "TRUE", CK = "TRUE";
  int16_t SB = 0;
  std::string AS = "ATA|", PG = "FALSE", MP, DD;
  std::string HO = "AT V1 Q0 E0 M0 X1 S0=1 S2=255|", NK = "TRUE", SM;
  std::array<std::string, kResultCodes> RC;

  // Switches read from their texts each time, so that whatever changes a text (the loader, the
  // setup menus, a script) changes its switch with it.
  bool vt100() const;                    // VT
  bool autoLinefeed() const;             // LF
  bool stripBit7() const;                // SR
  bool swapBackspace() const;            // BS
  bool autoWrap() const;                 // AW
  bool directVideo() const;              // SO begins with F
  int32_t screenBlankHundredths() const; // SB minutes

  Settings();
  // Colour defaults for a monochrome display instead of a colour one.
  void useMonochromeColours();
};

// A boolean word: only the first letter counts. For AW, MM and WN anything not beginning with F
// is true; for the others only a word beginning with T.
inline bool isTrue(const std::string &word) { return !word.empty() && (word[0] == 'T' || word[0] == 't'); }
inline bool isNotFalse(const std::string &word) { return word.empty() || (word[0] != 'F' && word[0] != 'f'); }

inline bool Settings::vt100() const { return isTrue(VT); }
inline bool Settings::autoLinefeed() const { return isTrue(LF); }
inline bool Settings::stripBit7() const { return isTrue(SR); }
inline bool Settings::swapBackspace() const { return isTrue(BS); }
inline bool Settings::autoWrap() const { return isNotFalse(AW); }
inline bool Settings::directVideo() const { return !SO.empty() && (SO[0] == 'F' || SO[0] == 'f'); }
inline int32_t Settings::screenBlankHundredths() const { return int32_t(SB) * 6000; }

} // namespace core
