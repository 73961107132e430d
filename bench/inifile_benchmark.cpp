// Loading a large level table: IniFile against inih and SimpleIni, and the
// floor of any loader: reading the file whole and finding its line ends.
#include <SimpleIni.h>
#include <benchmark/benchmark.h>
#include <ini.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "Utility/IniFile.h"
#include "bench/AllocationCounter.h"
#include "bench/BenchData.h"

namespace {

// 200,000 levels of 5 grade items: about 35 MB.
constexpr std::size_t kLevelSections = 200'000;
// With kLevelSections, every check below expects exactly 1,000,000 items (200,000 × 5).
constexpr std::size_t kItemsPerSection = 5;

// Carried through inih's user pointer; CountItem adds one per name=value pair.
struct ItemTally {
  std::size_t items = 0;
};

// Returning 1 tells inih the pair was handled; a 0 would make ini_parse record that line as an
// error.
int CountItem(void* user, const char* /*section*/, const char* /*name*/, const char* /*value*/) {
  ++static_cast<ItemTally*>(user)->items;
  return 1;
}

// The table's path, or "" after reporting why there is none.
const std::string& TablePath(benchmark::State& state, std::size_t* size) {
  // The size it fills in is what ReportThroughput later multiplies by the iteration count.
  const std::string& path = LevelTableFile(kLevelSections, size);
  // SkipWithError only marks the run, so each caller still has to return on an empty path.
  if (path.empty()) state.SkipWithError("cannot write the level table");
  return path;
}

void ReportThroughput(benchmark::State& state, std::size_t size) {
  // Bytes processed = iterations × file size, e.g. 10 iterations of a 35 MB table report 350 MB.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(size));
}

void BM_LevelTable_IniFile(benchmark::State& state) {
  std::size_t size = 0;
  const std::string& path = TablePath(state, &size);
  if (path.empty()) return;
  {
    // Every section and item is stored, or the comparison is void.
    IniFile check(path.c_str());
    // The check runs once before the timed loop, so its load and counting are not measured.
    std::size_t items = 0;
    if (check.LoadFromFile()) {
      for (std::size_t s = 0; s < check.GetSectionCount(); ++s) items += check.GetItemCount(s);
    }
    // A failed LoadFromFile leaves both counts short, so this check also skips the benchmark on a
    // load failure.
    if (check.GetSectionCount() != kLevelSections || items != kLevelSections * kItemsPerSection) {
      state.SkipWithError("IniFile did not store every section and item");
      return;
    }
  }
  {
    CountedLoop loop(state);
    for (auto _ : state) {
      // Each iteration builds and destroys a fresh IniFile, so both are inside the timing.
      IniFile table(path.c_str());
      benchmark::DoNotOptimize(table.LoadFromFile());
      benchmark::DoNotOptimize(table.GetSectionCount());
    }
  }
  ReportThroughput(state, size);
}

void BM_LevelTable_Inih(benchmark::State& state) {
  std::size_t size = 0;
  const std::string& path = TablePath(state, &size);
  if (path.empty()) return;
  {
    ItemTally tally;
    // The return value is not checked: it is nonzero because of the comment lines, so only the
    // tally shows whether every item was seen.
    ini_parse(path.c_str(), CountItem, &tally);
    if (tally.items != kLevelSections * kItemsPerSection) {
      state.SkipWithError("inih did not see every item");
      return;
    }
  }
  {
    CountedLoop loop(state);
    for (auto _ : state) {
      ItemTally tally;
      // inih reports the "//" comment lines as errors and parses on.
      benchmark::DoNotOptimize(ini_parse(path.c_str(), CountItem, &tally));
      benchmark::DoNotOptimize(tally.items);
    }
  }
  ReportThroughput(state, size);
}

void BM_LevelTable_SimpleIni(benchmark::State& state) {
  std::size_t size = 0;
  const std::string& path = TablePath(state, &size);
  if (path.empty()) return;
  {
    CSimpleIniA check;
    CSimpleIniA::TNamesDepend sections;
    // SimpleIni's error codes are negative; on failure sections stays empty and the size check
    // below skips.
    if (check.LoadFile(path.c_str()) >= 0) check.GetAllSections(sections);
    std::size_t items = 0;
    for (const auto& section : sections) {
      items += static_cast<std::size_t>(check.GetSectionSize(section.pItem));
    }
    if (sections.size() != kLevelSections || items != kLevelSections * kItemsPerSection) {
      state.SkipWithError("SimpleIni did not store every section and item");
      return;
    }
  }
  {
    CountedLoop loop(state);
    for (auto _ : state) {
      CSimpleIniA table;
      // The table is destroyed at the end of each iteration, so freeing its storage is timed too.
      benchmark::DoNotOptimize(table.LoadFile(path.c_str()));
    }
  }
  ReportThroughput(state, size);
}

// The least any loader does: one read of the whole file and a memchr walk
// over its line ends.
void BM_LevelTable_ReadAndScanFloor(benchmark::State& state) {
  std::size_t size = 0;
  const std::string& path = TablePath(state, &size);
  if (path.empty()) return;
  {
    CountedLoop loop(state);
    for (auto _ : state) {
      std::FILE* file = std::fopen(path.c_str(), "rb");
      if (file == nullptr) {
        state.SkipWithError("cannot open the level table");
        // break leaves the timed loop at once after the skip is marked.
        break;
      }
      std::fseek(file, 0, SEEK_END);
      // ftell returns -1 on failure, which the check below catches.
      const long length = std::ftell(file);
      if (length < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        state.SkipWithError("cannot measure the level table");
        break;
      }
      std::unique_ptr<char[]> buffer(new char[static_cast<std::size_t>(length) + 1]);
      const std::size_t read = std::fread(buffer.get(), 1, static_cast<std::size_t>(length), file);
      std::fclose(file);
      std::size_t lines = 0;
      const char* position = buffer.get();
      // The end uses the bytes actually read, not length, so a short read scans only filled bytes.
      const char* const end = buffer.get() + read;
      // Counts newline bytes; a last line without one is not counted, e.g. "a\nb" gives 1.
      while (const void* found =
                 std::memchr(position, '\n', static_cast<std::size_t>(end - position))) {
        ++lines;
        position = static_cast<const char*>(found) + 1;
      }
      benchmark::DoNotOptimize(lines);
    }
  }
  ReportThroughput(state, size);
}

}  // namespace

BENCHMARK(BM_LevelTable_IniFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevelTable_Inih)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevelTable_SimpleIni)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevelTable_ReadAndScanFloor)->Unit(benchmark::kMillisecond);
