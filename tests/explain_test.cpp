// The explanations of parameter, letter and dates texts (Tools/ParamExplain)
// and the command line of "activity-host explain" (Tools/ExplainCommand):
// how each module reads its text, the verdict on texts it does not read as
// written, and the command's exit codes. lint's --param, --letter and
// --dates aliases are tested with lint's command line.
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Tools/ExplainCommand.h"
#include "Tools/Lint.h"
#include "Tools/ParamExplain.h"
#include "tests/support/ToolOutput.h"

namespace {

// Severity that every finding built from a text verdict must carry, compared in
// TextFindingsCarryTheirFileAndLine.
constexpr LintSeverity kWarning = LintSeverity::kWarning;

// Each case runs ExplainText on one module and text, requires the call to succeed, and then
// requires every listed part to turn up in the explanation lines in the given order. A module can
// be named by its activity type or by its module name, so "2" and "OnlinePrizeSystem" reach the
// same explanation.
TEST(ExplainTest, TellsHowEachModuleReadsItsText) {
  // One explanation request and the pieces its output must contain.
  struct Case {
    // Chooses which text is explained: a parameter string, a letter text or a dates text.
    ExplainedText kind;
    // The activity type number or the module name, as the command line takes it.
    const char* module;
    const char* text;
    std::vector<const char*> lines;  // each a part of one line, in this order
  };
  // A part only has to be a substring of some line, so each case pins just the sentences it names
  // and lets the rest of the explanation vary.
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
  // Every case is checked, and a failure names the module and text that caused it.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.module) + " " + c.text);
    std::vector<std::string> lines;
    std::string error;
    // ASSERT ends the whole test at the first refused module or text and prints the reason, since
    // there are no lines to search.
    ASSERT_TRUE(ExplainText(c.kind, c.module, c.text, lines, error)) << error;
    std::string all;
    // The joined text is only for the failure message.
    for (const std::string& line : lines) all += line + "\n";
    // One cursor serves all parts. The search for a part starts at the line where the previous
    // part was found, so two parts may share a line but a part may never sit above its
    // predecessor. For "reads 2 prizes" followed by "prize 0: item 7", a prize line printed before
    // the count line would fail.
    std::size_t line = 0;
    for (const char* part : c.lines) {
      while (line < lines.size() && lines[line].find(part) == std::string::npos) ++line;
      // Once the cursor reaches lines.size() it stays there, so a missing or misplaced part also
      // makes every later part of the case fail.
      EXPECT_LT(line, lines.size()) << "no line with \"" << part << "\" (in order) in:\n" << all;
    }
  }
}

// The list of days ran from the start moment in whole days of 86400
// seconds, so a start with an hour ("2011-11-09 18") left the end day out.
// The days run from the start's date to the end's date; a week without an
// end day on or after the start's date.
TEST(ExplainTest, DatesListTheEndDay) {
  // A dates text and the exact list of days its explanation must print.
  struct Case {
    const char* text;
    std::vector<std::string> days;  // the listed dates, in order
  };
  // The seven days from the start day. The cases expect this list when there is no end day and
  // when the end day lies before the start.
  const std::vector<std::string> week = {"2011-11-09", "2011-11-10", "2011-11-11", "2011-11-12",
                                         "2011-11-13", "2011-11-14", "2011-11-15"};
  // The cases cover an hour on the start, on the end, or on both ends of a one-day range. They
  // also cover an end before the start, no end at all, and a range that crosses a month boundary.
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
  // Only the listed days are compared here; the rest of the explanation is covered by
  // TellsHowEachModuleReadsItsText.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> lines;
    std::string error;
    // Dates texts are explained for type 8, the module that reads them.
    ASSERT_TRUE(ExplainText(ExplainedText::kDates, "8", c.text, lines, error)) << error;
    std::vector<std::string> days;
    for (const std::string& line : lines) {
      // A day line is one that starts with four spaces and then "20". substr(4, 10) takes the ten
      // characters of YYYY-MM-DD after the indent, so "    2011-11-09: day 1" yields "2011-11-09".
      if (line.rfind("    20", 0) == 0) days.push_back(line.substr(4, 10));
    }
    // Whole-vector equality, so an extra day, a missing day or a change of order all fail.
    EXPECT_EQ(days, c.days);
  }
}

