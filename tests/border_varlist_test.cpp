// BorderVarList, the ready IVarList a server may use: every operation
// answers as the library's own CVarList does, checked side by side over a
// table of operation sequences (getters at every index, in range and past
// the end, after adds, tags, setters of the right and the wrong type,
// copies and ranges).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Embedding/BorderVarList.h"
#include "Utility/VarList.h"

namespace {

constexpr ObjectId kPlayer{17, 4};
const unsigned char kBlock[] = {0, 1, 2, 0xFF};

// Everything a reader of the list can see, element by element.
void ExpectSameAnswers(const IVarList& border, const IVarList& library) {
  ASSERT_EQ(border.GetCount(), library.GetCount());
  EXPECT_EQ(border.IsEmpty(), library.IsEmpty());
  for (std::size_t i = 0; i < library.GetCount() + 2; ++i) {
    SCOPED_TRACE("index " + std::to_string(i));
    EXPECT_EQ(border.GetTypeWord(i), library.GetTypeWord(i));
    EXPECT_EQ(border.GetType(i), library.GetType(i));
    EXPECT_EQ(border.GetTag(i), library.GetTag(i));
    EXPECT_EQ(border.GetInt(i), library.GetInt(i));
    EXPECT_EQ(border.GetInt64(i), library.GetInt64(i));
    EXPECT_EQ(border.GetFloat(i), library.GetFloat(i));
    EXPECT_STREQ(border.GetString(i), library.GetString(i));
    EXPECT_EQ(WideString(border.GetWideStr(i)), WideString(library.GetWideStr(i)));
    EXPECT_TRUE(border.GetObject(i) == library.GetObject(i));
    std::size_t borderSize = 99;
    std::size_t librarySize = 99;
    const void* borderData = border.GetUserData(i, &borderSize);
    const void* libraryData = library.GetUserData(i, &librarySize);
    EXPECT_EQ(borderSize, librarySize);
    EXPECT_EQ(borderData == nullptr, libraryData == nullptr);
    if (borderData != nullptr && libraryData != nullptr) {
      EXPECT_EQ(std::memcmp(borderData, libraryData, borderSize), 0);
    }
  }
}

// Fills a list with one element of each type, some tagged.
void OneOfEach(IVarList& list) {
  list.AddInt(-7);
  list.AddInt64(int64_t{1} << 40);
  list.AddFloat(2.5f);
  list.AddString("1100");
  list.AddWideStr(u"Alice");
  list.AddObject(kPlayer);
  list.AddUserData(kBlock, sizeof kBlock);
  list.AddTaggedInt(5, 80011);
  list.AddTaggedFloat(21, 0.5f);
  list.AddTaggedString(-1, "tagged");
  list.AddTaggedWideStr(3, u"Bob");
  list.AddTaggedObject(9, kPlayer);
}

TEST(BorderVarListTest, AnswersAsTheLibrarysList) {
  struct Case {
    const char* name;
    // Runs on a list; answers what the operations answered, in order.
    std::function<std::vector<bool>(IVarList&)> run;
  };
  const Case cases[] = {
      {"empty", [](IVarList&) { return std::vector<bool>{}; }},
      {"one of each type, tags included",
       [](IVarList& l) {
         OneOfEach(l);
         return std::vector<bool>{};
       }},
      {"setters of the element's own type and of another",
       [](IVarList& l) {
         OneOfEach(l);
         return std::vector<bool>{l.SetInt(0, 3),
                                  l.SetInt(2, 3),
                                  l.SetFloat(2, 1.25f),
                                  l.SetFloat(0, 1.0f),
                                  l.SetString(3, "7047"),
                                  l.SetString(4, "x"),
                                  l.SetWideStr(4, u"Carol"),
                                  l.SetWideStr(3, u"x"),
                                  l.SetObject(5, ObjectId()),
                                  l.SetObject(6, kPlayer),
                                  l.SetInt(7, 5),
                                  l.SetInt(99, 1),
                                  l.SetString(9, l.GetString(9))};
       }},
      {"appending a list to itself doubles it without its tags",
       [](IVarList& l) {
         OneOfEach(l);
         return std::vector<bool>{l.Append(l)};
       }},
      {"ranges in and out of bounds",
       [](IVarList& l) {
         CVarList source;
         OneOfEach(source);
         return std::vector<bool>{
             l.AppendRange(source, 0, 0),  l.AppendRange(source, 2, 3),
             l.AppendRange(source, 11, 1), l.AppendRange(source, 11, 2),
             l.AppendRange(source, 12, 0), l.AppendRange(source, 1, ~std::size_t{0})};
       }},
      {"cleared and filled again",
       [](IVarList& l) {
         OneOfEach(l);
         l.Clear();
         l.AddString("again");
         return std::vector<bool>{};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BorderVarList border;
    CVarList library;
    EXPECT_EQ(c.run(border), c.run(library));
    ExpectSameAnswers(border, library);

    // Copies, both ways and by assignment, drop the tags alike.
    const BorderVarList copied(border);
    const CVarList libraryCopy(library);
    ExpectSameAnswers(copied, libraryCopy);
    BorderVarList fromLibrary(library);
    ExpectSameAnswers(fromLibrary, libraryCopy);
    const BorderVarList& same = fromLibrary;
    fromLibrary = same;
    ExpectSameAnswers(fromLibrary, libraryCopy);
    BorderVarList assigned;
    assigned.AddInt(1);
    assigned = border;
    ExpectSameAnswers(assigned, libraryCopy);
  }
}

}  // namespace
