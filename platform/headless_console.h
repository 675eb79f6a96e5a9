// A console without a terminal: present() keeps a copy of the cells and the cursor where tests
// (and nobody, in unattended host mode) can read them, and keys come from a queue that tests
// fill. Safe to fill from another thread than the one that reads.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/key_decoder.h"

namespace platform {

class HeadlessConsole : public Console {
public:
  HeadlessConsole();

  void present(const CellGrid &grid, const CursorState &cursor) override;
  std::optional<KeyCode> readKey() override;
  Waitable &input() override { return input_; }
  void bell() override;
  void suspend() override;
  void resume() override;
  void printPlain(const std::string &text) override;

  // What the last present() showed.
  CellGrid grid() const;
  CursorState cursor() const;
  // One row (1-based) of the last present() as code page 437 bytes.
  std::string rowText(int row) const;
  int presentCount() const;
  int bellCount() const;
  int suspendCount() const;
  // The lines given to printPlain(), in order.
  std::vector<std::string> plainLines() const;

  // Queue one key.
  void pushKey(KeyCode key);
  // Queue the keys a terminal's bytes decode to, as if typed in one burst and then a pause:
  // "\x1b[A" is Up, "\x1b" alone is Esc, "\x1bx" is Alt-X.
  void pushBytes(std::string_view bytes);
  // Queue each code page 437 character of `text` as a plain key; '\n' is typed as Enter (13).
  void pushText(std::string_view text);
  size_t pendingKeys() const;

private:
  class Input : public Waitable {
  public:
    explicit Input(HeadlessConsole &owner) : owner_(owner) {}
    bool inputPending() const override { return owner_.pendingKeys() > 0; }

  private:
    HeadlessConsole &owner_;
  };

  mutable std::mutex mutex_;
  CellGrid grid_;
  CursorState cursor_;
  int presents_ = 0;
  int bells_ = 0;
  int suspends_ = 0;
  std::vector<std::string> plainLines_;
  std::deque<KeyCode> keys_;
  KeyDecoder decoder_;
  Input input_;
};

} // namespace platform
