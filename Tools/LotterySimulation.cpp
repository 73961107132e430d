/*
 * Works out a lottery level's chances exactly and checks them against simulated draws. The exact
 * side sets the random generator to each of its kRandomOutcomes states in turn
 * (CountGradeOutcomes, CountRowOutcomes) and multiplies grade counts by row or candidate counts,
 * giving outcomes out of 2^30 pairs. The simulated side loads the lottery files into a private
 * HostKernel, makes a player of the asked level and draws from it. SimulateLottery keeps one prize
 * list and reports per (grade, prize); SimulateItemOdds rebuilds the list before every draw and
 * reports per item, with MarkMisreadItems tagging ids read from odd text. Both reseed the shared
 * generator through SeedState before drawing, because the exact counts move it; the Format and Svg
 * functions render the results, and RunSimulateLotteryCommand parses the command line and ties
 * everything together.
 */
#include "Tools/LotterySimulation.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <limits>
#include <iostream>
#include <ostream>
#include <set>
#include <utility>

#include "Host/EffectLog.h"
#include "Host/HostKernel.h"
#include "Tools/NumberReading.h"
#include "Interface/IVarList.h"
#include "Utility/IniFile.h"
#include "Utility/ClassDeclaration.h"
#include "Utility/ResourceFile.h"
#include "Utility/Random.h"
#include "Utility/Text.h"

namespace {

// Exit codes of RunSimulateLotteryCommand besides 0: kUsageError for a command line it rejects
// (returned through Usage), kFileError when the simulation fails or the chart cannot be written.
constexpr int kUsageError = 2;
constexpr int kFileError = 1;

// One outcome pair of the draw: r for the grade, then r for the row.
constexpr double kOutcomePairs = static_cast<double>(kRandomOutcomes) * kRandomOutcomes;
// Rows beyond this are more than any prize list holds; the row counts of
// such a list are not worked out.
constexpr int kMostCountedRows = 1 << 20;
// Prize lists asked for more rows than this are not built.
constexpr long long kMostSimulatedRows = 1 << 20;

// Names for the one player the simulations create: its class, the integer property that receives
// the level under study before any list is built, and the object's own name.
constexpr const char* kPlayerClass = "player";
constexpr const char* kLevelProperty = "Level";
constexpr const char* kPlayerName = "player";

// How often the draw loop reports progress, and when a terminal sees a bar.
constexpr long long kProgressEvery = 1 << 14;
// The bar on stderr stays hidden until a run has lasted this long, so short runs print nothing
// extra; when shown it is kProgressWidth characters wide.
constexpr std::chrono::seconds kProgressDelay{1};
constexpr int kProgressWidth = 40;

// The draws of the command when --draws is not given.
constexpr long long kDefaultDraws = 100000;
// The largest number of draws the command accepts.
constexpr long long kMostDraws = 4'000'000'000LL;

}  // namespace

// Walks every state the generator can be in before a draw: for each r it installs
// RandomStateBefore(r) and records which grade DrawGrade returns. The counts therefore sum to
// kRandomOutcomes, and each count over that total is the grade's exact chance. It leaves the
// shared generator wherever the last draw put it, so any caller that draws afterwards has to
// reseed.
std::map<int, int> CountGradeOutcomes(const DrawWeights& weights) {
  std::map<int, int> counts;
  for (int r = 0; r < kRandomOutcomes; ++r) {
    SetRandomSeedForTesting(RandomStateBefore(r));
    ++counts[DrawGrade(weights)];
  }
  return counts;
}

// Same walk for RandomInt(rows): counts[k] is the number of generator states that pick row k. It
// answers empty for rows below 1 or above kMostCountedRows; ExactItemChances then falls back to
// candidate 0, and ExactOutcomes leaves the rows without exact outcomes. A row outside [0, rows)
// is dropped rather than counted.
std::vector<int> CountRowOutcomes(int rows) {
  if (rows < 1 || rows > kMostCountedRows) return {};
  std::vector<int> counts(static_cast<std::size_t>(rows), 0);
  for (int r = 0; r < kRandomOutcomes; ++r) {
    SetRandomSeedForTesting(RandomStateBefore(r));
    const int row = RandomInt(rows);
    if (row >= 0 && row < rows) ++counts[static_cast<std::size_t>(row)];
  }
  return counts;
}

// Spreads a command-line seed over the generator's state. Each step, an xor with a right shift or
// a multiply by an odd constant, can be undone, so two different seeds always give two different
// states.
std::uint32_t SeedState(std::uint32_t seed) {
  // The finaliser of MurmurHash3: every bit of the seed moves about half the
  // bits of the state.
  std::uint32_t h = seed;
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  h ^= h >> 16;
  return h;
}

// outcomes counts pairs of one grade state and one row state, 2^30 of them in all. Example: an
// item with outcomes 3 << 28 has chance 3 * 2^28 / 2^30 = 0.75.
double ItemChance::Probability() const {
  return static_cast<double>(outcomes) / static_cast<double>(std::uint64_t{1} << 30);
}

// The rows each grade of the level gets in a prize list that holds capacity rows, filled grade by
// grade in the order the level's entry holds them; a negative capacity means no limit. Example:
// capacity 10, grade 1 asking 6 rows and grade 2 asking 8 gives {1: 6, 2: 4}; a grade 3 after them
// gets 0 rows and is left out of the map. An unknown level gives an empty map.
std::map<int, long long> GradeRows(const LotteryTable& table, int level, int capacity) {
  std::map<int, long long> rows;
  const auto found = table.find(level);
  if (found == table.end()) return rows;
  long long room = capacity < 0 ? std::numeric_limits<long long>::max() : capacity;
  for (const auto& [grade, entry] : found->second) {
    // A grade without candidates gives no rows; a full record refuses the
    // rest, those of the higher grades.
    if (entry.candidateCount <= 0 || entry.rowCount <= 0) continue;
    const long long given = std::min<long long>(entry.rowCount, room);
    room -= given;
    if (given > 0) rows[grade] = given;
  }
  return rows;
}

