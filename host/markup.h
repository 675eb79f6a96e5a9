// The markup of the host's messages to callers: "[" and "]" switch to the highlight and back,
// "$" and "&" choose the second or the first colour set, "}" blinks, "%" prints the next
// character as it stands, "^" hides the next character from ANSI callers (and shows it to the
// others), and "~" ends the markup: the rest goes out raw. ANSI callers get colour sequences
// that carry only what changed; callers without ANSI get the plain text.
#pragma once

#include <string>

namespace host {

// Where marked-up text goes: the caller's line and the local screen at once. Returns the
// caller status of the write (0 to go on).
class CallerOutput {
public:
  virtual ~CallerOutput() = default;
  virtual int write(const std::string &text) = 0;
};

struct ColourPair {
  int fg = 7, bg = 0; // PC colour numbers 0-15
};
struct ColourSet {
  ColourPair normal, highlight;
};

// Text that goes into marked-up text as it stands (a name, a path): every markup character gets
// a "%" before it.
std::string literal(const std::string &text);

class Markup {
public:
  static constexpr int kBlink = 128;

  // Set 1 (option lo-lite and hi-lite colours) and set 2 (window colours and the phone
  // directory's hi-lite), from the settings.
  Markup(CallerOutput &out, ColourSet set1, ColourSet set2) : out_(out), sets_{set1, set2} {}

  // The colour sequence for fg on bg (fg kBlink: blink on), for ANSI callers only.
  int setColour(bool ansi, int fg, int bg);
  // Marked-up text; the colour memos start unknown for each text.
  int print(bool ansi, const std::string &text);

private:
  enum class Intensity { Unknown, Normal, Bold };
  int send(bool ansi, const ColourPair &c) { return setColour(ansi, c.fg, c.bg); }

  CallerOutput &out_;
  ColourSet sets_[2];
  Intensity intensity_ = Intensity::Unknown;
  int background_ = -1; // unknown
};

} // namespace host
