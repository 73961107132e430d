// The designers' configuration check (Host/Lint) and the explanations of
// parameter, letter and dates texts (Host/ParamExplain): every problem the
// check knows, found in small broken resource directories under
// tests/fixtures/lint/, silence on the bundled examples, files no host
// would write, the explanation of each module's reading, and the command
// line of "activity-host lint".
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Tools/Lint.h"
#include "Tools/ParamExplain.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/ToolOutput.h"

namespace {

const std::string kFixtures = ACTIVITY_SOURCE_DIR "/tests/fixtures/lint/";
const std::string kExamples = ACTIVITY_SOURCE_DIR "/examples/resources";

constexpr LintSeverity kError = LintSeverity::kError;
constexpr LintSeverity kWarning = LintSeverity::kWarning;

std::string Describe(const LintFinding& finding) { return FormatFinding("", finding); }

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

bool Matches(const LintFinding& finding, const ExpectedFinding& expected) {
  return finding.file == expected.file && finding.line == expected.line &&
         finding.severity == expected.severity &&
         finding.message.find(expected.text) != std::string::npos;
}

TEST(LintTest, FindsEachProblemOfTheBrokenFixtures) {
  struct Case {
    const char* directory;
    std::vector<ExpectedFinding> findings;  // all of them, none other
  };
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directory);
    const std::vector<LintFinding> findings = LintResources(kFixtures + c.directory);
    for (const ExpectedFinding& expected : c.findings) {
      SCOPED_TRACE(std::string(expected.file) + ":" + std::to_string(expected.line) + " " +
                   expected.text);
      bool found = false;
      for (const LintFinding& finding : findings) found = found || Matches(finding, expected);
      EXPECT_TRUE(found) << DescribeAll(findings);
    }
    for (const LintFinding& finding : findings) {
      bool expected = false;
      for (const ExpectedFinding& e : c.findings) expected = expected || Matches(finding, e);
      EXPECT_TRUE(expected) << "unexpected: " << Describe(finding);
    }
  }
}

TEST(LintTest, TheBundledExamplesAreClean) {
  const std::vector<LintFinding> findings = LintResources(kExamples);
  EXPECT_TRUE(findings.empty()) << DescribeAll(findings);
}

