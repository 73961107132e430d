// activity_bench: runs the benchmarks with Google Benchmark's usual output
// and flags, then prints one comparison table (case, ours, peer, ratio).
//
//   activity_bench [--table_out=FILE] [--benchmark_...]
//
// The table goes to FILE when given, else to standard output after the
// benchmark lines.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

enum class Metric { kTime, kThroughput };

// One row of the table: our benchmark and the one it is measured against
// (null when there is no peer to compare with).
struct Comparison {
  const char* label;
  const char* ours;
  const char* peer;
  Metric metric;
};

const Comparison kComparisons[] = {
    {"message, 3 ints + 10-char text / std::vector<variant>", "BM_ShortMessage_CVarList",
     "BM_ShortMessage_StdVector", Metric::kTime},
    {"message, 3 ints + 10-char text / same, reserve(8)", "BM_ShortMessage_CVarList",
     "BM_ShortMessage_StdVectorReserved", Metric::kTime},
    {"message, 3 ints + 10-char text / absl::InlinedVector<,8>", "BM_ShortMessage_CVarList",
     "BM_ShortMessage_AbslInlinedVector", Metric::kTime},
    {"message, 8 elements, 64 text bytes / std::vector<variant>", "BM_FullMessage_CVarList",
     "BM_FullMessage_StdVector", Metric::kTime},
    {"message, 8 elements, 64 text bytes / absl::InlinedVector", "BM_FullMessage_CVarList",
     "BM_FullMessage_AbslInlinedVector", Metric::kTime},
    {"INI 35 MB IniFile::LoadFromFile / inih ini_parse", "BM_LevelTable_IniFile",
     "BM_LevelTable_Inih", Metric::kThroughput},
    {"INI 35 MB IniFile::LoadFromFile / SimpleIni LoadFile", "BM_LevelTable_IniFile",
     "BM_LevelTable_SimpleIni", Metric::kThroughput},
    {"INI 35 MB IniFile::LoadFromFile / floor: read + memchr", "BM_LevelTable_IniFile",
     "BM_LevelTable_ReadAndScanFloor", Metric::kThroughput},
    {"split prize parameters #, | and , / absl::StrSplit", "BM_PrizeParameters_SplitString",
     "BM_PrizeParameters_AbslStrSplit", Metric::kTime},
    {"split prize parameters at # / absl::StrSplit", "BM_PrizeEntries_SplitString",
     "BM_PrizeEntries_AbslStrSplit", Metric::kTime},
    {"class file 200 props, 50 records / floor: TinyXML walk", "BM_ClassFile_OnCreateClassFromXml",
     "BM_ClassFile_TinyXmlFloor", Metric::kTime},
    {"heartbeat round, 10,000 players / floor: kernel reads", "BM_HeartBeatRound_OnlinePrize/10000",
     "BM_HeartBeatRound_KernelReadsFloor/10000", Metric::kTime},
    {"heartbeat round, 100 players / floor: kernel reads", "BM_HeartBeatRound_OnlinePrize/100",
     "BM_HeartBeatRound_KernelReadsFloor/100", Metric::kTime},
    {"heartbeat round, 10,000 players, TZ set / floor", "BM_HeartBeatRound_OnlinePrize_TzSet/10000",
     "BM_HeartBeatRound_KernelReadsFloor_TzSet/10000", Metric::kTime},
    {"heartbeat round, 100 players, TZ set / floor", "BM_HeartBeatRound_OnlinePrize_TzSet/100",
     "BM_HeartBeatRound_KernelReadsFloor_TzSet/100", Metric::kTime},
    {"lottery ticket draw + take (100,000)", "BM_Lottery_DrawAndTake", nullptr, Metric::kTime},
    {"achievement check, 50 activities", "BM_AchievementCheck_FiftyActivities", nullptr,
     Metric::kTime},
};

// What the table needs of one benchmark's result.
struct Result {
  bool found = false;
  bool failed = false;
  std::string error;
  double nanoseconds = 0.0;     // CPU time per iteration
  double bytesPerSecond = 0.0;  // 0 when not reported
  double allocations = -1.0;    // per iteration; negative when not counted
  bool fromMedian = false;
};

double NanosecondsPerUnit(benchmark::TimeUnit unit) {
  switch (unit) {
    case benchmark::kNanosecond:
      return 1.0;
    case benchmark::kMicrosecond:
      return 1e3;
    case benchmark::kMillisecond:
      return 1e6;
    case benchmark::kSecond:
      return 1e9;
  }
  return 1.0;
}

// Forwards everything to the display reporter that the flags select and
// keeps each benchmark's result: the median of repetitions when there are
// several, else the single run.
class CollectingReporter final : public benchmark::BenchmarkReporter {
 public:
  explicit CollectingReporter(benchmark::BenchmarkReporter* display) : display_(display) {}

