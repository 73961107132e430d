// The designers' configuration check (Tools/Lint): every problem the
// check knows, found in small broken resource directories under
// tests/fixtures/lint/, silence on the bundled examples, files no host
// would write, and the command line of "activity-host lint".
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Tools/Lint.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/ToolOutput.h"

namespace {

// The fixture root ends in a slash, so a fixture directory name such as "broken" is appended to it
// directly; ACTIVITY_SOURCE_DIR must expand to a string literal for the adjacent-literal join to
// compile.
const std::string kFixtures = ACTIVITY_SOURCE_DIR "/tests/fixtures/lint/";
// No trailing slash: this path is passed whole as a resource directory, both to LintResources and
// to RunLintCommand as its second argument.
const std::string kExamples = ACTIVITY_SOURCE_DIR "/examples/resources";

constexpr LintSeverity kError = LintSeverity::kError;
constexpr LintSeverity kWarning = LintSeverity::kWarning;

// Used only to build failure messages, so a failing expectation shows the finding as the tool
// formats it.
std::string Describe(const LintFinding& finding) { return FormatFinding("", finding); }

// One formatted finding per line, or an empty string when there are none; attached to failures so
// the whole list is visible next to the one that went wrong.
std::string DescribeAll(const std::vector<LintFinding>& findings) {
  std::string text;
  for (const LintFinding& finding : findings) text += Describe(finding) + "\n";
  return text;
}

struct ExpectedFinding {
  const char* file;
  int line;
  LintSeverity severity;
  const char* text;  // a part of the message
};

// File, line and severity must be equal, but the message need only contain the expected text. For
// example, {"Gift.ini", 4, kError, "card card2"} matches a finding whose message reads "card
// card2: \"abc\" is not a number: it reads as 0".
bool Matches(const LintFinding& finding, const ExpectedFinding& expected) {
  return finding.file == expected.file && finding.line == expected.line &&
         finding.severity == expected.severity &&
         finding.message.find(expected.text) != std::string::npos;
}

// Every expected finding must be reported and every reported finding must be expected. Because
// matching is by substring, two reported findings may both match one expected entry, and neither
// direction fails on that.
TEST(LintTest, FindsEachProblemOfTheBrokenFixtures) {
  struct Case {
    const char* directory;
    std::vector<ExpectedFinding> findings;  // all of them, none other
  };
  // Three fixture directories. "broken" holds a mistake of each kind, "values" holds bad values in
  // otherwise readable files, and "missing" holds none of the six files, so every file yields one
  // line-0 error whose text says what the modules then do.
  const std::vector<Case> cases = {
      {"broken",
       {
           {"Gift.ini", 4, kError, "card card2: \"abc\" is not a number: it reads as 0"},
           {"Gift.ini", 5, kWarning, "\"10003 ; the third card\" reads as 10003"},
           {"Gift.ini", 6, kWarning,
            "section [FreshmanGiftLimit] is passed over: the module reads only "
            "[freshmangiftlimit]"},
           {"Drop/Lottery.ini", 2, kWarning, "level 10 makes 4 rows, but DailyLottoryRec holds 3"},
           {"Drop/Lottery.ini", 4, kError,
            "grade 2: the count says 3 candidates but 2 are listed: a row that picks a missing "
            "one gets prize 0"},
           {"Drop/Lottery.ini", 5, kWarning,
            "grade 3: the count says 1 candidate but 2 are listed: the last 1 is never drawn"},
           {"Drop/Lottery.ini", 5, kWarning,
            "grade 3 can never be drawn (neither draw gives it), yet level 10 lists rows of it"},
           {"Drop/Lottery.ini", 6, kError,
            "grade 1: the section has this grade already (line 3): this item is ignored"},
           {"Drop/Lottery.ini", 7, kWarning, "grade 4: no rows (the row count is 0)"},
           {"Drop/Lottery.ini", 8, kError, "section [abc] is not a number: it is read as level 0"},
           {"Drop/Lottery.ini", 8, kWarning,
            "levels 0, 20 have no rows of grade 2, which the free draw gives with probability "
            "0.3999939 and the ticket draw with 0.2000122: such draws give nothing"},
           {"Drop/Lottery.ini", 10, kError,
            "section [010] repeats level 10 of section [10] (line 2): the whole section is "
            "ignored"},
           {"Drop/Lottery.ini", 12, kWarning, "section [20x] is read as level 20"},
           {"Drop/Lottery.ini", 12, kWarning,
            "levels 11-19 have no section (the table is looked up by the exact level): a player "
            "of those levels gets an empty prize list, and every draw gives nothing"},
           {"Drop/Lottery.ini", 12, kWarning, "level 20 has no rows of grade 1"},
           {"Drop/Lottery.ini", 13, kWarning, "grade 1: no candidates (the count is 0)"},
           {"Drop/Lottery.ini", 14, kWarning,
            "grade 5 can never be drawn (neither draw gives it), yet level 20 lists rows of it"},
           {"Drop/LotteryRak.ini", 0, kError,
            "has 2 sections; the lottery tickets are the items of the third section, so no item "
            "counts as a ticket"},
           {"Drop/LotteryRak.ini", 2, kWarning,
            "the weights of [Lottery_First] sum to 1.2, not 1: a draw never reaches past a sum "
            "of 1; grade 2 comes with probability 0.3999939 (weight 0.5); grade 3 comes with "
            "probability 0 (weight 0.1)"},
           {"Drop/LotteryRak.ini", 6, kWarning,
            "grade 3 (Row3 0.1) can never be drawn in the free draw"},
           {"Drop/LotteryRak.ini", 8, kWarning,
            "the weights of [Lottery_Second] sum to 0.4, not 1: the rest of [0, 1) falls to "
            "grade 1; grade 1 comes with probability 0.7999878 (weight 0.2)"},
           {"Drop/LotteryRak.ini", 8, kWarning, "no refalshCoin in [Lottery_Second]"},
           {"Drop/LotteryRak.ini", 11, kWarning, "Row2: \"0.2x\" reads as 0.2 (\"x\" is ignored)"},
           {"Drop/LotteryRak.ini", 13, kError, "Row4: \"abc\" is not a number"},
           {"Struct/Activity/OnlinePrizeSystem.xml", 7, kError, "does not parse"},
           {"Struct/Activity/DailyLottoryPlayer.xml", 3, kError,
            "declares no property \"DailyLotteryDate\" (int), needed for the daily lottery"},
           {"Struct/Activity/DailyLottoryPlayer.xml", 5, kError,
            "property \"DailyLotteryDate\": unknown type name \"integer\""},
           {"Struct/Activity/DailyLottoryPlayer.xml", 6, kWarning,
            "<Propery> in <BaseProperties> is not read"},
           {"Struct/Activity/DailyLottoryPlayer.xml", 13, kError,
            "record \"NoSize\" has no MaxRows: the loader skips the whole record"},
           {"Struct/Activity/DailyLottoryPlayer.xml", 16, kError,
            "record \"BadCols\": Cols \"two\" is not a number"},
           {"Struct/Activity/DailyLottoryPlayer.xml", 17, kError,
            "record \"NoCols\" has no Cols: the loader skips the whole record"},
           {"Struct/Activity/DailyLottoryNpc.xml", 0, kError, "missing or unreadable"},
       }},
      {"values",
       {
           {"Gift.ini", 5, kError,
            "MAXGETAMOUNT: \"abc\" is not a number: it reads as 0, so every claim asks for 0 "
            "items"},
           {"Gift.ini", 6, kWarning,
            "key MaxGetAmount is passed over: the module reads only MAXGETAMOUNT"},
           {"Drop/Lottery.ini", 0, kError, "missing or unreadable"},
           {"Drop/LotteryRak.ini", 6, kWarning,
            "refalshCoin: \"2000 coins\" reads as 2000 (\" coins\" is ignored)"},
           {"Drop/LotteryRak.ini", 9, kError, "ticket Ticket: \"ticket\" is not a number"},
           {"Struct/Activity/OnlinePrizeSystem.xml", 0, kError, "missing or unreadable"},
           {"Struct/Activity/DailyLottoryPlayer.xml", 0, kError, "missing or unreadable"},
           {"Struct/Activity/DailyLottoryNpc.xml", 0, kError, "missing or unreadable"},
       }},
      {"missing",
       {
           {"Gift.ini", 0, kError, "missing or unreadable"},
           {"Drop/Lottery.ini", 0, kError,
            "missing or unreadable: every prize list is empty and every draw gives nothing"},
           {"Drop/LotteryRak.ini", 0, kError,
            "missing or unreadable: every draw gives grade 1, paid refreshes are free"},
           {"Struct/Activity/OnlinePrizeSystem.xml", 0, kError, "missing or unreadable"},
           {"Struct/Activity/DailyLottoryPlayer.xml", 0, kError, "missing or unreadable"},
           {"Struct/Activity/DailyLottoryNpc.xml", 0, kError, "missing or unreadable"},
       }},
  };
  // Each directory is linted on its own, and its findings are compared against its own list only.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directory);
    const std::vector<LintFinding> findings = LintResources(kFixtures + c.directory);
    for (const ExpectedFinding& expected : c.findings) {
      // Names the expected entry so that a failure says which one was not reported.
      SCOPED_TRACE(std::string(expected.file) + ":" + std::to_string(expected.line) + " " +
                   expected.text);
      bool found = false;
      // A linear scan; once found is true, the short-circuiting || skips Matches for the remaining
      // findings.
      for (const LintFinding& finding : findings) found = found || Matches(finding, expected);
      EXPECT_TRUE(found) << DescribeAll(findings);
    }
    // The reverse direction: a new check that starts reporting something else in a fixture fails
    // here with that finding printed, even when all expected ones are present.
    for (const LintFinding& finding : findings) {
      bool expected = false;
      for (const ExpectedFinding& e : c.findings) expected = expected || Matches(finding, e);
      EXPECT_TRUE(expected) << "unexpected: " << Describe(finding);
    }
  }
}

