// How the library's number conversions take a text, told in words for the
// designer tools: whether there is a number at all, what it reads as, and
// what the conversion leaves unread ("10 ; note" reads as 10).
//
//   NumberReading reading = ReadIntText("12abc");
//   // reading.hasNumber, reading.value 12, reading.rest "abc"
#pragma once

#include <string>

struct NumberReading {
  bool hasNumber = false;  // false: the conversion answers 0
  int value = 0;           // the int the library reads (saturated at the limits)
  bool saturated = false;  // the digits lie beyond the 32-bit range
  std::string rest;        // what follows the number, unread
};

// The text as StringToInt reads it.
NumberReading ReadIntText(const std::string& text);

// Whether StringToFloat finds a number in text, the float it reads (0.0
// without one) and what follows it (the whole text without one).
bool ReadsAsFloat(const std::string& text, float* value, std::string* rest);

// A phrase for a text that is not plainly one number, such as
// "\"abc\" is not a number: it reads as 0" or "\"10 ; note\" reads as 10 (the
// rest is ignored)"; "" for a text that is just a number.
std::string DescribeIntText(const std::string& text);
std::string DescribeFloatText(const std::string& text);

// A count with its noun: "1 prize", "3 prizes".
std::string Plural(long long count, const char* one, const char* many);

// A single-precision value in the fewest significant digits that read back
// as the same float ("0.3", "0.99999994").
std::string FormatNumber(float value);

// A text of the system code page (a file's or a module's text) as the tools
// print it: in double quotes, as UTF-8, quotes and backslashes escaped, bytes
// that are no text of the code page as \xNN.
std::string Quoted(const std::string& text);
// The same without the quotes, for names in brackets ("[10]").
std::string DisplayText(const std::string& text);
