// The scenario runner of the reference host: runs scenario text (one command
// a line) against a freshly loaded library in a fresh host and collects the
// output lines that the commands produce. `activity-host run` is a thin
// wrapper around RunScenarioFile.
//
//   ScenarioOptions options{"build/ActivityModule/libActivityModule.so", "examples/resources"};
//   ScenarioResult result = RunScenarioText("start\nrate DoubleExpSystem 1\n", "inline", options);
//   // result.output == "module DatePrizeSystem init ok\n...rate DoubleExpSystem 1 0\n"
#pragma once

#include <memory>
#include <string>
#include <vector>

class ReferenceHost;

struct ScenarioOptions {
  std::string libraryPath;  // the shared library to load
  std::string resourceDir;  // default resource directory (a scenario's `resources` overrides it)
  // resourceDir was named on the command line: a scenario's `resources`
  // still overrides it, and says so in the errors.
  bool resourceDirGiven = false;
  bool keepOutput = true;   // whether ScenarioResult::output collects every line
};

struct ScenarioResult {
  int exitCode = 0;    // 0 all expectations held, 1 one failed, 2 cannot run
  std::string output;  // the output lines of the contract, each ending in "\n"
  std::string errors;  // the FILE:LINE: messages
  int expectationsHeld = 0;  // expect, expect-not and expect-after lines that held
};

// Runs scenario text in a fresh host with a freshly loaded library, as
// `activity-host run` runs one file. scenarioName is the FILE of the error
// messages; a `resources` command is relative to its directory.
ScenarioResult RunScenarioText(const std::string& scenarioText, const std::string& scenarioName,
                               const ScenarioOptions& options);
// Reads the file and runs it; a file that cannot be read gives exit code 2.
ScenarioResult RunScenarioFile(const std::string& path, const ScenarioOptions& options);

// One scenario run fed line by line, for a driver that decides each next
// command from the output of the last (the soak). What it runs is a
// scenario: the lines fed, written to a file, replay the same run.
class ScenarioSession {
 public:
  ScenarioSession(const std::string& scenarioName, const ScenarioOptions& options);
  ~ScenarioSession();
  ScenarioSession(const ScenarioSession&) = delete;
  ScenarioSession& operator=(const ScenarioSession&) = delete;

  // Runs one line; false once the scenario cannot go on (exit code 2, the
  // message in Errors()). A failed expectation does not stop it.
  bool RunLine(const std::string& line);
  // The output lines of the last command.
  const std::vector<std::string>& CommandLines();
  // The host, for reading its objects between commands.
  ReferenceHost& Host();
  const std::string& Errors() const;
  int ExitCode() const;
  // Stops the host and unloads the library.
  ScenarioResult Finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
