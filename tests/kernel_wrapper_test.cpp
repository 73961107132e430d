// Class declarations from XML files through a recording kernel: type names,
// boolean texts, storage modes, skipped records, column numbering, the GBK
// texts of the refusal reports, the encodings files declare, and the
// reports of files refused whole or read byte for byte.
#include "Utility/ClassDeclaration.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <functional>
#include <string>

#include "Interface/IVarList.h"
#include "Utility/CodePage.h"
#include "tests/support/MockKernel.h"
#include "tests/support/ScratchDir.h"

namespace {

using ::testing::_;
using ::testing::InSequence;
using ::testing::Return;
using ::testing::StrEq;
using ::testing::StrictMock;

constexpr int kClassIndex = 7;
constexpr const char* kLocationPrefix = "..\\Utility\\KernelWrapper (";
// The report texts in GBK: "失败", "添加表失败", "设置表的列类型失败", "设置表的可见失败".
const std::string kFailed = "OnCreateClassFromXml\xCA\xA7\xB0\xDC: ";
const std::string kAddRecordFailed = "\xCC\xED\xBC\xD3\xB1\xED\xCA\xA7\xB0\xDC:[";
const std::string kColumnTypeFailed =
    "\xC9\xE8\xD6\xC3\xB1\xED\xB5\xC4\xC1\xD0\xC0\xE0\xD0\xCD\xCA\xA7\xB0\xDC:[";
const std::string kVisibleFailed = "\xC9\xE8\xD6\xC3\xB1\xED\xB5\xC4\xBF\xC9\xBC\xFB\xCA\xA7\xB0\xDC:[";

// Expects one refusal report: message and location through Echo, then both
// through Trace.
void ExpectReport(MockKernel& kernel, const std::string& message, int line) {
  const std::string location = kLocationPrefix + std::to_string(line) + ")";
  InSequence order;
  EXPECT_CALL(kernel, Echo(StrEq(message)));
  EXPECT_CALL(kernel, Echo(StrEq(location)));
  EXPECT_CALL(kernel, Trace(StrEq(message)));
  EXPECT_CALL(kernel, Trace(StrEq(location)));
}

// A class file whose deepest element is at level depth (at least 3): the
// property sits beside a chain of empty elements below BaseProperties.
std::string NestedClassFile(int depth) {
  std::string chain;
  for (int i = 0; i < depth - 2; ++i) chain += "<Deep>";
  for (int i = 0; i < depth - 2; ++i) chain += "</Deep>";
  return "<Object><BaseProperties><Property Id=\"P\" Type=\"int\"/>" + chain +
         "</BaseProperties></Object>";
}

// A class file whose property has attributes attributes: Id, Type and
// unread extras.
std::string WideClassFile(int attributes) {
  std::string property = "<Property Id=\"P\" Type=\"int\"";
  for (int i = 2; i < attributes; ++i) property += " Extra" + std::to_string(i) + "=\"1\"";
  return "<Object><BaseProperties>" + property + "/></BaseProperties></Object>";
}

class KernelWrapperTest : public ::testing::Test {
 protected:
  void SetUp() override { AllowResourcePath(); }
  void AllowResourcePath() {
    EXPECT_CALL(kernel_, GetResourcePath())
        .Times(::testing::AnyNumber())
        .WillRepeatedly(Return(resourcePath_.c_str()));
  }

  // Writes "Struct/Activity/Test.xml" and loads it.
  int Load(const std::string& contents) {
    resources_.Write("Struct/Activity/Test.xml", contents);
    return OnCreateClassFromXml(&kernel_, kClassIndex, "Struct/Activity/Test.xml");
  }

