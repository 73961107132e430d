/*
 * Turns scenario lines into tokens, and tokens into typed host values, ints, durations, time
 * offsets, clock times and code-page text, throwing ScenarioError with a readable message for
 * anything malformed. SplitTokens keeps quotes and backslash escapes inside each token.
 * UnquoteText resolves them later, and ParseValue and ParseWrittenText then convert the UTF-8
 * result to wide or code-page text. Numbers are checked character by character before from_chars
 * or strtod reads them, so only the exact written forms pass. MatchesPattern and FindMatchingLine
 * search lines with "*" wildcards.
 */
#include "Host/ScenarioScript.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "Host/EffectLog.h"
#include "Utility/CodePage.h"

namespace {

// The cap ParseDuration applies: 100 years of 366 days each, or 3162240000 seconds.
constexpr std::int64_t kLongestDurationSeconds = 100LL * 366 * 86400;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// An empty range counts as not digits, so callers also reject empty fields.
bool IsDigits(const std::string& text, std::size_t begin, std::size_t end) {
  if (begin >= end) return false;
  for (std::size_t i = begin; i < end; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// An optionally signed decimal integer filling text[begin, end) exactly.
bool ParseInteger(const std::string& text, std::size_t begin, std::size_t end,
                  std::int64_t& value) {
  // The sign is skipped only for the digit check, and from_chars, starting at begin, reads the '-'
  // itself. A '+', a lone "-" or a blank fails. A value beyond int64 makes from_chars report an
  // error, so the answer is false.
  const std::size_t digits = begin < end && text[begin] == '-' ? begin + 1 : begin;
  if (!IsDigits(text, digits, end)) return false;
  const auto result = std::from_chars(text.data() + begin, text.data() + end, value);
  return result.ec == std::errc() && result.ptr == text.data() + end;
}

// -?(digits[.digits]|.digits)([eE][-+]?digits)? filling text exactly.
bool IsDecimalNumber(const std::string& text) {
  // Runs before strtod, which would also accept forms such as "inf", "nan" or hexadecimal. "5."
  // and ".5" pass, "." does not.
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') ++i;
  const std::size_t wholeStart = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  bool digits = i > wholeStart;
  if (i < text.size() && text[i] == '.') {
    ++i;
    const std::size_t fractionStart = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    digits = digits || i > fractionStart;
  }
  if (!digits) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    // The exponent needs digits that run to the end, so "1e" and "1e5x" fail.
    if (!IsDigits(text, i, text.size())) return false;
    return true;
  }
  return i == text.size();
}

std::string ToCodePage(const std::string& utf8) {
  std::string text;
  if (!Utf8ToCodePage(utf8, text)) throw ScenarioError("the text \"" + utf8 + "\" is no UTF-8");
  return text;
}

}  // namespace

std::vector<std::string> SplitTokens(const std::string& line) {
  std::vector<std::string> tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    // Carriage returns count as blanks, so a trailing "\r" never joins the last token.
    if (IsBlank(line[i])) {
      ++i;
      continue;
    }
    std::string token;
    bool quoted = false;
    while (i < line.size() && (quoted || !IsBlank(line[i]))) {
      const char c = line[i];
      if (c == '\0') throw ScenarioError("the line holds a NUL character");
      if (quoted && c == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
        token += line.substr(i, 2);
        i += 2;
        continue;
      }
      // The quote characters stay in the token, and quoting may start mid-token: a"b c"d is one
      // token, quotes included.
      if (c == '"') quoted = !quoted;
      token += c;
      ++i;
    }
    if (quoted) throw ScenarioError("unterminated quotes in " + token);
    tokens.push_back(token);
  }
  return tokens;
}

bool IsQuotedText(const std::string& token, bool wide) {
  const std::size_t open = wide ? 1 : 0;
  if (wide && (token.empty() || token[0] != 'L')) return false;
  // The size check demands a separate closing quote, so a lone " or L" is not quoted text. Whether
  // that closing quote is escaped is left to UnquoteText.
  return token.size() >= open + 2 && token[open] == '"' && token.back() == '"';
}

std::string UnquoteText(const std::string& token) {
  const bool wide = !token.empty() && token[0] == 'L';
  if (!IsQuotedText(token, wide)) throw ScenarioError("expected a quoted text, not " + token);
  const std::size_t close = token.size() - 1;
  std::string text;
  // Starts after the opening quote (and the L). token[i + 1] stays in range because i stays below
  // close.
  std::size_t i = wide ? 2 : 1;
  while (i < close) {
    const char c = token[i];
    if (c == '\\' && (token[i + 1] == '"' || token[i + 1] == '\\')) {
      // A backslash before the closing quote escapes it: the text never ends.
      if (i + 1 == close) throw ScenarioError("unterminated quotes in " + token);
      text += token[i + 1];
      i += 2;
      continue;
    }
    // An unescaped quote inside, as in "a"b", means the token is not a single quoted text.
    if (c == '"') throw ScenarioError("stray quote in " + token);
    text += c;
    ++i;
  }
  return text;
}