// Files no designer writes but a disk may hold: the check reports them and
// neither crashes nor runs away.
TEST(LintTest, ReportsHostileFilesWithoutFailing) {
  const ScratchDir resources("lint_hostile");
  std::string deep;
  for (int i = 0; i < 2000; ++i) deep += "<a>";
  std::string wide = "<Object><BaseProperties><Property";
  for (int i = 0; i < 1100; ++i) wide += " a" + std::to_string(i) + "=\"1\"";
  wide += "/></BaseProperties></Object>";
  resources.Write("Struct/Activity/OnlinePrizeSystem.xml", deep);
  resources.Write("Struct/Activity/DailyLottoryPlayer.xml", wide);
  resources.Write("Struct/Activity/DailyLottoryNpc.xml", std::string("<Root/>\0\xff", 9));
  resources.Write("Drop/Lottery.ini",
                  "[1]\nA=1,2000000000,2000000000,7\nB=2,5,99999999999999999999\n[\xff\xfe]\nC=\n");
  resources.Write("Drop/LotteryRak.ini", std::string("[Lottery_First]\nRow1=1e999\n\0\0", 30));
  resources.Write("Gift.ini", std::string("[freshmangift]\na=\0\n", 19));

  const std::vector<LintFinding> findings = LintResources(resources.Root().string());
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
  struct Case {
    const char* price;
    const char* warning;  // a part of the warning on the price's line, or null for none
  };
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

TEST(ParamExplainTest, TellsHowEachModuleReadsItsText) {
  struct Case {
    ExplainedText kind;
    const char* module;
    const char* text;
    std::vector<const char*> lines;  // each a part of one line, in this order
  };
  const std::vector<Case> cases = {
      {ExplainedText::kParam,
       "2",
       "ActiveTime,10|5001#ActiveTime,30|5002",
       {"OnlinePrizeSystem (activity type 2) reads 2 prizes",
        "prize 0: item 5001, due after 600 seconds online (10 minutes)",
        "prize 1: item 5002, due after 1800 seconds online (30 minutes)",
        "Verdict: reads as written."}},
      {ExplainedText::kParam,
       "OnlinePrizeSystem",
       "Level,5;activetime,2|7;8#Other,3|2",
       {"reads 2 prizes", "prize 0: item 7, due after 120 seconds online",
        "prize 1: item 2, due after 120 seconds online (2 minutes); it has no ActiveTime and "
        "keeps the threshold of prize 0",
        "warning: entry 0 \"Level,5;activetime,2|7;8\": unknown key \"Level\": the condition "
        "\"Level,5\" is ignored (the module knows only ActiveTime)",
        "the prize item \"8\" is ignored (only the first prize item counts)",
        "warning: entry 1 \"Other,3|2\": unknown key \"Other\": the condition \"Other,3\"",
        "Verdict: does not read as written (3 warnings)."}},
      {ExplainedText::kParam,
       "2",
       "ActiveTime,10",
       {"reads 1 entry,",
        "prize 0: no prize item (the entry has no prize part), due after 600 seconds",
        "(no prize: it is never announced and a claim gets nothing; a player who reaches it has "
        "come to the end of the series)"}},
      {ExplainedText::kParam,
       "2",
       "",
       {"reads 1 entry,", "prize 0: no prize item (the entry has no prize part), due at once",
        "(no prize: it is never announced"}},
      {ExplainedText::kParam,
       "2",
       "ActiveTime,1|5#ActiveTime,2|abc#ActiveTime,3|1",
       {"reads 3 entries,", "prize 0: item 5,",
        "prize 1: no prize item (\"abc\" is not a number: it reads as 0), due after 120 seconds",
        "(no prize: it is never announced", "prize 2: item 1, due after 180 seconds"}},
      {ExplainedText::kParam,
       "2",
       "Other,1|5#ActiveTime,99999999|6",
       {"prize 0: item 5, due at once; it has no ActiveTime, and the first prize has no "
        "threshold before it",
        "99999999 minutes times 60 does not fit in 32 bits and wraps to 1705032644 seconds"}},
      {ExplainedText::kParam,
       "5",
       "ActiveTime,30;Mul,2.5",
       {"MultiPrizeSystem (activity type 5) finds no rate: \"Mul\" is not the first setting: it "
        "is setting 2 \"Mul,2.5\" of the first part, and this module reads the first setting "
        "only.",
        "creates or changes no activity entry",
        "warning: the setting \"Mul,2.5\" is ignored (only the first setting is read)",
        "warning: the setting \"ActiveTime,30\" is ignored (its key \"ActiveTime\" is not "
        "\"Mul\")"}},
      {ExplainedText::kParam,
       "5",
       "mul,3#x",
       {"MultiPrizeSystem (activity type 5) reads the rate 3 from the setting \"mul,3\".",
        "answers 3, otherwise 0", "the entry \"x\" is ignored (only the first entry is read)"}},
      {ExplainedText::kParam,
       "DoubleExpSystem",
       "ActiveTime,30;Mul,2;MUL,3",
       {"DoubleExpSystem reads the rate 2 from the setting \"Mul,2\".", "otherwise 0",
        "the setting \"ActiveTime,30\" is ignored (its key \"ActiveTime\" is not \"Mul\")",
        "the setting \"MUL,3\" is ignored (only the first \"Mul\" is read)"}},
      {ExplainedText::kParam,
       "7",
       "x,1;Mul,2",
       {"BFActivitySystem (activity type 7) reads the rate 2 from the setting \"Mul,2\".",
        "warning: the setting \"x,1\" is ignored (its key \"x\" is not \"Mul\")"}},
      {ExplainedText::kParam,
       "7",
       "x,1;y,2;Mul,2;mul,5;Mull,6",
       {"the setting \"x,1\" is ignored", "the setting \"y,2\" is ignored",
        "the setting \"Mull,6\" is ignored (its key \"Mull\" is not \"Mul\" (did you mean Mul?))",
        "the setting \"mul,5\" is ignored (only the first \"Mul\" is read)"}},
      {ExplainedText::kParam,
       "5",
       "Mul,2;x,1;Mul,3",
       {"MultiPrizeSystem (activity type 5) reads the rate 2",
        "the settings \"x,1\" and \"Mul,3\" are ignored (only the first setting is read)"}},
      {ExplainedText::kParam,
       "7",
       "x,1#Mul,9",
       {"BFActivitySystem (activity type 7) finds no rate: \"Mul\" stands in entry 2 \"Mul,9\", "
        "and only the first entry (before \"#\") is read.",
        "The rate stays as it was (0 until"}},
      {ExplainedText::kParam,
       "7",
       "Mul,abc",
       {"reads the rate 0 from the setting \"Mul,abc\" (\"abc\" is not a number: it reads as 0)",
        "answers 0, otherwise 1"}},
      {ExplainedText::kParam,
       "6",
       "TotalOnlineDays,7|5001,2;6003,1;5001;1,2,3#x",
       {"AttriAchievePrizeSystem (activity type 6) watches the player property "
        "\"TotalOnlineDays\" and sends the letter each time a reported change leaves it at 7.",
        "Activity 6002 counts the reported changes instead", "The letter carries 2 attachments:",
        "item 5001 x2", "item 6003 x1", "as the attachment text \"5001,2,,,;6003,1,,,;\"",
        "the entry \"x\" is ignored (only the first entry is read)",
        "the prize items \"5001\" and \"1,2,3\" are ignored (a reward is exactly a config number "
        "and a count)"}},
      {ExplainedText::kParam,
       "6",
       "Level,1.5|",
       {"watches the player property \"Level\"", "The target \"1.5\" reads as 1",
        "For a float property the target reads as 1.5, for an int property as 1.",
        "Only changes of \"TotalOnlineDays\" reach this module", "no attachments"}},
      {ExplainedText::kParam,
       "8",
       "LastContinueDays,3,9|5001,1",
       {"DatePrizeSystem (activity type 8) watches the player property \"LastContinueDays\" and "
        "sends the letter when the run of consecutive days",
        "equals 3.", "item 5001 x1",
        "the field \"9\" is ignored (a condition is a property and a target)"}},
      {ExplainedText::kParam,
       "8",
       "LastContinueDays,0|5001,1",
       {"equals 0.",
        "A target below 1 is met only when the property is -1, from the start day on; before "
        "the start no letter goes out."}},
      {ExplainedText::kParam,
       "8",
       "LastContinueDays,none|5001,1",
       {"equals 0.", "The target \"none\" is not a number: it reads as 0",
        "met only when the property is -1"}},
      {ExplainedText::kParam,
       "8",
       "LastContinueDays,-99999999999|5001,1",
       {"The target is never met: no property value lies one below it."}},
      {ExplainedText::kParam, "6", "", {"watches no property: the condition part is empty"}},
      {ExplainedText::kParam,
       "1",
       "anything",
       {"FreshmanCardSystem (activity type 1) reads no parameter string",
        "Its gift list and claim limit come from Gift.ini."}},
      {ExplainedText::kParam,
       "4",
       "anything",
       {"AreaBossSystem (activity type 4) is not part of this library"}},
      {ExplainedText::kLetter,
       "8",
       "#Subject#Body#extra",
       {"DatePrizeSystem (activity type 8) mails its prize letter with the subject \"Subject\" "
        "and the body \"Body\".",
        "Empty pieces between \"#\" are dropped",
        "the piece \"extra\" is ignored (only the subject and the body are read)"}},
      {ExplainedText::kLetter,
       "6",
       "Only a subject",
       {"the subject \"Only a subject\" and the body \"\"", "The letter has no body."}},
      {ExplainedText::kLetter,
       "2",
       "a#b",
       {"OnlinePrizeSystem (activity type 2) reads no letter text"}},
      {ExplainedText::kDates,
       "8",
       "2011-11-09,2011-11-11#x",
       {"starts the activity on 2011-11-09 (the start day \"2011-11-09\"): that day is day 1.",
        "The end day \"2011-11-11\" is kept, but no check reads it", "2011-11-09: day 1",
        "2011-11-10: day 2", "2011-11-11: day 3",
        "the piece \"x\" is ignored (only the start and end day of the first entry are read)"}},
      {ExplainedText::kDates,
       "DatePrizeSystem",
       "2011-2-30",
       {"starts the activity on 2011-03-02 (the start day \"2011-2-30\")", "There is no end day",
        "2011-03-02: day 1", "2011-03-08: day 7"}},
      {ExplainedText::kDates,
       "8",
       "2011-11-09 18,2011-11-15",
       {"2011-11-09: day 1", "2011-11-10: day 1", "2011-11-15: day 6",
        "before the start the day number is 0 or less and no letter goes out"}},
      {ExplainedText::kDates,
       "8",
       "2011-11-09,2011-11-09 18",
       {"2011-11-09: day 1", "before the start"}},
      {ExplainedText::kDates,
       "8",
       "2011-11-09,2011-11-01",
       {"2011-11-09: day 1", "2011-11-15: day 7", "before the start"}},
      {ExplainedText::kDates,
       "8",
       "someday",
       {"reads the start day \"someday\" as no date", "caps nothing"}},
      {ExplainedText::kDates,
       "6",
       "2011-11-09",
       {"AttriAchievePrizeSystem (activity type 6) reads no dates text"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.module) + " " + c.text);
    std::vector<std::string> lines;
    std::string error;
    ASSERT_TRUE(ExplainText(c.kind, c.module, c.text, lines, error)) << error;
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    std::size_t line = 0;
    for (const char* part : c.lines) {
      while (line < lines.size() && lines[line].find(part) == std::string::npos) ++line;
      EXPECT_LT(line, lines.size()) << "no line with \"" << part << "\" (in order) in:\n" << all;
    }
  }
}

// The list of days ran from the start moment in whole days of 86400
// seconds, so a start with an hour ("2011-11-09 18") left the end day out.
// The days run from the start's date to the end's date; a week without an
// end day on or after the start's date.
TEST(ParamExplainTest, DatesListTheEndDay) {
  struct Case {
    const char* text;
    std::vector<std::string> days;  // the listed dates, in order
  };
  const std::vector<std::string> week = {"2011-11-09", "2011-11-10", "2011-11-11", "2011-11-12",
                                         "2011-11-13", "2011-11-14", "2011-11-15"};
  const std::vector<Case> cases = {
      {"2011-11-09 18,2011-11-15", week},
      {"2011-11-09,2011-11-15", week},
      {"2011-11-09,2011-11-15 23", week},
      {"2011-11-09 18,2011-11-10", {"2011-11-09", "2011-11-10"}},
      {"2011-11-09 18,2011-11-09", {"2011-11-09"}},
      {"2011-11-09,2011-11-08", week},
      {"2011-11-09", week},
      {"2011-11-30,2011-12-01", {"2011-11-30", "2011-12-01"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> lines;
    std::string error;
    ASSERT_TRUE(ExplainText(ExplainedText::kDates, "8", c.text, lines, error)) << error;
    std::vector<std::string> days;
    for (const std::string& line : lines) {
      if (line.rfind("    20", 0) == 0) days.push_back(line.substr(4, 10));
    }
    EXPECT_EQ(days, c.days);
  }
}

TEST(ParamExplainTest, RefusesModulesTheLibraryDoesNotHave) {
  for (const char* module : {"0", "9", "-1", "Unknown", "ActivitySystem", "2x", ""}) {
    SCOPED_TRACE(module);
    std::vector<std::string> lines;
    std::string error;
    EXPECT_FALSE(ExplainText(ExplainedText::kParam, module, "Mul,2", lines, error));
    EXPECT_NE(error.find("no activity type or module"), std::string::npos) << error;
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
    resources.Copy(kExamples);
    if (c.giftIni != nullptr) resources.Write("Gift.ini", c.giftIni);
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunLintCommand({"--resources", resources.Root().string()}, "", out, err),
              c.exitCode);
    // The finding lines start with the directory; the test compares the rest.
    std::string printed = out.str();
    for (std::size_t at = printed.find(resources.Root().string()); at != std::string::npos;
         at = printed.find(resources.Root().string())) {
      printed.erase(at, resources.Root().string().size());
    }
    EXPECT_EQ(printed, c.out);
    EXPECT_EQ(err.str(), "");
  }
}

TEST(LintCommandTest, ExitCodesAndOutput) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* out;  // a part of the output; "" for none at all
    const char* err;  // a part of the error output; "" for none at all
  };
  const std::string broken = kFixtures + "broken";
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
  for (const Case& c : cases) {
    SCOPED_TRACE(ArgumentText(c.args));
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunLintCommand(c.args, kExamples, out, err), c.exitCode);
    ExpectEmptyOrContains(out.str(), c.out);
    ExpectEmptyOrContains(err.str(), c.err);
  }
}

