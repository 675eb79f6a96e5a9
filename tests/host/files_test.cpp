// The file commands over a fake channel on the virtual clock: the protocol choice and its three
// tries, the checks before a download (class, event distance, the estimate against the
// caller's minutes and the event, the names a section never gives out), the upload names, and
// changing the section.
#include "host/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include <sys/stat.h>

#include "core/activity_log.h"
#include "core/services.h"
#include "core/settings.h"
#include "fake_channel.h"
#include "host/caller.h"
#include "host/files_bbs.h"
#include "host/schedule.h"
#include "host/user_record.h"
#include "platform/posix/posix_dos_fs.h"
#include "tests/core/temp_dir.h"

namespace host {
namespace {

using transfer::ProtocolCode;
using transfer::TransferResult;

// Records what would have been sent or received.
class RecordingTransfers : public FileTransfers {
public:
  // Stands in for the engine: it notes the protocol and adds the names to those of earlier sends,
  // so a test that checks one command's files must clear sent first. The result is whatever the
  // test set, and Files has to act on it as on a real outcome.
  TransferResult send(ProtocolCode code, const std::vector<OfferedFile> &files) override {
    sentWith = code;
    for (const OfferedFile &f : files)
      sent.push_back(f.info.name);
    if (starting)
      starting();
    return result;
  }
  // Writes the files in lands into the directory it was given, so Files finds real files there
  // when it counts and describes them, and reports their names in received. The name in taken and
  // the result are set by the test independently of what landed.
  TransferResult receive(ProtocolCode code, const std::string &directory, const std::string &name,
                         std::vector<std::string> &received, std::string &taken) override {
    receivedWith = code;
    taken = takenName;
    receivedIn = directory;
    receivedName = name;
    if (starting)
      starting();
    for (const auto &[landed, bytes] : lands) {
      std::ofstream(directory + "/" + landed, std::ios::binary) << bytes;
      received.push_back(landed);
    }
    return result;
  }
  std::vector<std::pair<std::string, std::string>> lands; // what a receive leaves
  std::optional<ProtocolCode> sentWith, receivedWith;
  std::vector<std::string> sent;
  std::string receivedIn, receivedName;
  std::string takenName; // the name in use a receive reports
  // May be left empty: both methods test it first, because calling an empty std::function throws.
  std::function<void()> starting; // run as a transfer starts
  TransferResult result = TransferResult::Done;
};

// Runs the commands against a scripted caller. The constructor lays out a home directory with one
// section and an upload directory, start() opens a session, answer() queues what the caller will
// type, and the command under test then runs to its end on the virtual clock. What the caller saw
// is checked in line.remote, what reached the engine in transfers.
class FilesTest : public ::testing::Test {
protected:
  FilesTest() {
    services.homeDirectory = dir.path();
    std::filesystem::create_directories(dir.file("files"));
    std::filesystem::create_directories(dir.file("up"));
    dir.write("files/GAME.ZIP", std::string(3000, 'g'));
    dir.write("files/QK.CNF", "settings");
    dir.write("QK.CNF", "settings");
    // 24.8 minutes at 19200 bps; 103 minutes for the big one.
    dir.write("files/MID.ZIP", "");
    // Sets the length without writing the bytes; these tests need just the size. The estimate of
    // 1488 seconds for 2400000 bytes is about 1613 bytes a second, and at that rate 10000000 bytes
    // take about 6200 seconds.
    std::filesystem::resize_file(dir.file("files/MID.ZIP"), 2400000);
    dir.write("files/BIG.ZIP", "");
    std::filesystem::resize_file(dir.file("files/BIG.ZIP"), 10000000);
    dir.write("up/TAKEN.ZIP", "mine");
    // Section 1 exists and section 2 names a directory that was not created, for the tests that
    // must survive a missing section.
    dir.write("QKDIR.BBS",
              "  " + dir.file("files") + " Games\r\n  " + dir.file("gone") + " Missing\r\n");
    settings.UP = dir.file("up");
    // Noon is the base for the schedules in the cases: an event at 12:30 is 30 minutes away.
    clock.setWallTime({2026, 6, 15, 12, 0, 0, 0, 1});
  }