// Each item's exact chance over one grade draw and one row draw, in outcomes of 2^30. A grade with
// no rows in the list sends all kRandomOutcomes row outcomes of each of its grade outcomes to a
// single "nothing" entry. A grade with rows splits its outcomes by how RandomInt picks among its
// candidates. An item found under several grades is summed into one entry whose grades set lists
// all of them. The result has the nothing entry first, when any grade gives nothing, then items by
// ascending id.
std::vector<ItemChance> ExactItemChances(const LotteryTable& table, int level,
                                         const DrawWeights& weights, int capacity) {
  const std::map<int, int> gradeOutcomes = CountGradeOutcomes(weights);
  const std::map<int, long long> gradeRows = GradeRows(table, level, capacity);
  const auto found = table.find(level);
  ItemChance nothing;
  nothing.givesNothing = true;
  nothing.cannotBeGiven = true;
  std::map<int, ItemChance> byItem;
  for (const auto& [grade, drawn] : gradeOutcomes) {
    if (gradeRows.count(grade) == 0 || found == table.end()) {
      nothing.grades.insert(grade);
      // Example: a grade drawn in a quarter of the generator states adds a quarter of all 2^30
      // pairs to nothing.
      nothing.outcomes += static_cast<std::uint64_t>(drawn) * kRandomOutcomes;
      continue;
    }
    // Every row of the grade picks its candidate alike, so the drawn row,
    // whichever it is, holds an item with the chance of one pick.
    const GradeEntry& entry = found->second.at(grade);
    std::vector<int> picks = CountRowOutcomes(entry.candidateCount);
    if (picks.empty()) picks = {kRandomOutcomes};  // beyond any row count: candidate 0
    for (std::size_t k = 0; k < picks.size(); ++k) {
      if (picks[k] == 0) continue;
      const int item = entry.Candidate(static_cast<int>(k));
      ItemChance& chance = byItem[item];
      chance.itemId = item;
      // Ids of 0 or below are flagged but still listed, so their share of the draw stays visible
      // in the report and chart.
      chance.cannotBeGiven = item <= 0;
      chance.grades.insert(grade);
      chance.outcomes += static_cast<std::uint64_t>(drawn) * static_cast<std::uint64_t>(picks[k]);
    }
  }
  std::vector<ItemChance> chances;
  if (nothing.outcomes > 0) chances.push_back(nothing);
  for (const auto& entry : byItem) chances.push_back(entry.second);
  return chances;
}

namespace {

// The prize list's size from the lottery's class file below the kernel's
// resource path, declared on a player class with the host's "Level"; 0
// without the record.
int DeclarePlayerClass(HostKernel& kernel, int& classIndex);

}  // namespace

// Reads the two lottery files from resourceDir into a kernel of its own, learns the prize list's
// size from the class file, and fills chances for the ticket or free weights. On false, chances
// stays empty and error names the file that could not be read. A level absent from the table still
// succeeds, with every outcome going to the nothing entry.
bool LotteryItemChances(const std::string& resourceDir, int level, bool ticket,
                        std::vector<ItemChance>& chances, std::string& error) {
  chances.clear();
  EffectLog log;
  HostKernel kernel(log);
  kernel.SetResourcePath(resourceDir);
  LotteryConfig config;
  if (!LoadLotteryTable(&kernel, config.lotteryTable)) {
    error = "cannot read " + ResourceDisplayPath(resourceDir, kLotteryTableFile);
    return false;
  }
  if (!LoadLotteryRak(&kernel, config)) {
    error = "cannot read " + ResourceDisplayPath(resourceDir, kLotteryRakFile);
    return false;
  }
  int classIndex = 0;
  const int capacity = DeclarePlayerClass(kernel, classIndex);
  chances = ExactItemChances(config.lotteryTable, level,
                             ticket ? config.secondDrawWeights : config.firstDrawWeights, capacity);
  MarkMisreadItems(&kernel, level, chances);
  return true;
}

// Re-reads the lottery table with a LotteryTableReading, which gives the raw text of each grade
// line kept for this level. Every candidate whose text DescribeIntText reports on is recorded,
// keyed by the id StringToInt made of it. Chances with such an id get that text in writtenAs. When
// two texts read as the same id, emplace keeps the first one. A file that cannot be loaded leaves
// chances as they are.
void MarkMisreadItems(IKernel* kernel, int level, std::vector<ItemChance>& chances) {
  IniFile file(ResourceFilePath(kernel, kLotteryTableFile).c_str());
  if (!file.LoadFromFile()) return;
  LotteryTable table;
  LotteryTableReading reading;
  ReadLotteryTable(file, table, &reading);
  std::set<std::size_t> levelSections;
  for (const LotteryTableReading::Level& entry : reading.levels) {
    // Sections the reader did not keep are skipped, so only text that actually fed the table is
    // examined.
    if (entry.kept && entry.level == level) levelSections.insert(entry.section);
  }
  std::map<int, std::string> misread;  // item id -> the text it was read from
  for (const LotteryTableReading::Grade& grade : reading.grades) {
    if (!grade.kept || levelSections.count(grade.section) == 0) continue;
    const char* key = nullptr;
    const char* value = nullptr;
    file.GetItem(grade.section, grade.item, &key, &value);
    // The candidates are the fields after grade, rows and count.
    std::string text = value;
    // Each pass drops one leading field. Example: "2,3,4,101,abc" becomes "101,abc" after three
    // passes. A line with fewer fields ends empty and yields no candidates.
    for (int field = 0; field < 3 && !text.empty(); ++field) {
      const std::size_t comma = text.find(',');
      text = comma == std::string::npos ? std::string() : text.substr(comma + 1);
    }
    // At most candidateCount fields are examined, so text past the candidates the reader used is
    // never flagged.
    for (int k = 0; k < grade.entry.candidateCount && !text.empty(); ++k) {
      const std::size_t comma = text.find(',');
      const std::string candidate = text.substr(0, comma);
      if (!DescribeIntText(candidate).empty()) misread.emplace(StringToInt(candidate), candidate);
      if (comma == std::string::npos) break;
      text = text.substr(comma + 1);
    }
  }
  for (ItemChance& chance : chances) {
    if (chance.givesNothing) continue;
    const auto found = misread.find(chance.itemId);
    if (found != misread.end()) chance.writtenAs = found->second;
  }
}

// Share of all grade-and-row outcome pairs that give this (grade, prize).
double LotteryOutcome::Expected() const {
  return static_cast<double>(exactOutcomes) / kOutcomePairs;
}

