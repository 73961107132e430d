#include "ActivityModule/BFActivitySystem.h"

#include "ActivityModule/RateParameter.h"

namespace {

// Outside the activity the factor is neutral; a running activity without a
// "Mul" setting answers 0.0 until one arrives.
constexpr float kInitialRate = 0.0f;
constexpr float kRateWhenStopped = 1.0f;

ModuleWideRate bfActivityRate(kInitialRate, kRateWhenStopped);

BFActivitySystem* bfActivitySystem = nullptr;

}  // namespace

bool BFActivitySystem::Init(IKernel* /*kernel*/) {
  bfActivitySystem = this;
  return true;
}

int BFActivitySystem::SetActivityState(IKernel* /*kernel*/, int state,
                                       const std::string& /*activityId*/) {
  bfActivityRate.SetState(state);
  return 1;
}

int BFActivitySystem::SetActivityParam(IKernel* /*kernel*/, const std::string& params,
                                       const std::string& /*activityId*/) {
  bfActivityRate.SetParam(params);
  return 1;
}

float BFActivitySystem::GetActivityRate(IKernel* /*kernel*/, int /*activityId*/) {
  return bfActivityRate.Current();
}