  // A caller online with an hour, the schedule given, allowed to download and upload.
  Files &start(const std::string &schedule = "", int minutes = 60) {
    // events was handed to caller by pointer when the fixture was built, so a schedule parsed now
    // is the one the next command sees.
    events.parse(schedule);
    // Set again because an earlier case in the same test may have moved the clock, and the
    // distance to an event has to come out the same for each case.
    clock.setWallTime({2026, 6, 15, 12, 0, 0, 0, 1});
    files.enterSection(dir.file("files"), "#1 - Games");
    caller.startSession(true, minutes);
    caller.setAllowance(minutes);
    // Set anew on each start, so a test that wants other permissions must change them after
    // calling start().
    files.who.permissions = "DN UP";
    return files;
  }
  void answer(const std::string &prompt, const std::string &reply) {
    // The added return ends the caller's input line, so an empty reply is a bare [Enter]. Replies
    // queued for the same prompt are used in the order they were given.
    line.onPrompt(prompt, reply + "\r");
  }
  // Looks through everything sent since the last clearOutput(), so a check that something was not
  // shown needs the output cleared after the previous command.
  bool shown(const std::string &text) const { return line.remote.find(text) != std::string::npos; }
  int count(const std::string &text) const {
    int n = 0;
    for (size_t at = line.remote.find(text); at != std::string::npos;
         at = line.remote.find(text, at + 1))
      ++n;
    return n;
  }

