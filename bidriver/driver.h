// The transfer driver's run: the command line, the line checks, preparing the bidirectional
// program's files from TWOWAY.BBS, and the HOST ready handshake, ending in the exit code the
// batch file tests. It works on the platform parts it is given, so tests run it on a virtual
// clock with a fake line; the program's main hands it the real ones.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/dos_fs.h"
#include "platform/line.h"

namespace bidriver {

// Exit codes, as the batch file tests them.
enum ExitCode : int {
  kExitOther = 0, // "-VM", or a mode word other than TERM, MAIL and HOST
  kExitError = 1, // usage, a file not opened, no carrier, time-out, carrier lost
  kExitTerm = 2,
  kExitHostReady = 3,
  kExitMail = 4,
};

// About 55,000 rounds of 100 polls and a 10 ms pause: how long HOST waits for the remote.
inline constexpr int64_t kReadyTimeoutMs = 550'000;

// The local screen and keyboard.
class Local {
public:
  virtual ~Local() = default;
  virtual void show(std::string_view text) = 0;
  // The keyboard to wait on, or null when this run has none.
  virtual platform::Waitable *keyboard() = 0;
  // The next key byte, -1 when none is waiting, -2 when the keyboard is gone for good.
  virtual int readKey() = 0;
};

// Opens COM port n (1-4) for the run, or returns null with a message in error.
using LineOpener = std::function<std::unique_ptr<platform::Line>(int port, std::string &error)>;

class Driver {
public:
  Driver(platform::Clock &clock, platform::DosFs &fs, Local &local);

  // The whole program: args are the command-line arguments after the program name. Returns the
  // exit code; the line (when one was opened) is closed again before it returns.
  int run(const std::vector<std::string> &args, const LineOpener &openLine);

  // Writes BIMODEM.CFG and BIMODEM.PTH in bipath (already normalised) from TWOWAY.BBS in the
  // current directory. Returns the result: 0, 1, 2, 3 (HOST, before the handshake) or 4.
  int prepareFiles(const std::string &bipath);

  // Tells the remote the host is ready and waits for its answer; kExitHostReady or kExitError.
  int readyHandshake(platform::Line &line);

  // Opens a file for reading and writing, retrying once a second, ten times, while another
  // node holds it; null (after the message and a two-second pause) when that fails.
  std::unique_ptr<platform::File> sharedOpen(const std::string &name);

  // Extra lines of the usage text: how the line is chosen on this system.
  std::string lineNote;
  // How long the handshake waits; a test may shorten it.
  int64_t readyTimeoutMs = kReadyTimeoutMs;

private:
  int diagnostic();
  void usage();
  bool carrierPresent(platform::Line &line);
  void pause(int64_t ms);
  bool send(platform::Line &line, std::string_view bytes);
  void fail(const std::string &message);

  platform::Clock &clock_;
  platform::DosFs &fs_;
  Local &local_;
};

} // namespace bidriver
