// The emulator's byte loop and the screen edits it makes: printable characters, control bytes,
// monitor mode, line feeds and scrolling inside the region, erasing and the line-drawing set.
// The escape-sequence parser and its actions are in emulator_sequences.cpp. Rows and columns are
// 1-based and relative to the text window the Screen had when the bytes arrived.
#include "terminal/emulator.h"

#include <algorithm>

#include "core/settings.h"
#include "screen/screen.h"

namespace terminal {

namespace {

// The VT-100 special graphics set, 60h-7Eh, drawn with code page 437 glyphs. Symbols the PC
// has no glyph for (the control pictures HT, FF, CR, LF, NL, VT and the scan lines) take the
// nearest shape.
constexpr uint8_t kLineDrawing[31] = {
    0x04, // ` diamond
    0xB1, // a checkerboard
    0xFE, // b HT
    0xFE, // c FF
    0xFE, // d CR
    0xFE, // e LF
    0xF8, // f degree
    0xF1, // g plus/minus
    0xFE, // h NL
    0xFE, // i VT
    0xD9, // j lower right corner
    0xBF, // k upper right corner
    0xDA, // l upper left corner
    0xC0, // m lower left corner
    0xC5, // n crossing lines
    0xC4, // o scan line 1
    0xC4, // p scan line 3
    0xC4, // q horizontal line
    0xC4, // r scan line 7
    0x5F, // s scan line 9
    0xC3, // t left tee
    0xB4, // u right tee
    0xC1, // v bottom tee
    0xC2, // w top tee
    0xB3, // x vertical bar
    0xF3, // y less or equal
    0xF2, // z greater or equal
    0xE3, // { pi
    0xF7, // | not equal (nearest: approximately equal)
    0x9C, // } pound sign
    0xFA, // ~ centred dot
};

constexpr uint8_t kBel = 7, kBs = 8, kTab = 9, kLf = 10, kVt = 11, kFf = 12, kCr = 13;
constexpr uint8_t kSo = 14, kSi = 15, kXon = 17, kXoff = 19, kSub = 26, kEsc = 27;

} // namespace

Emulator::Emulator(screen::Screen &screen, const core::Settings &settings,
                   const core::ProgramState *state)
    : screen_(screen), settings_(settings), program_(state ? *state : terminalState_) {
  vt100_ = settings.vt100();
  resetState();
}

void Emulator::resetState() {
  state_ = State::Ground;
  intermediate_ = 0;
  textLen_ = 0;
  count_ = 0;
  tabs_.fill(false);
  for (int col = 1; col <= 81; col += 8)
    tabs_[size_t(col)] = true;
  regionTop_ = 1;
  regionBottom_ = 24;
  originMode_ = false;
  autoWrap_ = settings_.autoWrap();
  insertMode_ = false;
  newLineMode_ = false;
  keypadApp_ = false;
  cursorKeysApp_ = false;
  g1Selected_ = false;
  g0LineDrawing_ = g1LineDrawing_ = false;
  formFeedClears_ = true;
  cursorVisible_ = true;
  remap_ = {0, 1, 2, 3, 4, 5, 6, 7};
  justWrapped_ = false;
  hasSaved_ = false;
  music_ = false;
  baseFg_ = settings_.FG;
  bg_ = settings_.BG & 7;
  bold_ = blink_ = false;
  attr_ = uint8_t((bg_ << 4) | (baseFg_ & 0x8F));
}

void Emulator::reset() {
  const bool wasHidden = !cursorVisible_;
  resetState();
  if (wasHidden)
    screen_.showCursor();
  applyColours();
}

std::string Emulator::takeReplies() {
  std::string out;
  out.swap(replies_);
  return out;
}

void Emulator::reply(std::string_view bytes) {
  // A remote that asks again and again while nobody takes the answers gets no more of them.
  if (replies_.size() + bytes.size() <= kMaxReplies)
    replies_.append(bytes);
}

void Emulator::restoreColours() {
  screen_.setColors(attr_ & 0x8F, (attr_ >> 4) & 7);
}

void Emulator::applyColours() {
  int fg = (bold_ ? (baseFg_ | 8) : baseFg_) | (blink_ ? 0x80 : 0);
  attr_ = uint8_t((bg_ << 4) | (fg & 0x8F));
  restoreColours();
}

// --- the byte loop ---

void Emulator::begin() {
  if (depth_++ > 0)
    return;
  const screen::TextWindow &w = screen_.window();
  area_ = {w.left, w.top, w.right - w.left + 1, w.bottom - w.top + 1};
  col_ = std::clamp(screen_.cursorCol() - w.left + 1, 1, area_.width);
  row_ = std::clamp(screen_.cursorRow() - w.top + 1, 1, area_.height);
}

void Emulator::end() {
  if (--depth_ > 0)
    return;
  screen_.placeCursor(area_.left + col_ - 1, area_.top + row_ - 1);
}

void Emulator::put(uint8_t c) {
  begin();
  step(c);
  end();
}

void Emulator::feed(const uint8_t *data, size_t n) {
  begin();
  for (size_t i = 0; i < n; ++i) {
    uint8_t c = data[i];
    // Plain text is most of what arrives: write it without the general dispatch.
    if (c >= 32 && c < 127 && state_ == State::Ground && !monitor_ && !insertMode_ &&
        !(g1Selected_ ? g1LineDrawing_ : g0LineDrawing_) && col_ < area_.width) {
      justWrapped_ = false;
      rowCells(row_)[col_++ - 1] = {c, attr_};
      shown(c);
      continue;
    }
    step(c);
  }
  end();
}

void Emulator::step(uint8_t c) {
  if (monitor_) {
    if (c == 0xFF) {
      writeCell(' ');
    } else if (c < 32) {
      writeCell('^');
      writeCell(uint8_t(c + 64));
    } else {
      writeCell(c);
    }
    return;
  }
  if (state_ != State::Ground)
    collect(c);
  else if (c >= 32)
    printable(c);
  else
    control(c);
}

void Emulator::control(uint8_t c) {
  // A line feed right after an automatic wrap is the one the wrap already made: the first LF,
  // VT or auto-line-feed CR takes the flag instead of moving.
  const bool wrapped = justWrapped_;
  switch (c) {
  case kBel:
    if (bell)
      bell();
    return;
  case kBs:
    justWrapped_ = false;
    if (col_ > 1)
      --col_;
    shown(c);
    return;
  case kTab: {
    int stop = col_ + 1;
    while (stop <= 81 && !tabs_[size_t(stop)])
      ++stop;
    stop = std::min(stop, area_.width + 1);
    // Spaces up to the stop; the last column is written and then wraps or stays.
    for (;;) {
      bool atEnd = col_ >= area_.width;
      writeCell(' ');
      if (atEnd || col_ >= stop)
        break;
    }
    return;
  }
  case kLf:
  case kVt:
    shown(c);
    justWrapped_ = false;
    if (wrapped)
      return;
    if (newLineMode_)
      col_ = 1;
    lineFeed();
    return;
  case kCr:
    shown(c);
    col_ = 1;
    if (settings_.autoLinefeed() || program_.hostMode()) {
      justWrapped_ = false;
      if (!wrapped)
        lineFeed();
    }
    return;
  case kFf:
    if (printerEcho_ && print)
      print(c);
    if (formFeedClears_) {
      justWrapped_ = false;
      clearArea();
    }
    return;
  case kSo:
    g1Selected_ = true;
    return;
  case kSi:
    g1Selected_ = false;
    return;
  case 0:
  case kXon:
  case kXoff:
  case kSub:
    return; // ignored
  case kEsc:
    startSequence();
    return;
  default:
    // The other control bytes have no meaning here and show as their PC pictures.
    writeCell(c);
    return;
  }
}

void Emulator::printable(uint8_t c) {
  if (c == 127)
    return; // DEL is ignored
  if (c == 0xFF)
    c = ' ';
  else if (c >= 0x60 && c <= 0x7E && (g1Selected_ ? g1LineDrawing_ : g0LineDrawing_))
    c = kLineDrawing[c - 0x60];
  writeCell(c);
}

void Emulator::writeCell(uint8_t glyph) {
  justWrapped_ = false;
  platform::Cell *line = rowCells(row_);
  if (insertMode_)
    std::copy_backward(line + col_ - 1, line + area_.width - 1, line + area_.width);
  line[col_ - 1] = {glyph, attr_};
  shown(glyph);
  if (col_ < area_.width) {
    ++col_;
  } else if (autoWrap_) {
    col_ = 1;
    lineFeed();
    justWrapped_ = true;
  }
}

void Emulator::shown(uint8_t c) {
  if (capture)
    capture(c);
  if (printerEcho_ && print)
    print(c);
}

void Emulator::echoLocal(uint8_t c, bool crlf) {
  begin();
  if (c == kBs) {
    control(kBs);
    writeCell(' ');
    control(kBs);
  } else if (c == kCr && crlf) {
    justWrapped_ = false;
    col_ = 1;
    lineFeed();
    shown(kCr);
    shown(kLf);
  } else if (c == kCr) {
    justWrapped_ = false;
    col_ = 1;
    shown(kCr);
  } else {
    step(c);
  }
  end();
}

// --- cursor and screen edits ---

platform::Cell *Emulator::rowCells(int row) {
  return &screen_.grid.cells[area_.top + row - 2][area_.left - 1];
}

int Emulator::regionBottomNow() const {
  return std::min(regionBottom_, area_.height);
}

int Emulator::regionTopNow() const {
  return std::min(regionTop_, regionBottomNow());
}

void Emulator::moveTo(int col, int row) {
  col_ = std::clamp(col, 1, area_.width);
  if (originMode_)
    row_ = std::clamp(row, regionTopNow(), regionBottomNow());
  else
    row_ = std::clamp(row, 1, area_.height);
}

void Emulator::lineFeed() {
  const int bottom = regionBottomNow();
  if (row_ == bottom)
    scrollRegionUp(regionTopNow(), bottom, 1);
  else if (row_ < area_.height)
    ++row_;
}

void Emulator::reverseIndex() {
  const int top = regionTopNow();
  if (row_ == top)
    scrollRegionDown(top, regionBottomNow(), 1);
  else if (row_ > 1)
    --row_;
}

void Emulator::scrollRegionUp(int top, int bottom, int n) {
  n = std::clamp(n, 0, bottom - top + 1);
  screen_.scrollRect(area_.left, area_.top + top - 1, area_.left + area_.width - 1,
                     area_.top + bottom - 1, n, attr_);
}

void Emulator::scrollRegionDown(int top, int bottom, int n) {
  n = std::clamp(n, 0, bottom - top + 1);
  screen_.scrollRect(area_.left, area_.top + top - 1, area_.left + area_.width - 1,
                     area_.top + bottom - 1, -n, attr_);
}

void Emulator::eraseCells(int row, int fromCol, int toCol) {
  fromCol = std::max(fromCol, 1);
  toCol = std::min(toCol, area_.width);
  const int screenRow = area_.top + row - 1;
  screen_.eraseRect(area_.left + fromCol - 1, screenRow, area_.left + toCol - 1, screenRow, attr_);
}

void Emulator::eraseRows(int fromRow, int toRow) {
  for (int row = std::max(fromRow, 1); row <= std::min(toRow, area_.height); ++row)
    eraseCells(row, 1, area_.width);
}

void Emulator::clearArea() {
  eraseRows(1, area_.height);
  col_ = row_ = 1;
}

void Emulator::eraseDisplay(int how) {
  switch (how) {
  case 0: // ED - to the end of the screen
    eraseCells(row_, col_, area_.width);
    eraseRows(row_ + 1, area_.height);
    break;
  case 1: // ED - from the start of the screen
    eraseRows(1, row_ - 1);
    eraseCells(row_, 1, col_);
    break;
  case 2: // ED - the whole online area; BBS art expects the cursor home afterwards
    eraseRows(1, area_.height);
    if (!vt100_)
      col_ = row_ = 1;
    break;
  default:
    break;
  }
}

void Emulator::eraseLine(int how) {
  switch (how) {
  case 0: // EL - to the end of the line
    eraseCells(row_, col_, area_.width);
    break;
  case 1: // EL - from the start of the line
    eraseCells(row_, 1, col_);
    break;
  case 2:
    eraseCells(row_, 1, area_.width);
    break;
  default:
    break;
  }
}

void Emulator::insertLines(int n) {
  // IL - only inside the scrolling region, from the cursor's row down.
  if (row_ >= regionTopNow() && row_ <= regionBottomNow())
    scrollRegionDown(row_, regionBottomNow(), n);
}

void Emulator::deleteLines(int n) {
  // DL
  if (row_ >= regionTopNow() && row_ <= regionBottomNow())
    scrollRegionUp(row_, regionBottomNow(), n);
}

void Emulator::deleteChars(int n) {
  // DCH - the rest of the row moves left; the cells left behind become blanks in the colours
  // they had.
  platform::Cell *line = rowCells(row_);
  n = std::min(n, area_.width - col_ + 1);
  std::copy(line + col_ - 1 + n, line + area_.width, line + col_ - 1);
  for (int col = area_.width - n + 1; col <= area_.width; ++col)
    line[col - 1].ch = ' ';
}

} // namespace terminal
