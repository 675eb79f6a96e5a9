// The headless console: a copy of the last frame and a key queue, both behind one mutex so that a
// test thread may type while the program's thread reads.
#include "platform/headless_console.h"

namespace platform {

// input_ only keeps a reference back to this object; its inputPending() goes through
// pendingKeys(), which takes mutex_, so it must not be called with that mutex held.
HeadlessConsole::HeadlessConsole() : input_(*this) {}

void HeadlessConsole::present(const CellGrid &grid, const CursorState &cursor) {
  std::lock_guard lock(mutex_);
  // Grid, cursor and count change under one lock, but grid() and cursor() lock separately, so a
  // present() between the two calls gives a reader halves of different frames.
  grid_ = grid;
  cursor_ = cursor;
  ++presents_;
}

std::optional<KeyCode> HeadlessConsole::readKey() {
  std::lock_guard lock(mutex_);
  // An empty queue returns at once instead of waiting for a key.
  if (keys_.empty())
    return std::nullopt;
  KeyCode k = keys_.front();
  keys_.pop_front();
  return k;
}

void HeadlessConsole::bell() {
  std::lock_guard lock(mutex_);
  ++bells_;
}

void HeadlessConsole::suspend() {
  std::lock_guard lock(mutex_);
  ++suspends_;
}

void HeadlessConsole::resume() {}

void HeadlessConsole::printPlain(const std::string &text) {
  std::lock_guard lock(mutex_);
  plainLines_.push_back(text);
}

CellGrid HeadlessConsole::grid() const {
  std::lock_guard lock(mutex_);
  return grid_;
}

CursorState HeadlessConsole::cursor() const {
  std::lock_guard lock(mutex_);
  return cursor_;
}

std::string HeadlessConsole::rowText(int row) const {
  std::lock_guard lock(mutex_);
  if (row < 1 || row > CellGrid::kRows)
    return {};
  // Reads grid_ directly, because calling grid() here would lock the non-recursive mutex twice.
  return grid_.rowText(row);
}

int HeadlessConsole::presentCount() const {
  std::lock_guard lock(mutex_);
  return presents_;
}

int HeadlessConsole::bellCount() const {
  std::lock_guard lock(mutex_);
  return bells_;
}

int HeadlessConsole::suspendCount() const {
  std::lock_guard lock(mutex_);
  return suspends_;
}

std::vector<std::string> HeadlessConsole::plainLines() const {
  std::lock_guard lock(mutex_);
  return plainLines_;
}

void HeadlessConsole::pushKey(KeyCode key) {
  std::lock_guard lock(mutex_);
  keys_.push_back(key);
}

void HeadlessConsole::pushBytes(std::string_view bytes) {
  std::lock_guard lock(mutex_);
  // One fixed time keeps the burst within the escape timeout. A trailing 01h survives flushAll(),
  // so "\x01" and then "d" in a later call still gives Alt-D (27, 20h).
  decoder_.feed(bytes, 0);
  decoder_.flushAll(); // the pause after the burst settles a trailing Esc
  while (auto k = decoder_.pop())
    keys_.push_back(*k);
}

void HeadlessConsole::pushText(std::string_view text) {
  std::lock_guard lock(mutex_);
  // Bypasses the decoder: "\x1b[A" becomes three plain keys here, not Up.
  for (char c : text)
    keys_.push_back(KeyCode::plain(c == '\n' ? 13 : uint8_t(c)));
}

size_t HeadlessConsole::pendingKeys() const {
  std::lock_guard lock(mutex_);
  return keys_.size();
}

} // namespace platform