// Forms are tried in a fixed order: L"..." before "...", then a plain int, then the L and f
// suffixes.
HostValue ParseValue(const std::string& token) {
  if (IsQuotedText(token, true)) {
    WideString wide;
    const std::string utf8 = UnquoteText(token);
    if (!Utf8ToWide(utf8, wide)) throw ScenarioError("the text \"" + utf8 + "\" is no UTF-8");
    return HostValue::Wide(wide);
  }
  if (IsQuotedText(token, false)) return HostValue::String(ToCodePage(UnquoteText(token)));
  std::int64_t integer = 0;
  if (ParseInteger(token, 0, token.size(), integer)) {
    // A plain integer must fit int: 3000000000 throws and suggests 3000000000L.
    if (integer < std::numeric_limits<int>::min() || integer > std::numeric_limits<int>::max()) {
      throw ScenarioError("the int " + token + " is out of range (write " + token +
                          "L for an int64)");
    }
    return HostValue::Int(static_cast<int>(integer));
  }
  // A lone "L" skips this branch and ends in the final error.
  if (token.size() > 1 && token.back() == 'L') {
    if (!ParseInteger(token, 0, token.size() - 1, integer)) {
      throw ScenarioError("bad int64 value " + token);
    }
    return HostValue::Int64(integer);
  }
  if (token.size() > 1 && token.back() == 'f') {
    const std::string number = token.substr(0, token.size() - 1);
    // For "1.5f" the number part is "1.5". "1e40f" passes this check but exceeds the float maximum
    // below and throws.
    if (!IsDecimalNumber(number)) throw ScenarioError("bad float value " + token);
    const double value = std::strtod(number.c_str(), nullptr);
    if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max()) {
      throw ScenarioError("the float " + token + " is out of range");
    }
    return HostValue::Float(static_cast<float>(value));
  }
  throw ScenarioError("bad value " + token +
                      " (values are 123, 123L, 1.5f, \"text\" or L\"text\")");
}

bool ParseTimeOffset(const std::string& token, std::int64_t& offsetSeconds) {
  // rfind at position 0 tests for the prefix "now". "nowhere" answers false and "now-5m" gives
  // -300, while "now+" throws from ParseDuration.
  if (token.rfind("now", 0) != 0) return false;
  if (token.size() == 3) {
    offsetSeconds = 0;
    return true;
  }
  const char sign = token[3];
  if (sign != '+' && sign != '-') return false;
  const std::int64_t duration = ParseDuration(token.substr(4));
  offsetSeconds = sign == '-' ? -duration : duration;
  return true;
}

int ParseInt(const std::string& token, const char* what) {
  std::int64_t value = 0;
  if (!ParseInteger(token, 0, token.size(), value)) {
    throw ScenarioError(std::string("bad ") + what + " " + token + " (expected an int)");
  }
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
    throw ScenarioError(std::string("the ") + what + " " + token + " is out of range");
  }
  return static_cast<int>(value);
}

std::int64_t ParseDuration(const std::string& token) {
  // The last character is the unit and everything before it must be digits. "90m" gives 5400,
  // while "-5m", "5" and "m" throw.
  if (token.size() < 2 || !IsDigits(token, 0, token.size() - 1)) {
    throw ScenarioError("bad duration " + token + " (expected a number and s, m, h or d)");
  }
  std::int64_t unit = 0;
  switch (token.back()) {
    case 's':
      unit = 1;
      break;
    case 'm':
      unit = 60;
      break;
    case 'h':
      unit = 3600;
      break;
    case 'd':
      unit = 86400;
      break;
    default:
      throw ScenarioError("bad duration " + token + " (expected a number and s, m, h or d)");
  }
  std::int64_t count = 0;
  const auto result = std::from_chars(token.data(), token.data() + token.size() - 1, count);
  // Comparing count with the cap divided by the unit keeps count * unit from overflowing. 36600d
  // equals the cap and passes, 36601d throws.
  if (result.ec != std::errc() || count > kLongestDurationSeconds / unit) {
    throw ScenarioError("the duration " + token + " is longer than 100 years");
  }
  return count * unit;
}

LocalTime ParseClockTime(const std::string& date, const std::string& time) {
  // Splits text into three fields of 1 to 4 digits. The first two end at the separator and the
  // third runs to the end, so "12:5:0" gives 12, 5 and 0, while "1:2:3:4" fails on "3:4".
  const auto fields = [](const std::string& text, char separator, int out[3]) {
    std::size_t begin = 0;
    for (int i = 0; i < 3; ++i) {
      const std::size_t end = i < 2 ? text.find(separator, begin) : text.size();
      if (end == std::string::npos || !IsDigits(text, begin, end) || end - begin > 4) return false;
      // Four digits always fit an int, so the from_chars result needs no check.
      std::from_chars(text.data() + begin, text.data() + end, out[i]);
      begin = end + 1;
    }
    return true;
  };
  int day[3] = {};
  int clock[3] = {};
  if (!fields(date, '-', day) || !fields(time, ':', clock)) {
    throw ScenarioError("bad clock time " + date + " " + time + " (expected YYYY-MM-DD H:M:S)");
  }
  LocalTime local;
  local.year = day[0];
  local.month = day[1];
  local.day = day[2];
  local.hour = clock[0];
  local.minute = clock[1];
  local.second = clock[2];
  return local;
}

std::string ParseWrittenText(const std::string& token) {
  if (IsQuotedText(token, false)) return ToCodePage(UnquoteText(token));
  // An unquoted token holding a quote anywhere throws instead of keeping the quote as text.
  if (token.find('"') != std::string::npos) throw ScenarioError("bad text " + token);
  return ToCodePage(token);
}

bool MatchesPattern(const std::string& pattern, const std::string& text) {
  // Greedy matching with one backtrack point: the last "*" seen.
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t star = std::string::npos;
  std::size_t starText = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      starText = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string::npos) {
      p = star + 1;
      t = ++starText;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Stars left at the end match empty text. An empty pattern matches only empty text.
  return p == pattern.size();
}

std::size_t FindMatchingLine(const std::string& pattern, const std::vector<std::string>& lines,
                             std::size_t first) {
  // A first at or past the end skips the loop and answers lines.size().
  for (std::size_t i = first; i < lines.size(); ++i) {
    if (MatchesPattern(pattern, lines[i])) return i;
  }
  return lines.size();
}
