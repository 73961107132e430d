// The daily lottery's draw, simulated and computed for designers. Two views:
//
// - Each item's chance for a player of a level over the making of the prize
//   list and one draw together (ExactItemChances, LotteryItemChances), beside
//   the frequencies of a simulation that makes a fresh list for every draw
//   (SimulateItemOdds). This answers "what is a level-30 player's chance of
//   the mount 69401 on a free draw?":
//
//     std::vector<ItemChance> chances;
//     std::string error;
//     if (LotteryItemChances("examples/resources", 30, /*ticket=*/false, chances, error)) {
//       for (const ItemChance& c : chances) use(c.itemId, c.Probability(), c.cannotBeGiven);
//     }
//
// - One prize list, built with the library's own code, K draws from it with
//   the library's own draw, and beside each prize the exact probability for
//   that list (SimulateLottery).
//
// Exact probabilities come from running the library's own draw code on
// every one of the 32768 outcomes of the 15-bit generator, so that
// single-precision rounding shows; the outcomes of different calls are taken
// as independent.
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
#include <set>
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
  std::uint32_t seed = 1;  // hashed (SeedState) into the generator state before the first list
};

// The generator state a seed starts from: the seed hashed, so that nearby
// seeds start far apart (the generator's first outputs of states 1 to 40
// differ little).
std::uint32_t SeedState(std::uint32_t seed);

// One item's chance for a player of a level, over the making of the prize
// list and one draw together.
struct ItemChance {
  int itemId = 0;              // the prize id the draw answers; 0 for "nothing"
  bool givesNothing = false;   // the drawn grade has no rows in the list
  // A draw that hands the player nothing: "nothing", or a prize id of 0 or
  // below (a candidate the file does not list, or one that reads as 0).
  bool cannotBeGiven = false;
  // The candidate text of the level table that reads as this id without
  // being just this number ("694O1" reads as 694): most likely an id the
  // game does not know; "" when every such text is the plain number.
  std::string writtenAs;
  std::set<int> grades;        // the grades that give it
  std::uint64_t outcomes = 0;  // of 2^30: grade outcomes times candidate outcomes
  long long observed = 0;      // draws of a simulation that gave it (SimulateItemOdds)
  double Probability() const;  // outcomes / 2^30, exact
};

// The rows of each grade that a list of the level receives, in grade order,
// the record holding at most capacity rows (negative: no limit).
std::map<int, long long> GradeRows(const LotteryTable& table, int level, int capacity);

// Every item's exact chance for a player of level, drawn with weights, for
// a prize list that holds at most capacity rows (negative: no limit): the
// chance of a grade times the chance that a row of the grade holds the
// item, which is the same for every row of the grade. Sorted by item id,
// "nothing" first; the outcomes sum to 2^30. An unknown level gives only
// "nothing". The calling thread's generator state is changed.
std::vector<ItemChance> ExactItemChances(const LotteryTable& table, int level,
                                         const DrawWeights& weights, int capacity);

// Sets writtenAs of the chances whose candidate text in the level's section
// of the resource path's "Drop\Lottery.ini" is not plainly the number it
// reads as. Leaves chances unchanged when the file cannot be read.
void MarkMisreadItems(IKernel* kernel, int level, std::vector<ItemChance>& chances);

// ExactItemChances from the lottery files and the class file below
// resourceDir, with MarkMisreadItems. False with error when a lottery file cannot be read.
bool LotteryItemChances(const std::string& resourceDir, int level, bool ticket,
                        std::vector<ItemChance>& chances, std::string& error);

// The per-item view: exact chances, and options.draws draws each from a
// fresh prize list, made one after another from the seed's state.
struct LotteryItemOdds {
  LotterySimulationOptions options;
  bool levelFound = false;
  int prizeListCapacity = 0;
  DrawWeights weights;
  std::map<int, int> gradeOutcomes;  // of 32768
  std::map<int, long long> gradeRows;
  std::vector<ItemChance> items;     // as ExactItemChances, with observed counts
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

// The per-item view. False with error as SimulateLottery.
bool SimulateItemOdds(const LotterySimulationOptions& options, LotteryItemOdds& result,
                      std::string& error, const SimulationProgress& progress = {});
// The report: per item its grades, exact chance (as a fraction of 2^30 and
// a decimal), observed frequency and a 99.9% interval for it; itemId,
// when not 0, keeps only that item's line.
std::string FormatItemOdds(const LotteryItemOdds& result, int itemId = 0);
// The chart of the per-item view.
std::string ItemOddsSvg(const LotteryItemOdds& result);

// activity-host simulate-lottery [--resources DIR] --level N [--ticket] [--item ID]
//                                [--draws K] [--svg FILE] [--seed S] [--one-list]
// args are the words after "simulate-lottery". Answers the exit code: 0 on
// success, 1 when the files cannot be read or written, 2 for a command line
// it cannot run.
int RunSimulateLotteryCommand(const std::vector<std::string>& args,
                              const std::string& defaultResourceDir, std::ostream& out,
                              std::ostream& err);
