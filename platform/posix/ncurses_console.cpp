// The terminal console. Output: ncursesw only (keypad off, so ncurses never reads the keyboard);
// each cell is one wide character with its colour pair. Input: raw bytes from fd 0, read when the
// input waitable is serviced. SIGWINCH reaches us through a self-pipe, so a resize wakes the wait
// and is handled outside the signal handler; SIGINT gets an empty handler, so it cannot end the
// program, while children (which get default handlers on exec) still stop on Ctrl-C.
#include "platform/posix/ncurses_console.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <ncurses.h>

#include "platform/cp437.h"

namespace platform {

struct NcursesConsole::Glyphs {
  cchar_t of[256];
};

namespace {

volatile sig_atomic_t gWakeFd = -1;

void onWinch(int) {
  int saved = errno;
  if (gWakeFd >= 0) {
    char c = 'w';
    [[maybe_unused]] ssize_t n = write(gWakeFd, &c, 1);
  }
  errno = saved;
}

void onInterrupt(int) {}

// PC colour number (0-7) -> ANSI colour number: the PC counts blue, green, red in its bits, ANSI
// red, green, blue.
constexpr short kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void writeAll(int fd, const std::string &s) {
  size_t done = 0;
  while (done < s.size()) {
    ssize_t n = write(fd, s.data() + done, s.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return;
    done += size_t(n);
  }
}

void appendUtf8(std::string &out, char32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// The words of `text` in lines of at most `width` characters.
std::vector<std::string> wrapWords(const std::string &text, int width) {
  std::vector<std::string> lines;
  std::string line, word;
  auto flushWord = [&] {
    if (word.empty())
      return;
    if (!line.empty() && int(line.size() + 1 + word.size()) > width) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    word.clear();
  };
  for (char c : text) {
    if (c == ' ')
      flushWord();
    else
      word += c;
  }
  flushWord();
  if (!line.empty())
    lines.push_back(line);
  return lines;
}

} // namespace

std::unique_ptr<NcursesConsole> NcursesConsole::create(Clock &clock) {
  if (!isatty(0) || !isatty(1) || gWakeFd >= 0)
    return nullptr;
  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0)
    return nullptr;
  std::unique_ptr<NcursesConsole> con(new NcursesConsole(clock, fds[0], fds[1]));
  if (!con->start())
    return nullptr;
  return con;
}

NcursesConsole::NcursesConsole(Clock &clock, int wakeRead, int wakeWrite)
    : clock_(clock), input_(*this), wakeRead_(wakeRead), wakeWrite_(wakeWrite) {}

bool NcursesConsole::start() {
  // Only the character type comes from the environment: ncurses needs it to write UTF-8, while a
  // user's LC_NUMERIC or LC_TIME would change the program's own texts ("1,5" for "1.5").
  setlocale(LC_CTYPE, "");
  // The glyphs are drawn as UTF-8; a session without a UTF-8 locale (LANG unset, as under many
  // service managers) would otherwise show every box character as garbage.
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
    setlocale(LC_CTYPE, "C.UTF-8");

  // Our handlers go in before ncurses starts, so that it keeps its hands off these two signals.
  gWakeFd = wakeWrite_.get();
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sa.sa_handler = onWinch;
  sigaction(SIGWINCH, &sa, &oldWinch_);
  sa.sa_handler = onInterrupt;
  sigaction(SIGINT, &sa, &oldInt_);

  term_ = newterm(nullptr, stdout, stdin);
  if (term_ == nullptr)
    return false; // the destructor puts the signals back
  set_term(static_cast<SCREEN *>(term_));
  raw();
  noecho();
  nonl();
  keypad(stdscr, FALSE);
  meta(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  typeahead(-1);
  if (has_colors() && start_color() == OK) {
    use_default_colors();
    colours_ = true;
    brightColours_ = COLORS >= 16;
  }
  getmaxyx(stdscr, rows_, cols_);
  clear();
  refresh();
  return true;
}

NcursesConsole::~NcursesConsole() {
  if (term_ != nullptr) {
    if (!isendwin()) {
      curs_set(1);
      endwin();
    }
    delscreen(static_cast<SCREEN *>(term_));
  }
  sigaction(SIGWINCH, &oldWinch_, nullptr);
  sigaction(SIGINT, &oldInt_, nullptr);
  gWakeFd = -1; // the self-pipe closes after this, with its owners
}

void NcursesConsole::Input::pollFds(std::vector<int> &out) const {
  if (!owner_.stdinClosed_ && !owner_.suspended_ && owner_.decoder_.queuedKeys() < kMaxQueuedKeys)
    out.push_back(0);
  out.push_back(owner_.wakeRead_.get());
}

void NcursesConsole::service() {
  char buf[64];
  ssize_t n;
  bool winch = false;
  while ((n = read(wakeRead_.get(), buf, sizeof buf)) > 0)
    winch = true;
  if (winch && !suspended_)
    takeNewSize(); // resume() reads the size anyway
  readTerminal();
  decoder_.flush(clock_.nowMs());
}

void NcursesConsole::readTerminal() {
  // fd 0 stays blocking (it is shared with the shell that started us); poll first so the read
  // never waits.
  while (!stdinClosed_ && !suspended_ && decoder_.queuedKeys() < kMaxQueuedKeys) {
    pollfd p{0, POLLIN, 0};
    int r = poll(&p, 1, 0);
    if (r < 0 && errno == EINTR)
      continue;
    if (r <= 0)
      return;
    unsigned char buf[256];
    ssize_t n = read(0, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
      continue;
    if (n <= 0) {
      // The terminal hung up: nothing more will come, and polling it would wake us forever.
      stdinClosed_ = true;
      return;
    }
    int64_t now = clock_.nowMs();
    for (ssize_t i = 0; i < n; ++i)
      decoder_.feed(buf[i], now);
  }
}

std::optional<KeyCode> NcursesConsole::readKey() {
  service();
  return decoder_.pop();
}

void NcursesConsole::takeNewSize() {
  winsize ws{};
  if (ioctl(1, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
    resizeterm(ws.ws_row, ws.ws_col);
  getmaxyx(stdscr, rows_, cols_);
  shownValid_ = false;
  messageShown_ = false;
  draw();
}

void NcursesConsole::present(const CellGrid &grid, const CursorState &cursor) {
  // Waits present before they block, a transfer once or twice a block: the same frame again
  // costs one comparison, not a pass over every cell and a refresh.
  if (!suspended_ && shownValid_ && cursor == wantedCursor_ &&
      std::memcmp(&grid, &shown_, sizeof grid) == 0)
    return;
  wanted_ = grid;
  wantedCursor_ = cursor;
  if (!suspended_)
    draw();
}

void NcursesConsole::draw() {
  if (tooSmall()) {
    if (!messageShown_)
      showSizeMessage();
    return;
  }
  if (!shownValid_)
    clear(); // the next refresh repaints the whole terminal
  // Each run of changed cells in a row goes to ncurses in one call; add_wchnstr neither wraps
  // nor scrolls, so the bottom-right cell is drawn like any other.
  cchar_t run[CellGrid::kCols];
  for (int r = 0; r < CellGrid::kRows; ++r) {
    const Cell *want = wanted_.cells[r];
    const Cell *have = shown_.cells[r];
    for (int c = 0; c < CellGrid::kCols;) {
      if (shownValid_ && want[c] == have[c]) {
        ++c;
        continue;
      }
      int from = c, n = 0;
      for (; c < CellGrid::kCols && !(shownValid_ && want[c] == have[c]); ++c)
        run[n++] = glyphsFor(want[c].attr).of[want[c].ch];
      mvadd_wchnstr(r, from, run, n);
    }
  }
  shown_ = wanted_;
  shownValid_ = true;
  messageShown_ = false;

  int visibility = wantedCursor_.shape == CursorShape::Hidden  ? 0
                   : wantedCursor_.shape == CursorShape::Block ? 2
                                                               : 1;
  if (visibility != cursorVisibility_) {
    curs_set(visibility);
    cursorVisibility_ = visibility;
  }
  int row = std::clamp(wantedCursor_.row, 1, CellGrid::kRows);
  int col = std::clamp(wantedCursor_.col, 1, CellGrid::kCols);
  move(row - 1, col - 1);
  refresh();
}

const NcursesConsole::Glyphs &NcursesConsole::glyphsFor(uint8_t attr) {
  std::unique_ptr<Glyphs> &made = glyphs_[attr];
  if (made)
    return *made;
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & 0x07;
  attr_t attrs = A_NORMAL;
  short pair = 0;
  if (colours_) {
    int ansiFg = kPcToAnsi[fg & 7];
    if (fg & 8) {
      if (brightColours_)
        ansiFg += 8;
      else
        attrs |= A_BOLD;
    }
    pair = pairFor(ansiFg, kPcToAnsi[bg]);
  } else {
    if (fg & 8)
      attrs |= A_BOLD;
    if (bg != 0)
      attrs |= A_REVERSE;
  }
  if (attr & 0x80)
    attrs |= A_BLINK;
  made = std::make_unique<Glyphs>();
  for (int ch = 0; ch < 256; ++ch) {
    wchar_t glyph[2] = {wchar_t(cp437ToUnicode(uint8_t(ch))), L'\0'};
    setcchar(&made->of[ch], glyph, attrs, pair, nullptr);
  }
  return *made;
}

short NcursesConsole::pairFor(int fg, int bg) {
  int key = fg * 8 + bg;
  auto it = pairs_.find(key);
  if (it != pairs_.end())
    return it->second;
  // Pairs are made as colours are first used; a terminal with fewer pairs than the frame needs
  // shows the rest in its default colours rather than failing.
  short pair = 0;
  if (nextPair_ < COLOR_PAIRS && init_pair(nextPair_, short(fg), short(bg)) == OK)
    pair = nextPair_++;
  pairs_[key] = pair;
  return pair;
}

void NcursesConsole::showSizeMessage() {
  char text[128];
  snprintf(text, sizeof text, "QK Kivra needs a terminal of at least 80 x 25; this one is %d x %d.",
           cols_, rows_);
  std::vector<std::string> lines = wrapWords(text, std::max(cols_, 1));
  erase();
  int top = std::max(0, (rows_ - int(lines.size())) / 2);
  for (size_t i = 0; i < lines.size() && top + int(i) < rows_; ++i) {
    int left = std::max(0, (cols_ - int(lines[i].size())) / 2);
    mvaddnstr(top + int(i), left, lines[i].c_str(), cols_ - left);
  }
  curs_set(0);
  cursorVisibility_ = 0;
  refresh();
  messageShown_ = true;
  shownValid_ = false;
}

void NcursesConsole::bell() {
  if (suspended_)
    writeAll(1, "\a");
  else
    beep();
}

void NcursesConsole::suspend() {
  if (suspended_)
    return;
  suspended_ = true;
  curs_set(1);
  cursorVisibility_ = -1;
  endwin();
}

void NcursesConsole::resume() {
  if (!suspended_)
    return;
  suspended_ = false;
  refresh(); // back to our terminal modes
  // The child may have resized the terminal or drawn over everything: read the size again and
  // repaint in full.
  takeNewSize();
}

void NcursesConsole::printPlain(const std::string &text) {
  if (!suspended_)
    suspend();
  std::string out;
  for (char c : text)
    appendUtf8(out, uint8_t(c) < 0x80 ? char32_t(c) : cp437ToUnicode(uint8_t(c)));
  if (out.empty() || out.back() != '\n')
    out += '\n';
  writeAll(1, out);
}

} // namespace platform
