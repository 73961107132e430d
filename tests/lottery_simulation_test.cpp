// The lottery simulation (Host/LotterySimulation): the exact outcome counts
// of the grade and the row against counts worked out by hand from the
// single-precision draw, the simulated frequencies against them on a fixed
// generator state, and the command line of "activity-host simulate-lottery".
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Tools/LotterySimulation.h"
#include "Utility/Random.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/ToolOutput.h"

namespace {

DrawWeights Weights(float row1, float row2, float row3, float row4) {
  return {{1, row1}, {2, row2}, {3, row3}, {4, row4}};
}

// The weight cases of the draw. A grade's count is the number of r in
// 0..32767 for which r / 32768 first falls below the running sum at that
// grade (the sums in single precision: 0.5, 0.8, 0.95 and 1 cover r up to
// 16383, 26214, 31129 and 32767); what no sum covers goes to grade 1.
struct WeightCase {
  const char* what;
  DrawWeights weights;
  std::map<int, int> gradeOutcomes;
};

const std::vector<WeightCase>& WeightCases() {
  static const std::vector<WeightCase> cases = {
      {"0.5, 0.3, 0.15, 0.05",
       Weights(0.5f, 0.3f, 0.15f, 0.05f),
       {{1, 16384}, {2, 9831}, {3, 4915}, {4, 1638}}},
      // Grade 1 takes r up to 6553 and everything from 13108 on.
      {"0.2, 0.2, 0, 0", Weights(0.2f, 0.2f, 0.0f, 0.0f), {{1, 6554 + 19660}, {2, 6554}}},
      {"all zero", Weights(0.0f, 0.0f, 0.0f, 0.0f), {{1, 32768}}},
      {"no weights at all", DrawWeights{}, {{1, 32768}}},
      // The sum passes 1 at grade 2: grade 3 is never reached.
      {"0.6, 0.5, 0.1, 0", Weights(0.6f, 0.5f, 0.1f, 0.0f), {{1, 19661}, {2, 13107}}},
  };
  return cases;
}

TEST(LotterySimulationTest, GradeOutcomesFollowTheSinglePrecisionDraw) {
  for (const WeightCase& c : WeightCases()) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CountGradeOutcomes(c.weights), c.gradeOutcomes);
  }
}

