// activity_bench: runs the benchmarks with Google Benchmark's usual output
// and flags, then prints one comparison table (case, ours, peer, ratio).
//
//   activity_bench [--table_out=FILE] [--instructions_in=FILE] [--benchmark_...]
//
// The table goes to FILE when given, else to standard output after the
// benchmark lines. --instructions_in names a file of instruction counts
// (lines "benchmark-name instructions-per-iteration", as scripts/bench
// --instructions writes them from callgrind); the table then shows them and
// their ratios beside the times.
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

// Selects what the ours and peer cells show: kTime prints CPU time per iteration, and kThroughput
// prints the bytes_per_second counter as MB/s. The ratio column is computed from the CPU times in
// either case.
enum class Metric { kTime, kThroughput };

// One row of the table: our benchmark and the one it is measured against
// (null when there is no peer to compare with).
struct Comparison {
  // Text of the first column; it is also the prefix of the row's line in the heartbeat-share
  // section.
  const char* label;
  // The key into the collected results: the function name, plus "/" and the arguments when the
  // benchmark has any, as in "BM_HeartBeatRound_OnlinePrize/10000".
  const char* ours;
  // Null makes the peer cell, the ratio and the instruction ratio "-", and the heartbeat-share
  // line is left out.
  const char* peer;
  Metric metric;
  // Heartbeats in one operation: for the heartbeat rows, whose peer is the
  // kernel-read floor, the table adds the library's share of one beat,
  // (ours - floor) / beats. 0 for the other rows.
  int beats = 0;
  // For the beats timed alone: the table also gives ours / beats, the whole
  // beat, which bounds the share from above.
  bool wholeBeat = false;
};

// Rows appear in this order. A row is dropped only when neither of its benchmarks ran, for example
// under --benchmark_filter. Several rows share one ours benchmark, so its cell repeats against
// each peer.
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
     "BM_HeartBeatRound_KernelReadsFloor/10000", Metric::kTime, 10'000},
    {"heartbeat round, 100 players / floor: kernel reads", "BM_HeartBeatRound_OnlinePrize/100",
     "BM_HeartBeatRound_KernelReadsFloor/100", Metric::kTime, 100},
    {"heartbeat round, 10,000 players, TZ set / floor", "BM_HeartBeatRound_OnlinePrize_TzSet/10000",
     "BM_HeartBeatRound_KernelReadsFloor_TzSet/10000", Metric::kTime, 10'000},
    {"heartbeat round, 100 players, TZ set / floor", "BM_HeartBeatRound_OnlinePrize_TzSet/100",
     "BM_HeartBeatRound_KernelReadsFloor_TzSet/100", Metric::kTime, 100},
    {"heartbeat alone, 10,000 players / its reads alone", "BM_HeartBeatAlone_OnlinePrize/10000",
     "BM_HeartBeatAlone_KernelReads/10000", Metric::kTime, 10'000, true},
    {"heartbeat alone, 100 players / its reads alone", "BM_HeartBeatAlone_OnlinePrize/100",
     "BM_HeartBeatAlone_KernelReads/100", Metric::kTime, 100, true},
    {"heartbeat alone, 10,000 players, TZ set / reads", "BM_HeartBeatAlone_OnlinePrize_TzSet/10000",
     "BM_HeartBeatAlone_KernelReads_TzSet/10000", Metric::kTime, 10'000, true},
    {"heartbeat alone, 100 players, TZ set / reads", "BM_HeartBeatAlone_OnlinePrize_TzSet/100",
     "BM_HeartBeatAlone_KernelReads_TzSet/100", Metric::kTime, 100, true},
    {"lottery ticket draw + take (100,000)", "BM_Lottery_DrawAndTake", nullptr, Metric::kTime},
    {"achievement check, 50 activities", "BM_AchievementCheck_FiftyActivities", nullptr,
     Metric::kTime},
};

// What the table needs of one benchmark's result.
struct Result {
  // Only Keep sets this. A default Result therefore stands for a benchmark that did not run, and
  // Cell prints it as "not run".
  bool found = false;
  bool failed = false;
  std::string error;
  double nanoseconds = 0.0;     // CPU time per iteration
  double bytesPerSecond = 0.0;  // 0 when not reported
  double allocations = -1.0;    // per iteration; negative when not counted
  // Once a median has been kept, plain runs of the same name no longer replace it.
  bool fromMedian = false;
};

// Converts a figure reported in unit to nanoseconds. For example, 12.5 in kMicrosecond becomes
// 12,500 ns. The last return covers values outside the four enumerators.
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
  // display is not owned or deleted here, so it must outlive this reporter.
  explicit CollectingReporter(benchmark::BenchmarkReporter* display) : display_(display) {}

  // Hands back the display reporter's answer unchanged, so that reporter alone decides the
  // outcome.
  bool ReportContext(const Context& context) override { return display_->ReportContext(context); }
  // Every run in the batch is recorded, then the whole batch is forwarded, so the usual output is
  // unchanged.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) Keep(run);
    display_->ReportRuns(runs);
  }
  void Finalize() override { display_->Finalize(); }

  // Keyed like Comparison::ours, which lets FormatTable look rows up by those names.
  const std::map<std::string, Result>& Results() const { return results_; }

 private:
  // With --benchmark_repetitions=3 the batch holds three iteration runs, then the mean, median and
  // stddev aggregates. Each iteration run overwrites the last one, the median then replaces it for
  // good, and the mean and stddev are dropped. Without repetitions the single run is what stays.
  void Keep(const Run& run) {
    const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
    if (run.run_type == Run::RT_Aggregate && !median) return;
    std::string name = run.run_name.function_name;
    // Only the function name and the arguments are joined. A fixed iteration count, as
    // BM_Lottery_DrawAndTake has, is not part of the key, so the key matches kComparisons.
    if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
    // operator[] creates the entry on first sight with fromMedian false.
    Result& result = results_[name];
    if (result.fromMedian && !median) return;
    // The reset keeps a counter from an earlier run from surviving when the new run lacks it.
    result = Result();
    result.found = true;
    result.fromMedian = median;
    result.failed = run.error_occurred;
    result.error = run.error_message;
    // CPU time per iteration in the run's own unit: for example, 3.2 in kMicrosecond becomes 3,200
    // ns.
    result.nanoseconds = run.GetAdjustedCPUTime() * NanosecondsPerUnit(run.time_unit);
    const auto bytes = run.counters.find("bytes_per_second");
    if (bytes != run.counters.end()) result.bytesPerSecond = bytes->second.value;
    // When the counter is absent, allocations stays at -1 and Cell leaves out the allocs part.
    const auto allocations = run.counters.find("allocs");
    if (allocations != run.counters.end()) result.allocations = allocations->second.value;
  }

  benchmark::BenchmarkReporter* display_;
  std::map<std::string, Result> results_;
};

