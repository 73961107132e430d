// Number conversions, splitting and joining of parameter texts.
#include "Utility/Text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Utility/VarList.h"

namespace {

// Reads each element through GetString in index order, so a whole split result can be compared
// with a plain vector in one expectation.
std::vector<std::string> Pieces(const IVarList& list) {
  std::vector<std::string> pieces;
  for (std::size_t i = 0; i < list.GetCount(); ++i) pieces.emplace_back(list.GetString(i));
  return pieces;
}

// Each text goes through both the C-string and the std::string overload, and they must agree. The
// table fixes these rules: leading whitespace is skipped, then one optional sign, then digits up
// to the first non-digit, and no digit gives 0. Values past the int range clamp instead of
// wrapping: "2147483648" is one above INT_MAX and still answers INT_MAX, and so do 38 nines.
// Leading zeros do not count toward overflow, so the long "-000…12" still reads -12.
TEST(TextTest, StringToIntReadsDecimalPrefixAndSaturates) {
  struct Case {
    const char* text;
    int expected;
  };
  const Case cases[] = {
      {" -42x", -42},
      {"x42", 0},
      {"12abc", 12},
      {"", 0},
      {"+7", 7},
      {"\t\n\v\f\r 9", 9},
      {"- 5", 0},
      {"--5", 0},
      {"007", 7},
      {"2147483647", INT_MAX},
      {"2147483648", INT_MAX},
      {"12345678901", INT_MAX},
      {"-2147483648", INT_MIN},
      {"-2147483649", INT_MIN},
      {"-12345678901", INT_MIN},
      {"99999999999999999999999999999999999999", INT_MAX},
      {"-00000000000000000000000000000000000012", -12},
      {"1 2", 1},
      {"\xE4\xB8\x80" "5", 0},
  };
  for (const Case& c : cases) {
    // Puts the text into every failure message, so the failing row of the table can be found.
    SCOPED_TRACE(std::string("text '") + c.text + "'");
    EXPECT_EQ(StringToInt(c.text), c.expected);
    EXPECT_EQ(StringToInt(std::string(c.text)), c.expected);
  }
  // A null pointer given to the C-string overload reads as 0 instead of being dereferenced.
  EXPECT_EQ(StringToInt(static_cast<const char*>(nullptr)), 0);
}

// ScanDecimalInt answers the pointer just past the last digit, or null when no digit follows the
// whitespace and sign. For example, "2011-11" stops at the '-' at offset 4 with 2011, and a caller
// can continue from there. "99999999999-" consumes all 11 digits while the value saturates to
// INT_MAX.
TEST(TextTest, ScanDecimalIntAnswersWhereTheNumberEnds) {
  struct Case {
    const char* text;
    int consumed;  // -1: no number
    int value;
  };
  const Case cases[] = {
      {"2011-11", 4, 2011},  {" -3:", 3, -3}, {"-", -1, 0},       {"", -1, 0},
      {" x", -1, 0},         {"+0", 2, 0},    {"99999999999-", 11, INT_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("text '") + c.text + "'");
    // Starts at a nonzero value, so the cases with no number prove that 0 is written and the
    // output is not left untouched.
    int value = 12345;
    const char* end = ScanDecimalInt(c.text, &value);
    if (c.consumed < 0) {
      EXPECT_EQ(end, nullptr);
    } else {
      EXPECT_EQ(end, c.text + c.consumed);
    }
    EXPECT_EQ(value, c.value);
  }
}

// Every case is checked on both overloads with exact float equality. This works because each
// expected value is the one rounding the function must produce. "16777217" is 2^24 + 1, which a
// float cannot hold, so it rounds to 16777216. "1e" and "1e+" show that an exponent without digits
// is left unread and the mantissa stands.
TEST(TextTest, StringToFloatReadsDecimalNumbersInDoubleThenRoundsToFloat) {
  const float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* text;
    float expected;
  };
  const Case cases[] = {
      {"1.5e2", 150.0f},
      {"", 0.0f},
      {"  -2.5", -2.5f},
      {"+.5", 0.5f},
      {"5.", 5.0f},
      {"1e", 1.0f},
      {"1e+", 1.0f},
      {"2E-1x", 0.2f},
      {"2.5x", 2.5f},
      {".", 0.0f},
      {"-", 0.0f},
      {"abc", 0.0f},
      // Only the decimal form is a number.
      {"inf", 0.0f},
      {"nan", 0.0f},
      {"0x10", 0.0f},
      // Read in double precision, then rounded once to float.
      {"0.1", static_cast<float>(0.1)},
      {"16777217", 16777216.0f},
      {"3.4028235e38", std::numeric_limits<float>::max()},
      // Beyond the float range: infinity of the sign; below it: zero.
      {"1e39", kInf},
      {"-1e39", -kInf},
      {"1e400", kInf},
      {"-1e400", -kInf},
      {"1e99999999999999999999", kInf},
      {"0.00000000000000000000001e-400", 0.0f},
      {"1e-50", 0.0f},
      {"00000000000000000000000000000000000000000000000001.25", 1.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("text '") + c.text + "'");
    EXPECT_EQ(StringToFloat(c.text), c.expected);
    EXPECT_EQ(StringToFloat(std::string(c.text)), c.expected);
  }
  EXPECT_EQ(StringToFloat(static_cast<const char*>(nullptr)), 0.0f);
  // Negative zero compares equal to +0, so only signbit can show that the sign of "-0" was kept.
  EXPECT_TRUE(std::signbit(StringToFloat("-0")));
}

