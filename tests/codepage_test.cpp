// Conversions between code pages and UTF-16, both ways, on the short and
// the long path.
#include "Utility/CodePage.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <sstream>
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

// One bad piece used to empty the whole text, so that a prize letter with
// one stray byte in its body went out blank. Each invalid or incomplete
// sequence now becomes one U+FFFD (one "?" for a lone surrogate) and the
// rest of the text is kept.
TEST(CodePageTest, InvalidSequencesAreReplacedAndTheRestIsKept) {
  struct MultiByteCase {
    const char* name;
    unsigned codePage;
    std::string text;
    WideString expected;
  };
  const MultiByteCase multiByteCases[] = {
      {"one stray GBK byte in a letter", 936,
       std::string("Dear ") + kGbkChinese + "\x81" + "!", u"Dear \u4E2D\u6587\uFFFD!"},
      {"GBK lead byte at the end", 936, std::string("ab") + "\xD6", u"ab\uFFFD"},
      {"GBK lead byte alone", 936, "\xD6", u"\uFFFD"},
      {"GBK lead byte with a bad trail keeps the trail", 936, "\xD6\x20x", u"\uFFFD x"},
      {"GBK lead byte before DEL", 936, "\x81\x7F", u"\uFFFD\u007F"},
      {"several bad GBK bytes in a row", 936, "a\x81\x7F\x81\x7F" "b", u"a\uFFFD\u007F\uFFFD\u007Fb"},
      {"UTF-8 truncated at the end: one replacement", kUtf8CodePage, "ok\xE4\xB8", u"ok\uFFFD"},
      {"UTF-8 truncated before a letter", kUtf8CodePage, "\xE4\xB8z", u"\uFFFDz"},
      {"UTF-8 overlong: each byte", kUtf8CodePage, "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"UTF-8 encoded surrogate: each byte", kUtf8CodePage, "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"UTF-8 stray continuation", kUtf8CodePage, "ok\x80", u"ok\uFFFD"},
      {"UTF-8 beyond U+10FFFF", kUtf8CodePage, "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"several bad UTF-8 bytes in a row", kUtf8CodePage, "a\xFF\xFE\xFD" "b", u"a\uFFFD\uFFFD\uFFFDb"},
      {"UTF-8 invalid in a long text", kUtf8CodePage, Repeat("x", 5000) + "\xFE" + "y",
       Repeat(WideString(u"x"), 5000) + u"\uFFFDy"},
      {"GBK bad bytes throughout a long text", 936, Repeat(std::string("\xD6\xD0\x81 "), 400),
       Repeat(WideString(u"\u4E2D\uFFFD "), 400)},
  };
  for (const MultiByteCase& c : multiByteCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MultiByteToWideString(c.text, c.codePage), c.expected);
    bool replaced = false;
    EXPECT_EQ(MultiByteToWideString(c.text.c_str(), c.codePage, &replaced), c.expected);
    EXPECT_TRUE(replaced);
  }

  struct WideCase {
    const char* name;
    unsigned codePage;
    WideString text;
    std::string expected;
  };
  const WideCase wideCases[] = {
      {"lone high surrogate at the end", 936, u"ab\xD83D", "ab?"},
      {"lone high surrogate before a letter", kUtf8CodePage, WideString(u"\xD83D") + u"x", "?x"},
      {"lone low surrogate", 936, WideString(u"\xDE00") + kWideChinese, "?" + std::string(kGbkChinese)},
      {"reversed pair", kUtf8CodePage, u"\xDE00\xD83D", "??"},
      {"lone high before a pair", kUtf8CodePage, u"\xD83D\xD83D\xDE00", "?\xF0\x9F\x98\x80"},
      {"lone surrogate in a long text", kUtf8CodePage, Repeat(WideString(u"x"), 5000) + u"\xDC00y",
       Repeat(std::string("x"), 5000) + "?y"},
  };
  for (const WideCase& c : wideCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WideToMultiByteString(c.text, c.codePage), c.expected);
    bool replaced = false;
    EXPECT_EQ(WideToMultiByteString(c.text.c_str(), c.codePage, &replaced), c.expected);
    EXPECT_TRUE(replaced);
  }

  // Valid texts report no replacement, also when a character the code page
  // cannot hold became "?".
  bool replaced = true;
  EXPECT_EQ(MultiByteToWideString(kGbkChinese, 936, &replaced), kWideChinese);
  EXPECT_FALSE(replaced);
  replaced = true;
  EXPECT_EQ(WideToMultiByteString(u"a\U0001F600", 936, &replaced), "a?");
  EXPECT_FALSE(replaced);

  EXPECT_EQ(MultiByteToWideString(static_cast<const char*>(nullptr), 936), u"");
  EXPECT_EQ(WideToMultiByteString(static_cast<const WideChar*>(nullptr), 936), "");
  EXPECT_EQ(MultiByteToWideString("plain", 12345), u"");
  EXPECT_EQ(WideToMultiByteString(u"plain", 12345), "");
}