namespace {

// The player's prize list as (prize id, grade) pairs in row order, read back from the kernel after
// RebuildPrizeList.
std::vector<std::pair<int, int>> ReadPrizeList(HostKernel& kernel, const ObjectId& player) {
  std::vector<std::pair<int, int>> rows;
  const int count = kernel.GetRecordRows(player, kPrizeListRecord);
  if (count > 0) rows.reserve(static_cast<std::size_t>(count));
  for (int row = 0; row < count; ++row) {
    rows.emplace_back(kernel.QueryRecordInt(player, kPrizeListRecord, row, kPrizeIdColumn),
                      kernel.QueryRecordInt(player, kPrizeListRecord, row, kGradeColumn));
  }
  return rows;
}

// The exact outcomes of every (grade, prize) the draw can give with this
// list, and a "nothing" line for a grade without rows.
std::vector<LotteryOutcome> ExactOutcomes(const std::map<int, int>& gradeOutcomes,
                                          const std::vector<std::pair<int, int>>& prizeList) {
  // Grades come from both sides. A drawn grade with no prizes yields a nothing line, and a grade
  // that is listed but can never be drawn still shows its prizes, with zero exact outcomes.
  std::map<int, std::vector<int>> prizesOfGrade;  // in row order
  for (const auto& [prize, grade] : prizeList) prizesOfGrade[grade].push_back(prize);
  std::set<int> grades;
  for (const auto& entry : gradeOutcomes) grades.insert(entry.first);
  for (const auto& entry : prizesOfGrade) grades.insert(entry.first);

  std::vector<LotteryOutcome> outcomes;
  for (int grade : grades) {
    const auto drawn = gradeOutcomes.find(grade);
    const std::uint64_t gradeCount = drawn == gradeOutcomes.end() ? 0 : drawn->second;
    // operator[] adds an empty list for a grade that is only drawn, which sends that grade to the
    // nothing branch below.
    const std::vector<int>& prizes = prizesOfGrade[grade];
    if (prizes.empty()) {
      LotteryOutcome nothing;
      nothing.grade = grade;
      nothing.exactOutcomes = gradeCount * kRandomOutcomes;
      outcomes.push_back(nothing);
      continue;
    }
    // Row k of the grade gets gradeCount * rowCounts[k] pairs, and a prize on several rows sums
    // them and counts its rows. Example: a grade drawn 100 times with list [7, 9, 7] and row
    // counts [a, b, c] gives prize 7 100*(a+c) on 2 rows, and prize 9 100*b on 1 row. A list
    // longer than kMostCountedRows gets no counts, so its prizes keep 0 exact outcomes.
    const std::vector<int> rowCounts = CountRowOutcomes(static_cast<int>(prizes.size()));
    std::map<int, LotteryOutcome> byPrize;
    for (std::size_t row = 0; row < prizes.size(); ++row) {
      LotteryOutcome& outcome = byPrize[prizes[row]];
      outcome.grade = grade;
      outcome.prizeId = prizes[row];
      ++outcome.rows;
      if (row < rowCounts.size()) outcome.exactOutcomes += gradeCount * rowCounts[row];
    }
    for (const auto& entry : byPrize) outcomes.push_back(entry.second);
  }
  return outcomes;
}

}  // namespace

namespace {

// Declares the player class with an integer Level property, then lets OnCreateClassFromXml add the
// lottery's class file to that same class. classIndex receives the class so PrepareDraws can
// create the player from it. The answer, the prize list record's maxRows, is the capacity
// GradeRows fills.
int DeclarePlayerClass(HostKernel& kernel, int& classIndex) {
  ObjectStore& objects = kernel.Objects();
  classIndex = objects.AddClass(kPlayerClass);
  objects.DeclareProperty(classIndex, kLevelProperty, VarTypeInt, true);
  OnCreateClassFromXml(&kernel, classIndex, kLotteryPlayerClassFile);
  if (const ClassDecl* decl = objects.GetClass(classIndex)) {
    const auto record = decl->records.find(kPrizeListRecord);
    if (record != decl->records.end()) return record->second.maxRows;
  }
  return 0;
}

// The lottery files into config, and a player of options.level as a host
// makes it: the host's "Level" and the lottery's class file, whose record
// size bounds the prize list. False with error when a file cannot be read
// or the level's list asks for more rows than are worth simulating.
bool PrepareDraws(const LotterySimulationOptions& options, HostKernel& kernel,
                  LotteryConfig& config, ObjectId& player, int& capacity, bool& levelFound,
                  std::string& error) {
  // Checked before any file is read, which is also what lets the report and chart divide by the
  // draw count after a successful run.
  if (options.draws < 1) {
    error = "the number of draws must be at least 1";
    return false;
  }
  kernel.SetResourcePath(options.resourceDir);
  if (!LoadLotteryTable(&kernel, config.lotteryTable)) {
    error = "cannot read " + ResourceDisplayPath(options.resourceDir, kLotteryTableFile);
    return false;
  }
  if (!LoadLotteryRak(&kernel, config)) {
    error = "cannot read " + ResourceDisplayPath(options.resourceDir, kLotteryRakFile);
    return false;
  }
  const auto level = config.lotteryTable.find(options.level);
  levelFound = level != config.lotteryTable.end();
  if (levelFound) {
    // The list build draws once for every row asked for, even past the
    // record's size; a row count far beyond any record is a slip that lint
    // reports, not something to wait for.
    long long rows = 0;
    for (const auto& [grade, entry] : level->second) {
      if (entry.candidateCount > 0 && entry.rowCount > 0) rows += entry.rowCount;
    }
    // Only grades with candidates and rows count, as in GradeRows. Example: grades asking 600000
    // and 500000 rows sum to 1100000, above 1 << 20 = 1048576, so the run stops with this error
    // before any list is built.
    if (rows > kMostSimulatedRows) {
      error = "level " + IntToString(options.level) + " asks for " + std::to_string(rows) +
              " prize list rows; run activity-host lint";
      return false;
    }
  }
  int classIndex = 0;
  capacity = DeclarePlayerClass(kernel, classIndex);
  // The player exists only in this kernel. Its Level is written before any list is built, and the
  // drawn-grade data it gets is read after each DrawPrize to learn which grade was drawn.
  player = kernel.Objects().Create(classIndex, kPlayerObject, kPlayerName, ObjectId());
  kernel.WriteProperty(player, kLevelProperty, HostValue::Int(options.level));
  kernel.AddData(player, kDrawnGradeData, VarTypeInt);
  return true;
}

}  // namespace

