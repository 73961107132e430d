#include "Utility/CodePage.h"

#include <iconv.h>

#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "Utility/PlatformSettings.h"

namespace {

// Inputs shorter than this many units take the short path: one conversion
// into a fixed buffer, nothing allocated but the result.
constexpr std::size_t kShortInputUnits = 256;
constexpr std::size_t kShortWideChars = 256;
constexpr std::size_t kShortBytes = 512;
// The scratch buffer that measuring converts into.
constexpr std::size_t kMeasureBytes = 1024;

constexpr const char* kWideCharset =
    std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// The iconv name of a code page number (never 0) into name.
void CodePageCharset(unsigned codePage, char (&name)[24]) {
  const char* fixed = nullptr;
  switch (codePage) {
    case 936: fixed = "GBK"; break;
    case 20127: fixed = "ASCII"; break;
    case 54936: fixed = "GB18030"; break;
    case 65000: fixed = "UTF-7"; break;
    case kUtf8CodePage: fixed = "UTF-8"; break;
    default: break;
  }
  if (fixed != nullptr) {
    std::snprintf(name, sizeof(name), "%s", fixed);
  } else if (codePage >= 28591 && codePage <= 28606) {
    std::snprintf(name, sizeof(name), "ISO-8859-%u", codePage - 28590);
  } else {
    std::snprintf(name, sizeof(name), "CP%u", codePage);
  }
}

unsigned ResolveCodePage(unsigned codePage) {
  return codePage == kSystemCodePage ? SystemCodePage() : codePage;
}

iconv_t OpenConverter(unsigned codePage, bool toWide) {
  char charset[24];
  CodePageCharset(codePage, charset);
  return toWide ? iconv_open(kWideCharset, charset) : iconv_open(charset, kWideCharset);
}

// Open converters are kept for reuse, since opening one allocates. A slot
// is owned by whoever set its busy flag; the fields are touched only then.
// Everything here is trivially destructible, so the cache never keeps the
// library from unloading; ConverterCacheCloser closes the handles.
struct CachedConverter {
  std::atomic<bool> busy;
  bool open;
  bool toWide;
  unsigned codePage;
  iconv_t handle;
};
constexpr std::size_t kCachedConverters = 8;
constinit CachedConverter cachedConverters[kCachedConverters] = {};

struct ConverterCacheCloser {
  ~ConverterCacheCloser() {
    // The slots stay busy afterwards: a late conversion opens its own handle.
    for (CachedConverter& slot : cachedConverters) {
      if (slot.busy.exchange(true, std::memory_order_acquire)) continue;
      if (slot.open) iconv_close(slot.handle);
      slot.open = false;
    }
  }
};
ConverterCacheCloser converterCacheCloser;

// One conversion direction for one code page, for the duration of a call:
// a cached handle when one is free, else a handle of its own.
class Converter {
 public:
  Converter(unsigned codePage, bool toWide) {
    // A free slot already open for this conversion.
    for (CachedConverter& slot : cachedConverters) {
      if (!TryLock(slot)) continue;
      if (slot.open && slot.codePage == codePage && slot.toWide == toWide) {
        Use(slot);
        return;
      }
      slot.busy.store(false, std::memory_order_release);
    }
    const iconv_t handle = OpenConverter(codePage, toWide);
    if (handle == kNoConverter) return;
    // An empty slot, else any free one, takes the new handle.
    for (int pass = 0; pass < 2 && slot_ == nullptr; ++pass) {
      for (CachedConverter& slot : cachedConverters) {
        if (!TryLock(slot)) continue;
        if (pass == 0 && slot.open) {
          slot.busy.store(false, std::memory_order_release);
          continue;
        }
        if (slot.open) iconv_close(slot.handle);
        slot.open = true;
        slot.codePage = codePage;
        slot.toWide = toWide;
        slot.handle = handle;
        Use(slot);
        return;
      }
    }
    handle_ = handle;
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  ~Converter() {
    if (slot_ != nullptr) {
      Reset();
      slot_->busy.store(false, std::memory_order_release);
    } else if (handle_ != kNoConverter) {
      iconv_close(handle_);
    }
  }

  bool IsOpen() const { return handle_ != kNoConverter; }
  iconv_t Handle() const { return handle_; }
  // Back to the initial conversion state, after a conversion that stopped early.
  void Reset() { iconv(handle_, nullptr, nullptr, nullptr, nullptr); }

 private:
  static bool TryLock(CachedConverter& slot) {
    return !slot.busy.exchange(true, std::memory_order_acquire);
  }
  void Use(CachedConverter& slot) {
    slot_ = &slot;
    handle_ = slot.handle;
  }

  CachedConverter* slot_ = nullptr;
  iconv_t handle_ = kNoConverter;
};

enum class Outcome { kDone, kFull };

bool IsHighSurrogate(WideChar unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(WideChar unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

constexpr unsigned kGbkCodePage = 936;
constexpr WideChar kReplacementCharacter = 0xFFFD;
constexpr WideChar kReplacementByte = u'?';

// Code page 936 as the platform has it maps the codes that GBK leaves to
// users (and a few more cells GBK leaves empty) to the Private Use Area,
// which glibc's GBK refuses. Each area is a block of lead bytes times a run
// of trail bytes (0x7F is never a trail byte), numbered row by row from its
// first character.
struct UserDefinedArea {
  unsigned char firstLead;
  unsigned char lastLead;
  unsigned char firstTrail;
  unsigned char lastTrail;
  WideChar first;
};
constexpr UserDefinedArea kUserDefinedAreas[] = {
    // The three user-defined areas.
    {0xAA, 0xAF, 0xA1, 0xFE, 0xE000},
    {0xF8, 0xFE, 0xA1, 0xFE, 0xE234},
    {0xA1, 0xA7, 0x40, 0xA0, 0xE4C6},
    // The empty cells of the symbol rows and of GBK's last row.
    {0xA2, 0xA2, 0xAB, 0xB0, 0xE766},
    {0xA2, 0xA2, 0xE3, 0xE4, 0xE76C},
    {0xA2, 0xA2, 0xEF, 0xF0, 0xE76E},
    {0xA2, 0xA2, 0xFD, 0xFE, 0xE770},
    {0xA4, 0xA4, 0xF4, 0xFE, 0xE772},
    {0xA5, 0xA5, 0xF7, 0xFE, 0xE77D},
    {0xA6, 0xA6, 0xB9, 0xC0, 0xE785},
    {0xA6, 0xA6, 0xD9, 0xDF, 0xE78D},
    {0xA6, 0xA6, 0xEC, 0xED, 0xE794},
    {0xA6, 0xA6, 0xF3, 0xF3, 0xE796},
    {0xA6, 0xA6, 0xF6, 0xFE, 0xE797},
    {0xA7, 0xA7, 0xC2, 0xD0, 0xE7A0},
    {0xA7, 0xA7, 0xF2, 0xFE, 0xE7AF},
    {0xA8, 0xA8, 0x96, 0xA0, 0xE7BC},
    {0xA8, 0xA8, 0xBC, 0xBC, 0xE7C7},
    {0xA8, 0xA8, 0xBF, 0xBF, 0xE7C8},
    {0xA8, 0xA8, 0xC1, 0xC4, 0xE7C9},
    {0xA8, 0xA8, 0xEA, 0xFE, 0xE7CD},
    {0xA9, 0xA9, 0x58, 0x58, 0xE7E2},
    {0xA9, 0xA9, 0x5B, 0x5B, 0xE7E3},
    {0xA9, 0xA9, 0x5D, 0x5F, 0xE7E4},
    {0xA9, 0xA9, 0x89, 0x95, 0xE7E7},
    {0xA9, 0xA9, 0x97, 0xA3, 0xE7F4},
    {0xA9, 0xA9, 0xF0, 0xFE, 0xE801},
    {0xD7, 0xD7, 0xFA, 0xFE, 0xE810},
    {0xFE, 0xFE, 0x50, 0xA0, 0xE815},
};
// The single byte 0xFF.
constexpr unsigned char kGbkLastByte = 0xFF;
constexpr WideChar kGbkLastByteCharacter = 0xF8F5;
constexpr unsigned char kNoTrail = 0x7F;

// The trail bytes of one row of an area.
unsigned RowLength(const UserDefinedArea& area) {
  const unsigned span = area.lastTrail - area.firstTrail + 1u;
  return area.firstTrail < kNoTrail && area.lastTrail > kNoTrail ? span - 1 : span;
}

// The character of a two-byte code in an area; 0 when it is in none.
WideChar UserDefinedCharacter(unsigned char lead, unsigned char trail) {
  if (trail == kNoTrail) return 0;
  for (const UserDefinedArea& area : kUserDefinedAreas) {
    if (lead < area.firstLead || lead > area.lastLead || trail < area.firstTrail ||
        trail > area.lastTrail) {
      continue;
    }
    const unsigned column = trail - area.firstTrail - (trail > kNoTrail && area.firstTrail < kNoTrail ? 1u : 0u);
    return static_cast<WideChar>(area.first + (lead - area.firstLead) * RowLength(area) + column);
  }
  return 0;
}

// The two bytes of an area's character into bytes; false when it is in none.
bool UserDefinedCode(WideChar character, unsigned char (&bytes)[2]) {
  for (const UserDefinedArea& area : kUserDefinedAreas) {
    const unsigned rowLength = RowLength(area);
    const unsigned count = (area.lastLead - area.firstLead + 1u) * rowLength;
    if (character < area.first || character >= area.first + count) continue;
    const unsigned index = character - area.first;
    unsigned trail = area.firstTrail + index % rowLength;
    if (area.firstTrail < kNoTrail && trail >= kNoTrail) ++trail;
    bytes[0] = static_cast<unsigned char>(area.firstLead + index / rowLength);
    bytes[1] = static_cast<unsigned char>(trail);
    return true;
  }
  return false;
}

// The length of the invalid UTF-8 sequence at text (of left bytes, left >=
// 1): the longest start of a well-formed sequence there, at least one byte,
// so that each maximal invalid piece becomes one replacement character.
std::size_t InvalidUtf8Length(const unsigned char* text, std::size_t left) {
  const unsigned char lead = text[0];
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 1;
  }
  std::size_t valid = 1;
  for (; valid < length && valid < left; ++valid) {
    if (text[valid] < low || text[valid] > high) break;
    low = 0x80;
    high = 0xBF;
  }
  // A whole well-formed sequence that the converter still refused.
  return valid < length ? valid : 1;
}

// Where a conversion writes. Writing: bytes go to buffer, and a full buffer
// ends the conversion. Measuring: buffer is scratch that is counted and
// reused whenever it fills, so that measured ends with the whole length.
struct Output {
  char* buffer = nullptr;
  std::size_t capacity = 0;
  bool measuring = false;
  char* next = buffer;
  std::size_t left = capacity;
  std::size_t measured = 0;
  // Set when an invalid or incomplete sequence of the input was replaced.
  bool replacedInvalid = false;

  std::size_t Written() const { return static_cast<std::size_t>(next - buffer); }
  // Makes room after iconv reported a full buffer; false when none can be made.
  bool MakeRoom() {
    if (!measuring || next == buffer) return false;
    measured += Written();
    next = buffer;
    left = capacity;
    return true;
  }
  // Writes bytes that need no conversion; false when they do not fit.
  bool Put(const void* bytes, std::size_t count) {
    if (left < count && !MakeRoom()) return false;
    if (left < count) return false;
    std::memcpy(next, bytes, count);
    next += count;
    left -= count;
    return true;
  }
};

// One conversion: its handle, the code page on the 8-bit side and the direction.
struct Conversion {
  iconv_t handle;
  unsigned codePage;
  bool toWide;
};

// Replaces the 8-bit sequence at in that the converter refused: a code of
// the platform's code page 936 that glibc lacks becomes its character,
// anything else one replacement character. False when the output is full.
bool ReplaceRefusedBytes(const Conversion& conversion, char*& in, std::size_t& inLeft,
                         Output& output) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(in);
  WideChar character = kReplacementCharacter;
  std::size_t skip = 1;
  if (conversion.codePage == kGbkCodePage) {
    if (bytes[0] == kGbkLastByte) {
      character = kGbkLastByteCharacter;
    } else if (inLeft >= 2) {
      const WideChar userDefined = UserDefinedCharacter(bytes[0], bytes[1]);
      if (userDefined != 0) {
        character = userDefined;
        skip = 2;
      }
    }
  } else if (conversion.codePage == kUtf8CodePage) {
    skip = InvalidUtf8Length(bytes, inLeft);
  }
  if (character == kReplacementCharacter) output.replacedInvalid = true;
  if (!output.Put(&character, sizeof(character))) return false;
  in += skip;
  inLeft -= skip;
  return true;
}

// Replaces the wide character at in that the converter refused: a Private
// Use Area character of code page 936 becomes its code; a character the
// code page cannot hold (one for a surrogate pair) and a lone surrogate
// become "?", converted like any other character so that stateful code
// pages stay consistent. False when the output is full.
bool ReplaceRefusedUnits(const Conversion& conversion, char*& in, std::size_t& inLeft,
                         Output& output) {
  WideChar unit = 0;
  std::memcpy(&unit, in, sizeof(unit));
  std::size_t skip = sizeof(WideChar);
  if (conversion.codePage == kGbkCodePage) {
    unsigned char code[2] = {kGbkLastByte, 0};
    const std::size_t length =
        unit == kGbkLastByteCharacter ? 1 : UserDefinedCode(unit, code) ? 2 : 0;
    if (length != 0) {
      if (!output.Put(code, length)) return false;
      in += skip;
      inLeft -= skip;
      return true;
    }
  }
  if (IsHighSurrogate(unit) && inLeft >= 2 * sizeof(WideChar)) {
    WideChar low = 0;
    std::memcpy(&low, in + sizeof(WideChar), sizeof(low));
    if (IsLowSurrogate(low)) skip = 2 * sizeof(WideChar);
  }
  if (skip == sizeof(WideChar) && (IsHighSurrogate(unit) || IsLowSurrogate(unit))) {
    output.replacedInvalid = true;
  }
  const WideChar replacement = kReplacementByte;
  char* replacementIn = const_cast<char*>(reinterpret_cast<const char*>(&replacement));
  std::size_t replacementLeft = sizeof(replacement);
  while (iconv(conversion.handle, &replacementIn, &replacementLeft, &output.next, &output.left) ==
         static_cast<std::size_t>(-1)) {
    if (errno != E2BIG) break;  // a code page without "?": the character is dropped
    if (!output.MakeRoom()) return false;
  }
  in += skip;
  inLeft -= skip;
  return true;
}

// Runs inputBytes of input through the conversion into output; whatever the
// converter refuses is replaced, and the conversion goes on after it.
Outcome Run(const Conversion& conversion, const char* input, std::size_t inputBytes,
            Output& output) {
  char* in = const_cast<char*>(input);
  std::size_t inLeft = inputBytes;
  while (inLeft > 0) {
    if (iconv(conversion.handle, &in, &inLeft, &output.next, &output.left) !=
        static_cast<std::size_t>(-1)) {
      continue;
    }
    if (errno == E2BIG) {
      if (!output.MakeRoom()) return Outcome::kFull;
      continue;
    }
    // An invalid sequence (EILSEQ) or one cut off by the end (EINVAL).
    const bool room = conversion.toWide ? ReplaceRefusedBytes(conversion, in, inLeft, output)
                                        : ReplaceRefusedUnits(conversion, in, inLeft, output);
    if (!room) return Outcome::kFull;
  }
  // The sequence that returns a stateful code page to its initial state.
  while (iconv(conversion.handle, nullptr, nullptr, &output.next, &output.left) ==
         static_cast<std::size_t>(-1)) {
    if (errno != E2BIG) break;
    if (!output.MakeRoom()) return Outcome::kFull;
  }
  output.measured += output.Written();
  return Outcome::kDone;
}

// The long path: measures the result, then converts into a result of
// exactly that size.
template <typename Result>
Result ConvertMeasured(Converter& converter, const Conversion& conversion, const char* input,
                       std::size_t inputBytes, bool* replacedInvalid) {
  using Unit = typename Result::value_type;
  char scratch[kMeasureBytes];
  Output measure{scratch, sizeof(scratch), true};
  Run(conversion, input, inputBytes, measure);  // measuring never runs out of room
  if (replacedInvalid != nullptr) *replacedInvalid = measure.replacedInvalid;
  converter.Reset();
  Result result(measure.measured / sizeof(Unit), Unit());
  Output write{reinterpret_cast<char*>(result.data()), measure.measured, false};
  Run(conversion, input, inputBytes, write);
  result.resize(write.Written() / sizeof(Unit));
  return result;
}

// Converts inputBytes of input (more than none) from or to the code page.
template <typename Result>
Result Convert(const char* input, std::size_t inputBytes, unsigned codePage,
               bool* replacedInvalid) {
  using Unit = typename Result::value_type;
  constexpr bool toWide = std::is_same_v<Result, WideString>;
  const unsigned resolved = ResolveCodePage(codePage);
  Converter converter(resolved, toWide);
  if (!converter.IsOpen()) return Result();
  const Conversion conversion{converter.Handle(), resolved, toWide};
  if (inputBytes / (toWide ? 1 : sizeof(WideChar)) < kShortInputUnits) {
    // Fewer than 256 units: 256 wide characters or 512 bytes hold the
    // result in any code page of at most two bytes a character.
    Unit buffer[toWide ? kShortWideChars : kShortBytes];
    Output output{reinterpret_cast<char*>(buffer), sizeof(buffer), false};
    if (Run(conversion, input, inputBytes, output) == Outcome::kDone) {
      if (replacedInvalid != nullptr) *replacedInvalid = output.replacedInvalid;
      return Result(buffer, output.Written() / sizeof(Unit));
    }
    // A code page of more than two bytes a character (UTF-8, GB18030) can
    // outgrow the fixed buffer; the text is then converted in full on the
    // long path rather than cut short.
    converter.Reset();
  }
  return ConvertMeasured<Result>(converter, conversion, input, inputBytes, replacedInvalid);
}

}  // namespace

WideString MultiByteToWideString(const char* text, unsigned codePage, bool* replacedInvalid) {
  if (replacedInvalid != nullptr) *replacedInvalid = false;
  if (text == nullptr || *text == '\0') return WideString();
  return Convert<WideString>(text, std::strlen(text), codePage, replacedInvalid);
}

WideString MultiByteToWideString(const char* text, unsigned codePage) {
  return MultiByteToWideString(text, codePage, nullptr);
}

WideString MultiByteToWideString(const std::string& text, unsigned codePage) {
  return MultiByteToWideString(text.c_str(), codePage, nullptr);
}

std::string WideToMultiByteString(const WideChar* text, unsigned codePage, bool* replacedInvalid) {
  if (replacedInvalid != nullptr) *replacedInvalid = false;
  if (text == nullptr || *text == u'\0') return std::string();
  const std::size_t length = std::char_traits<WideChar>::length(text);
  return Convert<std::string>(reinterpret_cast<const char*>(text), length * sizeof(WideChar),
                              codePage, replacedInvalid);
}

std::string WideToMultiByteString(const WideChar* text, unsigned codePage) {
  return WideToMultiByteString(text, codePage, nullptr);
}

std::string WideToMultiByteString(const WideString& text, unsigned codePage) {
  return WideToMultiByteString(text.c_str(), codePage, nullptr);
}

bool Utf8ToWide(const std::string& utf8, WideString& wide) {
  bool invalid = false;
  wide = MultiByteToWideString(utf8.c_str(), kUtf8CodePage, &invalid);
  return !invalid;
}

bool Utf8ToCodePage(const std::string& utf8, std::string& codePageText) {
  WideString wide;
  if (!Utf8ToWide(utf8, wide)) return false;
  codePageText = WideToMultiByteString(wide, kSystemCodePage);
  return !codePageText.empty() || wide.empty();
}
