// Text and number helpers: decimal conversions that never fail, the
// parameter-string splitter and the letter-attachment joiner.
//
//   CVarList entries;
//   SplitString(entries, "ActiveTime,10|5001#ActiveTime,30|5002", "#", 0);
//   // entries: "ActiveTime,10|5001", "ActiveTime,30|5002"
#pragma once

#include <string>

#include "Interface/IVarList.h"
#include "Interface/WideText.h"

// Decimal integer: leading white space skipped, optional sign, digits up to
// the first other character; 0 without digits; saturates at the 32-bit limits.
int StringToInt(const char* text);
int StringToInt(const std::string& text);
// Decimal floating-point number (sign, digits, fraction, exponent) read in
// double precision and rounded to float; 0.0 without a number. A value
// beyond the float range rounds to an infinity of its sign.
float StringToFloat(const char* text);
float StringToFloat(const std::string& text);
// Plain "%d".
std::string IntToString(int value);
WideString IntToWideString(int value);

// Reads one decimal integer the way StringToInt does and answers the first
// character after it, or null when text holds no digit there (value is then
// 0). The scanner of "%d" fields without its undefined overflow: a value
// beyond the 32-bit range saturates.
const char* ScanDecimalInt(const char* text, int* value);
// Reads one decimal floating-point number the way StringToFloat does and
// answers the first character after it, or null when text holds no number
// there (value is then 0.0).
const char* ScanDecimalFloat(const char* text, float* value);

// True when a and b are equal once the ASCII letters A-Z are folded to a-z;
// other bytes compare exactly, whatever the locale.
bool EqualsIgnoreAsciiCase(const char* a, const char* b);

// a + "," + b + "," + c + "," + d + "," + e + ";" (no escaping).
WideString JoinWideFields(const WideString& a, const WideString& b, const WideString& c,
                          const WideString& d, const WideString& e);

// Appends to out (AddString) the maximal runs of text that contain none of
// the separator characters; no empty pieces, except that an empty text gives
// one empty piece. limit 0 means no limit; with a limit L, once L separator
// runs have been passed, the rest of the text from the current piece on is
// the last piece.
void SplitString(IVarList& out, const std::string& text, const std::string& separators,
                 unsigned limit);