  const ScratchDir resources_{"kernel_wrapper_test"};
  const std::string resourcePath_ = resources_.Path();
  StrictMock<MockKernel> kernel_;
};

TEST(KernelWrapperTypesTest, TypeNamesMapToTypeCodesWithoutCase) {
  struct Case {
    const char* name;
    int code;
  };
  const Case cases[] = {
      {"int", 2},    {"BYTE", 2},    {"Word", 2},     {"DWORD", 2},   {"float", 3},
      {"String", 4}, {"wstring", 5}, {"OBJECT", 6},   {"bool", 1},    {"double", 0},
      {"", 0},       {"int ", 0},    {"int64", 0},    {"wstr", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ClassTypeCode(c.name), c.code);
  }
  EXPECT_EQ(ClassTypeCode(nullptr), 0);
}

// Lint writes a type code back as a name: each code a name has comes back
// as a name of that code, and codes no name has come back as none.
TEST(KernelWrapperTypesTest, TypeCodesNameBackToTheirFirstName) {
  struct Case {
    int code;
    const char* name;  // null: no name
  };
  const Case cases[] = {
      {VarTypeBool, "bool"},       {VarTypeInt, "int"},        {VarTypeFloat, "float"},
      {VarTypeString, "string"},   {VarTypeWideStr, "wstring"}, {VarTypeObject, "object"},
      {VarTypeNone, nullptr},      {VarTypeUserData, nullptr}, {VarTypeInt64, nullptr},
      {-1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const char* name = ClassTypeName(c.code);
    if (c.name == nullptr) {
      EXPECT_EQ(name, nullptr);
    } else {
      ASSERT_NE(name, nullptr);
      EXPECT_STREQ(name, c.name);
      EXPECT_EQ(ClassTypeCode(name), c.code);
    }
  }
}

// Col and Xml count only with Save, and Col wins.
TEST(KernelWrapperTypesTest, StorageModeFollowsSaveColAndXml) {
  struct Case {
    bool save, col, xml;
    int mode;
  };
  const Case cases[] = {
      {false, false, false, ClassFileForm::kNotStored},
      {false, true, true, ClassFileForm::kNotStored},
      {true, false, false, ClassFileForm::kNotStored},
      {true, true, false, ClassFileForm::kStoredAsColumn},
      {true, true, true, ClassFileForm::kStoredAsColumn},
      {true, false, true, ClassFileForm::kStoredInXml},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "save " << c.save << " col " << c.col << " xml " << c.xml);
    EXPECT_EQ(ClassStorageMode(c.save, c.col, c.xml), c.mode);
  }
  // The numbers the kernel's AddStored* operations take.
  EXPECT_EQ(ClassFileForm::kStoredAsColumn, 2);
  EXPECT_EQ(ClassFileForm::kStoredInXml, 3);
}

TEST(KernelWrapperTypesTest, AddClassPropertyPicksTheKernelOperationByItsFlags) {
  enum class Operation { kPlain, kVisible, kStored, kStoredVisible };
  struct Case {
    const char* name;
    bool save, col, xml, isPublic, isPrivate;
    Operation operation;
    int storageMode;  // for the stored operations
  };
  const Case cases[] = {
      {"nothing set", false, false, false, false, false, Operation::kPlain, 0},
      {"saved", true, false, false, false, false, Operation::kPlain, 0},
      {"saved as column", true, true, false, false, false, Operation::kStored, 2},
      {"saved as column, xml too", true, true, true, false, false, Operation::kStored, 2},
      {"saved in xml", true, false, true, false, false, Operation::kStored, 3},
      {"column without save", false, true, true, false, false, Operation::kPlain, 0},
      {"public", false, false, false, true, false, Operation::kVisible, 0},
      {"private, saved", true, false, false, false, true, Operation::kVisible, 0},
      {"public column", true, true, false, true, false, Operation::kStoredVisible, 2},
      {"private xml", true, false, true, false, true, Operation::kStoredVisible, 3},
      {"both visible, xml without save", false, false, true, true, true, Operation::kVisible, 0},
  };
  for (const Case& c : cases) {
    for (bool accepted : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (accepted ? ", accepted" : ", refused"));
      StrictMock<MockKernel> kernel;
      switch (c.operation) {
        case Operation::kPlain:
          EXPECT_CALL(kernel, AddProperty(kClassIndex, StrEq("P"), 4, c.save, StrEq("d")))
              .WillOnce(Return(accepted));
          break;
        case Operation::kVisible:
          EXPECT_CALL(kernel, AddVisibleProperty(kClassIndex, StrEq("P"), 4, StrEq(""),
                                                 c.isPublic, c.isPrivate, c.save, StrEq("d")))
              .WillOnce(Return(accepted));
          break;
        case Operation::kStored:
          EXPECT_CALL(kernel,
                      AddStoredProperty(kClassIndex, StrEq("P"), 4, c.storageMode, StrEq("d")))
              .WillOnce(Return(accepted));
          break;
        case Operation::kStoredVisible:
          EXPECT_CALL(kernel, AddStoredVisibleProperty(kClassIndex, StrEq("P"), 4, StrEq(""),
                                                       c.isPublic, c.isPrivate, c.storageMode,
                                                       StrEq("d")))
              .WillOnce(Return(accepted));
          break;
      }
      EXPECT_EQ(AddClassProperty(&kernel, kClassIndex, "P", 4, c.save, c.col, c.xml, c.isPublic,
                                 c.isPrivate, "d"),
                accepted);
    }
  }
  StrictMock<MockKernel> kernel;
  EXPECT_CALL(kernel, AddProperty(kClassIndex, StrEq(""), 0, false, StrEq("")))
      .WillOnce(Return(true));
  EXPECT_TRUE(AddClassProperty(&kernel, kClassIndex, nullptr, 0, false, false, false, false, false,
                               nullptr));
  EXPECT_FALSE(AddClassProperty(nullptr, kClassIndex, "P", 2, false, false, false, false, false, ""));
}

