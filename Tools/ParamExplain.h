// Plain-words explanations of the texts the server hands the activity
// modules at run time: how the module of an activity type reads a parameter
// string, a letter text or a dates text, and a verdict on it. Each
// explanation runs the module's own reader on the text.
//
// Tools that judge texts (lint, a festival plan, the web console) call
// JudgeText and read the structured verdict; the command line prints it with
// FormatVerdict:
//
//   TextVerdict verdict;
//   std::string error;
//   if (JudgeText(ExplainedText::kParam, "2", "ActiveTime,10|60001,2", verdict, error)) {
//     // verdict.reading: "OnlinePrizeSystem (activity type 2) reads 1 prize:", ...
//     // verdict.warnings: {"entry 0 \"ActiveTime,10|60001,2\": the prize item ..."}
//     // verdict.ReadsAsWritten(): false
//     for (const LintFinding& f : TextFindings(verdict, "plan.ini", 12)) { ... }
//   }
#pragma once

#include <string>
#include <vector>

#include "Tools/Lint.h"

enum class ExplainedText { kParam, kLetter, kDates };

// The module's reading of one text and what it does not read as written.
struct TextVerdict {
  std::string module;                 // "OnlinePrizeSystem (activity type 2)"
  std::vector<std::string> reading;   // the explanation, line by line (UTF-8)
  // Each thing the module drops, ignores, reads as another value, or finds
  // impossible (a series cut short, a letter without attachments, a start
  // day that is not YYYY-MM-DD, ...), as one sentence without "warning: ".
  std::vector<std::string> warnings;

  // True only when the module reads every character as written.
  bool ReadsAsWritten() const { return warnings.empty(); }
};

// The verdict line ends every explanation.
inline constexpr const char* kReadsAsWritten = "Verdict: reads as written.";

// module: an activity type number ("2") or a module name
// ("OnlinePrizeSystem", "DoubleExpSystem"); text: UTF-8, read by the module
// in the system code page. Fills verdict and answers true; false with error
// for a module this library does not have (verdict is then empty).
bool JudgeText(ExplainedText kind, const std::string& module, const std::string& text,
               TextVerdict& verdict, std::string& error);

// The verdict as the command line prints it: the reading, one
// "warning: ..." line per warning, then the verdict line: kReadsAsWritten,
// or "Verdict: does not read as written (N warnings)."
std::vector<std::string> FormatVerdict(const TextVerdict& verdict);

// The warnings as findings of a text that stands at file:line (for tools
// that check the texts of a file); none for a text that reads as written.
std::vector<LintFinding> TextFindings(const TextVerdict& verdict, const std::string& file,
                                      int line);

// JudgeText, then FormatVerdict into lines.
bool ExplainText(ExplainedText kind, const std::string& module, const std::string& text,
                 std::vector<std::string>& lines, std::string& error);
