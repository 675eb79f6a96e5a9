// The text helpers that are not inline.
#include "core/text.h"

#include <cstdio>

namespace core {

// Builds printf text in two passes: vformat measures the length, then prints.
std::string format(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string out = vformat(fmt, args);
  va_end(args);
  return out;
}

std::string vformat(const char *fmt, va_list args) {
  va_list copy;
  // Measuring uses up a va_list, so args is kept for printing.
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  if (n <= 0)
    return {};
  std::string out(size_t(n), '\0');
  // The extra byte is the string's own terminator.
  std::vsnprintf(out.data(), out.size() + 1, fmt, args);
  return out;
}

} // namespace core
