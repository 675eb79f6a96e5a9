// The key decoder's state machine and its tables. Sequences: ESC x (Alt keys), ESC [ params final
// (CSI, xterm and tmux), ESC O [modifier] final (SS3), ESC [ [ letter (Linux console F1-F5). The
// xterm modifier parameter is 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta); Meta counts as Alt.
#include "platform/key_decoder.h"

#include <array>

#include "platform/cp437.h"

namespace platform {

namespace {

// The scan codes of one key: unmodified, with Shift, with Ctrl, with Alt.
struct KeyRow {
  uint8_t plain, shift, ctrl, alt;
};

enum Modifier { kPlain, kShift, kCtrl, kAlt };

constexpr KeyRow kFunctionKeys[12] = {
    {0x3B, 0x54, 0x5E, 0x68},
    {0x3C, 0x55, 0x5F, 0x69},
    {0x3D, 0x56, 0x60, 0x6A},
    {0x3E, 0x57, 0x61, 0x6B},
    {0x3F, 0x58, 0x62, 0x6C},
    {0x40, 0x59, 0x63, 0x6D},
    {0x41, 0x5A, 0x64, 0x6E},
    {0x42, 0x5B, 0x65, 0x6F},
    {0x43, 0x5C, 0x66, 0x70},
    {0x44, 0x5D, 0x67, 0x71},
    {0x85, 0x87, 0x89, 0x8B},
    // Ctrl-F12 stands in for Ctrl-PrtSc, which terminals never send.
    {0x86, 0x88, scan::kCtrlPrtSc, 0x8C},
};

// Arrows and the editing block; Shift gives the plain key.
constexpr KeyRow kUp{0x48, 0x48, 0x8D, 0x98}, kDown{0x50, 0x50, 0x91, 0xA0},
    kLeft{0x4B, 0x4B, 0x73, 0x9B}, kRight{0x4D, 0x4D, 0x74, 0x9D}, kHome{0x47, 0x47, 0x77, 0x97},
    kEnd{0x4F, 0x4F, 0x75, 0x9F}, kPgUp{0x49, 0x49, 0x84, 0x99}, kPgDn{0x51, 0x51, 0x76, 0xA1},
    kIns{0x52, 0x52, 0x92, 0xA2}, kDel{0x53, 0x53, 0x93, 0xA3};

struct NumberedKey {
  int number;
  const KeyRow *row;
};

// ESC [ n ~ : the key numbered n (xterm; 7 and 8 are rxvt's Home and End).
const NumberedKey kTildeKeys[] = {
    {1, &kHome},
    {2, &kIns},
    {3, &kDel},
    {4, &kEnd},
    {5, &kPgUp},
    {6, &kPgDn},
    {7, &kHome},
    {8, &kEnd},
    {11, &kFunctionKeys[0]},
    {12, &kFunctionKeys[1]},
    {13, &kFunctionKeys[2]},
    {14, &kFunctionKeys[3]},
    {15, &kFunctionKeys[4]},
    {17, &kFunctionKeys[5]},
    {18, &kFunctionKeys[6]},
    {19, &kFunctionKeys[7]},
    {20, &kFunctionKeys[8]},
    {21, &kFunctionKeys[9]},
    {23, &kFunctionKeys[10]},
    {24, &kFunctionKeys[11]},
};

// The final letter of ESC [ 1;m x and ESC O x.
const NumberedKey kLetterKeys[] = {
    {'A', &kUp},
    {'B', &kDown},
    {'C', &kRight},
    {'D', &kLeft},
    {'H', &kHome},
    {'F', &kEnd},
    {'P', &kFunctionKeys[0]},
    {'Q', &kFunctionKeys[1]},
    {'R', &kFunctionKeys[2]},
    {'S', &kFunctionKeys[3]},
};

template <size_t N> const KeyRow *lookup(const NumberedKey (&table)[N], int number) {
  for (const NumberedKey &k : table)
    if (k.number == number)
      return k.row;
  return nullptr;
}

// Alt + a printable character, or 0 when Alt with it means nothing on the PC.
uint8_t altScan(uint8_t c) {
  return scan::altScanOf(c);
}

// The xterm modifier parameter (1 = none) as the one modifier the PC would have seen.
std::optional<Modifier> modifierOf(int m) {
  if (m < 1 || m > 16)
    return std::nullopt;
  int bits = m - 1;
  if (bits & (2 | 8))
    return kAlt;
  if (bits & 4)
    return kCtrl;
  if (bits & 1)
    return kShift;
  return kPlain;
}

uint8_t pick(const KeyRow &row, Modifier mod) {
  switch (mod) {
  case kShift:
    return row.shift;
  case kCtrl:
    return row.ctrl;
  case kAlt:
    return row.alt;
  default:
    return row.plain;
  }
}

// Splits "n;m" (digits and semicolons only, at most two numbers) into numbers; empty fields read
// as 1, the default xterm uses. False for anything else (private markers, sub-parameters).
bool parseParams(std::string_view text, std::array<int, 2> &out, int &count) {
  out = {1, 1};
  count = 0;
  if (text.empty())
    return true;
  int value = -1;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value) * 10 + (c - '0');
      if (value > 9999)
        return false;
    } else if (c == ';') {
      if (count == 1)
        return false;
      out[count++] = value < 0 ? 1 : value;
      value = -1;
    } else {
      return false;
    }
  }
  out[count++] = value < 0 ? 1 : value;
  return true;
}

