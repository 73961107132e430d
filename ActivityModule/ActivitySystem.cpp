#include "ActivityModule/ActivitySystem.h"

#include <array>
#include <cstddef>

#include "ActivityModule/ModuleNames.h"
#include "Interface/IKernel.h"

namespace {

constexpr int kHighestActivityType = 8;
using TypeTable = std::array<const char*, kHighestActivityType + 1>;

// Entry 0 is never used: activity types start at 1.
constexpr TypeTable kRuleModuleByType = {
    nullptr,
    kFreshmanCardSystemName,
    kOnlinePrizeSystemName,
    kDailyLotterySystemName,
    kAreaBossSystemName,
    kMultiPrizeSystemName,
    kAttriAchievePrizeSystemName,
    kBFActivitySystemName,
    kDatePrizeSystemName,
};

ActivitySystem* activitySystem = nullptr;
// The type table exists only between Init and Shut. A plain pointer to the
// constant table: Shut also runs from the creator's teardown at unload, after
// this file's objects with destructors may already be gone.
const TypeTable* typeTable = nullptr;

int OnPlayerLoad(IKernel*, const ObjectId&, const ObjectId&, const IVarList&) { return 1; }

// The rule module that runs activities of this type, or null when the type is
// out of range, the table is absent or the kernel knows no such module. The
// lookup is made on every call: modules are not cached.
IActivityRuleSystem* FindRuleModule(IKernel* kernel, int type) {
  if (type < 1 || type > kHighestActivityType || typeTable == nullptr) return nullptr;
  IModule* module = kernel->FindLogicModule((*typeTable)[type]);
  return static_cast<IActivityRuleSystem*>(module);
}

}  // namespace

const char* RuleModuleNameForType(int type) {
  if (type < 1 || type > kHighestActivityType) return nullptr;
  return kRuleModuleByType[static_cast<std::size_t>(type)];
}

bool ActivitySystem::Init(IKernel* /*kernel*/) {
  activitySystem = this;
  typeTable = &kRuleModuleByType;
  return true;
}

bool ActivitySystem::AfterInit(IKernel* kernel) {
  kernel->AddClassCallback("player", "OnLoad", OnPlayerLoad, 3);
  return true;
}

bool ActivitySystem::Shut() {
  typeTable = nullptr;
  return true;
}

int ActivitySystem::SetActivityState(IKernel* kernel, int type, int state,
                                     const std::string& activityId) {
  if (IActivityRuleSystem* module = FindRuleModule(kernel, type)) {
    module->SetActivityState(kernel, state, activityId);
  }
  return 1;
}

int ActivitySystem::SetActivityExtra(IKernel* kernel, int type, const std::string& value,
                                     const std::string& activityId) {
  if (IActivityRuleSystem* module = FindRuleModule(kernel, type)) {
    module->SetActivityExtra(kernel, value, activityId);
  }
  return 1;
}

int ActivitySystem::SetActivityParam(IKernel* kernel, int type, const std::string& value,
                                     const std::string& activityId) {
  if (IActivityRuleSystem* module = FindRuleModule(kernel, type)) {
    module->SetActivityParam(kernel, value, activityId);
  }
  return 1;
}

int ActivitySystem::SetActivityLetter(IKernel* kernel, int type, const std::string& value,
                                      const std::string& activityId) {
  if (IActivityRuleSystem* module = FindRuleModule(kernel, type)) {
    module->SetActivityLetter(kernel, value, activityId);
  }
  return 1;
}

int ActivitySystem::SetActivityDates(IKernel* kernel, int type, const std::string& value,
                                     const std::string& activityId) {
  if (IActivityRuleSystem* module = FindRuleModule(kernel, type)) {
    module->SetActivityDates(kernel, value, activityId);
  }
  return 1;
}
