// The online screen's terminal emulation: received bytes become cells of the Screen, in ANSI mode
// or VT-100 mode, or as visible control characters in monitor mode. Rows and columns here are
// relative to the Screen's current text window (the online area, rows 1-24, or the remote part of
// the split screen); the cursor is the Screen's own. Replies for the remote (cursor report,
// identify, the music acknowledgement) are collected as bytes; the emulator never writes the line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/program_state.h"

namespace core {
struct Settings;
}
namespace platform {
struct Cell;
}
namespace screen {
class Screen;
}

namespace terminal {

class Emulator {
public:
  static constexpr int kMaxText = 254;       // parameter characters kept; the 255th drops it all
  static constexpr int kMaxNumbers = 32;     // numbers parsed from the text; later ones are ignored
  static constexpr size_t kMaxReplies = 512; // reply bytes held until the terminal takes them

  // state: the Program's, read for the mode; without one the emulator is in terminal mode.
  Emulator(screen::Screen &screen, const core::Settings &settings,
           const core::ProgramState *state = nullptr);

  // Display one received byte (the terminal's incoming bytes, scripts).
  void put(uint8_t c);
  void feed(uint8_t c) { put(c); }
  void feed(const uint8_t *data, size_t n);
  void feed(std::string_view bytes) {
    feed(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
  }
  // The local echo of a typed byte: BackSpace as "\b \b", CR as CR LF when crlf (without the
  // incoming auto line feed adding a second line), anything else as if received.
  void echoLocal(uint8_t c, bool crlf);

  // Back to the start state (Alt-W, ESC c, start-up). The screen is left alone; the colours go
  // back to FG/BG. VT-100 mode and monitor mode are the terminal's and survive.
  void reset();

  // Bytes the remote asked for, in order, to be sent on the line; empties the store.
  std::string takeReplies();
  bool hasReplies() const { return !replies_.empty(); }

  // Puts the emulator's colours back on the Screen after someone else wrote in other colours
  // (the split screen's local typing).
  void restoreColours();

  // --- modes the terminal reads or switches ---
  bool vt100() const { return vt100_; }
  void setVt100(bool on) { vt100_ = on; }
  bool monitorMode() const { return monitor_; }
  void setMonitorMode(bool on) { monitor_ = on; }
  bool keypadApplication() const { return keypadApp_; }
  bool cursorKeysApplication() const { return cursorKeysApp_; }
  // VT-100 mode 20: a typed CR goes out as CR LF.
  bool newLineMode() const { return newLineMode_; }
  // Displayed characters also go to `print` (Ctrl-PrtSc, or the remote's ESC [ ? 5 i).
  bool printerEcho() const { return printerEcho_; }
  void setPrinterEcho(bool on) { printerEcho_ = on; }
  // Set when the remote asked for music (ESC { b) and "Play music from BBS?" (MM) allows it.
  bool musicRequested() const { return music_; }
  // PC colour (0-7) used for each ANSI colour 30-37.
  void setColourRemap(const std::array<uint8_t, 8> &remap) { remap_ = remap; }

  // --- state, for the terminal and for tests ---
  int regionTop() const { return regionTop_; }
  int regionBottom() const { return regionBottom_; }
  bool tabStop(int col) const { return col >= 1 && col <= 81 && tabs_[size_t(col)]; }
  bool originMode() const { return originMode_; }
  bool autoWrap() const { return autoWrap_; }
  bool insertMode() const { return insertMode_; }
  bool justWrapped() const { return justWrapped_; }
  bool formFeedClears() const { return formFeedClears_; }
  bool escapeActive() const { return state_ != State::Ground; }
  bool cursorVisible() const { return cursorVisible_; }

  // --- hooks (each may be left empty) ---
  std::function<void(uint8_t)> capture; // every displayed character (the capture buffer)
  std::function<void(uint8_t)> print;   // bytes for the printer (echo and screen prints)
  std::function<void()> bell;           // BEL: the terminal sounds it unless beeps are off

private:
  // Private: a sequence with a private marker ('<' to '?') after '[', read to its final byte.
  enum class State : uint8_t { Ground, Escape, Collect, Private };

  // The cursor and area for one feed() call, loaded from the Screen and stored back after.
  struct Area {
    int left, top, width, height; // the text window, absolute
  };

  void resetState();
  void begin();
  void end();
  void step(uint8_t c);
  void control(uint8_t c);
  void printable(uint8_t c);
  void writeCell(uint8_t glyph);
  void shown(uint8_t c); // to capture and, with echo, to the printer

  // sequences
  void startSequence();
  void collect(uint8_t c);
  bool collectNumber(uint8_t u); // a digit or separator into the numbers; false for others
  void collectPrivate(uint8_t c);
  void dispatchPrivate(uint8_t final);
  bool isFinal(uint8_t c) const;
  void dispatch(uint8_t final);
  void dispatchAnsi(uint8_t final);
  void dispatchVt100(uint8_t final);
  bool commonCsi(uint8_t final); // the actions both modes share; false when not one of them
  void cursorReport();
  void musicRequest();
  void printScreen();
  void abnormalEnd();
  int number(int i) const { return i < count_ ? numbers_[i] : 0; }
  int countArg(int i) const; // a movement count: 0 or missing is 1
  bool hasPrivate() const;
  void selectGraphicRendition();
  void setModes(bool on);
  void printerControl();
  void reply(std::string_view bytes);

  // cursor and screen edits (window-relative, 1-based)
  void moveTo(int col, int row); // clamped to the area (the region in origin mode)
  void lineFeed();
  void reverseIndex();
  void scrollRegionUp(int top, int bottom, int n);
  void scrollRegionDown(int top, int bottom, int n);
  void eraseCells(int row, int fromCol, int toCol);
  void eraseRows(int fromRow, int toRow);
  void eraseDisplay(int how);
  void eraseLine(int how);
  void insertLines(int n);
  void deleteLines(int n);
  void deleteChars(int n);
  void clearArea();
  int regionTopNow() const;
  int regionBottomNow() const;
  void applyColours();
  platform::Cell *rowCells(int row);

  screen::Screen &screen_;
  const core::Settings &settings_;

  // per-call cache
  Area area_{1, 1, 80, 24};
  int col_ = 1, row_ = 1;
  uint8_t attr_ = 0x07;
  int depth_ = 0;

  // the emulator state of the design
  State state_ = State::Ground;
  uint8_t intermediate_ = 0; // '[', '{', '(', ')' or 0
  char text_[kMaxText + 1] = {};
  int textLen_ = 0;
  int numbers_[kMaxNumbers] = {};
  int count_ = 0; // numbers started so far
  bool numbersFull_ = false;
  bool privateOdd_ = false; // the private sequence holds more than numbers: ignored
  std::array<bool, 82> tabs_{};
  int regionTop_ = 1, regionBottom_ = 24;
  bool originMode_ = false;
  bool autoWrap_ = true;
  bool insertMode_ = false;
  bool newLineMode_ = false;
  bool keypadApp_ = false;
  bool cursorKeysApp_ = false;
  bool g1Selected_ = false;
  bool g0LineDrawing_ = false, g1LineDrawing_ = false;
  bool formFeedClears_ = true;
  bool cursorVisible_ = true; // DECTCEM
  std::array<uint8_t, 8> remap_{0, 1, 2, 3, 4, 5, 6, 7};
  bool justWrapped_ = false;
  bool hasSaved_ = false;
  int savedCol_ = 1, savedRow_ = 1;

  // rendition
  int baseFg_ = 7, bg_ = 0;
  bool bold_ = false, blink_ = false;

  // modes of the terminal
  bool vt100_ = false;
  bool monitor_ = false;
  bool printerEcho_ = false;
  // The mode is read from the Program's state: in host mode a received CR always brings a line
  // feed, and the remote has no printer control.
  const core::ProgramState terminalState_;
  const core::ProgramState &program_;
  bool music_ = false;

  std::string replies_;
};

} // namespace terminal
