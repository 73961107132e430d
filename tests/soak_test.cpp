// The soak: the same seed runs the same way, the real library keeps every
// invariant under every fault, and the ledger has teeth: a host or a
// library made wrong in one way stops the run at the invariant that way
// breaks, and the scenario written then replays to the same failure.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "Host/ReferenceHost.h"
#include "Host/ScenarioRunner.h"
#include "Interface/ISiblingModules.h"
#include "Tools/SoakRun.h"
#include "tests/support/Scenario.h"
#include "tests/support/ScratchDir.h"

namespace {

// A handler a faulty server binds to the lottery's draw request: it puts an
// item into the player's bag, a prize nobody claimed.
int PlaceItemOnDraw(IKernel* kernel, const ObjectId& player, const ObjectId&, const IVarList&) {
  auto* container =
      static_cast<IContainerBaseSystem*>(kernel->FindLogicModule("ContainerBaseSystem"));
  ObjectId bag;
  kernel->GetChildByName(bag, player, u"ToolBox");
  ObjectId item;
  kernel->CreateItem(item, player, 20101, 0);
  if (container != nullptr && kernel->Exists(item)) container->PlaceItem(kernel, bag, item, 0, 0);
  return 1;
}

SoakOptions SmallSoak(std::uint64_t firstSeed, std::uint64_t lastSeed, int players, double days) {
  SoakOptions options;
  options.firstSeed = firstSeed;
  options.lastSeed = lastSeed;
  options.players = players;
  options.days = days;
  options.libraryPath = ACTIVITY_MODULE_LIBRARY;
  options.resourceDir = kBundledResources;
  options.faults.insert(SoakFaultKinds().begin(), SoakFaultKinds().end());
  return options;
}

TEST(SoakTest, SameSeedRunsLineForLine) {
  SoakOptions options = SmallSoak(3, 3, 12, 0.5);
  options.keepTranscript = true;
  std::ostringstream progress;
  const SoakSummary first = RunSoak(options, progress);
  const SoakSummary second = RunSoak(options, progress);
  ASSERT_EQ(first.exitCode, 0) << first.violationText;
  ASSERT_GT(first.transcript.size(), 100u);
  EXPECT_EQ(first.transcript, second.transcript);
  options.firstSeed = options.lastSeed = 4;
  const SoakSummary other = RunSoak(options, progress);
  EXPECT_NE(first.transcript, other.transcript);
}

TEST(SoakTest, LibraryKeepsEveryInvariantUnderEveryFault) {
  const ScratchDir failures("soak_clean");
  SoakOptions options = SmallSoak(1, 4, 20, 1.0);
  options.failureDir = failures.Path();
  std::ostringstream progress;
  const SoakSummary summary = RunSoak(options, progress);
  EXPECT_EQ(summary.exitCode, 0) << summary.violationText << progress.str();
  EXPECT_EQ(summary.seedsRun, 4);
  EXPECT_GT(summary.tally.checks, 1000);
  EXPECT_GT(summary.tally.onlinePrizes, 0);
  EXPECT_GT(summary.tally.lotteryPrizes, 0);
  EXPECT_GT(summary.tally.letters, 0);
  EXPECT_GT(summary.tally.giftMails, 0);
  for (const std::string& kind : SoakFaultKinds()) {
    SCOPED_TRACE(kind);
    EXPECT_GT(summary.faults.count(kind), 0u);
  }
}

// Each case makes the host wrong in one way and drives only the activity
// that way hurts; the soak must stop at the invariant it breaks.
TEST(SoakTest, LedgerCatchesEachPlantedFault) {
  struct Case {
    const char* name;
    const char* activity;
    std::function<void(ReferenceHost&)> plant;
    const char* invariant;
  };
  auto container = [](ContainerBaseStandIn::PlantedFaults faults) {
    return [faults](ReferenceHost& host) { host.StandIns().container.PlantFaults(faults); };
  };
  auto kernel = [](const std::function<void(HostKernel::PlantedFaults&)>& set) {
    HostKernel::PlantedFaults faults;
    set(faults);
    return [faults](ReferenceHost& host) { host.Kernel().PlantFaults(faults); };
  };
  const std::vector<Case> cases = {
      {"online prize given twice", "online", container({false, true, false}),
       "online-prize-once"},
      {"online prize dropped on a placement", "online", container({true, false, false}),
       "online-prize-in-bag"},
      {"prize count not kept", "online", kernel([](auto& f) { f.droppedProperty = "GetGiftCount"; }),
       "online-prize-count"},
      {"online time double-counted", "online", kernel([](auto& f) { f.doubledInt64Store = true; }),
       "online-prize-threshold"},
      {"due prize refused", "online",
       [](ReferenceHost& host) { host.StandIns().gather.PlantAlwaysGathering(true); },
       "online-prize-claimable"},
      {"lottery prize given twice", "lottery", container({false, true, false}),
       "lottery-prize-once"},
      {"lottery prize dropped on a placement", "lottery", container({true, false, false}),
       "lottery-prize-kept"},
      {"ticket not taken", "lottery", container({false, false, true}), "lottery-ticket-taken"},
      {"free draw date not kept", "lottery", kernel([](auto& f) { f.droppedProperty = "DailyLotteryDate"; }),
       "lottery-free-draw"},
      {"refresh paid twice", "lottery",
       [](ReferenceHost& host) { host.StandIns().capital.PlantDeductsTwice(true); },
       "lottery-refresh-price"},
      {"prize letter sent twice", "letters",
       [](ReferenceHost& host) { host.StandIns().letter.PlantSendsTwice(true); },
       "letter-rewarded-change"},
      {"gift mail sent twice", "freshman",
       [](ReferenceHost& host) { host.StandIns().letter.PlantSendsTwice(true); },
       "freshman-mail-after-success"},
      {"gift claimed beyond the card", "freshman", kernel([](auto& f) { f.inflatedGiftClaims = true; }),
       "freshman-claim-limit"},
      // What is owed and not given.
      {"prize letter lost", "letters",
       [](ReferenceHost& host) { host.StandIns().letter.PlantLosesLetters(true); }, "letter-owed"},
      {"gift mail lost", "freshman",
       [](ReferenceHost& host) { host.StandIns().letter.PlantLosesLetters(true); },
       "freshman-mail-owed"},
      {"free draw refused: the date a year ahead", "lottery",
       kernel([](auto& f) {
         f.shiftedProperty = "DailyLotteryDate";
         f.shift = 10000;
       }),
       "lottery-free-draw-given"},
      {"drawn prize not on the list", "lottery",
       kernel([](auto& f) { f.shiftedRecord = "DailyLottoryRec"; }), "lottery-prize-listed"},
      {"refresh refused with the money there", "lottery",
       [](ReferenceHost& host) { host.StandIns().capital.PlantAnswersNoMoney(true); },
       "lottery-refresh-refused"},
      {"gift claimed short of the card", "freshman",
       kernel([](auto& f) { f.deflatedGiftClaims = true; }), "freshman-claim-count"},
      {"an item placed on a draw", "lottery",
       [](ReferenceHost& host) { host.Kernel().AddCustomCallback(150320, PlaceItemOnDraw, 3); },
       "effect-without-request"},
  };
  const ScratchDir failures("soak_planted");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SoakOptions options = SmallSoak(1, 3, 20, 2.0);
    options.faults.clear();
    options.activities = {c.activity};
    options.plant = c.plant;
    options.failureDir = failures.Path();
    std::ostringstream progress;
    const SoakSummary summary = RunSoak(options, progress);
    EXPECT_EQ(summary.exitCode, 1) << progress.str();
    EXPECT_EQ(summary.violation, c.invariant) << summary.violationText;
  }
}

