#include "ActivityModule/DoubleExpSystem.h"

float DoubleExpSystem::GetActivityRate(IKernel* /*kernel*/, int /*activityId*/) { return 0.0f; }
