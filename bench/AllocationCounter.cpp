#include "bench/AllocationCounter.h"

#include <valgrind/callgrind.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

// The benchmarks run on one thread. A relaxed load and store keep the count
// free of data races without the locked increment, which would slow the
// allocating peers more than our code and so flatter the comparison.
std::atomic<std::uint64_t> allocationCount{0};

void CountAllocation() {
  allocationCount.store(allocationCount.load(std::memory_order_relaxed) + 1,
                        std::memory_order_relaxed);
}

// malloc with the standard new-handler loop; null only when nothrow.
void* Allocate(std::size_t size, bool nothrow) {
  CountAllocation();
  if (size == 0) size = 1;
  for (;;) {
    if (void* block = std::malloc(size)) return block;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) {
      if (nothrow) return nullptr;
      throw std::bad_alloc();
    }
    handler();
  }
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment, bool nothrow) {
  CountAllocation();
  if (size == 0) size = 1;
  std::size_t align = static_cast<std::size_t>(alignment);
  if (align < sizeof(void*)) align = sizeof(void*);
  for (;;) {
    void* block = nullptr;
    if (posix_memalign(&block, align, size) == 0) return block;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) {
      if (nothrow) return nullptr;
      throw std::bad_alloc();
    }
    handler();
  }
}

}  // namespace

std::uint64_t AllocationCount() { return allocationCount.load(std::memory_order_relaxed); }

// Under callgrind (started with --collect-atstart=no, as scripts/bench
// --instructions does), instructions are collected only while a loop runs
// and is not paused; each loop ends with a dump of its counts named after
// its iterations, from which the script takes instructions per iteration.
// Outside valgrind these requests are a few instructions that do nothing.
CountedLoop::CountedLoop(benchmark::State& state) : state_(state), start_(AllocationCount()) {
  CALLGRIND_TOGGLE_COLLECT;
}

CountedLoop::~CountedLoop() {
  CALLGRIND_TOGGLE_COLLECT;
  char dumpName[64];
  std::snprintf(dumpName, sizeof(dumpName), "iterations=%llu",
                static_cast<unsigned long long>(state_.iterations()));
  CALLGRIND_DUMP_STATS_AT(dumpName);
  const std::uint64_t counted = AllocationCount() - start_ - excluded_;
  state_.counters["allocs"] =
      benchmark::Counter(static_cast<double>(counted), benchmark::Counter::kAvgIterations);
}

void CountedLoop::Pause() {
  CALLGRIND_TOGGLE_COLLECT;
  state_.PauseTiming();
  pausedAt_ = AllocationCount();
}

void CountedLoop::Resume() {
  excluded_ += AllocationCount() - pausedAt_;
  state_.ResumeTiming();
  CALLGRIND_TOGGLE_COLLECT;
}

// ---- the replaced global allocation functions ----------------------------

void* operator new(std::size_t size) { return Allocate(size, false); }
void* operator new[](std::size_t size) { return Allocate(size, false); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size, true);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size, true);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return AllocateAligned(size, alignment, false);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return AllocateAligned(size, alignment, false);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return AllocateAligned(size, alignment, true);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return AllocateAligned(size, alignment, true);
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(block);
}
