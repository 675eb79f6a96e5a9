// The cleaner is a small state machine over one line: plain text, ESC seen, or inside a control
// sequence. A sequence is kept only when it ends in "m" with digits and ";" alone in between and
// is short; a longer one is dropped whole, like any other.
#include "host/message_text.h"

namespace host {

namespace {

constexpr char kEsc = 0x1b;
constexpr char kTab = 0x09;
constexpr char kDel = 0x7f;
constexpr size_t kMaxColour = 24; // ESC "[" and parameters: "1;33;44" needs 9

bool isControl(unsigned char c) {
  return c < 0x20 || c == static_cast<unsigned char>(kDel);
}

} // namespace

std::string cleanMessageLine(const std::string &line) {
  enum class State { Text, Escape, Sequence, Skip };
  std::string out;
  out.reserve(line.size());
  State state = State::Text;
  std::string sequence; // ESC "[" and what followed, while it may still be a colour
  for (const char ch : line) {
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (state) {
    case State::Text:
      if (ch == kEsc)
        state = State::Escape;
      else if (!isControl(c) || ch == kTab)
        out += ch;
      break;
    case State::Escape:
      if (ch == '[') {
        sequence = "\x1b[";
        state = State::Sequence;
      } else if (ch == kEsc) {
        state = State::Escape;
      } else {
        // A two-character escape (ESC c resets the terminal, ESC D scrolls): dropped. An
        // intermediate byte (ESC "(" 0) takes one more character with it.
        state = (c >= 0x20 && c <= 0x2f) ? State::Skip : State::Text;
      }
      break;
    case State::Sequence:
      if (ch == 'm') {
        if (sequence.size() < kMaxColour)
          out += sequence + 'm';
        state = State::Text;
      } else if ((ch >= '0' && ch <= '9') || ch == ';') {
        if (sequence.size() <= kMaxColour)
          sequence += ch;
      } else if (c >= 0x20 && c <= 0x3f) {
        sequence.assign(kMaxColour, ' '); // another sequence's parameters: never kept
      } else if (c >= 0x40 && c <= 0x7e) {
        state = State::Text; // another sequence's final byte: the whole sequence goes
      } else if (ch == kEsc) {
        state = State::Escape;
      } else {
        state = State::Text; // a broken sequence: it and the byte go
      }
      break;
    case State::Skip:
      state = State::Text;
      break;
    }
  }
  return out;
}

} // namespace host
