// activity-host: runs scenario files against the activity library in the
// reference host and prints the effects, one line each; checks the
// configuration for designers and simulates the lottery's draw.
//
//   activity-host run [--library PATH] [--resources DIR] FILE...
//   activity-host run|lint|explain|simulate-lottery|soak --help
//   activity-host lint [--resources DIR]
//   activity-host explain --param|--letter|--dates TYPE STRING
//   activity-host simulate-lottery [--resources DIR] --level N [--ticket] [--item ID]
//                                  [--draws K] [--seed S] [--svg FILE] [--one-list]
//   activity-host soak [--seed S | --seeds A..B] [--players N] [--days D] [--faults LIST]
//                      [--activities LIST] [--library PATH] [--resources DIR]
//                      [--failure-dir DIR]
//   activity-host console [--resources DIR] [--plan FILE] [--port N] [--read-only]
//                         [--listen ADDRESS] [--assets DIR] [--scenarios DIR]
//   activity-host plan check FILE [--resources DIR]
//   activity-host plan show FILE [--from D --until D] [--svg FILE]
//   activity-host plan export FILE --from D --until D
//   activity-host --version
//   activity-host help | --help | -h
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "Tools/ExplainCommand.h"
#include "Tools/HostPaths.h"
#include "Host/FileKinds.h"
#include "Tools/Lint.h"
#include "Tools/LotterySimulation.h"
#include "Tools/PlanTool.h"
#include "Tools/SoakRun.h"
#include "Tools/console/ConsoleServer.h"
#include "Host/ModuleLibrary.h"
#include "Host/ScenarioRunner.h"
#include "Interface/ModuleExports.h"

