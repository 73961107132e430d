// The lexical side of the scenario language: lines and tokens, typed values
// (123, 123L, 1.5f, "text", L"text", now-5m), durations and clock times.
// Every parser throws ScenarioError with a message a person can act on; the
// runner adds the file and the line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "Host/HostValue.h"
#include "Host/VirtualClock.h"

class ScenarioError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Splits a line into tokens at blanks (space, tab). A double quote opens a
// quoted part that runs to the next double quote not escaped by a
// backslash; blanks inside it belong to the token. Throws for unterminated
// quotes.
std::vector<std::string> SplitTokens(const std::string& line);

// True when token is a quoted text ("..." or, with wide, L"...").
bool IsQuotedText(const std::string& token, bool wide);
// The text of a quoted token with \" and \\ resolved (UTF-8, as written).
// Throws when token is no single quoted text.
std::string UnquoteText(const std::string& token);

// A value as the scenario writes it: int, int64, float, 8-bit text
// (converted to the system code page), wide text (converted to UTF-16).
// Throws for anything else.
HostValue ParseValue(const std::string& token);
// True for now, now-DURATION and now+DURATION; offsetSeconds gets the signed
// offset. Throws for a bad duration after now.
bool ParseTimeOffset(const std::string& token, std::int64_t& offsetSeconds);
// A plain decimal int (what names the value in the message).
int ParseInt(const std::string& token, const char* what);
// A number followed by s, m, h or d, as seconds; at most 100 years.
std::int64_t ParseDuration(const std::string& token);
// YYYY-MM-DD and H:M:S.
LocalTime ParseClockTime(const std::string& date, const std::string& time);
// A text "as written": a quoted token's text, or the token itself; in the
// system code page.
std::string ParseWrittenText(const std::string& token);
// "*" matches any run of characters; everything else matches itself.
bool MatchesPattern(const std::string& pattern, const std::string& text);
// The index of the first of lines, from first on, that pattern matches;
// lines.size() when none does (or first lies beyond the end).
std::size_t FindMatchingLine(const std::string& pattern, const std::vector<std::string>& lines,
                             std::size_t first);
