/*
 * Runs the explain subcommand on the words after "explain". It accepts exactly one of --param,
 * --letter or --dates, each followed by an activity type and a text, or it accepts --help. The
 * chosen kind, type and text go to JudgeText, and the lines of FormatVerdict are printed. The exit
 * code is 0 when the text reads as written, 1 when it does not, and 2 for any command-line
 * problem, including one that JudgeText reports.
 */
#include "Tools/ExplainCommand.h"

#include <cstddef>
#include <ostream>

#include "Tools/ParamExplain.h"

namespace {

constexpr int kUsageError = 2;

constexpr const char* kExplainUsage =
    "usage: activity-host explain --param TYPE STRING\n"
    "       activity-host explain --letter TYPE STRING\n"
    "       activity-host explain --dates TYPE STRING\n"
    "Explains how the module of activity TYPE (a number from 1 to 8, or a module\n"
    "name) reads one text, and says whether it reads as written. Exit 0: it does;\n"
    "1: warnings; 2: a command line it cannot run.\n";

// Prints the problem (when there is one) and then the usage text, and always answers 2, so a
// caller can return its result directly.
int Usage(std::ostream& err, const std::string& problem) {
  if (!problem.empty()) err << "activity-host explain: " << problem << "\n";
  err << kExplainUsage;
  return kUsageError;
}

// Only called after IsExplainOption has matched, so anything that is neither --param nor --letter
// must be --dates.
ExplainedText KindOf(const std::string& option) {
  if (option == "--param") return ExplainedText::kParam;
  return option == "--letter" ? ExplainedText::kLetter : ExplainedText::kDates;
}

}  // namespace

bool IsExplainOption(const std::string& arg) {
  return arg == "--param" || arg == "--letter" || arg == "--dates";
}

int RunExplainCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  bool chosen = false;
  ExplainedText kind = ExplainedText::kParam;
  std::string module;
  std::string text;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (IsExplainOption(arg)) {
      // A second option is refused rather than replacing the first, so one run explains one text.
      if (chosen) return Usage(err, "one of --param, --letter and --dates at a time");
      // Both the type and the text must exist: for {"--param", "2"}, i is 0 and i + 2 is 2, which
      // is not below the size 2, so the command is refused.
      if (i + 2 >= args.size()) return Usage(err, arg + " needs a type and a text");
      chosen = true;
      kind = KindOf(arg);
      module = args[i + 1];
      text = args[i + 2];
      // Skips the consumed type and text so that they are not read as options, even when one of
      // them starts with "--".
      i += 2;
    } else if (arg == "--help" || arg == "-h") {
      out << kExplainUsage;
      return 0;
    } else {
      return Usage(err, "unknown argument " + arg);
    }
  }
  // An empty argument list also ends here, with exit code 2.
  if (!chosen) return Usage(err, "no text to explain: name one with --param, --letter or --dates");

  TextVerdict verdict;
  std::string error;
  // A text that JudgeText cannot judge, such as one for an unknown type, counts as a command-line
  // problem and answers 2 with its error text.
  if (!JudgeText(kind, module, text, verdict, error)) return Usage(err, error);
  for (const std::string& line : FormatVerdict(verdict)) out << line << "\n";
  return verdict.ReadsAsWritten() ? 0 : 1;
}
