#include "ActivityModule/MultiPrizeSystem.h"

#include <map>

#include "ActivityModule/RateParameter.h"
#include "Utility/Text.h"

namespace {

struct ActivityRateEntry {
  int state;   // the last state given; running while 1 or more
  float rate;  // the prize multiplier
};

// One entry per activity id; created by SetActivityParam, never removed.
std::map<int, ActivityRateEntry> activityRates;

MultiPrizeSystem* multiPrizeSystem = nullptr;

}  // namespace

bool MultiPrizeSystem::Init(IKernel* /*kernel*/) {
  multiPrizeSystem = this;
  return true;
}

int MultiPrizeSystem::SetActivityState(IKernel* /*kernel*/, int state,
                                       const std::string& activityId) {
  auto found = activityRates.find(StringToInt(activityId));
  if (found != activityRates.end()) found->second.state = state;
  return 1;
}

int MultiPrizeSystem::SetActivityParam(IKernel* /*kernel*/, const std::string& params,
                                       const std::string& activityId) {
  const std::optional<float> rate = FindRateSetting(params, RateSettingSearch::kFirstSettingOnly);
  if (!rate.has_value()) return 1;
  // A new rate stops the activity: it runs again only with its next state.
  activityRates[StringToInt(activityId)] = ActivityRateEntry{0, *rate};
  return 1;
}

float MultiPrizeSystem::GetActivityRate(IKernel* /*kernel*/, int activityId) {
  auto found = activityRates.find(activityId);
  if (found == activityRates.end() || found->second.state < 1) return 0.0f;
  return found->second.rate;
}
