// Substitution, tokens and the computing variable operations, as tables.
#include <gtest/gtest.h>

#include "script/script_text.h"

namespace {

using script::Variables;

struct SubstCase {
  const char *line;
  const char *expected;
};

class Substitution : public ::testing::TestWithParam<SubstCase> {};

TEST_P(Substitution, ReplacesInOnePass) {
  Variables v;
  v[1] = "\"John Smith\"";
  v[2] = "%1"; // a value that looks like a reference is not looked at again
  // Set beside v[1] so that a reader taking one digit would be caught: %12 would then give "John
  // Smith" followed by a 2.
  v[12] = "\"twelve\"";
  // 29 is the highest index that counts; %30 in the table therefore reads as %3, which is unset
  // and gives nothing, and the 0 stays as text.
  v[29] = "x";
  // Compares upper-case names only, so the %baud row passes just because substitute turns the name
  // into upper case before asking.
  auto system = [](const std::string &name) -> std::optional<std::string> {
    if (name == "BAUD")
      return "2400";
    if (name == "FAIL")
      return "1";
    if (name == "NAME")
      return "\"Board\"";
    // No answer leaves the reference in the line as written, percent sign included, as the %XYZ
    // and %TIME rows expect.
    return std::nullopt;
  };
  EXPECT_EQ(script::substitute(GetParam().line, v, system), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Substitution,
    ::testing::Values(SubstCase{"SENDLN %1", "SENDLN \"John Smith\""},
                      SubstCase{"WRITE %2", "WRITE %1"},
                      SubstCase{"%12%1", "\"twelve\"\"John Smith\""},
                      SubstCase{"%29 %30", "x 0"}, // 30 is no variable: the empty %3, then a 0
                      SubstCase{"100%% sure", "100% sure"}, SubstCase{"%%1", "%1"},
                      SubstCase{"at %BAUD %FAIL %NAME", "at 2400 1 \"Board\""},
                      SubstCase{"%baud", "2400"}, SubstCase{"%XYZ %", "%XYZ %"},
                      SubstCase{"%TIME", "%TIME"})); // a name the system does not answer

TEST(Substitution, SkipsAValueThatWouldPassTheLineLimit) {
  Variables v;
  // The first value brings the line to 6 + 200 + 1 = 207 characters and a second would bring it to
  // 407. The value that does not fit is not cut: its reference stays as the two characters %1,
  // which makes 209.
  v[1] = std::string(200, 'a');
  std::string line = "WRITE %1 %1";
  std::string out = script::substitute(line, v, nullptr);
  EXPECT_EQ(out, "WRITE " + v[1] + " %1");
  EXPECT_LE(out.size(), script::kSubstitutedMax);
}

TEST(Substitution, WrapTurnsEachVariableValue) {
  Variables v;
  v[0] = "\"a;b\"";
  // The value arrives with its stored quotes, hence the unquoted call. The % that comes from %% is
  // no variable value and must stay outside the brackets.
  auto wrap = [](const std::string &s) { return "<" + script::unquoted(s) + ">"; };
  EXPECT_EQ(script::substitute("run %0 %%", v, nullptr, wrap), "run <a;b> %");
}

struct TokenCase {
  const char *line;
  std::vector<std::string> tokens;
};

class Tokens : public ::testing::TestWithParam<TokenCase> {};

TEST_P(Tokens, Split) {
  EXPECT_EQ(script::tokenize(GetParam().line), GetParam().tokens);
}

// Spaces, tabs and commas separate, and a run of them yields no empty token. Only a quote that
// starts a token groups text: the pair "" is then an empty token, and a missing end quote takes
// the rest of the line. In a"b the quote is an ordinary character.
INSTANTIATE_TEST_SUITE_P(Table, Tokens,
                         ::testing::Values(TokenCase{"", {}}, TokenCase{"  \t, ", {}},
                                           TokenCase{"send a,b\tc", {"send", "a", "b", "c"}},
                                           TokenCase{"WAIT FOR \"Your name, please: \"",
                                                     {"WAIT", "FOR", "Your name, please: "}},
                                           TokenCase{"x \"\" y", {"x", "", "y"}},
                                           TokenCase{"x \"open to the end",
                                                     {"x", "open to the end"}},
                                           TokenCase{"a\"b c", {"a\"b", "c"}}));

TEST(Tokens, AtMostTwentyOfAtMost94Characters) {
  std::string line;
  // The numbers 0 to 29 and the long word make 31 words. The first twenty, 0 to 19, are kept and
  // the rest is dropped, not joined to the last token.
  for (int i = 0; i < 30; ++i)
    line += std::to_string(i) + " ";
  line += std::string(200, 'z');
  std::vector<std::string> t = script::tokenize(line);
  ASSERT_EQ(t.size(), script::kTokensMax);
  EXPECT_EQ(t.back(), "19");
  EXPECT_EQ(script::tokenize(std::string(200, 'q'))[0].size(), script::kTokenMax);
}

// The arguments are given without quotes, as tokenize would deliver them, while stored is the text
// with the quotes a variable keeps.
struct OpCase {
  const char *op;
  std::vector<std::string> args;
  std::string stored;
};

class Operations : public ::testing::TestWithParam<OpCase> {};

TEST_P(Operations, StoreTheirResult) {
  EXPECT_EQ(script::evaluate(GetParam().op, GetParam().args), GetParam().stored);
}

// Numbers are padded with zeros to six characters, the minus sign included, and longer ones keep
// their length. Text is held to 78 characters between the quotes. VAL stops at the largest 32-bit
// number, but MUL wraps: 4900000000 - 4294967296 = 605032704. Dividing by zero gives 0. A negative
// count for RIGHT or a start of 0 for COPY returns the whole text, and a negative width makes PAD
// fill on the left. TDIFF counts minutes, so 23:50 to 00:10 is -1420 + 1440 = 20.
INSTANTIATE_TEST_SUITE_P(
    Table, Operations,
    ::testing::Values(
        OpCase{"=", {"two words"}, "\"two words\""}, OpCase{"=", {""}, ""},
        OpCase{"=", {std::string(90, 'a')}, "\"" + std::string(78, 'a') + "\""},
        OpCase{"POS", {"hello", "ll"}, "\"000003\""}, OpCase{"POS", {"hello", "x"}, "\"000000\""},
        OpCase{"VAL", {" -42abc"}, "\"-00042\""}, OpCase{"VAL", {"99999999999"}, "\"2147483647\""},
        OpCase{"STR", {"5", "42"}, "\"   42\""},
        OpCase{"STR", {"100000", "1"}, "\"" + std::string(77, ' ') + "1\""},
        OpCase{"RIGHT", {"abcdef", "2"}, "\"ef\""}, OpCase{"RIGHT", {"abc", "9"}, "\"abc\""},
        OpCase{"RIGHT", {"abc", "-1"}, "\"abc\""}, OpCase{"COPY", {"abcdef", "2", "3"}, "\"bcd\""},
        OpCase{"COPY", {"abcdef", "0", "3"}, "\"abcdef\""},
        OpCase{"COPY", {"abcdef", "5", "9"}, "\"ef\""}, OpCase{"ADD", {"2", "3"}, "\"000005\""},
        OpCase{"SUB", {"2", "3"}, "\"-00001\""},
        OpCase{"MUL", {"70000", "70000"}, "\"605032704\""}, // 32 bits wrap
        OpCase{"DIV", {"7", "2"}, "\"000003\""}, OpCase{"DIV", {"7", "0"}, "\"000000\""},
        OpCase{"DIV", {"-2147483648", "-1"}, "\"-2147483648\""},
        OpCase{"TRIM", {"  in the middle  "}, "\"in the middle\""},
        OpCase{"CONCAT", {"a", "b c", "d"}, "\"ab cd\""}, OpCase{"LEN", {"four"}, "\"000004\""},
        OpCase{"TDIFF", {"10:30", "11:45"}, "\"000075\""},
        OpCase{"TDIFF", {"23:50", "00:10"}, "\"000020\""}, // across midnight
        OpCase{"UPPER", {"MiXed"}, "\"MIXED\""}, OpCase{"LOWER", {"MiXed"}, "\"mixed\""},
        OpCase{"PAD", {"ab", "5"}, "\"ab   \""}, OpCase{"PAD", {"ab", "-5", "*"}, "\"***ab\""},
        OpCase{"PAD", {"ab", "1000", "."}, "\"ab" + std::string(76, '.') + "\""}));

TEST(Operations, AnUnknownOperationIsNone) {
  // Having no result differs from the empty result of "=" with an empty argument, which is still a
  // value to store.
  EXPECT_FALSE(script::evaluate("FROB", {"a"}));
}

TEST(StoredValues, AQuotedValueTooLongIsCutInsideItsQuotes) {
  // The cut falls on the text and not on the whole string; otherwise the closing quote would be
  // lost and the value would run on into whatever follows it in a line.
  EXPECT_EQ(script::storeText("\"" + std::string(100, 'x') + "\""),
            "\"" + std::string(script::kTextMax, 'x') + "\"");
  EXPECT_EQ(script::storeText("\"ok\""), "\"ok\"");
}

TEST(StoredValues, ForeignQuotesCannotEndTheToken) {
  std::string v = script::storeForeign("say \"hi\" there");
  EXPECT_EQ(v, "\"say 'hi' there\"");
  // Two tokens, WRITE and the whole text: a double quote left inside would have ended the second
  // one early.
  EXPECT_EQ(script::tokenize("WRITE " + v).size(), 2u);
}

TEST(Variables, NamesOutsideTheRangeCountAsZero) {
  EXPECT_EQ(script::variableIndex("V7"), 7);
  EXPECT_EQ(script::variableIndex("v29"), 29);
  EXPECT_EQ(script::variableIndex("V30"), 0);
  // Far beyond 32 bits, so the digits must not overflow into an index that looks valid.
  EXPECT_EQ(script::variableIndex("V99999999999999"), 0);
  EXPECT_FALSE(script::variableIndex("VAL"));
  EXPECT_FALSE(script::variableIndex("V"));
}

} // namespace
