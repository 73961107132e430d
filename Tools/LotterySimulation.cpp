#include "Tools/LotterySimulation.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <ostream>
#include <set>
#include <utility>

#include "Host/EffectLog.h"
#include "Host/HostKernel.h"
#include "Tools/NumberReading.h"
#include "Interface/IVarList.h"
#include "Utility/KernelWrapper.h"
#include "Utility/Random.h"
#include "Utility/Text.h"

namespace {

constexpr int kUsageError = 2;
constexpr int kFileError = 1;

// One outcome pair of the draw: r for the grade, then r for the row.
constexpr double kOutcomePairs = static_cast<double>(kRandomOutcomes) * kRandomOutcomes;
// Rows beyond this are more than any prize list holds; the row counts of
// such a list are not worked out.
constexpr int kMostCountedRows = 1 << 20;
// Prize lists asked for more rows than this are not built.
constexpr long long kMostSimulatedRows = 1 << 20;

constexpr const char* kPlayerClass = "player";
constexpr const char* kLevelProperty = "Level";
constexpr const char* kPlayerName = "player";

// How often the draw loop reports progress, and when a terminal sees a bar.
constexpr long long kProgressEvery = 1 << 14;
constexpr std::chrono::seconds kProgressDelay{1};
constexpr int kProgressWidth = 40;

// The largest number of draws the command accepts.
constexpr long long kMostDraws = 4'000'000'000LL;

}  // namespace

std::map<int, int> CountGradeOutcomes(const DrawWeights& weights) {
  std::map<int, int> counts;
  for (int r = 0; r < kRandomOutcomes; ++r) {
    SetRandomSeedForTesting(RandomStateBefore(r));
    ++counts[DrawGrade(weights)];
  }
  return counts;
}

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

double LotteryOutcome::Expected() const {
  return static_cast<double>(exactOutcomes) / kOutcomePairs;
}

namespace {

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
  std::map<int, std::vector<int>> prizesOfGrade;  // in row order
  for (const auto& [prize, grade] : prizeList) prizesOfGrade[grade].push_back(prize);
  std::set<int> grades;
  for (const auto& entry : gradeOutcomes) grades.insert(entry.first);
  for (const auto& entry : prizesOfGrade) grades.insert(entry.first);

