#include "ActivityModule/AttriAchievePrizeSystem.h"

#include <atomic>
#include <cstdint>
#include <map>

#include "ActivityModule/PrizeLetterActivity.h"
#include "Interface/IKernel.h"
#include "Interface/IVarList.h"
#include "Utility/Report.h"
#include "Utility/Text.h"

namespace {

// Location of this module's reports.
constexpr const char* kSourceName = "AttriAchievePrizeSystem";

constexpr const char* kWatchedPlayerProperty = AttriAchievePrizeSystem::kWatchedPlayerProperty;
constexpr const char* kCheckCallbackName = "AttriAchievePrizeSystem::C_CheckAttriAchieve";

// The player property that holds the counting activity's count.
constexpr const char* kCountProperty = "TotalOnlineActivityDays";
constexpr int kCountReportLine = 37;
constexpr const char* kCountReportText =
    "AttriAchievePrizeSystem: the player's TotalOnlineActivityDays cannot be written: the "
    "counting activity mails no letter";
// A class that cannot keep the count is reported once per library load.
std::atomic<bool> countReported{false};

// Activities by id, checked in ascending order; never removed.
std::map<int, AchieveActivity> activities;

AttriAchievePrizeSystem* attriAchievePrizeSystem = nullptr;
PrizeLetterSiblings siblings;

int OnPlayerLoad(IKernel* kernel, const ObjectId& player, const ObjectId&, const IVarList&) {
  WatchPlayerProperty(kernel, siblings, player, kWatchedPlayerProperty, kCheckCallbackName);
  return 1;
}

// The counting activity's step: one more change counted; the letter goes
// out when the count passes through the target. The count wraps as 32-bit
// arithmetic does (through uint32_t, so the wrap is defined behaviour).
void CountChange(IKernel* kernel, const ObjectId& player, const AchieveActivity& activity) {
  const int count = static_cast<int>(
      static_cast<std::uint32_t>(kernel->QueryInt(player, kCountProperty)) + 1u);
  // A count that is not kept would pass through the target on every
  // change and mail the letter each time.
  if (!kernel->SetInt(player, kCountProperty, count)) {
    if (!countReported.exchange(true)) {
      ReportProblem(kernel, kCountReportText, kSourceName, kCountReportLine);
    }
    return;
  }
  if (count == StringToInt(activity.targetValue)) {
    SendPrizeLetter(kernel, siblings.letterSystem, player, activity);
  }
}

// True when the changed property stands at the activity's target: ints and
// floats compare exactly; a property of any other type never does.
bool ReachesTarget(IKernel* kernel, const ObjectId& player, const char* propertyName,
                   const AchieveActivity& activity) {
  switch (kernel->GetPropertyType(player, propertyName)) {
    case VarTypeInt:
      return kernel->QueryInt(player, propertyName) == StringToInt(activity.targetValue);
    case VarTypeFloat:
      return kernel->QueryFloat(player, propertyName) == StringToFloat(activity.targetValue);
    default:
      return false;
  }
}

}  // namespace

bool AttriAchievePrizeSystem::Init(IKernel* kernel) {
  if (!FindPrizeLetterSiblings(kernel, kSourceName, siblings)) return false;
  attriAchievePrizeSystem = this;
  return true;
}

bool AttriAchievePrizeSystem::AfterInit(IKernel* kernel) {
  RegisterPropertyWatch(kernel, siblings, OnPlayerLoad, C_CheckAttriAchieve, kCheckCallbackName);
  return true;
}

int AttriAchievePrizeSystem::SetActivityState(IKernel* /*kernel*/, int state,
                                              const std::string& activityId) {
  SetExistingActivityState(activities, state, activityId);
  return 1;
}

int AttriAchievePrizeSystem::SetActivityParam(IKernel* /*kernel*/, const std::string& params,
                                              const std::string& activityId) {
  ApplyActivityParam(FindOrCreateActivity(activities, activityId), params);
  return 1;
}

int AttriAchievePrizeSystem::SetActivityLetter(IKernel* /*kernel*/, const std::string& value,
                                               const std::string& activityId) {
  ApplyActivityLetter(FindOrCreateActivity(activities, activityId), value);
  return 1;
}

int AttriAchievePrizeSystem::C_CheckAttriAchieve(IKernel* kernel, const ObjectId& player,
                                                 const char* propertyName) {
  if (propertyName == nullptr) propertyName = "";
  for (const auto& [id, activity] : activities) {
    // While the counting activity is stopped every change clears the
    // count, so its next run counts from 0.
    if (id == kCountingActivityId && !activity.IsRunning()) {
      kernel->SetInt(player, kCountProperty, 0);
    }
    if (!activity.IsRunning() || activity.watchedProperty != propertyName) continue;
    if (id == kCountingActivityId) {
      CountChange(kernel, player, activity);
    } else if (ReachesTarget(kernel, player, propertyName, activity)) {
      SendPrizeLetter(kernel, siblings.letterSystem, player, activity);
    }
  }
  return 1;
}