TEST(LotterySimulationTest, RowOutcomesShowTheTruncation) {
  struct Case {
    int rows;
    std::vector<int> outcomes;
  };
  // r * 6 / 32768 truncated: row k takes r from ceil(k * 32768 / 6) on.
  const std::vector<Case> cases = {
      {1, {32768}},
      {2, {16384, 16384}},
      {3, {10923, 10923, 10922}},
      {6, {5462, 5461, 5461, 5462, 5461, 5461}},
      {0, {}},
      {-3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    EXPECT_EQ(CountRowOutcomes(c.rows), c.outcomes);
  }
}

TEST(LotterySimulationTest, GeneratorStateGivesTheWantedOutcome) {
  for (int r : {0, 1, 41, 16383, 16384, 32767}) {
    SCOPED_TRACE(r);
    SetRandomSeedForTesting(RandomStateBefore(r));
    EXPECT_EQ(RandomInt(32768), r);
  }
}

// A scratch resource directory with the bundled player class file and a
// level table of three levels:
//   level 1: grade 1 three rows of 11 or 12, grade 2 one row of 21, grade 3
//            two rows of 31, grade 4 one row of 41;
//   level 2: only grade 1 (one row of 51);
//   level 4: a row count slip of two thousand million rows.
class SimulationResources {
 public:
  SimulationResources(const std::string& name, const DrawWeights& weights)
      : scratch_("lottery_simulation_" + name) {
    scratch_.Copy(ACTIVITY_SOURCE_DIR "/examples/resources/Struct/Activity/DailyLottoryPlayer.xml",
                  "Struct/Activity/DailyLottoryPlayer.xml");
    scratch_.Write("Drop/Lottery.ini",
                   "[1]\nG1=1,3,2,11,12\nG2=2,1,1,21\nG3=3,2,1,31\nG4=4,1,1,41\n[2]\nG1=1,1,1,51\n"
                   "[4]\nG1=1,2000000000,1,61\n");
    std::ostringstream rak;
    for (const char* section : {"Lottery_First", "Lottery_Second"}) {
      rak << "[" << section << "]\n";
      for (const auto& [grade, weight] : weights) rak << "Row" << grade << "=" << weight << "\n";
    }
    rak << "[LotteryTicket]\nTicket=30001\n";
    scratch_.Write("Drop/LotteryRak.ini", rak.str());
  }
  std::string Path() const { return scratch_.Root().string(); }

 private:
  ScratchDir scratch_;
};

// Each outcome's exact count is the grade's outcomes times the row outcomes
// of the rows holding that prize (rows are equally likely only when their
// number divides 32768); a grade without rows gives nothing. The observed
// frequency of the draws from generator state 1 stays within four and a half
// standard deviations at p = 0.5 of the exact probability: 0.0101 for the
// 50000 draws of level 1, 0.0503 for the 2000 draws of the other levels.
TEST(LotterySimulationTest, ExactProbabilitiesAndObservedFrequencies) {
  const std::map<int, std::vector<int>> rowOutcomes = {
      {1, {32768}}, {2, {16384, 16384}}, {3, {10923, 10923, 10922}}};
  for (const WeightCase& c : WeightCases()) {
    for (int level : {1, 2, 3}) {
      SCOPED_TRACE(std::string(c.what) + ", level " + std::to_string(level));
      SimulationResources resources("exact", c.weights);
      LotterySimulationOptions options;
      options.resourceDir = resources.Path();
      const long long draws = level == 1 ? 50000 : 2000;
      const double tolerance = 4.5 * std::sqrt(0.25 / static_cast<double>(draws));
      options.level = level;
      options.draws = draws;
      LotterySimulation result;
      std::string error;
      ASSERT_TRUE(SimulateLottery(options, result, error)) << error;
      EXPECT_EQ(result.levelFound, level != 3);
      EXPECT_EQ(result.prizeListCapacity, 12);
      EXPECT_EQ(result.gradeOutcomes, c.gradeOutcomes);
      EXPECT_EQ(result.prizeList.size(), level == 1 ? 7u : level == 2 ? 1u : 0u);

      std::map<int, std::vector<int>> prizesOfGrade;
      for (const auto& [prize, grade] : result.prizeList) prizesOfGrade[grade].push_back(prize);
      std::uint64_t exactSum = 0;
      long long observedSum = 0;
      for (const LotteryOutcome& outcome : result.outcomes) {
        SCOPED_TRACE("grade " + std::to_string(outcome.grade) + ", prize " +
                     std::to_string(outcome.prizeId));
        const auto drawn = c.gradeOutcomes.find(outcome.grade);
        const std::uint64_t gradeCount = drawn == c.gradeOutcomes.end() ? 0 : drawn->second;
        const std::vector<int>& prizes = prizesOfGrade[outcome.grade];
        std::uint64_t rowsCount = 0;
        int rows = 0;
        if (prizes.empty()) {
          EXPECT_EQ(outcome.prizeId, 0);
          rowsCount = kRandomOutcomes;
        } else {
          const std::vector<int>& outcomesOfRow = rowOutcomes.at(static_cast<int>(prizes.size()));
          for (std::size_t row = 0; row < prizes.size(); ++row) {
            if (prizes[row] != outcome.prizeId) continue;
            rowsCount += outcomesOfRow[row];
            ++rows;
          }
        }
        EXPECT_EQ(outcome.rows, rows);
        EXPECT_EQ(outcome.exactOutcomes, gradeCount * rowsCount);
        EXPECT_NEAR(static_cast<double>(outcome.observed) / draws, outcome.Expected(), tolerance);
        exactSum += outcome.exactOutcomes;
        observedSum += outcome.observed;
      }
      EXPECT_EQ(exactSum, std::uint64_t{1} << 30);
      EXPECT_EQ(observedSum, draws);
    }
  }
}

TEST(LotterySimulationTest, CommandLine) {
  SimulationResources resources("command", Weights(0.5f, 0.3f, 0.15f, 0.05f));
  const std::string svg = resources.Path() + "/chart.svg";
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* out;  // a part of the output; "" for none at all
    const char* err;  // a part of the error output; "" for none at all
  };
  const std::vector<Case> cases = {
      {{"--resources", resources.Path(), "--level", "1", "--draws", "1000", "--svg", svg,
        "--one-list"},
       0,
       "level 1, free draw [Lottery_First], 1000 draws from one prize list, seed 1",
       ""},
      {{"--resources", resources.Path(), "--level", "2", "--draws", "10", "--ticket", "--seed",
        "7", "--one-list"},
       0,
       "2      nothing   0     0.30001831",
       ""},
      {{"--resources", resources.Path(), "--level", "3", "--draws", "5"},
       0,
       "note: Drop\\Lottery.ini has no section for level 3",
       ""},
      {{"--resources", resources.Path(), "--level", "1", "--draws", "100", "--item", "41"},
       0,
       "41        4       0.04998779  819/16384",
       ""},
      {{"--resources", resources.Path(), "--level", "1", "--draws", "100", "--item", "99"},
       0,
       "(no row of level 1 can hold it)",
       ""},
      {{"--help"}, 0, "usage: activity-host simulate-lottery", ""},
      {{"--level", "1", "--item", "5", "--one-list"}, 2, "", "--item belongs to the per-item view"},
      {{"--resources", resources.Path(), "--level", "4", "--draws", "5"},
       1,
       "",
       "level 4 asks for 2000000000 prize list rows; run activity-host lint"},
      {{"--resources", resources.Path() + "/no-such-directory", "--level", "1", "--draws", "5"},
       1,
       "",
       "cannot read"},
      {{"--draws", "5"}, 2, "", "--level is missing"},
      {{"--level", "1", "--draws", "0"}, 2, "", "--draws needs a whole number from 1"},
      {{"--level", "x", "--draws", "5"}, 2, "", "--level needs a whole number"},
      {{"--level", "1", "--draws", "5", "--seed", "-1"}, 2, "", "--seed needs a whole number"},
      {{"--level", "1", "--draws"}, 2, "", "--draws needs a value"},
      {{"--level", "1", "--draws", "5", "--fast"}, 2, "", "unknown argument --fast"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ArgumentText(c.args));
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunSimulateLotteryCommand(c.args, resources.Path(), out, err), c.exitCode);
    ExpectEmptyOrContains(out.str(), c.out);
    ExpectEmptyOrContains(err.str(), c.err);
  }

  // The chart: one expected and one observed bar per outcome.
  std::ifstream chartFile(svg);
  std::stringstream chart;
  chart << chartFile.rdbuf();
  const std::string text = chart.str();
  EXPECT_EQ(text.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u) << text;
  std::size_t expectedBars = 0;
  std::size_t observedBars = 0;
  for (std::size_t at = text.find("<title>expected"); at != std::string::npos;
       at = text.find("<title>expected", at + 1)) {
    ++expectedBars;
  }
  for (std::size_t at = text.find("<title>observed"); at != std::string::npos;
       at = text.find("<title>observed", at + 1)) {
    ++observedBars;
  }
  // Level 1 of the resources: prizes 11 and/or 12, 21, 31 and 41.
  EXPECT_GE(expectedBars, 4u);
  EXPECT_EQ(observedBars, expectedBars);
  EXPECT_NE(text.find("</svg>"), std::string::npos);
}

