// BFActivitySystem: the module-wide BF activity multiplier (activity type 7).
// The dispatcher hands it the parameter string and state; every activity id
// names the one rate.
#pragma once

#include <string>

#include "Interface/IModule.h"

class BFActivitySystem final : public IActivityRateSystem {
 public:
  bool Init(IKernel* kernel) override;
  int SetActivityState(IKernel* kernel, int state, const std::string& activityId) override;
  // Takes the first "Mul" setting of the first part; the state is kept.
  int SetActivityParam(IKernel* kernel, const std::string& params,
                       const std::string& activityId) override;
  // The rate (0.0 until configured) while running; 1.0 otherwise.
  float GetActivityRate(IKernel* kernel, int activityId) override;
};
