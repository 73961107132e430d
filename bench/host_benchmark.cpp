// Whole module operations through the reference host: the online-prize
// heartbeat round against the same round with a heartbeat that only makes
// the kernel reads the check needs, the same two heartbeats called directly
// against a kernel of fixed answers, lottery draws and takes, and the
// achievement check of a property change.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "Host/ReferenceHost.h"
#include "Interface/IModule.h"
#include "Utility/VarList.h"
#include "bench/AllocationCounter.h"
#include "bench/FixedReadsKernel.h"

namespace {

constexpr int kOnlinePrizeType = 2;
constexpr int kAttriAchieveType = 6;
constexpr const char* kActivitySystemName = "ActivitySystem";
constexpr const char* kGiftCountProperty = FixedReadsKernel::kGiftCountProperty;
constexpr const char* kLoginTimeProperty = FixedReadsKernel::kLoginTimeProperty;
constexpr const char* kClientOnlineTimeProperty = FixedReadsKernel::kClientOnlineTimeProperty;
constexpr const char* kLevelProperty = "Level";
constexpr const char* kTotalOnlineDaysProperty = "TotalOnlineDays";
constexpr int kHeartBeatMs = 2000;
constexpr const char* kOnlinePrizeBeat = "OnlinePrizeSystem::H_CheckOnlineTime";

// The round of the issue, and a small one in which the host's own
// scheduling (it scans every pending heartbeat for each beat it runs) no
// longer hides the cost of the heartbeat itself.
constexpr int kOnlinePlayers = 10'000;
constexpr int kFewOnlinePlayers = 100;
// Three prizes after 10, 30 and 60 minutes online. Every measured round
// starts at the players' login (see RunHeartBeatRounds), so no prize is due
// and every beat is the check alone.
constexpr const char* kOnlinePrizeSeries =
    "ActiveTime,10|5001#ActiveTime,30|5002#ActiveTime,60|5003";

constexpr int kLotteryDraws = 100'000;
constexpr int kLotteryLevel = 35;
constexpr int kTicketItem = 30001;
constexpr int kDrawRequest = 150320;
constexpr int kTakeRequest = 150321;

constexpr int kAchieveActivities = 50;
constexpr int kFirstAchieveActivityId = 7001;
// Property values written in turn: 1 .. 100, so that half the changes meet
// the target of one activity (targets 1 .. 50) and send its letter.
constexpr int kTotalOnlineDaysCycle = 100;

// Starts host on the built library and the bundled resources, its clock
// being the one the library reads. False after reporting to state.
bool StartHost(ReferenceHost& host, benchmark::State& state) {
  host.Kernel().Clock().Activate();
  host.Kernel().SetResourcePath(std::string(ACTIVITY_SOURCE_DIR) + "/examples/resources");
  std::string error;
  if (!host.Start(ACTIVITY_MODULE_LIBRARY, ReferenceHost::StartOptions(), error)) {
    state.SkipWithError(("the reference host cannot start: " + error).c_str());
    return false;
  }
  return true;
}

IActivitySystem* Dispatcher(ReferenceHost& host) {
  return static_cast<IActivitySystem*>(host.LibraryModule(kActivitySystemName));
}

// Creates count logged-in players named prefix0, prefix1, ...
std::vector<ObjectId> LoginPlayers(ReferenceHost& host, const std::string& prefix, int count) {
  std::vector<ObjectId> players;
  players.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    std::string error;
    const ObjectId player = host.CreatePlayer(prefix + std::to_string(i), error);
    if (player.IsNull()) return {};
    host.Login(player);
    players.push_back(player);
  }
  return players;
}

// The kernel reads the online-prize check cannot do without: the player's
// position in the series, the clock, and the two online-time properties.
int H_KernelReadsOnly(IKernel* kernel, const ObjectId& player) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  float dateValue = 0.0f;
  float timeValue = 0.0f;
  const int giftCount = kernel->QueryInt(player, kGiftCountProperty);
  kernel->GetNow(dateValue, timeValue);
  kernel->DecodeDate(dateValue, year, month, day);
  kernel->DecodeTime(timeValue, hour, minute, second);
  const int loginTime = kernel->QueryInt(player, kLoginTimeProperty);
  const int storedTime = kernel->QueryInt(player, kClientOnlineTimeProperty);
  benchmark::DoNotOptimize(giftCount + year + month + day + hour + minute + second + loginTime +
                           storedTime);
  return 1;
}
constexpr const char* kKernelReadsBeat = "Bench::H_KernelReadsOnly";

