// Answers typed ahead on one line: "F;D" at the main prompt answers F and leaves D for the next
// prompt, which then is not shown. A line is split at its first ";" after the first character,
// else its first blank, else its first ","; the run of separators there is skipped and the rest
// (at most 74 characters) waits in the stack.
#pragma once

#include <string>

namespace host {

class CommandStack {
public:
  static constexpr size_t kMaxStack = 74;
  static constexpr size_t kMaxLine = 120;

  // Splits a typed line: returns what answers this prompt and keeps the rest.
  std::string split(const std::string &line);
  // The next stacked answer, cut to maxLength, with its separator taken off the stack; false
  // when nothing is stacked.
  bool take(std::string &answer, size_t maxLength);
  void clear() { stack_.clear(); }
  // Puts text back as the stacked answers (at most kMaxStack characters).
  void assign(const std::string &text) { stack_ = text.substr(0, kMaxStack); }
  bool empty() const { return stack_.empty(); }
  const std::string &text() const { return stack_; }

private:
  std::string stack_;
};

} // namespace host