  // Members are built in this order and several hold on to earlier ones: fs needs dir, services
  // needs clock and fs, caller needs line, activity and events, and files needs nearly all of
  // them. Moving one up would hand out something not yet constructed.
  TempDir dir;
  VirtualClock clock;
  platform::PosixDosFs fs{dir.path()};
  core::Services services{clock, fs, nullptr};
  core::Settings settings;
  core::ActivityLog activity{settings, services, nullptr};
  FakeChannel line{clock};
  Schedule events;
  Caller caller{line, services, CallerSetup::from(settings, 10), &activity, &events};
  // Shared with files, which writes the new name here when the caller changes section.
  std::string sectionName = "#1 - Games";
  RecordingTransfers transfers;
  Files files{caller, services, settings, sectionName, &transfers};
};

TEST_F(FilesTest, ProtocolChoice) {
  struct Case {
    std::vector<std::string> answers;
    std::string menuFile; // PROTOCOL.BBS, none when empty
    std::optional<ProtocolCode> code;
    int invalid;
  };
  // The third invalid choice ends the command with no code, while an empty answer leaves at once
  // and counts as no error. In the last case the ";X" line of PROTOCOL.BBS limits the choice to X,
  // so "y", valid elsewhere, is refused, and the file's text replaces the built-in menu.
  const Case cases[] = {
      {{"x"}, "", ProtocolCode::Xmodem, 0},
      {{"B"}, "", ProtocolCode::YmodemBatch, 0},
      {{""}, "", std::nullopt, 0},
      {{"q", "y"}, "", ProtocolCode::Ymodem, 1},
      {{";", "q", "9"}, "", std::nullopt, 3},
      {{"y", "x"}, ";X\r\nOur protocols: X only\r\n", ProtocolCode::Xmodem, 1},
  };
  for (const Case &c : cases) {
    // The cases share one directory, so a menu left by an earlier case would change the choices of
    // this one.
    std::filesystem::remove(dir.file("PROTOCOL.BBS"));
    if (!c.menuFile.empty())
      dir.write("PROTOCOL.BBS", c.menuFile);
    start();
    line.clearOutput();
    for (const std::string &a : c.answers)
      answer("Select a protocol: ", a);
    std::optional<ProtocolCode> code;
    // Choosing nothing is not a failure: the status is still STATUS_OK, and the empty code is what
    // tells the command to stop.
    EXPECT_EQ(files.selectProtocol(code), STATUS_OK);
    EXPECT_EQ(code, c.code) << c.answers[0];
    EXPECT_EQ(count("Invalid protocol selection."), c.invalid) << c.answers[0];
    EXPECT_EQ(shown("   X  Xmodem"), c.menuFile.empty()) << c.answers[0];
    caller.endSession();
  }
}

TEST_F(FilesTest, DownloadChecks) {
  struct Case {
    const char *name;
    std::string schedule;
    std::string protocol, file;
    TransferSpeed speed;
    std::string said;              // shown when the command ends
    std::vector<std::string> sent; // what went to the engine
  };
  // The fields are the connect speed in bps, whether the line is held to it, and the measured rate
  // in bytes a second. At 600000 bytes a second BIG.ZIP takes well under a minute instead of 103.
  const TransferSpeed port{19200, true, 0};
  const TransferSpeed tcp{19200, false, 600000};
  const auto megabyte = [] { return 1000000L; };
  // No rate is known yet here; the function in the fourth field supplies it when the estimate is
  // made.
  const TransferSpeed measuredTcp{19200, false, 0, megabyte};
  const TransferSpeed measuredPort{19200, true, 0, megabyte};
  // MID.ZIP needs 24.8 minutes and the rule asks for twice that, 49.6, before the next event:
  // 12:40 is 40 minutes off and refuses it, 13:00 is 60 off and lets it go. An event 30 minutes
  // away is refused before a name is asked for, hence the empty file. BIG.ZIP needs 103 minutes at
  // the connect speed and the caller has 60.
  const Case cases[] = {
      {"plain", "", "x", "game.zip", port, "TRANSMIT ready, you have 40 seconds", {"GAME.ZIP"}},
      {"event in 30 minutes", "12:30 QUIT 1\r\n", "x", "", port, "Too close to a scheduled", {}},
      {"event closer than twice the estimate",
       "12:40 QUIT 1\r\n",
       "x",
       "MID.ZIP",
       port,
       "Too close to a scheduled",
       {}},
      {"estimate fits before the event",
       "13:00 QUIT 1\r\n",
       "x",
       "MID.ZIP",
       port,
       "TRANSMIT",
       {"MID.ZIP"}},
      {"not enough time", "", "x", "BIG.ZIP", port, "You don't have enough time!", {}},
      {"fast TCP call", "", "x", "BIG.ZIP", tcp, "TRANSMIT", {"BIG.ZIP"}},
      {"TCP call measured at the estimate",
       "",
       "x",
       "BIG.ZIP",
       measuredTcp,
       "TRANSMIT",
       {"BIG.ZIP"}},
      {"a real port keeps its speed whatever is measured",
       "",
       "x",
       "BIG.ZIP",
       measuredPort,
       "You don't have enough time!",
       {}},
      {"settings", "", "x", "QK.CNF", port, "Cannot find requested file(s)", {}},
      {"path", "", "x", "../QK.CNF", port, "Cannot find requested file(s)", {}},
      {"second name for the settings", "", "x", "COPY.TXT", port, "Cannot find requested", {}},
      {"batch takes the pattern",
       "",
       "b",
       "*.zip",
       tcp,
       "TRANSMIT",
       {"BIG.ZIP", "GAME.ZIP", "MID.ZIP"}},
      {"batch takes several names",
       "",
       "b",
       "game.zip mid.zip",
       tcp,
       "TRANSMIT",
       {"GAME.ZIP", "MID.ZIP"}},
      {"semicolons separate them too, each file goes once",
       "",
       "b",
       "game.zip;*.ZIP;qk.cnf",
       tcp,
       "TRANSMIT",
       {"BIG.ZIP", "GAME.ZIP", "MID.ZIP"}},
      {"a single-file protocol takes the first",
       "",
       "x",
       "game.zip mid.zip",
       tcp,
       "TRANSMIT",
       {"GAME.ZIP"}},
  };
  // The settings rewritten as a new file after the program started, with a second name in the
  // section.
  dir.write("QK.NEW", "new settings");
  // The rename puts a different file under the old name, so an identity of QK.CNF remembered from
  // program start would no longer match it.
  std::filesystem::rename(dir.file("QK.NEW"), dir.file("QK.CNF"));
  // COPY.TXT is the same file as the settings under a harmless name. A check by name alone would
  // send it; the refusal has to compare the files themselves when the download is asked for.
  std::filesystem::create_hard_link(dir.file("QK.CNF"), dir.file("files/COPY.TXT"));
  for (const Case &c : cases) {
    start(c.schedule);
    files.speed = c.speed;
    // send() adds to this list, so names from the case before would be counted in this one.
    transfers.sent.clear();
    line.clearOutput();
    answer("Select a protocol: ", c.protocol);
    // A case refused before the name prompt queues no name, since it would be left over for the
    // next case.
    if (!c.file.empty())
      answer("Enter filename: ", c.file);
    EXPECT_EQ(files.download(), STATUS_OK) << c.name;
    EXPECT_TRUE(shown("Downloading from \"#1 - Games\"")) << c.name;
    EXPECT_TRUE(shown(c.said)) << c.name << ": " << line.remote;
    std::vector<std::string> sent = transfers.sent;
    // The expected lists are in sorted order, so the comparison does not depend on the order in
    // which the directory gave the files.
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, c.sent) << c.name;
    caller.endSession();
    line.purgeInput();
  }
}

// The speed an estimate is made at: the connect speed on a real port, the measured rate on a
// call that is not held to it, never less than the connect speed.
TEST(TransferSpeedTest, EstimateSpeed) {
  struct Case {
    const char *name;
    TransferSpeed speed;
    long bps;
  };
  // A measured rate counts ten bits to the byte: 600000 bytes a second give 6000000 bps. 960 would
  // give 9600, below the connect speed, so 19200 stands; zero and negative measurements fall back
  // to it in the same way.
  const Case cases[] = {
      {"real port", {19200, true, 600000}, 19200},
      {"TCP call, nothing measured", {19200, false, 0}, 19200},
      {"TCP call", {19200, false, 600000}, 6000000},
      {"TCP call slower than its CONNECT", {19200, false, 960}, 19200},
      {"a failed measurement", {2400, false, -1}, 2400},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.speed.estimateBps(), c.bps) << c.name;
}

// The line is quiet when the caller is told to start his program, and what his program answers
// at once (a receiver's first "C") is still there for the transfer: keys typed before are gone.
TEST_F(FilesTest, TheTransferFindsTheFirstAnswerOfTheCallersProgram) {
  struct Case {
    const char *protocol, *notice;
    int (Files::*command)();
  };
  const Case cases[] = {
      {"b", "TRANSMIT ready, you have 40 seconds to begin.  Press [Ctrl-X] to abort.",
       &Files::download},
      {"x", "RECEIVE ready, you have 40 seconds to begin.  Press [Ctrl-X] to abort.",
       &Files::upload},
  };
  for (const Case &c : cases) {
    start();
    line.clearOutput();
    std::string onLine;
    // Runs at the moment the transfer takes over the line and drains what is waiting there. The
    // loop tests for the presence of a byte, not its value, so a zero byte would not end it.
    transfers.starting = [&] {
      while (auto b = line.remoteByte())
        onLine += char(*b);
    };
    transfers.lands.clear();
    answer("Select a protocol: ", c.protocol);
    // The first return ends the file name; "typed ahead" and the return after it stay in the input
    // and must be gone before the transfer starts.
    answer("Enter filename: ", "game.zip\rtyped ahead");
    // The answer comes in as soon as the notice is shown, so the input has to be purged before the
    // notice goes out. Purged afterwards, this "C" would be lost and onLine would be empty.
    line.onPrompt(c.notice, "C", 0);
    EXPECT_EQ((files.*c.command)(), STATUS_OK) << c.protocol;
    EXPECT_TRUE(shown(c.notice)) << c.protocol << ": " << line.remote;
    EXPECT_EQ(onLine, "C") << c.protocol;
    // The function refers to onLine, which ends with this pass of the loop.
    transfers.starting = nullptr;
    caller.endSession();
    // Replies left unused by this case must not answer the same prompts in the next.
    line.forgetReplies();
    line.purgeInput();
  }
}

TEST_F(FilesTest, TotalsGoIntoTheRecordWithoutWrapping) {
  start();
  for (TransferResult result : {TransferResult::Canceled, TransferResult::Done}) {
    transfers.result = result;
    answer("Select a protocol: ", "b");
    answer("Enter filename: ", "*.zip");
    // At the connect speed BIG.ZIP alone would exceed the caller's hour and the batch would be
    // refused.
    files.speed = {19200, false, 600000};
    EXPECT_EQ(files.download(), STATUS_OK);
  }
  EXPECT_EQ(files.totals.filesDown, 3); // the canceled one counts nothing
  EXPECT_EQ(files.totals.kbDown, 3 + 2400 + 10000);
  UserRecord record;
  record.setWord(UserRecord::kFilesDown, 7);
  record.setWord(UserRecord::kKbDown, 60000);
  // The record holds 16-bit words: 60000 + 12403 is 72403, which would wrap to 6867, so the sum
  // stops at 65535. The file count simply goes from 7 to 10, and the upload words stay as they
  // were.
  files.totals.addTo(record);
  EXPECT_EQ(record.word(UserRecord::kFilesDown), 10);
  EXPECT_EQ(record.word(UserRecord::kKbDown), 65535);
  EXPECT_EQ(record.word(UserRecord::kFilesUp), 0);
}

// 2400000 bytes are 18750 blocks of 128. At 19200 bps and ten bits a byte they would take 1250
// seconds; the estimate of 24:48 is 1488, about 19 percent more for the protocol's overhead.
TEST_F(FilesTest, DownloadEstimateLine) {
  start();
  answer("Select a protocol: ", "x");
  answer("Enter filename: ", "mid.zip");
  EXPECT_EQ(files.download(), STATUS_OK);
  EXPECT_TRUE(shown("1 file(s).  2400000 bytes.  18750 blocks.  24:48 estimated time."))
      << line.remote;
}

TEST_F(FilesTest, RefusedWithoutTheClassPermission) {
  start();
  files.who.permissions = "UP";
  EXPECT_EQ(files.download(), STATUS_OK);
  EXPECT_TRUE(shown("FUNCTION is not currently authorized."));
  files.who.permissions = "DN";
  EXPECT_EQ(files.upload(), STATUS_OK);
  // The output was not cleared between the two commands, so this counts one refusal from each.
  EXPECT_EQ(count("FUNCTION is not currently authorized."), 2);
  // Both are still empty, which shows that the refusal came before the engine was reached.
  EXPECT_FALSE(transfers.sentWith || transfers.receivedWith);
}

TEST_F(FilesTest, UploadNames) {
  start();
  answer("Select a protocol: ", "x");
  // A program file's name is refused with the same words as a name in use, so two refusals are
  // counted below. "taken.zip" meets TAKEN.ZIP whatever the case of its letters, and the third
  // name loses its path and becomes NEW.ZIP.
  answer("Enter filename: ", "QKLOGON.BAT");
  answer("Enter filename: ", "taken.zip");
  answer("Enter filename: ", "c:\\u\\new.zip"); // 12 characters are read
  EXPECT_EQ(files.upload(), STATUS_OK);
  EXPECT_EQ(count("That file already exists!  Please use a different name."), 2);
  EXPECT_EQ(transfers.receivedName, "NEW.ZIP");
  EXPECT_EQ(transfers.receivedIn, dir.file("up"));
  EXPECT_TRUE(shown("RECEIVE ready"));
  EXPECT_EQ(dir.read("up/TAKEN.ZIP"), "mine");

  line.clearOutput();
  // Cleared so that an empty name at the end shows that the wildcard did not reach receive() as a
  // name.
  transfers.receivedName.clear();
  answer("Select a protocol: ", "x");
  answer("Enter filename: ", "*.zip");
  EXPECT_EQ(files.upload(), STATUS_OK);
  EXPECT_TRUE(shown("The selected protocol cannot be used for batch uploads."));
  EXPECT_EQ(transfers.receivedName, "");
}

// A name already in use is told as the caller's program sent it: a batch names its files itself,
// and an external program may send another name than the one typed.
TEST_F(FilesTest, AnUploadUnderANameInUseShowsTheNameSent) {
  struct Case {
    const char *protocol, *typed, *taken, *said;
  };
  // A batch asks for no name, so nothing is typed. In the second case the typed new.zip differs
  // from the REAL.ZIP the transfer reports, and the message must follow the report.
  const Case cases[] = {
      {"b", nullptr, "GIFT.ZIP", "The file GIFT.ZIP already exists!"},
      {"z", "new.zip", "REAL.ZIP", "The file REAL.ZIP already exists!"},
      {"x", "new.zip", "NEW.ZIP", "The file NEW.ZIP already exists!"},
  };
  start();
  transfers.result = TransferResult::FileProblem;
  for (const Case &c : cases) {
    line.clearOutput();
    transfers.takenName = c.taken;
    answer("Select a protocol: ", c.protocol);
    if (c.typed)
      answer("Enter filename: ", c.typed);
    EXPECT_EQ(files.upload(), STATUS_OK) << c.protocol;
    EXPECT_TRUE(shown(c.said)) << c.protocol << ": " << line.remote;
    // A transfer that ended in a file problem adds nothing to the caller's totals.
    EXPECT_EQ(files.totals.filesUp, 0);
  }
}

TEST_F(FilesTest, ChangeSection) {
  start();
  // Kept to show that choosing a section whose directory is missing leaves the caller where he
  // was.
  const std::string before = fs.currentDirectory();
  answer("number: ", "2"); // its directory is missing
  EXPECT_EQ(files.changeSection(), STATUS_OK);
  EXPECT_EQ(fs.currentDirectory(), before);
  EXPECT_TRUE(shown("Current Area: #1 - Games"));

  // A name no section has, so the check below can pass only if the command itself wrote the new
  // one.
  sectionName = "none";
  answer("number: ", "1");
  EXPECT_EQ(files.changeSection(), STATUS_OK);
  EXPECT_EQ(sectionName, "#1 - Games");
  EXPECT_TRUE(shown("\"#1 - Games\" selected."));
  EXPECT_EQ(fs.currentDirectory(), dir.file("files"));

  // Naming a directory needs CH.
  line.clearOutput();
  answer("number: ", "");
  EXPECT_EQ(files.changeSection(), STATUS_OK);
  EXPECT_FALSE(shown("Enter new directory name"));
  // The same empty answer now leads on to the directory prompt, where before it ended the command.
  files.who.permissions = "CH";
  answer("number: ", "");
  answer("directory name: ", dir.file("nowhere"));
  answer("RETURN", "");
  EXPECT_EQ(files.changeSection(), STATUS_OK);
  EXPECT_TRUE(shown("Sorry cannot find that directory!"));
  // A directory that cannot be found leaves the section name alone, just as the missing section
  // did.
  EXPECT_EQ(sectionName, "#1 - Games");
}

TEST_F(FilesTest, FilesBbsListing) {
  start();
  answer("RETURN", "");
  EXPECT_EQ(files.listFilesBbs(), STATUS_OK);
  EXPECT_TRUE(shown("Cannot find file: " + dir.file("files") + "/FILES.BBS"));

  // The 06h byte at the start of a line, followed by a path, asks for that file to be included.
  // The END line after it proves that the listing goes on past it.
  dir.write("files/FILES.BBS",
            "GAME.ZIP     3 06-01-26 A game\r\n\x06" + dir.file("QK.CNF") + "\r\nEND\r\n");
  line.clearOutput();
  answer("RETURN", "");
  EXPECT_EQ(files.listFilesBbs(), STATUS_OK);
  EXPECT_TRUE(shown("\r\n\r\nGAME.ZIP     3 06-01-26 A game\r\n"));
  EXPECT_TRUE(shown("END\r\n"));
  EXPECT_FALSE(shown("settings")); // a line there includes no other file
  // The flag must not stay set after the listing, or it would carry over into the caller's next
  // command.
  EXPECT_FALSE(caller.restricted);
}

TEST_F(FilesTest, DirectoryListing) {
  std::filesystem::create_directories(dir.file("files/sub"));
  // Opening a pipe for reading waits until someone opens it for writing, so a listing that opened
  // its entries would hang here.
  ASSERT_EQ(mkfifo(dir.file("files/PIPE").c_str(), 0644), 0); // listed, never opened
  {
    auto f = fs.open(dir.file("files/GAME.ZIP"), platform::OpenMode::ReadWrite);
    ASSERT_TRUE(f);
    f->setLocalTime(platform::dosDate(2026, 6, 1), platform::dosTime(9, 5, 0));
    f->close();
  }
  start();
  answer("RETURN", "");
  EXPECT_EQ(files.listDirectory(), STATUS_OK);
  const std::string path = dir.file("files");
  EXPECT_TRUE(shown("\r\n" + path + "\r\n" + std::string(path.size(), '-') + "\r\n"));
  // The year is printed as years since 1900, so 2026 shows as 126.
  EXPECT_TRUE(shown(" GAME.ZIP         3000  6-01-126  9:05"));
  EXPECT_TRUE(shown("\\sub         "));
  EXPECT_TRUE(shown(" PIPE "));
  EXPECT_TRUE(shown("Bytes Free: "));
}

TEST_F(FilesTest, KeywordSearchCoversEveryVisibleSection) {
  std::filesystem::create_directories(dir.file("more"));
  std::filesystem::create_directories(dir.file("hidden"));
  // The search text is "Modem" and letter case does not matter, so TERM.ZIP matches. The indented
  // line under it also holds the word, but it continues a description and is not an entry, so it
  // is neither shown nor counted.
  dir.write("files/FILES.BBS", "GAME.ZIP     3 06-01-26 A game\r\n"
                               "TERM.ZIP    12 06-01-26 A MODEM terminal\r\n"
                               "             modem setup notes follow\r\n");
  dir.write("more/FILES.BBS", "HAYES.TXT    1 06-01-26 Hayes modem commands\x1b[2J\r\n");
  dir.write("hidden/FILES.BBS", "SECRET.ZIP   1 06-01-26 sysop modem\r\n");
  // The "=Z" section is not open to this caller, and the one after it has no directory; neither
  // may stop the search from reaching More. More is fourth in the file yet is shown as #3.
  dir.write("QKDIR.BBS", "  " + dir.file("files") + " Games\r\n=Z " + dir.file("hidden") +
                             " Sysop\r\n  " + dir.file("gone") + " Missing\r\n  " +
                             dir.file("more") + " More\r\n");
  start();
  answer("ilename: ", "k");
  answer("Enter text: ", "Modem");
  answer("RETURN", "");
  EXPECT_EQ(files.newOrSearch(false), STATUS_OK);
  EXPECT_TRUE(shown("Searching \"#1 - Games\""));
  EXPECT_TRUE(shown("Searching \"#3 - More\""));
  EXPECT_TRUE(shown("  TERM.ZIP    12 06-01-26 A MODEM terminal\r\n"));
  // The ESC byte in the stored line reaches the caller as a blank, so text in a list cannot send
  // his terminal a control sequence.
  EXPECT_TRUE(shown("  HAYES.TXT    1 06-01-26 Hayes modem commands [2J\r\n"));
  EXPECT_FALSE(shown("setup notes"));
  EXPECT_FALSE(shown("SECRET"));
  EXPECT_FALSE(shown("Missing"));
  EXPECT_TRUE(shown("2 files found."));
  // The search visits other sections' directories and must bring the caller back to his own.
  EXPECT_EQ(fs.currentDirectory(), dir.file("files"));
}

TEST_F(FilesTest, NewFilesSinceTheCutoff) {
  dir.write("files/OLD.ZIP", "old");
  dir.write("files/NEW.ZIP", "new");
  for (auto [name, year] : {std::pair{"files/OLD.ZIP", 2026}, std::pair{"files/NEW.ZIP", 2026}}) {
    auto f = fs.open(dir.file(name), platform::OpenMode::ReadWrite);
    ASSERT_TRUE(f);
    // The file dates fall on either side of a month's end, 31 May and 1 June, so month and day
    // both have to count in the comparison.
    f->setLocalTime(platform::dosDate(year, std::string(name) == "files/OLD.ZIP" ? 5 : 6,
                                      std::string(name) == "files/OLD.ZIP" ? 31 : 1),
                    0);
    f->close();
  }
  // The last two lines carry the newest dates but must not be found: GHOST.ZIP has no file behind
  // it and the other leads out of the section.
  dir.write("files/FILES.BBS", "OLD.ZIP      1 05-31-26 Old one\r\n"
                               "NEW.ZIP      1 06-01-26 New one\r\n"
                               "GHOST.ZIP    1 06-02-26 Listed, not there\r\n"
                               "../QK.CNF    1 06-02-26 Outside\r\n");
  struct Case {
    const char *typed;
    std::vector<const char *> found, notFound;
  };
  // The cutoff day itself counts as new, so 06-01-26 finds NEW.ZIP. The default, 05-30-26, comes
  // before both files. The last case has a four-digit year and lies one day after NEW.ZIP, so
  // nothing is found.
  const Case cases[] = {
      {"06-01-26", {"NEW.ZIP"}, {"OLD.ZIP", "GHOST", "Outside"}},
      {"", {"OLD.ZIP", "NEW.ZIP"}, {"GHOST", "Outside"}}, // the previous call's date
      {"next week", {"OLD.ZIP", "NEW.ZIP"}, {"GHOST"}},   // no date: the default
      {"06-02-2026", {}, {"OLD.ZIP", "NEW.ZIP"}},
  };
  for (const Case &c : cases) {
    start();
    files.who.previousCall = "05-30-26";
    line.clearOutput();
    answer("(MM-DD-YY): ", c.typed);
    answer("RETURN", "");
    EXPECT_EQ(files.newOrSearch(true), STATUS_OK) << c.typed;
    EXPECT_TRUE(shown("The cutoff date will default to 05-30-26.")) << c.typed;
    for (const char *f : c.found)
      EXPECT_TRUE(shown(std::string("  ") + f)) << c.typed << " " << f;
    for (const char *f : c.notFound)
      EXPECT_FALSE(shown(f)) << c.typed << " " << f;
    EXPECT_TRUE(shown(std::to_string(c.found.size()) + " files found.")) << c.typed;
    caller.endSession();
  }
}

TEST_F(FilesTest, UploadDescriptionsGoToFilesBbsClean) {
  start();
  dir.write("up/FILES.BBS", "TAKEN.ZIP    1 06-01-26 Already here\n");
  // 1600 bytes count as 2 and a single byte as 1, which gives the total of 3 below.
  transfers.lands = {{"ONE.ZIP", std::string(1600, '1')}, {"TWO.TXT", "2"}};
  answer("Select a protocol: ", "b");
  // The prompt pads the name to 12 characters before the bar, so the replies have to be keyed to
  // the padded form.
  answer("ONE.ZIP     |", "");          // empty: asked again
  answer("ONE.ZIP     |", "First one"); // one answer, blanks and all
  answer("TWO.TXT     |", "Second");
  EXPECT_EQ(files.upload(), STATUS_OK);
  EXPECT_EQ(transfers.receivedName, ""); // a batch asks for no name
  EXPECT_TRUE(shown("  Filename  |    Description\r\n------------+"));
  EXPECT_EQ(files.totals.filesUp, 2);
  EXPECT_EQ(files.totals.kbUp, 3); // 2 + 1: FILES.BBS kilobytes, at least one a file
  const std::string date = services.dateString();
  // New lines are added after the old one, which stays byte for byte as it was, in the order the
  // files were received.
  EXPECT_EQ(dir.read("up/FILES.BBS"), "TAKEN.ZIP    1 06-01-26 Already here\n"
                                      "ONE.ZIP        2 " +
                                          date +
                                          " First one\n"
                                          "TWO.TXT        1 " +
                                          date + " Second\n");
}

// Two nodes, each with its own caller on one virtual clock, take uploads into one upload
// directory at the same moments: every description reaches FILES.BBS as a whole line after the
// lines that were there.
TEST(FilesNodes, TwoNodesDescribingUploadsAtOnceLoseNoLine) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("up"));
  const std::string before = "OLD.ZIP        1 06-01-26 Here before\n";
  dir.write("up/FILES.BBS", before);
  // Many files on each side make it likely that the two nodes write to the list at the same time.
  constexpr int kFiles = 150;
  // The clock counts two participants and moves on when both are waiting, so the nodes really do
  // run side by side.
  VirtualClock clock(2);
  std::string date[2]; // each node's date text
  // Each node has its own file system, settings, line and caller; they share the directory, the
  // clock and the date array. What keeps their lines whole must therefore work between separate
  // Files objects.
  auto node = [&](char id) {
    platform::PosixDosFs fs{dir.path()};
    core::Services services{clock, fs, nullptr};
    services.homeDirectory = dir.path();
    core::Settings settings;
    settings.UP = dir.file("up");
    FakeChannel line{clock};
    Caller caller{line, services, CallerSetup{}, nullptr};
    std::string sectionName;
    RecordingTransfers transfers;
    Files files{caller, services, settings, sectionName, &transfers};
    files.who.permissions = "UP";
    caller.startSession(true, 60);
    caller.setAllowance(60);
    line.onPrompt("Select a protocol: ", "b\r");
    for (int i = 0; i < kFiles; ++i) {
      char name[16];
      // Gives names such as A007.ZIP, 8 characters long; the checks below cut the name out by that
      // length and tell the node by its first letter.
      std::snprintf(name, sizeof name, "%c%03d.ZIP", id, i);
      transfers.lands.push_back({name, std::string(500, id)});
      line.onPrompt(std::string(name) + "    |", std::string("from node ") + id + "\r");
    }
    EXPECT_EQ(files.upload(), STATUS_OK);
    EXPECT_EQ(files.totals.filesUp, kFiles);
    // Each thread writes its own element, and they are read after both joins, so no lock is
    // needed.
    date[id - 'A'] = services.dateString();
    // A node that ended without leaving would still be counted, and the other could wait forever
    // for time to move.
    clock.leave();
  };
  std::thread a(node, 'A'), b(node, 'B');
  a.join();
  b.join();

  const std::string list = dir.read("up/FILES.BBS");
  // Has to stop the test on failure, since substr() below throws if the list is shorter than the
  // text that was there.
  ASSERT_EQ(list.compare(0, before.size(), before), 0);
  std::istringstream text(list.substr(before.size()));
  std::set<std::string> described;
  std::string got;
  while (std::getline(text, got)) {
    const std::string name = got.substr(0, 8);
    // Builds the whole expected line from the name alone: a first letter of B picks the second
    // date, and 500 bytes show as 1. A line torn or mixed with another cannot match it.
    EXPECT_EQ(got + "\n",
              filesLine(name, 500, date[name[0] == 'B'], std::string("from node ") + name[0]))
        << "a line cut into by another";
    described.insert(name);
  }
  // A lost line leaves its name out of the set, which then holds fewer than 300.
  EXPECT_EQ(described.size(), size_t(2 * kFiles));
}