// Writes into a 64-byte buffer, and snprintf truncates anything longer. format must consume
// exactly one double.
std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof(text), format, value);
  return text;
}

// Switches units at each factor of 1,000 above 10,000. For example, 25,300 ns prints as "25.3 us"
// and 12,345,678 ns as "12.3 ms"; from 1e10 ns the figure is seconds with two decimals.
std::string FormatTime(double nanoseconds) {
  if (nanoseconds < 1e4) return Format("%.1f ns", nanoseconds);
  if (nanoseconds < 1e7) return Format("%.1f us", nanoseconds / 1e3);
  if (nanoseconds < 1e10) return Format("%.1f ms", nanoseconds / 1e6);
  return Format("%.2f s", nanoseconds / 1e9);
}

// Whole numbers below 1,000 print with no decimals: 7 gives "7", but 7.5 gives "7.5". Larger
// counts are scaled: 12,500 gives "12.5k" and 2,340,000 gives "2.34M".
std::string FormatCount(double count) {
  if (count < 1e3) return Format(count == static_cast<long long>(count) ? "%.0f" : "%.1f", count);
  if (count < 1e6) return Format("%.1fk", count / 1e3);
  return Format("%.2fM", count / 1e6);
}

// The cases are checked in order: no peer ("-"), not run, failed with its message, and otherwise
// the figure with an optional allocs part, as in "1.2 us, 3 allocs".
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
  // A ratio is printed only when both benchmarks ran without error.
  if (peer == nullptr || !ours.found || !peer->found || ours.failed || peer->failed) return "-";
  // Guards against division by zero.
  if (ours.nanoseconds <= 0.0) return "-";
  // For example, a peer at 250 ns against ours at 100 ns gives "2.50".
  return Format("%.2f", peer->nanoseconds / ours.nanoseconds);
}