namespace {

// Calls drawOne count times, reporting progress every kProgressEvery draws
// and once at the end.
template <typename DrawOne>
void RunDraws(long long count, const SimulationProgress& progress, DrawOne drawOne) {
  // A count that is a multiple of kProgressEvery reports (count, count) twice: once inside the
  // loop and once after it.
  for (long long draw = 0; draw < count; ++draw) {
    drawOne();
    if (progress && (draw + 1) % kProgressEvery == 0) progress(draw + 1, count);
  }
  if (progress) progress(count, count);
}

}  // namespace

// One prize list, drawn from options.draws times and compared per (grade, prize) with its exact
// outcomes. result is reset first, so on false it holds only the options and whatever PrepareDraws
// had set.
bool SimulateLottery(const LotterySimulationOptions& options, LotterySimulation& result,
                     std::string& error, const SimulationProgress& progress) {
  result = LotterySimulation{};
  result.options = options;
  EffectLog log;
  HostKernel kernel(log);
  LotteryConfig config;
  ObjectId player;
  if (!PrepareDraws(options, kernel, config, player, result.prizeListCapacity, result.levelFound,
                    error)) {
    return false;
  }
  result.weights = options.ticket ? config.secondDrawWeights : config.firstDrawWeights;

  // The list once to learn its rows, the exact outcomes (which move the
  // generator), then the same list again from the same state and the draws.
  SetRandomSeedForTesting(SeedState(options.seed));
  RebuildPrizeList(&kernel, player, config.lotteryTable);
  result.prizeList = ReadPrizeList(kernel, player);
  result.gradeOutcomes = CountGradeOutcomes(result.weights);
  result.outcomes = ExactOutcomes(result.gradeOutcomes, result.prizeList);

  // Installing the same state again makes the second RebuildPrizeList give the list whose outcomes
  // were just counted. Without this, CountGradeOutcomes would have left the generator elsewhere,
  // and the draws would come from a different list.
  SetRandomSeedForTesting(SeedState(options.seed));
  RebuildPrizeList(&kernel, player, config.lotteryTable);
  std::map<std::pair<int, int>, long long> observed;
  RunDraws(options.draws, progress, [&] {
    const int prize = DrawPrize(&kernel, player, result.weights);
    // The grade comes from the data DrawPrize leaves on the player, so each draw is keyed by grade
    // and prize together.
    ++observed[{kernel.QueryDataInt(player, kDrawnGradeData), prize}];
  });

  // Each observed key matched to an exact line is erased, so what remains afterwards are pairs the
  // exact count had no line for.
  for (LotteryOutcome& outcome : result.outcomes) {
    const auto found = observed.find({outcome.grade, outcome.prizeId});
    if (found == observed.end()) continue;
    outcome.observed = found->second;
    observed.erase(found);
  }
  // Anything the exact count did not foresee is shown all the same.
  for (const auto& [key, count] : observed) {
    LotteryOutcome outcome;
    outcome.grade = key.first;
    outcome.prizeId = key.second;
    outcome.observed = count;
    // Appended lines keep their default rows and exact outcomes, so they show as observed only.
    result.outcomes.push_back(outcome);
  }
  return true;
}

// Per-item chances over building the list and drawing together. The exact side comes from
// ExactItemChances and GradeRows, and MarkMisreadItems tags odd ids. The observed side rebuilds
// the list before each draw, so each draw includes the randomness of building the list.
bool SimulateItemOdds(const LotterySimulationOptions& options, LotteryItemOdds& result,
                      std::string& error, const SimulationProgress& progress) {
  result = LotteryItemOdds{};
  result.options = options;
  EffectLog log;
  HostKernel kernel(log);
  LotteryConfig config;
  ObjectId player;
  if (!PrepareDraws(options, kernel, config, player, result.prizeListCapacity, result.levelFound,
                    error)) {
    return false;
  }
  result.weights = options.ticket ? config.secondDrawWeights : config.firstDrawWeights;
  result.gradeOutcomes = CountGradeOutcomes(result.weights);
  result.gradeRows = GradeRows(config.lotteryTable, options.level, result.prizeListCapacity);
  result.items = ExactItemChances(config.lotteryTable, options.level, result.weights,
                                  result.prizeListCapacity);
  MarkMisreadItems(&kernel, options.level, result.items);

  // A fresh list for every draw, one after another from the seed's state,
  // as a player meets them day by day.
  SetRandomSeedForTesting(SeedState(options.seed));
  std::map<std::pair<bool, int>, long long> observed;  // (gives nothing, prize id)
  RunDraws(options.draws, progress, [&] {
    RebuildPrizeList(&kernel, player, config.lotteryTable);
    const int prize = DrawPrize(&kernel, player, result.weights);
    const int grade = kernel.QueryDataInt(player, kDrawnGradeData);
    // A grade with no rows in gradeRows counts as nothing, and its prize is keyed as 0, so every
    // such draw falls under one key whatever DrawPrize returned.
    const bool nothing = result.gradeRows.count(grade) == 0;
    ++observed[{nothing, nothing ? 0 : prize}];
  });
  for (ItemChance& item : result.items) {
    const auto found = observed.find({item.givesNothing, item.itemId});
    if (found == observed.end()) continue;
    item.observed = found->second;
    observed.erase(found);
  }
  // Anything the exact chances did not foresee is shown all the same.
  for (const auto& [key, count] : observed) {
    ItemChance item;
    item.givesNothing = key.first;
    item.itemId = key.second;
    // Leftovers are flagged the way ExactItemChances flags its entries: nothing, or an id of 0 or
    // below, cannot be given.
    item.cannotBeGiven = key.first || key.second <= 0;
    item.observed = count;
    result.items.push_back(item);
  }
  return true;
}

// Joins with "/" and turns every backslash of the relative path into "/". Example: "res" and
// "Drop\Lottery.ini" give "res/Drop/Lottery.ini". An empty directory gets no slash, giving
// "Drop/Lottery.ini".
std::string ResourceDisplayPath(const std::string& resourceDir, const char* relativePath) {
  std::string path = resourceDir;
  if (!path.empty() && path.back() != '/') path += '/';
  for (const char* p = relativePath; *p != '\0'; ++p) path.push_back(*p == '\\' ? '/' : *p);
  return path;
}

