// Heap allocations of the benchmark process, counted by the replaced global
// operator new (AllocationCounter.cpp), and the per-operation counter that
// each benchmark reports from them. The library loaded by the reference host
// resolves operator new to the executable's, so its allocations count too.
// Allocations that bypass operator new (malloc inside C libraries such as
// stdio or inih) are not counted.
//
//   void BM_Case(benchmark::State& state) {
//     CountedLoop loop(state);
//     for (auto _ : state) {
//       ...                        // timed and counted
//       loop.Pause();
//       ...                        // neither timed nor counted
//       loop.Resume();
//     }
//   }                              // reports "allocs" per iteration
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

// operator new calls (all forms) since the process started.
std::uint64_t AllocationCount();

// Counts the allocations of the timed part of a benchmark loop and reports
// them, averaged per iteration, as the counter "allocs" when it goes out of
// scope; under callgrind it also limits the instruction count to that part.
// Construct it right before the loop and let it end right after.
class CountedLoop {
 public:
  explicit CountedLoop(benchmark::State& state);
  ~CountedLoop();
  CountedLoop(const CountedLoop&) = delete;
  CountedLoop& operator=(const CountedLoop&) = delete;

  // Stops the timer and the count; REQUIRES: not paused.
  void Pause();
  // Starts both again; REQUIRES: paused.
  void Resume();

 private:
  benchmark::State& state_;
  std::uint64_t start_;
  std::uint64_t pausedAt_ = 0;
  std::uint64_t excluded_ = 0;
};