// Checks the narrow and the wide form together. The wide expectation is built by widening each
// ASCII character of the narrow one. INT_MIN is included because its magnitude does not fit in an
// int.
TEST(TextTest, IntToStringWritesPlainDecimal) {
  struct Case {
    int value;
    const char* expected;
  };
  const Case cases[] = {
      {-7, "-7"}, {0, "0"}, {5001, "5001"}, {INT_MAX, "2147483647"}, {INT_MIN, "-2147483648"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(IntToString(c.value), c.expected);
    const std::string expected = c.expected;
    EXPECT_EQ(IntToWideString(c.value), WideString(expected.begin(), expected.end()));
  }
}

// Each pair is checked in both orders, so the comparison must be symmetric. "[" and "{", and "@"
// and "`", differ by 0x20 just as case pairs of letters do, and they must stay unequal. The two
// high bytes differ by 0x20 in the same way and must also stay unequal, so folding applies only to
// A–Z and a–z.
TEST(TextTest, EqualsIgnoreAsciiCaseFoldsOnlyAsciiLetters) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {"Mul", "mUL", true},      {"Mul", "Mu", false},     {"", "", true},
      {"ActiveTime", "activetime", true},
      {"\xC0", "\xE0", false},   {"[", "{", false},        {"@", "`", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(EqualsIgnoreAsciiCase(c.a, c.b), c.equal);
    EXPECT_EQ(EqualsIgnoreAsciiCase(c.b, c.a), c.equal);
  }
}

// The separators are a set of single characters, and any one of them splits. A run of separators,
// or separators at either end, yields no empty piece. An empty text still yields one empty piece,
// while a text made only of separators yields none. A limit of 0 means no limit. Leading
// separators do not count toward the limit: "#a#b#c" with limit 1 stays one piece. Trailing
// separators stay in the rest piece once the limit is reached ("a#b##" gives "b##"). They are
// dropped when the limit is not reached ("a#b#" with limit 2).
TEST(TextTest, SplitStringDropsEmptyPiecesAndHonoursTheLimit) {
  struct Case {
    std::string text;
    std::string separators;
    unsigned limit;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"ActiveTime,30", ",", 0, {"ActiveTime", "30"}},
      {"ActiveTime,30", "#", 0, {"ActiveTime,30"}},
      {"", "#", 0, {""}},
      {"", "", 0, {""}},
      {"##", "#", 0, {}},
      {"a#b", "#", 0, {"a", "b"}},
      {"#a#b", "#", 0, {"a", "b"}},
      {"a##b", "#", 0, {"a", "b"}},
      {"a#b#", "#", 0, {"a", "b"}},
      {"a#b", "", 0, {"a#b"}},
      {"a,b;c|d", ",;", 0, {"a", "b", "c|d"}},
      {"ActiveTime,10|5001#ActiveTime,30|5002",
       "#",
       0,
       {"ActiveTime,10|5001", "ActiveTime,30|5002"}},
      // With a limit, the piece after the Lth separator run keeps the rest.
      {"a#b#c#d", "#", 1, {"a", "b#c#d"}},
      {"a#b#c#d", "#", 2, {"a", "b", "c#d"}},
      {"a#b#c#d", "#", 3, {"a", "b", "c", "d"}},
      {"a#b#c#d", "#", 9, {"a", "b", "c", "d"}},
      {"#a#b#c", "#", 1, {"a#b#c"}},
      {"a##b##c", "#", 1, {"a", "b##c"}},
      {"a#b##", "#", 1, {"a", "b##"}},
      {"a#b", "#", 1, {"a", "b"}},
      {"a#b#", "#", 2, {"a", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text '" + c.text + "' separators '" + c.separators + "' limit " +
                 std::to_string(c.limit));
    CVarList out;
    SplitString(out, c.text, c.separators, c.limit);
    EXPECT_EQ(Pieces(out), c.expected);
    // Every piece must be stored as a string element, even one that looks numeric such as "30".
    for (std::size_t i = 0; i < out.GetCount(); ++i) EXPECT_EQ(out.GetType(i), VarTypeString);
  }
}

// The int 7 already in the list stays at index 0, and it reads as "" through GetString. That is
// why the expected pieces begin with an empty string.
TEST(TextTest, SplitStringAppendsWithoutClearing) {
  CVarList out;
  out.AddInt(7);
  SplitString(out, "x;y", ";", 0);
  ASSERT_EQ(out.GetCount(), 3u);
  EXPECT_EQ(out.GetInt(0), 7);
  EXPECT_EQ(Pieces(out), (std::vector<std::string>{"", "x", "y"}));
  // A piece beyond the last reads as "" and so as the number 0.
  EXPECT_EQ(StringToInt(out.GetString(9)), 0);
}

// A comma goes between the five fields and a semicolon after the last one, and each field is
// copied verbatim. In the third case the fields "a,b" and ";" appear unchanged among the added
// separators.
TEST(TextTest, JoinWideFieldsConcatenatesWithoutEscaping) {
  EXPECT_EQ(JoinWideFields(u"", u"", u"", u"", u""), u",,,,;");
  EXPECT_EQ(JoinWideFields(u"5001", u"2", u"0", u"", u"x"), u"5001,2,0,,x;");
  EXPECT_EQ(JoinWideFields(u"a,b", u";", u"\u4E2D", u"d", u"e"), u"a,b,;,\u4E2D,d,e;");
}

}  // namespace