namespace {

// Fixed-point text with exactly decimals digits after the point, written through a 64-character
// buffer.
std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// Text at least as wide as width is kept whole, which pushes the rest of that row to the right.
std::string PadRight(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// Any line with no rows and prize 0 prints as "nothing"; a prize 0 that sits on list rows prints
// as 0.
std::string PrizeLabel(const LotteryOutcome& outcome) {
  return outcome.rows == 0 && outcome.prizeId == 0 ? "nothing" : IntToString(outcome.prizeId);
}

}  // namespace

// Text report of SimulateLottery. It gives a header, a note when the level has no section, and the
// prize list by grade. Then each grade's share of the generator outcomes with its weight, and one
// table row per outcome with its exact chance, observed frequency and raw count.
std::string FormatSimulation(const LotterySimulation& result) {
  const LotterySimulationOptions& options = result.options;
  std::string text;
  text += "level " + IntToString(options.level) + ", " +
          (options.ticket ? "ticket draw [Lottery_Second]" : "free draw [Lottery_First]") + ", " +
          std::to_string(options.draws) + " draws from one prize list, seed " +
          std::to_string(options.seed) + "\n";
  if (!result.levelFound) {
    text += "note: Drop\\Lottery.ini has no section for level " + IntToString(options.level) +
            ": the prize list is empty and every draw gives nothing\n";
  }
  text += "prize list: " + std::to_string(result.prizeList.size()) + " rows (" + kPrizeListRecord +
          " holds " + IntToString(result.prizeListCapacity) + ")\n";
  std::map<int, std::vector<int>> prizesOfGrade;
  for (const auto& [prize, grade] : result.prizeList) prizesOfGrade[grade].push_back(prize);
  for (const auto& [grade, prizes] : prizesOfGrade) {
    text += "  grade " + IntToString(grade) + ":";
    for (int prize : prizes) text += " " + IntToString(prize);
    text += "\n";
  }
  text += "grades of the draw (outcomes of 32768):\n";
  for (const auto& [grade, count] : result.gradeOutcomes) {
    const auto weight = result.weights.find(grade);
    text += "  grade " + IntToString(grade) + ": " + std::to_string(count) + " (" +
            Fixed(static_cast<double>(count) / kRandomOutcomes, 6) + ")";
    if (weight != result.weights.end()) text += ", weight " + FormatNumber(weight->second);
    text += "\n";
  }
  text += PadRight("grade", 7) + PadRight("prize", 10) + PadRight("rows", 6) +
          PadRight("expected", 12) + PadRight("observed", 12) + "draws\n";
  for (const LotteryOutcome& outcome : result.outcomes) {
    // After a successful SimulateLottery, options.draws is at least 1, since PrepareDraws refuses
    // anything less.
    const double observed = static_cast<double>(outcome.observed) / options.draws;
    text += PadRight(IntToString(outcome.grade), 7) + PadRight(PrizeLabel(outcome), 10) +
            PadRight(IntToString(outcome.rows), 6) + PadRight(Fixed(outcome.Expected(), 8), 12) +
            PadRight(Fixed(observed, 8), 12) + std::to_string(outcome.observed) + "\n";
  }
  return text;
}

namespace {

// One pair of bars of a chart.
struct ChartBar {
  std::string grade;  // the label under the pair
  std::string label;  // the item, turned
  // Both are chances between 0 and 1; the y-axis is scaled to the largest of them over all bars.
  double expected = 0.0;
  double observed = 0.0;
  bool unusable = false;  // gives the player nothing: its own colour
};

// Colours of the expected and observed bars, and a greyer pair for bars that give the player
// nothing.
constexpr const char* kExpectedColour = "#4878d0";
constexpr const char* kObservedColour = "#ee854a";
constexpr const char* kUnusableColour = "#999999";
constexpr const char* kUnusableObservedColour = "#cccccc";

// A round step for about four ticks up to top: 1, 2, 2.5 or 5 times a
// power of ten.
double TickStep(double top) {
  // Example: top 0.37 gives raw 0.0925 and power 0.01; factors 1, 2, 2.5 and 5 fall short, and 10
  // gives step 0.1.
  const double raw = top / 4.0;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double factor : {1.0, 2.0, 2.5, 5.0, 10.0}) {
    if (factor * power >= raw) return factor * power;
  }
  return 10.0 * power;
}

// A tick value in as few decimals as it needs (0.05, 0.125, 0.2).
std::string TickText(double value) {
  // Tries 0 to 7 decimals and keeps the first text that parses back to the value. Example: 0.125
  // fails as "0", "0.1" and "0.13", and succeeds as "0.125".
  for (int decimals = 0; decimals < 8; ++decimals) {
    std::string text = Fixed(value, decimals);
    if (std::fabs(std::strtod(text.c_str(), nullptr) - value) < 1e-12) return text;
  }
  return Fixed(value, 8);
}

// Escapes the three characters that would break element text; it is used only for the title and
// for labels between tags.
std::string EscapeXml(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (c == '&') {
      escaped += "&amp;";
    } else if (c == '<') {
      escaped += "&lt;";
    } else if (c == '>') {
      escaped += "&gt;";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

// Expected against observed, a pair of bars per entry, the plot as wide as
// its bars need, round ticks, and a legend.
std::string BarChartSvg(const std::string& title, const std::vector<ChartBar>& bars) {
  // Pixel layout. Each entry takes two 14-pixel bars side by side plus a 14-pixel gap, so 20
  // entries need 20 * 42 = 840 pixels of plot, wider than the 360 floor.
  constexpr int kBarWidth = 14;
  constexpr int kGroupGap = 14;
  constexpr int kLeft = 56;
  constexpr int kRight = 16;
  constexpr int kTop = 48;
  constexpr int kPlotHeight = 280;
  constexpr int kBottom = 64;
  constexpr int kNarrowestPlot = 360;  // room for the legend
  const int groups = static_cast<int>(bars.size());
  // Wide enough for the bars and for the title (about 7 pixels a character
  // at 13 pixels).
  constexpr int kTitleCharWidth = 7;
  // The title's estimated width at 7 pixels per character, less the left margin, plus the right
  // margin. Example: a 90-character title gives 630 - 56 + 16 = 590.
  const int titleWidth = static_cast<int>(title.size()) * kTitleCharWidth - kLeft + kRight;
  const int plotWidth =
      std::max({kNarrowestPlot, groups * (2 * kBarWidth + kGroupGap), titleWidth});
  const int width = kLeft + plotWidth + kRight;
  const int height = kTop + kPlotHeight + kBottom;
  // The pairs spread over the whole plot.
  const double slot = groups > 0 ? static_cast<double>(plotWidth) / groups : plotWidth;

  double highest = 0.0;
  bool anyUnusable = false;
  for (const ChartBar& bar : bars) {
    highest = std::max({highest, bar.expected, bar.observed});
    anyUnusable = anyUnusable || bar.unusable;
  }
  // A chart whose values are all zero still gets a scale from 0 to 1.
  if (highest <= 0.0) highest = 1.0;
  const double step = TickStep(highest);
  // top is rounded up to a whole number of steps; the 1e-9 keeps a value that is already a
  // multiple from gaining an extra step. Example: highest 0.37 with step 0.1 gives top 0.4, and
  // highest 1.0 with step 0.25 gives 1.0, not 1.25.
  const double top = std::ceil(highest / step - 1e-9) * step;
  auto barHeight = [&](double value) { return value / top * kPlotHeight; };
  const double bottom = kTop + kPlotHeight;

  std::string svg;
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) +
         "\" height=\"" + std::to_string(height) +
         "\" font-family=\"sans-serif\" font-size=\"11\">\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  svg += "<text x=\"" + std::to_string(kLeft) + "\" y=\"18\" font-size=\"13\">" +
         EscapeXml(title) + "</text>\n";
  // The legend under the title.
  struct Key {
    const char* colour;
    const char* text;
  };
  std::vector<Key> keys = {{kExpectedColour, "exact chance"}, {kObservedColour, "observed"}};
  if (anyUnusable) {
    keys.push_back({kUnusableColour, "gives nothing (prize 0, no rows, a misread id)"});
  }
  int keyX = kLeft;
  for (const Key& key : keys) {
    svg += "<rect x=\"" + std::to_string(keyX) + "\" y=\"27\" width=\"10\" height=\"10\" fill=\"" +
           key.colour + "\"/>\n";
    svg += "<text x=\"" + std::to_string(keyX + 14) + "\" y=\"36\">" + key.text + "</text>\n";
    // The next key starts after the 10-pixel swatch and its 4-pixel gap, an estimate of 6 pixels
    // per character of text, and a 16-pixel space.
    keyX += 14 + 6 * static_cast<int>(std::strlen(key.text)) + 16;
  }
  // Example: top 0.4 with step 0.1 gives 4, so five grid lines are drawn, at 0, 0.1, 0.2, 0.3 and
  // 0.4.
  const int ticks = static_cast<int>(std::lround(top / step));
  for (int tick = 0; tick <= ticks; ++tick) {
    const double value = step * tick;
    const double y = bottom - barHeight(value);
    svg += "<line x1=\"" + std::to_string(kLeft) + "\" x2=\"" + std::to_string(kLeft + plotWidth) +
           "\" y1=\"" + Fixed(y, 1) + "\" y2=\"" + Fixed(y, 1) + "\" stroke=\"#ddd\"/>\n";
    svg += "<text x=\"" + std::to_string(kLeft - 6) + "\" y=\"" + Fixed(y + 4, 1) +
           "\" text-anchor=\"end\">" + TickText(value) + "</text>\n";
  }
  for (int i = 0; i < groups; ++i) {
    const ChartBar& bar = bars[static_cast<std::size_t>(i)];
    // The expected bar ends at the slot's centre and the observed bar starts there, so the two
    // touch.
    const double centre = kLeft + slot * (i + 0.5);
    const double x = centre - kBarWidth;
    svg += "<rect x=\"" + Fixed(x, 1) + "\" y=\"" + Fixed(bottom - barHeight(bar.expected), 1) +
           "\" width=\"" + std::to_string(kBarWidth) + "\" height=\"" +
           Fixed(barHeight(bar.expected), 1) + "\" fill=\"" +
           (bar.unusable ? kUnusableColour : kExpectedColour) + "\"><title>expected " +
           Fixed(bar.expected, 8) + "</title></rect>\n";
    svg += "<rect x=\"" + Fixed(centre, 1) + "\" y=\"" +
           Fixed(bottom - barHeight(bar.observed), 1) + "\" width=\"" +
           std::to_string(kBarWidth) + "\" height=\"" + Fixed(barHeight(bar.observed), 1) +
           "\" fill=\"" + (bar.unusable ? kUnusableObservedColour : kObservedColour) +
           "\"><title>observed " + Fixed(bar.observed, 8) + "</title></rect>\n";
    svg += "<text x=\"" + Fixed(centre, 1) + "\" y=\"" + Fixed(bottom + 14, 1) +
           "\" text-anchor=\"middle\">" + EscapeXml(bar.grade) + "</text>\n";
    // The item label is turned 45 degrees about its end point, so long ids run down-left without
    // overlapping their neighbours.
    svg += "<text x=\"" + Fixed(centre + 4, 1) + "\" y=\"" + Fixed(bottom + 26, 1) +
           "\" text-anchor=\"end\" transform=\"rotate(-45 " + Fixed(centre + 4, 1) + " " +
           Fixed(bottom + 26, 1) + ")\">" + EscapeXml(bar.label) + "</text>\n";
  }
  svg += "<line x1=\"" + std::to_string(kLeft) + "\" x2=\"" + std::to_string(kLeft + plotWidth) +
         "\" y1=\"" + Fixed(bottom, 1) + "\" y2=\"" + Fixed(bottom, 1) +
         "\" stroke=\"#333\"/>\n";
  svg += "</svg>\n";
  return svg;
}

std::string ItemLabel(const ItemChance& item) {
  return item.givesNothing ? "nothing" : IntToString(item.itemId);
}

// Grades joined by commas, as "1,3", or "-" for an empty set.
std::string GradesText(const std::set<int>& grades) {
  std::string text;
  for (int grade : grades) text += (text.empty() ? "" : ",") + IntToString(grade);
  return text.empty() ? "-" : text;
}

// outcomes / 2^30 in lowest terms.
std::string FractionText(std::uint64_t outcomes) {
  std::uint64_t denominator = std::uint64_t{1} << 30;
  if (outcomes == 0) return "0";
  while (outcomes % 2 == 0 && denominator > 1) {
    outcomes /= 2;
    denominator /= 2;
  }
  return std::to_string(outcomes) + "/" + std::to_string(denominator);
}

// Standard normal quantile of a two-sided 99.9% interval.
constexpr double kInterval999 = 3.2905;

}  // namespace

// One bar pair per (grade, prize) line of SimulateLottery, observed as a frequency over the draws;
// lines with a prize of 0 or below are grey.
std::string SimulationSvg(const LotterySimulation& result) {
  std::vector<ChartBar> bars;
  for (const LotteryOutcome& outcome : result.outcomes) {
    ChartBar bar;
    bar.grade = "g" + IntToString(outcome.grade);
    bar.label = PrizeLabel(outcome);
    bar.expected = outcome.Expected();
    bar.observed = static_cast<double>(outcome.observed) / result.options.draws;
    bar.unusable = outcome.prizeId <= 0;
    bars.push_back(bar);
  }
  return BarChartSvg("Lottery level " + IntToString(result.options.level) + ", " +
                         (result.options.ticket ? "ticket draw" : "free draw") +
                         ", one prize list, " + std::to_string(result.options.draws) + " draws",
                     bars);
}

// Text report of SimulateItemOdds. Each item line gives its chance p, the exact fraction, its
// observed frequency, and p plus or minus 3.2905 standard errors, clamped to [0, 1]. Example: p
// 0.25 and n 100000 give a spread of 3.2905 * sqrt(0.1875 / 100000), about 0.004506, so the range
// is 0.245494 .. 0.254506. A nonzero itemId keeps only that item's line and drops the nothing
// line.
std::string FormatItemOdds(const LotteryItemOdds& result, int itemId) {
  const LotterySimulationOptions& options = result.options;
  std::string text;
  text += "level " + IntToString(options.level) + ", " +
          (options.ticket ? "ticket draw [Lottery_Second]" : "free draw [Lottery_First]") +
          ": each item's chance over the making of the prize list and one draw\n";
  if (!result.levelFound) {
    text += "note: Drop\\Lottery.ini has no section for level " + IntToString(options.level) +
            ": the prize list is empty and every draw gives nothing\n";
  }
  std::string rows;
  long long total = 0;
  for (const auto& [grade, count] : result.gradeRows) {
    rows += (rows.empty() ? "" : ", ") + std::string("grade ") + IntToString(grade) + " " +
            std::to_string(count);
    total += count;
  }
  text += "prize list: " + std::to_string(total) + " rows (" + kPrizeListRecord + " holds " +
          IntToString(result.prizeListCapacity) + ")" + (rows.empty() ? "" : ": " + rows) + "\n";
  text += "observed: " + std::to_string(options.draws) +
          " draws, each from a fresh prize list, seed " + std::to_string(options.seed) + "\n";
  text += PadRight("item", 10) + PadRight("grades", 8) + PadRight("chance", 12) +
          PadRight("exact", 22) + PadRight("observed", 12) + "99.9% range\n";
  bool listed = false;
  for (const ItemChance& item : result.items) {
    if (itemId != 0 && (item.givesNothing || item.itemId != itemId)) continue;
    listed = true;
    const double p = item.Probability();
    const double n = static_cast<double>(options.draws);
    const double observed = static_cast<double>(item.observed) / n;
    const double spread = kInterval999 * std::sqrt(p * (1.0 - p) / n);
    std::string line = PadRight(ItemLabel(item), 10) + PadRight(GradesText(item.grades), 8) +
                       PadRight(Fixed(p, 8), 12) + PadRight(FractionText(item.outcomes), 22) +
                       PadRight(Fixed(observed, 8), 12) + Fixed(std::max(0.0, p - spread), 8) +
                       " .. " + Fixed(std::min(1.0, p + spread), 8);
    if (item.cannotBeGiven) {
      line += item.givesNothing ? "  (gives nothing: the list has no row of the grade)"
                                : "  (cannot be given: prize " + IntToString(item.itemId) + ")";
    }
    if (!item.writtenAs.empty()) {
      line += "  (read from " + Quoted(item.writtenAs) + ": most likely no item; run lint)";
    }
    // The 0.5 / n allows for the observed frequency moving in steps of 1/n; with 100000 draws it
    // widens the range by 0.000005.
    if (std::fabs(observed - p) > spread + 0.5 / n) line += "  (observed outside the range)";
    text += line + "\n";
  }
  // An asked item that no line matched gets a zero line saying no row of the level can hold it.
  if (itemId != 0 && !listed) {
    text += PadRight(IntToString(itemId), 10) + PadRight("-", 8) + PadRight(Fixed(0.0, 8), 12) +
            PadRight("0", 22) + "(no row of level " + IntToString(options.level) +
            " can hold it)\n";
  }
  return text;
}

// Same bars as the item report. Besides items that cannot be given, ids read from misread text are
// also drawn grey.
std::string ItemOddsSvg(const LotteryItemOdds& result) {
  std::vector<ChartBar> bars;
  for (const ItemChance& item : result.items) {
    ChartBar bar;
    bar.grade = "g" + GradesText(item.grades);
    bar.label = ItemLabel(item);
    bar.expected = item.Probability();
    bar.observed = static_cast<double>(item.observed) / result.options.draws;
    bar.unusable = item.cannotBeGiven || !item.writtenAs.empty();
    bars.push_back(bar);
  }
  return BarChartSvg("Lottery level " + IntToString(result.options.level) + ", " +
                         (result.options.ticket ? "ticket draw" : "free draw") +
                         ": each item's chance, " + std::to_string(result.options.draws) +
                         " draws from fresh lists",
                     bars);
}

namespace {

constexpr const char* kSimulateUsage =
    "usage: activity-host simulate-lottery [--resources DIR] --level N [--ticket] [--item ID]\n"
    "                                      [--draws K] [--seed S] [--svg FILE] [--one-list]\n"
    "Each item's exact chance for a player of level N on one free draw (or a ticket\n"
    "draw), over the making of the prize list and the draw together, beside the\n"
    "frequencies of K draws (100000 unless given) each from a fresh list.\n"
    "--item ID keeps that item's line; --one-list makes one prize list instead and\n"
    "draws K times from it; --svg writes a chart of either view.\n";

// Prints the problem, if any, then the usage text to err, and answers kUsageError so the caller
// can return it directly.
int Usage(std::ostream& err, const std::string& problem) {
  if (!problem.empty()) err << "activity-host simulate-lottery: " << problem << "\n";
  err << kSimulateUsage;
  return kUsageError;
}

// Written in binary so the SVG's newlines stay as written; the stream is checked after close, so a
// failed final flush is reported too.
bool WriteSvg(const std::string& path, const std::string& svg, std::ostream& err) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << svg;
  file.close();
  if (!file) {
    err << "activity-host simulate-lottery: cannot write " << path << "\n";
    return false;
  }
  return true;
}

// A whole number of the text within [low, high]; false otherwise.
bool ReadWholeNumber(const std::string& text, long long low, long long high, long long& value) {
  if (text.empty()) return false;
  std::size_t i = text[0] == '-' ? 1 : 0;
  if (i == text.size()) return false;
  long long magnitude = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    magnitude = magnitude * 10 + (text[i] - '0');
    // Stops once the magnitude exceeds both bounds by more than one, which keeps the next multiply
    // by 10 far from overflowing long long. Example: with high 4000000000, a 30-digit text is
    // refused at its eleventh digit.
    if (magnitude > high + 1 && magnitude > -low + 1) return false;
  }
  value = text[0] == '-' ? -magnitude : magnitude;
  return value >= low && value <= high;
}

