// QK.CNF as the program reads and writes it: the first-start file, the loader's line rules and
// normalization (fed through real files), the round trip, and the replace-whole save.
#include "core/settings_file.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/services.h"
#include "platform/posix/posix_dos_fs.h"
#include "temp_dir.h"
#include "tests/support/virtual_clock.h"

namespace {

using core::Settings;

// The file's lines, split at CR LF; a bare LF or CR, or a missing final CR LF, is a failure.
std::vector<std::string> crlfLines(const std::string &text) {
  // The scan jumps from pair to pair: "a\r\nb\r\n" gives "a", moves pos to 3, then gives "b". An
  // unfinished tail is reported and left out of the result; empty text gives no lines and no
  // failure.
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) {
      ADD_FAILURE() << "text does not end with CR LF";
      break;
    }
    std::string line = text.substr(pos, end - pos);
    // The search stops only at a full CR LF pair, so a stray CR or LF stays inside the piece and
    // is caught here: "a\nb\r\n" arrives as the single line "a\nb". The check is not fatal, so the
    // remaining lines are still split.
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
    out.push_back(line);
    pos = end + 2;
  }
  return out;
}

std::string keyOf(const std::string &line) {
  return line.substr(0, line.find('='));
}

// The order is not numeric throughout: S1 follows S9 because it fills the last speed slot. The
// entries come to 136 and the last 19 are the repeated RC, so the RC lines start at index 117. A
// key added to the file must be added here, and the tests that count lines change with it.
const std::vector<std::string> kKeyOrder = {
    "CM", "ST", "DA", "PA", "SR", "BA", "LB", "MB", "CS", "RS", "CL", "P0", "P1", "P2", "P3", "P4",
    "P5", "P6", "P7", "S2", "S3", "S4", "S5", "S6", "S7", "S8", "S9", "S1", "PR", "HU", "PF", "P+",
    "P*", "P!", "PO", "MI", "SY", "SN", "RT", "HY", "HN", "FC", "AR", "CT", "DP", "TP", "UP", "SP",
    "LN", "LD", "LR", "E0", "E1", "E2", "E3", "E4", "E5", "E6", "E7", "E8", "E9", "LF", "LO", "TL",
    "BL", "CP", "XO", "XF", "VT", "EW", "WN", "SO", "FG", "BG", "CC", "MX", "PC", "EL", "BP", "WF",
    "WB", "WR", "WS", "WU", "WV", "DU", "DV", "CR", "CF", "HF", "HB", "OF", "OB", "TF", "TB", "LG",
    "AD", "AE", "MD", "ED", "PD", "DM", "FD", "MM", "LP", "KY", "BS", "AW", "CK", "SB", "AS", "PG",
    "MP", "DD", "HO", "NK", "SM", "RC", "RC", "RC", "RC", "RC", "RC", "RC", "RC", "RC", "RC", "RC",
    "RC", "RC", "RC", "RC", "RC", "RC", "RC", "RC"};

// Members are built in the order they are declared, so clock, fs and state must stay above
// services, which is built from them. dir comes first and is therefore destroyed last, after the
// members that work in it. Home is set both in services and in paths, and both name the same
// directory.
class SettingsFileTest : public ::testing::Test {
protected:
  SettingsFileTest() {
    fs.changeDirectory(dir.path());
    services.homeDirectory = dir.path();
    services.hooks.print = [this](const std::string &t) { printed += t; };
    paths.home = dir.path();
    paths.currentDirectory = "/start/here";
  }

  // Load from a QK.CNF holding these lines (CR LF after each).
  Settings loadLines(const std::vector<std::string> &lines) {
    // Writing truncates the file, so each call starts from these lines alone, and a key they leave
    // out comes back with its default.
    std::string text;
    for (const std::string &l : lines)
      text += l + "\r\n";
    dir.write("QK.CNF", text);
    Settings s;
    EXPECT_TRUE(core::LoadSettings(s, services, paths));
    return s;
  }

  TempDir dir;
  VirtualClock clock;
  platform::PosixDosFs fs;
  core::ProgramState state; // host mode is switched on here
  core::Services services{clock, fs, nullptr, &state};
  std::string printed;
  core::SettingsPaths paths;
};