bool isFinal(uint8_t b) {
  return b >= 0x40 && b <= 0x7E;
}
bool isParam(uint8_t b) {
  return b >= 0x20 && b <= 0x3F;
}

} // namespace

void KeyDecoder::feed(std::string_view bytes, int64_t nowMs) {
  for (char c : bytes)
    feed(uint8_t(c), nowMs);
}

void KeyDecoder::feed(uint8_t byte, int64_t nowMs) {
  flush(nowMs);
  lastByteMs_ = nowMs;
  switch (state_) {
  case State::Ground:
    ground(byte);
    break;
  case State::Escape:
    escape(byte);
    break;
  case State::Csi:
  case State::Ss3:
  case State::LinuxFn:
    sequence(byte);
    break;
  case State::Utf8:
    utf8(byte);
    break;
  case State::Discard:
    discard(byte);
    break;
  case State::Prefix:
    prefix(byte);
    break;
  }
}

std::optional<KeyCode> KeyDecoder::pop() {
  if (keys_.empty())
    return std::nullopt;
  KeyCode k = keys_.front();
  keys_.pop_front();
  return k;
}

int64_t KeyDecoder::pendingDeadline() const {
  // The command prefix waits for its key as long as the person takes.
  if (state_ == State::Ground || state_ == State::Prefix)
    return kNever;
  return lastByteMs_ + kEscTimeoutMs;
}

void KeyDecoder::flush(int64_t nowMs) {
  if (state_ != State::Ground && nowMs >= pendingDeadline())
    flushAll();
}

void KeyDecoder::flushAll() {
  switch (state_) {
  case State::Prefix:
    return; // not half read: it waits for the key that follows

  case State::Escape:
  case State::Csi:
  case State::Ss3:
  case State::LinuxFn:
    // Typed rather than sent by a key: Esc, then what followed it as ordinary characters.
    for (char c : seq_)
      push(KeyCode::plain(uint8_t(c)));
    break;
  default:
    break; // a broken UTF-8 character or an over-long sequence is dropped
  }
  reset();
}

void KeyDecoder::reset() {
  state_ = State::Ground;
  seq_.clear();
  utf8Left_ = 0;
}

void KeyDecoder::ground(uint8_t byte) {
  if (byte == kCommandPrefix) {
    state_ = State::Prefix;
  } else if (byte == 0x1B) {
    state_ = State::Escape;
    seq_.assign(1, char(byte));
  } else if (byte == 0x7F || byte == 0x08) {
    push(KeyCode::plain(8)); // BackSpace, whichever code the terminal chose
  } else if (byte == '\r' || byte == '\n') {
    push(KeyCode::plain(13));
  } else if (byte == 0) {
    push(KeyCode::extended(0xFF)); // Ctrl-Space: the key that sends a NUL
  } else if (byte < 0x80) {
    push(KeyCode::plain(byte));
  } else {
    startUtf8(byte);
  }
}

void KeyDecoder::escape(uint8_t byte) {
  if (byte == '[') {
    state_ = State::Csi;
    seq_ += char(byte);
  } else if (byte == 'O') {
    state_ = State::Ss3;
    seq_ += char(byte);
  } else if (byte == 0x1B) {
    push(KeyCode::plain(27)); // the first Esc was a key of its own; the second starts afresh
  } else if (byte >= 0x80) {
    push(KeyCode::plain(27));
    reset();
    ground(byte);
  } else {
    // Alt with a key the PC knew; Alt with anything else (Alt-Enter, Alt-.) is dropped.
    uint8_t s = altScan(byte);
    if (s != 0)
      push(KeyCode::extended(s));
    reset();
  }
}

