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
// A file refused whole, or read byte for byte although declared UTF-8.
constexpr int kTooDeepLine = 150;
constexpr int kTooManyAttributesLine = 151;
constexpr int kUnparsableLine = 152;
constexpr int kReadByteForByteLine = 153;
constexpr int kUnreadableLine = 149;
constexpr const char* kUnreadableProblem = "cannot be read (no such file, or not a file)";

// The report texts, written here in UTF-8 and sent in GBK.
constexpr const char* kPropertyRefusedText = "OnCreateClassFromXml失败: xml=";
constexpr const char* kPropertyIdText = ", id=";
constexpr const char* kRecordRefusedText = "OnCreateClassFromXml失败: 添加表失败:[";
constexpr const char* kColumnRefusedText = "OnCreateClassFromXml失败: 设置表的列类型失败:[";
constexpr const char* kVisibilityRefusedText = "OnCreateClassFromXml失败: 设置表的可见失败:[";
// Followed by the path and why: "xml=PATH, is declared UTF-8 but ...".
constexpr const char* kReadByteForByteText = "OnCreateClassFromXml: xml=";
constexpr unsigned kReportCodePage = 936;

using namespace ClassFileForm;

std::string Gbk(const char* utf8Text) {
  return WideToMultiByteString(MultiByteToWideString(utf8Text, kUtf8CodePage), kReportCodePage);
}

