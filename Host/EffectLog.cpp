/*
 * Turns host values into the text of output lines and records each printed line. Print sends a
 * line to the kept output, to the current command's lines and to the observer, in that order. The
 * Format functions build the parts of a line: 8-bit text goes from the system code page to wide
 * text and on to UTF-8, wide text goes straight to UTF-8, and both fall back to escaped units when
 * the conversion reports invalid input or yields nothing. Objects print by their store name, and
 * FormatList joins FormatValue of each element.
 */
#include "Host/EffectLog.h"

#include <cstdio>

#include "Host/ObjectStore.h"
#include "Utility/CodePage.h"

namespace {

// Quote and backslash escaped, the text itself as given.
std::string Escape(const std::string& utf8) {
  std::string result;
  result.reserve(utf8.size());
  for (char c : utf8) {
    // Only quote and backslash gain a backslash; control characters such as a newline pass through
    // unchanged.
    if (c == '"' || c == '\\') result += '\\';
    result += c;
  }
  return result;
}

std::string HexEscapedBytes(const char* text) {
  std::string result;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
    // Printable ASCII is kept as is; every other byte, including each byte of a multi-byte
    // character, becomes \xNN, so 0xC4 prints as \xC4.
    if (*p >= 0x20 && *p < 0x7f) {
      if (*p == '"' || *p == '\\') result += '\\';
      result += static_cast<char>(*p);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", *p);
      result += hex;
    }
  }
  return result;
}

std::string UnitEscapedWide(const WideChar* text) {
  std::string result;
  for (const WideChar* p = text; *p != 0; ++p) {
    if (*p >= 0x20 && *p < 0x7f) {
      if (*p == u'"' || *p == u'\\') result += '\\';
      result += static_cast<char>(*p);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\u%04X", static_cast<unsigned>(*p));
      result += hex;
    }
  }
  return result;
}

}  // namespace

void EffectLog::Print(const std::string& line) {
  // With keepOutput_ off, the line still reaches commandLines_ and the observer.
  if (keepOutput_) {
    output_ += line;
    output_ += '\n';
  }
  commandLines_.push_back(line);
  if (observer_) observer_(line);
}

std::string FormatText(const char* codePageText) {
  // Null and empty both print as "" without any conversion.
  if (codePageText == nullptr || *codePageText == 0) return "\"\"";
  bool invalid = false;
  const WideString wide = MultiByteToWideString(codePageText, kSystemCodePage, &invalid);
  const std::string utf8 = WideToMultiByteString(wide, kUtf8CodePage);
  // When the conversion fails or yields nothing, the raw bytes are printed escaped, so nothing of
  // the text is lost.
  if (invalid || utf8.empty()) return "\"" + HexEscapedBytes(codePageText) + "\"";
  return "\"" + Escape(utf8) + "\"";
}

std::string FormatWide(const WideChar* text) {
  if (text == nullptr || *text == 0) return "L\"\"";
  bool invalid = false;
  const std::string utf8 = WideToMultiByteString(text, kUtf8CodePage, &invalid);
  if (invalid || utf8.empty()) return "L\"" + UnitEscapedWide(text) + "\"";
  return "L\"" + Escape(utf8) + "\"";
}

std::string FormatObject(const ObjectStore& store, const ObjectId& id) {
  if (id.IsNull()) return "null";
  const GameObject* object = store.Find(id);
  // An id the store no longer finds prints by its ident, as #42.
  if (object == nullptr) return "#" + std::to_string(id.ident);
  return object->name;
}

std::string FormatFloat(float value) {
  char text[64];
  // %g gives six significant digits: 2.5 prints as 2.5, and 10000000 as 1e+07.
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

std::string FormatValue(const ObjectStore& store, const HostValue& value) {
  switch (value.type) {
    case VarTypeBool:
    case VarTypeInt:
    case VarTypeInt64:
      // These three types share the integer field and print as its decimal.
      return std::to_string(value.integer);
    case VarTypeFloat:
      return FormatFloat(value.real);
    case VarTypeString:
      return FormatText(value.text.c_str());
    case VarTypeWideStr:
      return FormatWide(value.wide.c_str());
    case VarTypeObject:
      return FormatObject(store, value.object);
    case VarTypeUserData:
      return "<bytes>";
    default:
      return "<none>";
  }
}

std::string FormatList(const ObjectStore& store, const IVarList& list) {
  std::string result;
  const std::size_t count = list.GetCount();
  for (std::size_t i = 0; i < count; ++i) {
    result += ' ';
    result += FormatValue(store, ValueFromList(list, i));
  }
  return result;
}