// Left-aligns text to width with spaces and never shortens longer text.
std::string Pad(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// Instructions per iteration by benchmark name, from --instructions_in.
using InstructionCounts = std::map<std::string, double>;

// Returns null for a null name (no peer) or for a name missing from the file. The pointer refers
// into counts and stays valid while counts lives.
const double* FindCount(const InstructionCounts& counts, const char* name) {
  if (name == nullptr) return nullptr;
  const auto found = counts.find(name);
  return found == counts.end() ? nullptr : &found->second;
}

std::string CountCell(const double* count, bool hasPeer) {
  // "not counted" marks a benchmark that exists but is missing from the file. "-" marks a row
  // without a peer; the ours column always passes true.
  if (count == nullptr) return hasPeer ? "not counted" : "-";
  return FormatCount(*count);
}

// peer instructions / ours, as the time ratio.
std::string CountRatio(const double* ours, const double* peer) {
  // The zero guard avoids dividing by zero.
  if (ours == nullptr || peer == nullptr || *ours <= 0.0) return "-";
  return Format("%.2f", *peer / *ours);
}

// The library's share of one heartbeat: (ours - floor) / beats.
std::string BeatShare(const Comparison& comparison, const Result& ours, const Result& floor,
                      const InstructionCounts& counts) {
  // An empty string adds nothing to the heartbeat section.
  if (!ours.found || !floor.found || ours.failed || floor.failed) return std::string();
  // For example, ours at 5,000,000 ns, the floor at 3,000,000 ns and 10,000 beats give 200 ns per
  // beat, printed as "0.200 us".
  std::string line = std::string(comparison.label) + ": " +
                     Format("%.3f us", (ours.nanoseconds - floor.nanoseconds) /
                                           comparison.beats / 1e3);
  const double* oursCount = FindCount(counts, comparison.ours);
  const double* floorCount = FindCount(counts, comparison.peer);
  if (oursCount != nullptr && floorCount != nullptr) {
    line += Format(", %.0f instructions", (*oursCount - *floorCount) / comparison.beats);
  }
  // In these rows the peer is the reads alone, so ours / beats is added: 1,500,000 ns over 10,000
  // beats prints as "0.150 us".
  if (comparison.wholeBeat) {
    line += Format("; the whole beat %.3f us", ours.nanoseconds / comparison.beats / 1e3);
    if (oursCount != nullptr) line += Format(", %.0f instructions", *oursCount / comparison.beats);
  }
  return line + "\n";
}

std::string FormatTable(const std::map<std::string, Result>& results,
                        const InstructionCounts& counts) {
  // find returns this for names absent from results, so Cell prints "not run". It lives for the
  // whole function, so the returned pointers stay valid.
  const Result missing;
  const auto find = [&](const char* name) -> const Result* {
    if (name == nullptr) return nullptr;
    const auto found = results.find(name);
    return found == results.end() ? &missing : &found->second;
  };
  // The three instruction columns appear only when the file supplied at least one count.
  const bool withCounts = !counts.empty();
  // Four base columns plus three instruction columns, the most any row can have.
  constexpr std::size_t kColumns = 7;
  using Row = std::vector<std::string>;
  std::vector<Row> rows;
  rows.push_back({"case", "ours", "peer", "ratio"});
  if (withCounts) {
    rows[0].insert(rows[0].end(), {"ours instr", "peer instr", "instr ratio"});
  }
  std::string beatShares;
  for (const Comparison& comparison : kComparisons) {
    const Result* ours = find(comparison.ours);
    const Result* peer = find(comparison.peer);
    if (!ours->found && (peer == nullptr || !peer->found)) continue;  // filtered out
    Row row = {comparison.label, Cell(ours, comparison.metric), Cell(peer, comparison.metric),
               Ratio(*ours, peer)};
    if (withCounts) {
      const double* oursCount = FindCount(counts, comparison.ours);
      const double* peerCount = FindCount(counts, comparison.peer);
      row.insert(row.end(), {CountCell(oursCount, true),
                             CountCell(peerCount, comparison.peer != nullptr),
                             CountRatio(oursCount, peerCount)});
    }
    rows.push_back(row);
    // Only heartbeat rows with a peer add a line, and BeatShare treats that peer as the floor.
    if (comparison.beats > 0 && peer != nullptr) {
      beatShares += BeatShare(comparison, *ours, *peer, counts);
    }
  }
  // Each column's width is its widest cell, header included.
  std::size_t widths[kColumns] = {};
  for (const Row& row : rows) {
    for (std::size_t column = 0; column < row.size(); ++column) {
      widths[column] = std::max(widths[column], row[column].size());
    }
  }
  std::string table;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    for (std::size_t column = 0; column < row.size(); ++column) {
      if (column > 0) table += " | ";
      // The last column is not padded, so lines carry no trailing spaces.
      table += column + 1 < row.size() ? Pad(row[column], widths[column]) : row[column];
    }
    table += "\n";
    if (i == 0) {
      for (std::size_t column = 0; column < row.size(); ++column) {
        if (column > 0) table += "-+-";
        // Under the header, the last column gets a fixed six dashes instead of its width.
        table += std::string(column + 1 < row.size() ? widths[column] : 6, '-');
      }
      table += "\n";
    }
  }
  if (!beatShares.empty()) {
    table += "\nThe library's share of one heartbeat, (ours - floor) / players:\n" + beatShares;
  }
  table +=
      "\nTimes are CPU time per operation of the benchmark thread (the machine is shared);\n"
      "allocs are operator new calls per operation.\n"
      "ratio = peer time / our time (for MB/s: our throughput / the peer's); above 1 ours is "
      "faster.\n";
  if (withCounts) {
    table +=
        "instr: instructions per operation under callgrind (the timed part only);\n"
        "instr ratio = peer instructions / ours.\n";
  }
  return table;
}

