#include "Utility/ClassDeclaration.h"

#include <tinyxml.h>

#include <string>

#include "Interface/IKernel.h"
#include "Utility/ClassFile.h"
#include "Utility/CodePage.h"
#include "Utility/Report.h"
#include "Utility/ResourceFile.h"
#include "Utility/Text.h"

namespace {

// The location line of the refusal reports: this loader's name in the
// logs, kept from the file it first lived in, since logs are searched by it.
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
                           ? kernel->AddStoredRecord(classIndex, id, cols, maxRows, kStoredAsColumn)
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

void DeclareClassFile(IKernel* kernel, int classIndex, const char* xmlPath, const ClassFile& file) {
  if (kernel == nullptr || xmlPath == nullptr || !file.Loaded()) return;
  const TiXmlNode* root = file.Document().FirstChild(kRootElement);
  if (root == nullptr) return;
  DeclareProperties(kernel, classIndex, xmlPath, file, *root);
  DeclareRecords(kernel, classIndex, xmlPath, file, *root);
}

bool AddClassProperty(IKernel* kernel, int classIndex, const char* name, int type, bool save,
                      bool col, bool xml, bool isPublic, bool isPrivate, const char* description) {
  if (kernel == nullptr) return false;
  if (name == nullptr) name = "";
  if (description == nullptr) description = "";
  const int storageMode = ClassStorageMode(save, col, xml);
  if (!isPublic && !isPrivate) {
    return storageMode != kNotStored
               ? kernel->AddStoredProperty(classIndex, name, type, storageMode, description)
               : kernel->AddProperty(classIndex, name, type, save, description);
  }
  return storageMode != kNotStored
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