// A designer who trusted the explanations shipped broken texts: each was
// explained with no "warning:" line and exit 0. Every text the module does
// not read as written gets a warning and exit 1; clean texts keep exit 0
// and "reads as written".
TEST(LintVerdictTest, BrokenTextsWarnAndCleanTextsReadAsWritten) {
  struct Case {
    const char* kind;  // --param, --letter or --dates
    const char* type;
    const char* text;
    int exitCode;
    std::vector<const char*> warnings;  // each a part of one "warning:" line
  };
  const std::vector<Case> cases = {
      {"--dates", "8", "2026/12/14,2026/12/27", 1,
       {"the start day \"2026/12/14\" is not YYYY-MM-DD: the module reads it as 2025-11-30",
        "the end day \"2026/12/27\" is not YYYY-MM-DD"}},
      {"--dates", "8", "2026-14-12,2026-27-12", 1,
       {"the start day \"2026-14-12\" is not YYYY-MM-DD: the module reads it as 2027-02-12"}},
      {"--dates", "8", "14.12.2026,27.12.2026", 1,
       {"the start day \"14.12.2026\" is not YYYY-MM-DD: the module reads it as no date"}},
      {"--dates", "8", "2026-12-27,2026-12-14", 1,
       {"the end day 2026-12-14 lies before the start day 2026-12-27"}},
      {"--dates", "8", "2011-2-30", 1, {"the start day \"2011-2-30\" is not YYYY-MM-DD"}},
      {"--dates", "8", "1900-01-01", 1,
       {"the start day \"1900-01-01\" lies outside the dates the module can count"}},
      {"--dates", "8", "2011-11-09 18", 1, {"the start day \"2011-11-09 18\" is not YYYY-MM-DD"}},
      {"--dates", "8", "2011-11-09,2011-11-11#x", 1,
       {"the piece \"x\" is ignored (only the start and end day of the first entry are read)"}},
      {"--param", "2", "ActiveTime,10|60001,2", 1,
       {"the prize item \"60001,2\" reads as 60001 (\",2\" is ignored)"}},
      {"--param", "2", "ActiveTime,10|item60001#ActiveTime,30|60002", 1,
       {"the prize item \"item60001\" is not a number: it reads as 0",
        "gives no prize item: the series gives nothing at all, and the entry after it is never "
        "given"}},
      {"--param", "2", "ActiveTime,10|5#ActiveTime,20|x#ActiveTime,30|6#ActiveTime,40|7", 1,
       {"the series ends at prize 1, and the 2 entries after it are never given"}},
      {"--param", "2", "ActveTime,10|5001", 1,
       {"unknown key \"ActveTime\" (did you mean ActiveTime?): the condition \"ActveTime,10\" is "
        "ignored"}},
      {"--param", "2", "ActiveTime,10;ActiveTime,20|5001", 1,
       {"the condition \"ActiveTime,20\" is ignored (only the first ActiveTime counts)"}},
      {"--param", "2", "ActiveTime,99999999|5001", 1,
       {"ActiveTime 99999999 minutes times 60 does not fit in 32 bits: it wraps to"}},
      {"--param", "2", "ActiveTime,30|5001#ActiveTime,10|5002", 1,
       {"prize 1 is due before prize 0, but it is given only after that one"}},
      {"--param", "2", "ActiveTime,10x|5001", 1, {"ActiveTime \"10x\" reads as 10"}},
      {"--param", "8", "LastContinueDays,3|61003", 1,
       {"the letter has no attachments",
        "the prize item \"61003\" is ignored (a reward is exactly a config number and a count)"}},
      {"--param", "8", "lastcontinuedays,3|61003,1", 1,
       {"the watched property \"lastcontinuedays\" (did you mean LastContinueDays?) never reaches "
        "the module"}},
      {"--param", "6", "Level,5|5001,1", 1,
       {"the watched property \"Level\" never reaches the module: only changes of "
        "\"TotalOnlineDays\" do"}},
      {"--param", "6", "TotalOnlineDays,7|5001x,1", 1,
       {"the prize item \"5001x,1\": the item \"5001x\" reads as 5001"}},
      {"--param", "8", "LastContinueDays,0|5001,1", 1, {"a target of 0 days is no run of days"}},
      {"--param", "7", "Mull,2", 1,
       {"no rate is read", "its key \"Mull\" is not \"Mul\" (did you mean Mul?)"}},
      {"--param", "5", "Mul,2.5x", 1, {"the rate \"2.5x\" reads as 2.5"}},
      {"--param", "DoubleExpSystem", "Mul,2#x", 1,
       {"the entry \"x\" is ignored (only the first entry is read)"}},
      {"--param", "1", "anything", 1, {"reads no parameter string: the whole text"}},
      {"--letter", "6", "#Body", 1, {"empty pieces between \"#\" are dropped"}},
      {"--letter", "8", "Subject#Body#extra", 1, {"the piece \"extra\" is ignored"}},
      // Clean texts.
      {"--dates", "8", "2026-12-14,2026-12-27", 0, {}},
      {"--dates", "8", "2026-12-14", 0, {}},
      {"--param", "2", "ActiveTime,10|5001#ActiveTime,30|5002", 0, {}},
      {"--param", "2", "activetime,10|5001", 0, {}},
      {"--param", "6", "TotalOnlineDays,7|5001,2;6003,1", 0, {}},
      {"--param", "8", "LastContinueDays,3|61003,1", 0, {}},
      {"--param", "5", "Mul,2.5", 0, {}},
      {"--param", "DoubleExpSystem", "mul,2", 0, {}},
      {"--param", "1", "", 0, {}},
      {"--letter", "8", "Subject#Body", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.type + " " + c.text);
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunLintCommand({c.kind, c.type, c.text}, kExamples, out, err), c.exitCode);
    EXPECT_EQ(err.str(), "");
    std::vector<std::string> warnings;
    std::istringstream lines(out.str());
    std::string lastLine;
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("warning: ", 0) == 0) warnings.push_back(line);
      lastLine = line;
    }
    for (const char* part : c.warnings) {
      bool found = false;
      for (const std::string& warning : warnings) found = found || warning.find(part) != std::string::npos;
      EXPECT_TRUE(found) << "no warning with \"" << part << "\" in:\n" << out.str();
    }
    if (c.exitCode == 0) {
      EXPECT_TRUE(warnings.empty()) << out.str();
      EXPECT_EQ(lastLine, kReadsAsWritten);
    } else {
      EXPECT_EQ(lastLine, "Verdict: does not read as written (" + std::to_string(warnings.size()) +
                              (warnings.size() == 1 ? " warning)." : " warnings)."));
    }
  }
}

