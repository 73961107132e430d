// MultiPrizeSystem: prize multipliers per activity (activity type 5).
#pragma once

#include "Interface/IModule.h"

class MultiPrizeSystem final : public IActivityRateSystem {
 public:
  float GetActivityRate(IKernel* kernel, int activityId) override;
};
