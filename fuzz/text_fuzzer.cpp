// The number, split and code-page helpers on arbitrary text. Numbers are
// checked against the C library's decimal readers, splits against the
// pieces the separator runs leave, and code-page conversions by round trip
// wherever the text is valid in the code page (and the long conversion path
// against the short one).
#include <fuzzer/FuzzedDataProvider.h>

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Utility/CodePage.h"
#include "Utility/Text.h"
#include "Utility/VarList.h"
#include "fuzz/FuzzCheck.h"

namespace {

std::uint32_t FloatBits(float value) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void CheckStringToInt(const std::string& text) {
  // strtoll reads the same decimal form; its 64-bit result saturated to 32 bits.
  errno = 0;
  char* end = nullptr;
  const long long wide = std::strtoll(text.c_str(), &end, 10);
  const int expected = wide > INT_MAX ? INT_MAX : wide < INT_MIN ? INT_MIN : static_cast<int>(wide);
  FUZZ_CHECK(StringToInt(text) == expected, "StringToInt");
  int value = -1;
  const char* after = ScanDecimalInt(text.c_str(), &value);
  FUZZ_CHECK(value == expected, "ScanDecimalInt value");
  FUZZ_CHECK(after == nullptr ? end == text.c_str() : after == end, "ScanDecimalInt end");
}

void CheckStringToFloat(const std::string& text) {
  // The decimal number at the start (sign, digits, fraction, exponent),
  // read by strtod: no hexadecimal, "inf" or "nan" forms.
  const char* p = text.c_str();
  while (IsSpace(*p)) ++p;
  const char* begin = p;
  if (*p == '+' || *p == '-') ++p;
  bool digits = false;
  while (IsDigit(*p)) digits = (++p, true);
  if (*p == '.') {
    ++p;
    while (IsDigit(*p)) digits = (++p, true);
  }
  const float read = StringToFloat(text);
  if (!digits) {
    FUZZ_CHECK(read == 0.0f && !std::signbit(read), "no number reads as 0.0");
    return;
  }
  if (*p == 'e' || *p == 'E') {
    const char* e = p + 1;
    if (*e == '+' || *e == '-') ++e;
    if (IsDigit(*e)) {
      while (IsDigit(*e)) ++e;
      p = e;
    }
  }
  const double value = std::strtod(std::string(begin, p).c_str(), nullptr);
  if (std::isinf(value)) {
    FUZZ_CHECK(std::isinf(read) && std::signbit(read) == std::signbit(value), "overflow");
  } else if (std::fabs(value) > FLT_MAX) {
    // Beyond the largest float, rounding gives it or infinity.
    FUZZ_CHECK((std::fabs(read) == FLT_MAX || std::isinf(read)) &&
                   std::signbit(read) == std::signbit(value),
               "beyond the float range");
  } else {
    const float expected = static_cast<float>(value);
    FUZZ_CHECK(FloatBits(read) == FloatBits(expected), "StringToFloat");
  }
}

void CheckIntText(int value) {
  const std::string text = IntToString(value);
  FUZZ_CHECK(text == std::to_string(value), "IntToString");
  FUZZ_CHECK(StringToInt(text) == value, "StringToInt of IntToString");
  FUZZ_CHECK(IntToWideString(value) == std::u16string(text.begin(), text.end()),
             "IntToWideString");
}

// The pieces as GetString gives them back: a piece ends at a NUL byte.
std::string AsStored(const std::string& piece) { return piece.substr(0, piece.find('\0')); }

void CheckSplit(const std::string& text, const std::string& separators, unsigned limit) {
  const auto isSeparator = [&](char c) { return separators.find(c) != std::string::npos; };
  // Without a limit: the maximal runs of non-separators, with their offsets.
  std::vector<std::string> runs;
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < text.size();) {
    if (isSeparator(text[i])) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < text.size() && !isSeparator(text[i])) ++i;
    runs.push_back(text.substr(start, i - start));
    starts.push_back(start);
  }
  std::vector<std::string> expected = runs;
  if (text.empty()) expected = {""};
  // With a limit L: piece j has j separator runs before it (one more when
  // the text starts with a separator); the piece that has L of them and is
  // followed by a separator takes the rest of the text.
  const std::size_t leading = !text.empty() && isSeparator(text[0]) ? 1 : 0;
  if (limit > 0 && limit >= leading && limit - leading < runs.size()) {
    const std::size_t cut = limit - leading;
    if (starts[cut] + runs[cut].size() < text.size()) {
      expected.resize(cut);
      expected.push_back(text.substr(starts[cut]));
    }
  }
  CVarList out;
  out.AddInt(7);  // the split appends; what was there stays
  SplitString(out, text, separators, limit);
  FUZZ_CHECK(out.GetCount() == expected.size() + 1 && out.GetInt(0) == 7, "piece count");
  for (std::size_t i = 0; i < expected.size(); ++i) {
    FUZZ_CHECK(out.GetString(i + 1) == AsStored(expected[i]), "piece");
  }
}

void CheckEqualsIgnoreCase(const std::string& a, const std::string& b) {
  const auto fold = [](std::string text) {
    text = text.substr(0, text.find('\0'));
    for (char& c : text) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
  };
  FUZZ_CHECK(EqualsIgnoreAsciiCase(a.c_str(), b.c_str()) == (fold(a) == fold(b)),
             "EqualsIgnoreAsciiCase");
}

constexpr unsigned kGb18030CodePage = 54936;
constexpr unsigned kCodePages[] = {kSystemCodePage, 936, kUtf8CodePage, kGb18030CodePage};

