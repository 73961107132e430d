#include "Utility/Text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>

namespace {

// The white space of the C locale, whatever locale the host has set.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

const char* SkipSpace(const char* text) {
  while (IsSpace(*text)) ++text;
  return text;
}

// The separator characters of a split: one bit per byte value; a single
// separator is searched with memchr.
class SeparatorSet {
 public:
  explicit SeparatorSet(const std::string& separators)
      : single_(separators.size() == 1), first_(separators.empty() ? '\0' : separators[0]) {
    for (const char c : separators) {
      const auto byte = static_cast<unsigned char>(c);
      bits_[byte >> 6] |= std::uint64_t{1} << (byte & 63);
    }
  }

  bool Contains(char c) const {
    const auto byte = static_cast<unsigned char>(c);
    return ((bits_[byte >> 6] >> (byte & 63)) & 1u) != 0;
  }

  // The position of the first separator in data[pos, size), or size.
  std::size_t Find(const char* data, std::size_t pos, std::size_t size) const {
    if (single_) {
      const void* found = std::memchr(data + pos, first_, size - pos);
      return found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - data)
                              : size;
    }
    while (pos < size && !Contains(data[pos])) ++pos;
    return pos;
  }

 private:
  bool single_;
  char first_;
  std::uint64_t bits_[4] = {0, 0, 0, 0};
};

// Pieces up to this length are made NUL-terminated on the stack; longer ones
// in a string of their own.
constexpr std::size_t kPieceBufferBytes = 256;

// Appends the piece [begin, begin + length) to out as a string element.
void AddPiece(IVarList& out, const char* begin, std::size_t length) {
  if (length < kPieceBufferBytes) {
    char piece[kPieceBufferBytes];
    std::memcpy(piece, begin, length);
    piece[length] = '\0';
    out.AddString(piece);
    return;
  }
  out.AddString(std::string(begin, length).c_str());
}

// The decimal magnitude of a nonzero mantissa (digits before the point once
// leading zeros are dropped, or minus the zeros right after the point) plus
// the exponent. Positive for a value that overflows a double, not for one
// that underflows.
std::int64_t DecimalMagnitude(const char* mantissa, const char* mantissaEnd,
                              std::int64_t exponent) {
  const char* p = mantissa;
  while (p < mantissaEnd && *p == '0') ++p;
  std::int64_t magnitude = 0;
  if (p < mantissaEnd && *p != '.') {
    while (p < mantissaEnd && IsDigit(*p)) {
      ++magnitude;
      ++p;
    }
  } else if (p < mantissaEnd) {
    ++p;  // the point
    while (p < mantissaEnd && *p == '0') {
      --magnitude;
      ++p;
    }
  }
  return magnitude + exponent;
}

// Rounds a double to the nearest float; values beyond the float range
// become the infinity of their sign as IEEE rounding gives, without relying
// on an out-of-range conversion.
float RoundToFloat(double value) {
  // Halfway between the largest float and 2^128: from here on IEEE rounding
  // to nearest gives infinity.
  constexpr double kOverflowThreshold = 0x1.ffffffp+127;
  if (std::isnan(value)) return 0.0f;
  if (std::fabs(value) >= kOverflowThreshold) {
    return value < 0 ? -std::numeric_limits<float>::infinity()
                     : std::numeric_limits<float>::infinity();
  }
  if (std::fabs(value) > std::numeric_limits<float>::max()) {
    return value < 0 ? -std::numeric_limits<float>::max() : std::numeric_limits<float>::max();
  }
  return static_cast<float>(value);
}

}  // namespace

const char* ScanDecimalInt(const char* text, int* value) {
  *value = 0;
  if (text == nullptr) return nullptr;
  const char* p = SkipSpace(text);
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  if (!IsDigit(*p)) return nullptr;
  // Accumulate the magnitude in 64 bits and stop growing it past the
  // largest magnitude an int can take, so that no arithmetic overflows.
  constexpr std::int64_t kCap = static_cast<std::int64_t>(std::numeric_limits<int>::max()) + 1;
  std::int64_t magnitude = 0;
  for (; IsDigit(*p); ++p) {
    if (magnitude < kCap) magnitude = magnitude * 10 + (*p - '0');
  }
  if (negative) {
    *value = magnitude >= kCap ? std::numeric_limits<int>::min() : static_cast<int>(-magnitude);
  } else {
    *value = magnitude >= kCap ? std::numeric_limits<int>::max() : static_cast<int>(magnitude);
  }
  return p;
}

