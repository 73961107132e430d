#include "Utility/ClassFileShape.h"

#include <tinyxml.h>

#include <cctype>
#include <cstring>
#include <string>

namespace {

// ---------------------------------------------------------------------------
// Shape pre-scan. It reads the document the way TinyXML's parser does, with
// the same character classes, and answers the deepest element nesting the
// parser would reach (an element counts one level, with or without content)
// and the most attributes it would read on one element. Where the parser
// stops with an error the scan stops too: nothing after that point is
// parsed. TinyXML reads valid UTF-8 as it reads bytes (no byte of a
// multi-byte character is markup), except that it skips U+FEFF, U+FFFE and
// U+FFFF wherever it skips white space.

bool XmlSpace(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0 || c == '\n' || c == '\r';
}
bool XmlNameStart(char c) {
  const unsigned char byte = static_cast<unsigned char>(c);
  return (byte < 127 ? std::isalpha(byte) != 0 : true) || c == '_';
}
bool XmlNameChar(char c) {
  const unsigned char byte = static_cast<unsigned char>(c);
  return (byte < 127 ? std::isalnum(byte) != 0 : true) || c == '_' || c == '-' || c == '.' ||
         c == ':';
}
const char* SkipXmlName(const char* p) {
  while (*p != '\0' && XmlNameChar(*p)) ++p;
  return p;
}
bool StartsWith(const char* p, const char* tag) {
  for (; *tag != '\0'; ++p, ++tag) {
    if (*p != *tag) return false;
  }
  return true;
}
bool StartsWithNoCase(const char* p, const char* tag) {
  for (; *tag != '\0'; ++p, ++tag) {
    if (*p == '\0' ||
        std::tolower(static_cast<unsigned char>(*p)) != std::tolower(static_cast<unsigned char>(*tag))) {
      return false;
    }
  }
  return true;
}
// Past one of the characters the UTF-8 parser takes for white space at p;
// p itself when there is none.
const char* PastUtf8Space(const char* p) {
  if (*p != '\xEF') return p;
  if (StartsWith(p, "\xEF\xBB\xBF") || StartsWith(p, "\xEF\xBF\xBE") ||
      StartsWith(p, "\xEF\xBF\xBF")) {
    return p + 3;
  }
  return p;
}
const char* SkipXmlSpace(const char* p, bool utf8) {
  while (*p != '\0') {
    if (XmlSpace(*p)) {
      ++p;
    } else if (const char* past = utf8 ? PastUtf8Space(p) : p; past != p) {
      p = past;
    } else {
      break;
    }
  }
  return p;
}
// Just past the first occurrence of tag at or after p; null when there is none.
const char* PastNext(const char* p, const char* tag) {
  for (; *p != '\0'; ++p) {
    if (StartsWith(p, tag)) return p + std::char_traits<char>::length(tag);
  }
  return nullptr;
}

// Whether the markup at p ("<...", no end tag or declaration) is other than
// an element: a comment, a CDATA section, or what the parser keeps unread
// ("<!DOCTYPE ...>", "< x>"). past is then set just after it, or to null
// when it never ends.
bool PastOtherMarkup(const char* p, const char** past) {
  if (StartsWith(p, "<!--")) {
    *past = PastNext(p + 4, "-->");
  } else if (StartsWith(p, "<![CDATA[")) {
    *past = PastNext(p + 9, "]]>");
  } else if (StartsWith(p, "<!") || !XmlNameStart(*(p + 1))) {
    *past = PastNext(p + 1, ">");
  } else {
    return false;
  }
  return true;
}

// Past a character reference or entity at p ("&..."), as the parser reads
// it in text and quoted values; null where the parser fails. A numeric
// reference runs to the next ";" anywhere after it, so it can span markup.
const char* SkipEntity(const char* p) {
  if (*(p + 1) == '#' && *(p + 2) != '\0') {
    const bool hex = *(p + 2) == 'x';
    if (hex && *(p + 3) == '\0') return nullptr;
    const char* end = std::strchr(p + (hex ? 3 : 2), ';');
    if (end == nullptr) return nullptr;
    // Back from the ";" to the nearest "x" (or "#"), over digits only.
    for (const char* q = end - 1; *q != (hex ? 'x' : '#'); --q) {
      const bool digit = (*q >= '0' && *q <= '9') ||
                         (hex && ((*q >= 'a' && *q <= 'f') || (*q >= 'A' && *q <= 'F')));
      if (!digit) return nullptr;
    }
    return end + 1;
  }
  for (const char* name : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"}) {
    if (StartsWith(p, name)) return p + std::strlen(name);
  }
  return p + 1;
}

// An attribute from its name on: name, "=", a quoted or bare value. Answers
// the text after it, or null where the parser fails.
const char* ScanAttribute(const char* p, bool utf8) {
  if (!XmlNameStart(*p)) return nullptr;
  p = SkipXmlSpace(SkipXmlName(p), utf8);
  if (*p != '=') return nullptr;
  p = SkipXmlSpace(p + 1, utf8);
  if (*p == '\0') return nullptr;
  if (*p == '\'' || *p == '"') {
    const char quote = *p++;
    while (*p != '\0' && *p != quote) {
      p = *p == '&' ? SkipEntity(p) : p + 1;
      if (p == nullptr) return nullptr;
    }
    if (*p == '\0' || *(p + 1) == '\0') return nullptr;
    return p + 1;
  }
  for (; *p != '\0' && !XmlSpace(*p) && *p != '/' && *p != '>'; ++p) {
    if (*p == '\'' || *p == '"') return nullptr;
  }
  return *p != '\0' ? p : nullptr;
}

// The rest of an "<?xml" declaration; the text after it, or null.
const char* ScanDeclaration(const char* p, bool utf8) {
  while (*p != '\0') {
    if (*p == '>') return p + 1;
    p = SkipXmlSpace(p, utf8);
    if (*p == '\0') return nullptr;
    if (StartsWithNoCase(p, "version") || StartsWithNoCase(p, "encoding") ||
        StartsWithNoCase(p, "standalone")) {
      p = ScanAttribute(p, utf8);
      if (p == nullptr) return nullptr;
    } else {
      while (*p != '\0' && *p != '>' && !XmlSpace(*p)) ++p;
    }
  }
  return nullptr;
}

// An element's start tag after its "<". Answers the text after the tag
// (null where the parser fails), whether the element has content and how
// many attributes it has.
const char* ScanStartTag(const char* p, bool utf8, bool* hasContent, int* attributes) {
  *attributes = 0;
  // The UTF-8 parser skips white space before the name (the byte-wise one
  // has none there), which must then start like a name.
  p = SkipXmlSpace(p, utf8);
  if (!XmlNameStart(*p)) return nullptr;
  p = SkipXmlName(p);
  while (true) {
    p = SkipXmlSpace(p, utf8);
    if (*p == '\0') return nullptr;
    if (*p == '/') {
      if (*(p + 1) != '>') return nullptr;
      *hasContent = false;
      return p + 2;
    }
    if (*p == '>') {
      *hasContent = true;
      return p + 1;
    }
    p = ScanAttribute(p, utf8);
    if (p == nullptr) return nullptr;
    ++*attributes;
  }
}


bool IsUtf8EncodingName(const char* name) {
  return *name == '\0' || StartsWithNoCase(name, "UTF-8") || StartsWithNoCase(name, "UTF8");
}

}  // namespace

