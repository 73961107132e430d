// The designers' configuration check: every file the library reads below a
// resource directory, read with the library's own readers, and what those
// readers make of it that a designer would want to know (sections that are
// no levels, repeated grades, weights that do not sum to 1, values that are
// no numbers, class files that do not parse, missing files, ...).
//
//   std::vector<LintFinding> findings = LintResources("examples/resources");
//   for (const LintFinding& finding : findings) {
//     std::cout << FormatFinding("examples/resources", finding) << "\n";
//   }
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

enum class LintSeverity { kWarning, kError };

struct LintFinding {
  LintSeverity severity = LintSeverity::kError;
  std::string file;  // relative to the resource directory, "/" between names
  int line = 0;      // 1-based; 0 when the finding concerns the whole file
  std::string message;
};

// Checks "Gift.ini", "Drop\Lottery.ini", "Drop\LotteryRak.ini" and the three
// class files below resourceDir. The findings come file by file in that
// order, by line within a file. Never throws for any file content.
std::vector<LintFinding> LintResources(const std::string& resourceDir);

// The files LintResources reads, relative to the resource directory, "/"
// between names, in the order it checks them.
std::vector<std::string> LintedFiles();

// "DIR/FILE:LINE: error: MESSAGE" (without ":LINE" for line 0).
std::string FormatFinding(const std::string& resourceDir, const LintFinding& finding);

// activity-host lint [--resources DIR]
// activity-host lint --param TYPE STRING | --letter TYPE STRING | --dates TYPE STRING
// activity-host lint --help
// args are the words after "lint". Prints the findings and then one summary
// line (files checked, errors, warnings) to out, and problems with the
// command line to err. A command line with --param, --letter or --dates is
// RunExplainCommand's (Tools/ExplainCommand.h), --resources dropped.
// Answers the exit code: 0 without findings, 1 with errors or warnings, 2
// for a command line it cannot run.
int RunLintCommand(const std::vector<std::string>& args, const std::string& defaultResourceDir,
                   std::ostream& out, std::ostream& err);