// Every name that is neither a known activity type nor a module name must be refused, with no
// explanation produced.
TEST(ExplainTest, RefusesModulesTheLibraryDoesNotHave) {
  // The set covers type numbers on both sides of the known ones, a negative number, names no
  // module has, a number with trailing letters, and the empty string.
  for (const char* module : {"0", "9", "-1", "Unknown", "ActivitySystem", "2x", ""}) {
    SCOPED_TRACE(module);
    std::vector<std::string> lines;
    std::string error;
    // "Mul,2" is a text that some modules read, so the refusal can only come from the module name.
    EXPECT_FALSE(ExplainText(ExplainedText::kParam, module, "Mul,2", lines, error));
    // The error must say why, not merely fail.
    EXPECT_NE(error.find("no activity type or module"), std::string::npos) << error;
  }
}

// A designer who trusted the explanations shipped broken texts: each was
// explained with no "warning:" line and exit 0. Every text the module does
// not read as written gets a warning and exit 1; clean texts keep exit 0
// and "reads as written".
TEST(ExplainVerdictTest, BrokenTextsWarnAndCleanTextsReadAsWritten) {
  // One command line and the verdict it must produce.
  struct Case {
    const char* kind;  // --param, --letter or --dates
    // Activity type number or module name.
    const char* type;
    const char* text;
    // 1 when the text draws any warning, 0 when it reads as written.
    int exitCode;
    std::vector<const char*> warnings;  // each a part of one "warning:" line
  };
  // The listed parts must each be found among the warning lines, but a case may draw more warnings
  // than it lists. The verdict check below counts all of them.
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
  // Each case runs through the command entry point, so exit code and printed verdict are checked
  // together.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.type + " " + c.text);
    std::ostringstream out;
    std::ostringstream err;
    // The arguments are passed in the order the command line would hold them: kind, type, text.
    EXPECT_EQ(RunExplainCommand({c.kind, c.type, c.text}, out, err), c.exitCode);
    // Warnings and verdicts both go to the standard output. The error stream stays empty for every
    // case here, clean or not.
    EXPECT_EQ(err.str(), "");
    std::vector<std::string> warnings;
    // The output is split into lines to collect the warnings and find the final line.
    std::istringstream lines(out.str());
    std::string lastLine;
    for (std::string line; std::getline(lines, line);) {
      // rfind with position 0 is a prefix test, so only lines that begin with "warning: " are
      // counted.
      if (line.rfind("warning: ", 0) == 0) warnings.push_back(line);
      // This ends as the last line of the output. getline drops its newline, so the verdict is
      // compared without it.
      lastLine = line;
    }
    for (const char* part : c.warnings) {
      bool found = false;
      // A part may match any warning line, and one warning line may satisfy several parts.
      for (const std::string& warning : warnings) found = found || warning.find(part) != std::string::npos;
      EXPECT_TRUE(found) << "no warning with \"" << part << "\" in:\n" << out.str();
    }
    // A clean text must print no warning line at all and end with the reads-as-written verdict.
    if (c.exitCode == 0) {
      EXPECT_TRUE(warnings.empty()) << out.str();
      EXPECT_EQ(lastLine, kReadsAsWritten);
    } else {
      // The count in the verdict must equal the number of warning lines actually printed, with the
      // singular only for one. Two warnings give "(2 warnings).", one gives "(1 warning).".
      EXPECT_EQ(lastLine, "Verdict: does not read as written (" + std::to_string(warnings.size()) +
                              (warnings.size() == 1 ? " warning)." : " warnings)."));
    }
  }
}

// The structured verdict that other tools read: the module, the reading,
// the warnings, and findings placed at the file and line of the text.
TEST(ExplainVerdictTest, TextFindingsCarryTheirFileAndLine) {
  // The same verdict object is filled by all three JudgeText calls below.
  TextVerdict verdict;
  std::string error;
  // A prize item with no count is ignored and leaves the letter without attachments, as the
  // --param case for this text shows. The text therefore draws warnings.
  ASSERT_TRUE(JudgeText(ExplainedText::kParam, "8", "LastContinueDays,3|61003", verdict, error));
  EXPECT_EQ(verdict.module, "DatePrizeSystem (activity type 8)");
  EXPECT_FALSE(verdict.ReadsAsWritten());
  // The file name and line are passed straight through, and every finding must carry them
  // unchanged.
  const std::vector<LintFinding> findings = TextFindings(verdict, "plan.ini", 12);
  // One finding per warning, no more and no fewer.
  ASSERT_EQ(findings.size(), verdict.warnings.size());
  for (const LintFinding& finding : findings) {
    EXPECT_EQ(finding.file, "plan.ini");
    EXPECT_EQ(finding.line, 12);
    EXPECT_EQ(finding.severity, kWarning);
    // A prefix test: each message starts with the module and ": ", so a finding read on its own
    // still names the module.
    EXPECT_EQ(finding.message.rfind("DatePrizeSystem (activity type 8): ", 0), 0u);
  }
  // A clean text yields no warnings and therefore no findings.
  ASSERT_TRUE(JudgeText(ExplainedText::kParam, "2", "ActiveTime,10|5001", verdict, error));
  EXPECT_TRUE(verdict.ReadsAsWritten());
  EXPECT_TRUE(TextFindings(verdict, "plan.ini", 3).empty());
  // A misspelled module name is refused, and the error suggests the nearest known name.
  EXPECT_FALSE(JudgeText(ExplainedText::kParam, "OnlinPrizeSystem", "x", verdict, error));
  EXPECT_NE(error.find("(did you mean OnlinePrizeSystem?)"), std::string::npos) << error;
}