int StringToInt(const char* text) {
  int value = 0;
  ScanDecimalInt(text, &value);
  return value;
}

int StringToInt(const std::string& text) { return StringToInt(text.c_str()); }

const char* ScanDecimalFloat(const char* text, float* value) {
  *value = 0.0f;
  if (text == nullptr) return nullptr;
  const char* p = SkipSpace(text);
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  // Only the decimal form counts: no "inf", "nan" or hexadecimal numbers.
  const char* mantissa = p;
  bool hasDigit = false;
  while (IsDigit(*p)) {
    hasDigit = true;
    ++p;
  }
  if (*p == '.') {
    ++p;
    while (IsDigit(*p)) {
      hasDigit = true;
      ++p;
    }
  }
  if (!hasDigit) return nullptr;
  const char* mantissaEnd = p;
  std::int64_t exponent = 0;
  if (*p == 'e' || *p == 'E') {
    const char* e = p + 1;
    bool negativeExponent = false;
    if (*e == '+' || *e == '-') {
      negativeExponent = *e == '-';
      ++e;
    }
    if (IsDigit(*e)) {
      for (; IsDigit(*e); ++e) {
        if (exponent < 1000000000) exponent = exponent * 10 + (*e - '0');
      }
      if (negativeExponent) exponent = -exponent;
      p = e;
    }
  }

  double read = 0.0;
  const std::from_chars_result result =
      std::from_chars(mantissa, p, read, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    read = DecimalMagnitude(mantissa, mantissaEnd, exponent) > 0
               ? std::numeric_limits<double>::infinity()
               : 0.0;
  } else if (result.ec != std::errc()) {
    read = 0.0;
  }
  *value = RoundToFloat(negative ? -read : read);
  return p;
}

float StringToFloat(const char* text) {
  float value = 0.0f;
  ScanDecimalFloat(text, &value);
  return value;
}

float StringToFloat(const std::string& text) { return StringToFloat(text.c_str()); }

std::string IntToString(int value) {
  char digits[16];
  const std::to_chars_result result = std::to_chars(digits, digits + sizeof(digits), value);
  return std::string(digits, result.ptr);
}

WideString IntToWideString(int value) {
  char digits[16];
  const std::to_chars_result result = std::to_chars(digits, digits + sizeof(digits), value);
  return WideString(digits, result.ptr);
}

bool EqualsIgnoreAsciiCase(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return a == b;
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (FoldAscii(*a) != FoldAscii(*b)) return false;
  }
  return *a == *b;
}

WideString JoinWideFields(const WideString& a, const WideString& b, const WideString& c,
                          const WideString& d, const WideString& e) {
  WideString joined;
  joined.reserve(a.size() + b.size() + c.size() + d.size() + e.size() + 5);
  joined.append(a).append(1, u',').append(b).append(1, u',').append(c).append(1, u',');
  joined.append(d).append(1, u',').append(e).append(1, u';');
  return joined;
}

void SplitString(IVarList& out, const std::string& text, const std::string& separators,
                 unsigned limit) {
  if (text.empty()) {
    out.AddString("");
    return;
  }
  const SeparatorSet separatorSet(separators);
  const char* const data = text.data();
  unsigned runsPassed = 0;
  std::size_t pos = 0;
  const std::size_t size = text.size();
  while (pos < size) {
    if (separatorSet.Contains(data[pos])) {
      while (pos < size && separatorSet.Contains(data[pos])) ++pos;
      if (runsPassed < std::numeric_limits<unsigned>::max()) ++runsPassed;
      continue;
    }
    const std::size_t start = pos;
    pos = separatorSet.Find(data, pos, size);
    if (pos < size && limit > 0 && runsPassed == limit) {
      AddPiece(out, data + start, size - start);
      return;
    }
    AddPiece(out, data + start, pos - start);
  }
}
