#include "Utility/ClassFile.h"

#include <tinyxml.h>

#include <cstddef>
#include <string>

#include "Interface/IVarList.h"
#include "Utility/ClassFileShape.h"
#include "Utility/CodePage.h"
#include "Utility/Text.h"

using namespace ClassFileForm;

namespace {

// A type name and its code; the first name of each code is the one lint
// writes back.
struct ClassTypeNameCode {
  const char* name;
  int code;
};
constexpr ClassTypeNameCode kClassTypes[] = {
    {"bool", VarTypeBool},     {"int", VarTypeInt},         {"byte", VarTypeInt},
    {"word", VarTypeInt},      {"dword", VarTypeInt},       {"float", VarTypeFloat},
    {"string", VarTypeString}, {"wstring", VarTypeWideStr}, {"object", VarTypeObject},
};

constexpr const char* kByteOrderMark = "\xEF\xBB\xBF";

// TinyXML's own words for a failed parse, with its line when it has one.
std::string ParseFailure(const TiXmlDocument& document) {
  std::string description = document.ErrorDesc();
  if (document.ErrorRow() > 0) description += " (line " + IntToString(document.ErrorRow()) + ")";
  return description;
}

}  // namespace

std::string ClassFileText(const std::string& contents) {
  const std::size_t begin = contents.compare(0, 3, kByteOrderMark) == 0 ? 3 : 0;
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
  // TinyXML detects UTF-8 after a byte-order mark or from the declaration.
  const bool declaredUtf8 =
      contents.compare(0, 3, kByteOrderMark) == 0 || XmlDeclaresUtf8(text.c_str());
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

int ClassTypeCode(const char* typeName) {
  if (typeName == nullptr) return VarTypeNone;
  for (const ClassTypeNameCode& type : kClassTypes) {
    if (EqualsIgnoreAsciiCase(typeName, type.name)) return type.code;
  }
  return VarTypeNone;
}

const char* ClassTypeName(int typeCode) {
  for (const ClassTypeNameCode& type : kClassTypes) {
    if (type.code == typeCode) return type.name;
  }
  return nullptr;
}

int ClassStorageMode(bool save, bool col, bool xml) {
  // Col and Xml choose how a saved value is stored; Col wins.
  if (!save) return kNotStored;
  if (col) return kStoredAsColumn;
  return xml ? kStoredInXml : kNotStored;
}
