// D and U on the real engine against a caller's program on a fake line pair (one virtual clock):
// a download leaves as the real paths the section offered, an upload lands only through the
// upload rules, and the transfers are logged as the terminal's are.
#include "host/file_transfers.h"

#include <thread>

#include "core/operation_watch.h"
#include "tests/transfer/front_end_fixture.h"

namespace {

using front_end_test::ScratchDir;
using transfer::Direction;
using transfer::ProtocolCode;
using transfer::TransferResult;
namespace fs = std::filesystem;

// The caller's end: his own program, files and port.
struct CallerEnd {
  CallerEnd(VirtualClock &clock, FakeLinePair &pair, const std::string &dir)
      : fs(dir), services(clock, fs, nullptr, &state), screen(settings), windows(screen, services),
        port(services, settings, nullptr, [&pair](int, std::string &) { return pair.open(1); }),
        engine(services, settings, state, port, screen, windows) {
    services.hooks.print = [](const std::string &) {};
    port.open(1, 38400, 1, 8, platform::kParityNone);
  }
  core::Settings settings;
  core::ProgramState state;
  platform::PosixDosFs fs;
  core::Services services;
  screen::Screen screen;
  screen::Window windows;
  serial::SerialPort port;
  transfer::Transfer engine;
};

class HostFileTransfersTest : public front_end_test::FrontEndFixture {
protected:
  HostFileTransfersTest() : FrontEndFixture(2) {
    pair.transit = true;
    state.mode = core::ProgramMode::Host;
    fs::create_directories(home.str() + "/section");
    fs::create_directories(home.str() + "/up");
  }
  void run(const std::function<void()> &host, const std::function<void(CallerEnd &)> &far) {
    // Each run starts on a quiet line: the last answers of an earlier run (a batch's end, a
    // cancel) must not be read as this one's.
    pair.discard(0);
    pair.discard(1);
    // Both ends left the clock at the end of an earlier run: time moves only while both wait.
    if (runs_++ > 0)
      clock.join(2);
    std::thread peer([&] {
      CallerEnd c(clock, pair, callerDir.str());
      far(c);
      clock.leave();
    });
    port.open(1, 38400, 1, 8, platform::kParityNone);
    port.purgeInput();
    host();
    clock.leave();
    peer.join();
  }
  // Random bytes with a run of FFh in them.
  static std::string bytes(size_t n, uint32_t seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) {
      seed = seed * 1103515245u + 12345u;
      s[i] = i % 97 < 5 ? char(0xFF) : char(seed >> 16);
    }
    return s;
  }
  std::string callerFile(const std::string &name) const {
    std::ifstream in(callerDir.str() + "/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  int runs_ = 0;
  ScratchDir callerDir;
  struct GoOn : core::OperationWatch {
    void beginCarrierWatch() override {}
    bool checkKeysAndCarrier() override { return true; }
  } goOn;
  transfer::Transfer::WatchScope hostCheck{engine, goOn};
  host::SectionPaths paths{dosFs, {}};
  host::HostFileTransfers transfers{services, engine, screen, windows, paths, nullptr, {}, &log};
};

TEST_F(HostFileTransfersTest, ADownloadSendsTheOfferedFilesByteForByte) {
  const std::string one = bytes(3000, 1), two = bytes(1025, 2);
  writeFile("section/ONE.BIN", one);
  writeFile("section/TWO.BIN", two);
  const std::vector<host::OfferedFile> offered = paths.downloads(home.str() + "/section", "*.BIN");
  ASSERT_EQ(offered.size(), 2u);
  TransferResult sent{}, got{};
  run([&] { sent = transfers.send(ProtocolCode::YmodemBatch, offered); },
      [&](CallerEnd &c) {
        c.engine.selectProtocol(ProtocolCode::YmodemBatch, Direction::Receive);
        got = c.engine.receiveFiles("*");
      });
  EXPECT_EQ(sent, TransferResult::Done);
  EXPECT_EQ(got, TransferResult::Done);
  EXPECT_EQ(callerFile("ONE.BIN"), one);
  EXPECT_EQ(callerFile("TWO.BIN"), two);
  const std::string logText = readFile("QK.LOG");
  EXPECT_NE(logText.find("BYMODM TX: ONE.BIN"), std::string::npos) << logText;
  EXPECT_NE(logText.find("BYMODM TX: TWO.BIN"), std::string::npos) << logText;
  EXPECT_EQ(windows.depth(), 0);
}

// What a caller's batch upload leaves in the upload directory, by the name he announces.
TEST_F(HostFileTransfersTest, AnUploadLandsOnlyUnderANameTheUploadRulesAllow) {
  struct Case {
    const char *announced;
    TransferResult result;
    bool lands;
    const char *taken; // the name in use the caller is told of
  };
  const Case cases[] = {
      {"GIFT.BIN", TransferResult::Done, true, ""},
      {"old.txt", TransferResult::FileProblem, false, "old.txt"}, // OLD.TXT is there: never truncated
      {"QKLOGON.BAT", TransferResult::Canceled, false, ""}, // a program: refused
      {"qkpasswd.bbs", TransferResult::Canceled, false, ""}, // the engine's own refusal
  };
  writeFile("up/OLD.TXT", "kept");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.announced);
    const std::string data = bytes(2000, 9);
    std::ofstream(callerDir.str() + "/" + c.announced, std::ios::binary) << data;
    std::vector<std::string> received;
    std::string taken = "stale";
    TransferResult r{};
    run([&] {
          r = transfers.receive(ProtocolCode::YmodemBatch, home.str() + "/up", "", received, taken);
        },
        [&](CallerEnd &e) {
          e.engine.selectProtocol(ProtocolCode::YmodemBatch, Direction::Send);
          transfer::TransferList list;
          list.files.push_back({c.announced, 1});
          e.engine.sendFiles(list);
        });
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(taken, c.taken);
    if (c.lands) {
      EXPECT_EQ(readFile(std::string("up/") + c.announced), data);
      EXPECT_EQ(received, std::vector<std::string>{c.announced});
    } else {
      EXPECT_TRUE(received.empty());
    }
    fs::remove(callerDir.str() + "/" + c.announced);
  }
  EXPECT_EQ(readFile("up/OLD.TXT"), "kept");
  EXPECT_FALSE(fs::exists(home.str() + "/up/QKLOGON.BAT"));
  EXPECT_FALSE(fs::exists(home.str() + "/up/old.txt"));
  // The sysop learns why the upload was cut off.
  const std::string logText = readFile("QK.LOG");
  EXPECT_NE(logText.find("DUPLICATE: old.txt"), std::string::npos) << logText;
  EXPECT_NE(logText.find("Refused name QKLOGON.BAT"), std::string::npos) << logText;
  EXPECT_NE(logText.find("Refused name qkpasswd.bbs"), std::string::npos) << logText;
  EXPECT_FALSE(fs::exists(home.str() + "/up/qkpasswd.bbs"));
}

