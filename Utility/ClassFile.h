// The class-file reader: an XML class file's contents read the way the
// loader and lint read them, its form (elements, limits), and the type
// names and storage modes its attributes stand for.
//
//   ClassFile file = ReadClassFile(contents);
//   if (file.Loaded()) Walk(file.Document().FirstChild(ClassFileForm::kRootElement));
#pragma once

#include <memory>
#include <string>

#include "Utility/ClassFileShape.h"

class TiXmlDocument;
class TiXmlElement;

// A class file's contents as the parser reads them: line ends made "\n" (as
// TinyXML's own file loading does) and a UTF-8 byte-order mark dropped.
std::string ClassFileText(const std::string& contents);

// How a class file was read.
enum class ClassFileReading {
  kRead,              // parsed in the encoding TinyXML detects
  kReadByteForByte,   // declared UTF-8, but parsed byte for byte: its bytes
                      // are no UTF-8 or only the byte-wise reading parses it
  kTooDeep,           // refused unparsed: nested deeper than kMaxElementDepth
  kTooManyAttributes, // refused unparsed: more than kMaxAttributes on an element
  kUnparsable,        // refused: the parser fails on it
};

// A class file's contents read the way the loader and lint read them. The
// encoding is the one TinyXML detects: UTF-8 after a byte-order mark or
// under an "<?xml" declaration (before the root element) whose encoding is
// empty, "UTF-8" or "UTF8"; otherwise byte for byte, as the file holds it
// (the system code page). The whole document is parsed in that encoding.
class ClassFile {
 public:
  ClassFile();
  ~ClassFile();
  ClassFile(ClassFile&&) noexcept;
  ClassFile& operator=(ClassFile&&) noexcept;

  ClassFileReading Reading() const { return reading_; }
  // Parsed: the document can be walked.
  bool Loaded() const {
    return reading_ == ClassFileReading::kRead || reading_ == ClassFileReading::kReadByteForByte;
  }
  // The parsed document; only when Loaded().
  const TiXmlDocument& Document() const { return *document_; }
  // An attribute's text in the system code page, as the kernel receives it
  // (a UTF-8 document's texts are converted into storage, character
  // references included; others are TinyXML's own); null when the element
  // lacks it.
  const char* Attribute(const TiXmlElement& element, const char* name, std::string& storage) const;
  // What the shape pre-scan measured.
  const XmlShape& Shape() const { return shape_; }
  // TinyXML's line of the parse failure behind kUnparsable or
  // kReadByteForByte (0 when none).
  int ErrorRow() const { return errorRow_; }
  // Why the file was refused or read byte for byte, in a sentence without
  // its end ("elements nest deeper than 256"); "" when read as detected.
  const std::string& Problem() const { return problem_; }

 private:
  friend ClassFile ReadClassFile(const std::string& contents);

  ClassFileReading reading_ = ClassFileReading::kUnparsable;
  bool utf8_ = false;
  XmlShape shape_;
  int errorRow_ = 0;
  std::string problem_;
  std::unique_ptr<TiXmlDocument> document_;
};

// Reads a class file's contents (as a file holds them) as described above.
ClassFile ReadClassFile(const std::string& contents);

// The type code (VarType) of a type name ("int", "float", "string", ...,
// in any case), VarTypeNone when unknown or null.
int ClassTypeCode(const char* typeName);

// The first type name of a type code ("int" for VarTypeInt); null for a
// code no type name has.
const char* ClassTypeName(int typeCode);

// The class file's form: the elements OnCreateClassFromXml reads, and the
// limits beyond which it refuses a document unparsed. Class files nest three
// or four elements deep and give an element at most eight attributes; the
// parser recurses once per level and compares each new attribute with all
// earlier ones of its element, so a document beyond these limits could
// exhaust the stack or keep the parser busy for long (one element of 1,024
// attributes costs it some tens of milliseconds, 16,384 many seconds: see
// docs/performance.md).
namespace ClassFileForm {
inline constexpr const char* kRootElement = "Object";
inline constexpr const char* kPropertiesElement = "BaseProperties";
inline constexpr const char* kPropertyElement = "Property";
inline constexpr const char* kRecordsElement = "RecordProperties";
inline constexpr const char* kRecordElement = "Record";
inline constexpr const char* kColumnElement = "Column";
inline constexpr int kMaxElementDepth = 256;
inline constexpr int kMaxAttributes = 1024;
// How a saved member is stored: the storageMode of IKernel's AddStored*
// operations.
inline constexpr int kNotStored = 0;
inline constexpr int kStoredAsColumn = 2;  // an own column
inline constexpr int kStoredInXml = 3;     // inside the object's XML data
}  // namespace ClassFileForm

// The storage mode a class file's flags select: Col and Xml count only with
// Save, and Col wins; kNotStored when neither applies.
int ClassStorageMode(bool save, bool col, bool xml);
