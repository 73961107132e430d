// Conversions between 8-bit text in a code page and UTF-16 wide text. Code
// page 0 is the system code page (936, GBK, unless the host sets another, see
// Interface/HostSettings.h); 65001 is UTF-8; other numbers name the matching
// code page (1252 is "CP1252"; 54936 GB18030, 20127 ASCII, 28591.. ISO-8859).
// Texts of fewer than 256 units allocate nothing but the result; longer ones
// are measured and converted into a result of exactly that size. Results are
// never cut short. An unknown code page gives the empty result.
//
// Nothing is lost for one bad piece: each invalid or incomplete byte
// sequence becomes U+FFFD in wide output, and each lone surrogate "?" in
// 8-bit output; the rest of the text is kept. Code page 936 is the
// platform's: besides GBK it holds the user-defined areas and the other
// codes it maps to the Private Use Area (A140 is U+E4C6, AAA1 U+E000), and
// the byte 0xFF (U+F8F5), both ways.
#pragma once

#include <string>

#include "Interface/WideText.h"

inline constexpr unsigned kSystemCodePage = 0;
inline constexpr unsigned kUtf8CodePage = 65001;

// The whole NUL-terminated text (a string up to its first NUL); empty when
// text is null.
WideString MultiByteToWideString(const char* text, unsigned codePage);
WideString MultiByteToWideString(const std::string& text, unsigned codePage);
// Characters the code page cannot hold become "?" (one for a surrogate
// pair); empty when text is null.
std::string WideToMultiByteString(const WideChar* text, unsigned codePage);
std::string WideToMultiByteString(const WideString& text, unsigned codePage);

// The same conversions, telling whether the text held an invalid or
// incomplete sequence (a lone surrogate) that was replaced: for readers
// that must tell a text from its replacement, such as the reference host
// showing the bytes it was given. replacedInvalid may be null.
WideString MultiByteToWideString(const char* text, unsigned codePage, bool* replacedInvalid);
std::string WideToMultiByteString(const WideChar* text, unsigned codePage, bool* replacedInvalid);

// A UTF-8 text (a scenario's, a designer's) as UTF-16; false when it is no
// UTF-8 (wide then holds it with U+FFFD for each bad sequence).
bool Utf8ToWide(const std::string& utf8, WideString& wide);
// A UTF-8 text in the system code page; false when it is no UTF-8 or the
// code page is unknown.
bool Utf8ToCodePage(const std::string& utf8, std::string& codePageText);
