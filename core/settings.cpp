// The built-in defaults of the configuration record: most sit beside the fields in settings.h;
// the tables (external protocols, result codes) and the monochrome colour set are filled here.
#include "core/settings.h"

namespace core {

namespace {

// Arguments come in the order of the file's protocol line, so the first entry is written as
// "E0=J,N,N,N,JM,Jmodem".
ExternalProtocol protocol(char menu, char batch, char twoWay, char overlay, const char *bat,
                          const char *name) {
  ExternalProtocol p;
  p.menuChar = menu;
  p.batch = batch;
  p.twoWay = twoWay;
  p.overlay = overlay;
  // Must be exactly two characters: the loader takes the name from a fixed position after it, so a
  // longer code would spill into the name on the next load.
  p.batCode = bat;
  p.name = name;
  return p;
}

// The number in a text is separate from its slot: slot 5 is written as "RC=5,5,CONNECT 1200" and
// reads back as "5,CONNECT 1200". Keep one entry per slot, since a missing one would be a null
// pointer copied into a string.
constexpr const char *kResultCodeDefaults[Settings::kResultCodes] = {"0,OK",
                                                                     "1,CONNECT",
                                                                     "2,RING",
                                                                     "3,NO CARRIER",
                                                                     "4,ERROR",
                                                                     "5,CONNECT 1200",
                                                                     "6,NO DIAL TONE",
                                                                     "7,BUSY",
                                                                     "8,NO ANSWER",
                                                                     "9,CONNECT 4800",
                                                                     "10,CONNECT 2400",
                                                                     "11,RINGING",
                                                                     "12,VOICE",
                                                                     "13,CONNECT 9600",
                                                                     "14,CONNECT 4800/ARQ",
                                                                     "15,CONNECT 1200/ARQ",
                                                                     "16,CONNECT 2400/ARQ",
                                                                     "17,CONNECT 9600/ARQ",
                                                                     "18,CONNECT 19200/ARQ"};

} // namespace

// ApplyDefaults assigns a fresh Settings before the file's lines are applied, so a key absent from
// the file keeps the value given here or in the header.
Settings::Settings() {
  // E0..E4 ship with the usual outside protocols; E5..E9 stay unused (blank menu character).
  E[0] = protocol('J', 'N', 'N', 'N', "JM", "Jmodem");
  E[1] = protocol('K', 'Y', 'N', 'N', "KR", "Kermit");
  E[2] = protocol('Z', 'Y', 'N', 'N', "ZM", "Zmodem");
  E[3] = protocol('G', 'Y', 'N', 'N', "YG", "Ymodem-G");
  E[4] = protocol('I', 'Y', 'Y', 'Y', "BI", "BiModem");
  for (int i = 0; i < kResultCodes; ++i)
    RC[i] = kResultCodeDefaults[i];
}

// FG, BG, CR and CF keep their values. LoadSettings resets the whole record, undoing an earlier
// call; a call after it overwrites the colours the file set.
void Settings::useMonochromeColours() {
  WF = 15;
  WB = 0;
  WR = 7;
  WS = 0;
  WU = 0;
  WV = 7;
  HF = 15;
  HB = 0;
  OF = 7;
  OB = 0;
  TF = 0;
  TB = 7;
  DU = 0;
  DV = 7;
}

} // namespace core
