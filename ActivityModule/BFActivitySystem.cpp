#include "ActivityModule/BFActivitySystem.h"

float BFActivitySystem::GetActivityRate(IKernel* /*kernel*/, int /*activityId*/) { return 0.0f; }
