// Row 25 and the background tick behind it: the carrier watch, the clock on the line and the
// screen blanker. The line is written cell by cell into row 25 so that nothing on it can wrap
// or scroll the screen; the texts and columns are the program's fixed layout.
#include "screen/status_line.h"

#include <algorithm>

#include "core/services.h"
#include "core/settings.h"
#include "screen/screen.h"
#include "screen/window.h"

namespace screen {

namespace {
constexpr int kCols = platform::CellGrid::kCols;
constexpr int kRows = platform::CellGrid::kRows;
constexpr char kBar = '\263';

std::string fit(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}
} // namespace

StatusLine::StatusLine(Screen &screen, core::Services &services, const core::Settings &settings,
                       StatusWatch *watch)
    : screen_(screen), services_(services), settings_(settings), watch_(watch) {
  lastActivity_ = services_.timeOfDay();
  lastMinuteCheckMs_ = services_.clock().nowMs();
}

void StatusLine::noteActivity() {
  lastActivity_ = services_.timeOfDay();
}

void StatusLine::draw() {
  if (state.frozen)
    return;
  redraw_ = false;
  screen_.saveState();
  const uint8_t attr = screen_.attribute();
  platform::CellGrid &g = screen_.grid;
  // Returns the column after the text; anything past column 80 is dropped.
  auto put = [&](int col, const std::string &text) {
    for (char c : text) {
      if (col > kCols)
        break;
      g.at(col++, kRows) = {uint8_t(c), attr};
    }
    return col;
  };

  put(1, std::string(17, ' ') + kBar + " Alt-H=Help " + kBar);
  // While connected the connection time stands at column 39; the field before it is the name's
  // (blank until the name is known), never what OFF LINE left there.
  if (state.connected)
    put(32, std::string(7, ' '));
  // The name stands while a call or host mode has a party; once a call has ended the help
  // field shows again.
  if (state.redrawName && (state.connected || services_.hostMode())) {
    std::string name = state.partyName;
    if (services_.hostMode())
      name += state.pagedSysop ? " - HAS PAGED!" : "~" + state.callerCity;
    put(2, fit(name, 37));
  }
  if (state.captureState == 1 || state.captureState == 2) {
    std::string text = (state.captureState == 1 ? " CAPTURE: " : " suspend: ") +
                       std::to_string(state.captureCount);
    put(2, fit(text, state.connected ? 37 : 29));
  }
  int col;
  if (state.connected)
    col = put(39, kBar + state.connectTime + kBar);
  else
    col = put(31, state.cableMode ? "\263 CABLE MODE  \263" : "\263 OFF LINE    \263");

  std::string ind;
  ind += ' '; // Caps Lock: the terminal does not tell us the shift state
  ind += services_.hostMode() ? state.hostLetter : ' '; // Num Lock likewise
  ind += state.vt100 ? "\263VT\263" : "\263  \263";
  ind += state.halfDuplex ? "HDX\263" : "   \263";
  ind += services_.beepsOff ? "Q\263" : " \263";
  ind += state.printerEcho ? "PR\263" : "  \263";
  ind += state.carrier ? "CD\263" : "  \263";
  ind += state.checksumMode ? "Chk\263" : services_.state().scriptRunning() ? "SCR\263" : "   \263";
  ind += services_.timeString().substr(0, 5) + kBar + " " + state.speedText.substr(0, 5);
  put(col, ind);
  screen_.restoreState();
}

void StatusLine::tick(bool activity) {
  if (activity)
    noteActivity();

  if (watch_) {
    bool carrier = watch_->carrierPresent();
    if (carrier != lastCarrier_) {
      markRedraw();
      bool dropped = lastCarrier_;
      lastCarrier_ = carrier;
      // A forced carrier (cable) and host mode watch the line themselves.
      if (dropped && !core::isTrue(settings_.FC) && !services_.hostMode()) {
        watch_->carrierLost();
        services_.beep();
      }
    }
  }

  // The program's loop blocks instead of spinning, so a count of ticks is no clock: the
  // periodic work also runs when a second has passed since it last did, which keeps the time
  // on the line and the blanker going while the program is idle.
  ++ticks_;
  int64_t now = services_.clock().nowMs();
  if (ticks_ % 1000 == 0 || now - lastMinuteCheckMs_ >= 1000) {
    lastMinuteCheckMs_ = now;
    markRedraw();
    if (settings_.SB > 0 && !blanking_ &&
        services_.elapsedSince(lastActivity_) >= settings_.screenBlankHundredths())
      blank();
  }

  if (redraw_ && !state.frozen)
    draw();
}

void StatusLine::blank() {
  if (blanking_)
    return;
  blanking_ = true;
  if (watch_)
    watch_->emptyReceiveRing();

  const TextWindow window = screen_.window();
  const int fg = screen_.foreground(), bg = screen_.background();
  const int curCol = screen_.cursorCol(), curRow = screen_.cursorRow();
  const platform::CursorShape shape = screen_.cursorState().shape;
  // Without a window stack the blanker keeps the screen itself.
  const bool opened = windows && windows->open(1, 1, kCols, kRows);
  platform::CellGrid before;
  if (!opened)
    before = screen_.grid;

  screen_.setWindow(1, 1, kCols, kRows);
  screen_.setColors(7, 0);
  screen_.hideCursor();

  bool hostEnded = false;
  auto ended = [&] {
    if (watch_ && watch_->keyHit())
      return true;
    if (!hostEnded && services_.hostMode() && watch_) {
      int code = watch_->hostPoll();
      hostEnded = code >= 1 && code <= 5;
    }
    return hostEnded;
  };
  int col = 1, row = 1;
  for (;;) {
    screen_.clearWindow();
    std::string text = services_.timeString();
    for (size_t i = 0; i < text.size() && col + int(i) <= kCols; ++i)
      screen_.grid.at(col + int(i), row) = {uint8_t(text[i]), screen_.attribute()};
    // The time moves a step every 10 seconds; between steps the wait blocks.
    services_.present();
    if (services_.waitFor(services_.clock().nowMs() + 10000, ended))
      break;
    col = col % kCols + 1;
    row = row % kRows + 1;
  }
  if (!hostEnded && watch_ && watch_->keyHit())
    watch_->consumeKey();

  if (opened)
    windows->close();
  else
    screen_.grid = before;
  screen_.setWindow(window.left, window.top, window.right, window.bottom);
  screen_.setColors(fg, bg);
  screen_.placeCursor(curCol, curRow);
  screen_.setCursorShape(shape);
  blanking_ = false;
  noteActivity();
  draw();
}

} // namespace screen
