// DailyLotterySystemNew: the daily lottery (activity type 3): per-player prize lists, free and ticket draws offered through an NPC menu.
#pragma once

#include "Interface/IModule.h"

class DailyLotterySystemNew final : public IActivityRuleSystem {
 public:
};
