// Conversions between code pages and UTF-16, both ways, on the short and
// the long path.
#include "Utility/CodePage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "Utility/PlatformSettings.h"

namespace {

// "中文" in GBK and UTF-8.
const char kGbkChinese[] = "\xD6\xD0\xCE\xC4";
const char kUtf8Chinese[] = "\xE4\xB8\xAD\xE6\x96\x87";
const WideChar kWideChinese[] = u"\u4E2D\u6587";

std::string Repeat(const std::string& text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) repeated += text;
  return repeated;
}

WideString Repeat(const WideString& text, int times) {
  WideString repeated;
  for (int i = 0; i < times; ++i) repeated += text;
  return repeated;
}

TEST(CodePageTest, ConvertsBothWaysInEveryCodePage) {
  struct Case {
    const char* name;
    unsigned codePage;
    std::string multiByte;
    WideString wide;
  };
  const Case cases[] = {
      {"system code page is GBK", kSystemCodePage, kGbkChinese, kWideChinese},
      {"GBK", 936, kGbkChinese, kWideChinese},
      {"GBK with ASCII", 936, std::string("Gift") + kGbkChinese + "7047", u"Gift\u4E2D\u65877047"},
      {"GBK euro sign", 936, "\x80", u"\u20AC"},
      {"UTF-8", kUtf8CodePage, kUtf8Chinese, kWideChinese},
      {"UTF-8 surrogate pair", kUtf8CodePage, "a\xF0\x9F\x98\x80z", u"a\U0001F600z"},
      {"GB18030 four-byte character", 54936, "\x90\x30\x81\x30", u"\U00010000"},
      {"Western European", 1252, "caf\xE9", u"caf\u00E9"},
      {"ASCII", 20127, "plain", u"plain"},
      {"Latin-1", 28591, "\xFF", u"\u00FF"},
      {"empty", 936, "", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MultiByteToWideString(c.multiByte, c.codePage), c.wide);
    EXPECT_EQ(MultiByteToWideString(c.multiByte.c_str(), c.codePage), c.wide);
    EXPECT_EQ(WideToMultiByteString(c.wide, c.codePage), c.multiByte);
    EXPECT_EQ(WideToMultiByteString(c.wide.c_str(), c.codePage), c.multiByte);
  }
}

TEST(CodePageTest, CharactersOutsideTheCodePageBecomeQuestionMarks) {
  struct Case {
    const char* name;
    unsigned codePage;
    WideString wide;
    std::string expected;
  };
  const Case cases[] = {
      {"emoji in GBK: one mark for the pair", 936, u"a\U0001F600b", "a?b"},
      {"Thai in GBK", 936, u"\u0E01\u4E2D", "?\xD6\xD0"},
      {"Chinese in Western European", 1252, u"x\u4E2Dy\u00E9", "x?y\xE9"},
      {"Chinese in ASCII", 20127, u"\u4E2D\u6587", "??"},
      {"only unconvertible", 936, u"\U0001F600\U0001F601", "??"},
      {"long text, replaced throughout", 936, Repeat(WideString(u"\U0001F600\u4E2D"), 700),
       Repeat(std::string("?\xD6\xD0"), 700)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WideToMultiByteString(c.wide, c.codePage), c.expected);
  }
}

TEST(CodePageTest, InvalidInputGivesTheEmptyResult) {
  struct MultiByteCase {
    const char* name;
    unsigned codePage;
    std::string text;
  };
  const MultiByteCase multiByteCases[] = {
      {"GBK lead byte at the end", 936, std::string("ab") + "\xD6"},
      {"GBK lead byte with a bad trail", 936, "\xD6\x20"},
      {"GBK byte 0xFF", 936, "a\xFF"},
      {"UTF-8 truncated", kUtf8CodePage, "\xE4\xB8"},
      {"UTF-8 overlong", kUtf8CodePage, "\xC0\xAF"},
      {"UTF-8 encoded surrogate", kUtf8CodePage, "\xED\xA0\x80"},
      {"UTF-8 stray continuation", kUtf8CodePage, "ok\x80"},
      {"UTF-8 invalid in a long text", kUtf8CodePage, Repeat("x", 5000) + "\xFE"},
      {"unknown code page", 12345, "plain"},
  };
  for (const MultiByteCase& c : multiByteCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MultiByteToWideString(c.text, c.codePage), u"");
  }

  struct WideCase {
    const char* name;
    unsigned codePage;
    WideString text;
  };
  const WideCase wideCases[] = {
      {"lone high surrogate at the end", 936, u"ab\xD83D"},
      {"lone high surrogate before a letter", kUtf8CodePage, WideString(u"\xD83D") + u"x"},
      {"lone low surrogate", 936, u"\xDE00"},
      {"reversed pair", kUtf8CodePage, u"\xDE00\xD83D"},
      {"lone surrogate in a long text", kUtf8CodePage, Repeat(WideString(u"x"), 5000) + u"\xDC00"},
      {"unknown code page", 12345, u"plain"},
  };
  for (const WideCase& c : wideCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WideToMultiByteString(c.text, c.codePage), "");
  }

  EXPECT_EQ(MultiByteToWideString(static_cast<const char*>(nullptr), 936), u"");
  EXPECT_EQ(WideToMultiByteString(static_cast<const WideChar*>(nullptr), 936), "");
}

