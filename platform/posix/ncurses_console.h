// The console on the user's terminal. ncursesw draws the cells (code page 437 glyphs as Unicode,
// PC colours as ANSI colours) and only what changed since the last present(); keys are read from
// standard input directly and decoded by a KeyDecoder, because the PC's key codes need the raw
// bytes. A terminal smaller than 80 x 25 shows a request to enlarge it instead of the screen.
#pragma once

#include <array>
#include <csignal>
#include <map>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/key_decoder.h"
#include "platform/posix/unique_fd.h"

namespace platform {

class NcursesConsole : public Console {
public:
  // The console on the process's terminal, or null when standard input or output is not a
  // terminal (or the terminal type is unknown, or another NcursesConsole already owns it).
  static std::unique_ptr<NcursesConsole> create(Clock &clock);
  ~NcursesConsole() override;
  NcursesConsole(const NcursesConsole &) = delete;
  NcursesConsole &operator=(const NcursesConsole &) = delete;

  void present(const CellGrid &grid, const CursorState &cursor) override;
  std::optional<KeyCode> readKey() override;
  Waitable &input() override { return input_; }
  void bell() override;
  void suspend() override;
  void resume() override;
  void printPlain(const std::string &text) override;

  // The terminal's size as last read.
  int rows() const { return rows_; }
  int cols() const { return cols_; }

private:
  class Input : public Waitable {
  public:
    explicit Input(NcursesConsole &owner) : owner_(owner) {}
    void pollFds(std::vector<int> &out) const override;
    bool inputPending() const override { return owner_.decoder_.hasKey(); }
    int64_t nextEventMs() const override { return owner_.decoder_.pendingDeadline(); }
    void service() override { owner_.service(); }

  private:
    NcursesConsole &owner_;
  };

  // Keys decoded but not yet taken; beyond this the keyboard is not read until some are.
  static constexpr size_t kMaxQueuedKeys = 256;

  NcursesConsole(Clock &clock, int wakeRead, int wakeWrite);
  bool start();
  void service();
  void readTerminal();
  void takeNewSize();
  void draw();
  struct Glyphs;
  const Glyphs &glyphsFor(uint8_t attr);
  void showSizeMessage();
  short pairFor(int fg, int bg);
  bool tooSmall() const { return rows_ < CellGrid::kRows || cols_ < CellGrid::kCols; }

  Clock &clock_;
  KeyDecoder decoder_;
  Input input_;
  UniqueFd wakeRead_; // self-pipe: the SIGWINCH handler writes, service() drains
  UniqueFd wakeWrite_;
  struct sigaction oldWinch_ {};
  struct sigaction oldInt_ {};
  void *term_ = nullptr; // ncurses' SCREEN, kept opaque: "screen" is our own namespace
  bool suspended_ = false;
  bool stdinClosed_ = false;
  int rows_ = 0;
  int cols_ = 0;
  bool colours_ = false;
  bool brightColours_ = false;
  std::map<int, short> pairs_; // (ANSI fg * 8 + ANSI bg) -> initialised colour pair
  short nextPair_ = 1;
  // The ncurses cell of every character in each PC attribute, made when the attribute is first
  // drawn: the glyph conversion and the colour lookup are done once, not once per cell drawn.
  std::array<std::unique_ptr<Glyphs>, 256> glyphs_;
  CellGrid wanted_; // the last frame handed to present()
  CursorState wantedCursor_;
  CellGrid shown_; // what the terminal shows, when shownValid_
  bool shownValid_ = false;
  bool messageShown_ = false;
  int cursorVisibility_ = -1;
};

} // namespace platform
