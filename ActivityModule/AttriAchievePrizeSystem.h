// AttriAchievePrizeSystem: prize letters for reaching a value of a watched player property (activity type 6).
#pragma once

#include "Interface/IModule.h"

class AttriAchievePrizeSystem final : public IActivityRuleSystem {
 public:
};