TEST(CodePageTest, LongTextsConvertInFullOnEitherSideOfTheShortPath) {
  // 255 units take the short path, 256 and more the long one; a 300
  // character name converts like a 30 character one.
  for (int count : {1, 30, 127, 128, 255, 256, 300, 1000, 20000}) {
    SCOPED_TRACE(count);
    const WideString wide = Repeat(WideString(u"\u4E2D"), count);
    const std::string gbk = Repeat(std::string("\xD6\xD0"), count);
    const std::string utf8 = Repeat(std::string("\xE4\xB8\xAD"), count);
    EXPECT_EQ(WideToMultiByteString(wide, 936), gbk);
    EXPECT_EQ(MultiByteToWideString(gbk, 936), wide);
    // Three bytes a character: more than the short path's 512 bytes
    // from 171 characters on, and still converted whole.
    EXPECT_EQ(WideToMultiByteString(wide, kUtf8CodePage), utf8);
    EXPECT_EQ(MultiByteToWideString(utf8, kUtf8CodePage), wide);

    const std::string ascii(static_cast<std::size_t>(count), 'k');
    EXPECT_EQ(MultiByteToWideString(ascii, 936), WideString(ascii.begin(), ascii.end()));
  }
}

TEST(CodePageTest, TextEndsAtTheFirstNul) {
  const std::string withNul("ab\0cd", 5);
  EXPECT_EQ(MultiByteToWideString(withNul, 936), u"ab");
  const WideString wideWithNul(u"ab\0cd", 5);
  EXPECT_EQ(WideToMultiByteString(wideWithNul, 936), "ab");
}

TEST(CodePageTest, CodePageZeroIsTheSystemCodePage) {
  // The reference host linked into this test announces GBK, the default.
  EXPECT_EQ(SystemCodePage(), 936u);
  EXPECT_EQ(MultiByteToWideString(kGbkChinese, kSystemCodePage), kWideChinese);
  EXPECT_EQ(WideToMultiByteString(kWideChinese, kSystemCodePage), kGbkChinese);
}

TEST(CodePageTest, RandomTextsRoundTripThroughUtf8OrGiveTheEmptyResult) {
  // Texts of whole characters (surrogate pairs included) convert and come
  // back unchanged; one lone surrogate or one invalid byte anywhere gives
  // the empty result.
  struct Character {
    const WideChar* text;
    bool inGbk;
  };
  static const Character kCharacters[] = {
      {u"a", true},           {u"Z", true},          {u" ", true},      {u"?", true},
      {u"\u4E2D", true},      {u"\u6587", true},     {u"\u00E9", true}, {u"\u20AC", true},
      {u"\u0001", true},      {u"\u0E01", false},    {u"\uFFFD", false}, {u"\u07FF", false},
      {u"\u0800", false},     {u"\U0001F600", false}, {u"\U0010FFFF", false}};
  static const WideChar kLoneSurrogates[] = {0xD83D, 0xDE00, 0xDBFF, 0xDC00};
  static const char* const kSequences[] = {"a", "\xE4\xB8\xAD", "\xC3\xA9", "\xF0\x9F\x98\x80",
                                           "\x7F", "\xEF\xBF\xBD"};
  static const char* const kInvalidBytes[] = {"\xFF", "\x80", "\xE4\xB8", "\xED\xA0\x80",
                                              "\xC0\xAF", "\xF4\x90\x80\x80"};
  std::uint32_t state = 99;
  const auto next = [&state](std::size_t range) {
    state = state * 1103515245u + 12345u;
    return static_cast<std::size_t>(state >> 16) % range;
  };
  for (int round = 0; round < 1000; ++round) {
    SCOPED_TRACE(round);
    const std::size_t length = 1 + next(300);
    const bool spoiled = next(4) == 0;
    const std::size_t spoilAt = next(length);

    WideString wide;
    WideString gbkWide;  // wide as GBK gives it back
    std::string bytes;
    for (std::size_t i = 0; i < length; ++i) {
      if (spoiled && i == spoilAt) {
        wide += kLoneSurrogates[next(std::size(kLoneSurrogates))];
        bytes += kInvalidBytes[next(std::size(kInvalidBytes))];
      }
      const Character& character = kCharacters[next(std::size(kCharacters))];
      wide += character.text;
      gbkWide += character.inGbk ? character.text : u"?";
      bytes += kSequences[next(std::size(kSequences))];
    }
    // A high surrogate right before a low one pairs up; keep the text spoiled.
    if (spoiled && wide.find(u"\xDBFF\xDC00") != WideString::npos) continue;

    const std::string utf8 = WideToMultiByteString(wide, kUtf8CodePage);
    const WideString decoded = MultiByteToWideString(bytes, kUtf8CodePage);
    const std::string gbk = WideToMultiByteString(wide, 936);
    if (spoiled) {
      EXPECT_EQ(utf8, "");
      EXPECT_EQ(decoded, u"");
      EXPECT_EQ(gbk, "");
    } else {
      EXPECT_EQ(MultiByteToWideString(utf8, kUtf8CodePage), wide);
      EXPECT_EQ(WideToMultiByteString(decoded, kUtf8CodePage), bytes);
      // What GBK cannot hold became one "?" a character; the rest comes back.
      EXPECT_EQ(MultiByteToWideString(gbk, 936), gbkWide);
    }
  }
}