// A bar on the terminal for a run that takes more than a second.
class ProgressBar {
 public:
  // The bar is drawn only when stderr is a terminal and only once a second has passed since
  // construction; after that it redraws on every update.
  explicit ProgressBar(bool terminal)
      : terminal_(terminal), start_(std::chrono::steady_clock::now()) {}

  void Update(long long done, long long total) {
    if (!terminal_) return;
    if (!shown_ && std::chrono::steady_clock::now() - start_ < kProgressDelay) return;
    shown_ = true;
    // Example: 16384 of 100000 draws fills 6 of 40 characters and shows 16%.
    const int filled = static_cast<int>(static_cast<double>(done) / total * kProgressWidth);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kProgressWidth - filled), ' ');
    std::cerr << "\r[" << bar << "] " << static_cast<int>(100.0 * done / total) << "%"
              << std::flush;
  }

  void Finish() {
    // The 48 spaces cover the widest line drawn: "[", 40 bar characters, "] " and "100%", 47 in
    // all.
    if (shown_) std::cerr << "\r" << std::string(kProgressWidth + 8, ' ') << "\r" << std::flush;
  }

 private:
  bool terminal_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace

// Parses the words after "simulate-lottery"; a later repeat of an option overrides an earlier one.
// It runs the per-item view unless --one-list is given, prints the report to out, and writes the
// chart when --svg names a file. Returns 0 on success, 2 for a bad command line, and 1 when the
// simulation or the chart file fails.
int RunSimulateLotteryCommand(const std::vector<std::string>& args,
                              const std::string& defaultResourceDir, std::ostream& out,
                              std::ostream& err) {
  LotterySimulationOptions options;
  options.resourceDir = defaultResourceDir;
  options.draws = kDefaultDraws;
  bool levelGiven = false;
  bool oneList = false;
  int itemId = 0;
  std::string svgPath;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool takesValue = arg == "--resources" || arg == "--level" || arg == "--draws" ||
                            arg == "--svg" || arg == "--seed" || arg == "--item";
    // A value-taking option as the last word is refused before anything reads past the end of
    // args.
    if (takesValue && i + 1 >= args.size()) return Usage(err, arg + " needs a value");
    long long number = 0;
    if (arg == "--help" || arg == "-h") {
      out << kSimulateUsage;
      return 0;
    }
    if (arg == "--resources") {
      options.resourceDir = args[++i];
    } else if (arg == "--level" || arg == "--item") {
      // The bounds are those of a 32-bit int, so the cast below keeps the value.
      if (!ReadWholeNumber(args[++i], -2147483647LL - 1, 2147483647LL, number)) {
        return Usage(err, arg + " needs a whole number, not " + Quoted(args[i]));
      }
      (arg == "--level" ? options.level : itemId) = static_cast<int>(number);
      if (arg == "--level") levelGiven = true;
      // 0 is refused because FormatItemOdds takes an itemId of 0 to mean all items.
      if (arg == "--item" && number == 0) return Usage(err, "--item needs an item id, not 0");
    } else if (arg == "--draws") {
      if (!ReadWholeNumber(args[++i], 1, kMostDraws, number)) {
        return Usage(err, "--draws needs a whole number from 1 to " + std::to_string(kMostDraws) +
                              ", not " + Quoted(args[i]));
      }
      options.draws = number;
    } else if (arg == "--seed") {
      if (!ReadWholeNumber(args[++i], 0, 4294967295LL, number)) {
        return Usage(err, "--seed needs a whole number from 0 to 4294967295, not " +
                              Quoted(args[i]));
      }
      options.seed = static_cast<std::uint32_t>(number);
    } else if (arg == "--svg") {
      svgPath = args[++i];
    } else if (arg == "--ticket") {
      options.ticket = true;
    } else if (arg == "--one-list") {
      oneList = true;
    } else {
      return Usage(err, "unknown argument " + arg);
    }
  }
  if (!levelGiven) return Usage(err, "--level is missing");
  // --item filters FormatItemOdds, which the one-list view never calls.
  if (oneList && itemId != 0) return Usage(err, "--item belongs to the per-item view, not --one-list");
  if (options.resourceDir.empty()) {
    return Usage(err, "no resource directory found; name one with --resources");
  }

  // The progress callback only feeds the bar, which draws nothing unless stderr is a terminal.
  ProgressBar bar(isatty(STDERR_FILENO) != 0);
  const SimulationProgress progress = [&](long long done, long long total) {
    bar.Update(done, total);
  };
  std::string error;
  std::string report;
  std::string svg;
  bool simulated = false;
  if (oneList) {
    LotterySimulation result;
    simulated = SimulateLottery(options, result, error, progress);
    if (simulated) {
      report = FormatSimulation(result);
      svg = SimulationSvg(result);
    }
  } else {
    LotteryItemOdds result;
    simulated = SimulateItemOdds(options, result, error, progress);
    if (simulated) {
      report = FormatItemOdds(result, itemId);
      svg = ItemOddsSvg(result);
    }
  }
  // Wiping a shown bar first keeps its line from mixing with the error or the report.
  bar.Finish();
  if (!simulated) {
    err << "activity-host simulate-lottery: " << error << "\n";
    return kFileError;
  }
  out << report;
  // The report is already printed when the chart write fails; the run still answers 1.
  if (!svgPath.empty() && !WriteSvg(svgPath, svg, err)) return kFileError;
  return 0;
}
