// DatePrizeSystem: prize letters for runs of consecutive days online inside
// an activity (activity type 8). Every player's "LastContinueDays" is
// watched through CriticalManagerSystem; at each reported change, every
// running activity that watches the changed property counts the run of days
// (the property plus 1), capped by how many days the activity has lasted
// since its start day, and mails its prize letter when that count equals
// the activity's target.
//
//   activity param 8 "LastContinueDays,3|5001,1" 1
//   activity dates 8 "2011-11-09,2011-11-15" 1
//   activity state 8 1 1
//   // on 2011-11-11 a change that leaves LastContinueDays at 2 counts
//   // 3 days and mails the letter; on 2011-11-10 the activity's 2 days cap it
#pragma once

#include <string>

#include "Interface/IKernel.h"
#include "Interface/IModule.h"

class DatePrizeSystem final : public IActivityRuleSystem {
 public:
  // The player property whose changes reach the module, whatever the
  // activities watch.
  static constexpr const char* kWatchedPlayerProperty = "LastContinueDays";

  // Finds CriticalManagerSystem, then LetterSystem; false, after reporting
  // the first missing one, when one is missing.
  bool Init(IKernel* kernel) override;
  // Registers the player's "OnLoad" (which attaches the watch) and
  // C_CheckAttriAchieve with the critical manager.
  bool AfterInit(IKernel* kernel) override;

  // Sets the state of a configured activity; an unknown id is ignored.
  int SetActivityState(IKernel* kernel, int state, const std::string& activityId) override;
  // Watched property, target (the days of the run) and rewards from params;
  // creates the activity when it is new.
  int SetActivityParam(IKernel* kernel, const std::string& params,
                       const std::string& activityId) override;
  // Letter subject and body ("SUBJECT#BODY"); creates the activity when it
  // is new.
  int SetActivityLetter(IKernel* kernel, const std::string& value,
                        const std::string& activityId) override;
  // Start and end day ("YYYY-MM-DD,YYYY-MM-DD"); creates the activity when
  // it is new. Only the start day is ever read.
  int SetActivityDates(IKernel* kernel, const std::string& value,
                       const std::string& activityId) override;

  // The consecutive-days check, run by the critical manager when a watched
  // property of player changes. Activities are checked in ascending order
  // of id. A null propertyName reads as the empty name.
  static int C_CheckAttriAchieve(IKernel* kernel, const ObjectId& player,
                                 const char* propertyName);
};