  std::vector<LotteryOutcome> outcomes;
  for (int grade : grades) {
    const auto drawn = gradeOutcomes.find(grade);
    const std::uint64_t gradeCount = drawn == gradeOutcomes.end() ? 0 : drawn->second;
    const std::vector<int>& prizes = prizesOfGrade[grade];
    if (prizes.empty()) {
      LotteryOutcome nothing;
      nothing.grade = grade;
      nothing.exactOutcomes = gradeCount * kRandomOutcomes;
      outcomes.push_back(nothing);
      continue;
    }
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

bool SimulateLottery(const LotterySimulationOptions& options, LotterySimulation& result,
                     std::string& error, const SimulationProgress& progress) {
  result = LotterySimulation{};
  result.options = options;
  if (options.draws < 1) {
    error = "the number of draws must be at least 1";
    return false;
  }
  EffectLog log;
  HostKernel kernel(log);
  kernel.SetResourcePath(options.resourceDir);
  LotteryConfig config;
  if (!LoadLotteryTable(&kernel, config.lotteryTable)) {
    error = "cannot read " + ResourceDisplayPath(options.resourceDir, kLotteryTableFile);
    return false;
  }
  if (!LoadLotteryRak(&kernel, config)) {
    error = "cannot read " + ResourceDisplayPath(options.resourceDir, kLotteryRakFile);
    return false;
  }
  result.weights = options.ticket ? config.secondDrawWeights : config.firstDrawWeights;
  const auto level = config.lotteryTable.find(options.level);
  result.levelFound = level != config.lotteryTable.end();
  if (result.levelFound) {
    // The list build draws once for every row asked for, even past the
    // record's size; a row count far beyond any record is a slip that lint
    // reports, not something to wait for.
    long long rows = 0;
    for (const auto& [grade, entry] : level->second) {
      if (entry.candidateCount > 0 && entry.rowCount > 0) rows += entry.rowCount;
    }
    if (rows > kMostSimulatedRows) {
      error = "level " + IntToString(options.level) + " asks for " + std::to_string(rows) +
              " prize list rows; run activity-host lint";
      return false;
    }
  }

  // The player as a host makes it: the host's "Level" and the lottery's
  // class file, whose record size bounds the prize list.
  ObjectStore& objects = kernel.Objects();
  const int classIndex = objects.AddClass(kPlayerClass);
  objects.DeclareProperty(classIndex, kLevelProperty, VarTypeInt, true);
  OnCreateClassFromXml(&kernel, classIndex, kLotteryPlayerClassFile);
  if (const ClassDecl* decl = objects.GetClass(classIndex)) {
    const auto record = decl->records.find(kPrizeListRecord);
    if (record != decl->records.end()) result.prizeListCapacity = record->second.maxRows;
  }
  const ObjectId player = objects.Create(classIndex, kPlayerObject, kPlayerName, ObjectId());
  kernel.WriteProperty(player, kLevelProperty, HostValue::Int(options.level));
  kernel.AddData(player, kDrawnGradeData, VarTypeInt);

  // The list once to learn its rows, the exact outcomes (which move the
  // generator), then the same list again from the same state and the draws.
  SetRandomSeedForTesting(options.seed);
  RebuildPrizeList(&kernel, player, config.lotteryTable);
  result.prizeList = ReadPrizeList(kernel, player);
  result.gradeOutcomes = CountGradeOutcomes(result.weights);
  result.outcomes = ExactOutcomes(result.gradeOutcomes, result.prizeList);

  SetRandomSeedForTesting(options.seed);
  RebuildPrizeList(&kernel, player, config.lotteryTable);
  std::map<std::pair<int, int>, long long> observed;
  for (long long draw = 0; draw < options.draws; ++draw) {
    const int prize = DrawPrize(&kernel, player, result.weights);
    ++observed[{kernel.QueryDataInt(player, kDrawnGradeData), prize}];
    if (progress && (draw + 1) % kProgressEvery == 0) progress(draw + 1, options.draws);
  }
  if (progress) progress(options.draws, options.draws);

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
    result.outcomes.push_back(outcome);
  }
  return true;
}

std::string ResourceDisplayPath(const std::string& resourceDir, const char* relativePath) {
  std::string path = resourceDir;
  if (!path.empty() && path.back() != '/') path += '/';
  for (const char* p = relativePath; *p != '\0'; ++p) path.push_back(*p == '\\' ? '/' : *p);
  return path;
}

namespace {

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string PadRight(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string PrizeLabel(const LotteryOutcome& outcome) {
  return outcome.rows == 0 && outcome.prizeId == 0 ? "nothing" : IntToString(outcome.prizeId);
}

}  // namespace

std::string FormatSimulation(const LotterySimulation& result) {
  const LotterySimulationOptions& options = result.options;
  std::string text;
  text += "level " + IntToString(options.level) + ", " +
          (options.ticket ? "ticket draw [Lottery_Second]" : "free draw [Lottery_First]") + ", " +
          std::to_string(options.draws) + " draws, generator state " +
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
    const double observed = static_cast<double>(outcome.observed) / options.draws;
    text += PadRight(IntToString(outcome.grade), 7) + PadRight(PrizeLabel(outcome), 10) +
            PadRight(IntToString(outcome.rows), 6) + PadRight(Fixed(outcome.Expected(), 8), 12) +
            PadRight(Fixed(observed, 8), 12) + std::to_string(outcome.observed) + "\n";
  }
  return text;
}

std::string SimulationSvg(const LotterySimulation& result) {
  constexpr int kBarWidth = 14;
  constexpr int kGroupGap = 16;
  constexpr int kLeft = 60;
  constexpr int kTop = 40;
  constexpr int kPlotHeight = 300;
  constexpr int kBottom = 70;
  const int groups = static_cast<int>(result.outcomes.size());
  constexpr int kNarrowest = 640;  // room for the title
  const int width = std::max(kNarrowest, kLeft + groups * (2 * kBarWidth + kGroupGap) + 40);
  const int height = kTop + kPlotHeight + kBottom;

  double top = 0.0;
  for (const LotteryOutcome& outcome : result.outcomes) {
    top = std::max(top, outcome.Expected());
    top = std::max(top, static_cast<double>(outcome.observed) / result.options.draws);
  }
  if (top <= 0.0) top = 1.0;
  top *= 1.1;
  auto barHeight = [&](double value) { return value / top * kPlotHeight; };

  std::string svg;
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) +
         "\" height=\"" + std::to_string(height) +
         "\" font-family=\"sans-serif\" font-size=\"11\">\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  svg += "<text x=\"" + std::to_string(kLeft) + "\" y=\"20\" font-size=\"13\">Lottery level " +
         IntToString(result.options.level) + ", " +
         (result.options.ticket ? "ticket draw" : "free draw") + ", " +
         std::to_string(result.options.draws) +
         " draws: expected (blue) and observed (orange)"
         "</text>\n";
  // The axis with five marks.
  for (int mark = 0; mark <= 4; ++mark) {
    const double value = top * mark / 4;
    const double y = kTop + kPlotHeight - barHeight(value);
    svg += "<line x1=\"" + std::to_string(kLeft) + "\" x2=\"" + std::to_string(width - 20) +
           "\" y1=\"" + Fixed(y, 1) + "\" y2=\"" + Fixed(y, 1) + "\" stroke=\"#ddd\"/>\n";
    svg += "<text x=\"" + std::to_string(kLeft - 6) + "\" y=\"" + Fixed(y + 4, 1) +
           "\" text-anchor=\"end\">" + Fixed(value, 3) + "</text>\n";
  }
  int x = kLeft + kGroupGap / 2;
  for (const LotteryOutcome& outcome : result.outcomes) {
    const double expected = outcome.Expected();
    const double observed = static_cast<double>(outcome.observed) / result.options.draws;
    const double bottom = kTop + kPlotHeight;
    svg += "<rect x=\"" + std::to_string(x) + "\" y=\"" + Fixed(bottom - barHeight(expected), 1) +
           "\" width=\"" + std::to_string(kBarWidth) + "\" height=\"" +
           Fixed(barHeight(expected), 1) + "\" fill=\"#4878d0\"><title>expected " +
           Fixed(expected, 8) + "</title></rect>\n";
    svg += "<rect x=\"" + std::to_string(x + kBarWidth) + "\" y=\"" +
           Fixed(bottom - barHeight(observed), 1) + "\" width=\"" + std::to_string(kBarWidth) +
           "\" height=\"" + Fixed(barHeight(observed), 1) + "\" fill=\"#ee854a\"><title>observed " +
           Fixed(observed, 8) + "</title></rect>\n";
    const int labelX = x + kBarWidth;
    svg += "<text x=\"" + std::to_string(labelX) + "\" y=\"" +
           std::to_string(kTop + kPlotHeight + 14) + "\" text-anchor=\"middle\">g" +
           IntToString(outcome.grade) + "</text>\n";
    svg += "<text x=\"" + std::to_string(labelX) + "\" y=\"" +
           std::to_string(kTop + kPlotHeight + 28) +
           "\" text-anchor=\"end\" transform=\"rotate(-45 " + std::to_string(labelX) + " " +
           std::to_string(kTop + kPlotHeight + 28) + ")\">" + PrizeLabel(outcome) + "</text>\n";
    x += 2 * kBarWidth + kGroupGap;
  }
  svg += "</svg>\n";
  return svg;
}