// A small table for the per-item chances: level 5 has two rows of grade 1
// picked from 11, 12 and a third candidate the file does not list (prize
// 0), and one row of grade 2 picked from 21 and 11; no level has grade 3,
// which the draw gives with weight 0.2.
class ItemChanceResources {
 public:
  ItemChanceResources() : scratch_("lottery_item_chances") {
    scratch_.Copy(ACTIVITY_SOURCE_DIR "/examples/resources/Struct/Activity/DailyLottoryPlayer.xml",
                  "Struct/Activity/DailyLottoryPlayer.xml");
    scratch_.Write("Drop/Lottery.ini", "[5]\nG1=1,2,3,11,12\nG2=2,1,2,21,11\n");
    scratch_.Write("Drop/LotteryRak.ini",
                   "[Lottery_First]\nRow1=0.5\nRow2=0.3\nRow3=0.2\n"
                   "[Lottery_Second]\nRow1=0.25\nRow2=0.75\n[LotteryTicket]\nTicket=30001\n");
  }
  std::string Path() const { return scratch_.Root().string(); }
  static LotteryTable Table() {
    LotteryTable table;
    table[5][1] = GradeEntry{2, 3, {11, 12}};
    table[5][2] = GradeEntry{1, 2, {21, 11}};
    return table;
  }

 private:
  ScratchDir scratch_;
};

