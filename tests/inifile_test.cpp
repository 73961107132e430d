// The INI reader: the syntax table, lookups, line numbers, loading from
// files and texts that are not INI files at all.
#include "Utility/IniFile.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "tests/support/ScratchDir.h"

namespace {

// The parsed structure as one line: "[name]:line key=value:line ...".
std::string Dump(const IniFile& ini) {
  // Sections appear in order of their first header and items in text order. GetItem must succeed
  // for every index below GetItemCount.
  std::string dump;
  for (std::size_t s = 0; s < ini.GetSectionCount(); ++s) {
    if (!dump.empty()) dump += " ";
    dump += "[" + std::string(ini.GetSectionName(s)) + "]:" + std::to_string(ini.GetSectionLine(s));
    for (std::size_t i = 0; i < ini.GetItemCount(s); ++i) {
      const char* key = nullptr;
      const char* value = nullptr;
      EXPECT_TRUE(ini.GetItem(s, i, &key, &value));
      dump += " " + std::string(key) + "=" + value + ":" + std::to_string(ini.GetItemLine(s, i));
    }
  }
  return dump;
}

// The whole literal, NUL bytes inside included.
template <std::size_t N>
std::string Bytes(const char (&text)[N]) {
  // N counts the literal's closing NUL, which is dropped; NUL bytes inside the literal are kept,
  // whereas the const char* constructor would stop at the first one.
  return std::string(text, N - 1);
}

IniFile Parsed(const std::string& text) {
  // The file name stays empty because the text comes from memory. Loading must report success for
  // every text, empty or binary ones included.
  IniFile ini("");
  EXPECT_TRUE(ini.LoadFromMemory(text.data(), text.size()));
  return ini;
}

TEST(IniFileTest, ParsesTheSyntax) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"repeated header in another case reopens the first section",
       "[A]\nx=1\n[a]\ny=2\n", "[A]:1 x=1:2 y=2:4"},
      {"nothing after the first = stores nothing", "[s]\nk=\nk2 = \t\nk3=v\n", "[s]:1 k3=v:4"},
      {"further = belong to the value; = first stores nothing",
       "[s]\nk = a = b\n=5\nk2==\n", "[s]:1 k=a = b:2 k2==:4"},
      {"no end-of-line comments", "[s]\nk=1 ; note\nu=//x\n", "[s]:1 k=1 ; note:2 u=//x:3"},
      {"items before the first header are dropped", "a=1\nb=2\n[s]\nc=3", "[s]:3 c=3:4"},
      {"only comments", "; one\n// two\n;three=3\n//four=4\n", ""},
      {"comment markers after blanks; one slash or # is no comment",
       "[s]\n  ; c=1\n\t// c=2\n/x=1\n#y=2\n", "[s]:1 /x=1:4 #y=2:5"},
      {"duplicate keys are all kept", "[s]\nx=1\nx=2\n", "[s]:1 x=1:2 x=2:3"},
      {"blanks around keys and values are spaces and tabs only",
       "[s]\n \t k \t=\t v w \t \nf=\fv\n", "[s]:1 k=v w:2 f=\fv:3"},
      {"blanks inside the brackets belong to the name", "[ a ]\nk=1\n", "[ a ]:1 k=1:2"},
      {"header surrounded by blanks", "  \t[s]  \t\nk=1", "[s]:1 k=1:2"},
      {"too short or unclosed headers are ignored", "[]\n[\n[x\nx]\n[s]\nk=1\n", "[s]:5 k=1:6"},
      {"a line that only looks like a header is an item", "[s]\n[t]x=1\n[u]=2\n",
       "[s]:1 [t]x=1:2 [u]=2:3"},
      {"a header may hold = and ;", "[a=b;c]\nk=1\n", "[a=b;c]:1 k=1:2"},
      {"lines shorter than two characters are ignored", "[s]\nk\n=\n \n", "[s]:1"},
      {"last line without line end", "[s]\nk=1\nlast=2", "[s]:1 k=1:2 last=2:3"},
      {"CR LF line ends", "[s]\r\nk=1\r\nm=2\r\n", "[s]:1 k=1:2 m=2:3"},
      {"CR-only line ends", "[s]\rk=1\rm=2\r", "[s]:1 k=1:2 m=2:3"},
      {"runs of line ends make no lines but count", "\r\n\n\r[s]\n\n\r\nk=1", "[s]:4 k=1:7"},
      {"a byte-order mark at the start is skipped", "\xEF\xBB\xBF[s]\nk=1\n[t]\nm=2\n",
       "[s]:1 k=1:2 [t]:3 m=2:4"},
      {"a byte-order mark later on is text", "[s]\nk=1\n\xEF\xBB\xBF[t]\nm=2\n",
       "[s]:1 k=1:2 m=2:4"},
      {"only a byte-order mark", "\xEF\xBB\xBF", ""},
      {"half a byte-order mark is text", "\xEF\xBB[s]\nk=1\n", ""},
      {"a NUL ends the line's text", Bytes("[s]\nk=v\0junk=2\n[t]\0x\nm=1"),
       "[s]:1 k=v:2 [t]:3 m=1:4"},
      {"a NUL right after =", Bytes("[s]\nk=\0v\n"), "[s]:1"},
      {"empty text", "", ""},
      {"raw bytes are kept", "[\xD6\xD0]\n\xCE\xC4=\xFF\n", "[\xD6\xD0]:1 \xCE\xC4=\xFF:2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const IniFile ini = Parsed(c.text);
    EXPECT_EQ(Dump(ini), c.expected);
    // Being loaded means the load succeeded, not that anything was parsed: the empty and
    // comment-only texts count too.
    EXPECT_TRUE(ini.IsLoaded());
  }
}

