// Splitting typed-ahead answers. The separator is looked for from the second character on, so a
// line never starts with an empty answer; for "F ; D" the line keeps "F ;" and the stack "D".
#include "host/command_stack.h"

namespace host {

namespace {

size_t separatorIn(const std::string &s) {
  for (char sep : {';', ' ', ','}) {
    size_t at = s.find(sep, 1);
    if (at != std::string::npos)
      return at;
  }
  return std::string::npos;
}

bool isSeparator(char c) {
  return c == ';' || c == ' ' || c == ',';
}

} // namespace

std::string CommandStack::split(const std::string &typed) {
  std::string line = typed.substr(0, kMaxLine);
  const size_t at = separatorIn(line);
  if (at == std::string::npos)
    return line;
  size_t rest = at;
  while (rest < line.size() && isSeparator(line[rest]))
    ++rest;
  stack_ = line.substr(rest, kMaxStack);
  return line.substr(0, rest - 1);
}

bool CommandStack::take(std::string &answer, size_t maxLength) {
  if (stack_.empty())
    return false;
  const size_t at = separatorIn(stack_);
  answer = stack_.substr(0, at == std::string::npos ? std::string::npos : at).substr(0, maxLength);
  stack_ = at == std::string::npos ? std::string() : stack_.substr(at + 1);
  return true;
}

} // namespace host
