// The console's runs: a scenario played into a timeline (each effect at its
// moment of the virtual clock, on the lane of the player it concerns) and a
// soak watched live. One run at a time, with a time and a step limit, and
// cancellable between steps: the scenario between lines, the soak between
// seeds.
//
//   RunSlot slot;
//   ScenarioOptions options{libraryPath, resourceDir};
//   ScenarioTimeline timeline;
//   if (slot.RunScenario(text, "day.scenario", options, {}, timeline) == RunStart::kBusy) ...
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Host/ScenarioRunner.h"
#include "Tools/SoakRun.h"

// One mark of a timeline: an effect, or a command of the scenario.
struct TimelineEvent {
  std::int64_t ms = 0;  // virtual clock, ms since 1970 (UTC)
  std::string lane;     // the player (or NPC) it concerns; "server" for the rest
  std::string kind;     // ladder, letter, bag, draw, take, money, message, log, gift,
                        // command, server
  std::string text;     // the output line, or the command
  int line = 0;         // the scenario line that caused it
  int count = 1;        // repeats of the same text on the lane folded into this mark
};

struct TimelineExpectation {
  std::int64_t ms = 0;
  int line = 0;
  std::string text;     // the expect line
  bool held = true;
  std::string message;  // why it failed (the lines it was compared with)
};

struct ScenarioTimeline {
  std::string name;
  int exitCode = 0;  // as `activity-host run`
  std::int64_t startMs = 0;
  std::int64_t endMs = 0;
  std::string startText;  // the local date and time at startMs, "YYYY-MM-DD HH:MM:SS"
  std::vector<std::string> lanes;  // in order of first appearance, "server" last
  std::vector<TimelineEvent> events;
  std::vector<TimelineExpectation> expectations;
  std::string errors;   // the FILE:LINE: messages
  bool stopped = false; // cancelled, or over the time or step limit
  std::string stopReason;
  int steps = 0;
};

struct RunLimits {
  double seconds = 60;      // wall-clock time
  long steps = 200000;      // scenario lines
};

// The lane and kind of one output line of the reference host.
void ClassifyOutputLine(const std::string& line, std::string& lane, std::string& kind);

// Plays scenario text line by line into timeline. cancel is read between
// lines. Never throws for any scenario text.
void PlayScenario(const std::string& text, const std::string& name,
                  const ScenarioOptions& options, const RunLimits& limits,
                  const std::atomic<bool>& cancel, ScenarioTimeline& timeline);

// Progress of the soak the console runs, as the page sees it.
struct SoakProgress {
  bool running = false;
  bool finished = false;
  int seedsDone = 0;
  int seedsTotal = 0;
  std::uint64_t currentSeed = 0;
  long commands = 0;
  long effects = 0;
  std::string summaryText;      // FormatSoakSummary at the end
  SoakSummary summary;          // summed over the seeds run
  std::string violationScenario;  // the replay scenario's text, when one failed
  bool stopped = false;
  std::string stopReason;
  int revision = 0;  // grows with every change, for the event stream
};

// The single run slot of a console.
class RunSlot {
 public:
  RunSlot() = default;
  ~RunSlot();
  RunSlot(const RunSlot&) = delete;
  RunSlot& operator=(const RunSlot&) = delete;

  // False when another run holds the slot; otherwise plays the scenario
  // (in the calling thread) and releases the slot.
  bool RunScenario(const std::string& text, const std::string& name,
                   const ScenarioOptions& options, const RunLimits& limits,
                   ScenarioTimeline& timeline);
  // False when another run holds the slot; otherwise starts the soak in a
  // thread of its own, one seed at a time, and answers at once.
  bool StartSoak(const SoakOptions& options, const RunLimits& limits);
  // Asks the current run to stop at its next step.
  void Cancel() { cancel_ = true; }
  bool Busy() const { return busy_; }

  // The soak's progress now.
  SoakProgress Soak() const;
  // Waits up to timeoutMs for a revision newer than seen; answers the
  // progress then.
  SoakProgress WaitForSoak(int seen, int timeoutMs) const;

 private:
  bool Acquire();
  // Runs in soakThread_, on the copies std::thread keeps of its arguments.
  void SoakThread(const SoakOptions& options, const RunLimits& limits);

  std::atomic<bool> busy_{false};
  std::atomic<bool> cancel_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  SoakProgress soak_;
  std::thread soakThread_;
};