// The platform's code page 936 maps the user-defined areas and a few empty
// GBK cells to the Private Use Area, and the byte 0xFF to U+F8F5, where
// glibc's GBK refuses them; games put their own glyphs there.
TEST(CodePageTest, CodePage936HoldsThePrivateUseArea) {
  struct Case {
    const char* name;
    std::string bytes;
    WideString wide;
  };
  const Case cases[] = {
      {"first user-defined area, first code", "\xAA\xA1", u"\uE000"},
      {"first user-defined area, last code", "\xAF\xFE", u"\uE233"},
      {"second user-defined area", "\xF8\xA1\xFE\xFE", u"\uE234\uE4C5"},
      {"third user-defined area", "\xA1\x40\xA1\x7E\xA1\x80\xA7\xA0", u"\uE4C6\uE504\uE505\uE765"},
      {"empty symbol cells", "\xA2\xAB\xA9\xFE", u"\uE766\uE80F"},
      {"GBK's last row", "\xFE\x50\xFE\x80\xFE\xA0", u"\uE815\uE844\uE864"},
      {"byte 0xFF", "a\xFF" "b", u"a\uF8F5b"},
      {"amid Chinese", std::string(kGbkChinese) + "\xAA\xA1" + kGbkChinese,
       WideString(kWideChinese) + u"\uE000" + kWideChinese},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool replaced = true;
    EXPECT_EQ(MultiByteToWideString(c.bytes.c_str(), 936, &replaced), c.wide);
    EXPECT_FALSE(replaced);
    EXPECT_EQ(WideToMultiByteString(c.wide, 936), c.bytes);
    EXPECT_EQ(MultiByteToWideString(Repeat(c.bytes, 300), 936), Repeat(c.wide, 300));
    EXPECT_EQ(WideToMultiByteString(Repeat(c.wide, 300), 936), Repeat(c.bytes, 300));
  }
  // Private Use Area characters beyond the mapped ones stay unconvertible,
  // and other code pages are left as they are.
  EXPECT_EQ(WideToMultiByteString(u"\uE865\uF8F4", 936), "??");
  EXPECT_EQ(MultiByteToWideString("\xAA\xA1", 54936), u"\uE000");
  EXPECT_EQ(MultiByteToWideString("\xFF", 54936), u"\uFFFD");
}

