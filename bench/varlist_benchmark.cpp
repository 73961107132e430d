// Building and destroying a message list: CVarList against a std::vector and
// an absl::InlinedVector of std::variant holding the same value types.
#include <absl/container/inlined_vector.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "Interface/ObjectId.h"
#include "Interface/WideText.h"
#include "Utility/VarList.h"
#include "bench/AllocationCounter.h"

namespace {

// The value types of an IVarList, as a programmer would write them without it.
using PeerValue = std::variant<int, std::int64_t, float, std::string, WideString, ObjectId,
                               std::vector<unsigned char>>;

// The message of the common case: a message number, two ints and a text of
// 10 characters. Kept in a variable so that no side sees constants.
struct ShortMessage {
  int number = 80011;
  int itemConfig = 5001;
  int seconds = 600;
  const char* text = "ActiveTime";
};
ShortMessage shortMessage;

// The most a list holds without the heap: 8 elements, 64 payload bytes
// (four texts of 15 characters and their NULs).
struct FullMessage {
  int numbers[4] = {101024, 3, 1, 20011};
  const char* texts[4] = {"DailyLottoryRec", "TaskMenuTitle__", "FuncNpcDes_____",
                          "LotteryTempItem"};
};
FullMessage fullMessage;

void BM_ShortMessage_CVarList(benchmark::State& state) {
  CountedLoop loop(state);
  for (auto _ : state) {
    CVarList message;
    message.AddInt(shortMessage.number);
    message.AddInt(shortMessage.itemConfig);
    message.AddInt(shortMessage.seconds);
    message.AddString(shortMessage.text);
    benchmark::DoNotOptimize(message);
  }
}

template <class List>
void BuildShortPeer(List& message) {
  message.emplace_back(std::in_place_type<int>, shortMessage.number);
  message.emplace_back(std::in_place_type<int>, shortMessage.itemConfig);
  message.emplace_back(std::in_place_type<int>, shortMessage.seconds);
  message.emplace_back(std::in_place_type<std::string>, shortMessage.text);
}

void BM_ShortMessage_StdVector(benchmark::State& state) {
  CountedLoop loop(state);
  for (auto _ : state) {
    std::vector<PeerValue> message;
    BuildShortPeer(message);
    benchmark::DoNotOptimize(message.data());
    benchmark::ClobberMemory();
  }
}

// The same with the vector's room reserved up front, as a careful
// programmer would write it.
void BM_ShortMessage_StdVectorReserved(benchmark::State& state) {
  CountedLoop loop(state);
  for (auto _ : state) {
    std::vector<PeerValue> message;
    message.reserve(8);
    BuildShortPeer(message);
    benchmark::DoNotOptimize(message.data());
    benchmark::ClobberMemory();
  }
}

void BM_ShortMessage_AbslInlinedVector(benchmark::State& state) {
  CountedLoop loop(state);
  for (auto _ : state) {
    absl::InlinedVector<PeerValue, 8> message;
    BuildShortPeer(message);
    benchmark::DoNotOptimize(message.data());
    benchmark::ClobberMemory();
  }
}

void BM_FullMessage_CVarList(benchmark::State& state) {
  CountedLoop loop(state);
  for (auto _ : state) {
    CVarList message;
    for (int i = 0; i < 4; ++i) {
      message.AddInt(fullMessage.numbers[i]);
      message.AddString(fullMessage.texts[i]);
    }
    benchmark::DoNotOptimize(message);
  }
}

template <class List>
void BuildFullPeer(List& message) {
  for (int i = 0; i < 4; ++i) {
    message.emplace_back(std::in_place_type<int>, fullMessage.numbers[i]);
    message.emplace_back(std::in_place_type<std::string>, fullMessage.texts[i]);
  }
}

void BM_FullMessage_StdVector(benchmark::State& state) {
  CountedLoop loop(state);
  for (auto _ : state) {
    std::vector<PeerValue> message;
    BuildFullPeer(message);
    benchmark::DoNotOptimize(message.data());
    benchmark::ClobberMemory();
  }
}

void BM_FullMessage_AbslInlinedVector(benchmark::State& state) {
  CountedLoop loop(state);
  for (auto _ : state) {
    absl::InlinedVector<PeerValue, 8> message;
    BuildFullPeer(message);
    benchmark::DoNotOptimize(message.data());
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(BM_ShortMessage_CVarList);
BENCHMARK(BM_ShortMessage_StdVector);
BENCHMARK(BM_ShortMessage_StdVectorReserved);
BENCHMARK(BM_ShortMessage_AbslInlinedVector);
BENCHMARK(BM_FullMessage_CVarList);
BENCHMARK(BM_FullMessage_StdVector);
BENCHMARK(BM_FullMessage_AbslInlinedVector);
