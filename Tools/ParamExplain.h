// Plain-words explanations of the texts the server hands the activity
// modules at run time: how the module of an activity type reads a parameter
// string, a letter text or a dates text, and what it drops. Each
// explanation runs the module's own reader on the text.
//
//   std::vector<std::string> lines;
//   std::string error;
//   ExplainText(ExplainedText::kParam, "2", "ActiveTime,10|5001", lines, error);
//   // lines: "OnlinePrizeSystem (activity type 2) reads 1 prize:", ...
#pragma once

#include <string>
#include <vector>

enum class ExplainedText { kParam, kLetter, kDates };

// module: an activity type number ("2") or a module name
// ("OnlinePrizeSystem", "DoubleExpSystem"); text: UTF-8, read by the module
// in the system code page. Fills lines (UTF-8) and answers true; false with
// error for a module this library does not have.
bool ExplainText(ExplainedText kind, const std::string& module, const std::string& text,
                 std::vector<std::string>& lines, std::string& error);
