// MultiPrizeSystem: prize multipliers per activity (activity type 5). The
// dispatcher hands it each activity's parameter string and state; other
// server logic asks it by what factor an activity's prizes are multiplied.
#pragma once

#include <string>

#include "Interface/IModule.h"

class MultiPrizeSystem final : public IActivityRateSystem {
 public:
  bool Init(IKernel* kernel) override;
  // Sets the state of an activity that has a rate; an activity without one
  // is left alone (no entry is created).
  int SetActivityState(IKernel* kernel, int state, const std::string& activityId) override;
  // Takes the rate from a leading "Mul" setting and stops the activity until
  // its next state; a string without it changes nothing.
  int SetActivityParam(IKernel* kernel, const std::string& params,
                       const std::string& activityId) override;
  // The activity's rate while it runs (state 1 or more); 0.0 otherwise or
  // for an activity without a rate. kernel is not read.
  float GetActivityRate(IKernel* kernel, int activityId) override;
};
