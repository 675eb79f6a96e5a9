// Keys: readKey (non-blocking; macro playback and recording, function-key macros, the status
// tick), waitKey, the one-line editor and the yes/no prompts.
#pragma once

#include <deque>
#include <optional>
#include <string>

#include "platform/key_code.h"

namespace core {
class Services;
}
namespace platform {
class Console;
}

namespace screen {

class Screen;
class StatusLine;

using platform::KeyCode;

// The keyboard macros of the terminal plug in here.
class MacroHooks {
public:
  virtual ~MacroHooks() = default;
  virtual bool playing() { return false; }
  // Playback waits for the user (a typed field inside a macro): the keyboard then blocks on
  // real keys. While playing and not paused, playbackNext() returns nothing only after it has
  // itself waited out a pause, so a key wait can keep asking without blocking.
  virtual bool paused() { return false; }
  virtual std::optional<KeyCode> playbackNext() { return std::nullopt; }
  virtual void stopPlayback() {}
  virtual void record(const KeyCode &) {}
  // Expand function-key macro n (0-39) into keys to deliver; false when it is empty.
  virtual bool expand(int n, std::deque<KeyCode> &out) { return false; }
};

enum class EditEnd { Enter, Tab, Esc };

// The editing keys every line editor shares, applied to text with the cursor at pos: the arrows,
// Home, End, Del, Ctrl-End, Ctrl-Home, Backspace and a typed character (inserted in insert mode,
// else written over the one at the cursor; a first typed key replaces the old answer; the text
// never grows past capacity). False for any other key, which the editor handles itself.
bool applyEditKey(const KeyCode &k, std::string &text, size_t &pos, size_t capacity,
                  bool insertMode, bool firstKey);

class Keyboard {
public:
  Keyboard(platform::Console &console, core::Services &services, Screen &screen,
           StatusLine &status);

  MacroHooks *macros = nullptr;

  bool hit();
  // A typed Esc waits to be read (a macro's wait wakes for it).
  bool escapeWaiting();
  // The next key, or an empty code. Never blocks.
  KeyCode readKey();
  // Wait for a key (the screen is shown first).
  KeyCode waitKey();
  // Wait at most that many hundredths; the key upper-cased, or 'Y' on time-out.
  char waitKeyTimeout(int hundredths);
  // Put a key back to be read next (start-up actions, re-dispatch).
  void push(const KeyCode &key) { pending_.push_front(key); }

  // The one-line editor at the cursor; text is changed in place. allowTabEsc lets Tab and Esc
  // end the edit. Returns the key that ended it.
  EditEnd editLine(std::string &text, size_t maxLength, bool allowTabEsc = true);
  EditEnd promptLine(const std::string &prompt, std::string &text, size_t maxLength,
                     bool allowTabEsc = true);
  // Wait for Y, N or Esc (upper-cased, echoed); returns 'Y', 'N' or 27.
  char askYesNo();
  // A short answer field repeated until it starts with Y or N or is empty: 'Y', 'N', 13, 27.
  char askYesNoField();
  void pressAnyKey();

private:
  platform::Console &console_;
  core::Services &services_;
  Screen &screen_;
  StatusLine &status_;
  std::deque<KeyCode> pending_;  // pushed back keys and the rest of an expanded macro
  std::optional<KeyCode> typed_; // a typed key taken from the console by hit()
  bool insertMode_ = false;
  bool typedWaiting();
  KeyCode rawKey();  // the next typed key, or an empty code
  KeyCode nextKey(); // one pass of readKey: the key, or an empty code
};

} // namespace screen