TEST_F(SettingsFileTest, FirstStartWritesEveryKeyInOrderWithTheDefaults) {
  Settings s;
  EXPECT_FALSE(core::LoadSettings(s, services, paths));
  ASSERT_TRUE(dir.has("QK.CNF"));
  std::vector<std::string> lines = crlfLines(dir.read("QK.CNF"));
  ASSERT_EQ(lines.size(), 136u);
  std::vector<std::string> keys;
  for (const std::string &l : lines)
    keys.push_back(keyOf(l));
  EXPECT_EQ(keys, kKeyOrder);

  auto has = [&](const std::string &line) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  };
  // Blanks count in these values: PF is a single blank, and the unused E5 entry keeps its commas
  // around four one-blank flags, a two-blank code and an empty name.
  for (const char *line : {"CM=1",
                           "BA=1200",
                           "LB=300",
                           "MB=19200",
                           "CL=16",
                           "PR=ATDT",
                           "HU=~+++~ATH|",
                           "PF= ",
                           "PO=|~",
                           "MI=AT V1 Q0 E0 X1 S0=0 S2=43|",
                           "CC=;",
                           "KY=QK",
                           "PD=QK",
                           "SO=MIXED",
                           "DM=FAST",
                           "AW=TRUE",
                           "LG=FALSE",
                           "HO=AT V1 Q0 E0 M0 X1 S0=1 S2=255|",
                           "SM=",
                           "P6=",
                           "S1=",
                           "E0=J,N,N,N,JM,Jmodem",
                           "E4=I,Y,Y,Y,BI,BiModem",
                           "E5= , , , ,  ,",
                           "WF=2",
                           "TB=6"})
    has(line);
  has("DP=" + dir.path());
  has("LO=" + dir.path());
  has("DD=/start/here");
  const char *codes[] = {"0,OK",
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
  // An RC line carries its number twice, first as the table index and then as the start of the
  // stored text: entry 3 holds "3,NO CARRIER" and is written as RC=3,3,NO CARRIER. The 19 entries
  // end the file, so they begin at 136 - 19 = 117.
  for (int i = 0; i < 19; ++i)
    EXPECT_EQ(lines[117 + i], "RC=" + std::to_string(i) + "," + codes[i]);
  EXPECT_EQ(printed, "");

  // The second start reads what the first wrote.
  Settings again;
  EXPECT_TRUE(core::LoadSettings(again, services, paths));
  EXPECT_EQ(core::FormatSettings(again), core::FormatSettings(s));
}

struct LineCase {
  const char *what;
  std::vector<std::string> lines; // the file
  std::string expect;             // a line the normalized settings are written with
};

