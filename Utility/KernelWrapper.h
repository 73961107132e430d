// Declaring the properties and records of a host class from an XML class
// file, while the host creates the class ("OnCreateClass").
//
//   int classIndex = args.GetInt(0);
//   OnCreateClassFromXml(kernel, classIndex, "Struct/Activity/OnlinePrizeSystem.xml");
#pragma once

#include <string>

class IKernel;

// Reads GetResourcePath() + xmlPath and declares every "Property" and
// "Record" it lists; each declaration the kernel refuses is reported. 1 when
// the file was read and parsed, 0 otherwise (nothing reported then): also 0
// for a document nested deeper than 256 elements or with an element of more
// than 64 attributes, which no class file has and which could exhaust the
// parser's stack or time.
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
// passes depthLimit. For the loader's limits, tests and tools.
struct XmlShape {
  int depth = 0;
  int mostAttributes = 0;
};
XmlShape MeasureXmlShape(const char* text, int depthLimit);

// A class file's contents as the parser reads them: line ends made "\n" (as
// TinyXML's own file loading does) and a UTF-8 byte-order mark dropped.
std::string ClassFileText(const std::string& contents);

// The class file's form: the elements OnCreateClassFromXml reads, and the
// limits beyond which it refuses a document unparsed. Class files nest three
// or four elements deep and give an element at most eight attributes; the
// parser recurses once per level and compares each new attribute with all
// earlier ones of its element, so a document beyond these limits could
// exhaust the stack or keep the parser busy for hours.
namespace ClassFileForm {
inline constexpr const char* kRootElement = "Object";
inline constexpr const char* kPropertiesElement = "BaseProperties";
inline constexpr const char* kPropertyElement = "Property";
inline constexpr const char* kRecordsElement = "RecordProperties";
inline constexpr const char* kRecordElement = "Record";
inline constexpr const char* kColumnElement = "Column";
inline constexpr int kMaxElementDepth = 256;
inline constexpr int kMaxAttributes = 64;
}  // namespace ClassFileForm
