// The keyboard macros as the program uses them: the forty function-key macros of the ".KEY"
// file and the ".MAC" recordings, played through one MacroPlayer into the keyboard (the
// keyboard asks here before it reads the real keys), with their command keys: the editor
// (Alt-M), recording (Ctrl-PgUp, F11 stops it) and playback of a recording (F12).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "screen/keyboard.h"
#include "terminal/macro_player.h"
#include "terminal/macro_table.h"

namespace core {
class Services;
struct Settings;
} // namespace core
namespace platform {
class File;
}
namespace screen {
class Screen;
class Window;
} // namespace screen

namespace terminal {

class Terminal;

class KeyboardMacros : public screen::MacroHooks {
public:
  KeyboardMacros(core::Services &services, core::Settings &settings, screen::Screen &screen,
                 screen::Window &windows, screen::Keyboard &keyboard);
  ~KeyboardMacros() override;

  // What the "%" escapes insert (the call's password, the line speed, the port); the comment
  // character is taken from the settings.
  std::function<MacroContext()> context;

  // --- the keyboard's hooks ---
  bool playing() override { return player_.active(); }
  bool paused() override { return paused_; }
  std::optional<platform::KeyCode> playbackNext() override;
  void stopPlayback() override;
  void record(const platform::KeyCode &key) override;
  bool expand(int n, std::deque<platform::KeyCode> &out) override;

  // --- the table ---
  // The ".KEY" file named by KY in the home directory.
  std::string keyFilePath() const;
  MacroTable::Load loadKeyFile();
  bool saveKeyFile();
  MacroTable &table() { return table_; }
  // Exchange the ".KEY" file: save a changed table, make name (checked by the name rule) the
  // new KY, load its file and save the settings. False when the name breaks the rule.
  bool exchange(const std::string &name);
  // The name rule of a ".KEY" file: what comes before a "." (at most 8 characters), letters,
  // digits and "$&-_" only; empty when the name breaks it.
  static std::string keyFileName(const std::string &typed);

  // --- the commands ---
  void bindKeys(Terminal &terminal);
  platform::KeyCode editor(); // Alt-M; an unused key typed there is handed back
  void startRecording();      // Ctrl-PgUp
  bool stopRecording();       // F11: true when a recording was on
  void startPlayback();       // F12
  bool recording() const { return recording_ != nullptr; }
  // Where a ".MAC" name leads: ".MAC" added without a ".", the home directory without a path.
  std::string macroFilePath(const std::string &typed) const;
  // Leaving the program: the recording and the playback are closed.
  void close();

private:
  core::Services &services_;
  core::Settings &settings_;
  screen::Screen &screen_;
  screen::Window &windows_;
  screen::Keyboard &keyboard_;
  MacroTable table_;
  MacroPlayer player_;
  bool paused_ = false;
  bool fromPlayback_ = false; // the key last handed out came from the playback
  int64_t readyAtMs_ = 0;     // the next playback step waits for this moment
  std::unique_ptr<platform::File> recording_;
  std::string recordingPath_;

  MacroContext currentContext() const;
  bool askMacroName(const std::string &title, std::string &path, bool forWriting);
  void showGroup(int group);
};

} // namespace terminal
