// FreshmanCardSystem: newcomer gift cards claimed from the gift service and mailed (activity type 1).
#pragma once

#include "Interface/IModule.h"

class FreshmanCardSystem final : public IActivityRuleSystem {
 public:
};