TEST_F(KernelWrapperTest, DeclaresPropertiesAndRecordsInDocumentOrder) {
  {
    InSequence order;
    EXPECT_CALL(kernel_, AddStoredProperty(kClassIndex, StrEq("ActiveTime"), 2, 2, StrEq("")))
        .WillOnce(Return(true));
    EXPECT_CALL(kernel_, AddProperty(kClassIndex, StrEq("Flag"), 0, false, StrEq("no type")))
        .WillOnce(Return(true));
    EXPECT_CALL(kernel_, AddStoredProperty(kClassIndex, StrEq("Note"), 5, 3, StrEq("")))
        .WillOnce(Return(true));
    EXPECT_CALL(kernel_, AddVisibleProperty(kClassIndex, StrEq("Shown"), 3, StrEq(""), true, false,
                                            false, StrEq("")))
        .WillOnce(Return(true));
    EXPECT_CALL(kernel_, AddRecord(kClassIndex, StrEq("PrizeRec"), 3, 10, true))
        .WillOnce(Return(true));
    EXPECT_CALL(kernel_, SetRecordColType(kClassIndex, StrEq("PrizeRec"), 0, 2))
        .WillOnce(Return(true));
    EXPECT_CALL(kernel_, SetRecordColType(kClassIndex, StrEq("PrizeRec"), 1, 4))
        .WillOnce(Return(true));
    EXPECT_CALL(kernel_, SetRecordColType(kClassIndex, StrEq("PrizeRec"), 2, 0))
        .WillOnce(Return(true));
    EXPECT_CALL(kernel_, SetRecordVisible(kClassIndex, StrEq("PrizeRec"), StrEq("PrizeRec")))
        .WillOnce(Return(true));
    EXPECT_CALL(kernel_, AddStoredRecord(kClassIndex, StrEq("LottoRec"), 1, 5, 2))
        .WillOnce(Return(true));
    EXPECT_CALL(kernel_, SetRecordColType(kClassIndex, StrEq("LottoRec"), 0, 6))
        .WillOnce(Return(true));
    EXPECT_CALL(kernel_, AddRecord(kClassIndex, StrEq("TempRec"), 2, 1, false))
        .WillOnce(Return(true));
  }
  EXPECT_EQ(Load("<?xml version=\"1.0\" encoding=\"gb2312\"?>\n"
                 "<!-- class members -->\n"
                 "<Object>\n"
                 "  <BaseProperties>\n"
                 "    <Property Id=\"ActiveTime\" Type=\"DWORD\" Save=\"1\" Col=\"TRUE\" Xml=\"true\"/>\n"
                 "    <Property Id=\"Flag\" Save=\"yes\" Description=\"no type\"/>\n"
                 "    <!-- skipped: not a Property -->\n"
                 "    <Other Id=\"x\"/>\n"
                 "    <Property Id=\"Note\" Type=\"wstring\" Save=\"True\" Col=\"0\" Xml=\"1\"/>\n"
                 "    <Property Id=\"Shown\" Type=\"float\" Public=\"true\"/>\n"
                 "  </BaseProperties>\n"
                 "  <RecordProperties>\n"
                 "    <Record Id=\"PrizeRec\" Cols=\"3\" MaxRows=\"10\" Save=\"true\" Visible=\"1\">\n"
                 "      <Column Type=\"int\"/><Column Type=\"string\"/><Column/>\n"
                 "    </Record>\n"
                 "    <Record Id=\"LottoRec\" Cols=\"1\" MaxRows=\"5\" Save=\"1\" Col=\"1\">\n"
                 "      <Column Type=\"object\"/>\n"
                 "    </Record>\n"
                 "    <Record Id=\"TempRec\" Cols=\" 2\" MaxRows=\"1x\" Col=\"true\"/>\n"
                 "  </RecordProperties>\n"
                 "</Object>\n"),
            1);
}