// Each case is one command line. Exit 0 covers clean texts and help, 1 covers texts that draw
// warnings, and 2 covers arguments the command cannot use.
TEST(ExplainCommandTest, ExitCodesAndOutput) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* out;  // a part of the output; "" for none at all
    const char* err;  // a part of the error output; "" for none at all
  };
  // The newlines around the verdict in the second case make it match a whole line, not part of a
  // longer one.
  const std::vector<Case> cases = {
      {{"--param", "2", "ActiveTime,1|100"}, 0, "prize 0: item 100, due after 60 seconds", ""},
      {{"--param", "2", "ActiveTime,1|100,2"}, 1, "\nVerdict: does not read as written (1 warning).\n", ""},
      {{"--letter", "6", "S#B"}, 0, "the subject \"S\" and the body \"B\"", ""},
      {{"--dates", "8", "2011-11-09"}, 0, "2011-11-09: day 1", ""},
      {{"--help"}, 0, "usage: activity-host explain --param TYPE STRING", ""},
      {{}, 2, "", "activity-host explain: no text to explain"},
      {{"--param", "12", "x"}, 2, "", "no activity type or module \"12\""},
      {{"--param", "2"}, 2, "", "--param needs a type and a text"},
      {{"--resources", "r"}, 2, "", "unknown argument --resources"},
      {{"--param", "2", "x", "--dates", "8", "y"}, 2, "", "one of --param, --letter and --dates"},
  };
  for (const Case& c : cases) {
    // A failure names the arguments that caused it.
    SCOPED_TRACE(ArgumentText(c.args));
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunExplainCommand(c.args, out, err), c.exitCode);
    // Both streams are checked. A usage error must print nothing to the standard output, and a
    // successful run must print nothing to the error stream.
    ExpectEmptyOrContains(out.str(), c.out);
    ExpectEmptyOrContains(err.str(), c.err);
  }
}

// lint's --param, --letter and --dates print what explain prints, whatever
// resource directory lint is given.
TEST(ExplainCommandTest, LintAliasesForwardHere) {
  // The set holds a text with a warning, a clean letter, clean dates and an unknown type, so exits
  // 1, 0, 0 and 2 are all compared.
  const std::vector<std::vector<std::string>> explainArgs = {
      {"--param", "2", "ActiveTime,10|60001,2"}, {"--letter", "8", "Subject#Body"},
      {"--dates", "8", "2026-12-14"}, {"--param", "12", "x"}};
  for (const std::vector<std::string>& args : explainArgs) {
    SCOPED_TRACE(ArgumentText(args));
    std::ostringstream explainOut;
    std::ostringstream explainErr;
    // The explain run gives the reference exit code and both streams.
    const int explainExit = RunExplainCommand(args, explainOut, explainErr);
    std::vector<std::string> lintArgs = args;
    // The resources option is placed before the alias arguments. The lint run must still match
    // explain exactly, with nothing about the directory in its error stream.
    lintArgs.insert(lintArgs.begin(), {"--resources", "no-such-directory"});
    std::ostringstream lintOut;
    std::ostringstream lintErr;
    EXPECT_EQ(RunLintCommand(lintArgs, "", lintOut, lintErr), explainExit);
    // Byte-for-byte equality of both streams, not just containment.
    EXPECT_EQ(lintOut.str(), explainOut.str());
    EXPECT_EQ(lintErr.str(), explainErr.str());
  }
}

}  // namespace
