// AttriAchievePrizeSystem: prize letters for reaching a value of a watched
// player property (activity type 6). Every player's "TotalOnlineDays" is
// watched through CriticalManagerSystem; at each reported change, every
// running activity that watches the changed property mails its prize letter
// when the property stands at the activity's target. Activity 6002 counts
// the changes instead, in "TotalOnlineActivityDays", and mails its letter
// when the count reaches the target.
//
//   activity param 6 "TotalOnlineDays,7|5001,2;6003,1" 1
//   activity letter 6 "Seven days#Thank you for playing" 1
//   activity state 6 1 1
//   // a change that leaves TotalOnlineDays at 7 mails the letter with the
//   // attachments 5001,2,,,;6003,1,,,;
#pragma once

#include <string>

#include "Interface/IKernel.h"
#include "Interface/IModule.h"

class AttriAchievePrizeSystem final : public IActivityRuleSystem {
 public:
  // The player property whose changes reach the module, whatever the
  // activities watch; and the activity that counts the changes instead.
  static constexpr const char* kWatchedPlayerProperty = "TotalOnlineDays";
  static constexpr int kCountingActivityId = 6002;

  // Finds CriticalManagerSystem, then LetterSystem; false, after reporting
  // the first missing one, when one is missing.
  bool Init(IKernel* kernel) override;
  // Registers the player's "OnLoad" (which attaches the watch) and
  // C_CheckAttriAchieve with the critical manager.
  bool AfterInit(IKernel* kernel) override;

  // Sets the state of a configured activity; an unknown id is ignored.
  int SetActivityState(IKernel* kernel, int state, const std::string& activityId) override;
  // Watched property, target and rewards from params; creates the activity
  // when it is new.
  int SetActivityParam(IKernel* kernel, const std::string& params,
                       const std::string& activityId) override;
  // Letter subject and body ("SUBJECT#BODY"); creates the activity when it
  // is new.
  int SetActivityLetter(IKernel* kernel, const std::string& value,
                        const std::string& activityId) override;

  // The achievement check, run by the critical manager when a watched
  // property of player changes. Activities are checked in ascending order
  // of id. A null propertyName reads as the empty name.
  static int C_CheckAttriAchieve(IKernel* kernel, const ObjectId& player,
                                 const char* propertyName);
};