// A case for a refused line expects the value that must survive it: ZZ=1 and C=5 leave CM at 1,
// and P8=X leaves P7 empty. Cases with two lines test keys that depend on each other or repeat.
TEST_F(SettingsFileTest, LoaderRulesAndNormalization) {
  // Some results need working out. LN=70000 wraps to 70000 - 65536 = 4464. In CM:2 the key is the
  // first two characters, the third is skipped and the value starts at the fourth. LR keeps 61
  // characters, the slash and 60 of the 70 x. The E8 name keeps a.b{c}~d$e-f_g, and its dot,
  // braces and tilde become underscores. RC=-1 must not reach any entry, so 18 still has its
  // default.
  const std::vector<LineCase> cases = {
      {"lower-case key", {"cm=2"}, "CM=2"},
      {"separator not examined", {"CM:2"}, "CM=2"},
      {"last of two wins", {"CM=2", "CM=3"}, "CM=3"},
      {"port out of range", {"CM=7"}, "CM=1"},
      {"unparsable number is 0", {"XO=abc"}, "XO=0"},
      {"leading blanks, sign, trailing junk", {"TL=  -5x"}, "TL=-5"},
      {"integers are 16 bits", {"LN=70000"}, "LN=4464"},
      {"invalid baud", {"BA=57600"}, "BA=1200"},
      {"short form 19", {"BA=19"}, "BA=19200"},
      {"short form 115 in MB", {"MB=115"}, "MB=115200"},
      {"invalid MB takes BA", {"BA=9600", "MB=1234"}, "MB=9600"},
      {"invalid LB takes BA", {"BA=2400", "LB=0"}, "LB=2400"},
      {"capture size low", {"CL=4"}, "CL=8"},
      {"capture size high", {"CL=999"}, "CL=256"},
      {"xmodem buffers low", {"MX=2"}, "MX=4"},
      {"xmodem buffers high", {"MX=300"}, "MX=255"},
      {"word trimmed and upper-cased", {"SR= true "}, "SR=TRUE"},
      {"word cut to 5", {"VT=truest"}, "VT=TRUES"},
      {"text cut to capacity", {"PD=ABCDEFGHIJKLMNOPQRSTU"}, "PD=ABCDEFGHIJKLMNOPQ"},
      {"modem string trimmed, case kept", {"PR=  atdp  "}, "PR=atdp"},
      {"comment character", {"CC=#x"}, "CC=#"},
      {"unknown key ignored", {"ZZ=1", "C=5"}, "CM=1"},
      // Paths keep their case on Linux; only blanks and one trailing separator go.
      {"path: case kept, one backslash dropped", {"DP=c:\\comm\\"}, "DP=c:\\comm"},
      {"path: lone letter gets a colon", {"DP=d"}, "DP=d:"},
      {"path: interior blanks kept", {"DP=  /home/u/My Files/  "}, "DP=/home/u/My Files"},
      {"path: root stays root", {"TP=/"}, "TP=/"},
      {"path: drive root", {"UP=C:\\"}, "UP=C:"},
      {"path: only one separator", {"SP=/a//"}, "SP=/a/"},
      {"path: cut to 61", {"LR=/" + std::string(70, 'x')}, "LR=/" + std::string(60, 'x')},
      {"E5 with # is unused", {"E5=#,Y,Y,Y,XX,Name"}, "E5= , , , ,  ,"},
      {"E6 flags, BAT code and name", {"E6=q,y,x,n,z:,My Proto"}, "E6=Q,Y,N,N,Z_,My_Proto"},
      {"E line cut short: fields blank", {"E7=A"}, "E7=A,N,N,N,__,"},
      {"E name cut to 14 and cleaned",
       {"E8=1,N,N,N,AB,a.b{c}~d$e-f_ghijkl"},
       "E8=1,N,N,N,AB,a_b_c__d$e-f_g"},
      {"E0 replaced", {"E0=k,n,n,y,kk,Kermit 2"}, "E0=K,N,N,Y,KK,Kermit_2"},
      {"RC replaces entry 7", {"RC=7,7,BUSY 2"}, "RC=7,7,BUSY 2"},
      {"RC index out of range", {"RC=20,20,X"}, "RC=7,7,BUSY"},
      {"RC without comma", {"RC=7"}, "RC=7,7,BUSY"},
      {"RC comma must follow the first character", {"RC=,5"}, "RC=0,0,OK"},
      {"RC negative index", {"RC=-1,X"}, "RC=18,18,CONNECT 19200/ARQ"},
      {"RC entry trimmed", {"RC=3,  3,NO CARRIER  "}, "RC=3,3,NO CARRIER"},
      {"P6 is 7-M", {"P6=SET 7M"}, "P6=SET 7M"},
      {"P7 is 8-M", {"P7=SET 8M"}, "P7=SET 8M"},
      {"S1 is 115200", {"S1=AT115200"}, "S1=AT115200"},
      {"S table text cut to 15", {"S3=0123456789ABCDEFG"}, "S3=0123456789ABCDE"},
      {"P8 is no key", {"P8=X"}, "P7="},
  };
  for (const LineCase &c : cases) {
    SCOPED_TRACE(c.what);
    Settings s = loadLines(c.lines);
    std::vector<std::string> lines = crlfLines(core::FormatSettings(s));
    EXPECT_EQ(lines.size(), 136u);
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.expect), lines.end())
        << "no line " << c.expect;
  }
  EXPECT_EQ(printed, "");
}

TEST_F(SettingsFileTest, TablesLandInTheirSlots) {
  Settings s = loadLines(
      {"P0=7N", "P3=8N", "P6=7M", "P7=8M", "S2=AT300", "S3=unused", "S9=AT38400", "S1=AT115200"});
  // P3 lands in slot 4, not 3, because slot 3 belongs to the key P6. Taking the digit as the index
  // would put 8N where 7M belongs.
  EXPECT_EQ(s.dataFormat[0], "7N");
  EXPECT_EQ(s.dataFormat[3], "7M"); // 7-M sits between 7-O and 8-N
  EXPECT_EQ(s.dataFormat[4], "8N");
  EXPECT_EQ(s.dataFormat[7], "8M");
  // The speed keys count from S2, so S2 is slot 0, S3 slot 1 and S9 slot 7; S1 comes after them in
  // slot 8.
  EXPECT_EQ(s.speedCommand[0], "AT300");
  EXPECT_EQ(s.speedCommand[1], "unused");
  EXPECT_EQ(s.speedCommand[7], "AT38400");
  EXPECT_EQ(s.speedCommand[8], "AT115200");
}