namespace {

constexpr int kUsageError = 2;

constexpr const char* kUsage =
    "usage: activity-host run [--library PATH] [--resources DIR] FILE...\n"
    "       activity-host lint [--resources DIR]\n"
    "       activity-host explain --param|--letter|--dates TYPE STRING\n"
    "       activity-host simulate-lottery [--resources DIR] --level N [--ticket]\n"
    "                                      [--item ID] [--draws K] [--seed S]\n"
    "                                      [--svg FILE] [--one-list]\n"
    "       activity-host soak [--seed S | --seeds A..B] [--players N] [--days D]\n"
    "                          [--faults LIST] [--activities LIST] [--library PATH]\n"
    "                          [--resources DIR] [--failure-dir DIR]\n"
    "       activity-host console [--resources DIR] [--plan FILE] [--port N] [--read-only]\n"
    "                             [--listen ADDRESS] [--assets DIR] [--scenarios DIR]\n"
    "       activity-host plan check FILE [--resources DIR]\n"
    "       activity-host plan show FILE [--from D --until D] [--svg FILE]\n"
    "       activity-host plan export FILE --from D --until D\n"
    "       activity-host --version\n"
    "       activity-host help\n";

constexpr const char* kRunUsage =
    "usage: activity-host run [--library PATH] [--resources DIR] FILE...\n"
    "Runs each scenario file in a fresh host and prints the library's effects, one\n"
    "line each; several files are separated by a \"==> FILE <==\" line. Each file\n"
    "closes on the error output with how many expectations held, or the failure.\n"
    "A scenario's resources line overrides --resources (a note says so).\n"
    "Exit 0: every expectation held; 1: one failed; 2: a scenario cannot run.\n";

// A command line that cannot run: the problem and the usage on the error
// output.
int Usage(const std::string& problem) {
  if (!problem.empty()) std::cerr << "activity-host: " << problem << "\n";
  std::cerr << kUsage;
  return kUsageError;
}

bool AsksForHelp(const std::string& arg) { return arg == "help" || arg == "--help" || arg == "-h"; }

int PrintVersion(const std::string& libraryPath) {
  std::cout << "activity-host " << ACTIVITY_HOST_VERSION << " (module interface "
            << FormatInterfaceVersion(kModuleInterfaceVersion) << ")\n";
  if (libraryPath.empty()) {
    std::cout << "library: none found\n";
    return kUsageError;
  }
  int version = 0;
  std::string error;
  if (!ModuleLibrary::ReadVersion(libraryPath, version, error)) {
    std::cout << "library " << libraryPath << ": " << error << "\n";
    return kUsageError;
  }
  std::cout << "library " << libraryPath << " (module interface "
            << FormatInterfaceVersion(version) << ")\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  ScenarioOptions options;
  bool libraryGiven = false;
  bool resourcesGiven = false;
  std::vector<std::string> files;
  if (args.empty()) return Usage("");
  if (AsksForHelp(args[0])) {
    std::cout << kUsage;
    return 0;
  }
  if (args[0] == "lint" || args[0] == "simulate-lottery") {
    const std::vector<std::string> toolArgs(args.begin() + 1, args.end());
    return args[0] == "lint"
               ? RunLintCommand(toolArgs, DefaultResourceDir(), std::cout, std::cerr)
               : RunSimulateLotteryCommand(toolArgs, DefaultResourceDir(), std::cout, std::cerr);
  }
  if (args[0] == "explain") {
    const std::vector<std::string> toolArgs(args.begin() + 1, args.end());
    return RunExplainCommand(toolArgs, std::cout, std::cerr);
  }
  if (args[0] == "plan") {
    const std::vector<std::string> toolArgs(args.begin() + 1, args.end());
    return RunPlanCommand(toolArgs, std::cout, std::cerr);
  }
  if (args[0] == "soak") {
    const std::vector<std::string> toolArgs(args.begin() + 1, args.end());
    return RunSoakCommand(toolArgs, DefaultLibraryPath(), DefaultResourceDir(), std::cout,
                          std::cerr);
  }
  if (args[0] == "console") {
    const std::vector<std::string> toolArgs(args.begin() + 1, args.end());
    return RunConsoleCommand(toolArgs, DefaultLibraryPath(), DefaultResourceDir(), std::cout,
                             std::cerr);
  }
  std::size_t i = 1;
  const bool version = args[0] == "--version";
  if (!version && args[0] != "run") return Usage("unknown command " + args[0]);
  for (; i < args.size(); ++i) {
    if (!version && AsksForHelp(args[i]) && args[i] != "help") {
      std::cout << kRunUsage;
      return 0;
    }
    if (args[i] == "--library" || args[i] == "--resources") {
      if (i + 1 >= args.size()) return Usage(args[i] + " needs a value");
      (args[i] == "--library" ? options.libraryPath : options.resourceDir) = args[i + 1];
      (args[i] == "--library" ? libraryGiven : resourcesGiven) = true;
      ++i;
    } else if (args[i].rfind("--", 0) == 0) {
      return Usage("unknown option " + args[i]);
    } else {
      files.push_back(args[i]);
    }
  }
  if (!libraryGiven) options.libraryPath = DefaultLibraryPath();
  if (!resourcesGiven) options.resourceDir = DefaultResourceDir();
  if (version) {
    if (!files.empty()) return Usage("--version takes no files");
    return PrintVersion(options.libraryPath);
  }
  if (files.empty()) return Usage("no scenario file");
  if (options.libraryPath.empty()) return Usage("no library found; name one with --library");
  // A resource directory that is not there would surface only as odd
  // findings deep in a run (a class without its properties).
  if (!options.resourceDir.empty() && !IsDirectory(options.resourceDir)) {
    return Usage("no resource directory " + options.resourceDir);
  }
  options.resourceDirGiven = resourcesGiven;

  int exitCode = 0;
  for (const std::string& file : files) {
    if (files.size() > 1) std::cout << "==> " << file << " <==\n";
    const ScenarioResult result = RunScenarioFile(file, options);
    std::cout << result.output << std::flush;
    std::cerr << result.errors;
    // One closing line per file, after its own messages: what held, or that
    // a failure is above.
    if (result.exitCode == 0) {
      std::cerr << file << ": " << result.expectationsHeld
                << (result.expectationsHeld == 1 ? " expectation held" : " expectations held")
                << "\n";
    } else if (result.exitCode == 1) {
      std::cerr << file << ": an expectation failed (the first failure is above); "
                << result.expectationsHeld << " held\n";
    } else {
      std::cerr << file << ": the scenario could not run (the error is above)\n";
    }
    std::cerr << std::flush;
    if (result.exitCode > exitCode) exitCode = result.exitCode;
  }
  return exitCode;
}