// Sets TZ for the life of the object and restores it after. With TZ unset,
// glibc looks at /etc/localtime again (a stat system call) in every local
// time conversion; TZ=":/etc/localtime" names the same zone once and for all.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    const char* saved = std::getenv("TZ");
    hadZone_ = saved != nullptr;
    if (hadZone_) saved_ = saved;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (hadZone_) {
      setenv("TZ", saved_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  bool hadZone_ = false;
  std::string saved_;
};
constexpr const char* kSystemZoneOnce = ":/etc/localtime";

// One heartbeat round: the clock moves by one heartbeat interval and every
// player's heartbeat runs once. Between rounds, untimed, the clock and the
// heartbeats are set back by that interval, so that every round sees the
// same online times and no prize ever falls due.
void RunHeartBeatRounds(ReferenceHost& host, benchmark::State& state, int players) {
  HostKernel& kernel = host.Kernel();
  const std::int64_t startMs = kernel.Clock().NowMs();
  CountedLoop loop(state);
  for (auto _ : state) {
    kernel.Advance(kHeartBeatMs);
    loop.Pause();
    kernel.SetTimeMs(startMs);
    loop.Resume();
  }
  state.counters["beats"] = benchmark::Counter(players);
}

// Starts host with the prize series running and state.range(0) players
// logged in, each with its online-prize heartbeat. The players, or none
// after reporting to state.
std::vector<ObjectId> StartOnlinePrizePlayers(ReferenceHost& host, benchmark::State& state) {
  if (!StartHost(host, state)) return {};
  IActivitySystem* dispatcher = Dispatcher(host);
  if (dispatcher == nullptr) {
    state.SkipWithError("the library has no ActivitySystem");
    return {};
  }
  dispatcher->SetActivityParam(&host.Kernel(), kOnlinePrizeType, kOnlinePrizeSeries, "1");
  dispatcher->SetActivityState(&host.Kernel(), kOnlinePrizeType, 1, "1");
  // Entering the game starts each player's heartbeat.
  const int playerCount = static_cast<int>(state.range(0));
  std::vector<ObjectId> players = LoginPlayers(host, "player", playerCount);
  if (players.empty()) {
    state.SkipWithError("the players cannot be created");
    return {};
  }
  for (const ObjectId& player : players) {
    if (!host.Kernel().FindHeartBeat(player, kOnlinePrizeBeat)) {
      state.SkipWithError("a player has no online-prize heartbeat");
      return {};
    }
  }
  return players;
}

void OnlinePrizeRounds(benchmark::State& state) {
  ReferenceHost host;
  const std::vector<ObjectId> players = StartOnlinePrizePlayers(host, state);
  if (players.empty()) return;
  RunHeartBeatRounds(host, state, static_cast<int>(players.size()));
}

void KernelReadsFloorRounds(benchmark::State& state) {
  ReferenceHost host;
  if (!StartHost(host, state)) return;
  // No prize series: the online-prize module starts no heartbeat of its own.
  const int playerCount = static_cast<int>(state.range(0));
  const std::vector<ObjectId> players = LoginPlayers(host, "player", playerCount);
  if (players.empty()) {
    state.SkipWithError("the players cannot be created");
    return;
  }
  IKernel& kernel = host.Kernel();
  bool ready = kernel.DeclareHeartBeat(kKernelReadsBeat, H_KernelReadsOnly);
  for (const ObjectId& player : players) {
    ready = ready && kernel.AddHeartBeat(player, kKernelReadsBeat, kHeartBeatMs);
  }
  if (!ready) {
    state.SkipWithError("the host refused the floor's heartbeats");
    return;
  }
  RunHeartBeatRounds(host, state, playerCount);
}

void BM_HeartBeatRound_OnlinePrize(benchmark::State& state) { OnlinePrizeRounds(state); }
void BM_HeartBeatRound_KernelReadsFloor(benchmark::State& state) { KernelReadsFloorRounds(state); }
void BM_HeartBeatRound_OnlinePrize_TzSet(benchmark::State& state) {
  ScopedTimeZone zone(kSystemZoneOnce);
  OnlinePrizeRounds(state);
}
void BM_HeartBeatRound_KernelReadsFloor_TzSet(benchmark::State& state) {
  ScopedTimeZone zone(kSystemZoneOnce);
  KernelReadsFloorRounds(state);
}

// The online-prize heartbeat, or the kernel reads alone, called directly for
// every player against a FixedReadsKernel that answers the reads with what
// the host answers at login. No subtraction of two rounds measured apart:
// the time of the online-prize case per beat is the library's share plus
// six cheap reads, an upper bound of the share that the host's spread does
// not blur; the reads-alone case is what those reads cost.
void BeatsAgainstFixedReads(benchmark::State& state, bool onlinePrize) {
  ReferenceHost host;
  const std::vector<ObjectId> players = StartOnlinePrizePlayers(host, state);
  if (players.empty()) return;
  HostKernel& hostKernel = host.Kernel();
  const HeartBeatFunction beat =
      onlinePrize ? hostKernel.DeclaredHeartBeat(kOnlinePrizeBeat) : H_KernelReadsOnly;
  if (beat == nullptr) {
    state.SkipWithError("the library declared no online-prize heartbeat");
    return;
  }
  FixedReadsKernel kernel;
  FixedReadsKernel::Clock clock;
  hostKernel.GetNow(clock.dateValue, clock.timeValue);
  hostKernel.DecodeDate(clock.dateValue, clock.year, clock.month, clock.day);
  hostKernel.DecodeTime(clock.timeValue, clock.hour, clock.minute, clock.second);
  kernel.SetClock(clock);
  for (const ObjectId& player : players) {
    kernel.SetPlayer(player, {hostKernel.QueryInt(player, kGiftCountProperty),
                              hostKernel.QueryInt(player, kLoginTimeProperty),
                              hostKernel.QueryInt(player, kClientOnlineTimeProperty)});
  }
  // Every beat must be the plain check: no prize due, nothing sent, the
  // heartbeat kept.
  for (const ObjectId& player : players) beat(&kernel, player);
  if (kernel.MessagesSent() != 0 || kernel.HeartBeatsRemoved() != 0) {
    state.SkipWithError("a beat sent a message or ended its heartbeat");
    return;
  }
  {
    CountedLoop loop(state);
    for (auto _ : state) {
      for (const ObjectId& player : players) benchmark::DoNotOptimize(beat(&kernel, player));
    }
  }
  state.counters["beats"] = benchmark::Counter(static_cast<double>(players.size()));
}

void BM_HeartBeatAlone_OnlinePrize(benchmark::State& state) { BeatsAgainstFixedReads(state, true); }
void BM_HeartBeatAlone_KernelReads(benchmark::State& state) { BeatsAgainstFixedReads(state, false); }
void BM_HeartBeatAlone_OnlinePrize_TzSet(benchmark::State& state) {
  ScopedTimeZone zone(kSystemZoneOnce);
  BeatsAgainstFixedReads(state, true);
}
void BM_HeartBeatAlone_KernelReads_TzSet(benchmark::State& state) {
  ScopedTimeZone zone(kSystemZoneOnce);
  BeatsAgainstFixedReads(state, false);
}

// The non-ticket items in the player's bag.
std::vector<int> PrizesInBag(ReferenceHost& host, const ObjectId& bag) {
  std::vector<int> prizes;
  const GameObject* container = host.Kernel().Objects().Find(bag);
  if (container == nullptr) return prizes;
  for (const ObjectId& child : container->children) {
    const GameObject* item = host.Kernel().Objects().Find(child);
    if (item != nullptr && item->itemConfig != kTicketItem) prizes.push_back(item->itemConfig);
  }
  return prizes;
}

// One iteration: a ticket draw and the take of its prize. Between
// iterations, untimed, the host takes the prize out of the bag again and
// gives a new ticket, so that every draw finds the same bag.
void BM_Lottery_DrawAndTake(benchmark::State& state) {
  ReferenceHost host;
  if (!StartHost(host, state)) return;
  std::string error;
  const ObjectId player = host.CreatePlayer("player", error);
  if (player.IsNull()) {
    state.SkipWithError(error.c_str());
    return;
  }
  host.Kernel().WriteProperty(player, kLevelProperty, HostValue::Int(kLotteryLevel));
  host.Login(player);
  const ObjectId bag = host.ToolBoxOf(player);
  ContainerBaseStandIn& container = host.StandIns().container;
  container.GiveItems(bag, kTicketItem, 1);
  CVarList drawRequest;
  drawRequest.AddInt(kDrawRequest);
  CVarList takeRequest;
  takeRequest.AddInt(kTakeRequest);

  CountedLoop loop(state);
  for (auto _ : state) {
    host.Kernel().FireCustom(player, drawRequest);
    host.Kernel().FireCustom(player, takeRequest);
    loop.Pause();
    const std::vector<int> prizes = PrizesInBag(host, bag);
    if (prizes.size() != 1 || container.CountItems(&host.Kernel(), bag, kTicketItem) != 0) {
      state.SkipWithError("a draw or a take did not happen");
      loop.Resume();
      break;
    }
    container.TakeItems(bag, prizes[0], 1);
    container.GiveItems(bag, kTicketItem, 1);
    host.Log().BeginCommand();
    loop.Resume();
  }
}

// One iteration: the host writes the player's "TotalOnlineDays" and the
// achievement module checks its 50 activities.
void BM_AchievementCheck_FiftyActivities(benchmark::State& state) {
  ReferenceHost host;
  if (!StartHost(host, state)) return;
  IActivitySystem* dispatcher = Dispatcher(host);
  if (dispatcher == nullptr) {
    state.SkipWithError("the library has no ActivitySystem");
    return;
  }
  for (int i = 0; i < kAchieveActivities; ++i) {
    const std::string id = std::to_string(kFirstAchieveActivityId + i);
    const std::string target = std::to_string(i + 1);
    dispatcher->SetActivityParam(
        &host.Kernel(), kAttriAchieveType,
        std::string(kTotalOnlineDaysProperty) + "," + target + "|5001,2;6003,1", id);
    dispatcher->SetActivityLetter(&host.Kernel(), kAttriAchieveType,
                                  "Online for " + target + " days#A gift for your loyalty", id);
    dispatcher->SetActivityState(&host.Kernel(), kAttriAchieveType, 1, id);
  }
  std::string error;
  const ObjectId player = host.CreatePlayer("player", error);
  if (player.IsNull()) {
    state.SkipWithError(error.c_str());
    return;
  }
  // Loading the player attaches the watch on "TotalOnlineDays".
  host.Login(player);
  const std::string property = kTotalOnlineDaysProperty;
  // The first activity's target: its letter must go out, or nothing is checked.
  host.Log().BeginCommand();
  host.Kernel().WriteProperty(player, property, HostValue::Int(1));
  bool letterSent = false;
  for (const std::string& line : host.Log().CommandLines()) {
    letterSent = letterSent || line.rfind("letter ", 0) == 0;
  }
  if (!letterSent) {
    state.SkipWithError("the achievement activities send no letter");
    return;
  }
  int days = 1;
  CountedLoop loop(state);
  for (auto _ : state) {
    days = days % kTotalOnlineDaysCycle + 1;
    host.Kernel().WriteProperty(player, property, HostValue::Int(days));
  }
}

}  // namespace