// The structured verdict that other tools read: the module, the reading,
// the warnings, and findings placed at the file and line of the text.
TEST(LintVerdictTest, TextFindingsCarryTheirFileAndLine) {
  TextVerdict verdict;
  std::string error;
  ASSERT_TRUE(JudgeText(ExplainedText::kParam, "8", "LastContinueDays,3|61003", verdict, error));
  EXPECT_EQ(verdict.module, "DatePrizeSystem (activity type 8)");
  EXPECT_FALSE(verdict.ReadsAsWritten());
  const std::vector<LintFinding> findings = TextFindings(verdict, "plan.ini", 12);
  ASSERT_EQ(findings.size(), verdict.warnings.size());
  for (const LintFinding& finding : findings) {
    EXPECT_EQ(finding.file, "plan.ini");
    EXPECT_EQ(finding.line, 12);
    EXPECT_EQ(finding.severity, kWarning);
    EXPECT_EQ(finding.message.rfind("DatePrizeSystem (activity type 8): ", 0), 0u);
  }
  ASSERT_TRUE(JudgeText(ExplainedText::kParam, "2", "ActiveTime,10|5001", verdict, error));
  EXPECT_TRUE(verdict.ReadsAsWritten());
  EXPECT_TRUE(TextFindings(verdict, "plan.ini", 3).empty());
  EXPECT_FALSE(JudgeText(ExplainedText::kParam, "OnlinPrizeSystem", "x", verdict, error));
  EXPECT_NE(error.find("(did you mean OnlinePrizeSystem?)"), std::string::npos) << error;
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ScratchDir resources("lint_silent");
    resources.Copy(kExamples);
    resources.Write(c.file, c.text);
    const std::vector<LintFinding> findings = LintResources(resources.Root().string());
    bool found = false;
    for (const LintFinding& finding : findings) found = found || Matches(finding, c.finding);
    EXPECT_TRUE(found) << DescribeAll(findings);
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunLintCommand({"--resources", resources.Root().string()}, "", out, err), 1);
  }
}

}  // namespace
