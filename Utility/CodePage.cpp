#include "Utility/CodePage.h"

#include <iconv.h>

#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>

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

enum class Outcome { kDone, kInvalid, kFull };

bool IsHighSurrogate(WideChar unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(WideChar unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Every surrogate is half of a high-low pair.
bool IsValidUtf16(const WideChar* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    if (IsHighSurrogate(text[i])) {
      if (i + 1 >= length || !IsLowSurrogate(text[i + 1])) return false;
      ++i;
    } else if (IsLowSurrogate(text[i])) {
      return false;
    }
  }
  return true;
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

  std::size_t Written() const { return static_cast<std::size_t>(next - buffer); }
  // Makes room after iconv reported a full buffer; false when none can be made.
  bool MakeRoom() {
    if (!measuring || next == buffer) return false;
    measured += Written();
    next = buffer;
    left = capacity;
    return true;
  }
};

// Runs inputBytes of input through converter into output. With
// replaceUnconvertible (wide input only, already validated), a character
// the target code page cannot hold becomes "?", converted like any other
// character so that stateful code pages stay consistent.
Outcome Run(iconv_t converter, const char* input, std::size_t inputBytes,
            bool replaceUnconvertible, Output& output) {
  char* in = const_cast<char*>(input);
  std::size_t inLeft = inputBytes;
  while (inLeft > 0) {
    if (iconv(converter, &in, &inLeft, &output.next, &output.left) != static_cast<std::size_t>(-1)) {
      continue;
    }
    if (errno == E2BIG) {
      if (!output.MakeRoom()) return Outcome::kFull;
    } else if (errno == EILSEQ && replaceUnconvertible) {
      WideChar unit = 0;
      std::memcpy(&unit, in, sizeof(unit));
      // A surrogate pair is one character; validation guarantees the low half.
      const std::size_t skip = IsHighSurrogate(unit) ? 2 * sizeof(WideChar) : sizeof(WideChar);
      const WideChar replacement = u'?';
      char* replacementIn = const_cast<char*>(reinterpret_cast<const char*>(&replacement));
      std::size_t replacementLeft = sizeof(replacement);
      while (iconv(converter, &replacementIn, &replacementLeft, &output.next, &output.left) ==
             static_cast<std::size_t>(-1)) {
        if (errno != E2BIG) return Outcome::kInvalid;
        if (!output.MakeRoom()) return Outcome::kFull;
      }
      in += skip;
      inLeft -= skip;
    } else {
      // An invalid or incomplete sequence in the input.
      return Outcome::kInvalid;
    }
  }
  // The sequence that returns a stateful code page to its initial state.
  while (iconv(converter, nullptr, nullptr, &output.next, &output.left) ==
         static_cast<std::size_t>(-1)) {
    if (errno != E2BIG) return Outcome::kInvalid;
    if (!output.MakeRoom()) return Outcome::kFull;
  }
  output.measured += output.Written();
  return Outcome::kDone;
}

// The long path: measures the result, then converts into a result of
// exactly that size. Empty on failure.
template <typename Result>
Result ConvertMeasured(Converter& converter, const char* input, std::size_t inputBytes,
                       bool replaceUnconvertible) {
  using Unit = typename Result::value_type;
  char scratch[kMeasureBytes];
  Output measure{scratch, sizeof(scratch), true};
  if (Run(converter.Handle(), input, inputBytes, replaceUnconvertible, measure) !=
      Outcome::kDone) {
    return Result();
  }
  converter.Reset();
  Result result(measure.measured / sizeof(Unit), Unit());
  Output write{reinterpret_cast<char*>(result.data()), measure.measured, false};
  if (Run(converter.Handle(), input, inputBytes, replaceUnconvertible, write) != Outcome::kDone) {
    return Result();
  }
  result.resize(write.Written() / sizeof(Unit));
  return result;
}

}  // namespace

WideString MultiByteToWideString(const char* text, unsigned codePage) {
  if (text == nullptr || *text == '\0') return WideString();
  Converter converter(ResolveCodePage(codePage), true);
  if (!converter.IsOpen()) return WideString();
  const std::size_t length = std::strlen(text);
  if (length < kShortInputUnits) {
    WideChar buffer[kShortWideChars];
    Output output{reinterpret_cast<char*>(buffer), sizeof(buffer), false};
    switch (Run(converter.Handle(), text, length, false, output)) {
      case Outcome::kDone: return WideString(buffer, output.Written() / sizeof(WideChar));
      case Outcome::kInvalid: return WideString();
      case Outcome::kFull: converter.Reset(); break;
    }
  }
  return ConvertMeasured<WideString>(converter, text, length, false);
}

WideString MultiByteToWideString(const std::string& text, unsigned codePage) {
  return MultiByteToWideString(text.c_str(), codePage);
}

std::string WideToMultiByteString(const WideChar* text, unsigned codePage) {
  if (text == nullptr || *text == u'\0') return std::string();
  const std::size_t length = std::char_traits<WideChar>::length(text);
  if (!IsValidUtf16(text, length)) return std::string();
  Converter converter(ResolveCodePage(codePage), false);
  if (!converter.IsOpen()) return std::string();
  const char* input = reinterpret_cast<const char*>(text);
  const std::size_t inputBytes = length * sizeof(WideChar);
  if (length < kShortInputUnits) {
    char buffer[kShortBytes];
    Output output{buffer, sizeof(buffer), false};
    switch (Run(converter.Handle(), input, inputBytes, true, output)) {
      case Outcome::kDone: return std::string(buffer, output.Written());
      case Outcome::kInvalid: return std::string();
      // A code page of more than two bytes per character (UTF-8, GB18030)
      // can outgrow the fixed buffer; the text is then converted in full
      // on the long path rather than cut short.
      case Outcome::kFull: converter.Reset(); break;
    }
  }
  return ConvertMeasured<std::string>(converter, input, inputBytes, true);
}

std::string WideToMultiByteString(const WideString& text, unsigned codePage) {
  return WideToMultiByteString(text.c_str(), codePage);
}
