// The escape-sequence parser and the actions of both modes. After ESC comes an optional
// intermediate ('[', '{', '(' or ')'), then parameter text up to a final character of the active
// mode. Text that no final ends is shown as it was collected and its numbers are taken as a
// graphic rendition (a control byte that ends it then does its own work); text that grows to 255
// characters is dropped unseen, so no sequence can make the parser hold more than kMaxText
// characters. A private sequence (a marker '<' to '?' right after '[') runs to any final byte
// in either mode and is never shown.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/settings.h"
#include "screen/screen.h"
#include "terminal/emulator.h"

namespace terminal {

namespace {

constexpr char kAnsiFinals[] = "ABCDHfJKkmnsu";
constexpr char kVt100Finals[] = "ABCDHfJKLMPIghlmnrsuci";
constexpr char kVt100EscFinals[] = "HMc78=>EZ<R\\q";
constexpr char kCharsetFinals[] = "0AB";
// Characters that stay in the parameter text (after upper-casing) without ending the sequence.
constexpr char kKept[] = "#+-.<>?ST";

bool in(const char *set, uint8_t c) {
  return c != 0 && std::strchr(set, c) != nullptr;
}

bool kept(uint8_t c) {
  return (c >= '0' && c <= '9') || c == ';' || c == ',' || in(kKept, c) || (c >= 'A' && c <= 'G') ||
         (c >= 'L' && c <= 'P');
}

// ANSI colours 30-37 / 40-47 in PC colour numbers.
constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

} // namespace

void Emulator::startSequence() {
  state_ = State::Escape;
  intermediate_ = 0;
  textLen_ = 0;
  count_ = 0;
  numbersFull_ = false;
}

bool Emulator::isFinal(uint8_t c) const {
  const bool brace = intermediate_ == '{';
  if (c == 'b' && brace)
    return true; // the music request, in both modes
  if (!vt100_)
    return in(kAnsiFinals, c);
  if (in(kVt100Finals, c))
    return true;
  if (intermediate_ == 0)
    return in(kVt100EscFinals, c);
  if (intermediate_ == '(' || intermediate_ == ')')
    return in(kCharsetFinals, c);
  return false;
}

void Emulator::collect(uint8_t c) {
  if (c == 27) {
    // A new sequence before this one ended: this one ends abnormally (a private one unseen),
    // the new one starts.
    if (state_ != State::Private)
      abnormalEnd();
    startSequence();
    return;
  }
  if (state_ == State::Private) {
    collectPrivate(c);
    return;
  }
  if (c < 32) {
    // A control byte in the middle: the broken sequence is shown as text and the control still
    // does its work, so a CR LF after it returns the carriage and feeds the line as ever.
    abnormalEnd();
    control(c);
    return;
  }
  if (state_ == State::Escape) {
    state_ = State::Collect;
    if (c == '[' || c == '{' || c == '(' || c == ')') {
      intermediate_ = c;
      return;
    }
  } else if (intermediate_ == '[' && textLen_ == 0 && c >= '<' && c <= '?') {
    // A private sequence (ESC [ ? 25 l, ESC [ = 7 h, ESC [ > c): read to its final byte
    // whatever the mode; the marker stays in the text.
    state_ = State::Private;
    privateOdd_ = false;
    text_[textLen_++] = char(c);
    return;
  }
  if (isFinal(c)) {
    state_ = State::Ground;
    dispatch(c);
    return;
  }
  if (textLen_ == kMaxText) {
    state_ = State::Ground; // the 255th character: the whole sequence is dropped
    return;
  }
  uint8_t u = uint8_t(std::toupper(c));
  text_[textLen_++] = char(u);
  if (!collectNumber(u) && !kept(u))
    abnormalEnd();
}

bool Emulator::collectNumber(uint8_t u) {
  if (u >= '0' && u <= '9') {
    if (count_ == 0) {
      count_ = 1;
      numbers_[0] = 0;
    }
    if (!numbersFull_) {
      int &n = numbers_[count_ - 1];
      n = std::min(n * 10 + (u - '0'), 9999);
    }
  } else if (u == ';' || u == ',') {
    if (count_ == 0) {
      count_ = 1;
      numbers_[0] = 0;
    }
    if (count_ < kMaxNumbers)
      numbers_[count_++] = 0;
    else
      numbersFull_ = true;
  } else {
    return false;
  }
  return true;
}

void Emulator::collectPrivate(uint8_t c) {
  if (c >= 0x40 && c <= 0x7E) {
    state_ = State::Ground;
    dispatchPrivate(c);
    return;
  }
  if (c < 0x20 || c > 0x7E) {
    // Broken off: what was collected is dropped unseen and the byte is taken as it comes.
    state_ = State::Ground;
    step(c);
    return;
  }
  if (textLen_ == kMaxText) {
    state_ = State::Ground;
    return;
  }
  text_[textLen_++] = char(c);
  if (!collectNumber(c))
    privateOdd_ = true; // an intermediate or a second marker: a sequence we do not know
}

void Emulator::dispatchPrivate(uint8_t final) {
  // Only the modes this emulator has are acted on; every other private sequence is ignored.
  const bool dec = text_[0] == '?';
  if (privateOdd_ || (!dec && text_[0] != '='))
    return;
  if (final == 'i' && dec && vt100_) {
    printerControl();
    return;
  }
  if (final != 'h' && final != 'l')
    return;
  const bool on = final == 'h';
  for (int i = 0; i < std::max(count_, 1); ++i) {
    int mode = number(i);
    if (mode == 7) {
      autoWrap_ = on; // DECAWM, and the PC console's line wrap ESC [ = 7 h
    } else if (dec && mode == 25) {
      // DECTCEM - cursor visible
      cursorVisible_ = on;
      if (on)
        screen_.showCursor();
      else
        screen_.hideCursor();
    } else if (dec && vt100_ && mode == 1) {
      // DECCKM: honoured only while the keypad is in application mode.
      if (keypadApp_)
        cursorKeysApp_ = on;
    } else if (dec && vt100_ && mode == 6) {
      originMode_ = on; // DECOM, which homes the cursor
      justWrapped_ = false;
      moveTo(1, on ? regionTopNow() : 1);
    }
  }
}

void Emulator::abnormalEnd() {
  state_ = State::Ground;
  for (int i = 0; i < textLen_; ++i)
    printable(uint8_t(text_[i]));
  selectGraphicRendition();
}

int Emulator::countArg(int i) const {
  int n = number(i);
  return n == 0 ? 1 : n;
}

bool Emulator::hasPrivate() const {
  return std::memchr(text_, '?', size_t(textLen_)) != nullptr;
}

void Emulator::dispatch(uint8_t final) {
  // A pending wrap means nothing once the cursor may have moved; colours do not move it.
  if (final != 'm')
    justWrapped_ = false;
  if (vt100_)
    dispatchVt100(final);
  else
    dispatchAnsi(final);
}

void Emulator::cursorReport() {
  // CPR - rows count from the region's top in origin mode.
  int row = originMode_ ? row_ - regionTopNow() + 1 : row_;
  char buf[32];
  std::snprintf(buf, sizeof buf, "\033[%i;%iR", row, col_);
  reply(buf);
}

void Emulator::musicRequest() {
  // The least that serves the remote: when music is allowed, one ACK (06h) says so and the flag
  // records the request; there is no tone table to play yet.
  if (core::isNotFalse(settings_.MM)) {
    music_ = true;
    reply("\x06");
  }
}

bool Emulator::commonCsi(uint8_t final) {
  switch (final) {
  case 'A': // CUU - cursor up
    moveTo(col_, row_ - countArg(0));
    return true;
  case 'B': // CUD - cursor down
    moveTo(col_, row_ + countArg(0));
    return true;
  case 'C': // CUF - cursor forward
    moveTo(col_ + countArg(0), row_);
    return true;
  case 'D': // CUB - cursor back
    moveTo(col_ - countArg(0), row_);
    return true;
  case 'H': // CUP - cursor position
  case 'f': // HVP
    moveTo(countArg(1), countArg(0) + (originMode_ ? regionTopNow() - 1 : 0));
    return true;
  case 'J': // ED - erase in display
    eraseDisplay(number(0));
    return true;
  case 'K': // EL - erase in line
    eraseLine(number(0));
    return true;
  case 'm': // SGR
    selectGraphicRendition();
    return true;
  case 'n': // DSR - answered with the cursor position
    cursorReport();
    return true;
  case 's':
    hasSaved_ = true;
    savedCol_ = col_;
    savedRow_ = row_;
    return true;
  case 'u':
    if (hasSaved_)
      moveTo(savedCol_, savedRow_);
    return true;
  case 'b':
    if (intermediate_ == '{')
      musicRequest();
    return true;
  default:
    return false;
  }
}

void Emulator::dispatchAnsi(uint8_t final) {
  if (intermediate_ != '[' && intermediate_ != '{')
    return; // a final after ESC alone or a character-set intermediate: accepted, nothing done
  if (final == 'k')
    eraseLine(number(0));
  else
    commonCsi(final);
}

void Emulator::dispatchVt100(uint8_t final) {
  if (intermediate_ == 0) {
    switch (final) {
    case 'H': // HTS - tab stop at the cursor column
      tabs_[size_t(col_)] = true;
      break;
    case 'M': // RI - reverse index
      reverseIndex();
      break;
    case 'c': // RIS - full reset
      reset();
      clearArea();
      break;
    case '7': // DECSC
      hasSaved_ = true;
      savedCol_ = col_;
      savedRow_ = row_;
      break;
    case '8': // DECRC
      if (hasSaved_)
        moveTo(savedCol_, savedRow_);
      break;
    case '=': // DECKPAM
      keypadApp_ = true;
      break;
    case '>': // DECKPNM, which also ends cursor-key application
      keypadApp_ = false;
      cursorKeysApp_ = false;
      break;
    case 'E': // NEL - new line
      col_ = 1;
      lineFeed();
      break;
    case 'Z': // DECID
      reply("\033[?6c");
      break;
    default: // ESC <, R, \, q and the rest: accepted and ignored
      break;
    }
    return;
  }
  if (intermediate_ == '(' || intermediate_ == ')') {
    // SCS - G0 with '(', G1 with ')'
    bool &set = intermediate_ == '(' ? g0LineDrawing_ : g1LineDrawing_;
    if (final == '0')
      set = true;
    else if (final == 'A' || final == 'B')
      set = false;
    return;
  }
  if (commonCsi(final))
    return;
  switch (final) {
  case 'L': // IL - insert lines
    insertLines(countArg(0));
    break;
  case 'M': // DL - delete lines
    deleteLines(countArg(0));
    break;
  case 'P': // DCH - delete characters
    deleteChars(countArg(0));
    break;
  case 'I':
    reverseIndex();
    break;
  case 'g': // TBC - tab clear
    if (number(0) == 0)
      tabs_[size_t(col_)] = false;
    else
      tabs_.fill(false);
    break;
  case 'h': // SM / DECSET
    setModes(true);
    break;
  case 'l': // RM / DECRST
    setModes(false);
    break;
  case 'r': { // DECSTBM - scrolling region
    int top = countArg(0);
    int bottom = count_ >= 2 && number(1) != 0 ? number(1) : 24;
    if (bottom >= top + 2 && bottom <= 24) {
      regionTop_ = top;
      regionBottom_ = bottom;
      moveTo(1, originMode_ ? regionTopNow() : 1);
    }
    break;
  }
  case 'c': // DA - only the bare request is answered
    if (textLen_ == 0)
      reply("\033[?6c");
    break;
  case 'i':
    printerControl();
    break;
  default:
    break;
  }
}

void Emulator::setModes(bool on) {
  const bool priv = hasPrivate();
  for (int i = 0; i < std::max(count_, 1); ++i) {
    int mode = number(i);
    if (!priv && mode == 4) {
      insertMode_ = on; // IRM
    } else if (!priv && mode == 20) {
      newLineMode_ = on; // LNM
    } else if (priv && mode == 1) {
      // DECCKM: honoured only while the keypad is in application mode.
      if (keypadApp_)
        cursorKeysApp_ = on;
    } else if (priv && mode == 6) {
      originMode_ = on; // DECOM, which homes the cursor
      moveTo(1, on ? regionTopNow() : 1);
    } else if (priv && mode == 7) {
      autoWrap_ = on; // DECAWM
    }
  }
}

void Emulator::printerControl() {
  // MC - media copy. Host mode keeps its printer to itself.
  if (program_.hostMode())
    return;
  const bool priv = hasPrivate();
  if (textLen_ == 0) {
    printScreen();
    return;
  }
  switch (number(0)) {
  case 5:
    printerEcho_ = true;
    if (!priv)
      formFeedClears_ = false; // the printer controller takes form feeds for the paper
    break;
  case 4:
    printerEcho_ = false;
    if (!priv)
      formFeedClears_ = true;
    break;
  default:
    break;
  }
}

void Emulator::printScreen() {
  if (!print)
    return;
  for (int row = 1; row <= area_.height; ++row) {
    const platform::Cell *line = rowCells(row);
    int len = area_.width;
    while (len > 0 && line[len - 1].ch == ' ')
      --len;
    for (int col = 0; col < len; ++col)
      print(line[col].ch);
    print('\r');
    print('\n');
  }
}

void Emulator::selectGraphicRendition() {
  for (int i = 0; i < std::max(count_, 1); ++i) {
    int n = number(i);
    if (n == 0) {
      bold_ = blink_ = false;
      baseFg_ = settings_.FG;
      bg_ = settings_.BG & 7;
    } else if (n == 1) {
      bold_ = true;
    } else if (n == 4) {
      baseFg_ = 1; // underline shows as blue, as on a colour display
    } else if (n == 5) {
      blink_ = true;
    } else if (n == 7) {
      baseFg_ = settings_.BG;
      bg_ = settings_.FG & 7;
    } else if (n == 8) {
      baseFg_ = bg_;
    } else if (n >= 30 && n <= 37) {
      baseFg_ = remap_[kAnsiToPc[n - 30]];
    } else if (n >= 40 && n <= 47) {
      bg_ = kAnsiToPc[n - 40];
    }
  }
  applyColours();
}

} // namespace terminal
