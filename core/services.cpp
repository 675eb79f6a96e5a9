// The services every part leans on. Every wait ends in Clock::wait on the registered waitables
// (the screen is shown first), so nothing here spins; times of day are hundredths since
// midnight, as the DOS clock gave them; file opens retry while another station holds the file.
#include "core/services.h"

#include <algorithm>
#include <cstdlib>

#include "core/text.h"
#include "platform/console.h"

namespace core {

namespace {

constexpr int32_t kTwelveHours = 4320000; // hundredths
constexpr int kSharedOpenAttempts = 30;
constexpr int64_t kBellGapMs = 334; // at most three bells a second

// Only another open's hold on the file passes with time; access denied does not.
bool isRetryable(int err) {
  return err == platform::doserr::kSharingViolation || err == platform::doserr::kLockViolation;
}

} // namespace

// ---------------------------------------------------------------------------- TextReader

TextReader::TextReader(std::unique_ptr<platform::File> file) : file_(std::move(file)) {}

bool TextReader::fill() {
  if (eof_)
    return false;
  buffer_.resize(4096);
  long n = file_->read(buffer_.data(), buffer_.size());
  pos_ = 0;
  if (n <= 0) {
    eof_ = true;
    buffer_.clear();
    return false;
  }
  buffer_.resize(size_t(n));
  return true;
}

bool TextReader::readLine(std::string &line, size_t maxLength) {
  line.clear();
  bool any = false;      // something (even an empty line's LF) was read
  bool crStored = false; // the last character read was a CR that went into the line
  for (;;) {
    if (pos_ >= buffer_.size() && !fill())
      break;
    char c = buffer_[pos_++];
    if (c == '\x1a') { // Ctrl-Z: the end of a DOS text file, whatever follows
      eof_ = true;
      buffer_.clear();
      pos_ = 0;
      break;
    }
    any = true;
    if (c == '\n')
      break;
    crStored = false;
    if (line.size() < maxLength) {
      line += c;
      crStored = c == '\r';
    }
  }
  // The CR of a CR LF pair (or of a last line cut short before its LF) is not part of the line.
  if (crStored)
    line.pop_back();
  return any;
}

// ---------------------------------------------------------------------------- waits

Services::Services(platform::Clock &clock, platform::DosFs &fs, platform::Console *console,
                   const ProgramState *state)
    : clock_(clock), fs_(fs), console_(console), state_(state ? state : &terminalState_) {}

void Services::addWaitable(platform::Waitable *w) {
  if (w && std::find(waitables_.begin(), waitables_.end(), w) == waitables_.end())
    waitables_.push_back(w);
}

void Services::removeWaitable(platform::Waitable *w) {
  waitables_.erase(std::remove(waitables_.begin(), waitables_.end(), w), waitables_.end());
}

void Services::present() {
  if (present_)
    present_();
}

void Services::serviceAll() {
  for (platform::Waitable *w : waitList())
    w->service();
}

// The registered waitables, plus the console's keyboard so that a key always ends a wait.
std::vector<platform::Waitable *> Services::waitList() {
  std::vector<platform::Waitable *> list = waitables_;
  if (console_) {
    platform::Waitable *keys = &console_->input();
    if (std::find(list.begin(), list.end(), keys) == list.end())
      list.push_back(keys);
  }
  return list;
}

namespace {

// A waitable as one wait sees it. Input already buffered for its owner when the wait began (a
// key read but not yet taken) did not satisfy done(), and would end every wait at once: it no
// longer counts. New input on its descriptors, and its own moments, still wake the wait.
class WaitView : public platform::Waitable {
public:
  explicit WaitView(platform::Waitable *inner) : inner_(inner), stale_(inner->inputPending()) {}
  void pollFds(std::vector<int> &out) const override { inner_->pollFds(out); }
  bool inputPending() const override { return !stale_ && inner_->inputPending(); }
  int64_t nextEventMs() const override { return inner_->nextEventMs(); }
  void service() override { inner_->service(); }

private:
  platform::Waitable *inner_;
  bool stale_;
};

} // namespace

bool Services::waitFor(int64_t deadlineMs, const std::function<bool()> &done) {
  for (;;) {
    serviceAll();
    // What is pending now is what done() is about to judge; input arriving later (even while
    // the screen is shown) is new and wakes the wait.
    std::vector<platform::Waitable *> list = waitList();
    std::vector<WaitView> views(list.begin(), list.end());
    if (done && done())
      return true;
    if (clock_.nowMs() >= deadlineMs)
      return false;
    present();
    std::vector<platform::Waitable *> viewList;
    for (WaitView &v : views)
      viewList.push_back(&v);
    clock_.wait(deadlineMs, viewList);
  }
}

void Services::delayMs(int ms) {
  if (ms <= 0) {
    serviceAll();
    return;
  }
  waitFor(clock_.nowMs() + ms, nullptr);
}

void Services::waitSeconds(int n) {
  // The DOS loop watched the seconds change n times and then the hundredths come round to where
  // they started (at most 90, or a second boundary could be missed): the same moment, computed.
  platform::WallTime start = clock_.wallTime();
  int target = std::min(start.hundredths, 90);
  int64_t ms = int64_t(std::max(n, 0)) * 1000 + int64_t(target - start.hundredths) * 10;
  delayMs(int(std::max<int64_t>(ms, 0)));
}

platform::KeyCode Services::waitKeyTimeout(int hundredths) {
  if (waitFor(clock_.nowMs() + int64_t(std::max(hundredths, 0)) * 10,
              [this] { return keyWaiting(); })) {
    platform::KeyCode k = nextKey();
    if (!k.isExtended())
      k.bytes[0] = uint8_t(upper(char(k.bytes[0])));
    return k;
  }
  return platform::KeyCode::plain('Y');
}

// ---------------------------------------------------------------------------- keys

bool Services::haveKeySource() const {
  return keyReaderSet() || console_ != nullptr;
}

bool Services::keyWaiting() {
  if (pendingKey_)
    return true;
  if (hooks.keyHit)
    return hooks.keyHit();
  if (console_) {
    pendingKey_ = console_->readKey();
    return pendingKey_.has_value();
  }
  return false;
}

platform::KeyCode Services::nextKey() {
  if (pendingKey_) {
    platform::KeyCode k = *pendingKey_;
    pendingKey_.reset();
    return k;
  }
  if (keyReaderSet())
    return readKey();
  if (console_) {
    waitFor(platform::kNever, [this] { return keyWaiting(); });
    return nextKey();
  }
  return platform::KeyCode();
}

// ---------------------------------------------------------------------------- time

int32_t Services::timeOfDay() {
  platform::WallTime t = clock_.wallTime();
  return t.hour * 360000 + t.minute * 6000 + t.second * 100 + t.hundredths;
}

int32_t Services::elapsedSince(int32_t start) {
  int32_t now = timeOfDay();
  while (now < start)
    now += kTwelveHours;
  return now - start;
}

std::string Services::dateString(const platform::WallTime &t) {
  return format("%2d-%02d-%02d", t.month, t.day, t.year - 1900);
}

std::string Services::timeString(const platform::WallTime &t) {
  return format("%2d:%02d.%02d", t.hour == 0 ? 24 : t.hour, t.minute, t.second);
}

std::string Services::dateString() {
  return dateString(clock_.wallTime());
}
std::string Services::timeString() {
  return timeString(clock_.wallTime());
}

// ---------------------------------------------------------------------------- files

std::string Services::homePath(const std::string &name) const {
  if (homeDirectory.empty())
    return name;
  char last = homeDirectory.back();
  return homeDirectory + (last == '\\' || last == '/' ? "" : "\\") + name;
}

bool Services::changeDirectory(const std::string &path) {
  if (path.empty())
    return true;
  std::string target = path;
  if (target.size() == 2 && target[1] == ':')
    target += '\\'; // a bare drive is its root
  std::string before = fs_.currentDirectory();
  if (fs_.changeDirectory(target))
    return true;
  fs_.changeDirectory(before);
  return false;
}

std::unique_ptr<TextReader> Services::openTextShared(const std::string &path) {
  for (int attempt = 1;; ++attempt) {
    std::unique_ptr<platform::File> f =
        fs_.open(path, platform::OpenMode::Read, platform::Share::DenyWrite);
    if (f)
      return std::make_unique<TextReader>(std::move(f));
    int err = fs_.error();
    if (err == platform::doserr::kFileNotFound)
      return nullptr;
    if (err == platform::doserr::kCritical && handleCritical(fs_.critical()))
      continue;
    if (isRetryable(err) && attempt < kSharedOpenAttempts) {
      delayMs(1000); // another station holds it: give it a second
      continue;
    }
    reportTagged("SFOPEN", "Unable to open: " + path);
    return nullptr;
  }
}

std::unique_ptr<platform::File> Services::createFile(const std::string &path,
                                                     const std::string &shownName) {
  for (int attempt = 1;; ++attempt) {
    std::unique_ptr<platform::File> f = fs_.create(path);
    if (f)
      return f;
    int err = fs_.error();
    if (err == platform::doserr::kCritical && handleCritical(fs_.critical()))
      continue;
    if (isRetryable(err) && attempt < kSharedOpenAttempts) {
      delayMs(1000);
      continue;
    }
    reportTagged("SFCREATE", "Unable to create: " + (shownName.empty() ? path : shownName));
    return nullptr;
  }
}

int Services::closeFile(std::unique_ptr<platform::File> file, const std::string &path) {
  if (!file)
    return 0;
  int rc = file->close();
  if (rc != 0)
    reportTagged("SFCLOSE", "Unable to close: " + path);
  return rc;
}

bool Services::handleCritical(const platform::CriticalError &err, int code) {
  if (code == 0) {
    // The INT 24h error word: drive in the low byte, bit 8 write, bits 9-10 the disk area,
    // bit 15 a non-disk error (a character device).
    code = ((err.drive - 'A') & 0xFF) | (err.write ? 0x100 : 0) | ((err.area & 3) << 9) |
           (err.characterDevice ? 0x8000 : 0);
  }
  if (code == criticalCode_ && err.device == criticalDevice_) {
    ++criticalCount_;
  } else {
    criticalCount_ = 1;
    criticalCode_ = code;
    criticalDevice_ = err.device;
  }
  std::string text = "\nCritical Error #" + std::to_string(criticalCount_) + ", ";
  char drive = char('A' + (code & 0xFF));
  if (code & 0x8000) {
    if (err.characterDevice)
      text += "Non-Disk Error on device " + err.device.substr(0, 8);
    else
      text += std::string("FAT error on drive ") + drive + ":";
  } else {
    static const char *const kAreas[4] = {"the DOS system files.\n", "the FAT.\n",
                                          "a sub-directory.\n", "the data area of the disk.\n"};
    text += std::string(code & 0x100 ? "WRITE ERROR" : "READ ERROR") + " on drive " + drive +
            ": in " + kAreas[(code >> 9) & 3];
  }
  print(text);
  if (criticalCount_ <= 4)
    return true; // the first four are retried without asking

  print("\nRetry or Abort Operation? (R/A) ");
  char answer = 0;
  while (answer != 'R' && answer != 'A') {
    platform::KeyCode k = nextKey();
    if (k.empty()) { // no keyboard at all: nobody can say retry
      answer = 'A';
      break;
    }
    if (k.isExtended())
      continue;
    answer = upper(char(k.ch()));
    if (k.ch() >= 32)
      print(std::string(1, char(k.ch()))); // DOS read the answer with echo
  }
  print("\n\n");
  criticalCount_ = 0;
  if (answer == 'A')
    fatalExit("Aborted By User");
  return true;
}

// ---------------------------------------------------------------------------- messages

void Services::print(const std::string &text) {
  if (hooks.print) {
    hooks.print(text);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void Services::reportError(const std::string &text) {
  print("\n ERROR: " + text + ".\n");
}
void Services::reportCannot(const std::string &what) {
  reportError("Cannot " + what);
}

void Services::reportAccess(const std::string &name) {
  std::string upperName = name;
  for (char &c : upperName)
    c = upper(c);
  reportCannot("access " + upperName);
}

void Services::reportTagged(const std::string &tag, const std::string &text) {
  print("\n" + tag + ": " + text + "\n");
}

void Services::fatalExit(const std::string &text) {
  // A hook that fails and calls fatalExit again must not run the hooks a second time.
  if (!inFatal_) {
    inFatal_ = true;
    for (auto &undo : hooks.beforeFatal)
      if (undo)
        undo();
    inFatal_ = false;
  }
  std::string line = "Program aborted!   " + text + "\n";
  if (console_) {
    console_->printPlain(line);
  } else {
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
  }
  if (hooks.exitProcess)
    hooks.exitProcess(1);
  else
    std::exit(1);
  std::abort(); // exitProcess must not return
}

void Services::requireMemory(int kb) {
  // Linux gives no free-memory figure worth trusting; a failed allocation is the only
  // "out of memory", reported where it happens.
}

// ---------------------------------------------------------------------------- sounds

void Services::ringBell() {
  int64_t now = clock_.nowMs();
  if (now - lastBellMs_ < kBellGapMs)
    return;
  lastBellMs_ = now;
  if (console_)
    console_->bell();
}

// There is no speaker: a tone is silence that still takes its time.
void Services::tone(int hz, int ms) {
  if (beepsOff)
    return;
  delayMs(ms);
}

void Services::beep() {
  if (beepsOff)
    return;
  ringBell();
  tone(alarmPitch, 225);
}

void Services::bell() {
  // Received bells come in floods (BBS art, line noise): none of them may hold up the display.
  if (!beepsOff)
    ringBell();
}

void Services::alarmCycle() {
  if (!beepsOff)
    ringBell();
  tone(alarmPitch, 30);
  tone(alarmPitch * 2 + alarmPitch / 2, 30);
}

int Services::alarm(int cycles) {
  if (hostMode())
    return 0;
  int repetitions = cycles == 0 ? 75 : cycles * 17;
  for (int i = 0; i < repetitions; ++i) {
    alarmCycle();
    if (keyWaiting()) {
      nextKey();
      return 1;
    }
  }
  return 0;
}

int Services::alarmUntilKey(int limit) {
  if (!haveKeySource() && limit <= 0)
    return 0; // nothing could ever stop it
  if (beepsOff && limit <= 0) {
    // Silent tones take no time: wait for the key itself rather than loop on it.
    nextKey();
    return 1;
  }
  for (int i = 0; limit <= 0 || i < 100; ++i) {
    alarmCycle();
    if (keyWaiting()) {
      nextKey();
      return 1;
    }
  }
  return 0;
}

bool Services::askContinue() {
  print("\n Continue? y/n ");
  for (;;) {
    platform::KeyCode k = nextKey();
    if (k.empty())
      return false;
    if (k.isExtended())
      continue;
    char c = upper(char(k.ch()));
    if (c == 'Y')
      return true;
    if (c == 'N')
      return false;
  }
}

} // namespace core
