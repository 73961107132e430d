// console_bench: the designers' console's JSON API on the example folder,
// through httplib's client over loopback, as the page calls it: each
// view's data, 50 requests at once, and the console's resident memory.
// Not a test: scripts/bench-console runs it and docs/performance.md keeps
// the figures.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Tools/console/ConsoleServer.h"

namespace {

// The console is started with this token, and Headers sends it as "token <value>".
constexpr const char* kToken = "bench0123456789abcdef0123456789ab";

// A function-local static, so the console starts once, on first use, and all benchmarks share it.
// Port 0 lets it take a free port, which Port() reports. A failed start prints the error and exits
// with 2.
ConsoleServer& Console() {
  static std::unique_ptr<ConsoleServer> server = [] {
    ConsoleOptions options;
    options.resourceDir = ACTIVITY_SOURCE_DIR "/examples/resources";
    options.scenarioDir = ACTIVITY_SOURCE_DIR "/examples/scenarios";
    options.libraryPath = ACTIVITY_MODULE_LIBRARY;
    options.port = 0;
    options.token = kToken;
    auto console = std::make_unique<ConsoleServer>(options);
    std::string error;
    if (!console->Start(error)) {
      std::fprintf(stderr, "console_bench: %s\n", error.c_str());
      std::exit(2);
    }
    return console;
  }();
  return *server;
}

httplib::Headers Headers() {
  return {{"Authorization", std::string("token ") + kToken}};
}

// The console's resident memory in KiB (this process: the console runs in it).
long ResidentKiB() {
  // Reads the VmRSS line, which is in kB. The result is 0 when the line is missing or the file
  // cannot be opened.
  std::ifstream status("/proc/self/status");
  std::string key;
  long value = 0;
  while (status >> key) {
    if (key == "VmRSS:") {
      status >> value;
      return value;
    }
    // Skips the rest of the line, up to 4,096 characters.
    status.ignore(1 << 12, '\n');
  }
  return 0;
}

// One client per benchmark with keep-alive, so iterations reuse one connection. Any method other
// than "GET" is sent as a POST with body as JSON. Any failure or non-200 status skips the
// benchmark.
void Fetch(benchmark::State& state, const char* method, const char* path, const char* body) {
  httplib::Client client("127.0.0.1", Console().Port());
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const httplib::Result res = std::string(method) == "GET"
                                    ? client.Get(path, Headers())
                                    : client.Post(path, Headers(), body, "application/json");
    if (!res || res->status != 200) {
      state.SkipWithError("the console refused the request");
      return;
    }
    bytes = res->body.size();
  }
  // The size of the last answer and the resident memory after the loop.
  state.counters["answer_bytes"] = static_cast<double>(bytes);
  state.counters["rss_kib"] = static_cast<double>(ResidentKiB());
}

void BM_ConsolePage(benchmark::State& state) { Fetch(state, "GET", "/", nullptr); }
void BM_ConsoleLint(benchmark::State& state) { Fetch(state, "GET", "/api/lint", nullptr); }
void BM_ConsoleLottery(benchmark::State& state) { Fetch(state, "GET", "/api/lottery", nullptr); }
void BM_ConsoleFile(benchmark::State& state) {
  Fetch(state, "GET", "/api/file?path=Drop/Lottery.ini", nullptr);
}
void BM_ConsoleExplain(benchmark::State& state) {
  Fetch(state, "POST", "/api/explain",
        R"({"kind":"param","type":"2","text":"ActiveTime,10|5001#ActiveTime,30|5002"})");
}
void BM_ConsoleTimeline(benchmark::State& state) {
  Fetch(state, "POST", "/api/scenario/run", R"({"name":"lottery_day.scenario"})");
}

// 50 clients at once, each with its own connection, each asking for the
// lint view once; one iteration ends when all 50 have their answer.
void BM_Console50Concurrent(benchmark::State& state) {
  // Threads are created and joined inside the timed loop, so their start-up and connection setup
  // count in each round.
  constexpr int kClients = 50;
  const int port = Console().Port();
  long served = 0;
  long failed = 0;
  for (auto _ : state) {
    // An atomic, because up to 50 threads increment it at once.
    std::atomic<int> ok{0};
    std::vector<std::thread> clients;
    clients.reserve(kClients);
    for (int i = 0; i < kClients; ++i) {
      clients.emplace_back([&ok, port] {
        httplib::Client client("127.0.0.1", port);
        client.set_tcp_nodelay(true);
        // Gives a queued request up to 30 seconds before it counts as failed.
        client.set_read_timeout(30, 0);
        const httplib::Result res = client.Get("/api/lint", Headers());
        if (res && res->status == 200) ++ok;
      });
    }
    for (std::thread& client : clients) client.join();
    served += ok;
    failed += kClients - ok;
  }
  // Per round of 50.
  state.counters["served"] =
      benchmark::Counter(static_cast<double>(served), benchmark::Counter::kAvgIterations);
  state.counters["failed"] =
      benchmark::Counter(static_cast<double>(failed), benchmark::Counter::kAvgIterations);
  state.counters["rss_kib"] = static_cast<double>(ResidentKiB());
}

// Real time, so the figure includes the wait for the console's answer and not just the calling
// thread's CPU time.
BENCHMARK(BM_ConsolePage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConsoleLint)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConsoleLottery)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConsoleFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConsoleExplain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConsoleTimeline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Console50Concurrent)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Google Benchmark's own main, so this binary prints the standard output without activity_bench's
// table.
BENCHMARK_MAIN();