TEST_F(SettingsFileTest, DerivedSwitches) {
  struct Case {
    std::vector<std::string> lines;
    std::function<bool(const Settings &)> holds;
  };
  // The switches differ in what an odd word means. SR=yes is not true, so its switch is off, while
  // AW=nonsense leaves wrapping on and it takes false to turn it off. SO is reversed: false turns
  // direct video on. SB counts minutes, so 5 gives 5 * 60 * 100 = 30000 hundredths of a second.
  const std::vector<Case> cases = {
      {{"VT=True"}, [](const Settings &s) { return s.vt100(); }},
      {{"LF=t"}, [](const Settings &s) { return s.autoLinefeed(); }},
      {{"SR=yes"}, [](const Settings &s) { return !s.stripBit7(); }},
      {{"BS=TRUE"}, [](const Settings &s) { return s.swapBackspace(); }},
      {{"AW=nonsense"}, [](const Settings &s) { return s.autoWrap(); }},
      {{"AW=false"}, [](const Settings &s) { return !s.autoWrap(); }},
      {{"SO=false"}, [](const Settings &s) { return s.directVideo(); }},
      {{"SO=MIXED"}, [](const Settings &s) { return !s.directVideo(); }},
      {{"SB=5"}, [](const Settings &s) { return s.screenBlankHundredths() == 30000; }},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].lines[0]);
    EXPECT_TRUE(cases[i].holds(loadLines(cases[i].lines)));
  }
  // A text changed after the load (by a menu or a script) is its switch at once: nothing
  // derived from the old text is left behind.
  Settings s = loadLines({"VT=FALSE", "AW=TRUE", "BS=FALSE", "SB=0"});
  // The words are assigned in capitals, the form a load leaves them in, since no normalization
  // runs after these assignments.
  s.VT = "TRUE";
  s.AW = "FALSE";
  s.BS = "TRUE";
  s.SB = 2;
  EXPECT_TRUE(s.vt100());
  EXPECT_FALSE(s.autoWrap());
  EXPECT_TRUE(s.swapBackspace());
  EXPECT_EQ(s.screenBlankHundredths(), 12000);
}

TEST_F(SettingsFileTest, FormatThenApplyGivesTheSameFile) {
  Settings s;
  core::ApplyDefaults(s, paths);
  // These values are hard on a line parser: a blank as CC, leading blanks and a comma in PF, an
  // equals sign in LD, commas inside an RC text, and slots 3 and 8, whose keys are P6 and S1. A
  // value split at the wrong sign or put in the wrong slot changes the second text.
  s.CM = 3;
  s.BA = 38400;
  s.LN = -7;
  s.CC = ' ';
  s.PF = "  9,";
  s.LD = "Node = one";
  s.E[6] = {'Q', 'Y', 'N', 'Y', "Z_", "My_Proto"};
  s.RC[12] = "12,VOICE, really";
  s.dataFormat[3] = "7M";
  s.speedCommand[8] = "S115";
  s.SM = "/var/qk/sysop mail";
  std::string once = core::FormatSettings(s);

  Settings back;
  // The starting defaults use other paths, so a path line that failed to apply would leave
  // /elsewhere or /else in the second text.
  core::ApplyDefaults(back, {"/elsewhere", "/else"});
  for (const std::string &line : crlfLines(once))
    core::ApplyLine(back, line);
  EXPECT_EQ(core::FormatSettings(back), once);

  // And through the real file: saved, then loaded and normalized, it reads the same.
  core::NormalizeSettings(s);
  // The settings are normalized before the save because a load normalizes too, and a value
  // corrected only there would make the texts differ.
  EXPECT_EQ(core::SaveSettings(s, services), 0);
  Settings loaded;
  EXPECT_TRUE(core::LoadSettings(loaded, services, paths));
  EXPECT_EQ(core::FormatSettings(loaded), core::FormatSettings(s));
}

