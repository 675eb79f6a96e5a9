// The small services every part relies on: waits and delays on the Program's one clock (never
// spinning), the time of day in hundredths, the date and time texts, the home directory, shared
// opens with retries, the standard error texts, the critical-error dialog, sounds, and the fatal
// exit. Output and keys reach it through hooks, because the screen is built on top of it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/dos_fs.h"
#include "platform/key_code.h"
#include "core/program_state.h"

namespace platform {
class Console;
}

namespace core {

// A text file read line by line as DOS text mode does: CR LF or LF ends a line, Ctrl-Z ends
// the file.
class TextReader {
public:
  explicit TextReader(std::unique_ptr<platform::File> file);
  // The next line without its end, at most maxLength characters (the rest of a longer line is
  // dropped); false at the end of the file.
  bool readLine(std::string &line, size_t maxLength = 255);
  platform::File &file() { return *file_; }

private:
  std::unique_ptr<platform::File> file_;
  std::string buffer_;
  size_t pos_ = 0;
  bool eof_ = false;
  bool fill();
};

// How the layers above plug in: where printed text goes, how a key is read, what a fatal exit
// must undo first.
struct ServiceHooks {
  std::function<void(const std::string &)> print;       // text at the cursor, "\n" = new line
  std::function<bool()> keyHit;                         // a key is waiting
  std::function<platform::KeyCode()> readKey;           // the next key, waiting for it
  std::vector<std::function<void()>> beforeFatal;       // close the port, give back the screen
  std::function<void(int)> exitProcess;                 // end the process (tests replace it)
};

class Services {
public:
  // state: the Program's one state, which the services and the layers built on them read (the
  // mode above all); without one they see a program in terminal mode.
  Services(platform::Clock &clock, platform::DosFs &fs, platform::Console *console,
           const ProgramState *state = nullptr);

  platform::Clock &clock() { return clock_; }
  platform::DosFs &fs() { return fs_; }
  ServiceHooks hooks;

  // The key every part waits for when it asks the person something (hooks.readKey), unless a
  // standing answer speaks for him: a script running unattended answers the engine's questions
  // "no" for as long as its transfer runs.
  bool keyReaderSet() const { return answer_.has_value() || bool(hooks.readKey); }
  platform::KeyCode readKey() {
    if (answer_)
      return *answer_;
    return hooks.readKey ? hooks.readKey() : platform::KeyCode{};
  }
  class StandingAnswer {
  public:
    StandingAnswer(Services &services, platform::KeyCode key)
        : services_(services), saved_(services.answer_) {
      services_.answer_ = key;
    }
    ~StandingAnswer() { services_.answer_ = saved_; }
    StandingAnswer(const StandingAnswer &) = delete;
    StandingAnswer &operator=(const StandingAnswer &) = delete;

  private:
    Services &services_;
    std::optional<platform::KeyCode> saved_;
  };
  const ProgramState &state() const { return *state_; }
  bool hostMode() const { return state_->hostMode(); } // alarm() is silent in host mode

  // --- waits ---
  void addWaitable(platform::Waitable *w);
  void removeWaitable(platform::Waitable *w);
  // Called before every blocking wait: the renderer shows the screen.
  void setPresenter(std::function<void()> present) { present_ = std::move(present); }
  void present();
  // Service every waitable (move arrived bytes into their rings and buffers).
  void serviceAll();
  // Wait until done() holds or the deadline (Clock::nowMs scale) passes; services waitables on
  // every wake. Returns done().
  bool waitFor(int64_t deadlineMs, const std::function<bool()> &done);
  void delayMs(int ms);
  // Wait at most that many hundredths for a key (hooks.keyHit/readKey): the key upper-cased,
  // or 'Y' when none came.
  platform::KeyCode waitKeyTimeout(int hundredths);
  // Until the clock's seconds have changed n times, then until its hundredths reach the
  // starting hundredths (at most 90).
  void waitSeconds(int n);

  // --- time ---
  int32_t timeOfDay();                   // hundredths since midnight
  int32_t elapsedSince(int32_t start);   // with the 12-hour midnight correction
  std::string dateString();              // "%2d-%02d-%02d" month, day, year-1900
  std::string timeString();              // "%2d:%02d.%02d", hour 0 shown as 24
  static std::string dateString(const platform::WallTime &t);
  static std::string timeString(const platform::WallTime &t);
  int32_t loopsPerMs = 0;                // the Speed Index
  void calibrateDelay() { loopsPerMs = clock_.measureSpeedIndex(); }

  // --- files and directories ---
  std::string homeDirectory;             // empty: the current directory
  std::string homePath(const std::string &name) const;
  // "X:" selects the drive ("X:" alone is its root); on failure the directory current before
  // the call stays. An empty path succeeds.
  bool changeDirectory(const std::string &path);
  // Open a text file read-only, retrying about 30 times a second apart while another open holds
  // it (a sharing conflict; access denied is reported at once);
  // "Unable to open: %s" under SFOPEN for other failures except a missing file.
  std::unique_ptr<TextReader> openTextShared(const std::string &path);
  // Create (truncate) a file, retrying while locked; reports "Unable to create: %s" with
  // shownName (the path itself when empty), e.g. the real name behind a temporary file.
  std::unique_ptr<platform::File> createFile(const std::string &path,
                                             const std::string &shownName = {});
  // Close, reporting "Unable to close: %s"; returns 0 on success.
  int closeFile(std::unique_ptr<platform::File> file, const std::string &path);
  // A DOS critical error happened on a file operation: four silent retries, then "Retry or
  // Abort Operation? (R/A) ". Returns true to retry; Abort is a fatal exit.
  bool handleCritical(const platform::CriticalError &err, int code = 0);

  // --- messages ---
  void print(const std::string &text);
  void reportError(const std::string &text);        // "\n ERROR: %s.\n"
  void reportCannot(const std::string &what);       // "Cannot %s"
  void reportAccess(const std::string &name);       // "access %s", name upper-cased
  void reportTagged(const std::string &tag, const std::string &text);
  // "Program aborted!   %s": undo what must be undone, print, end with exit code 1.
  [[noreturn]] void fatalExit(const std::string &text);
  void requireMemory(int kb);

  // --- sounds ---
  bool beepsOff = false;
  int alarmPitch = 660;
  void tone(int hz, int ms);
  void beep();
  // A bell the remote sent: the terminal bell, at most a few a second, without the beep's wait.
  void bell();
  // 1 when a key stopped it, 0 after cycles x 17 repetitions (75 when cycles is 0).
  int alarm(int cycles);
  int alarmUntilKey(int limit);
  // "\n Continue? y/n " with a yes/no answer.
  bool askContinue();

private:
  platform::Clock &clock_;
  platform::DosFs &fs_;
  platform::Console *console_;
  const ProgramState terminalState_; // what a Services built without the Program's state reads
  const ProgramState *state_;
  std::vector<platform::Waitable *> waitables_;
  std::function<void()> present_;
  int64_t lastBellMs_ = -1000000;
  int criticalCount_ = 0;
  int criticalCode_ = -1;
  std::string criticalDevice_;
  std::optional<platform::KeyCode> pendingKey_; // a console key taken while only looking
  std::optional<platform::KeyCode> answer_;     // a standing answer (StandingAnswer)
  bool inFatal_ = false;
  void ringBell();
  bool keyWaiting();
  bool haveKeySource() const;
  platform::KeyCode nextKey(); // empty when no key can ever come
  void alarmCycle();
  std::vector<platform::Waitable *> waitList();
};

} // namespace core