// Reads "name count" lines; false when the file cannot be read.
bool ReadInstructionCounts(const std::string& path, InstructionCounts& counts) {
  std::ifstream file(path);
  if (!file) return false;
  std::string name;
  double count = 0.0;
  // Reads whitespace-separated name and count pairs until one fails to parse or the file ends. A
  // repeated name keeps its last count.
  while (file >> name >> count) {
    // A case with a fixed iteration count is listed as "name/iterations:N";
    // its results here go by the name alone.
    const std::size_t fixed = name.find("/iterations:");
    // For example, "BM_Lottery_DrawAndTake/iterations:100000" becomes "BM_Lottery_DrawAndTake".
    if (fixed != std::string::npos) name.erase(fixed);
    counts[name] = count;
  }
  // True only when reading stopped at the end of the file. A count that is not a number stops
  // reading early, returns false and makes main exit with 1. An empty file yields no counts, so no
  // instruction columns.
  return file.eof();
}

}  // namespace

int main(int argc, char** argv) {
  std::string tableOut;
  std::string instructionsIn;
  constexpr const char* kTableOutFlag = "--table_out=";
  constexpr const char* kInstructionsInFlag = "--instructions_in=";
  int kept = 0;
  // The two flags of this program are taken out of argv in place before Initialize, which would
  // otherwise report them as unrecognized. i > 0 keeps argv[0] in place.
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && std::strncmp(argv[i], kTableOutFlag, std::strlen(kTableOutFlag)) == 0) {
      tableOut = argv[i] + std::strlen(kTableOutFlag);
    } else if (i > 0 &&
               std::strncmp(argv[i], kInstructionsInFlag, std::strlen(kInstructionsInFlag)) == 0) {
      instructionsIn = argv[i] + std::strlen(kInstructionsInFlag);
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  benchmark::Initialize(&argc, argv);
  // Any argument still left is neither this program's flag nor Google Benchmark's, and ends the
  // run with 1.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  InstructionCounts counts;
  // The file is read before the benchmarks run, so a bad path fails fast.
  if (!instructionsIn.empty() && !ReadInstructionCounts(instructionsIn, counts)) {
    std::cerr << "activity_bench: cannot read " << instructionsIn << "\n";
    return 1;
  }

  // The display reporter is the one the --benchmark_format flag selects.
  CollectingReporter reporter(benchmark::CreateDefaultDisplayReporter());
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const std::string table = FormatTable(reporter.Results(), counts);
  if (tableOut.empty()) {
    // The leading blank line separates the table from the benchmark lines.
    std::cout << "\n" << table;
    return 0;
  }
  // Binary mode writes the "\n" line ends unchanged.
  std::ofstream file(tableOut, std::ios::binary);
  file << table;
  // The check comes after the write, so it catches both a failed open and a failed write.
  if (!file) {
    std::cerr << "activity_bench: cannot write " << tableOut << "\n";
    return 1;
  }
  return 0;
}
