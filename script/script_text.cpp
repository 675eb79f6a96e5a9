// Substitution, tokens, stored values and the computing variable operations.
#include "script/script_text.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "core/text.h"

namespace script {

namespace {

// Turns script lines into tokens and computes the values that variables hold. Stored values carry
// their quotes, so that substitute can drop one into a line and tokenize then takes it as a single
// token and strips the quotes again. evaluate therefore works on bare text and returns the stored
// form through storeText or storeNumber. The functions keep no state between calls, and
// out-of-range operands give a cut, clamped or unchanged value instead of an error.
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isSeparator(char c) {
  return c == ' ' || c == '\t' || c == ',';
}

using core::lower;
using core::upper;

// A missing argument reads as empty text. The empty string is static because a reference to it is
// returned.
const std::string &arg(const std::vector<std::string> &args, size_t i) {
  static const std::string empty;
  return i < args.size() ? args[i] : empty;
}

// Widths come from script text, so this bound is what keeps the STR buffer large enough and the
// PAD filling short.
int32_t clampWidth(int32_t k) {
  return std::clamp<int32_t>(k, -kWidthMax, kWidthMax);
}

} // namespace

std::string substitute(const std::string &line, const Variables &vars, const SystemValue &system,
                       const std::function<std::string(const std::string &)> &wrap) {
  std::string out;
  size_t i = 0;
  // The piece a "%" stands for goes in only while the line stays within kSubstitutedMax;
  // otherwise the "%" and its name are kept as they were.
  auto put = [&](const std::string &value, size_t consumed) {
    // The length tested is the text so far, the value and the unread rest. With "%1" opening a
    // 250-character line, a 10-character value would make 0 + 10 + 248 = 258, so "%1" stays as
    // typed.
    if (out.size() + value.size() + (line.size() - i - consumed) <= kSubstitutedMax)
      out += value;
    else
      out.append(line, i, consumed);
    i += consumed;
  };
  while (i < line.size()) {
    if (line[i] != '%' || i + 1 >= line.size()) {
      out += line[i++];
      continue;
    }
    char next = line[i + 1];
    if (next == '%') {
      out += '%';
      i += 2;
      continue;
    }
    if (isDigit(next)) {
      int n = next - '0';
      size_t len = 2;
      // A second digit counts only while the number names a variable: "%29" is variable 29, but
      // "%30" is variable 3 followed by "0".
      if (i + 2 < line.size() && isDigit(line[i + 2]) &&
          n * 10 + (line[i + 2] - '0') < kVariables) {
        n = n * 10 + (line[i + 2] - '0');
        len = 3;
      }
      // wrap receives the value with its stored quotes still on; system values below do not pass
      // through it.
      put(wrap ? wrap(vars[size_t(n)]) : vars[size_t(n)], len);
      continue;
    }
    bool done = false;
    if (system) {
      for (const char *name : kSystemNames) {
        size_t n = std::strlen(name);
        // Letter case is ignored and no word end is required, so "%timer" becomes the time
        // followed by "r".
        if (line.size() - i - 1 < n || upper(line.substr(i + 1, n)) != name)
          continue;
        if (std::optional<std::string> value = system(name)) {
          put(*value, n + 1);
          done = true;
        }
        // The first name that matches settles it; if system has no value for it, the "%" is kept
        // as ordinary text.
        break;
      }
    }
    if (!done)
      out += line[i++];
  }
  return out;
}

std::vector<std::string> tokenize(const std::string &line) {
  std::vector<std::string> tokens;
  size_t i = 0;
  while (tokens.size() < kTokensMax) {
    while (i < line.size() && isSeparator(line[i]))
      ++i;
    if (i >= line.size())
      break;
    std::string token;
    // Only a quote at the start of a token groups text; one inside a word is an ordinary
    // character. A pair of quotes with nothing between gives an empty token, which separators
    // alone cannot.
    if (line[i] == '"') {
      size_t end = line.find('"', i + 1);
      if (end == std::string::npos)
        end = line.size();
      token = line.substr(i + 1, end - i - 1);
      // With no closing quote this goes one past the line's end, which the bounds tests at the top
      // of the loop allow for.
      i = end + 1;
    } else {
      size_t start = i;
      while (i < line.size() && !isSeparator(line[i]))
        ++i;
      token = line.substr(start, i - start);
    }
    // The excess is dropped and does not become the next token.
    if (token.size() > kTokenMax)
      token.resize(kTokenMax);
    tokens.push_back(std::move(token));
  }
  return tokens;
}

std::string storeText(std::string text) {
  // Text already in quotes is kept whole up to 80 characters; a longer one loses its quotes, is
  // cut to 78 and quoted again, so the closing quote is never lost.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    if (text.size() <= kValueMax)
      return text;
    text = text.substr(1, text.size() - 2);
  }
  if (text.size() > kTextMax)
    text.resize(kTextMax);
  if (text.empty())
    return text;
  return '"' + text + '"';
}

std::string storeForeign(std::string text) {
  // Replacing comes first, so outer quotes change too and storeText adds a fresh pair: "hi" with
  // its quotes is stored as "'hi'".
  std::replace(text.begin(), text.end(), '"', '\'');
  return storeText(std::move(text));
}

std::string storeNumber(int32_t n) {
  char buf[16];
  // The six places include the sign, so -5 becomes -00005; they are a minimum, and longer numbers
  // are not cut.
  std::snprintf(buf, sizeof buf, "%06d", n);
  return storeText(buf);
}

