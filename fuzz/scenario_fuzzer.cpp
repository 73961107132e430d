// The scenario language of activity-host on arbitrary text: the runner reads
// every line, runs the commands against a freshly loaded library and answers
// with an exit code and the output and error lines, whatever the text.
//
// The library loaded here is a build of the modules without coverage
// counters (ActivityModuleForScenarios): the runner unloads it after every
// scenario, and libFuzzer would otherwise keep reading the counters of an
// unloaded library. The modules themselves are fuzzed by modules_fuzzer.
#include <cstdint>
#include <string>

#include "Host/ScenarioRunner.h"
#include "fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const ScenarioOptions options{ACTIVITY_SCENARIO_LIBRARY,
                                ACTIVITY_SOURCE_DIR "/examples/resources"};
  const ScenarioResult result = RunScenarioText(text, "fuzz.scenario", options);
  FUZZ_CHECK(result.exitCode >= 0 && result.exitCode <= 2, "exit code 0, 1 or 2");
  FUZZ_CHECK((result.exitCode == 0) == result.errors.empty(),
             "errors are reported exactly when the scenario did not pass");
  FUZZ_CHECK(result.output.empty() || result.output.back() == '\n', "output lines end in newline");
  return 0;
}
