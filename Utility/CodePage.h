// Conversions between 8-bit text in a code page and UTF-16 wide text. Code
// page 0 is the system code page (936, GBK, unless the host sets another, see
// Interface/HostSettings.h); 65001 is UTF-8; other numbers name the matching
// code page. Texts of fewer than 256 units allocate nothing but the result.
#pragma once

#include <string>

#include "Interface/WideText.h"

inline constexpr unsigned kSystemCodePage = 0;
inline constexpr unsigned kUtf8CodePage = 65001;

// The whole NUL-terminated text; empty when the conversion fails (invalid input).
WideString MultiByteToWideString(const char* text, unsigned codePage);
WideString MultiByteToWideString(const std::string& text, unsigned codePage);
// Characters the code page cannot hold become "?"; empty when the conversion
// fails (invalid UTF-16).
std::string WideToMultiByteString(const WideChar* text, unsigned codePage);
std::string WideToMultiByteString(const WideString& text, unsigned codePage);