TEST_F(KernelWrapperTest, RefusalsAreReportedInGbkAndTheWalkGoesOn) {
  const std::string path = "Struct/Activity/Test.xml";
  {
    InSequence order;
    EXPECT_CALL(kernel_, AddProperty(kClassIndex, StrEq("First"), 2, false, StrEq("")))
        .WillOnce(Return(false));
    ExpectReport(kernel_, kFailed + "xml=" + path + ", id=First", 185);
    // A property without Id is declared under the empty name.
    EXPECT_CALL(kernel_, AddProperty(kClassIndex, StrEq(""), 2, false, StrEq("")))
        .WillOnce(Return(false));
    ExpectReport(kernel_, kFailed + "xml=" + path + ", id=", 185);
    EXPECT_CALL(kernel_, AddProperty(kClassIndex, StrEq("Third"), 4, false, StrEq("")))
        .WillOnce(Return(true));
    // The record is refused; its columns and visibility are still declared,
    // and the columns count on after a refused one.
    EXPECT_CALL(kernel_, AddRecord(kClassIndex, StrEq("Rec"), 3, 4, false)).WillOnce(Return(false));
    ExpectReport(kernel_, kFailed + kAddRecordFailed + "Rec] " + path, 201);
    EXPECT_CALL(kernel_, SetRecordColType(kClassIndex, StrEq("Rec"), 0, 2)).WillOnce(Return(true));
    EXPECT_CALL(kernel_, SetRecordColType(kClassIndex, StrEq("Rec"), 1, 3)).WillOnce(Return(false));
    ExpectReport(kernel_, kFailed + kColumnTypeFailed + "Rec] [1] " + path, 212);
    EXPECT_CALL(kernel_, SetRecordColType(kClassIndex, StrEq("Rec"), 2, 5)).WillOnce(Return(true));
    EXPECT_CALL(kernel_, SetRecordVisible(kClassIndex, StrEq("Rec"), StrEq("Rec")))
        .WillOnce(Return(false));
    ExpectReport(kernel_, kFailed + kVisibleFailed + "Rec] " + path, 220);
    // A record without MaxRows is skipped whole; the next one is declared.
    EXPECT_CALL(kernel_, AddRecord(kClassIndex, StrEq("Next"), 1, 2, false)).WillOnce(Return(true));
  }
  EXPECT_EQ(Load("<Object><BaseProperties>"
                 "<Property Id=\"First\" Type=\"int\"/>"
                 "<Property Type=\"int\"/>"
                 "<Property Id=\"Third\" Type=\"string\"/>"
                 "</BaseProperties><RecordProperties>"
                 "<Record Id=\"Rec\" Cols=\"3\" MaxRows=\"4\" Visible=\"TRUE\">"
                 "<Column Type=\"int\"/><Column Type=\"float\"/><Column Type=\"wstring\"/>"
                 "</Record>"
                 "<Record Id=\"NoRows\" Cols=\"3\" Visible=\"true\"><Column Type=\"int\"/></Record>"
                 "<Record Id=\"BadCols\" Cols=\"three\" MaxRows=\"4\"/>"
                 "<Record Id=\"Next\" Cols=\"1\" MaxRows=\"2\"/>"
                 "</RecordProperties></Object>"),
            1);
}

TEST_F(KernelWrapperTest, DocumentsThatDeclareNothing) {
  struct Case {
    const char* name;
    std::string contents;
  };
  const Case cases[] = {
      {"root not named Object", "<Class><BaseProperties><Property Id=\"x\"/></BaseProperties></Class>"},
      {"only a declaration", "<?xml version=\"1.0\"?>"},
      {"element names are case-sensitive",
       "<Object><baseproperties><Property Id=\"x\"/></baseproperties></Object>"},
      {"first child named Property is no element",
       "<Object><BaseProperties><!--Property--><Property Id=\"x\"/></BaseProperties></Object>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A StrictMock kernel: nothing is declared and nothing is reported.
    EXPECT_EQ(Load(c.contents), 1);
  }
  // No path or no kernel: nothing to read and nobody to tell.
  EXPECT_EQ(OnCreateClassFromXml(&kernel_, kClassIndex, nullptr), 0);
  EXPECT_EQ(OnCreateClassFromXml(nullptr, kClassIndex, "Struct/Activity/Test.xml"), 0);
}

// A missing class file used to leave its class silently without the members
// it declares (an online prize then could not be recorded and was given on
// every claim). It is now reported like a file that does not parse.
TEST_F(KernelWrapperTest, MissingClassFileIsReported) {
  resources_.Write("Struct/Activity/Test.xml", "<Object/>");
  const char* const paths[] = {"Struct/Activity/Missing.xml", "Struct"};  // a directory too
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    ExpectReport(kernel_,
                 kFailed + "xml=" + path +
                     ", cannot be read (no such file, or not a file): the file is not read",
                 149);
    EXPECT_EQ(OnCreateClassFromXml(&kernel_, kClassIndex, path), 0);
    ::testing::Mock::VerifyAndClearExpectations(&kernel_);
    AllowResourcePath();
  }
}