// An attribute's text as the kernel receives it (kept in storage when it
// was converted); "" when absent.
const char* KernelText(const ClassFile& file, const TiXmlElement& element, const char* name,
                       std::string& storage) {
  const char* text = file.Attribute(element, name, storage);
  return text != nullptr ? text : "";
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

void DeclareProperties(IKernel* kernel, int classIndex, const char* xmlPath,
                       const ClassFile& file, const TiXmlNode& root) {
  const TiXmlNode* properties = root.FirstChild(kPropertiesElement);
  if (properties == nullptr) return;
  const TiXmlNode* first = properties->FirstChild(kPropertyElement);
  for (const TiXmlElement* property = first != nullptr ? first->ToElement() : nullptr;
       property != nullptr; property = property->NextSiblingElement(kPropertyElement)) {
    // Without an "Id" the kernel is asked for the empty name, never a null one.
    std::string idStorage;
    std::string descriptionStorage;
    const char* id = KernelText(file, *property, "Id", idStorage);
    const bool declared = AddClassProperty(
        kernel, classIndex, id, ClassTypeCode(property->Attribute("Type")),
        BoolAttribute(*property, "Save"), BoolAttribute(*property, "Col"),
        BoolAttribute(*property, "Xml"), BoolAttribute(*property, "Public"),
        BoolAttribute(*property, "Private"),
        KernelText(file, *property, "Description", descriptionStorage));
    if (!declared) {
      ReportProblem(kernel, Gbk(kPropertyRefusedText) + xmlPath + kPropertyIdText + id,
                    kReportSource, kPropertyRefusedLine);
    }
  }
}

void DeclareRecords(IKernel* kernel, int classIndex, const char* xmlPath, const ClassFile& file,
                    const TiXmlNode& root) {
  const TiXmlNode* records = root.FirstChild(kRecordsElement);
  if (records == nullptr) return;
  const TiXmlNode* first = records->FirstChild(kRecordElement);
  for (const TiXmlElement* record = first != nullptr ? first->ToElement() : nullptr;
       record != nullptr; record = record->NextSiblingElement(kRecordElement)) {
    std::string idStorage;
    const char* id = KernelText(file, *record, "Id", idStorage);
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

namespace {

bool IsUtf8EncodingName(const char* name) {
  return *name == '\0' || StartsWithNoCase(name, "UTF-8") || StartsWithNoCase(name, "UTF8");
}

// Whether TinyXML detects UTF-8 in text (contents after ClassFileText;
// byteOrderMark: the contents began with one): after a byte-order mark, or
// from the first "<?xml" declaration, which counts when it comes before the
// root element. Comments and other markup may precede it.
bool DetectsUtf8(const std::string& text, bool byteOrderMark) {
  if (byteOrderMark) return true;
  const char* p = text.c_str();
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

// TinyXML's own words for a failed parse, with its line when it has one.
std::string ParseFailure(const TiXmlDocument& document) {
  std::string description = document.ErrorDesc();
  if (document.ErrorRow() > 0) description += " (line " + IntToString(document.ErrorRow()) + ")";
  return description;
}


}  // namespace

ClassFile::ClassFile() = default;
ClassFile::~ClassFile() = default;
ClassFile::ClassFile(ClassFile&&) noexcept = default;
ClassFile& ClassFile::operator=(ClassFile&&) noexcept = default;

const char* ClassFile::Attribute(const TiXmlElement& element, const char* name,
                                std::string& storage) const {
  const char* value = element.Attribute(name);
  if (value == nullptr || !utf8_) return value;
  storage = WideToMultiByteString(MultiByteToWideString(value, kUtf8CodePage), kSystemCodePage);
  return storage.c_str();
}

ClassFile ReadClassFile(const std::string& contents) {
  ClassFile file;
  const std::string text = ClassFileText(contents);
  const bool declaredUtf8 = DetectsUtf8(text, contents.compare(0, 3, "\xEF\xBB\xBF") == 0);
  // TinyXML's UTF-8 reading steps over a multi-byte character by its first
  // byte alone and can run past the end of text that is no UTF-8; such text
  // is read byte for byte, as a file of the system code page.
  bool noUtf8 = false;
  if (declaredUtf8) MultiByteToWideString(text.c_str(), kUtf8CodePage, &noUtf8);

  // The limits, measured for one reading; false when they refuse the file.
  const auto withinLimits = [&](bool utf8) {
    file.shape_ = MeasureXmlShape(text.c_str(), kMaxElementDepth, utf8);
    if (file.shape_.depth > kMaxElementDepth) {
      file.reading_ = ClassFileReading::kTooDeep;
      file.problem_ = "elements nest deeper than " + IntToString(kMaxElementDepth);
      return false;
    }
    if (file.shape_.mostAttributes > kMaxAttributes) {
      file.reading_ = ClassFileReading::kTooManyAttributes;
      file.problem_ = "an element has " + IntToString(file.shape_.mostAttributes) +
                      " attributes, more than " + IntToString(kMaxAttributes);
      return false;
    }
    return true;
  };

  std::string utf8Failure;
  int utf8FailureRow = 0;
  if (declaredUtf8 && !noUtf8) {
    if (!withinLimits(true)) return file;
    auto document = std::make_unique<TiXmlDocument>();
    document->Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (!document->Error()) {
      file.reading_ = ClassFileReading::kRead;
      file.utf8_ = true;
      file.document_ = std::move(document);
      return file;
    }
    // Older files keep system code page bytes under a UTF-8 declaration;
    // the byte-wise reading may still parse them.
    utf8Failure = ParseFailure(*document);
    utf8FailureRow = document->ErrorRow();
  }

  if (!withinLimits(false)) return file;
  auto document = std::make_unique<TiXmlDocument>();
  document->Parse(text.c_str(), nullptr, TIXML_ENCODING_LEGACY);
  if (document->Error()) {
    file.reading_ = ClassFileReading::kUnparsable;
    file.problem_ = "does not parse: " + (utf8Failure.empty() ? ParseFailure(*document) : utf8Failure);
    file.errorRow_ = utf8Failure.empty() ? document->ErrorRow() : utf8FailureRow;
    return file;
  }
  file.document_ = std::move(document);
  if (!declaredUtf8) {
    file.reading_ = ClassFileReading::kRead;
    return file;
  }
  file.reading_ = ClassFileReading::kReadByteForByte;
  file.errorRow_ = utf8FailureRow;
  file.problem_ = "is declared UTF-8 but " +
                  (noUtf8 ? std::string("holds bytes that are no UTF-8")
                          : "does not parse as UTF-8: " + utf8Failure) +
                  "; it is read byte for byte, in the system code page";
  return file;
}

void DeclareClassFile(IKernel* kernel, int classIndex, const char* xmlPath, const ClassFile& file) {
  if (kernel == nullptr || xmlPath == nullptr || !file.Loaded()) return;
  const TiXmlNode* root = file.Document().FirstChild(kRootElement);
  if (root == nullptr) return;
  DeclareProperties(kernel, classIndex, xmlPath, file, *root);
  DeclareRecords(kernel, classIndex, xmlPath, file, *root);
}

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

namespace {

// Reports why a class file is not read; answers the loader's 0.
int ReportRefusedFile(IKernel* kernel, const char* xmlPath, const std::string& problem, int line) {
  ReportProblem(kernel,
                Gbk(kPropertyRefusedText) + xmlPath + ", " + problem + ": the file is not read",
                kReportSource, line);
  return 0;
}

}  // namespace

int OnCreateClassFromXml(IKernel* kernel, int classIndex, const char* xmlPath) {
  if (kernel == nullptr || xmlPath == nullptr) return 0;
  std::string contents;
  // A missing class file leaves its class without every member it
  // declares; the modules then refuse what they cannot record, and the
  // server learns why here.
  if (!ReadResourceFile(ResourceFilePath(kernel, xmlPath), contents)) {
    return ReportRefusedFile(kernel, xmlPath, kUnreadableProblem, kUnreadableLine);
  }
  const ClassFile file = ReadClassFile(contents);
  switch (file.Reading()) {
    case ClassFileReading::kRead:
      break;
    case ClassFileReading::kReadByteForByte:
      ReportProblem(kernel, kReadByteForByteText + (xmlPath + (", " + file.Problem())),
                    kReportSource, kReadByteForByteLine);
      break;
    case ClassFileReading::kTooDeep:
      return ReportRefusedFile(kernel, xmlPath, file.Problem(), kTooDeepLine);
    case ClassFileReading::kTooManyAttributes:
      return ReportRefusedFile(kernel, xmlPath, file.Problem(), kTooManyAttributesLine);
    case ClassFileReading::kUnparsable:
      return ReportRefusedFile(kernel, xmlPath, file.Problem(), kUnparsableLine);
  }
  DeclareClassFile(kernel, classIndex, xmlPath, file);
  return 1;
}