namespace {

int Usage(std::ostream& err, const std::string& problem) {
  if (!problem.empty()) err << "activity-host simulate-lottery: " << problem << "\n";
  err << "usage: activity-host simulate-lottery [--resources DIR] --level N --draws K [--ticket]\n"
         "                                      [--svg FILE] [--seed S]\n";
  return kUsageError;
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
    if (magnitude > high + 1 && magnitude > -low + 1) return false;
  }
  value = text[0] == '-' ? -magnitude : magnitude;
  return value >= low && value <= high;
}

// A bar on the terminal for a run that takes more than a second.
class ProgressBar {
 public:
  explicit ProgressBar(bool terminal)
      : terminal_(terminal), start_(std::chrono::steady_clock::now()) {}

  void Update(long long done, long long total) {
    if (!terminal_) return;
    if (!shown_ && std::chrono::steady_clock::now() - start_ < kProgressDelay) return;
    shown_ = true;
    const int filled = static_cast<int>(static_cast<double>(done) / total * kProgressWidth);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kProgressWidth - filled), ' ');
    std::cerr << "\r[" << bar << "] " << static_cast<int>(100.0 * done / total) << "%"
              << std::flush;
  }

  void Finish() {
    if (shown_) std::cerr << "\r" << std::string(kProgressWidth + 8, ' ') << "\r" << std::flush;
  }

 private:
  bool terminal_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace

