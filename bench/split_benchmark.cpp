// Cutting an online-prize parameter string: SplitString into CVarLists
// against absl::StrSplit with SkipEmpty into vectors of views.
#include <absl/strings/str_split.h>
#include <absl/strings/string_view.h>
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Utility/Text.h"
#include "Utility/VarList.h"
#include "bench/AllocationCounter.h"

namespace {

// Separators as the modules name them.
constexpr const char* kEntrySeparator = "#";
constexpr const char* kPartSeparator = "|";
constexpr const char* kPairSeparator = ",";

// Three prizes: after 10, 30 and 60 minutes online.
const std::string onlinePrizeParameters =
    "ActiveTime,10|5001#ActiveTime,30|5002#ActiveTime,60|5003";

// The whole cut the online-prize module makes: entries at "#", each entry
// into its condition and prize parts at "|", the condition at ",".
void BM_PrizeParameters_SplitString(benchmark::State& state) {
  CountedLoop loop(state);
  for (auto _ : state) {
    CVarList entries;
    SplitString(entries, onlinePrizeParameters, kEntrySeparator, 0);
    for (std::size_t i = 0; i < entries.GetCount(); ++i) {
      CVarList parts;
      SplitString(parts, entries.GetString(i), kPartSeparator, 0);
      CVarList condition;
      SplitString(condition, parts.GetString(0), kPairSeparator, 0);
      benchmark::DoNotOptimize(condition.GetString(1));
      benchmark::DoNotOptimize(parts.GetString(1));
    }
  }
}

void BM_PrizeParameters_AbslStrSplit(benchmark::State& state) {
  CountedLoop loop(state);
  for (auto _ : state) {
    const std::vector<absl::string_view> entries =
        absl::StrSplit(onlinePrizeParameters, '#', absl::SkipEmpty());
    for (const absl::string_view entry : entries) {
      const std::vector<absl::string_view> parts = absl::StrSplit(entry, '|', absl::SkipEmpty());
      const std::vector<absl::string_view> condition =
          absl::StrSplit(parts.empty() ? absl::string_view() : parts[0], ',', absl::SkipEmpty());
      benchmark::DoNotOptimize(condition.data());
      benchmark::DoNotOptimize(parts.data());
    }
  }
}

// One cut of the parameter string at "#": the three entries fit the list's
// pool.
void BM_PrizeEntries_SplitString(benchmark::State& state) {
  CountedLoop loop(state);
  for (auto _ : state) {
    CVarList entries;
    SplitString(entries, onlinePrizeParameters, kEntrySeparator, 0);
    benchmark::DoNotOptimize(entries);
  }
}

void BM_PrizeEntries_AbslStrSplit(benchmark::State& state) {
  CountedLoop loop(state);
  for (auto _ : state) {
    const std::vector<absl::string_view> entries =
        absl::StrSplit(onlinePrizeParameters, '#', absl::SkipEmpty());
    benchmark::DoNotOptimize(entries.data());
  }
}

}  // namespace

BENCHMARK(BM_PrizeParameters_SplitString);
BENCHMARK(BM_PrizeParameters_AbslStrSplit);
BENCHMARK(BM_PrizeEntries_SplitString);
BENCHMARK(BM_PrizeEntries_AbslStrSplit);
