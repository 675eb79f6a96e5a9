// The playback engine of the keyboard macros: a function-key macro's text or a recorded ".MAC"
// file, turned into keys one step at a time with its small escape language ("|" is CR, "~" a
// pause, "%13" a character by code, "%P" the call's password, "{PGUP}" a named key, "{@F3}" a
// function key, "{?}" a line the user types). The engine only decides what comes next; the
// keyboard delivers the keys, waits the pauses and plays the function keys it is handed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/key_code.h"

namespace platform {
class File;
}

namespace terminal {

// What the "%" escapes insert, as it stands when the escape is played.
struct MacroContext {
  std::string lineSpeed;      // %B
  char comPort = '1';         // %C
  std::string password;       // %P: the current call's
  bool remoteConsole = false; // %R: "ctty" when set, else "rem"
  char commentChar = ';';     // the setting CC: the rest of the macro is a comment
};

struct MacroStep {
  enum class Kind {
    Key,     // deliver `key`, then wait the macro delay
    Pause,   // no key: wait the "~" pause
    AskLine, // wait until the user has typed a line and pressed Enter
    End,     // nothing more to play
  };
  Kind kind = Kind::End;
  platform::KeyCode key;
};

class MacroPlayer {
public:
  // A function-key macro plays from a buffer of this many characters.
  static constexpr size_t kBufferSize = 256;
  // A ".MAC" file is read in chunks of this size; a comment drops the rest of its chunk.
  static constexpr size_t kChunk = 128;
  // Macros that keep starting macros (one that plays itself, or a ring of them) stop after
  // this many loads, so the keyboard is never held for good.
  static constexpr int kMaxLoads = 64;

  // Plays a function-key macro's text. nested: started by a function key that a macro played,
  // which counts towards kMaxLoads; false when that bound stops it.
  bool playText(const std::string &text, bool nested = false);
  // Plays a recording, read from the file as it goes.
  void playFile(std::unique_ptr<platform::File> file);
  bool active() const { return active_; }
  void stop();

  MacroStep next(const MacroContext &context);

private:
  // Makes at least n bytes available from pos_, reading the file as needed; false when fewer
  // remain.
  bool need(size_t n);
  void readChunk();
  void dropRestOfChunk();
  MacroStep braces();
  MacroStep percent(const MacroContext &context);
  MacroStep end();

  bool active_ = false;
  std::string buffer_;
  size_t pos_ = 0;
  std::unique_ptr<platform::File> file_;
  bool eof_ = true;
  uint64_t bufferStart_ = 0; // the file offset of buffer_[0]
  std::string inserted_;     // a "%" escape's text, delivered as it stands
  size_t insertedPos_ = 0;
  int loads_ = 0;
};

// The bytes a recording holds for one key handed out while recording, or "" for the keys that
// are not recorded (the function keys F1-F10 in every shift and the stop-recording key F11).
// The escape characters and the comment character are written as "%" codes, so the recording
// plays back exactly what was typed.
std::string recordedBytes(const platform::KeyCode &key, char commentChar);

} // namespace terminal
