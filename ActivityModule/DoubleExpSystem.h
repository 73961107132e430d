// DoubleExpSystem: the module-wide double-experience multiplier, addressed by name.
#pragma once

#include "Interface/IModule.h"

class DoubleExpSystem final : public IActivityRateSystem {
 public:
  float GetActivityRate(IKernel* kernel, int activityId) override;
};
