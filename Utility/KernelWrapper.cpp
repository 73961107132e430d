#include "Utility/KernelWrapper.h"

#include <tinyxml.h>

#include <cctype>
#include <cstddef>
#include <cstring>
#include <string>

#include "Interface/IKernel.h"
#include "Utility/CodePage.h"
#include "Utility/Report.h"
#include "Utility/ResourceFile.h"
#include "Utility/Text.h"

namespace {

// The location line of the refusal reports: this loader's name in the logs.
constexpr const char* kReportSource = "..\\Utility\\KernelWrapper";
constexpr int kPropertyRefusedLine = 185;
constexpr int kRecordRefusedLine = 201;
constexpr int kColumnRefusedLine = 212;
constexpr int kVisibilityRefusedLine = 220;

// The report texts, written here in UTF-8 and sent in GBK.
constexpr const char* kPropertyRefusedText = "OnCreateClassFromXml失败: xml=";
constexpr const char* kPropertyIdText = ", id=";
constexpr const char* kRecordRefusedText = "OnCreateClassFromXml失败: 添加表失败:[";
constexpr const char* kColumnRefusedText = "OnCreateClassFromXml失败: 设置表的列类型失败:[";
constexpr const char* kVisibilityRefusedText = "OnCreateClassFromXml失败: 设置表的可见失败:[";
constexpr unsigned kReportCodePage = 936;

using namespace ClassFileForm;

std::string Gbk(const char* utf8Text) {
  return WideToMultiByteString(MultiByteToWideString(utf8Text, kUtf8CodePage), kReportCodePage);
}

// An attribute's text; "" when absent.
const char* TextAttribute(const TiXmlElement& element, const char* name) {
  const char* value = element.Attribute(name);
  return value != nullptr ? value : "";
}

// "true" or "1" in any case; everything else, absence included, is false.
bool BoolAttribute(const TiXmlElement& element, const char* name) {
  const char* value = element.Attribute(name);
  return value != nullptr && (EqualsIgnoreAsciiCase(value, "true") || std::string(value) == "1");
}

// The attribute read like "%d" (white space, sign, digits, whatever
// follows); false when it is absent or holds no number.
bool IntAttribute(const TiXmlElement& element, const char* name, int* value) {
  const char* text = element.Attribute(name);
  return text != nullptr && ScanDecimalInt(text, value) != nullptr;
}

// ---------------------------------------------------------------------------
// Shape pre-scan. It reads the document the way TinyXML's byte-wise
// (legacy) parser does, with the same character classes, and answers the
// deepest element nesting the parser would reach (an element counts one
// level, with or without content) and the most attributes it would read on
// one element. Where the parser stops with an error the scan stops too:
// nothing after that point is parsed.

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
const char* SkipXmlSpace(const char* p) {
  while (*p != '\0' && XmlSpace(*p)) ++p;
  return p;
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
// Just past the first occurrence of tag at or after p; null when there is none.
const char* PastNext(const char* p, const char* tag) {
  for (; *p != '\0'; ++p) {
    if (StartsWith(p, tag)) return p + std::char_traits<char>::length(tag);
  }
  return nullptr;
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
const char* ScanAttribute(const char* p) {
  if (!XmlNameStart(*p)) return nullptr;
  p = SkipXmlSpace(SkipXmlName(p));
  if (*p != '=') return nullptr;
  p = SkipXmlSpace(p + 1);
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
const char* ScanDeclaration(const char* p) {
  while (*p != '\0') {
    if (*p == '>') return p + 1;
    p = SkipXmlSpace(p);
    if (*p == '\0') return nullptr;
    if (StartsWithNoCase(p, "version") || StartsWithNoCase(p, "encoding") ||
        StartsWithNoCase(p, "standalone")) {
      p = ScanAttribute(p);
      if (p == nullptr) return nullptr;
    } else {
      while (*p != '\0' && *p != '>' && !XmlSpace(*p)) ++p;
    }
  }
  return nullptr;
}

// An element's start tag from its name on. Answers the text after the tag
// (null where the parser fails), whether the element has content and how
// many attributes it has.
const char* ScanStartTag(const char* p, bool* hasContent, int* attributes) {
  p = SkipXmlName(p);
  *attributes = 0;
  while (true) {
    p = SkipXmlSpace(p);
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
    p = ScanAttribute(p);
    if (p == nullptr) return nullptr;
    ++*attributes;
  }
}

}  // namespace

XmlShape MeasureXmlShape(const char* p, int depthLimit) {
  XmlShape shape;
  if (p == nullptr) return shape;
  int open = 0;  // elements whose content is being read
  while (*p != '\0') {
    if (*p != '<') {
      // Outside every element the parser reads nodes only: text ends the
      // document there.
      if (open == 0 && !XmlSpace(*p)) break;
      p = *p == '&' ? SkipEntity(p) : p + 1;
    } else if (open > 0 && StartsWith(p, "</")) {
      // The end tag of the innermost open element. (The parser fails on an
      // end tag of another name; scanning on overstates nothing it reaches.)
      --open;
      p = PastNext(p + 2, ">");
    } else if (StartsWithNoCase(p, "<?xml")) {
      p = ScanDeclaration(p + 5);
    } else if (StartsWith(p, "<!--")) {
      p = PastNext(p + 4, "-->");
    } else if (StartsWith(p, "<![CDATA[")) {
      p = PastNext(p + 9, "]]>");
    } else if (StartsWith(p, "<!") || !XmlNameStart(*(p + 1))) {
      p = PastNext(p + 1, ">");
    } else {
      // The parser has entered the element before it reads its start tag.
      if (open + 1 > shape.depth) shape.depth = open + 1;
      if (shape.depth > depthLimit) break;
      bool hasContent = false;
      int attributes = 0;
      p = ScanStartTag(p + 1, &hasContent, &attributes);
      if (attributes > shape.mostAttributes) shape.mostAttributes = attributes;
      if (p != nullptr && hasContent) ++open;
    }
    if (p == nullptr) break;
  }
  return shape;
}

std::string ClassFileText(const std::string& contents) {
  const std::size_t begin = contents.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  std::string text;
  text.reserve(contents.size() - begin);
  for (std::size_t i = begin; i < contents.size(); ++i) {
    if (contents[i] == '\r') {
      text.push_back('\n');
      if (i + 1 < contents.size() && contents[i + 1] == '\n') ++i;
    } else {
      text.push_back(contents[i]);
    }
  }
  return text;
}

namespace {

// Reads the resource file into text as the parser wants it. False when the
// file cannot be read.
bool ReadClassFile(IKernel* kernel, const char* xmlPath, std::string& text) {
  std::string contents;
  if (!ReadResourceFile(ResourceFilePath(kernel, xmlPath), contents)) return false;
  text = ClassFileText(contents);
  return true;
}

void DeclareProperties(IKernel* kernel, int classIndex, const char* xmlPath,
                       const TiXmlNode& root) {
  const TiXmlNode* properties = root.FirstChild(kPropertiesElement);
  if (properties == nullptr) return;
  const TiXmlNode* first = properties->FirstChild(kPropertyElement);
  for (const TiXmlElement* property = first != nullptr ? first->ToElement() : nullptr;
       property != nullptr; property = property->NextSiblingElement(kPropertyElement)) {
    // Without an "Id" the kernel is asked for the empty name, never a null one.
    const char* id = TextAttribute(*property, "Id");
    const bool declared = AddClassProperty(
        kernel, classIndex, id, ClassTypeCode(property->Attribute("Type")),
        BoolAttribute(*property, "Save"), BoolAttribute(*property, "Col"),
        BoolAttribute(*property, "Xml"), BoolAttribute(*property, "Public"),
        BoolAttribute(*property, "Private"), TextAttribute(*property, "Description"));
    if (!declared) {
      ReportProblem(kernel, Gbk(kPropertyRefusedText) + xmlPath + kPropertyIdText + id,
                    kReportSource, kPropertyRefusedLine);
    }
  }
}

void DeclareRecords(IKernel* kernel, int classIndex, const char* xmlPath, const TiXmlNode& root) {
  const TiXmlNode* records = root.FirstChild(kRecordsElement);
  if (records == nullptr) return;
  const TiXmlNode* first = records->FirstChild(kRecordElement);
  for (const TiXmlElement* record = first != nullptr ? first->ToElement() : nullptr;
       record != nullptr; record = record->NextSiblingElement(kRecordElement)) {
    const char* id = TextAttribute(*record, "Id");
    int cols = 0;
    int maxRows = 0;
    if (!IntAttribute(*record, "Cols", &cols) || !IntAttribute(*record, "MaxRows", &maxRows)) {
      continue;  // a record without its size is skipped whole
    }
    const bool save = BoolAttribute(*record, "Save");
    const bool added = save && BoolAttribute(*record, "Col")
                           ? kernel->AddStoredRecord(classIndex, id, cols, maxRows, 2)
                           : kernel->AddRecord(classIndex, id, cols, maxRows, save);
    // The columns and visibility are declared even when the record was refused.
    if (!added) {
      ReportProblem(kernel, Gbk(kRecordRefusedText) + id + "] " + xmlPath, kReportSource,
                    kRecordRefusedLine);
    }
    int column = 0;
    for (const TiXmlElement* columnElement = record->FirstChildElement(kColumnElement);
         columnElement != nullptr;
         columnElement = columnElement->NextSiblingElement(kColumnElement), ++column) {
      if (!kernel->SetRecordColType(classIndex, id, column,
                                    ClassTypeCode(columnElement->Attribute("Type")))) {
        ReportProblem(kernel,
                      Gbk(kColumnRefusedText) + id + "] [" + IntToString(column) + "] " + xmlPath,
                      kReportSource, kColumnRefusedLine);
      }
    }
    if (BoolAttribute(*record, "Visible") && !kernel->SetRecordVisible(classIndex, id, id)) {
      ReportProblem(kernel, Gbk(kVisibilityRefusedText) + id + "] " + xmlPath, kReportSource,
                    kVisibilityRefusedLine);
    }
  }
}

}  // namespace

int ClassTypeCode(const char* typeName) {
  struct TypeName {
    const char* name;
    int code;
  };
  static constexpr TypeName kTypeNames[] = {
      {"int", 2},     {"byte", 2},    {"word", 2},   {"dword", 2}, {"float", 3},
      {"string", 4},  {"wstring", 5}, {"object", 6}, {"bool", 1},
  };
  if (typeName == nullptr) return 0;
  for (const TypeName& type : kTypeNames) {
    if (EqualsIgnoreAsciiCase(typeName, type.name)) return type.code;
  }
  return 0;
}

bool AddClassProperty(IKernel* kernel, int classIndex, const char* name, int type, bool save,
                      bool col, bool xml, bool isPublic, bool isPrivate, const char* description) {
  if (kernel == nullptr) return false;
  if (name == nullptr) name = "";
  if (description == nullptr) description = "";
  // Col and Xml choose how a saved value is stored; Col wins.
  const int storageMode = !save ? 0 : col ? 2 : xml ? 3 : 0;
  if (!isPublic && !isPrivate) {
    return storageMode != 0
               ? kernel->AddStoredProperty(classIndex, name, type, storageMode, description)
               : kernel->AddProperty(classIndex, name, type, save, description);
  }
  return storageMode != 0
             ? kernel->AddStoredVisibleProperty(classIndex, name, type, "", isPublic, isPrivate,
                                                storageMode, description)
             : kernel->AddVisibleProperty(classIndex, name, type, "", isPublic, isPrivate, save,
                                          description);
}

int OnCreateClassFromXml(IKernel* kernel, int classIndex, const char* xmlPath) {
  if (kernel == nullptr || xmlPath == nullptr) return 0;
  std::string text;
  if (!ReadClassFile(kernel, xmlPath, text)) return 0;
  const XmlShape shape = MeasureXmlShape(text.c_str(), kMaxElementDepth);
  if (shape.depth > kMaxElementDepth || shape.mostAttributes > kMaxAttributes) return 0;

  // Parsed byte for byte: attribute texts reach the kernel exactly as the
  // file holds them, whatever its encoding, and the parser reads the
  // document exactly as the pre-scan did.
  TiXmlDocument document;
  document.Parse(text.c_str(), nullptr, TIXML_ENCODING_LEGACY);
  if (document.Error()) return 0;

  const TiXmlNode* root = document.FirstChild(kRootElement);
  if (root == nullptr) return 1;
  DeclareProperties(kernel, classIndex, xmlPath, *root);
  DeclareRecords(kernel, classIndex, xmlPath, *root);
  return 1;
}
