// The capture commands around the capture buffer: capture on and the exit dialog with its save
// (Alt-C, or a script's name), suspend (Alt-4), the review window with Locate (Alt-8), the
// screen dump to "$$SCREEN" (Alt-2), the spill of the oldest half when the buffer is full (with
// the remote held by XOFF when the disk is slow), and the status line's count.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "terminal/capture_buffer.h"

namespace core {
class Services;
struct Settings;
} // namespace core
namespace screen {
class Screen;
class StatusLine;
class Window;
class Keyboard;
} // namespace screen
namespace serial {
class SerialPort;
}

namespace terminal {

class Terminal;

struct CaptureParts {
  core::Services &services;
  core::Settings &settings;
  screen::Screen &screen;
  screen::Window &windows;
  screen::Keyboard &keyboard;
  screen::StatusLine &status;
  serial::SerialPort &port;
};

class Capture {
public:
  explicit Capture(const CaptureParts &parts);

  // Once the home directory is known: the buffer's spill file lives there. A fresh start sets
  // aside a spill file an earlier run left behind; a restart gives the state to go on with
  // (0 off, 1 on, 2 suspended) and the blocks captured before it, and continues its spill file.
  void begin(bool restarted, int restartState, long blocksCaptured = 0);
  // Alt-C, Alt-4, Alt-8, Alt-2 into the terminal's key table; the terminal's displayed and
  // echoed characters into the buffer.
  void bindKeys(Terminal &terminal);

  // Alt-C: capture on when off, otherwise the exit dialog.
  void command();
  // A script's capture command: "ON" starts capture (nothing when it is on already), "OFF"
  // runs the exit dialog, a name saves by appending without questions and ends capture.
  // False when a named save failed.
  bool scriptCommand(const std::string &argument);
  void toggleSuspend(); // Alt-4
  void review();        // Alt-8
  void screenDump();    // Alt-2
  // One character the online screen shows.
  void keep(uint8_t c);
  // Before a child program: everything in memory, the block being filled too, to the spill
  // file.
  void spillAll();
  // At shutdown: with text captured, offer to save it.
  void offerSave();

  // 0 off, 1 on, 2 suspended (the state code's letter 5).
  int stateCode() const;
  // The blocks captured since capture began, spilled ones included (the status line's count).
  long blocksCaptured() const { return buffer_ ? buffer_->blocksCaptured() : 0; }
  CaptureBuffer &buffer() { return *buffer_; }
  std::string saveName = "CAPTURE.QK";
  std::string searchText;

private:
  CaptureParts p_;
  std::unique_ptr<CaptureBuffer> buffer_;
  enum class SaveResult { Saved, Failed, Cancelled };

  CaptureBuffer &buf();
  void spill(size_t n, bool withTail);
  void exitDialog();
  SaveResult save(const std::string &name, bool askQuestions);
  void finish(); // every block freed, the spill file deleted, capture off
  void updateStatus();
};

} // namespace terminal
