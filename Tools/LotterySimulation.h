// The daily lottery's draw, simulated and computed for designers: a prize
// list built with the library's own code from the bundled or given
// resources, K draws with the library's own draw, and beside each prize the
// exact probability, found by running the draw's own code on every one of
// the 32768 outcomes of the 15-bit generator, first for the grade and then
// for the row, so that single-precision rounding shows.
//
//   LotterySimulationOptions options;
//   options.resourceDir = "examples/resources";
//   options.level = 10;
//   options.draws = 100000;
//   LotterySimulation result;
//   std::string error;
//   if (SimulateLottery(options, result, error)) std::cout << FormatSimulation(result);
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "ActivityModule/LotteryConfig.h"

// The generator's outcomes: r runs over 0 .. kRandomOutcomes - 1.
inline constexpr int kRandomOutcomes = 32768;
// The class file that declares the player's prize list.
inline constexpr const char* kLotteryPlayerClassFile = "Struct/Activity/DailyLottoryPlayer.xml";

// resourceDir + "/" + relativePath with "\" taken as "/": the file as a
// designer finds it.
std::string ResourceDisplayPath(const std::string& resourceDir, const char* relativePath);

// For every grade the draw can give, how many of the 32768 outcomes of r
// make DrawGrade pick it (the counts sum to 32768). Runs DrawGrade once per
// outcome with the generator set to yield it; the calling thread's
// generator state is changed.
std::map<int, int> CountGradeOutcomes(const DrawWeights& weights);
// For rows = 1 .. 32768, how many outcomes of r make RandomInt(rows) pick
// each row (rows entries summing to 32768); empty for any other rows. The
// calling thread's generator state is changed.
std::vector<int> CountRowOutcomes(int rows);

struct LotterySimulationOptions {
  std::string resourceDir;
  int level = 0;
  long long draws = 0;
  bool ticket = false;     // the ticket draw's weights instead of the free draw's
  std::uint32_t seed = 1;  // the generator state before the prize list is built
};

// One prize id of one grade, or "nothing" (prizeId 0, rows 0) for a grade
// the list has no row of.
struct LotteryOutcome {
  int grade = 0;
  int prizeId = 0;
  int rows = 0;                     // rows of the list that hold this prize in this grade
  std::uint64_t exactOutcomes = 0;  // of 32768 * 32768 equally likely outcome pairs
  long long observed = 0;           // draws that gave it
  double Expected() const;          // exactOutcomes / 2^30
};

struct LotterySimulation {
  LotterySimulationOptions options;
  std::vector<std::pair<int, int>> prizeList;  // rows in order: prize id, grade
  int prizeListCapacity = 0;                   // rows the class file lets the record hold
  bool levelFound = false;
  DrawWeights weights;
  std::map<int, int> gradeOutcomes;      // of 32768
  std::vector<LotteryOutcome> outcomes;  // by grade, then prize id; "nothing" first in a grade
};

// Called now and then during the draws with the draws done so far.
using SimulationProgress = std::function<void(long long done, long long total)>;

// Builds the player's prize list and draws options.draws times. False with
// error when the lottery files cannot be read or the options are unusable.
bool SimulateLottery(const LotterySimulationOptions& options, LotterySimulation& result,
                     std::string& error, const SimulationProgress& progress = {});

// The report: the prize list, the grades and, per grade and prize, the exact
// probability beside the observed frequency.
std::string FormatSimulation(const LotterySimulation& result);
// A bar chart of expected against observed, as an SVG document.
std::string SimulationSvg(const LotterySimulation& result);

// activity-host simulate-lottery [--resources DIR] --level N --draws K [--ticket]
//                                [--svg FILE] [--seed S]
// args are the words after "simulate-lottery". Answers the exit code: 0 on
// success, 1 when the files cannot be read or written, 2 for a command line
// it cannot run.
int RunSimulateLotteryCommand(const std::vector<std::string>& args,
                              const std::string& defaultResourceDir, std::ostream& out,
                              std::ostream& err);