TEST_F(SettingsFileTest, OverlongLineLosesItsRest) {
  // 259 characters: the loader takes 255 of them; "CM=4" beyond must not become a line.
  std::string longLine = "LD=" + std::string(252, 'a') + "CM=4";
  // "LD=" and 252 letters are exactly 255 characters, so the cut falls right before "CM=4". ST=2
  // shows that reading resumes at the next real line.
  Settings s = loadLines({longLine, "ST=2"});
  EXPECT_EQ(s.CM, 1);
  EXPECT_EQ(s.ST, 2);
  EXPECT_EQ(s.LD, std::string(19, 'a'));
}

TEST_F(SettingsFileTest, CtrlZEndsTheFile) {
  struct Case {
    const char *text;
    int cm, st;
  };
  // The literals are split after \x1a because a hex escape takes in every hex digit that follows,
  // and C and 5 are such digits. In the second case the text before the mark still counts, so ST
  // is 2 and not 25. A mark at the very start leaves both defaults, 1 and 1.
  for (const Case &c : {Case{"CM=2\r\n\x1a"
                             "CM=3\r\nST=2\r\n",
                             2, 1},
                        Case{"CM=2\r\nST=2\x1a"
                             "5\r\n",
                             2, 2},
                        Case{"\x1a"
                             "CM=2\r\n",
                             1, 1},
                        Case{"CM=2\nST=2", 2, 2}}) { // bare LF and no end on the last line
    SCOPED_TRACE(c.text);
    dir.write("QK.CNF", c.text);
    Settings s;
    EXPECT_TRUE(core::LoadSettings(s, services, paths));
    EXPECT_EQ(s.CM, c.cm);
    EXPECT_EQ(s.ST, c.st);
  }
}

TEST_F(SettingsFileTest, HostileBytesDoNotCrash) {
  std::string junk = "CC\r\nE9\r\nRC\r\nRC=\r\nP\r\n\r\nE3=\r\nCM=\0"
                     "5\r\n";
  // After some bytes above 127 come 1000 empty lines and a line of 5000 characters with no end,
  // far past the 255 the loader takes.
  junk += std::string("\xff\xfe=\x80\r\n", 6) + std::string(1000, '\n') + std::string(5000, 'x');
  dir.write("QK.CNF", junk);
  Settings s;
  EXPECT_TRUE(core::LoadSettings(s, services, paths));
  EXPECT_EQ(s.CC, '\0');
  EXPECT_FALSE(s.E[3].used());
  EXPECT_EQ(s.CM, 1);
  EXPECT_EQ(crlfLines(core::FormatSettings(s)).size(), 136u);
}

TEST_F(SettingsFileTest, SaveReplacesTheWholeFileKeepingItsSpelling) {
  dir.write("qk.cnf", "CM=3\r\n");
  Settings s;
  ASSERT_TRUE(core::LoadSettings(s, services, paths)); // found case-insensitively
  EXPECT_EQ(s.CM, 3);
  s.CM = 4;
  EXPECT_EQ(core::SaveSettings(s, services), 0);
  EXPECT_EQ(dir.names(), std::vector<std::string>{"qk.cnf"}); // no temporary left, no twin
  EXPECT_EQ(crlfLines(dir.read("qk.cnf")).front(), "CM=4");
  // The file held one line before. The save writes all the settings rather than patching the lines
  // it found.
  EXPECT_EQ(crlfLines(dir.read("qk.cnf")).size(), 136u);
}

TEST_F(SettingsFileTest, SaveIntoAMissingDirectoryReportsAndKeepsTheSettings) {
  services.homeDirectory = dir.path() + "/gone";
  Settings s;
  s.CM = 2;
  // A nonzero result is the failure, and the message goes out through the print hook, with the
  // file name joined by a backslash even here.
  EXPECT_NE(core::SaveSettings(s, services), 0);
  EXPECT_NE(printed.find("Unable to create: " + dir.path() + "/gone\\QK.CNF"), std::string::npos)
      << printed;
  EXPECT_EQ(s.CM, 2);

  // A first start in such a directory still comes up, on its defaults.
  printed.clear();
  paths.home = services.homeDirectory;
  Settings fresh;
  // False is the ordinary answer of a first start; being unable to write the file does not change
  // it.
  EXPECT_FALSE(core::LoadSettings(fresh, services, paths));
  EXPECT_EQ(fresh.BA, 1200);
}

} // namespace