std::string unquoted(const std::string &value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    return value.substr(1, value.size() - 2);
  return value;
}

int32_t toNumber(const std::string &text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+'))
    negative = text[i++] == '-';
  int64_t n = 0;
  while (i < text.size() && isDigit(text[i])) {
    n = n * 10 + (text[i++] - '0');
    // Held one above INT32_MAX, so that long digit strings cannot overflow while a minus sign can
    // still reach INT32_MIN.
    if (n > int64_t(INT32_MAX) + 1)
      n = int64_t(INT32_MAX) + 1;
  }
  if (negative)
    n = -n;
  return int32_t(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX));
}

int32_t minutesBetween(const std::string &t1, const std::string &t2) {
  auto minutes = [](const std::string &t) {
    size_t colon = t.find(':');
    int32_t h = toNumber(t.substr(0, colon));
    int32_t m = colon == std::string::npos ? 0 : toNumber(t.substr(colon + 1));
    return int64_t(h) * 60 + m;
  };
  int64_t d = minutes(t2) - minutes(t1);
  // From 23:50 to 00:10 is 10 - 1430 = -1420, and one day added makes 20 minutes.
  if (d < 0)
    d += 24 * 60;
  return int32_t(std::clamp<int64_t>(d, INT32_MIN, INT32_MAX));
}

// Operations are compared exactly, so op must arrive in upper case.
std::optional<std::string> evaluate(const std::string &op, const std::vector<std::string> &args) {
  const std::string &a = arg(args, 0), &b = arg(args, 1);
  if (op == "=")
    return storeText(a);
  if (op == "POS") {
    size_t at = a.find(b);
    // Positions count from 1, which leaves 0 to mean not found.
    return storeNumber(at == std::string::npos ? 0 : int32_t(at + 1));
  }
  if (op == "VAL")
    return storeNumber(toNumber(a));
  if (op == "STR") {
    char buf[32 + kWidthMax];
    // The width is the first argument and the number the second; a negative width aligns left, so
    // -5 and 42 give "42" and three blanks.
    std::snprintf(buf, sizeof buf, "%*d", int(clampWidth(toNumber(a))), toNumber(b));
    return storeText(buf);
  }
  if (op == "RIGHT") {
    int32_t k = toNumber(b);
    // A count below 0 or beyond the text returns the whole text; the sign is tested before the
    // cast to an unsigned size.
    if (k < 0 || k > int32_t(kValueMax) || size_t(k) > a.size())
      return storeText(a);
    return storeText(a.substr(a.size() - size_t(k)));
  }
  if (op == "COPY") {
    int32_t start = toNumber(b), k = toNumber(arg(args, 2));
    if (start < 1 || size_t(start) > a.size())
      return storeText(a);
    // "abcdef" from 3 for 2 gives "cd"; a count past the end takes the rest, a negative one
    // nothing.
    return storeText(a.substr(size_t(start - 1), size_t(std::max<int32_t>(k, 0))));
  }
  if (op == "ADD" || op == "SUB" || op == "MUL" || op == "DIV") {
    // In 64 bits no product overflows, and INT32_MIN / -1 is well defined before the result is
    // narrowed. Division by zero gives 0.
    int64_t x = toNumber(a), y = toNumber(b), r;
    if (op == "ADD")
      r = x + y;
    else if (op == "SUB")
      r = x - y;
    else if (op == "MUL")
      r = x * y;
    else
      r = y == 0 ? 0 : x / y;
    return storeNumber(int32_t(uint32_t(uint64_t(r)))); // 32-bit arithmetic wraps
  }
  if (op == "TRIM") {
    size_t from = a.find_first_not_of(' '), to = a.find_last_not_of(' ');
    return storeText(from == std::string::npos ? "" : a.substr(from, to - from + 1));
  }
  if (op == "CONCAT") {
    std::string joined;
    for (const std::string &s : args) {
      joined += s;
      if (joined.size() > kValueMax) {
        joined.resize(kValueMax);
        break;
      }
    }
    return storeText(joined);
  }
  if (op == "LEN")
    return storeNumber(int32_t(a.size()));
  if (op == "TDIFF")
    return storeNumber(minutesBetween(a, b));
  if (op == "UPPER")
    return storeText(upper(a));
  if (op == "LOWER")
    return storeText(lower(a));
  if (op == "PAD") {
    int32_t k = clampWidth(toNumber(b));
    char c = args.size() > 2 && !args[2].empty() ? args[2][0] : ' ';
    std::string s = a.substr(0, kTextMax);
    size_t want = size_t(k < 0 ? -k : k);
    if (s.size() < want) {
      std::string fill(want - s.size(), c);
      // A negative width fills on the left: "42" with -6 and "0" becomes "000042". Text longer
      // than the width is not cut to it.
      s = k < 0 ? fill + s : s + fill;
    }
    return storeText(s);
  }
  return std::nullopt;
}

std::optional<int> variableIndex(const std::string &token) {
  if (token.size() < 2 || (token[0] != 'V' && token[0] != 'v'))
    return std::nullopt;
  int64_t n = 0;
  for (size_t i = 1; i < token.size(); ++i) {
    if (!isDigit(token[i]))
      return std::nullopt;
    // The cap keeps long digit strings from overflowing and is still out of range, so they end as
    // variable 0 like "V30".
    n = std::min<int64_t>(n * 10 + (token[i] - '0'), 1000);
  }
  return n < kVariables ? int(n) : 0;
}

} // namespace script