// The chances worked out the long way: every prize list the level can
// make, each row's pick weighted by its outcomes of 32768, and for each
// list every grade and every row of it the draw can pick. Key: (gives
// nothing, item).
std::map<std::pair<bool, int>, double> EnumerateChances(const LotteryTable& table, int level,
                                                        const DrawWeights& weights, int capacity) {
  std::vector<std::pair<int, const GradeEntry*>> rows;  // grade, entry, one per row made
  int room = capacity;
  for (const auto& [grade, entry] : table.at(level)) {
    for (int i = 0; i < entry.rowCount && room > 0; ++i, --room) rows.emplace_back(grade, &entry);
  }
  const std::map<int, int> gradeOutcomes = CountGradeOutcomes(weights);
  std::map<std::pair<bool, int>, double> chances;
  std::vector<int> picks(rows.size(), 0);
  while (true) {
    double listChance = 1.0;
    std::map<int, std::vector<int>> itemsOfGrade;
    for (std::size_t row = 0; row < rows.size(); ++row) {
      const GradeEntry& entry = *rows[row].second;
      listChance *= CountRowOutcomes(entry.candidateCount)[static_cast<std::size_t>(picks[row])] /
                    32768.0;
      itemsOfGrade[rows[row].first].push_back(entry.Candidate(picks[row]));
    }
    for (const auto& [grade, drawn] : gradeOutcomes) {
      const double gradeChance = listChance * drawn / 32768.0;
      const auto items = itemsOfGrade.find(grade);
      if (items == itemsOfGrade.end()) {
        chances[{true, 0}] += gradeChance;
        continue;
      }
      const std::vector<int> rowOutcomes = CountRowOutcomes(static_cast<int>(items->second.size()));
      for (std::size_t row = 0; row < items->second.size(); ++row) {
        chances[{false, items->second[row]}] += gradeChance * rowOutcomes[row] / 32768.0;
      }
    }
    // The next list: the picks counted like the digits of a number.
    std::size_t row = 0;
    while (row < rows.size() && ++picks[row] == rows[row].second->candidateCount) picks[row++] = 0;
    if (row == rows.size()) break;
  }
  return chances;
}

// "What is a level-5 player's chance of item 11?": the exact chance over
// the making of the list and the draw together, against the enumeration of
// every list, for both draws and with a record too small for grade 2.
TEST(LotterySimulationTest, ItemChancesAgreeWithEnumerationOverEveryList) {
  const LotteryTable table = ItemChanceResources::Table();
  struct Case {
    const char* what;
    DrawWeights weights;
    int capacity;
  };
  const std::vector<Case> cases = {
      {"free draw", Weights(0.5f, 0.3f, 0.2f, 0.0f), 12},
      {"ticket draw", Weights(0.25f, 0.75f, 0.0f, 0.0f), 12},
      {"a record of two rows", Weights(0.5f, 0.3f, 0.2f, 0.0f), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<ItemChance> chances = ExactItemChances(table, 5, c.weights, c.capacity);
    std::map<std::pair<bool, int>, double> expected =
        EnumerateChances(table, 5, c.weights, c.capacity);
    std::uint64_t sum = 0;
    for (const ItemChance& chance : chances) {
      SCOPED_TRACE(std::to_string(chance.itemId) + (chance.givesNothing ? " nothing" : ""));
      const auto found = expected.find({chance.givesNothing, chance.itemId});
      ASSERT_NE(found, expected.end());
      EXPECT_NEAR(chance.Probability(), found->second, 1e-12);
      EXPECT_EQ(chance.cannotBeGiven, chance.givesNothing || chance.itemId <= 0);
      expected.erase(found);
      sum += chance.outcomes;
    }
    for (const auto& [key, chance] : expected) {
      EXPECT_EQ(chance, 0.0) << "no chance given for item " << key.second;
    }
    EXPECT_EQ(sum, std::uint64_t{1} << 30);
  }
  // An unknown level: every draw gives nothing.
  const std::vector<ItemChance> none =
      ExactItemChances(table, 6, Weights(0.5f, 0.3f, 0.2f, 0.0f), 12);
  ASSERT_EQ(none.size(), 1u);
  EXPECT_TRUE(none[0].givesNothing);
  EXPECT_EQ(none[0].outcomes, std::uint64_t{1} << 30);
}

// The frequencies of draws each from a fresh list stay within four and a
// half standard deviations of the exact chance (plus one draw).
TEST(LotterySimulationTest, ItemChancesAgreeWithTheSimulationOverManyLists) {
  const ItemChanceResources resources;
  for (bool ticket : {false, true}) {
    SCOPED_TRACE(ticket ? "ticket draw" : "free draw");
    LotterySimulationOptions options;
    options.resourceDir = resources.Path();
    options.level = 5;
    options.draws = 20000;
    options.ticket = ticket;
    LotteryItemOdds result;
    std::string error;
    ASSERT_TRUE(SimulateItemOdds(options, result, error)) << error;
    std::vector<ItemChance> fromFiles;
    ASSERT_TRUE(LotteryItemChances(resources.Path(), 5, ticket, fromFiles, error)) << error;
    ASSERT_EQ(fromFiles.size(), result.items.size());
    long long observedSum = 0;
    for (std::size_t i = 0; i < result.items.size(); ++i) {
      const ItemChance& item = result.items[i];
      SCOPED_TRACE(item.itemId);
      EXPECT_EQ(item.outcomes, fromFiles[i].outcomes);
      const double p = item.Probability();
      const double n = static_cast<double>(options.draws);
      EXPECT_NEAR(static_cast<double>(item.observed) / n, p,
                  4.5 * std::sqrt(p * (1.0 - p) / n) + 1.0 / n);
      observedSum += item.observed;
    }
    EXPECT_EQ(observedSum, options.draws);
  }
}

// Seeds 1 to 40 all began the prize list with the same item: nearby
// generator states give nearly the same first outputs. Seeds are hashed.
TEST(LotterySimulationTest, NearbySeedsGiveDifferentLists) {
  std::set<int> firstItems;
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    LotterySimulationOptions options;
    options.resourceDir = ACTIVITY_SOURCE_DIR "/examples/resources";
    options.level = 30;
    options.draws = 1;
    options.seed = seed;
    LotterySimulation result;
    std::string error;
    ASSERT_TRUE(SimulateLottery(options, result, error)) << error;
    ASSERT_FALSE(result.prizeList.empty());
    firstItems.insert(result.prizeList.front().first);
  }
  EXPECT_EQ(firstItems.size(), 4u) << "level 30's first grade has four candidates";
}

