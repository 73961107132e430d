/*
 * Rereads texts with the library's decimal scanners to show what they keep and what they leave.
 * ReadIntText and ReadsAsFloat record the value read and the unread rest. The Describe functions
 * turn those into warning phrases. FormatNumber and Quoted render the values and texts that go
 * into those phrases.
 */
#include "Tools/NumberReading.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "Host/EffectLog.h"
#include "Utility/Text.h"

namespace {

// The white space the library's conversions skip (that of the C locale).
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A rest that is only white space is no rest.
std::string TrimmedRest(const char* rest) {
  std::string text(rest);
  std::size_t end = text.size();
  while (end > 0 && IsSpace(text[end - 1])) --end;
  text.resize(end);
  return text;
}

}  // namespace

NumberReading ReadIntText(const std::string& text) {
  NumberReading reading;
  const char* end = ScanDecimalInt(text.c_str(), &reading.value);
  // A null end means no number was found, so hasNumber stays false.
  if (end == nullptr) return reading;
  reading.hasNumber = true;
  reading.rest = TrimmedRest(end);
  // The scanner saturates; a value at a limit came from more digits than fit
  // unless the text spells the limit itself.
  if (reading.value == 2147483647 || reading.value == -2147483647 - 1) {
    std::string digits;
    for (const char* p = text.c_str(); p != end; ++p) {
      // Collects the digits that were scanned, without leading zeros or sign, so "-002147483648"
      // still counts as the limit spelled out. "99999999999" collects "99999999999", which differs
      // from "2147483647", so it is marked saturated.
      if (IsDigit(*p) && !(digits.empty() && *p == '0')) digits.push_back(*p);
    }
    reading.saturated = digits != (reading.value > 0 ? "2147483647" : "2147483648");
  }
  return reading;
}

bool ReadsAsFloat(const std::string& text, float* value, std::string* rest) {
  float read = 0.0f;
  const char* end = ScanDecimalFloat(text.c_str(), &read);
  if (value != nullptr) *value = read;
  // Without a number, the whole text counts as the rest, as the header promises.
  if (rest != nullptr) *rest = end != nullptr ? TrimmedRest(end) : text;
  return end != nullptr;
}

std::string DescribeIntText(const std::string& text) {
  const NumberReading reading = ReadIntText(text);
  if (!reading.hasNumber) return Quoted(text) + " is not a number: it reads as 0";
  if (reading.saturated) {
    return Quoted(text) + " lies beyond the 32-bit range: it reads as " +
           IntToString(reading.value);
  }
  if (!reading.rest.empty()) {
    return Quoted(text) + " reads as " + IntToString(reading.value) + " (" + Quoted(reading.rest) +
           " is ignored)";
  }
  return "";
}

std::string DescribeFloatText(const std::string& text) {
  float value = 0.0f;
  std::string rest;
  if (!ReadsAsFloat(text, &value, &rest)) return Quoted(text) + " is not a number: it reads as 0";
  if (!rest.empty()) {
    return Quoted(text) + " reads as " + FormatNumber(value) + " (" + Quoted(rest) +
           " is ignored)";
  }
  return "";
}

std::string Plural(long long count, const char* one, const char* many) {
  // Only exactly 1 takes the singular; 0 gives "0 prizes".
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string FormatNumber(float value) {
  char text[64];
  // Widens the precision until the text reads back as the same float. Nine significant digits
  // always round-trip a float, so the loop stops by then. For 0.3f, "%.1g" already gives "0.3".
  for (int precision = 1; precision <= 9; ++precision) {
    std::snprintf(text, sizeof text, "%.*g", precision, static_cast<double>(value));
    if (std::strtof(text, nullptr) == value) break;
  }
  return text;
}

std::string DisplayText(const std::string& text) {
  const std::string quoted = FormatText(text.c_str());
  // Drops the opening and closing quotes that FormatText puts around the text.
  return quoted.substr(1, quoted.size() - 2);
}

std::string Quoted(const std::string& text) { return FormatText(text.c_str()); }