  bool ReportContext(const Context& context) override { return display_->ReportContext(context); }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) Keep(run);
    display_->ReportRuns(runs);
  }
  void Finalize() override { display_->Finalize(); }

  const std::map<std::string, Result>& Results() const { return results_; }

 private:
  void Keep(const Run& run) {
    const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
    if (run.run_type == Run::RT_Aggregate && !median) return;
    std::string name = run.run_name.function_name;
    if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
    Result& result = results_[name];
    if (result.fromMedian && !median) return;
    result = Result();
    result.found = true;
    result.fromMedian = median;
    result.failed = run.error_occurred;
    result.error = run.error_message;
    result.nanoseconds = run.GetAdjustedCPUTime() * NanosecondsPerUnit(run.time_unit);
    const auto bytes = run.counters.find("bytes_per_second");
    if (bytes != run.counters.end()) result.bytesPerSecond = bytes->second.value;
    const auto allocations = run.counters.find("allocs");
    if (allocations != run.counters.end()) result.allocations = allocations->second.value;
  }

  benchmark::BenchmarkReporter* display_;
  std::map<std::string, Result> results_;
};

std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof(text), format, value);
  return text;
}

std::string FormatTime(double nanoseconds) {
  if (nanoseconds < 1e4) return Format("%.1f ns", nanoseconds);
  if (nanoseconds < 1e7) return Format("%.1f us", nanoseconds / 1e3);
  if (nanoseconds < 1e10) return Format("%.1f ms", nanoseconds / 1e6);
  return Format("%.2f s", nanoseconds / 1e9);
}

std::string FormatCount(double count) {
  if (count < 1e3) return Format(count == static_cast<long long>(count) ? "%.0f" : "%.1f", count);
  if (count < 1e6) return Format("%.1fk", count / 1e3);
  return Format("%.2fM", count / 1e6);
}

std::string Cell(const Result* result, Metric metric) {
  if (result == nullptr) return "-";
  if (!result->found) return "not run";
  if (result->failed) return "error: " + result->error;
  std::string cell = metric == Metric::kThroughput
                         ? Format("%.0f MB/s", result->bytesPerSecond / 1e6)
                         : FormatTime(result->nanoseconds);
  if (result->allocations >= 0) cell += ", " + FormatCount(result->allocations) + " allocs";
  return cell;
}

// peer time / our time: above 1 ours is faster.
std::string Ratio(const Result& ours, const Result* peer) {
  if (peer == nullptr || !ours.found || !peer->found || ours.failed || peer->failed) return "-";
  if (ours.nanoseconds <= 0.0) return "-";
  return Format("%.2f", peer->nanoseconds / ours.nanoseconds);
}

std::string Pad(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string FormatTable(const std::map<std::string, Result>& results) {
  const Result missing;
  const auto find = [&](const char* name) -> const Result* {
    if (name == nullptr) return nullptr;
    const auto found = results.find(name);
    return found == results.end() ? &missing : &found->second;
  };
  struct Row {
    std::string label, ours, peer, ratio;
  };
  std::vector<Row> rows = {{"case", "ours", "peer", "ratio"}};
  for (const Comparison& comparison : kComparisons) {
    const Result* ours = find(comparison.ours);
    const Result* peer = find(comparison.peer);
    if (!ours->found && (peer == nullptr || !peer->found)) continue;  // filtered out
    rows.push_back({comparison.label, Cell(ours, comparison.metric), Cell(peer, comparison.metric),
                    Ratio(*ours, peer)});
  }
  std::size_t widths[3] = {0, 0, 0};
  for (const Row& row : rows) {
    widths[0] = std::max(widths[0], row.label.size());
    widths[1] = std::max(widths[1], row.ours.size());
    widths[2] = std::max(widths[2], row.peer.size());
  }
  std::string table;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    table += Pad(row.label, widths[0]) + " | " + Pad(row.ours, widths[1]) + " | " +
             Pad(row.peer, widths[2]) + " | " + row.ratio + "\n";
    if (i == 0) {
      table += std::string(widths[0], '-') + "-+-" + std::string(widths[1], '-') + "-+-" +
               std::string(widths[2], '-') + "-+------\n";
    }
  }
  table +=
      "\nTimes are CPU time per operation of the benchmark thread (the machine is shared);\n"
      "allocs are operator new calls per operation.\n"
      "ratio = peer time / our time (for MB/s: our throughput / the peer's); above 1 ours is "
      "faster.\n";
  return table;
}

}  // namespace

int main(int argc, char** argv) {
  std::string tableOut;
  constexpr const char* kTableOutFlag = "--table_out=";
  int kept = 0;
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && std::strncmp(argv[i], kTableOutFlag, std::strlen(kTableOutFlag)) == 0) {
      tableOut = argv[i] + std::strlen(kTableOutFlag);
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  CollectingReporter reporter(benchmark::CreateDefaultDisplayReporter());
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const std::string table = FormatTable(reporter.Results());
  if (tableOut.empty()) {
    std::cout << "\n" << table;
    return 0;
  }
  std::ofstream file(tableOut, std::ios::binary);
  file << table;
  if (!file) {
    std::cerr << "activity_bench: cannot write " << tableOut << "\n";
    return 1;
  }
  return 0;
}