template <class Text>
Text Repeated(const Text& text, std::size_t atLeast) {
  Text repeated;
  while (repeated.size() < atLeast) repeated += text;
  return repeated;
}

// GB18030 as the C library converts it gives six characters two forms: the
// two-byte FE51, FE52, FE53, FE6C, FE76 and FE91 and the four-byte forms of
// these code points read as the same character, which is written in the
// two-byte form.
bool HasGb18030TwoFormCharacter(const WideString& wide) {
  constexpr char32_t kTwoForms[] = {0x20087, 0x20089, 0x200CC, 0x215D7, 0x2298F, 0x241FE};
  for (std::size_t i = 0; i + 1 < wide.size(); ++i) {
    const char32_t high = wide[i];
    const char32_t low = wide[i + 1];
    if (high < 0xD800 || high > 0xDBFF || low < 0xDC00 || low > 0xDFFF) continue;
    const char32_t codePoint = 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
    for (const char32_t twoForm : kTwoForms) {
      if (codePoint == twoForm) return true;
    }
  }
  return false;
}

// 8-bit text valid in the code page converts to wide text and back to the
// same characters: to the same bytes, unless a character has two forms. In
// text that is not valid, each bad piece became U+FFFD and the rest was kept.
void CheckFromCodePage(const std::string& bytes, unsigned codePage) {
  const std::string text = bytes.substr(0, bytes.find('\0'));
  bool replaced = false;
  const WideString wide = MultiByteToWideString(text.c_str(), codePage, &replaced);
  FUZZ_CHECK(wide.empty() == text.empty(), "a text converts to a text");
  if (replaced) {
    FUZZ_CHECK(wide.find(u'\uFFFD') != WideString::npos, "a replaced piece is U+FFFD");
    FUZZ_CHECK(wide.size() <= text.size(), "one unit at most per byte");
    return;
  }
  if (wide.empty()) return;
  const std::string back = WideToMultiByteString(wide, codePage);
  FUZZ_CHECK(MultiByteToWideString(back.c_str(), codePage) == wide,
             "code page -> wide -> code page -> wide");
  if (codePage != kGb18030CodePage || !HasGb18030TwoFormCharacter(wide)) {
    FUZZ_CHECK(back == text, "code page -> wide -> code page");
  }
  // The measured path for long texts gives what the short one gives.
  if (text.size() < 256) {
    const std::string longText = Repeated(text, 256);
    FUZZ_CHECK(MultiByteToWideString(longText, codePage) ==
                   Repeated(wide, wide.size() * (longText.size() / text.size())),
               "long path of MultiByteToWideString");
  }
}

// Wide text converts to the code page and back to itself, unless the code
// page lacks one of its characters or it holds a lone surrogate (which
// became "?").
void CheckToCodePage(const WideString& wide, unsigned codePage) {
  bool replaced = false;
  const std::string text = WideToMultiByteString(wide.c_str(), codePage, &replaced);
  FUZZ_CHECK(text.empty() == wide.empty(), "a text converts to a text");
  // A lone surrogate at either end could pair up in the repeated text.
  if (text.empty() || replaced) return;
  const auto questionMarks = [](const auto& t) {
    std::size_t n = 0;
    for (const auto c : t) n += c == '?' ? 1 : 0;
    return n;
  };
  if (questionMarks(text) == questionMarks(wide)) {
    FUZZ_CHECK(MultiByteToWideString(text, codePage) == wide, "wide -> code page -> wide");
  }
  if (wide.size() < 256) {
    const WideString longWide = Repeated(wide, 256);
    FUZZ_CHECK(WideToMultiByteString(longWide, codePage) ==
                   Repeated(text, text.size() * (longWide.size() / wide.size())),
               "long path of WideToMultiByteString");
  }
}

WideString WideFromBytes(const std::string& bytes) {
  WideString wide;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto unit = static_cast<WideChar>(static_cast<unsigned char>(bytes[i]) |
                                            (static_cast<unsigned char>(bytes[i + 1]) << 8));
    if (unit == 0) break;
    wide.push_back(unit);
  }
  return wide;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  switch (input.ConsumeIntegralInRange(0, 6)) {
    case 0: CheckStringToInt(input.ConsumeRemainingBytesAsString()); break;
    case 1: CheckStringToFloat(input.ConsumeRemainingBytesAsString()); break;
    case 2: CheckIntText(input.ConsumeIntegral<int>()); break;
    case 3: {
      const unsigned limit = input.ConsumeIntegralInRange(0, 3) == 0
                                 ? input.ConsumeIntegral<unsigned>()
                                 : input.ConsumeIntegralInRange(0u, 6u);
      const std::string separators = input.ConsumeRandomLengthString(4);
      CheckSplit(input.ConsumeRemainingBytesAsString(), separators, limit);
      break;
    }
    case 4: {
      const std::string a = input.ConsumeRandomLengthString(64);
      CheckEqualsIgnoreCase(a, input.ConsumeRemainingBytesAsString());
      break;
    }
    case 5: {
      const unsigned codePage = input.PickValueInArray(kCodePages);
      CheckFromCodePage(input.ConsumeRemainingBytesAsString(), codePage);
      break;
    }
    default: {
      const unsigned codePage = input.PickValueInArray(kCodePages);
      CheckToCodePage(WideFromBytes(input.ConsumeRemainingBytesAsString()), codePage);
      break;
    }
  }
  return 0;
}
