// The online-prize module's promise to serialise its handlers with its lock,
// checked from two threads: the host's logic thread runs the player's
// heartbeats, entries and claims while a second thread, as a server's
// activity control might, keeps rebuilding the prize series through the
// dispatcher and switching the activity on. Under ThreadSanitizer every
// access to the module's state outside the lock is reported and fails the
// run; the player must still receive each prize of the series exactly once.
// The check means something only under ThreadSanitizer, so other builds skip
// it (scripts/test runs it in the tsan preset).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ActivityModule/ModuleNames.h"
#include "Host/ReferenceHost.h"
#include "Interface/IModule.h"
#include "Utility/VarList.h"
#include "tests/support/Scenario.h"

#if defined(__SANITIZE_THREAD__)
#define ACTIVITY_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ACTIVITY_THREAD_SANITIZER 1
#endif
#endif

namespace {

constexpr int kOnlinePrizeType = 2;
constexpr int kClaimMessage = 84210;
constexpr const char* kActivityId = "1";
// One series of three prizes written two ways: every rebuild empties and
// refills the table, and the player's series stays the same.
constexpr const char* kSeriesTexts[] = {"ActiveTime,1|5001#ActiveTime,2|5002#ActiveTime,3|5003",
                                        "activetime,1;x,1|5001##ACTIVETIME,2|5002#ActiveTime,3|5003;9"};
constexpr int kRebuilds = 2000;
// Two-second heartbeats: three minutes make every prize due.
constexpr int kMinimumRounds = 200;
constexpr std::int64_t kHeartBeatMs = 2000;

TEST(OnlinePrizeThreadsTest, ClaimsAndHeartbeatsWhileAnotherThreadRebuildsTheSeries) {
#ifndef ACTIVITY_THREAD_SANITIZER
  GTEST_SKIP() << "a ThreadSanitizer check; the tsan preset runs it";
#endif
  ReferenceHost host;
  HostKernel& kernel = host.Kernel();
  kernel.Clock().Activate();
  kernel.SetResourcePath(ACTIVITY_SOURCE_DIR "/examples/resources");
  std::string error;
  ASSERT_TRUE(host.Start(ACTIVITY_MODULE_LIBRARY, {}, error)) << error;
  auto* dispatcher = static_cast<IActivitySystem*>(host.LibraryModule(kActivitySystemName));
  ASSERT_NE(dispatcher, nullptr);
  dispatcher->SetActivityParam(&kernel, kOnlinePrizeType, kSeriesTexts[0], kActivityId);
  dispatcher->SetActivityState(&kernel, kOnlinePrizeType, 1, kActivityId);
  const ObjectId player = host.CreatePlayer("Alice", error);
  ASSERT_FALSE(player.IsNull()) << error;
  host.Login(player);

  std::atomic<bool> controlDone{false};
  std::thread activityControl([&] {
    for (int i = 0; i < kRebuilds; ++i) {
      dispatcher->SetActivityParam(&kernel, kOnlinePrizeType, kSeriesTexts[i % 2], kActivityId);
      dispatcher->SetActivityState(&kernel, kOnlinePrizeType, 1, kActivityId);
    }
    controlDone = true;
  });
  // The host's logic thread: time passes, the client claims, the player
  // re-enters, for as long as the other thread is busy.
  for (int round = 0; round < kMinimumRounds || !controlDone; ++round) {
    kernel.Advance(kHeartBeatMs);
    CVarList claim;
    claim.AddInt(kClaimMessage);
    kernel.FireCustom(player, claim);
    CVarList none;
    kernel.FireObjectEvent(player, "OnEntry", player, none);
  }
  activityControl.join();

  EXPECT_EQ(LinesStartingWith(OutputLines(host.Log().Output()), {"bag+ Alice"}),
            (std::vector<std::string>{"bag+ Alice 5001", "bag+ Alice 5002", "bag+ Alice 5003"}));
  EXPECT_EQ(kernel.QueryInt(player, "GetGiftCount"), 3);
  EXPECT_EQ(kernel.TakeFault(), "");
  ASSERT_TRUE(host.Stop(error)) << error;
}

}  // namespace
