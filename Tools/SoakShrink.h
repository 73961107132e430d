// SoakShrink: makes the scenario of a soak violation short enough to read.
// The soak writes every command it ran, thousands of lines; most of them
// have nothing to do with the broken invariant. Delta debugging (ddmin)
// removes commands while the scenario, replayed through the scenario runner
// on the same library, still fails at the same appended check, so the same
// invariant still breaks at the same effect.
//
//   std::vector<std::string> shorter =
//       ShrinkFailure(commands, {"expect-not bag+ P001 5001"}, scenarioOptions, 200);
#pragma once

#include <string>
#include <vector>

#include "Host/ScenarioRunner.h"

// True when commands followed by check, run as one scenario, fail at the
// last check line and nowhere else (exit code 1, no scenario error).
bool FailsAtCheck(const std::vector<std::string>& commands, const std::vector<std::string>& check,
                  const ScenarioOptions& options);

// The commands with as many lines removed as maxRuns replays find
// removable; the last command (the one that broke the invariant) is always
// kept. Returns the commands unchanged when they do not fail at check.
std::vector<std::string> ShrinkFailure(const std::vector<std::string>& commands,
                                       const std::vector<std::string>& check,
                                       const ScenarioOptions& options, int maxRuns);
