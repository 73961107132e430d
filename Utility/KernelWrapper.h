// Declaring the properties and records of a host class from an XML class
// file, while the host creates the class ("OnCreateClass").
//
//   int classIndex = args.GetInt(0);
//   OnCreateClassFromXml(kernel, classIndex, "Struct/Activity/OnlinePrizeSystem.xml");
#pragma once

#include <memory>
#include <string>

class IKernel;
class TiXmlDocument;
class TiXmlElement;

// Reads GetResourcePath() + xmlPath (see ReadClassFile) and declares every
// "Property" and "Record" it lists; each declaration the kernel refuses is
// reported. 1 when the file was read and parsed, 0 otherwise: 0 and a
// report for a file that cannot be read (missing, a directory); 0 and a
// report saying why for a file refused unparsed (nested deeper than 256 elements or with an element
// of more than 1,024 attributes, which could exhaust the parser's stack or
// time) or that does not parse. A file declared UTF-8 that is read byte for
// byte instead is reported too, and loads.
int OnCreateClassFromXml(IKernel* kernel, int classIndex, const char* xmlPath);

// Declares one property through the kernel operation its flags select and
// answers the kernel's result (false for a null kernel). Col and Xml count
// only with save; a null name or description is passed as "".
bool AddClassProperty(IKernel* kernel, int classIndex, const char* name, int type, bool save,
                      bool col, bool xml, bool isPublic, bool isPrivate, const char* description);

// The type code of a type name ("int", "float", "string", ...), 0 when unknown.
int ClassTypeCode(const char* typeName);

// What the XML parser would build from text, measured without building it:
// the deepest element nesting it reaches (the root element is level 1) and
// the most attributes it reads on one element. Scanning stops once depth
// passes depthLimit. utf8: as TinyXML reads valid UTF-8 (which also skips
// U+FEFF, U+FFFE and U+FFFF where it skips white space), else byte for byte.
// For the loader's limits, tests and tools.
struct XmlShape {
  int depth = 0;
  int mostAttributes = 0;
};
XmlShape MeasureXmlShape(const char* text, int depthLimit, bool utf8 = false);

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

// Declares what a loaded class file lists, as OnCreateClassFromXml does;
// xmlPath names the file in the refusal reports.
void DeclareClassFile(IKernel* kernel, int classIndex, const char* xmlPath, const ClassFile& file);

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
}  // namespace ClassFileForm
