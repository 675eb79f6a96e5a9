// External protocols run for real: batch files written into a scratch home directory, run as
// shell scripts with the fake line as their standard input and output. The scripts record the
// arguments and directory they were given, and leave files where a protocol program would.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/activity_log.h"
#include "tests/child/child_fixture.h"
#include "transfer/external.h"
#include "transfer/transfer.h"

namespace {

namespace fs = std::filesystem;
using platform::KeyCode;
using transfer::ProtocolCode;
using transfer::TransferResult;

constexpr ProtocolCode kZmodem = ProtocolCode('O');  // E2, menu character Z
constexpr ProtocolCode kBiModem = ProtocolCode('Q'); // E4, two-way

class ExternalRun : public child_test::ChildFixture {
protected:
  ExternalRun() {
    state.line.speed = 38400;
    settings.LO = dir.path();
    settings.LG = "TRUE";
    settings.TP = dir.path() + "/down";
    settings.UP = dir.path() + "/up";
    fs::create_directories(settings.TP);
    fs::create_directories(settings.UP);
  }

  std::string home(const std::string &name) const { return dir.path() + "/" + name; }
  // A batch file that records its arguments (one a line) and its directory.
  void writeBatch(const std::string &name, const std::string &body) {
    std::ofstream(home(name)) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << home("args")
                              << "'\npwd > '" << home("pwd") << "'\n"
                              << body;
  }
  static void writeFile(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::vector<std::string> args() const {
    std::vector<std::string> out;
    std::istringstream in(readFile(home("args")));
    for (std::string line; std::getline(in, line);)
      out.push_back(line);
    return out;
  }
  std::string qkLog() {
    log.close();
    return readFile(home("QK.LOG"));
  }

  core::ActivityLog log{settings, services, nullptr};
  transfer::Transfer engine{services, settings, state, port, screen, windows, &keyboard};
  transfer::ExternalProtocols external{services, settings, state, screen, log, engine, child};
};

TEST_F(ExternalRun, CommandLinesWithAndWithoutTheBatchFileAtHome) {
  writeFile(home("up/a.txt"), "a");
  writeFile(home("up/b.txt"), "bb");
  writeFile(home("ZMTX.BAT"), "exit 0\n");
  ASSERT_TRUE(fs.changeDirectory(settings.UP));
  const core::ExternalProtocol &zm = settings.E[2];
  struct Case {
    std::string direction, spec, text;
    std::vector<std::string> args;
  };
  const std::string prefix = [&] {
    std::string p = dir.path() + "\\";
    for (char &c : p)
      c = char(std::toupper(uint8_t(c)));
    return p;
  }();
  const std::vector<Case> cases = {
      // Not at home: the bare name, no prefix; batch receives get no file name.
      {"RX", "*.*", "ZMRX 1 38400 ", {"1", "38400"}},
      {"RX", "wanted.zip", "ZMRX 1 38400 WANTED.ZIP", {"1", "38400", "wanted.zip"}},
      // At home: the prefix; a send names its files, wildcards expanded here.
      {"TX", "a.txt", prefix + "ZMTX 1 38400 A.TXT", {"1", "38400", "a.txt"}},
      {"TX", "*.TXT", prefix + "ZMTX 1 38400 *.TXT", {"1", "38400", "a.txt", "b.txt"}},
      {"TX", "a.txt;b.txt", prefix + "ZMTX 1 38400 A.TXT;B.TXT", {"1", "38400", "a.txt", "b.txt"}},
      // A name that could be an option is given as a path.
      {"TX", "-rf", prefix + "ZMTX 1 38400 -RF", {"1", "38400", "./-rf"}},
  };
  for (const Case &c : cases) {
    transfer::ExternalCommand cmd = external.command(zm, c.direction, c.spec);
    EXPECT_EQ(cmd.text, c.text) << c.spec;
    std::vector<std::string> sortedArgs = cmd.args;
    std::sort(sortedArgs.begin() + 2, sortedArgs.end());
    EXPECT_EQ(sortedArgs, c.args) << c.spec;
  }
  EXPECT_EQ(external.command(zm, "TX", "a.txt").program, home("ZMTX.BAT"));
  EXPECT_EQ(external.command(zm, "RX", "*.*").program, "ZMRX");
}

TEST_F(ExternalRun, AutoStartReceivesIntoTheDownloadDirectoryThroughTheWorkDirectory) {
  writeBatch("zmrx.bat", "printf 'payload-%04d' 7 > got.bin\n"); // found case-insensitively
  ASSERT_TRUE(fs.changeDirectory(settings.UP));
  external.zmodemAutoStart();
  EXPECT_EQ(args(), (std::vector<std::string>{"1", "38400"}));
  EXPECT_EQ(readFile(home("pwd")), settings.TP + "/QK$WORK$\n");
  EXPECT_EQ(readFile(settings.TP + "/got.bin"), "payload-0007");
  EXPECT_FALSE(fs::exists(settings.TP + "/QK$WORK$"));
  EXPECT_EQ(fs.currentDirectory(), settings.UP);
  EXPECT_EQ(engine.bytesReceived, 12);
  const std::string logged = qkLog();
  EXPECT_NE(logged.find("  ZMODEM RX: 1 FILES  12 BYTES  0:00:0"), std::string::npos) << logged;
  EXPECT_NE(logged.find("    got.bin            12\r\n"), std::string::npos) << logged;
  EXPECT_TRUE(port.isOpen());
}

TEST_F(ExternalRun, AReceivedNameThatIsThereGoesToDups) {
  writeBatch("ZMRX.BAT", "echo new > got.bin; echo other > more.bin\n");
  writeFile(settings.TP + "/got.bin", "old\n");
  ASSERT_TRUE(fs.changeDirectory(settings.TP));
  EXPECT_EQ(external.runExternal("RX", "*.*", kZmodem), TransferResult::Done);
  EXPECT_EQ(readFile(settings.TP + "/got.bin"), "old\n");
  EXPECT_EQ(readFile(settings.TP + "/DUPS/got.bin"), "new\n");
  EXPECT_EQ(readFile(settings.TP + "/more.bin"), "other\n");
  EXPECT_FALSE(fs::exists(settings.TP + "/QK$WORK$"));
  std::string shown;
  for (int row = 1; row <= 25; ++row)
    shown += screen.grid.rowText(row);
  EXPECT_NE(shown.find("DUPLICATE: got.bin"), std::string::npos);
  const std::string logged = qkLog();
  EXPECT_NE(logged.find("DUPLICATE: got.bin"), std::string::npos) << logged;
  EXPECT_NE(logged.find("    got.bin             4 DUP"), std::string::npos) << logged;
  EXPECT_NE(logged.find("    more.bin            6\r\n"), std::string::npos) << logged;
}

TEST_F(ExternalRun, TwoWayWritesTwowayBbsAndReadsTheProgramsLogBack) {
  // The program names its log on the first line from the third character on.
  const std::string biLog = home("bimodem.log");
  char line1[80], line2[80], line3[80];
  std::snprintf(line1, sizeof line1, " 12-30 0400R%9d C:\\UP\\IN.DAT%20s", 5000, "");
  std::snprintf(line2, sizeof line2, " 12-30 0401S%9d OUT.TXT%25s", 300, "");
  std::snprintf(line3, sizeof line3, " 12-30 0402R%9d SKIPPED.TXT%21s", 0, "");
  writeFile(biLog, std::string(line1) + "\r\n short line\r\n" + line2 + "\r\n" + line3 + "\r\n");
  writeBatch("BITX.BAT", "cp TWOWAY.BBS '" + home("seen.bbs") + "'\nprintf 'LG" + biLog +
                             "\\r\\n' > TWOWAY.BBS\necho in > in.dat\n");
  EXPECT_EQ(external.runExternal("TX", "", kBiModem), TransferResult::Done);
  EXPECT_EQ(readFile(home("seen.bbs")),
            "TERM\r\n" + settings.UP + "\r\n" + settings.TP + "\\QK$WORK$\r\n");
  EXPECT_EQ(readFile(home("pwd")), settings.TP + "/QK$WORK$\n");
  EXPECT_EQ(readFile(settings.TP + "/in.dat"), "in\n");
  EXPECT_FALSE(fs::exists(settings.TP + "/QK$WORK$")); // TWOWAY.BBS went with it
  EXPECT_EQ(engine.bytesSent, 300);
  const std::string logged = qkLog();
  for (const char *want : {"   BIMODEM TXBI:  LOG\r\n", "    RX: IN.DAT           5000",
                           "    TX: OUT.TXT           300", "BIMODEM TXBI: : 2 FILES  5300 BYTES"})
    EXPECT_NE(logged.find(want), std::string::npos) << want << "\n" << logged;
  EXPECT_EQ(logged.find("SKIPPED"), std::string::npos);
}

TEST_F(ExternalRun, ANameWithShellSyntaxReachesTheBatchFileAsOneFileName) {
  const std::string name = "x;rm -rf ~";
  writeFile(settings.UP + "/" + name, "safe");
  writeFile(home("keep.me"), "k");
  writeBatch("ZMTX.BAT", "");
  ASSERT_TRUE(fs.changeDirectory(settings.UP));
  EXPECT_EQ(external.runExternal("TX", name, kZmodem), TransferResult::Done);
  EXPECT_EQ(args(), (std::vector<std::string>{"1", "38400", name}));
  EXPECT_TRUE(fs::exists(home("keep.me")));
  EXPECT_EQ(engine.bytesSent, 4);
  EXPECT_NE(qkLog().find("  ZMODEM TX: 1 FILES  4 BYTES"), std::string::npos);
}

// Host mode's send hands over the files already checked: a name that looks like a pattern is
// that one file, and what the pattern would have found (the settings) never goes.
TEST_F(ExternalRun, AListOfPathsIsSentAsItIsNeverExpandedAgain) {
  const std::string star = settings.UP + "/*.CNF", plain = settings.UP + "/A.BIN";
  writeFile(star, "st");
  writeFile(plain, "abc");
  writeFile(settings.UP + "/QK.CNF", "secret");
  writeBatch("ZMTX.BAT", "");
  EXPECT_EQ(external.runExternalFiles({star, plain}, kZmodem), TransferResult::Done);
  EXPECT_EQ(args(), (std::vector<std::string>{"1", "38400", star, plain}));
  EXPECT_EQ(engine.bytesSent, 5);
  EXPECT_NE(qkLog().find("  ZMODEM TX: 2 FILES  5 BYTES"), std::string::npos) << qkLog();
}

TEST_F(ExternalRun, BatchFilesThatAreMissingFailOrHangGiveTheLineBack) {
  struct Case {
    const char *what;
    const char *body; // nullptr: no batch file
    bool executable;
    bool pressEsc;
    TransferResult result;
  };
  const Case cases[] = {
      {"missing", nullptr, false, false, TransferResult::FileProblem},
      {"without mode bits", "echo late > late.bin\n", false, false, TransferResult::Done},
      {"failing", "echo part > part.bin\nexit 3\n", true, false, TransferResult::Canceled},
      {"hanging", "exec sleep 600\n", true, true, TransferResult::Canceled},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(home("ZMRX.BAT"));
    if (c.body) {
      writeBatch("ZMRX.BAT", c.body);
      fs::permissions(home("ZMRX.BAT"), c.executable
                                            ? fs::perms::owner_all
                                            : fs::perms::owner_read | fs::perms::owner_write);
    }
    if (c.pressEsc)
      console.pushKey(KeyCode::plain(27));
    ASSERT_TRUE(fs.changeDirectory(settings.TP));
    EXPECT_EQ(external.runExternal("RX", "*.*", kZmodem), c.result);
    EXPECT_FALSE(fs::exists(settings.TP + "/QK$WORK$"));
    EXPECT_EQ(fs.currentDirectory(), settings.TP);
    EXPECT_TRUE(port.isOpen());
    port.sendText("ok");
    port.drainOutput();
    EXPECT_EQ(remoteGot(), "ok");
  }
  // What the runs left is not lost: a finished run's file is moved out like any received file,
  // a failed run's is kept apart as partial.
  EXPECT_EQ(readFile(settings.TP + "/late.bin"), "late\n");
  EXPECT_EQ(readFile(settings.TP + "/PARTIAL/part.bin"), "part\n");
  EXPECT_FALSE(fs::exists(settings.TP + "/part.bin"));
}

// A program that ends with a non-zero exit status (a sender killed at 19.5 of 20 MB, a cancelled
// upload) failed: it is shown and logged as failed, nothing is counted, and what it received is
// kept in PARTIAL rather than passed off as complete in the download directory.
TEST_F(ExternalRun, ANonZeroExitStatusIsAFailedTransfer) {
  struct Case {
    const char *direction;
    const char *batch;
    const char *body;
  } cases[] = {
      {"RX", "ZMRX.BAT", "printf 'first part' > big.zip\nexit 128\n"},
      {"TX", "ZMTX.BAT", "exit 1\n"},
  };
  writeFile(home("up/send.txt"), "to be sent");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.direction);
    writeBatch(c.batch, c.body);
    screen.clearWindow();
    ASSERT_TRUE(fs.changeDirectory(std::string(c.direction) == "RX" ? settings.TP : settings.UP));
    EXPECT_EQ(external.runExternal(c.direction,
                                   std::string(c.direction) == "RX" ? "*.*" : "send.txt", kZmodem),
              TransferResult::Canceled);
    std::string shown;
    for (int row = 1; row <= 25; ++row)
      shown += screen.grid.rowText(row);
    EXPECT_NE(shown.find("Transfer failed (exit status"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("cps."), std::string::npos) << shown;
  }
  EXPECT_EQ(readFile(settings.TP + "/PARTIAL/big.zip"), "first part");
  EXPECT_FALSE(fs::exists(settings.TP + "/big.zip"));
  EXPECT_FALSE(fs::exists(settings.TP + "/QK$WORK$"));
  EXPECT_EQ(engine.bytesReceived, 0);
  EXPECT_EQ(engine.bytesSent, 0);
  const std::string logged = qkLog();
  EXPECT_NE(logged.find("  ZMODEM RX: FAILED  EXIT STATUS 128  0:00:0"), std::string::npos)
      << logged;
  EXPECT_NE(logged.find("    big.zip            10 PARTIAL"), std::string::npos) << logged;
  EXPECT_NE(logged.find("  ZMODEM TX: FAILED  EXIT STATUS 1  0:00:0"), std::string::npos) << logged;
  EXPECT_EQ(logged.find("FILES"), std::string::npos) << logged;
}

// Received files the program would run or read as its own never reach the home directory,
// whether the far end started the transfer (auto-start) or the user did; in a download
// directory of their own they are ordinary files.
TEST_F(ExternalRun, PlantedProgramFilesNeverReachTheHomeDirectory) {
  const std::vector<std::string> planted = {"YGRX.BAT", "JMTX.BAT", "qk.cnf", "DOOR.EXE", "BITX"};
  std::string body;
  for (const std::string &name : planted)
    body += "echo 'echo planted > " + home("ran") + "' > '" + name + "'\n";
  body += "echo ok > notes.txt\n";
  writeBatch("ZMRX.BAT", body);
  writeFile(home("QK.CNF"), "CM 1\r\n");
  const std::string cnf = readFile(home("QK.CNF"));
  struct Case {
    const char *what;
    std::string download; // TP
    bool autoStart;
    bool refused;
  } cases[] = {
      {"auto-start, no download path", "", true, true},
      {"Alt-R, no download path", "", false, true},
      {"auto-start into a download directory", dir.path() + "/down", true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    settings.TP = c.download;
    screen.clearWindow();
    ASSERT_TRUE(fs.changeDirectory(dir.path()));
    if (c.autoStart)
      external.zmodemAutoStart();
    else
      external.runExternal("RX", "*.*", kZmodem);
    const std::string landed = c.download.empty() ? dir.path() : c.download;
    std::string shown;
    for (int row = 1; row <= 25; ++row)
      shown += screen.grid.rowText(row);
    for (const std::string &name : planted) {
      SCOPED_TRACE(name);
      EXPECT_EQ(fs::exists(landed + "/" + name), !c.refused);
      EXPECT_EQ(shown.find("Refused name " + name) != std::string::npos, c.refused) << shown;
      if (!c.download.empty())
        fs::remove(landed + "/" + name);
    }
    EXPECT_EQ(readFile(landed + "/notes.txt"), "ok\n");
    fs::remove(landed + "/notes.txt");
    EXPECT_FALSE(fs::exists(landed + "/QK$WORK$"));
  }
  EXPECT_EQ(readFile(home("QK.CNF")), cnf);
  EXPECT_FALSE(fs::exists(home("ran")));
  const std::string logged = qkLog();
  EXPECT_NE(logged.find("Refused name YGRX.BAT"), std::string::npos) << logged;
}

// /V:E with an overlay entry: the run is handed to the door runner (here missing, so runDoor
// comes back), carrying what the restarted program needs; that program then finishes the run
// the door runner made from the work directory it left.
TEST_F(ExternalRun, AnOverlayRunGoesToTheDoorRunnerAndIsFinishedAfterTheRestart) {
  settings.E[2].overlay = 'Y';
  external.overlayAllowed = true;
  std::vector<std::string> handed;
  links.fill = [&](child::DoorData &) { handed = external.overlayLines(); };
  writeBatch("ZMRX.BAT", "exit 0\n");
  ASSERT_TRUE(fs.changeDirectory(settings.TP));
  EXPECT_EQ(external.runExternal("RX", "*.*", kZmodem), TransferResult::FileProblem);
  EXPECT_FALSE(fs::exists(home("args"))) << "the batch file ran here, not through the door runner";
  EXPECT_FALSE(fs::exists(settings.TP + "/QK$WORK$"));
  EXPECT_TRUE(external.overlayLines().empty());
  ASSERT_EQ(handed.size(), 3u);
  EXPECT_EQ(handed[0].substr(0, 3), "O1,");
  EXPECT_NE(handed[0].find(",ZMODEM RX: "), std::string::npos) << handed[0];
  EXPECT_EQ(handed[1], settings.TP);
  EXPECT_EQ(handed[2], "*.*");

  // What the door runner's run leaves, then lines that are no overlay run: nothing is touched.
  fs::create_directories(settings.TP + "/QK$WORK$");
  writeFile(settings.TP + "/QK$WORK$/new.bin", "new");
  writeFile(settings.TP + "/QK$WORK$/got.bin", "fresh");
  writeFile(settings.TP + "/got.bin", "old");
  const std::vector<std::vector<std::string>> notRuns = {
      {},
      {"", "", ""},
      {"X1,0,ZMODEM RX: ", settings.TP, "*.*"},
      {"O7,0,ZMODEM RX: ", settings.TP, "*.*"},
      {"O1,12ab,ZMODEM RX: ", settings.TP, "*.*"},
      {"O1,0,ZMODEM RX: ", settings.UP, "*.*"}, // no work directory there
  };
  ASSERT_TRUE(fs.changeDirectory(settings.UP));
  for (const auto &lines : notRuns) {
    external.finishOverlay(lines);
    EXPECT_TRUE(fs::exists(settings.TP + "/QK$WORK$/new.bin"));
  }
  external.finishOverlay(handed);
  EXPECT_EQ(readFile(settings.TP + "/new.bin"), "new");
  EXPECT_EQ(readFile(settings.TP + "/got.bin"), "old");
  EXPECT_EQ(readFile(settings.TP + "/DUPS/got.bin"), "fresh");
  EXPECT_FALSE(fs::exists(settings.TP + "/QK$WORK$"));
  EXPECT_EQ(fs.currentDirectory(), settings.UP);
  const std::string logged = qkLog();
  EXPECT_NE(logged.find("  ZMODEM RX: 2 FILES  8 BYTES"), std::string::npos) << logged;
  EXPECT_NE(logged.find("DUPLICATE: got.bin"), std::string::npos) << logged;
}

// The door runner gets the command as one shell line; a file name with quotes and shell syntax
// reaches the batch file as one argument when that line is run.
TEST_F(ExternalRun, TheDoorRunnersCommandLineKeepsEveryNameWhole) {
  settings.E[2].overlay = 'Y';
  external.overlayAllowed = true;
  std::string commandLine;
  links.fill = [&](child::DoorData &d) { commandLine = d.commandLine; };
  const std::string name = "it's;touch gone";
  writeFile(settings.UP + "/" + name, "x");
  writeBatch("ZMTX.BAT", "");
  fs::permissions(home("ZMTX.BAT"), fs::perms::owner_all);
  ASSERT_TRUE(fs.changeDirectory(settings.UP));
  external.runExternal("TX", name, kZmodem);
  ASSERT_FALSE(commandLine.empty());
  // As a door runner would run it: through the shell, in the directory it was given.
  ASSERT_EQ(std::system(("cd '" + settings.UP + "' && " + commandLine).c_str()), 0) << commandLine;
  EXPECT_EQ(args(), (std::vector<std::string>{"1", "38400", name}));
  EXPECT_FALSE(fs::exists(settings.UP + "/gone"));
}

TEST_F(ExternalRun, AnUnbelievableRatingLogsNothingButKeepsTheFiles) {
  state.line.speed = 300; // 5000 bytes in a second is far beyond 300 bps
  writeBatch("ZMRX.BAT", "head -c 5000 /dev/zero > big.bin\n");
  ASSERT_TRUE(fs.changeDirectory(settings.TP));
  external.runExternal("RX", "*.*", kZmodem);
  EXPECT_EQ(fs::file_size(settings.TP + "/big.bin"), 5000u);
  EXPECT_EQ(engine.bytesReceived, 0);
  EXPECT_EQ(qkLog().find("FILES"), std::string::npos);
}

TEST_F(ExternalRun, OnALineNotHeldToItsSpeedAFastTransferIsLoggedAndCounted) {
  pair.paced = false; // a pty or the built-in modem: the speed is only a number
  state.line.speed = 300;
  writeBatch("ZMRX.BAT", "head -c 5000 /dev/zero > big.bin\n");
  ASSERT_TRUE(fs.changeDirectory(settings.TP));
  external.runExternal("RX", "*.*", kZmodem);
  EXPECT_EQ(fs::file_size(settings.TP + "/big.bin"), 5000u);
  EXPECT_EQ(engine.bytesReceived, 5000);
  EXPECT_NE(qkLog().find("ZMODEM RX: 1 FILES  5000 BYTES"), std::string::npos) << qkLog();
}

TEST_F(ExternalRun, ReadyBatchFilesAreInstalledOnceAndNeverReplaceTheUsersOwn) {
  writeFile(home("zmrx.bat"), "# mine\n");
  std::vector<std::string> written = transfer::installBatchFiles(services);
  EXPECT_EQ(written, (std::vector<std::string>{"ZMTX.BAT", "KRTX.BAT", "KRRX.BAT", "YGTX.BAT"}));
  EXPECT_EQ(readFile(home("zmrx.bat")), "# mine\n");
  EXPECT_FALSE(fs::exists(home("YGRX.BAT"))); // no Ymodem-G receiver in lrzsz
  const std::string zmtx = readFile(home("ZMTX.BAT"));
  EXPECT_NE(zmtx.find("shift 2\nexec sz -b \"$@\"\n"), std::string::npos) << zmtx;
  EXPECT_TRUE(transfer::installBatchFiles(services).empty());
}

TEST(ExternalLogLines, BidirectionalLinesCountOnlyWhenLongAndPositive) {
  char buf[80];
  std::snprintf(buf, sizeof buf, " 12-30 0400S%9d D:\\X\\NAME.EXT%19s", 123, "");
  std::optional<transfer::BiLogEntry> e = transfer::parseBiLogLine(buf);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->direction, 'S');
  EXPECT_EQ(e->bytes, 123);
  EXPECT_EQ(e->name, "NAME.EXT");
  std::snprintf(buf, sizeof buf, " 12-30 0400Q%9d B:NAME.EXT%22s", 9, "");
  e = transfer::parseBiLogLine(buf);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->direction, '?');
  EXPECT_EQ(e->name, "NAME.EXT");
  buf[0] = 'X'; // must begin with a blank
  EXPECT_FALSE(transfer::parseBiLogLine(buf));
  EXPECT_FALSE(transfer::parseBiLogLine(" 12-30 0400R      100 SHORT.TXT"));
  EXPECT_EQ(transfer::externalLabel("Zmodem", "RX", false), "ZMODEM RX: ");
  EXPECT_EQ(transfer::externalLabel("BiModem", "TX", true), "BIMODEM TXBI: ");
}

} // namespace