TEST_F(FilesTest, TypeShowsOnlyTheSectionsOwnFiles) {
  dir.write("files/NOTE.TXT", "Hello there\r\n\x06" + dir.file("QK.CNF") + "\r\nBye\r\n");
  struct Case {
    const char *typed, *shows;
  };
  // An empty expectation means the refusal must not even say that the file cannot be found. The
  // pattern is taken as a literal name, and no file is called that.
  const Case cases[] = {
      {"note.txt", "Hello there\r\n"},
      {"QK.CNF", ""}, // the program's own files: refused without a word
      {"..\\QK.CNF", ""},
      {"*.TXT", "Cannot find file: *.TXT"},
  };
  for (const Case &c : cases) {
    start();
    line.clearOutput();
    answer("Enter filename: ", c.typed);
    // Queued for the one case that gets as far as showing a file; for the others it would stay
    // behind unanswered.
    if (std::string(c.typed) == "note.txt")
      answer("RETURN", "");
    EXPECT_EQ(files.type(), STATUS_OK) << c.typed;
    if (*c.shows)
      EXPECT_TRUE(shown(c.shows)) << c.typed << ": " << line.remote;
    else
      EXPECT_FALSE(shown("Cannot find")) << c.typed << ": " << line.remote;
    EXPECT_FALSE(shown("settings")) << c.typed; // an included file is not followed
    EXPECT_FALSE(caller.restricted);
    caller.endSession();
  }
}

} // namespace
} // namespace host