XmlShape MeasureXmlShape(const char* p, int depthLimit, bool utf8) {
  XmlShape shape;
  if (p == nullptr) return shape;
  int open = 0;  // elements whose content is being read
  while (*p != '\0') {
    if (*p != '<') {
      // Outside every element the parser reads nodes only: text ends the
      // document there.
      if (open == 0) {
        const char* past = SkipXmlSpace(p, utf8);
        if (past == p) break;
        p = past;
        continue;
      }
      p = *p == '&' ? SkipEntity(p) : p + 1;
    } else if (open > 0 && StartsWith(p, "</")) {
      // The end tag of the innermost open element. (The parser fails on an
      // end tag of another name; scanning on overstates nothing it reaches.)
      --open;
      p = PastNext(p + 2, ">");
    } else if (StartsWithNoCase(p, "<?xml")) {
      p = ScanDeclaration(p + 5, utf8);
    } else if (const char* past = nullptr; PastOtherMarkup(p, &past)) {
      p = past;
    } else {
      // The parser has entered the element before it reads its start tag.
      if (open + 1 > shape.depth) shape.depth = open + 1;
      if (shape.depth > depthLimit) break;
      bool hasContent = false;
      int attributes = 0;
      p = ScanStartTag(p + 1, utf8, &hasContent, &attributes);
      if (attributes > shape.mostAttributes) shape.mostAttributes = attributes;
      if (p != nullptr && hasContent) ++open;
    }
    if (p == nullptr) break;
  }
  return shape;
}

bool XmlDeclaresUtf8(const char* text) {
  const char* p = text;
  while (p != nullptr) {
    p = SkipXmlSpace(p, false);
    if (*p != '<') return false;
    if (StartsWithNoCase(p, "<?xml")) {
      // The declaration as the parser reads it, entities and all.
      TiXmlDeclaration declaration;
      declaration.Parse(p, nullptr, TIXML_ENCODING_UNKNOWN);
      return IsUtf8EncodingName(declaration.Encoding());
    }
    // The root element is read before any declaration that follows it.
    if (!PastOtherMarkup(p, &p)) return false;
  }
  return false;
}