// A refused file used to leave its class silently without every property.
// Each refusal now writes the standard report: message and location
// through Echo, then both through Trace, and nothing is declared.
TEST_F(KernelWrapperTest, RefusedFilesSayWhy) {
  const std::string prefix = kFailed + "xml=Struct/Activity/Test.xml, ";
  const std::string suffix = ": the file is not read";
  struct Case {
    const char* name;
    std::string contents;
    std::string reason;
    int line;
  };
  const Case cases[] = {
      {"malformed", "<Object><BaseProperties><Property Id=\"x\"/></Object>",
       "does not parse: Error reading end tag. (line 1)", 152},
      {"truncated", "<Object><BaseProperties><Property Id=\"x",
       "does not parse: Error parsing Element. (line 1)", 152},
      {"empty", "", "does not parse: Error document empty.", 152},
      {"binary", std::string("\x00\x01\xFF<\x80>", 6), "does not parse: Error document empty.",
       152},
      {"a parse error on line 3", "<Object>\n<BaseProperties>\n<Property Id=x Type=\"/>",
       "does not parse: Error parsing Element. (line 3)", 152},
      {"malformed UTF-8 file", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Object></Objec>",
       "does not parse: Error reading end tag. (line 2)", 152},
      {"nested 257 deep", NestedClassFile(257), "elements nest deeper than 256", 150},
      {"nested 100000 deep", NestedClassFile(100000), "elements nest deeper than 256", 150},
      {"an element of 1025 attributes", WideClassFile(1025),
       "an element has 1025 attributes, more than 1024", 151},
      {"an element of 5000 attributes in UTF-8", "\xEF\xBB\xBF" + WideClassFile(5000),
       "an element has 5000 attributes, more than 1024", 151},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectReport(kernel_, prefix + c.reason + suffix, c.line);
    EXPECT_EQ(Load(c.contents), 0);
    ::testing::Mock::VerifyAndClearExpectations(&kernel_);
    AllowResourcePath();
  }
}

