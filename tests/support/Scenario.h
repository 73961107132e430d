// Scenarios for the reference host, run on the built library with the
// bundled resources (or a resource directory of the test's own), and the
// ways the tests read what they print:
//
//   const std::vector<std::string> rates = RunAndSelect(
//       ScenarioText({"start", "rate DoubleExpSystem 1"}), "rates", {"rate "});
//   // rates == {"rate DoubleExpSystem 1 0"}
//   ExpectScenarioHolds("start\nrate DoubleExpSystem 1\nexpect rate DoubleExpSystem 1 0\n",
//                       "rates");
#pragma once

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Host/ScenarioRunner.h"

// The resources that come with the project.
inline constexpr const char* kBundledResources = ACTIVITY_SOURCE_DIR "/examples/resources";

// Runs on the built library with resourceDir as the resource directory.
inline ScenarioOptions BuiltLibraryOptions(const std::string& resourceDir = kBundledResources) {
  return ScenarioOptions{ACTIVITY_MODULE_LIBRARY, resourceDir};
}

// Runs scenario text in a fresh host on a freshly loaded built library;
// name is the FILE of its error messages.
inline ScenarioResult RunOnBuiltLibrary(const std::string& text, const std::string& name,
                                        const std::string& resourceDir = kBundledResources) {
  return RunScenarioText(text, name, BuiltLibraryOptions(resourceDir));
}

// Scenario text of the commands, one a line.
inline std::string ScenarioText(const std::vector<std::string>& commands) {
  std::string text;
  for (const std::string& command : commands) text += command + "\n";
  return text;
}

// The lines of a scenario's output, without their line ends.
inline std::vector<std::string> OutputLines(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream stream(output);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The lines that begin with one of prefixes, in order; "" selects every line.
inline std::vector<std::string> LinesStartingWith(const std::vector<std::string>& lines,
                                                  const std::vector<std::string>& prefixes) {
  std::vector<std::string> selected;
  for (const std::string& line : lines) {
    for (const std::string& prefix : prefixes) {
      if (line.rfind(prefix, 0) == 0) {
        selected.push_back(line);
        break;
      }
    }
  }
  return selected;
}

// True when lines holds block as consecutive lines.
inline bool ContainsBlock(const std::vector<std::string>& lines,
                          const std::vector<std::string>& block) {
  return std::search(lines.begin(), lines.end(), block.begin(), block.end()) != lines.end();
}

// Runs scenario text; every expect line of it must hold. A failure shows the
// errors, the scenario and its output.
inline void ExpectScenarioHolds(const std::string& text, const std::string& name,
                                const std::string& resourceDir = kBundledResources) {
  const ScenarioResult result = RunOnBuiltLibrary(text, name, resourceDir);
  EXPECT_EQ(result.exitCode, 0) << result.errors << "--- scenario ---\n"
                                << text << "--- output ---\n"
                                << result.output;
}

// Runs scenario text on the bundled resources, expects it to run to the end
// with every expect line holding, and answers its output lines that begin
// with one of prefixes, in order.
inline std::vector<std::string> RunAndSelect(const std::string& text, const std::string& name,
                                             const std::vector<std::string>& prefixes) {
  const ScenarioResult result = RunOnBuiltLibrary(text, name);
  EXPECT_EQ(result.exitCode, 0) << result.errors << "\n" << result.output;
  return LinesStartingWith(OutputLines(result.output), prefixes);
}
