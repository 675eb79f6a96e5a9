// The macro escape language, step by step. A recording is parsed as a stream, so an escape that
// crosses one of its 128-byte chunks still reads whole; the text a "%" escape inserts (the
// password, say) is typed as it stands, never read again as escapes.
#include "terminal/macro_player.h"

#include <cctype>
#include <cstdio>

#include "platform/dos_fs.h"

namespace terminal {

namespace {

using platform::KeyCode;
namespace sc = platform::scan;

constexpr size_t kLongestEscape = 7; // "{" + five characters + "}"

struct NamedKey {
  const char *name;
  KeyCode key;
};

const NamedKey kNamedKeys[] = {
    {"UP", KeyCode::extended(sc::kUp)},
    {"DOWN", KeyCode::extended(sc::kDown)},
    {"LEFT", KeyCode::extended(sc::kLeft)},
    {"RIGHT", KeyCode::extended(sc::kRight)},
    {"HOME", KeyCode::extended(sc::kHome)},
    {"END", KeyCode::extended(sc::kEnd)},
    {"PGUP", KeyCode::extended(sc::kPgUp)},
    {"PGDN", KeyCode::extended(sc::kPgDn)},
    {"INS", KeyCode::extended(sc::kIns)},
    {"DEL", KeyCode::extended(sc::kDel)},
    {"BS", KeyCode::plain(8)},
    {"ESC", KeyCode::plain(27)},
    {"TAB", KeyCode::plain(9)},
    {"BTAB", KeyCode::extended(sc::kShiftTab)},
    {"^END", KeyCode::extended(sc::kCtrlEnd)},
    {"^PRT", KeyCode::extended(sc::kCtrlPrtSc)},
    {"NUL", KeyCode::extended(0xFF)},
};

// Alt with the punctuation keys a macro may name; letters and digits come from the keyboard's
// own table.
uint8_t altPunctuation(char c) {
  switch (c) {
  case ';':
    return 0x27;
  case '=':
    return sc::kAltEquals;
  case '-':
    return sc::kAltMinus;
  case '<':
    return 0x33;
  case '>':
  case '.':
    return 0x34;
  case '/':
    return 0x35;
  default:
    return 0;
  }
}

// "F1".."F10" after an optional shift sign: the function key's scan code, or 0.
uint8_t functionKey(const std::string &name) {
  size_t i = 0;
  uint8_t base = sc::kF1;
  if (!name.empty() && (name[0] == '$' || name[0] == '^' || name[0] == '@')) {
    base = name[0] == '$' ? sc::kShiftF1 : name[0] == '^' ? sc::kCtrlF1 : sc::kAltF1;
    i = 1;
  }
  if (name.size() < i + 2 || name[i] != 'F')
    return 0;
  const std::string digits = name.substr(i + 1);
  int n = 0;
  for (char c : digits) {
    if (!std::isdigit(static_cast<unsigned char>(c)))
      return 0;
    n = n * 10 + (c - '0');
  }
  if (digits.size() > 2 || n < 1 || n > 10)
    return 0;
  return uint8_t(base + n - 1);
}

MacroStep keyStep(KeyCode k) {
  MacroStep s;
  s.kind = MacroStep::Kind::Key;
  s.key = k;
  return s;
}

// A character of the buffer as the key it types; the NUL character is the NUL key.
KeyCode charKey(uint8_t c) {
  return c == 0 ? KeyCode::extended(0xFF) : KeyCode::plain(c);
}

} // namespace

bool MacroPlayer::playText(const std::string &text, bool nested) {
  loads_ = nested ? loads_ + 1 : 0;
  stop();
  if (loads_ > kMaxLoads)
    return false;
  buffer_ = text.substr(0, kBufferSize);
  active_ = true;
  return true;
}

void MacroPlayer::playFile(std::unique_ptr<platform::File> file) {
  stop();
  loads_ = 0;
  file_ = std::move(file);
  eof_ = file_ == nullptr;
  active_ = file_ != nullptr;
}

void MacroPlayer::stop() {
  active_ = false;
  buffer_.clear();
  pos_ = 0;
  inserted_.clear();
  insertedPos_ = 0;
  bufferStart_ = 0;
  if (file_)
    file_->close();
  file_.reset();
  eof_ = true;
}

MacroStep MacroPlayer::end() {
  stop();
  return {};
}

void MacroPlayer::readChunk() {
  char chunk[kChunk];
  long got = file_ ? file_->read(chunk, sizeof chunk) : -1;
  if (got <= 0) {
    eof_ = true;
    return;
  }
  // What has been played is let go, so a long recording needs no more than a few chunks.
  if (pos_ >= kChunk) {
    buffer_.erase(0, pos_);
    bufferStart_ += pos_;
    pos_ = 0;
  }
  buffer_.append(chunk, size_t(got));
}

bool MacroPlayer::need(size_t n) {
  while (buffer_.size() - pos_ < n && !eof_)
    readChunk();
  return buffer_.size() - pos_ >= n;
}

void MacroPlayer::dropRestOfChunk() {
  if (!file_) {
    pos_ = buffer_.size(); // a function-key macro ends here
    return;
  }
  const uint64_t at = bufferStart_ + pos_;
  const uint64_t next = (at / kChunk + 1) * kChunk;
  while (bufferStart_ + buffer_.size() < next && !eof_)
    readChunk();
  pos_ = size_t(std::min<uint64_t>(next - bufferStart_, buffer_.size()));
}

MacroStep MacroPlayer::next(const MacroContext &context) {
  if (!active_)
    return {};
  if (insertedPos_ < inserted_.size())
    return keyStep(charKey(uint8_t(inserted_[insertedPos_++])));
  for (;;) {
    if (!need(1))
      return end();
    need(kLongestEscape);
    const uint8_t c = uint8_t(buffer_[pos_]);
    if (c == 0 && file_) {
      // A recorded extended key: the zero byte and the scan code.
      if (!need(2))
        return end();
      const uint8_t scanCode = uint8_t(buffer_[pos_ + 1]);
      pos_ += 2;
      return keyStep(KeyCode::extended(scanCode));
    }
    if (c == uint8_t(context.commentChar)) {
      dropRestOfChunk();
      continue;
    }
    switch (c) {
    case '|':
      ++pos_;
      return keyStep(KeyCode::plain(13));
    case '~':
      ++pos_;
      return {MacroStep::Kind::Pause, {}};
    case '%':
      return percent(context);
    case '{':
      return braces();
    default:
      ++pos_;
      return keyStep(charKey(c));
    }
  }
}

MacroStep MacroPlayer::percent(const MacroContext &context) {
  const size_t at = pos_ + 1;
  const char c = at < buffer_.size() ? buffer_[at] : '\0';
  if (std::isdigit(static_cast<unsigned char>(c))) {
    // At most three digits, and no more than make a character code.
    int value = 0;
    size_t i = at;
    while (i < buffer_.size() && i - at < 3 &&
           std::isdigit(static_cast<unsigned char>(buffer_[i])) &&
           value * 10 + (buffer_[i] - '0') <= 255) {
      value = value * 10 + (buffer_[i] - '0');
      ++i;
    }
    pos_ = i;
    return keyStep(charKey(uint8_t(value)));
  }
  std::string text;
  switch (std::toupper(static_cast<unsigned char>(c))) {
  case 'B':
    text = context.lineSpeed;
    break;
  case 'C':
    text = std::string(1, context.comPort);
    break;
  case 'P':
    text = context.password;
    break;
  case 'R':
    text = context.remoteConsole ? "ctty" : "rem";
    break;
  default:
    ++pos_; // the "%" itself
    return keyStep(KeyCode::plain('%'));
  }
  pos_ = at + 1;
  inserted_ = text.substr(0, kBufferSize);
  insertedPos_ = 0;
  if (inserted_.empty())
    return next(context);
  return keyStep(charKey(uint8_t(inserted_[insertedPos_++])));
}

MacroStep MacroPlayer::braces() {
  // "{" and one to five characters up to "}"; anything else is typed as it stands.
  size_t close = std::string::npos;
  for (size_t i = pos_ + 2; i < buffer_.size() && i <= pos_ + 6; ++i) {
    if (buffer_[i] == '}') {
      close = i;
      break;
    }
  }
  if (close != std::string::npos) {
    std::string name = buffer_.substr(pos_ + 1, close - pos_ - 1);
    for (char &ch : name)
      ch = char(std::toupper(static_cast<unsigned char>(ch)));
    KeyCode key;
    bool known = false;
    if (name == "?") {
      pos_ = close + 1;
      return {MacroStep::Kind::AskLine, {}};
    }
    for (const NamedKey &n : kNamedKeys) {
      if (name == n.name) {
        key = n.key;
        known = true;
        break;
      }
    }
    if (!known) {
      if (uint8_t f = functionKey(name)) {
        key = KeyCode::extended(f);
        known = true;
      } else if (name.size() == 2 && name[0] == '@') {
        const uint8_t s = std::isalnum(static_cast<unsigned char>(name[1]))
                              ? platform::scan::altScanOf(uint8_t(name[1]))
                              : altPunctuation(name[1]);
        if (s != 0) {
          key = KeyCode::extended(s);
          known = true;
        }
      }
    }
    if (known) {
      pos_ = close + 1;
      return keyStep(key);
    }
  }
  ++pos_;
  return keyStep(KeyCode::plain('{'));
}

namespace {

// A character by its code. The player takes up to three digits while they make a code of 255 or
// less, so a code below 26 is written with three digits: "%5" followed by a typed "2" would
// play back as "%52".
std::string codeEscape(uint8_t code) {
  char buf[8];
  std::snprintf(buf, sizeof buf, code < 26 ? "%%%03d" : "%%%d", code);
  return buf;
}

} // namespace

std::string recordedBytes(const platform::KeyCode &key, char commentChar) {
  if (key.isExtended()) {
    const uint8_t s = key.scan();
    const bool functionKey =
        (s >= sc::kF1 && s <= sc::kF10) || (s >= sc::kShiftF1 && s <= sc::kAltF10);
    if (functionKey || s == sc::kF11)
      return "";
    if (s == 0xFF)
      return codeEscape(0); // the NUL key: a zero byte would start an extended key
    return std::string{'\0', char(s)};
  }
  const char c = char(key.ch());
  if (c == '%' || c == '{' || c == '|' || c == '~' || c == commentChar)
    return codeEscape(uint8_t(c));
  return std::string(1, c);
}

} // namespace terminal