TEST_F(KernelWrapperTest, FileFormsThatStillLoad) {
  struct Case {
    const char* name;
    std::string relative;  // where the file is written
    std::string xmlPath;   // what the caller passes
    std::string contents;
  };
  const std::string declaration = "<Object><BaseProperties><Property Id=\"P\" Type=\"int\"/>"
                                  "</BaseProperties></Object>";
  const Case cases[] = {
      {"backslash separators", "Struct/Activity/A.xml", "Struct\\Activity\\A.xml", declaration},
      {"byte-order mark", "B.xml", "B.xml", "\xEF\xBB\xBF" + declaration},
      {"CR LF line ends", "C.xml", "C.xml",
       "<?xml version=\"1.0\"?>\r\n<Object>\r\n<BaseProperties>\r\n<Property\r\nId=\"P\" "
       "Type=\"int\"/>\r\n</BaseProperties>\r\n</Object>\r\n"},
      {"nested 256 deep", "D.xml", "D.xml", NestedClassFile(256)},
      // Refused without a word while the cap was 64.
      {"an element of 70 attributes", "E.xml", "E.xml", WideClassFile(70)},
      {"an element of 1024 attributes", "F.xml", "F.xml", WideClassFile(1024)},
      {"1024 attributes in UTF-8", "G.xml", "G.xml",
       "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + WideClassFile(1024)},
      {"a byte-order mark before the root's name is white space in UTF-8", "H.xml", "H.xml",
       "\xEF\xBB\xBF<\xEF\xBB\xBFObject><BaseProperties><Property Id=\"P\" Type=\"int\"/>"
       "</BaseProperties></Object>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resources_.Write(c.relative, c.contents);
    EXPECT_CALL(kernel_, AddProperty(kClassIndex, StrEq("P"), 2, false, StrEq("")))
        .WillOnce(Return(true));
    EXPECT_EQ(OnCreateClassFromXml(&kernel_, kClassIndex, c.xmlPath.c_str()), 1);
    ::testing::Mock::VerifyAndClearExpectations(&kernel_);
    AllowResourcePath();
  }
}

// A class file is read in the encoding TinyXML detects. A UTF-8 file's
// names and descriptions, character references included, reach the kernel
// in the system code page (GBK); a file of the system code page, declared
// so or not declared at all, is passed on byte for byte.
TEST_F(KernelWrapperTest, ClassFilesAreReadInTheEncodingTheyDeclare) {
  // "中文" in GBK and in UTF-8.
  const std::string gbk = "\xD6\xD0\xCE\xC4";
  const std::string utf8 = "\xE4\xB8\xAD\xE6\x96\x87";
  const auto file = [](const std::string& start, const std::string& id,
                       const std::string& description) {
    return start + "<Object><BaseProperties><Property Id=\"" + id +
           "\" Type=\"string\" Description=\"" + description +
           "\"/></BaseProperties></Object>";
  };
  struct Case {
    const char* name;
    std::string contents;
    std::string id;           // as the kernel receives them
    std::string description;
  };
  const Case cases[] = {
      {"UTF-8 declared, character reference", file("<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                                                   "P&#x4E2D;", "&#x4E2D;&#25991;"),
       "P\xD6\xD0", gbk},
      {"UTF-8 declared, characters", file("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "P", utf8),
       "P", gbk},
      {"declaration without encoding is UTF-8", file("<?xml version=\"1.0\"?>", "P", utf8), "P",
       gbk},
      {"UTF8, any case, after a comment",
       file("<!-- c --><?xml version=\"1.0\" encoding=\"utf8\"?>", "P", utf8), "P", gbk},
      {"byte-order mark", file("\xEF\xBB\xBF", "P", utf8 + "&#x4E2D;"), "P",
       gbk + "\xD6\xD0"},
      {"character GBK lacks becomes ?", file("\xEF\xBB\xBF", "P", "&#x1F600;"), "P", "?"},
      {"GBK declared", file("<?xml version=\"1.0\" encoding=\"gb2312\"?>", "P" + gbk, gbk),
       "P" + gbk, gbk},
      {"no declaration: byte for byte", file("", "P" + gbk, gbk), "P" + gbk, gbk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_CALL(kernel_, AddProperty(kClassIndex, StrEq(c.id), 4, false, StrEq(c.description)))
        .WillOnce(Return(true));
    EXPECT_EQ(Load(c.contents), 1);
    ::testing::Mock::VerifyAndClearExpectations(&kernel_);
    AllowResourcePath();
  }
}

// Older installations keep GBK bytes in files declared UTF-8, which the
// byte-wise reading always loaded: they still load, byte for byte, with a
// report. The second one ends a value on a byte that starts a three-byte
// UTF-8 sequence, over which TinyXML's UTF-8 reading would step past the
// closing quote.
TEST_F(KernelWrapperTest, GbkBytesInAFileDeclaredUtf8LoadByteForByteWithAReport) {
  const std::string declared = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  const struct {
    const char* name;
    std::string description;
  } cases[] = {
      {"GBK text", "\xD6\xD0\xCE\xC4"},
      {"a value ending in a lead byte", "\xB5\xE4"},
      {"a document ending in a lead byte", "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string contents = declared + "<Object><BaseProperties><Property Id=\"P\" Type=\"int\" "
                                      "Description=\"" +
                           c.description + "\"/></BaseProperties></Object>";
    if (std::string(c.name) == "a document ending in a lead byte") contents += "\xE4";
    {
      InSequence order;
      ExpectReport(kernel_,
                   "OnCreateClassFromXml: xml=Struct/Activity/Test.xml, is declared UTF-8 but "
                   "holds bytes that are no UTF-8; it is read byte for byte, in the system code "
                   "page",
                   153);
      EXPECT_CALL(kernel_, AddProperty(kClassIndex, StrEq("P"), 2, false, StrEq(c.description)))
          .WillOnce(Return(true));
    }
    EXPECT_EQ(Load(contents), 1);
    ::testing::Mock::VerifyAndClearExpectations(&kernel_);
    AllowResourcePath();
  }
}

TEST(ClassFileTest, ReadingsAndTheirProblems) {
  struct Case {
    const char* name;
    std::string contents;
    ClassFileReading reading;
    int errorRow;
    const char* problem;
  };
  const Case cases[] = {
      {"legacy", "<Object/>", ClassFileReading::kRead, 0, ""},
      {"UTF-8", "<?xml version=\"1.0\"?><Object/>", ClassFileReading::kRead, 0, ""},
      {"GBK under UTF-8", "<?xml version=\"1.0\"?>\n<Object Id=\"\xD6\xD0\"/>",
       ClassFileReading::kReadByteForByte, 0,
       "is declared UTF-8 but holds bytes that are no UTF-8; it is read byte for byte, in the "
       "system code page"},
      {"unparsable", "<Object>\n</Other>", ClassFileReading::kUnparsable, 2,
       "does not parse: Error reading end tag. (line 2)"},
      {"too deep", NestedClassFile(300), ClassFileReading::kTooDeep, 0,
       "elements nest deeper than 256"},
      {"too many attributes", WideClassFile(2000), ClassFileReading::kTooManyAttributes, 0,
       "an element has 2000 attributes, more than 1024"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ClassFile file = ReadClassFile(c.contents);
    EXPECT_EQ(file.Reading(), c.reading);
    EXPECT_EQ(file.Loaded(), c.reading == ClassFileReading::kRead ||
                                 c.reading == ClassFileReading::kReadByteForByte);
    EXPECT_EQ(file.ErrorRow(), c.errorRow);
    EXPECT_EQ(file.Problem(), c.problem);
  }
}

// The shape of a parsed tree, partly parsed ones included: the parser links
// every element it starts, also when it then fails.
XmlShape TreeShape(const TiXmlNode* node) {
  XmlShape shape;
  for (const TiXmlNode* child = node->FirstChild(); child != nullptr; child = child->NextSibling()) {
    const XmlShape below = TreeShape(child);
    const TiXmlElement* element = child->ToElement();
    int attributes = 0;
    if (element != nullptr) {
      for (const TiXmlAttribute* a = element->FirstAttribute(); a != nullptr; a = a->Next()) {
        ++attributes;
      }
    }
    shape.depth = std::max(shape.depth, below.depth + (element != nullptr ? 1 : 0));
    shape.mostAttributes = std::max({shape.mostAttributes, below.mostAttributes, attributes});
  }
  return shape;
}

TEST(XmlShapeTest, NeverUnderestimatesTheParser) {
  struct Case {
    const char* text;
    int depth;
  };
  const Case cases[] = {
      {"<a><b/><c><d></d></c></a>", 3},
      {"<a x=\"/>\"><b/></a>", 2},
      {"<a x='>'><b></b></a>", 2},
      {"<a><!-- <b><c><d> --></a>", 1},
      {"<a><![CDATA[<b><c>]]></a>", 1},
      {"<?xml version=\"</a></a>\"?><a><b></b></a>", 2},
      {"<!DOCTYPE a><a></a>", 1},
      // Text outside every element ends the document.
      {"<!DOCTYPE a [<b>]><a></a>", 0},
      {"<a/>text<b><c/></b>", 1},
      {"<a>text</a><b><c/></b>", 2},
      {"< a><b></b>", 1},
      // A numeric reference spans everything up to "x41;": one level only.
      {"<a>&#x<b><c><d>x41;</a>", 1},
      // Without a ";" the parser fails at the reference.
      {"<a>&#x<b><c><d></a>", 1},
      {"<a>&#x;<b/></a>", 2},
      {"<a y=\"&#x\"><b><c>\"x41;\"></a>", 1},
      {"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(MeasureXmlShape(c.text, 1000).depth, c.depth);
  }
  EXPECT_EQ(MeasureXmlShape(nullptr, 1000).depth, 0);
  struct AttributeCase {
    const char* text;
    int attributes;
  };
  const AttributeCase attributeCases[] = {
      {"<a x='1' y = \"2\" z=3/>", 3},
      {"<a x='1'><b/><c p='1' q='2'></c></a>", 2},
      // The declaration's settings are no element attributes.
      {"<?xml version='1.0' encoding='gbk'?><a/>", 0},
      // The parser reads both before it fails on the duplicate.
      {"<a b='1' b='2'>", 2},
  };
  for (const AttributeCase& c : attributeCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(MeasureXmlShape(c.text, 1000).mostAttributes, c.attributes);
  }
  // The UTF-8 reading skips U+FEFF, U+FFFE and U+FFFF where it skips white
  // space: between top-level nodes, before a name, between attributes.
  struct Utf8Case {
    const char* text;
    int legacyDepth;
    int utf8Depth;
    int utf8Attributes;
  };
  const Utf8Case utf8Cases[] = {
      {"<a/>\xEF\xBB\xBF<b><c/></b>", 1, 2, 0},
      {"<a/>\xEF\xBF\xBE\xEF\xBF\xBF<b/>", 1, 1, 0},
      // Byte for byte, the second one is an attribute name without a value.
      {"<\xEF\xBB\xBF" "a x='1' \xEF\xBB\xBF y='2'><b/></a>", 1, 2, 2},
      {"<\xEF\xBB\xBF/>", 1, 1, 0},
      {"<a>\xE4\xB8\xAD<b/></a>", 2, 2, 0},
  };
  for (const Utf8Case& c : utf8Cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(MeasureXmlShape(c.text, 1000).depth, c.legacyDepth);
    EXPECT_EQ(MeasureXmlShape(c.text, 1000, true).depth, c.utf8Depth);
    EXPECT_EQ(MeasureXmlShape(c.text, 1000, true).mostAttributes, c.utf8Attributes);
  }
  EXPECT_EQ(MeasureXmlShape(WideClassFile(65).c_str(), 1000).mostAttributes, 65);
  EXPECT_EQ(MeasureXmlShape(NestedClassFile(256).c_str(), 1000).depth, 256);
  // Counting stops once the limit is passed.
  EXPECT_EQ(MeasureXmlShape(NestedClassFile(100000).c_str(), 256).depth, 257);

  // Random documents built from the pieces that change how the parser
  // reads what follows: the pre-scan must never see less depth or fewer
  // attributes than the parser reached, and exactly as many when it parses
  // cleanly.
  static const char* const kPieces[] = {
      "<a>", "<b x=\"1\">", "</a>", "</b>", "<c/>", "<d y='>'>", "<e z=\"/>\">", "<!--",
      "-->", "<![CDATA[", "]]>", "<?xml version=\"", "?>", "\"", "'", "<!", ">", "/>", "</",
      "<", " ", "=", "&#x41;", "&", "text", "<f g=h>", "<f g=h/>", "\xD6\xD0", "\xF0",
      // Numeric references run to the next ";" and can swallow markup.
      "&#x41", "x41;", "&#65", "#65;", "&#X41;", "&#x;", "&amp;", "<a x=\"&#x\">", "\"x1;\">",
      "<?XML encoding=", "<a\t", "\n", "</a >", "<_:x>", "<1>", "< a>", "<a/ >", "<!DOCTYPE",
      // What the UTF-8 reading takes for white space, and a character.
      "\xEF\xBB\xBF", "\xEF\xBF\xBE", "\xEF\xBF\xBF", "\xE4\xB8\xAD",
  };
  constexpr int kPieceCount = sizeof(kPieces) / sizeof(kPieces[0]);
  std::uint32_t state = 2024;
  int cleanDocuments = 0;
  for (int round = 0; round < 6000; ++round) {
    std::string document;
    const int length = 1 + round % 60;
    for (int i = 0; i < length; ++i) {
      state = state * 1103515245u + 12345u;
      document += kPieces[(state >> 16) % kPieceCount];
    }
    // The UTF-8 reading is given valid UTF-8 only.
    bool noUtf8 = false;
    MultiByteToWideString(document.c_str(), kUtf8CodePage, &noUtf8);
    for (const bool utf8 : {false, true}) {
      if (utf8 && noUtf8) continue;
      TiXmlDocument parsed;
      parsed.Parse(document.c_str(), nullptr,
                   utf8 ? TIXML_ENCODING_UTF8 : TIXML_ENCODING_LEGACY);
      const XmlShape parser = TreeShape(&parsed);
      const XmlShape scanned = MeasureXmlShape(document.c_str(), 100000, utf8);
      if (scanned.depth < parser.depth || scanned.mostAttributes < parser.mostAttributes) {
        ADD_FAILURE() << (utf8 ? "UTF-8 " : "") << "scan " << scanned.depth << "/"
                      << scanned.mostAttributes << " < parser " << parser.depth << "/"
                      << parser.mostAttributes << " for " << ::testing::PrintToString(document);
        return;
      }
      if (!parsed.Error()) {
        ++cleanDocuments;
        EXPECT_EQ(scanned.depth, parser.depth) << utf8 << ::testing::PrintToString(document);
        EXPECT_EQ(scanned.mostAttributes, parser.mostAttributes)
            << utf8 << ::testing::PrintToString(document);
      }
    }
  }
  // The mix yields documents that parse cleanly, so both checks ran.
  EXPECT_GT(cleanDocuments, 0);
}

}  // namespace
