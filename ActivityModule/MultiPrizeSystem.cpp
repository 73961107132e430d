#include "ActivityModule/MultiPrizeSystem.h"

float MultiPrizeSystem::GetActivityRate(IKernel* /*kernel*/, int /*activityId*/) { return 0.0f; }
