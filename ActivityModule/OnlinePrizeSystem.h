// OnlinePrizeSystem: prizes for accumulated online time (activity type 2).
#pragma once

#include "Interface/IModule.h"

class OnlinePrizeSystem final : public IActivityRuleSystem {
 public:
};
