// OnlinePrizeSystem: prizes for accumulated online time (activity type 2).
// The activity's parameter string sets a series of prizes, each one item due
// after a number of minutes online; a per-player heartbeat tells the client
// when the next prize is due, and the client claims it with a message.
//
//   activity param 2 "ActiveTime,10|5001#ActiveTime,30|5002" 1
//   // prize 0: item 5001 after 600 s online; prize 1: item 5002 after 1800 s
#pragma once

#include <string>

#include "Interface/IKernel.h"
#include "Interface/IModule.h"

class OnlinePrizeSystem final : public IActivityRuleSystem {
 public:
  // Finds GatherSystem, ContainerBaseSystem, SysInfoSystem, MsgBoxSystem and
  // LogSystem; false, after reporting the first missing one, when one is
  // missing.
  bool Init(IKernel* kernel) override;
  // Registers the player callbacks, the claim message and the heartbeat.
  bool AfterInit(IKernel* kernel) override;
  // Nothing to release: the module's state goes with the library.
  bool Shut() override;

  // The activity runs while state is 1 or more. activityId is not used.
  int SetActivityState(IKernel* kernel, int state, const std::string& activityId) override;
  // Replaces the prize series with the one in params. activityId is not used.
  int SetActivityParam(IKernel* kernel, const std::string& params,
                       const std::string& activityId) override;

  // The per-player heartbeat: sends the due message for the next prize while
  // it is due, and removes itself once no prize is left for the player (every
  // prize received, or the next entry names no item).
  static int H_CheckOnlineTime(IKernel* kernel, const ObjectId& player);
};