// The key after Ctrl-A: a letter, digit, "-" or "=" stands for Alt with it, a second Ctrl-A for
// Ctrl-A itself. Esc or a character beyond ASCII ends the prefix and counts as itself; any other
// key after the prefix means nothing and is dropped, as Alt with it would be.
void KeyDecoder::prefix(uint8_t byte) {
  reset();
  if (byte == kCommandPrefix) {
    push(KeyCode::plain(kCommandPrefix));
  } else if (byte == 0x1B || byte >= 0x80) {
    ground(byte);
  } else if (uint8_t s = altScan(byte)) {
    push(KeyCode::extended(s));
  }
}

void KeyDecoder::sequence(uint8_t byte) {
  if (state_ == State::Csi && seq_.size() == 2 && byte == '[') {
    state_ = State::LinuxFn;
    seq_ += char(byte);
    return;
  }
  if (state_ == State::LinuxFn) {
    reset();
    if (byte >= 'A' && byte <= 'E') {
      push(KeyCode::extended(kFunctionKeys[byte - 'A'].plain));
    } else if (!isFinal(byte)) {
      ground(byte);
    }
    return;
  }
  if (isFinal(byte)) {
    finishSequence(byte);
  } else if (isParam(byte)) {
    seq_ += char(byte);
    if (seq_.size() >= kMaxSequence) {
      state_ = State::Discard;
      seq_.clear();
    }
  } else {
    // A control byte or a non-ASCII byte cannot be part of a sequence: the sequence so far is
    // dropped and the byte taken on its own.
    reset();
    ground(byte);
  }
}

void KeyDecoder::discard(uint8_t byte) {
  if (isFinal(byte)) {
    reset();
  } else if (!isParam(byte)) {
    reset();
    ground(byte);
  }
}

void KeyDecoder::finishSequence(uint8_t final) {
  bool ss3 = state_ == State::Ss3;
  std::string_view params = std::string_view(seq_).substr(2);
  std::array<int, 2> p;
  int count = 0;
  bool ok = parseParams(params, p, count);
  reset();
  if (!ok)
    return;

  const KeyRow *row = nullptr;
  int modParam = 1;
  if (ss3) {
    // ESC O x, or ESC O m x from terminals that put the modifier there.
    row = lookup(kLetterKeys, final);
    if (count == 1 && !params.empty())
      modParam = p[0];
    if (count > 1)
      return;
  } else if (final == '~') {
    row = lookup(kTildeKeys, p[0]);
    if (params.empty())
      return;
    modParam = count == 2 ? p[1] : 1;
  } else if (final == 'Z') {
    if (params.empty() || (count == 2 && p[0] == 1))
      push(KeyCode::extended(scan::kShiftTab));
    return;
  } else {
    // ESC [ x, or ESC [ 1;m x.
    row = lookup(kLetterKeys, final);
    if (count == 2 && p[0] != 1)
      return;
    if (count == 1 && !params.empty())
      return;
    if (count == 2)
      modParam = p[1];
  }
  if (row == nullptr)
    return;
  std::optional<Modifier> mod = modifierOf(modParam);
  if (!mod)
    return;
  push(KeyCode::extended(pick(*row, *mod)));
}

void KeyDecoder::startUtf8(uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) {
    utf8Left_ = 1;
    utf8Value_ = lead & 0x1F;
    utf8Min_ = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    utf8Left_ = 2;
    utf8Value_ = lead & 0x0F;
    utf8Min_ = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    utf8Left_ = 3;
    utf8Value_ = lead & 0x07;
    utf8Min_ = 0x10000;
  } else {
    return; // a stray continuation byte or an impossible lead
  }
  state_ = State::Utf8;
}

void KeyDecoder::utf8(uint8_t byte) {
  if ((byte & 0xC0) != 0x80) {
    reset();
    ground(byte);
    return;
  }
  utf8Value_ = (utf8Value_ << 6) | (byte & 0x3F);
  if (--utf8Left_ > 0)
    return;
  char32_t cp = utf8Value_;
  reset();
  if (cp < utf8Min_ || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return;
  int b = unicodeToCp437(cp);
  // Only a real character: a typed picture glyph must not turn into a control key.
  if (b >= 0x80 || (b >= 0x20 && b < 0x7F))
    push(KeyCode::plain(uint8_t(b)));
}

} // namespace platform