// A library that gives its prize on every claim breaks the ledger's
// invariants; the scenario the soak writes, shrunk to fewer of the
// commands run, replays through the scenario runner alone to a failed check
// of the same effect, as the full one does.
TEST(SoakTest, ReplayedFailureReachesTheSameViolation) {
  const ScratchDir failures("soak_replay");
  SoakOptions options = SmallSoak(5, 5, 10, 1.0);
  options.libraryPath = SOAK_EAGER_PRIZE_LIBRARY;
  options.activities = {"online"};
  options.failureDir = failures.Path();
  std::ostringstream progress;
  const SoakSummary summary = RunSoak(options, progress);
  ASSERT_EQ(summary.exitCode, 1) << progress.str();
  ASSERT_FALSE(summary.scenarioPath.empty()) << summary.violationText;

  EXPECT_LT(summary.scenarioCommands, summary.fullCommands)
      << summary.scenarioCommands << " of " << summary.fullCommands << " commands";

  ScenarioOptions replay;
  replay.libraryPath = SOAK_EAGER_PRIZE_LIBRARY;
  replay.resourceDir = kBundledResources;
  for (const std::string& path : {summary.scenarioPath, summary.fullScenarioPath}) {
    SCOPED_TRACE(path);
    const ScenarioResult result = RunScenarioFile(path, replay);
    EXPECT_EQ(result.exitCode, 1) << result.errors;
    // The check appended to the commands fails there, on the same effect.
    ASSERT_FALSE(summary.replayCheck.empty());
    const std::string failed = "expectation failed: " + summary.replayCheck.back();
    EXPECT_NE(result.errors.find(failed), std::string::npos) << failed << "\n" << result.errors;
    EXPECT_EQ(result.errors.find("expectation failed", result.errors.find(failed) + 1),
              std::string::npos)
        << "only the appended check fails\n"
        << result.errors;
  }
}

}  // namespace