// Windows editors write a UTF-8 byte-order mark before the first header,
// which hid that header and every key of its section (the claim limit of
// Gift.ini, the free draw of Drop\LotteryRak.ini). The reader skips a mark
// at the very start, says it saw one, and reads nothing else differently.
TEST(IniFileTest, SkipsAByteOrderMarkAtTheStart) {
  for (bool mark : {false, true}) {
    SCOPED_TRACE(mark ? "with a mark" : "without");
    const std::string text = std::string(mark ? "\xEF\xBB\xBF" : "") +
                             "[freshmangiftlimit]\nMAXGETAMOUNT=3\n[x]\n\xEF\xBB\xBFk=1\n";
    const IniFile ini = Parsed(text);
    EXPECT_EQ(ini.HadByteOrderMark(), mark);
    EXPECT_EQ(ini.ReadInteger("freshmangiftlimit", "MAXGETAMOUNT", -1), 3);
    EXPECT_EQ(ini.GetSectionLine(0), 1);
    // A mark inside the text stays part of it.
    EXPECT_EQ(ini.ReadInteger("x", "\xEF\xBB\xBFk", 0), 1);
  }
}

TEST(IniFileTest, ReadsValuesByNameWithoutAsciiCase) {
  const IniFile ini = Parsed(
      "[Gift]\n"
      "ItemID=5001\n"
      "Count= -3 pieces\n"
      "Rate=1.5e2\n"
      "Name=\xD6\xD0\n"
      "Huge=99999999999\n"
      "ItemID=7\n"
      "[Other]\n"
      "ItemID=9\n"
      "[\xC0]\n"
      "k=1\n");
  struct Case {
    const char* section;
    const char* key;
    int integer;
    float real;
  };
  const int kDefault = -1;
  const float kFloatDefault = -0.5f;
  // " -3 pieces" reads -3, with the blank skipped and the rest ignored. 1.5e2 reads 1 as an
  // integer but 150 as a float. A value past int range clamps to INT_MAX. The later ItemID=7 is
  // never returned, because the first key wins. Names differ by more than ASCII case in "Gift "
  // and "Gif", so both miss; a null section or key gives the default.
  const Case cases[] = {
      {"gift", "itemid", 5001, 5001.0f},
      {"GIFT", "ITEMID", 5001, 5001.0f},
      {"Gift", "Count", -3, -3.0f},
      {"Gift", "Rate", 1, 150.0f},
      // A value that is no number reads as 0, not as the default.
      {"Gift", "Name", 0, 0.0f},
      {"Gift", "Huge", INT_MAX, 99999999999.0f},
      {"other", "itemid", 9, 9.0f},
      {"Gift", "Missing", kDefault, kFloatDefault},
      {"Missing", "ItemID", kDefault, kFloatDefault},
      {"Gift ", "ItemID", kDefault, kFloatDefault},
      {"Gif", "ItemID", kDefault, kFloatDefault},
      // Only ASCII letters fold: 0xC0 and 0xE0 are different names.
      {"\xE0", "k", kDefault, kFloatDefault},
      {"\xC0", "K", 1, 1.0f},
      {nullptr, "ItemID", kDefault, kFloatDefault},
      {"Gift", nullptr, kDefault, kFloatDefault},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section != nullptr ? c.section : "(null)") + "/" +
                 (c.key != nullptr ? c.key : "(null)"));
    // A missing section or key returns the passed default, while a present but non-numeric value
    // returns 0.
    EXPECT_EQ(ini.ReadInteger(c.section, c.key, kDefault), c.integer);
    EXPECT_EQ(ini.ReadFloat(c.section, c.key, kFloatDefault), c.real);
  }
}