// Every one- and two-byte sequence of code page 936, and every character of
// the Basic Multilingual Plane, against an independent copy of the
// platform's table: Perl's Encode "cp936", read through
// tests/cp936_reference.pl. Runs where perl with Encode is installed
// (scripts/setup installs it).
TEST(CodePageTest, CodePage936MatchesThePlatformTable) {
  const std::string script = ACTIVITY_SOURCE_DIR "/tests/cp936_reference.pl";
  if (std::system("perl -MEncode -e 1 >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "perl with its Encode module is not installed";
  }
  std::FILE* table = popen(("perl '" + script + "'").c_str(), "r");
  ASSERT_NE(table, nullptr);
  const auto hexBytes = [](const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
      bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
  };
  int decoded = 0;
  int encoded = 0;
  int mismatches = 0;
  char line[256];
  while (std::fgets(line, sizeof(line), table) != nullptr) {
    std::istringstream fields(line);
    std::string kind;
    std::string key;
    fields >> kind >> key;
    if (kind == "d") {
      WideString expected;
      for (std::string unit; fields >> unit;) {
        expected += static_cast<WideChar>(std::stoul(unit, nullptr, 16));
      }
      ++decoded;
      if (MultiByteToWideString(hexBytes(key), 936) != expected && ++mismatches <= 20) {
        ADD_FAILURE() << "decoding " << key << ": expected " << line;
      }
    } else if (kind == "e") {
      std::string code;
      fields >> code;
      const WideChar unit[] = {static_cast<WideChar>(std::stoul(key, nullptr, 16)), 0};
      ++encoded;
      const std::string expected = code == "-" ? "?" : hexBytes(code);
      if (WideToMultiByteString(unit, 936) != expected && ++mismatches <= 20) {
        ADD_FAILURE() << "encoding U+" << key << ": expected " << line;
      }
    }
  }
  const int status = pclose(table);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 3) {
    GTEST_SKIP() << "perl's Encode has no cp936";
  }
  EXPECT_EQ(status, 0) << "tests/cp936_reference.pl failed";
  EXPECT_EQ(mismatches, 0);
  // 255 single bytes and 255 * 255 pairs; the BMP without NUL and surrogates.
  EXPECT_EQ(decoded, 255 + 255 * 255);
  EXPECT_EQ(encoded, 0xFFFF - 0x800);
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

TEST(CodePageTest, RandomTextsRoundTripThroughUtf8OrKeepAllButTheBadPiece) {
  // Texts of whole characters (surrogate pairs included) convert and come
  // back unchanged; one lone surrogate or one invalid piece anywhere
  // becomes one "?" or one U+FFFD, and the rest comes through.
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
  // Invalid pieces, each with the replacement characters it becomes.
  struct InvalidPiece {
    const char* bytes;
    std::size_t replacements;
  };
  static const InvalidPiece kInvalidPieces[] = {{"\xFF", 1},         {"\x80", 1},
                                                {"\xE4\xB8", 1},     {"\xED\xA0\x80", 3},
                                                {"\xC0\xAF", 2},     {"\xF4\x90\x80\x80", 4}};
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
    WideString wideRepaired;  // wide with its lone surrogate as "?"
    WideString gbkWide;       // wide as GBK gives it back
    std::string bytes;
    WideString decodedExpected;  // bytes as UTF-8 gives them back
    for (std::size_t i = 0; i < length; ++i) {
      if (spoiled && i == spoilAt) {
        wide += kLoneSurrogates[next(std::size(kLoneSurrogates))];
        wideRepaired += u"?";
        gbkWide += u"?";
        const InvalidPiece& piece = kInvalidPieces[next(std::size(kInvalidPieces))];
        bytes += piece.bytes;
        decodedExpected += WideString(piece.replacements, u'\uFFFD');
      }
      const Character& character = kCharacters[next(std::size(kCharacters))];
      wide += character.text;
      wideRepaired += character.text;
      gbkWide += character.inGbk ? character.text : u"?";
      const char* sequence = kSequences[next(std::size(kSequences))];
      bytes += sequence;
      decodedExpected += MultiByteToWideString(sequence, kUtf8CodePage);
    }
    // A surrogate beside its other half pairs up; keep the text spoiled.
    if (spoiled && (wide.find(u"\xDBFF\xDC00") != WideString::npos ||
                    wide.find(u"\xD83D\xDE00") != WideString::npos)) {
      continue;
    }
    // A truncated sequence before a continuation byte is one longer piece.
    if (spoiled && bytes.find("\xE4\xB8\x80") != std::string::npos) continue;

    bool replaced = !spoiled;
    const std::string utf8 = WideToMultiByteString(wide.c_str(), kUtf8CodePage, &replaced);
    EXPECT_EQ(replaced, spoiled);
    EXPECT_EQ(MultiByteToWideString(utf8, kUtf8CodePage), wideRepaired);
    replaced = !spoiled;
    const WideString decoded = MultiByteToWideString(bytes.c_str(), kUtf8CodePage, &replaced);
    EXPECT_EQ(replaced, spoiled);
    EXPECT_EQ(decoded, decodedExpected);
    if (!spoiled) {
      EXPECT_EQ(WideToMultiByteString(decoded, kUtf8CodePage), bytes);
    }
    // What GBK cannot hold became one "?" a character; the rest comes back.
    EXPECT_EQ(MultiByteToWideString(WideToMultiByteString(wide, 936), 936), gbkWide);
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