// The chart: a legend, round ticks, bars over the whole plot, and prizes
// that give nothing in their own colour.
TEST(LotterySimulationTest, ChartHasALegendRoundTicksAndMarksWhatGivesNothing) {
  const ItemChanceResources resources;
  LotterySimulationOptions options;
  options.resourceDir = resources.Path();
  options.level = 5;
  options.draws = 1000;
  LotteryItemOdds result;
  std::string error;
  ASSERT_TRUE(SimulateItemOdds(options, result, error)) << error;
  const std::string svg = ItemOddsSvg(result);
  EXPECT_NE(svg.find(">exact chance</text>"), std::string::npos) << svg;
  EXPECT_NE(svg.find(">observed</text>"), std::string::npos) << svg;
  EXPECT_NE(svg.find(">gives nothing (prize 0, no rows, a misread id)</text>"), std::string::npos) << svg;
  EXPECT_NE(svg.find("fill=\"#999999\"><title>expected"), std::string::npos) << svg;
  // Tick labels are round: no more than two significant digits here.
  for (std::size_t at = svg.find("text-anchor=\"end\">"); at != std::string::npos;
       at = svg.find("text-anchor=\"end\">", at + 1)) {
    const std::size_t begin = at + std::strlen("text-anchor=\"end\">");
    const std::string tick = svg.substr(begin, svg.find('<', begin) - begin);
    SCOPED_TRACE(tick);
    EXPECT_LE(tick.size(), 4u);
  }
}

// "694O1" (a letter O) became item 694 with no word of it: the per-item
// view names the text an id was read from.
TEST(LotterySimulationTest, ItemChancesNameAnIdReadFromOtherText) {
  ScratchDir resources("lottery_misread");
  resources.Copy(ACTIVITY_SOURCE_DIR "/examples/resources");
  resources.Write("Drop/Lottery.ini", "[30]\nGrade1=1,6,1,22101\nGrade4=4,1,2,694O1,69402\n");
  std::vector<ItemChance> chances;
  std::string error;
  ASSERT_TRUE(LotteryItemChances(resources.Root().string(), 30, false, chances, error)) << error;
  std::map<int, std::string> writtenAs;
  for (const ItemChance& chance : chances) writtenAs[chance.itemId] = chance.writtenAs;
  EXPECT_EQ(writtenAs[694], "694O1");
  EXPECT_EQ(writtenAs[69402], "");
  EXPECT_EQ(writtenAs[22101], "");
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(RunSimulateLotteryCommand({"--resources", resources.Root().string(), "--level", "30",
                                       "--draws", "10", "--item", "694"},
                                      "", out, err),
            0);
  EXPECT_NE(out.str().find("(read from \"694O1\": most likely no item; run lint)"),
            std::string::npos)
      << out.str();
}

}  // namespace