// The headers that continued an earlier section, each with its own
// spelling, which the section does not keep.
TEST(IniFileTest, ListsRepeatedHeadersWithTheirSpelling) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;  // "SECTION:NAME:LINE" of each repeated header
  };
  const Case cases[] = {
      {"no repeat", "[a]\nk=1\n[b]\nk=2\n", ""},
      {"the same spelling", "[a]\nk=1\n[b]\n[a]\nm=2\n", "0:a:4"},
      {"other spellings, each listed", "[Gift]\n[x]\n[gift]\nk=1\n[GIFT]\n[X]\n",
       "0:gift:3 0:GIFT:5 1:X:6"},
      {"a repeat of the last header", "[a]\n[A]", "0:A:2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IniFile ini = Parsed(c.text);
    std::string listed;
    for (const IniFile::RepeatedHeader& header : ini.GetRepeatedHeaders()) {
      if (!listed.empty()) listed += " ";
      listed += std::to_string(header.section) + ":" + header.name + ":" +
                std::to_string(header.line);
    }
    EXPECT_EQ(listed, c.expected);
    // A new load starts afresh.
    ini.LoadFromMemory("[a]\n", 4);
    EXPECT_TRUE(ini.GetRepeatedHeaders().empty());
  }
}

TEST(IniFileTest, IndicesOutOfRangeAnswerNeutralValues) {
  const IniFile ini = Parsed("[s]\nk=1\n");
  const char* key = "unset";
  const char* value = "unset";
  // For an index past the items, GetItem fails and overwrites both outputs with empty strings.
  // Section names, counts and line numbers out of range answer empty or zero.
  EXPECT_FALSE(ini.GetItem(0, 1, &key, &value));
  EXPECT_STREQ(key, "");
  EXPECT_STREQ(value, "");
  EXPECT_FALSE(ini.GetItem(5, 0, &key, &value));
  EXPECT_STREQ(ini.GetSectionName(1), "");
  EXPECT_EQ(ini.GetItemCount(1), 0u);
  EXPECT_EQ(ini.GetItemLine(0, 1), 0);
  EXPECT_EQ(ini.GetSectionLine(1), 0);
}

TEST(IniFileTest, CopiesKeepTheirOwnTexts) {
  IniFile copy("");
  {
    IniFile original = Parsed("[s]\nk=value\n");
    // The original is then reloaded and destroyed, so the checks below pass only if the copy holds
    // texts of its own.
    copy = original;
    original.LoadFromMemory("[t]\nm=2\n", 8);
  }
  EXPECT_EQ(Dump(copy), "[s]:1 k=value:2");
  EXPECT_EQ(copy.ReadInteger("t", "m", -1), -1);
}

// A scratch directory of the test's own for the files it loads.
class IniFileLoadTest : public ::testing::Test {
 protected:
  // Declared before directory_, and so built first, because directory_ is taken from its root.
  const ScratchDir scratch_{"inifile_test"};
  const std::string directory_ = scratch_.Root().string();
};

