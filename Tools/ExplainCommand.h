// activity-host explain: how the module of an activity type reads one text
// the server hands it (a parameter string, a letter text, a dates text), with
// a verdict. The explanations themselves are JudgeText's (Tools/ParamExplain.h);
// lint's --param, --letter and --dates forward here.
//
//   std::ostringstream out, err;
//   int exitCode = RunExplainCommand({"--param", "2", "ActiveTime,10|60001"}, out, err);
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// activity-host explain --param|--letter|--dates TYPE STRING
// activity-host explain --help
// args are the words after "explain". Prints the explanation, its
// "warning:" lines and the verdict line to out, and problems with the
// command line to err. Answers the exit code: 0 when the text reads as
// written, 1 with warnings, 2 for a command line it cannot run.
int RunExplainCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Whether arg asks for an explanation (--param, --letter or --dates): lint
// forwards a command line holding one to RunExplainCommand.
bool IsExplainOption(const std::string& arg);
