#include "ActivityModule/DoubleExpSystem.h"

#include "ActivityModule/RateParameter.h"

namespace {

// A running event answers 1.0 until a "Mul" setting arrives; a stopped one
// answers 0.0.
constexpr float kInitialRate = 1.0f;
constexpr float kRateWhenStopped = 0.0f;

ModuleWideRate doubleExpRate(kInitialRate, kRateWhenStopped);

DoubleExpSystem* doubleExpSystem = nullptr;

}  // namespace

bool DoubleExpSystem::Init(IKernel* /*kernel*/) {
  doubleExpSystem = this;
  return true;
}

int DoubleExpSystem::SetActivityState(IKernel* /*kernel*/, int state,
                                      const std::string& /*activityId*/) {
  doubleExpRate.SetState(state);
  return 1;
}

int DoubleExpSystem::SetActivityParam(IKernel* /*kernel*/, const std::string& params,
                                      const std::string& /*activityId*/) {
  doubleExpRate.SetParam(params);
  return 1;
}

float DoubleExpSystem::GetActivityRate(IKernel* /*kernel*/, int /*activityId*/) {
  return doubleExpRate.Current();
}
