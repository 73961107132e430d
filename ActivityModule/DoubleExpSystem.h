// DoubleExpSystem: the module-wide double-experience multiplier. No activity
// type reaches it: callers find it by its name and set its state and
// parameter string directly; every activity id names the one rate.
#pragma once

#include <string>

#include "Interface/IModule.h"

class DoubleExpSystem final : public IActivityRateSystem {
 public:
  bool Init(IKernel* kernel) override;
  int SetActivityState(IKernel* kernel, int state, const std::string& activityId) override;
  // Takes the first "Mul" setting of the first part; the state is kept, so a
  // new rate applies at once while the event runs.
  int SetActivityParam(IKernel* kernel, const std::string& params,
                       const std::string& activityId) override;
  // The rate (1.0 until configured) while running; 0.0 otherwise.
  float GetActivityRate(IKernel* kernel, int activityId) override;
};