TEST_F(IniFileLoadTest, LoadsFilesAndFailsOnWhatCannotBeRead) {
  scratch_.Write("Drop/Lottery.ini", "[Level]\r\nMin=10\r\n");
  scratch_.Write("Empty.ini", "");
  struct Case {
    const char* name;
    std::string path;
    bool loads;
    std::string expected;
  };
  // The backslash path must reach the same file as the slash form. An empty file loads with
  // nothing in it, while a missing file, a directory and an empty path all fail.
  const Case cases[] = {
      {"resource path with backslashes", directory_ + "/Drop\\Lottery.ini", true,
       "[Level]:1 Min=10:2"},
      {"plain path", directory_ + "/Drop/Lottery.ini", true, "[Level]:1 Min=10:2"},
      {"empty file", directory_ + "/Empty.ini", true, ""},
      {"missing file", directory_ + "/Missing.ini", false, ""},
      {"a directory", directory_ + "/Drop", false, ""},
      {"empty path", "", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IniFile ini(c.path.c_str());
    // Whatever was held before is discarded by every load.
    ini.LoadFromMemory("[old]\nk=1\n", 10);
    EXPECT_EQ(ini.LoadFromFile(), c.loads);
    EXPECT_EQ(ini.IsLoaded(), c.loads);
    EXPECT_EQ(Dump(ini), c.expected);
    // The old section is gone after every load, the failed ones included.
    EXPECT_EQ(ini.ReadInteger("old", "k", -1), -1);
  }
  IniFile unnamed(nullptr);
  EXPECT_FALSE(unnamed.LoadFromFile());
}

TEST(IniFileTest, ManySectionsAndBinaryTextsParseSafely) {
  // Many distinct sections: each header is found or added through the index.
  std::string many;
  const int kSections = 200000;
  for (int i = 0; i < kSections; ++i) many += "[s" + std::to_string(i) + "]\nk=" + std::to_string(i) + "\n";
  many += "[S123]\nk=again\n";
  const IniFile ini = Parsed(many);
  ASSERT_EQ(ini.GetSectionCount(), static_cast<std::size_t>(kSections));
  EXPECT_EQ(ini.ReadInteger("s199999", "k", -1), 199999);
  EXPECT_EQ(ini.GetItemCount(123), 2u);
  EXPECT_EQ(ini.GetItemLine(123, 1), 2 * kSections + 2);

  // Arbitrary bytes: whatever is stored is trimmed, non-empty and free of
  // line ends.
  std::uint32_t state = 12345;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    std::string bytes(20000, '\0');
    for (char& byte : bytes) {
      state = state * 1103515245u + 12345u;
      // Bias towards the characters the syntax gives meaning to.
      static const char kSyntax[] = "[]=;/ \t\r\n\0ab";
      // Bits 16 to 21 choose among 64 slots. The 12 characters of kSyntax fill slots 0 to 11
      // (sizeof also counts the closing NUL, hence the minus one), and every other slot takes the
      // top byte of state, so about one byte in five is syntax.
      const std::uint32_t pick = (state >> 16) % 64;
      byte = pick < sizeof(kSyntax) - 1 ? kSyntax[pick] : static_cast<char>(state >> 24);
    }
    const IniFile binary = Parsed(bytes);
    for (std::size_t s = 0; s < binary.GetSectionCount(); ++s) {
      // A stored section name is never empty, just as the [] header is ignored.
      EXPECT_GT(std::strlen(binary.GetSectionName(s)), 0u);
      for (std::size_t i = 0; i < binary.GetItemCount(s); ++i) {
        const char* key = nullptr;
        const char* value = nullptr;
        // The result goes unchecked because both indices come from the counts.
        binary.GetItem(s, i, &key, &value);
        // Both texts of each item must be non-empty, have no CR or LF, and start with no space and
        // end with no tab.
        for (const char* text : {key, value}) {
          const std::string stored = text;
          ASSERT_FALSE(stored.empty());
          EXPECT_EQ(stored.find_first_of("\r\n"), std::string::npos);
          EXPECT_NE(stored.front(), ' ');
          EXPECT_NE(stored.back(), '\t');
        }
      }
    }
  }
}

}  // namespace