// Found by the text fuzzer: in GB18030 six characters have a two-byte form
// and a four-byte form. Both read as the character; the character is written
// in the two-byte form, so a text in the four-byte form comes back as other
// bytes of the same characters.
TEST(CodePageTest, Gb18030CharactersOfTwoFormsReadFromBothAndWriteTheTwoByteForm) {
  struct Case {
    std::string twoByte;
    std::string fourByte;
    WideString wide;
  };
  const Case cases[] = {
      {"\xFE\x51", "\x95\x32\x90\x31", u"\U00020087"},
      {"\xFE\x52", "\x95\x32\x90\x33", u"\U00020089"},
      {"\xFE\x53", "\x95\x32\x97\x30", u"\U000200CC"},
      {"\xFE\x6C", "\x95\x36\xB9\x37", u"\U000215D7"},
      {"\xFE\x76", "\x96\x30\xBA\x35", u"\U0002298F"},
      {"\xFE\x91", "\x96\x35\xB6\x30", u"\U000241FE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.twoByte);
    EXPECT_EQ(MultiByteToWideString(c.twoByte, 54936), c.wide);
    EXPECT_EQ(MultiByteToWideString(c.fourByte, 54936), c.wide);
    EXPECT_EQ(WideToMultiByteString(c.wide, 54936), c.twoByte);
    // Within a longer text, on the long path as well.
    const std::string text = Repeat("a" + c.fourByte + "z", 300);
    EXPECT_EQ(MultiByteToWideString(text, 54936), Repeat(u"a" + c.wide + u"z", 300));
    EXPECT_EQ(WideToMultiByteString(MultiByteToWideString(text, 54936), 54936),
              Repeat("a" + c.twoByte + "z", 300));
  }
}

TEST(CodePageTest, ConcurrentConversionsInSeveralCodePagesStayCorrect) {
  struct Job {
    unsigned codePage;
    std::string multiByte;
    WideString wide;
  };
  const std::vector<Job> jobs = {
      {936, kGbkChinese, kWideChinese},
      {kUtf8CodePage, kUtf8Chinese, kWideChinese},
      {1252, "caf\xE9", u"caf\u00E9"},
      {54936, "\x90\x30\x81\x30", u"\U00010000"},
      {936, Repeat(std::string(kGbkChinese), 200), Repeat(WideString(kWideChinese), 200)},
  };
  std::vector<std::thread> threads;
  std::vector<int> failures(jobs.size() * 2, 0);
  for (std::size_t t = 0; t < failures.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 300; ++round) {
        const Job& job = jobs[(t + static_cast<std::size_t>(round)) % jobs.size()];
        if (MultiByteToWideString(job.multiByte, job.codePage) != job.wide) ++failures[t];
        if (WideToMultiByteString(job.wide, job.codePage) != job.multiByte) ++failures[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (std::size_t t = 0; t < failures.size(); ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(failures[t], 0);
  }
}

}  // namespace