// Warnings count too: the bundled examples must produce no finding of any severity, and the
// command tests below rely on this for their "no errors, no warnings" summaries.
TEST(LintTest, TheBundledExamplesAreClean) {
  const std::vector<LintFinding> findings = LintResources(kExamples);
  EXPECT_TRUE(findings.empty()) << DescribeAll(findings);
}

// Files no designer writes but a disk may hold: the check reports them and
// neither crashes nor runs away.
TEST(LintTest, ReportsHostileFilesWithoutFailing) {
  // All six files are written into one scratch directory, so each hostile file is linted alongside
  // the others.
  const ScratchDir resources("lint_hostile");
  std::string deep;
  // 2000 opening tags that are never closed; the expected finding shows the check reports a
  // nesting depth past 256 rather than following it.
  for (int i = 0; i < 2000; ++i) deep += "<a>";
  std::string wide = "<Object><BaseProperties><Property";
  // 1100 attributes on one element, above the limit of 1024 named in the expected message.
  for (int i = 0; i < 1100; ++i) wide += " a" + std::to_string(i) + "=\"1\"";
  wide += "/></BaseProperties></Object>";
  resources.Write("Struct/Activity/OnlinePrizeSystem.xml", deep);
  resources.Write("Struct/Activity/DailyLottoryPlayer.xml", wide);
  // The explicit length of 9 keeps the embedded NUL and the byte after "<Root/>", which the
  // C-string constructor would cut off at the NUL.
  resources.Write("Struct/Activity/DailyLottoryNpc.xml", std::string("<Root/>\0\xff", 9));
  resources.Write("Drop/Lottery.ini",
                  "[1]\nA=1,2000000000,2000000000,7\nB=2,5,99999999999999999999\n[\xff\xfe]\nC=\n");
  // The explicit length keeps the NUL bytes at the end. 1e999 is outside the range of a double.
  // The file has only one section, which yields the expected "has 1 section;" error.
  resources.Write("Drop/LotteryRak.ini", std::string("[Lottery_First]\nRow1=1e999\n\0\0", 30));
  // 19 bytes, with a NUL byte as the value of key a.
  resources.Write("Gift.ini", std::string("[freshmangift]\na=\0\n", 19));

  const std::vector<LintFinding> findings = LintResources(resources.Root().string());
  // Only presence is checked here: other findings these files may give are not listed and do not
  // fail the test.
  const std::vector<ExpectedFinding> expected = {
      {"Struct/Activity/OnlinePrizeSystem.xml", 0, kError, "elements nest deeper than 256"},
      {"Struct/Activity/DailyLottoryPlayer.xml", 0, kError,
       "an element has 1100 attributes, more than 1024"},
      {"Struct/Activity/DailyLottoryNpc.xml", 0, kError, "has no <Object> element"},
      {"Drop/Lottery.ini", 2, kError, "the count says 2000000000 candidates but 1 is listed"},
      {"Drop/Lottery.ini", 3, kError,
       "grade 2: the count says 2147483647 candidates but 0 are listed"},
      {"Drop/Lottery.ini", 4, kError,
       "section [\\xFF\\xFE] is not a number: it is read as level 0"},
      {"Drop/LotteryRak.ini", 0, kError, "has 1 section;"},
  };
  for (const ExpectedFinding& e : expected) {
    SCOPED_TRACE(std::string(e.file) + " " + e.text);
    bool found = false;
    for (const LintFinding& finding : findings) found = found || Matches(finding, e);
    EXPECT_TRUE(found) << DescribeAll(findings);
  }
}