// What an external receiver left (its files moved out of its work directory) lands through the
// same upload rules: only names a caller may leave, never over a file, never through a link,
// never executable; a failed run lands nothing, and no directory of the run is left behind.
TEST_F(HostFileTransfersTest, AnExternalUploadLandsWhatItLeftThroughTheUploadRules) {
  const std::string up = home.str() + "/up";
  writeFile("up/OLD.TXT", "kept");
  writeFile("secret.txt", "not the caller's");
  using Leave = std::function<void(const std::string &dir)>;
  auto file = [](const std::string &dir, const std::string &name, const std::string &data) {
    std::ofstream(dir + "/" + name, std::ios::binary) << data;
  };
  const std::string gift = bytes(70000, 4); // more than one chunk of the copy
  struct Case {
    const char *what;
    Leave leave;
    TransferResult runResult, result;
    std::vector<std::string> received;
    std::string taken; // the name in use the caller is told of
  };
  const Case cases[] = {
      {"a batch with one good file",
       [&](const std::string &dir) {
         file(dir, "GIFT.BIN", gift);
         fs::permissions(dir + "/GIFT.BIN", fs::perms::owner_all | fs::perms::group_exec);
         file(dir, "old.txt", "overwritten?");     // OLD.TXT is there
         file(dir, "QKLOGON.BAT", "echo planted"); // a program file
         file(dir, "run.sh", "echo planted");      // a program
         fs::create_symlink(home.str() + "/secret.txt", dir + "/LINK.BIN");
         fs::create_directories(dir + "/SUB");
         file(dir + "/SUB", "DEEP.BIN", "deep");
       },
       TransferResult::Done,
       TransferResult::Done,
       {"GIFT.BIN"},
       ""},
      {"a failed run",
       [&](const std::string &dir) { file(dir, "PART.BIN", "cut off"); },
       TransferResult::Canceled,
       TransferResult::Canceled,
       {},
       ""},
      {"only a name in use",
       [&](const std::string &dir) { file(dir, "OLD.TXT", "again"); },
       TransferResult::Done,
       TransferResult::FileProblem,
       {},
       "OLD.TXT"},
      {"only refused names",
       [&](const std::string &dir) { file(dir, "EVIL.EXE", "MZ"); },
       TransferResult::Done,
       TransferResult::Canceled,
       {},
       ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string ranIn;
    host::HostFileTransfers external{
        services,
        engine,
        screen,
        windows,
        paths,
        nullptr,
        [&](const std::string &direction, const std::vector<std::string> &, ProtocolCode) {
          EXPECT_EQ(direction, "RX");
          ranIn = dosFs.currentDirectory();
          c.leave(ranIn);
          return c.runResult;
        },
        &log};
    std::vector<std::string> received;
    std::string taken = "stale";
    TransferResult r{};
    run(
        [&] {
          r = external.receive(ProtocolCode(char(ProtocolCode::External0) + 2), up, "", received,
                               taken);
        },
        [](CallerEnd &) {});
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(received, c.received);
    EXPECT_EQ(taken, c.taken);
    EXPECT_NE(fs::path(ranIn).lexically_normal(),
              fs::path(up).lexically_normal()); // never straight in
    EXPECT_FALSE(fs::exists(ranIn)) << "the run's directory is left behind";
  }
  EXPECT_EQ(readFile("up/GIFT.BIN"), gift);
  EXPECT_EQ(fs::status(up + "/GIFT.BIN").permissions() &
                (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec),
            fs::perms::none);
  EXPECT_EQ(readFile("up/OLD.TXT"), "kept");
  std::vector<std::string> left;
  for (const auto &e : fs::directory_iterator(up))
    left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"GIFT.BIN", "OLD.TXT"}));
  const std::string logText = readFile("QK.LOG");
  for (const char *line : {"DUPLICATE: old.txt", "Refused name QKLOGON.BAT", "Refused name run.sh",
                           "Refused name LINK.BIN", "DUPLICATE: OLD.TXT", "Refused name EVIL.EXE"})
    EXPECT_NE(logText.find(line), std::string::npos) << line << " not in\n" << logText;
}

} // namespace
