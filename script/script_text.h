// The text side of the script language: variable substitution (one pass, so that nothing a
// value brings in is looked at again), splitting a line into tokens, how values are stored (in
// double quotes, so that a substituted value stays one token; numbers as six zero-filled
// digits) and the variable operations that compute a value from their arguments.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace script {

inline constexpr size_t kLineMax = 382;        // characters of a script line
inline constexpr size_t kSubstitutedMax = 255; // a substitution that would pass this is skipped
inline constexpr size_t kTokensMax = 20;
inline constexpr size_t kTokenMax = 94;
inline constexpr int kVariables = 30;
inline constexpr size_t kValueMax = 80; // a stored value with its quotes
inline constexpr size_t kTextMax = 78;  // the text inside the quotes
inline constexpr int kWidthMax = 78;    // widths and counts taken from script text

using Variables = std::array<std::string, kVariables>;
// The value of a system name ("BAUD", "TIME", ...), or nullopt when the name is not one.
using SystemValue = std::function<std::optional<std::string>(const std::string &name)>;

// The system names substitution knows, longest first where one begins another.
inline constexpr const char *kSystemNames[] = {"BAUD", "TIME", "DATE", "COM",
                                               "DCD",  "FAIL", "NAME"};

// "%n" (n 0 to 29, one or two digits) becomes variable n, "%%" a "%", "%NAME" and the other
// system names their value; any other "%" stays. What is put in is never scanned again. wrap,
// when given, turns each variable's value before it goes in (quoting it for a shell).
std::string substitute(const std::string &line, const Variables &vars, const SystemValue &system,
                       const std::function<std::string(const std::string &)> &wrap = {});

// At most kTokensMax tokens of at most kTokenMax characters; blank, tab and comma separate; a
// token that starts with a double quote runs to the next one (quotes removed).
std::vector<std::string> tokenize(const std::string &line);

// A value as a variable holds it: cut to kTextMax, in quotes unless empty or quoted already.
std::string storeText(std::string text);
// A value read from the keyboard or the remote: as storeText, with a double quote inside it
// turned into a single one, so that it can never end its token early.
std::string storeForeign(std::string text);
// A number: "%06d" in quotes.
std::string storeNumber(int32_t n);
// The text a stored value stands for (its quotes removed).
std::string unquoted(const std::string &value);

// A number from text as atoi reads it (leading blanks, a sign, digits), held to 32 bits.
int32_t toNumber(const std::string &text);
// Minutes from t1 to t2 ("hh:mm"); a t2 earlier than t1 is on the next day.
int32_t minutesBetween(const std::string &t1, const std::string &t2);

// The operations of "Vn op args..." that only compute (all but READLN and GETLN): the value to
// store, or nullopt when op is not one of them.
std::optional<std::string> evaluate(const std::string &op, const std::vector<std::string> &args);

// The variable a token such as "V7" names: 0 to 29, anything else counts as 0. nullopt when
// the token is not a V followed by digits.
std::optional<int> variableIndex(const std::string &token);

} // namespace script
