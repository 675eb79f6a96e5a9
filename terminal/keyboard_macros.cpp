// The keyboard macros wired into the keyboard and the command keys. Playback waits on the clock:
// the macro delay MD after every key it hands out and TL for every "~", waking early only for a
// typed Esc, which stops it.
#include "terminal/keyboard_macros.h"

#include <cctype>

#include "core/services.h"
#include "core/settings.h"
#include "core/settings_file.h"
#include "platform/dos_fs.h"
#include "screen/screen.h"
#include "screen/window.h"
#include "terminal/terminal.h"

namespace terminal {

namespace {
namespace sc = platform::scan;
using platform::KeyCode;

constexpr uint8_t kEnter = 13, kEsc = 27;
constexpr size_t kMacroNameWidth = 77;
constexpr size_t kKeyNameWidth = 8;
const char *const kGroups[] = {"< Unshifted >\n", "< Shifted >\n", "< Ctrl >\n", "< Alt >\n"};

bool isPlain(const KeyCode &k, uint8_t c) {
  return !k.isExtended() && k.ch() == c;
}
} // namespace

KeyboardMacros::KeyboardMacros(core::Services &services, core::Settings &settings,
                               screen::Screen &screen, screen::Window &windows,
                               screen::Keyboard &keyboard)
    : services_(services), settings_(settings), screen_(screen), windows_(windows),
      keyboard_(keyboard) {}

KeyboardMacros::~KeyboardMacros() {
  close();
}

MacroContext KeyboardMacros::currentContext() const {
  MacroContext c = context ? context() : MacroContext{};
  c.commentChar = settings_.CC;
  return c;
}

std::optional<KeyCode> KeyboardMacros::playbackNext() {
  if (!player_.active() || paused_)
    return std::nullopt;
  for (;;) {
    if (services_.clock().nowMs() < readyAtMs_ &&
        services_.waitFor(readyAtMs_, [this] { return keyboard_.escapeWaiting(); }))
      return std::nullopt; // the keyboard stops the playback for the Esc
    MacroStep step = player_.next(currentContext());
    const int64_t now = services_.clock().nowMs();
    switch (step.kind) {
    case MacroStep::Kind::Key:
      readyAtMs_ = now + std::max<int>(settings_.MD, 0);
      fromPlayback_ = true;
      return step.key;
    case MacroStep::Kind::Pause:
      readyAtMs_ = now + std::max<int>(settings_.TL, 0);
      continue;
    case MacroStep::Kind::AskLine:
      paused_ = true;
      return std::nullopt;
    case MacroStep::Kind::End:
      stopPlayback();
      return std::nullopt;
    }
  }
}

void KeyboardMacros::stopPlayback() {
  player_.stop();
  paused_ = false;
  readyAtMs_ = 0;
}

void KeyboardMacros::record(const KeyCode &key) {
  fromPlayback_ = false;
  // The line a macro waits for ends with the Enter the user types.
  if (paused_ && isPlain(key, kEnter))
    paused_ = false;
  if (!recording_)
    return;
  const std::string bytes = recordedBytes(key, settings_.CC);
  if (!bytes.empty())
    recording_->write(bytes.data(), bytes.size()); // a failed write is not reported
}

bool KeyboardMacros::expand(int n, std::deque<KeyCode> &) {
  const bool nested = fromPlayback_ && player_.active();
  fromPlayback_ = false;
  if (n < 0 || n >= MacroTable::kMacros || table_.text(n).empty())
    return false;
  paused_ = false;
  readyAtMs_ = 0;
  // Played by the hooks: the keyboard reads the keys through playbackNext.
  return player_.playText(table_.text(n), nested);
}

std::string KeyboardMacros::keyFilePath() const {
  return services_.homePath(settings_.KY + ".KEY");
}

MacroTable::Load KeyboardMacros::loadKeyFile() {
  MacroTable::Load r = table_.load(services_.fs(), keyFilePath());
  if (r == MacroTable::Load::Failed)
    services_.reportAccess(keyFilePath());
  return r;
}

bool KeyboardMacros::saveKeyFile() {
  if (table_.save(services_.fs(), keyFilePath()))
    return true;
  services_.reportCannot("create " + keyFilePath());
  return false;
}

std::string KeyboardMacros::keyFileName(const std::string &typed) {
  std::string name = typed.substr(0, typed.find('.'));
  if (name.empty() || name.size() > kKeyNameWidth)
    return "";
  for (char &c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (!std::isalnum(u) && c != '$' && c != '&' && c != '-' && c != '_')
      return "";
    c = char(std::toupper(u));
  }
  return name;
}

bool KeyboardMacros::exchange(const std::string &typed) {
  const std::string name = keyFileName(typed);
  if (name.empty())
    return false;
  saveKeyFile();
  settings_.KY = name;
  loadKeyFile();
  core::SaveSettings(settings_, services_);
  return true;
}

void KeyboardMacros::showGroup(int group) {
  screen_.clearWindow();
  screen_.puts(kGroups[group]);
  for (int i = 0; i < 10; ++i)
    screen_.printf(" %2d: %s\n", i + 1, table_.text(group * 10 + i).c_str());
  screen_.puts("\n [#] Chg, [E]xchg files, [F]orward, [B]ackward, [Esc] Exit.  ");
}

KeyCode KeyboardMacros::editor() {
  const std::string title = std::string("Function Keys: | = CR, ~ = delay, ") + settings_.CC +
                            " = comment, %P = password.";
  if (!windows_.open(1, 5, 80, 19, title))
    return {};
  int group = 0;
  showGroup(group);
  KeyCode handBack;
  for (;;) {
    KeyCode k = keyboard_.waitKey();
    if (k.isExtended()) {
      handBack = k;
      break;
    }
    const char c = char(std::toupper(k.ch()));
    if (c == kEsc || c == kEnter)
      break;
    if (c == 'F' || c == 'B') {
      group = (group + (c == 'F' ? 1 : 3)) % 4;
      showGroup(group);
    } else if (c == 'E') {
      saveKeyFile();
      if (windows_.open(20, 10, 61, 14, "New Macro File")) {
        for (;;) {
          std::string name = settings_.KY;
          screen_.clearToEol(1, 1);
          if (keyboard_.promptLine(" Enter Filename: ", name, kKeyNameWidth) ==
              screen::EditEnd::Esc)
            break;
          if (exchange(name))
            break;
          screen_.clearToEol(1, 2);
          screen_.puts(" Invalid character in filename.");
          screen_.gotoXY(1, 1);
        }
        windows_.close();
      }
      group = 0;
      showGroup(group);
    } else if (c >= '0' && c <= '9') {
      int n = c == '0' ? 10 : c - '0';
      if (c == '1') {
        KeyCode second = keyboard_.waitKey();
        if (isPlain(second, '0'))
          n = 10;
        else
          keyboard_.push(second);
      }
      const int index = group * 10 + n - 1;
      std::string text = table_.text(index);
      screen_.gotoXY(6, n + 1); // after its " nn: "
      keyboard_.editLine(text, MacroTable::kMaxText);
      table_.setText(index, text);
      showGroup(group);
    }
  }
  saveKeyFile();
  windows_.close();
  return handBack;
}

std::string KeyboardMacros::macroFilePath(const std::string &typed) const {
  std::string name = typed;
  if (name.find('.') == std::string::npos)
    name += ".MAC";
  if (name.find_first_of("\\/:") == std::string::npos)
    name = services_.homePath(name);
  return name;
}

bool KeyboardMacros::askMacroName(const std::string &title, std::string &path, bool forWriting) {
  if (!windows_.open(1, 10, 80, 14, title))
    return false;
  std::string typed;
  // The field is as wide as the window's inside: it stands on its own line under the prompt,
  // so that a long name never wraps onto the frame.
  screen_.puts("Enter Name of Macro File: ");
  bool go =
      keyboard_.promptLine("\n", typed, kMacroNameWidth) != screen::EditEnd::Esc && !typed.empty();
  if (go) {
    path = macroFilePath(typed);
    if (forWriting && services_.fs().exists(path)) {
      screen_.puts("\nOverwrite existing file? ");
      go = keyboard_.askYesNo() == 'Y';
    }
  }
  windows_.close();
  return go;
}

void KeyboardMacros::startRecording() {
  std::string path;
  if (!askMacroName("Record Keyboard Macro", path, true))
    return;
  stopRecording();
  recording_ = services_.createFile(path); // reports its own failure
  recordingPath_ = path;
}

bool KeyboardMacros::stopRecording() {
  if (!recording_)
    return false;
  services_.closeFile(std::move(recording_), recordingPath_);
  recording_.reset();
  return true;
}

void KeyboardMacros::startPlayback() {
  stopPlayback();
  std::string path;
  if (!askMacroName("Playback Keyboard Macro", path, false))
    return;
  auto file = services_.fs().open(path, platform::OpenMode::Read, platform::Share::DenyWrite);
  if (!file) {
    services_.reportAccess(path);
    return;
  }
  readyAtMs_ = 0;
  player_.playFile(std::move(file));
}

void KeyboardMacros::close() {
  stopRecording();
  stopPlayback();
}

void KeyboardMacros::bindKeys(Terminal &terminal) {
  terminal.bind(sc::kAltM, [this] { return editor(); });
  terminal.bind(sc::kCtrlPgUp, [this] {
    startRecording();
    return KeyCode{};
  });
  terminal.bind(sc::kF12, [this] {
    startPlayback();
    return KeyCode{};
  });
}

} // namespace terminal
