// The soak: seeded days of a live server in the reference host. A workload
// of players (logins, sessions, online-prize claims, lottery visits, tickets,
// the properties the letter activities watch, gift cards) and of the
// server's own doings (activities switched on and off, parameters changed)
// runs on the virtual clock, with faults chosen by the seed (full bags,
// refused placements, items that cannot be created, a gift service that
// answers late, twice or with a failure, gathering players, clock
// corrections). Every command is a line of the scenario language, fed to a
// ScenarioSession; the SoakLedger checks each command's effects. A broken
// invariant stops the run and writes the lines run so far, with a check
// that fails, as a scenario file that `activity-host run` replays.
//
//   SoakOptions options;
//   options.firstSeed = options.lastSeed = 7;
//   options.libraryPath = "build/default/ActivityModule/libActivityModule.so";
//   options.resourceDir = "examples/resources";
//   SoakSummary summary = RunSoak(options, std::cerr);
//   // summary.violation is empty when every invariant held
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Tools/SoakLedger.h"

class ReferenceHost;

struct SoakOptions {
  std::uint64_t firstSeed = 1;
  std::uint64_t lastSeed = 1;
  int players = 100;
  double days = 1.0;
  // The fault kinds the seed may inject (FaultKinds() names them all).
  std::set<std::string> faults;
  std::string libraryPath;
  std::string resourceDir;
  std::string failureDir = ".";  // where a failing seed writes its scenario
  bool progress = false;         // a progress bar on the progress stream
  bool keepTranscript = false;   // SoakSummary::transcript gets every command and effect
  // Replays the delta debugging of a violation's scenario may take (0: the
  // scenario is written as run, unshrunk).
  int shrinkRuns = 200;
  // The activities the workload drives: "online", "lottery", "letters",
  // "freshman" (all when empty).
  std::set<std::string> activities;
  // Called on the started host before the workload begins: tests plant a
  // fault of the host here to see that the ledger catches it.
  std::function<void(ReferenceHost&)> plant;
};

struct SoakSummary {
  int seedsRun = 0;
  int players = 0;
  double simulatedSeconds = 0;  // server seconds run; a stopped seed counts what it ran
  double wallSeconds = 0;
  double onlinePlayerSeconds = 0;  // the players' sessions summed, in simulated seconds
  // The first simulated day of each seed alone (or less, when the seed ran
  // less): server seconds and the wall seconds they took.
  struct SeedDay {
    std::uint64_t seed = 0;
    double simulatedSeconds = 0;
    double wallSeconds = 0;
  };
  std::vector<SeedDay> firstDays;
  long peakMemoryKb = 0;  // the process's peak resident memory at the end
  long commands = 0;
  long effects = 0;
  std::map<std::string, long> faults;  // injected, by kind
  long restarts = 0;
  SoakTally tally;  // checks and prizes, over every seed run
  // The first violation: empty when none.
  std::string violation;      // the invariant's name
  std::string violationText;  // the report printed for it
  std::string scenarioPath;   // the scenario that replays it, shrunk
  std::string fullScenarioPath;  // every command the seed ran, then the check
  std::size_t scenarioCommands = 0;  // commands in the shrunk scenario
  std::size_t fullCommands = 0;      // commands the seed ran
  std::vector<std::string> replayCheck;  // the failing check at its end
  std::uint64_t failedSeed = 0;
  // With keepTranscript: each command as "> COMMAND", then its output lines.
  std::vector<std::string> transcript;
  int exitCode = 0;  // 0 no violation, 1 a violation, 2 the run could not go on
};

// Every fault kind the soak knows.
const std::vector<std::string>& SoakFaultKinds();

// Runs every seed of the range in turn (each in a fresh host on a freshly
// loaded library) until the first violation. Progress and reports go to
// progress.
SoakSummary RunSoak(const SoakOptions& options, std::ostream& progress);

// "12,500x": the compression as people read it.
std::string FormatCompression(double simulatedSeconds, double wallSeconds);
// The closing summary, a line per figure.
std::string FormatSoakSummary(const SoakOptions& options, const SoakSummary& summary);

// activity-host soak [--seed S | --seeds A..B] [--players N] [--days D]
//   [--faults LIST] [--activities LIST] [--library PATH] [--resources DIR]
//   [--failure-dir DIR] [--shrink-runs N]
// Exit code 0 no violation, 1 a violation, 2 bad arguments or a host error.
int RunSoakCommand(const std::vector<std::string>& args, const std::string& defaultLibrary,
                   const std::string& defaultResources, std::ostream& out, std::ostream& err);
