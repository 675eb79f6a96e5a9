// The pop-up window stack: frame, title, the opening animation and whistle, and the save and
// restore of what each window covers. Boxes are written straight into the grid (absolute
// coordinates), so a frame touching row 25 or column 80 never wraps or scrolls the screen.
#include "screen/window.h"

#include <algorithm>

#include "core/services.h"
#include "core/settings.h"
#include "screen/screen.h"
#include "screen/status_line.h"

namespace screen {

namespace {
constexpr int kCols = platform::CellGrid::kCols;
constexpr int kRows = platform::CellGrid::kRows;

// Frame glyphs (code page 437): double horizontal lines, single vertical ones.
constexpr uint8_t kTopLeft = 213, kTopRight = 184, kBottomLeft = 212, kBottomRight = 190;
constexpr uint8_t kHorizontal = 205, kVertical = 179;
constexpr uint8_t kTitleOpen = 17, kTitleClose = 16; // the triangles around the title

uint8_t attr(int fg, int bg) {
  return uint8_t(((bg & 7) << 4) | (fg & 0x0F) | (fg & 0x80));
}

// A box needs a frame and at least one interior cell; a box asked for outside the screen or
// too small is moved and grown until it fits, so that open() always has something to close.
void normalise(int &left, int &top, int &right, int &bottom) {
  if (left > right)
    std::swap(left, right);
  if (top > bottom)
    std::swap(top, bottom);
  left = std::clamp(left, 1, kCols - 2);
  top = std::clamp(top, 1, kRows - 2);
  right = std::clamp(right, left + 2, kCols);
  bottom = std::clamp(bottom, top + 2, kRows);
}
} // namespace

Window::Window(Screen &screen, core::Services &services, StatusLine *status)
    : screen_(screen), services_(services), status_(status) {}

void Window::drawBox(int left, int top, int right, int bottom, int interiorBg, bool sound, int &hz,
                     int step, int delay) {
  const core::Settings &s = screen_.settings();
  platform::CellGrid &g = screen_.grid;
  const uint8_t frame = attr(s.WR, s.WS), inside = attr(s.WF, interiorBg);
  // Each row drawn whistles a little higher; the tone takes the per-line delay, so the screen
  // is shown first to let the user watch the box being drawn.
  auto rowDrawn = [&] {
    if (!sound)
      return;
    services_.present();
    services_.tone(hz, delay);
    hz += step;
  };
  for (int row = top; row <= bottom; ++row) {
    bool edge = row == top || row == bottom;
    for (int col = left; col <= right; ++col) {
      platform::Cell cell{' ', inside};
      if (col == left || col == right) {
        cell.attr = frame;
        if (row == top)
          cell.ch = col == left ? kTopLeft : kTopRight;
        else if (row == bottom)
          cell.ch = col == left ? kBottomLeft : kBottomRight;
        else
          cell.ch = kVertical;
      } else if (edge) {
        cell = {kHorizontal, frame};
      }
      g.at(col, row) = cell;
    }
    rowDrawn();
  }
}

bool Window::open(int left, int top, int right, int bottom, const std::string &title) {
  // Ten windows deep is as far as any screen of the program nests; an eleventh is a fault in
  // the caller, so it is refused rather than given a bigger stack.
  if (depth() >= kMaxDepth)
    return false;
  normalise(left, top, right, bottom);
  const core::Settings &s = screen_.settings();
  platform::CellGrid &g = screen_.grid;

  Entry e;
  e.left = left;
  e.top = top;
  e.right = right;
  e.bottom = bottom;
  const TextWindow &w = screen_.window();
  e.winLeft = w.left;
  e.winTop = w.top;
  e.winRight = w.right;
  e.winBottom = w.bottom;
  e.fg = screen_.foreground();
  e.bg = screen_.background();
  e.cursorX = screen_.cursorCol();
  e.cursorY = screen_.cursorRow();
  e.saved.reserve(size_t((right - left + 1) * (bottom - top + 1)));
  for (int row = top; row <= bottom; ++row)
    for (int col = left; col <= right; ++col)
      e.saved.push_back(g.at(col, row));
  stack_.push_back(std::move(e));

  const bool exploding = core::isTrue(s.EW);
  const bool whistle = !core::isNotFalse(s.WN); // "Stop window whistle?" FALSE
  int hz = exploding ? 123 : 493;
  const int step = exploding ? 10 : 30, delay = exploding ? 0 : 3;

  if (exploding) {
    // Boxes grow from the middle: four columns and two rows to start, each step wider by the
    // step width on both sides and a row taller at each end; the step width grows by one after
    // every third box, up to five.
    const int midX = (left + right) / 2, midY = (top + bottom) / 2;
    int l = midX - 1, r = midX + 2, t = midY, b = midY + 1;
    int width = 1, boxes = 0;
    for (;;) {
      int cl = std::max(l, left), cr = std::min(r, right);
      int ct = std::max(t, top), cb = std::min(b, bottom);
      if (cb - ct < 1) { // never less than two rows
        cb = std::min(ct + 1, bottom);
        ct = cb - 1;
      }
      if (cr - cl >= right - left)
        break; // reached the final width
      drawBox(cl, ct, cr, cb, s.WV, whistle, hz, step, delay);
      services_.present();
      if (++boxes % 3 == 0 && width < 5)
        ++width;
      l -= width;
      r += width;
      --t;
      ++b;
    }
  }
  drawBox(left, top, right, bottom, s.WB, whistle, hz, step, delay);

  if (!title.empty()) {
    // Centred on the top border: column = left + (width - title length - 3) / 2 with width =
    // right - left + 1. For the box 1..80 and the title "Hi": 1 + (80 - 2 - 3) / 2 = 38, so
    // "\021 Hi \020" fills columns 38-43 with 36 border glyphs on either side. A title too long
    // for the border is cut so that the corners stay.
    const int boxWidth = right - left + 1;
    std::string text = title.substr(0, size_t(std::max(0, boxWidth - 6)));
    std::string shown = std::string(1, char(kTitleOpen)) + " " + text + " " + char(kTitleClose);
    int col = left + (boxWidth - int(text.size()) - 3) / 2;
    col = std::clamp(col, left + 1, std::max(left + 1, right - int(shown.size())));
    const uint8_t a = attr(s.WU, s.WV);
    for (char c : shown)
      if (col < right)
        g.at(col++, top) = {uint8_t(c), a};
  }

  screen_.setWindow(left + 1, top + 1, right - 1, bottom - 1);
  screen_.setColors(s.WF, s.WB);
  screen_.clearWindow();
  return true;
}

void Window::close() {
  if (stack_.empty())
    return;
  if (status_)
    status_->markRedraw();
  Entry e = std::move(stack_.back());
  stack_.pop_back();
  platform::CellGrid &g = screen_.grid;
  size_t i = 0;
  for (int row = e.top; row <= e.bottom; ++row)
    for (int col = e.left; col <= e.right; ++col)
      g.at(col, row) = e.saved[i++];
  screen_.setColors(e.fg, e.bg);
  // The program's windows are all opened from the online screen, so closing the last one goes
  // back to the online area; a nested window gives back its parent's interior.
  if (stack_.empty())
    screen_.useOnlineArea();
  else
    screen_.setWindow(e.winLeft, e.winTop, e.winRight, e.winBottom);
  screen_.placeCursor(e.cursorX, e.cursorY);
}

} // namespace screen
