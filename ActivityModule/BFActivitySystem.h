// BFActivitySystem: the module-wide BF activity multiplier (activity type 7).
#pragma once

#include "Interface/IModule.h"

class BFActivitySystem final : public IActivityRateSystem {
 public:
  float GetActivityRate(IKernel* kernel, int activityId) override;
};