BENCHMARK(BM_HeartBeatRound_OnlinePrize)
    ->Arg(kOnlinePlayers)
    ->Arg(kFewOnlinePlayers)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeartBeatRound_KernelReadsFloor)
    ->Arg(kOnlinePlayers)
    ->Arg(kFewOnlinePlayers)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeartBeatRound_OnlinePrize_TzSet)
    ->Arg(kOnlinePlayers)
    ->Arg(kFewOnlinePlayers)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeartBeatRound_KernelReadsFloor_TzSet)
    ->Arg(kOnlinePlayers)
    ->Arg(kFewOnlinePlayers)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeartBeatAlone_OnlinePrize)
    ->Arg(kOnlinePlayers)
    ->Arg(kFewOnlinePlayers)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeartBeatAlone_KernelReads)
    ->Arg(kOnlinePlayers)
    ->Arg(kFewOnlinePlayers)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeartBeatAlone_OnlinePrize_TzSet)
    ->Arg(kOnlinePlayers)
    ->Arg(kFewOnlinePlayers)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeartBeatAlone_KernelReads_TzSet)
    ->Arg(kOnlinePlayers)
    ->Arg(kFewOnlinePlayers)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Lottery_DrawAndTake)->Unit(benchmark::kMicrosecond)->Iterations(kLotteryDraws);
BENCHMARK(BM_AchievementCheck_FiftyActivities)->Unit(benchmark::kMicrosecond);
