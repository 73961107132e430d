// DatePrizeSystem: prize letters for runs of consecutive days online inside an activity (activity type 8).
#pragma once

#include "Interface/IModule.h"

class DatePrizeSystem final : public IActivityRuleSystem {
 public:
};
