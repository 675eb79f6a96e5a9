// The driver's steps in the order the batch file relies on: line, carrier, files, handshake.
// Every wait goes through the clock (a poll on the line and keyboard, or the virtual clock of
// the tests); the messages are the driver's own and go to the local screen only, never down
// the line, except the handshake's prompt and echo.
#include "bidriver/driver.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "bidriver/bimodem_files.h"

namespace bidriver {

namespace {

constexpr const char *kUsage = "\nQKBIMOD usage: qkbimod port baud bipath\\"
                               "\n\n    Where: 'port' ...... is the current COM port number"
                               "\n           'baud' ...... is the current baud rate"
                               "\n           'bipath\\' ... points to a directory containing "
                               "these files:"
                               "\n\n                 1.  BIMODEM.CFG"
                               "\n                 2.  BIMODEM.LOG"
                               "\n                 3.  BIMODEM.PTH"
                               "\n";

constexpr const char *kReadyPrompt = "\r\n\nThe HOST is ready.   Press ENTER when you are ready: ";
constexpr const char *kTimeoutText = "\r\n\nTimeout...\r\n\n";

// Linux has no interrupt vectors: the diagnostic shows the two it used to show as empty.
constexpr unsigned kShownVectors[] = {0x30, 0x2C};

constexpr int kSharedOpenRetries = 10;
constexpr int64_t kSharedOpenRetryMs = 1000;
constexpr int64_t kOpenFailPauseMs = 2000;
constexpr int64_t kCarrierRecheckMs = 10;
constexpr int64_t kPromptCharMs = 5;
// A device's DCD drop wakes no poll, so the handshake looks at the carrier this often.
constexpr int64_t kCarrierWatchMs = 250;
// A line that takes no byte for this long (in 10 ms steps) is given up on.
constexpr int kSendStallSteps = 200;
constexpr size_t kShownPathMax = 50;

constexpr uint8_t kBackspace = 8;

long leadingNumber(const std::string &text) {
  long value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

} // namespace

Driver::Driver(platform::Clock &clock, platform::DosFs &fs, Local &local)
    : clock_(clock), fs_(fs), local_(local) {}

int Driver::run(const std::vector<std::string> &args, const LineOpener &openLine) {
  if (args.size() == 1 && args[0] == "-VM")
    return diagnostic();
  if (args.size() < 3) {
    usage();
    return kExitError;
  }
  local_.show("PORT = " + args[0] + "\nBAUD = " + args[1] + "\nPATH = " + args[2] + "\n");

  std::string error;
  std::unique_ptr<platform::Line> line = openLine(static_cast<int>(leadingNumber(args[0])), error);
  if (!line) {
    fail(error);
    return kExitError;
  }
  // The bidirectional program always talks 8 data bits, no parity, 1 stop bit. A speed the
  // line refuses leaves it at the speed it had, which is what the calling program set.
  if (!line->setFormat(8, platform::kParityNone, 1))
    fail(line->name() + " refuses 8 data bits, no parity, 1 stop bit");
  long baud = leadingNumber(args[1]);
  if (!line->setSpeed(baud))
    local_.show("\nQKBIMOD: " + line->name() + " refuses " + std::to_string(baud) +
                " bit/s; its speed is left as it was\n");
  std::string bipath = normaliseBipath(args[2]);

  if (!carrierPresent(*line)) {
    fail("no carrier on " + line->name());
    return kExitError;
  }
  int result = prepareFiles(bipath);
  if (result == kExitHostReady)
    result = readyHandshake(*line);
  return result;
}

int Driver::diagnostic() {
  for (unsigned vector : kShownVectors) {
    char text[40];
    std::snprintf(text, sizeof text, "\nVECTOR %04X = %08X", vector, 0u);
    local_.show(text);
  }
  local_.show("\n(Linux has no interrupt vectors: 00000000 stands in for both.)");
  local_.show("\nPress ANY key to continue: ");
  // Without a keyboard (input not a terminal) there is no key to wait for.
  if (platform::Waitable *keyboard = local_.keyboard()) {
    platform::Waitable *const waitables[] = {keyboard};
    while (local_.readKey() == -1)
      clock_.wait(platform::kNever, waitables);
  }
  local_.show("\n\n");
  return kExitOther;
}

void Driver::usage() {
  local_.show(std::string(kUsage) + lineNote);
}

bool Driver::carrierPresent(platform::Line &line) {
  if (line.carrier())
    return true;
  pause(kCarrierRecheckMs);
  return line.carrier();
}

void Driver::pause(int64_t ms) {
  clock_.wait(clock_.nowMs() + ms, {});
}

void Driver::fail(const std::string &message) {
  local_.show("\nQKBIMOD: " + message + "\n");
}

bool Driver::send(platform::Line &line, std::string_view bytes) {
  int stalls = 0;
  while (!bytes.empty()) {
    long n = line.write(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    if (n < 0)
      return false;
    if (n == 0) {
      if (++stalls > kSendStallSteps || !line.carrier())
        return false;
      pause(10);
      continue;
    }
    stalls = 0;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::unique_ptr<platform::File> Driver::sharedOpen(const std::string &name) {
  for (int retry = 0;; ++retry) {
    auto file = fs_.open(name, platform::OpenMode::ReadWrite, platform::Share::DenyWrite);
    if (file)
      return file;
    // A sharing conflict is another node using the file: it is worth waiting for.
    if (fs_.error() == platform::doserr::kSharingViolation && retry < kSharedOpenRetries) {
      pause(kSharedOpenRetryMs);
      continue;
    }
    local_.show("\nQKBIMOD");
    local_.show("SFOPEN: Unable to open: " + name + "\n");
    pause(kOpenFailPauseMs);
    return nullptr;
  }
}

int Driver::prepareFiles(const std::string &bipath) {
  const std::string cfgName = bipath + "BIMODEM.CFG";
  const std::string logName = bipath + "BIMODEM.LOG";
  const std::string pthName = bipath + "BIMODEM.PTH";

  auto cfg = sharedOpen(cfgName);
  if (!cfg)
    return kExitError;
  // The configuration is the bidirectional program's own; one too short to hold the fields is
  // not one, and writing into it would only hide that. It is left as it is.
  int64_t cfgSize = cfg->size();
  if (cfgSize < kCfgMinSize) {
    fail(cfgName + " holds " + std::to_string(std::max<int64_t>(cfgSize, 0)) + " bytes, not the " +
         std::to_string(kCfgMinSize) + " a configuration has; nothing written");
    return kExitError;
  }
  auto twowayFile = sharedOpen("TWOWAY.BBS");
  if (!twowayFile)
    return kExitError;

  std::string bytes(kTwowayMax, '\0');
  size_t got = 0;
  while (got < kTwowayMax) {
    long n = twowayFile->read(bytes.data() + got, kTwowayMax - got);
    if (n < 0) {
      fail("cannot read TWOWAY.BBS");
      return kExitError;
    }
    if (n == 0)
      break;
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);

  // The calling program reads the log's name back from the first line.
  std::string logText = logLine(bipath);
  if (twowayFile->seek(0, 0) != 0 ||
      twowayFile->write(logText.data(), logText.size()) != static_cast<long>(logText.size()) ||
      twowayFile->close() != 0) {
    fail("cannot write the log's name into TWOWAY.BBS");
    return kExitError;
  }
  twowayFile.reset();

  Twoway t = parseTwoway(bytes);
  std::string word = modeWord(t);
  int minutes = transferMinutes(t);
  local_.show("\nMODE = " + word);
  local_.show("\nXMIT = " + t.sendPath.substr(0, kShownPathMax));
  local_.show("\nRECV = " + t.recvPath.substr(0, kShownPathMax) + "\n");
  local_.show("\nTIME = " + std::to_string(minutes));

  auto writeAt = [&](int64_t offset, const void *data, size_t n) {
    return cfg->seek(offset, 0) == offset && cfg->write(data, n) == static_cast<long>(n);
  };
  auto time = timeBytes(minutes);
  uint8_t flags = 0;
  bool ok = writeAt(kCfgTimeOffset, time.data(), time.size()) &&
            cfg->seek(kCfgFlagsOffset, 0) == kCfgFlagsOffset && cfg->read(&flags, 1) == 1;
  flags |= kCfgFlagBits;
  std::string sendField = padField(t.sendPath, kCfgFieldWidth);
  std::string recvField = padField(t.recvPath, kCfgFieldWidth);
  std::string logField = padField(logName, kCfgFieldWidth);
  ok = ok && writeAt(kCfgFlagsOffset, &flags, 1) &&
       writeAt(kCfgSendOffset, sendField.data(), sendField.size()) &&
       writeAt(kCfgRecvOffset, recvField.data(), recvField.size()) &&
       writeAt(kCfgLogOffset, logField.data(), logField.size());
  ok = cfg->close() == 0 && ok;
  cfg.reset();
  if (!ok) {
    fail("cannot write " + cfgName);
    return kExitError;
  }

  // The log is to hold this transfer only; a missing one is fine.
  fs_.remove(logName);

  if (word == "HOST") {
    fs_.remove(pthName);
    return kExitHostReady;
  }
  if (word == "TERM")
    return kExitTerm;
  if (word != "MAIL")
    return kExitOther;

  auto pth = fs_.create(pthName);
  if (!pth) {
    local_.show("\nQKBIMOD");
    local_.show("SFOPEN: Unable to open: " + pthName + "\n");
    return kExitError;
  }
  std::string records;
  for (const std::string &file : t.files)
    records += pthRecord(file);
  ok = pth->write(records.data(), records.size()) == static_cast<long>(records.size());
  ok = pth->close() == 0 && ok;
  if (!ok) {
    fail("cannot write " + pthName);
    return kExitError;
  }
  return kExitMail;
}

int Driver::readyHandshake(platform::Line &line) {
  for (const char *p = kReadyPrompt; *p; ++p) {
    if (!line.carrier() || !send(line, std::string_view(p, 1)))
      break;
    local_.show(std::string_view(p, 1));
    pause(kPromptCharMs);
  }

  const int64_t deadline = clock_.nowMs() + readyTimeoutMs;
  int blankBackspace = 0; // times a blank and a backspace have met
  int previous = -1;
  platform::Waitable *keyboard = local_.keyboard();
  for (;;) {
    uint8_t buf[256];
    long n = line.read(buf, sizeof buf);
    if (n < 0 || !line.carrier())
      return kExitError;
    for (long i = 0; i < n; ++i) {
      uint8_t c = buf[i];
      std::string_view echo(reinterpret_cast<const char *>(&c), 1);
      send(line, echo);
      local_.show(echo);
      if (c == '\r') {
        send(line, "\n\n");
        return kExitHostReady;
      }
      // A remote that cannot send a carriage return can still rub out a few blanks.
      if ((previous == kBackspace && c == ' ') || (previous == ' ' && c == kBackspace)) {
        if (++blankBackspace == 3)
          return kExitHostReady;
      }
      previous = c;
    }
    if (keyboard) {
      int key = local_.readKey();
      if (key == '\r' || key == '\n') {
        send(line, "\n\n");
        return kExitHostReady;
      }
      if (key == -2)
        keyboard = nullptr;
    }
    int64_t now = clock_.nowMs();
    if (now >= deadline) {
      send(line, kTimeoutText);
      return kExitError;
    }
    std::vector<platform::Waitable *> waitables{&line};
    if (keyboard)
      waitables.push_back(keyboard);
    clock_.wait(std::min(deadline, now + kCarrierWatchMs), waitables);
  }
}

} // namespace bidriver