int RunSimulateLotteryCommand(const std::vector<std::string>& args,
                              const std::string& defaultResourceDir, std::ostream& out,
                              std::ostream& err) {
  LotterySimulationOptions options;
  options.resourceDir = defaultResourceDir;
  bool levelGiven = false;
  std::string svgPath;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool takesValue = arg == "--resources" || arg == "--level" || arg == "--draws" ||
                            arg == "--svg" || arg == "--seed";
    if (takesValue && i + 1 >= args.size()) return Usage(err, arg + " needs a value");
    long long number = 0;
    if (arg == "--resources") {
      options.resourceDir = args[++i];
    } else if (arg == "--level") {
      if (!ReadWholeNumber(args[++i], -2147483647LL - 1, 2147483647LL, number)) {
        return Usage(err, "--level needs a whole number, not " + Quoted(args[i]));
      }
      options.level = static_cast<int>(number);
      levelGiven = true;
    } else if (arg == "--draws") {
      if (!ReadWholeNumber(args[++i], 1, kMostDraws, number)) {
        return Usage(err, "--draws needs a whole number from 1 to " + std::to_string(kMostDraws) +
                              ", not " + Quoted(args[i]));
      }
      options.draws = number;
    } else if (arg == "--seed") {
      if (!ReadWholeNumber(args[++i], 0, 4294967295LL, number)) {
        return Usage(err,
                     "--seed needs a generator state from 0 to 4294967295, not " + Quoted(args[i]));
      }
      options.seed = static_cast<std::uint32_t>(number);
    } else if (arg == "--svg") {
      svgPath = args[++i];
    } else if (arg == "--ticket") {
      options.ticket = true;
    } else {
      return Usage(err, "unknown argument " + arg);
    }
  }
  if (!levelGiven) return Usage(err, "--level is missing");
  if (options.draws == 0) return Usage(err, "--draws is missing");
  if (options.resourceDir.empty()) {
    return Usage(err, "no resource directory found; name one with --resources");
  }

  ProgressBar bar(isatty(STDERR_FILENO) != 0);
  LotterySimulation result;
  std::string error;
  const bool simulated = SimulateLottery(
      options, result, error, [&](long long done, long long total) { bar.Update(done, total); });
  bar.Finish();
  if (!simulated) {
    err << "activity-host simulate-lottery: " << error << "\n";
    return kFileError;
  }
  out << FormatSimulation(result);
  if (!svgPath.empty()) {
    std::ofstream svg(svgPath, std::ios::binary | std::ios::trunc);
    svg << SimulationSvg(result);
    svg.close();
    if (!svg) {
      err << "activity-host simulate-lottery: cannot write " << svgPath << "\n";
      return kFileError;
    }
  }
  return 0;
}