// The findings of one file of a scratch resource directory that holds only
// that file (the others are reported missing and left out here).
std::vector<LintFinding> FindingsOfOneFile(const char* file, const std::string& text) {
  // Each call writes just one file, so the other five are reported missing; the loop drops their
  // findings by comparing the relative path exactly.
  const ScratchDir resources("lint_one_file");
  resources.Write(file, text);
  std::vector<LintFinding> findings;
  for (const LintFinding& finding : LintResources(resources.Root().string())) {
    if (finding.file == file) findings.push_back(finding);
  }
  return findings;
}

// The reader joins sections whose names differ only in case under the first
// spelling, and the gift module compares names exactly: every header of
// "Gift.ini" spelt in another case is reported with what it does.
TEST(LintTest, TellsWhatAWronglyCasedGiftHeaderDoes) {
  // Each case is the whole text of Gift.ini, linted alone through FindingsOfOneFile.
  struct Case {
    const char* name;
    const char* text;
    std::vector<ExpectedFinding> findings;  // all of them, none other
  };
  const std::vector<Case> cases = {
      {"right spelling", "[freshmangift]\na=1\n[freshmangift]\nb=2\n", {{"Gift.ini", 0, kWarning, "no [freshmangiftlimit] section: MAXGETAMOUNT is not set, so a claim has no limit"}}},
      {"a wrong spelling alone",
       "[FreshmanGift]\na=1\n",
       {{"Gift.ini", 1, kWarning,
         "section [FreshmanGift] is passed over: the module reads only [freshmangift], written "
         "exactly so"},
        {"Gift.ini", 0, kWarning, "no [freshmangiftlimit] section: MAXGETAMOUNT is not set, so a claim has no limit"}}},
      {"a wrong spelling before the right one swallows it",
       "[FreshmanGift]\na=1\n[freshmangiftlimit]\nMAXGETAMOUNT=1\n[freshmangift]\nb=2\n",
       {{"Gift.ini", 1, kWarning, "section [FreshmanGift] is passed over"},
        {"Gift.ini", 5, kWarning,
         "section [freshmangift] joins [FreshmanGift] of line 1 (the reader joins sections whose "
         "names differ only in case and keeps the first spelling): the module passes over its "
         "items too"}}},
      {"a wrong spelling after the right one is read with it",
       "[freshmangiftlimit]\nMAXGETAMOUNT=1\n[FRESHMANGIFTLIMIT]\nMAXGETAMOUNT=2\n",
       {{"Gift.ini", 3, kWarning,
         "section [FRESHMANGIFTLIMIT] joins [freshmangiftlimit] of line 1 (the reader joins "
         "sections whose names differ only in case and keeps the first spelling): its items are "
         "read as part of [freshmangiftlimit]"},
        {"Gift.ini", 0, kWarning, "no [freshmangift] section: the gift list is empty"}}},
      {"two wrong spellings",
       "[FreshmanGift]\na=1\n[FRESHMANGIFT]\nb=2\n",
       {{"Gift.ini", 1, kWarning, "section [FreshmanGift] is passed over"},
        {"Gift.ini", 3, kWarning,
         "section [FRESHMANGIFT] joins [FreshmanGift] of line 1 (the reader joins sections whose "
         "names differ only in case and keeps the first spelling): the module passes over its "
         "items too"},
        {"Gift.ini", 0, kWarning, "no [freshmangiftlimit] section: MAXGETAMOUNT is not set, so a claim has no limit"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<LintFinding> findings = FindingsOfOneFile("Gift.ini", c.text);
    // Unlike the fixture test, the number of findings is compared too, so an extra finding fails
    // even if its text matched an expected one.
    EXPECT_EQ(findings.size(), c.findings.size()) << DescribeAll(findings);
    for (const ExpectedFinding& expected : c.findings) {
      bool found = false;
      for (const LintFinding& finding : findings) found = found || Matches(finding, expected);
      EXPECT_TRUE(found) << expected.text << "\n" << DescribeAll(findings);
    }
  }
}

// A negative refalshCoin reads as 0; lint shows the price as written.
TEST(LintTest, ReportsANegativeRefreshPrice) {
  // Each case puts a refalshCoin value into an otherwise complete LotteryRak.ini.
  struct Case {
    const char* price;
    const char* warning;  // a part of the warning on the price's line, or null for none
  };
  // Prices below zero warn; 0 and 1 give no finding on that line.
  const std::vector<Case> cases = {
      {"-100", "refalshCoin is -100: a negative price reads as 0, so paid refreshes are free"},
      {"-1", "refalshCoin is -1: a negative price reads as 0"},
      {"0", nullptr},
      {"1", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.price);
    const std::vector<LintFinding> findings = FindingsOfOneFile(
        "Drop/LotteryRak.ini", std::string("[Lottery_First]\nRow1=1\n[Lottery_Second]\nRow1=1\n"
                                           "refalshCoin=") +
                                   c.price + "\n[LotteryTicket]\nTicket=30002\n");
    std::vector<LintFinding> onPriceLine;
    for (const LintFinding& finding : findings) {
      if (finding.line == 5) onPriceLine.push_back(finding);
    }
    if (c.warning == nullptr) {
      EXPECT_TRUE(onPriceLine.empty()) << DescribeAll(findings);
    } else {
      // ASSERT_EQ returns from the test body when it fails, so onPriceLine[0] is never read from
      // an empty vector; the remaining cases then do not run.
      ASSERT_EQ(onPriceLine.size(), 1u) << DescribeAll(findings);
      EXPECT_TRUE(Matches(onPriceLine[0], {"Drop/LotteryRak.ini", 5, kWarning, c.warning}))
          << DescribeAll(findings);
    }
  }
}

// A class file declared UTF-8 that holds GBK bytes loads byte for byte, as
// it always did; lint says so, and checks the file as the loader read it.
TEST(LintTest, WarnsOfAClassFileReadByteForByte) {
  const std::vector<LintFinding> findings =
      FindingsOfOneFile("Struct/Activity/OnlinePrizeSystem.xml",
                        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Object><BaseProperties>\n"
                        "<Property Id=\"LoginTime\" Type=\"int\" Description=\"\xD6\xD0\"/>\n"
                        "<Property Id=\"\xD6\xD0\" Type=\"integer\"/>\n"
                        "</BaseProperties></Object>\n");
  // The line-0 warning concerns the encoding, the line-4 error concerns the property read byte for
  // byte, and the line-2 error concerns the missing ClientOnlineTime; only presence is checked.
  const std::vector<ExpectedFinding> expected = {
      {"Struct/Activity/OnlinePrizeSystem.xml", 0, kWarning,
       "is declared UTF-8 but holds bytes that are no UTF-8; it is read byte for byte"},
      {"Struct/Activity/OnlinePrizeSystem.xml", 4, kError,
       "property \"\xE4\xB8\xAD\": unknown type name \"integer\""},
      {"Struct/Activity/OnlinePrizeSystem.xml", 2, kError,
       "declares no property \"ClientOnlineTime\" (int)"},
  };
  for (const ExpectedFinding& e : expected) {
    SCOPED_TRACE(e.text);
    bool found = false;
    for (const LintFinding& finding : findings) found = found || Matches(finding, e);
    EXPECT_TRUE(found) << DescribeAll(findings);
  }
}

// lint printed nothing at all for clean files, which looked like a tool that
// had not run. Every check ends with one summary line: the files checked,
// the errors and the warnings, "no" where there are none.
TEST(LintCommandTest, CleanFilesPrintOneSummaryLine) {
  struct Case {
    const char* name;
    const char* giftIni;  // replaces the bundled Gift.ini when set
    int exitCode;
    std::string out;  // the whole output
  };
  // The examples give a summary line only and exit 0. A single warning already gives exit 1, and
  // so does a single error. The counts are written "no", "1 warning" or "1 error" as the test
  // expects.
  const std::vector<Case> cases = {
      {"the bundled examples", nullptr, 0, "6 files checked: no errors, no warnings\n"},
      {"one warning",
       "[freshmangift]\na=1\n[FreshmanGift]\nb=2\n[freshmangiftlimit]\nMAXGETAMOUNT=3\n",
       1,
       "/Gift.ini:3: warning: section [FreshmanGift] joins [freshmangift] of line 1 (the reader "
       "joins sections whose names differ only in case and keeps the first spelling): its items "
       "are read as part of [freshmangift]\n"
       "6 files checked: no errors, 1 warning\n"},
      {"one error", "[freshmangift]\na=x\n[freshmangiftlimit]\nMAXGETAMOUNT=3\n", 1,
       "/Gift.ini:2: error: card a: \"x\" is not a number: it reads as 0\n"
       "6 files checked: 1 error, no warnings\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScratchDir resources("lint_summary");
    // Each case starts from a copy of the six bundled files; only Gift.ini is replaced, so any
    // finding comes from that file.
    resources.Copy(kExamples);
    if (c.giftIni != nullptr) resources.Write("Gift.ini", c.giftIni);
    std::ostringstream out;
    std::ostringstream err;
    // With --resources given, the second argument is left empty.
    EXPECT_EQ(RunLintCommand({"--resources", resources.Root().string()}, "", out, err),
              c.exitCode);
    // The finding lines start with the directory; the test compares the rest.
    std::string printed = out.str();
    // Each pass searches from the start, since the erase shifts the text. For example, with root
    // R, "R/Gift.ini:2: error: ..." becomes "/Gift.ini:2: error: ...". This lets the whole output
    // be compared as one string.
    for (std::size_t at = printed.find(resources.Root().string()); at != std::string::npos;
         at = printed.find(resources.Root().string())) {
      printed.erase(at, resources.Root().string().size());
    }
    EXPECT_EQ(printed, c.out);
    // Findings and the summary go to out, never to err, even when the exit code is 1.
    EXPECT_EQ(err.str(), "");
  }
}

// Exit 0 means no findings, 1 means findings or a warning on a single text, and 2 means a usage
// error, whose message goes to err and leaves out empty.
TEST(LintCommandTest, ExitCodesAndOutput) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* out;  // a part of the output; "" for none at all
    const char* err;  // a part of the error output; "" for none at all
  };
  // Findings are printed with this directory in front, which is why the expected output below
  // contains the path tests/fixtures/lint/broken/Gift.ini.
  const std::string broken = kFixtures + "broken";
  // With no arguments, the directory passed as RunLintCommand's second argument (kExamples here)
  // is checked. The 14 errors and 18 warnings of "broken" are the kError and kWarning entries of
  // its list in FindsEachProblemOfTheBrokenFixtures, so both must change together. --param,
  // --letter and --dates check a single given text, and only one of them may be used at a time.
  const std::vector<Case> cases = {
      {{}, 0, "6 files checked: no errors, no warnings\n", ""},
      {{"--resources", kExamples}, 0, "6 files checked: no errors, no warnings\n", ""},
      {{"--resources", broken}, 1, "tests/fixtures/lint/broken/Gift.ini:4: error: card card2", ""},
      {{"--resources", broken}, 1, "\n6 files checked: 14 errors, 18 warnings\n", ""},
      {{"--resources", kFixtures + "missing"},
       1,
       "tests/fixtures/lint/missing/Gift.ini: error: missing or unreadable",
       ""},
      {{"--param", "2", "ActiveTime,1|100"}, 0, "prize 0: item 100, due after 60 seconds", ""},
      {{"--param", "2", "ActiveTime,1|100,2"}, 1, "\nVerdict: does not read as written (1 warning).\n", ""},
      {{"--help"}, 0, "usage: activity-host lint [--resources DIR]", ""},
      {{"--letter", "6", "S#B"}, 0, "the subject \"S\" and the body \"B\"", ""},
      {{"--dates", "8", "2011-11-09"}, 0, "2011-11-09: day 1", ""},
      {{"--param", "12", "x"}, 2, "", "no activity type or module \"12\""},
      {{"--param", "2"}, 2, "", "--param needs a type and a text"},
      {{"--resources"}, 2, "", "--resources needs a directory"},
      {{"--resources", kFixtures + "no-such-directory"}, 2, "", "is not a directory"},
      {{"--verbose"}, 2, "", "unknown argument --verbose"},
      {{"--param", "2", "x", "--dates", "8", "y"}, 2, "", "one of --param, --letter and --dates"},
  };
  // kExamples is passed as the second argument to every case, which only the cases without
  // --resources depend on.
  for (const Case& c : cases) {
    SCOPED_TRACE(ArgumentText(c.args));
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunLintCommand(c.args, kExamples, out, err), c.exitCode);
    ExpectEmptyOrContains(out.str(), c.out);
    ExpectEmptyOrContains(err.str(), c.err);
  }
}

// Mistakes in resource files that the modules read otherwise than written,
// each in a copy of the bundled examples: the finding with its line, and
// exit 1 from the command.
TEST(LintTest, FindsWhatTheModulesWouldSilentlyChange) {
  const std::string lottery30 = "[30]\nGrade1=1,6,4,22101,22102,22103,22104\n";
  struct Case {
    const char* what;
    const char* file;
    std::string text;
    ExpectedFinding finding;
  };
  const std::vector<Case> cases = {
      {"a letter O in an item id", "Drop/Lottery.ini", lottery30 + "Grade4=4,1,2,694O1,69402\n",
       {"Drop/Lottery.ini", 3, kWarning, "grade 4: candidate 1: \"694O1\" reads as 694 (\"O1\" is ignored)"}},
      {"text after an item id", "Drop/Lottery.ini", lottery30 + "Grade2=2,3,1,2010x\n",
       {"Drop/Lottery.ini", 3, kWarning, "grade 2: candidate 1: \"2010x\" reads as 2010"}},
      {"a row count that is no number", "Drop/Lottery.ini", lottery30 + "Grade2=2,x,1,2010\n",
       {"Drop/Lottery.ini", 3, kError, "grade 2: the row count: \"x\" is not a number"}},
      {"an empty grade value", "Drop/Lottery.ini", lottery30 + "Grade2=\n",
       {"Drop/Lottery.ini", 3, kWarning, "Grade2 has no value: the reader skips the line"}},
      {"levels without a section", "Drop/Lottery.ini", lottery30 + "[33]\nGrade1=1,6,1,5\n",
       {"Drop/Lottery.ini", 3, kWarning, "levels 31-32 have no section"}},
      {"a byte-order mark before a level", "Drop/Lottery.ini", "\xEF\xBB\xBF" + lottery30,
       {"Drop/Lottery.ini", 1, kWarning,
        "the file starts with a UTF-8 byte-order mark (as Windows editors write it): this "
        "library skips it, but a library built before it read the mark as part of line 1, so "
        "the header [30] and every key of it were lost"}},
      {"a misspelled ticket draw", "Drop/LotteryRak.ini",
       "[Lottery_First]\nRow1=1\n[Lotery_Second]\nRow1=1\nrefalshCoin=2000\n[LotteryTicket]\n"
       "Ticket=30002\n",
       {"Drop/LotteryRak.ini", 3, kWarning,
        "section [Lotery_Second] is not read (did you mean [Lottery_Second]?): its keys Row1 and "
        "refalshCoin are lost with it; with no [Lottery_Second] section the ticket draw always "
        "gives grade 1 and paid refreshes are free"}},
      {"a misspelled key", "Drop/LotteryRak.ini",
       "[Lottery_First]\nRow1=1\n[Lottery_Second]\nRow1=1\nrefreshCoin=2000\n[LotteryTicket]\n"
       "Ticket=30002\n",
       {"Drop/LotteryRak.ini", 5, kWarning,
        "key refreshCoin in [Lottery_Second] is not read (did you mean refalshCoin?)"}},
      {"a byte-order mark", "Drop/LotteryRak.ini",
       "\xEF\xBB\xBF[Lottery_First]\nRow1=1\n[Lottery_Second]\nRow1=1\nrefalshCoin=2000\n"
       "[LotteryTicket]\nTicket=30002\n",
       {"Drop/LotteryRak.ini", 1, kWarning, "the header [Lottery_First] and every key of it"}},
      {"an empty refresh price", "Drop/LotteryRak.ini",
       "[Lottery_First]\nRow1=1\n[Lottery_Second]\nRow1=1\nrefalshCoin=\n[LotteryTicket]\n"
       "Ticket=30002\n",
       {"Drop/LotteryRak.ini", 5, kWarning,
        "refalshCoin has no value: the reader skips the line, so refalshCoin is not set: paid "
        "refreshes are free"}},
      {"an empty claim limit", "Gift.ini", "[freshmangift]\ncard1=10001\n[freshmangiftlimit]\nMAXGETAMOUNT=\n",
       {"Gift.ini", 4, kWarning, "MAXGETAMOUNT has no value: the reader skips the line, so "
                                 "MAXGETAMOUNT is not set: a claim has no limit"}},
      {"a misspelled limit section", "Gift.ini",
       "[freshmangift]\ncard1=10001\n[freshmangiftlimt]\nMAXGETAMOUNT=3\n",
       {"Gift.ini", 3, kWarning,
        "section [freshmangiftlimt] is not read (did you mean [freshmangiftlimit]?): its key "
        "MAXGETAMOUNT is lost with it; with no [freshmangiftlimit] section MAXGETAMOUNT is not "
        "set, so a claim has no limit"}},
      {"no limit section", "Gift.ini", "[freshmangift]\ncard1=10001\n",
       {"Gift.ini", 0, kWarning, "no [freshmangiftlimit] section: MAXGETAMOUNT is not set"}},
      {"a byte-order mark in the middle", "Gift.ini",
       "[freshmangift]\ncard1=10001\n\xEF\xBB\xBF[freshmangiftlimit]\nMAXGETAMOUNT=3\n",
       {"Gift.ini", 3, kWarning, "a UTF-8 byte-order mark stands at the start of this line"}},
      {"a save flag that is no flag", "Struct/Activity/OnlinePrizeSystem.xml",
       "<?xml version=\"1.0\"?>\n<Object>\n<BaseProperties>\n"
       "<Property Id=\"LoginTime\" Type=\"int\" Save=\"yes\"/>\n"
       "<Property Id=\"ClientOnlineTime\" Type=\"int\" Save=\"TRUE\"/>\n"
       "<Property Id=\"GetGiftCount\" Type=\"int\" Save=\"1\"/>\n"
       "</BaseProperties>\n</Object>\n",
       {"Struct/Activity/OnlinePrizeSystem.xml", 4, kWarning,
        "property \"LoginTime\": Save=\"yes\" is not true or 1, so the flag is not set (it is not "
        "saved)"}},
  };
  // A separate scratch directory per case keeps one case's replaced file from reaching the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ScratchDir resources("lint_silent");
    resources.Copy(kExamples);
    resources.Write(c.file, c.text);
    const std::vector<LintFinding> findings = LintResources(resources.Root().string());
    bool found = false;
    // Only the listed finding is required; other findings the replaced file gives are not checked.
    for (const LintFinding& finding : findings) found = found || Matches(finding, c.finding);
    EXPECT_TRUE(found) << DescribeAll(findings);
    std::ostringstream out;
    std::ostringstream err;
    // Every case also runs the command on the same directory: the finding must make it exit 1,
    // whether it is a warning or an error.
    EXPECT_EQ(RunLintCommand({"--resources", resources.Root().string()}, "", out, err), 1);
  }
}

}  // namespace
