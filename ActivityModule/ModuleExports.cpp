// The library's exports and its creator list. The nine creators are static
// objects of this one file, so they are constructed (and pushed onto the
// list) in the order written here and torn down in the reverse order at
// unload. That teardown calls Shut after the other files' static objects
// with destructors may already be destroyed, so no module's Shut may touch
// such an object.
#include "Interface/ModuleExports.h"

#include <new>

#include "ActivityModule/ActivitySystem.h"
#include "ActivityModule/AttriAchievePrizeSystem.h"
#include "ActivityModule/BFActivitySystem.h"
#include "ActivityModule/DailyLotterySystemNew.h"
#include "ActivityModule/DatePrizeSystem.h"
#include "ActivityModule/DoubleExpSystem.h"
#include "ActivityModule/FreshmanCardSystem.h"
#include "ActivityModule/ModuleNames.h"
#include "ActivityModule/MultiPrizeSystem.h"
#include "ActivityModule/OnlinePrizeSystem.h"

namespace {

IModuleCreator* creatorListHead = nullptr;

// A creator that makes one Module under name. Construction pushes it onto
// the front of the list; destruction (at unload) shuts the module down and
// destroys it.
template <class Module>
class ModuleCreator final : public IModuleCreator {
 public:
  // Runs while the host loads the library, where nothing may throw.
  explicit ModuleCreator(const char* name) noexcept : name_(name) {
    next = creatorListHead;
    creatorListHead = this;
  }
  ModuleCreator(const ModuleCreator&) = delete;
  ModuleCreator& operator=(const ModuleCreator&) = delete;

  const char* GetName() override { return name_; }

  ~ModuleCreator() override {
    if (module != nullptr) module->Shut();
    delete module;
    module = nullptr;
  }

  IModule* Create() override {
    if (module == nullptr) module = new (std::nothrow) Module();
    return module;
  }

 private:
  const char* name_;
};

using ActivitySystemModuleCreator = ModuleCreator<ActivitySystem>;
using DailyLotterySystemNewModuleCreator = ModuleCreator<DailyLotterySystemNew>;
using OnlinePrizeSystemModuleCreator = ModuleCreator<OnlinePrizeSystem>;
using DoubleExpSystemModuleCreator = ModuleCreator<DoubleExpSystem>;
using FreshmanCardSystemModuleCreator = ModuleCreator<FreshmanCardSystem>;
using BFActivitySystemModuleCreator = ModuleCreator<BFActivitySystem>;
using MultiPrizeSystemModuleCreator = ModuleCreator<MultiPrizeSystem>;
using AttriAchievePrizeSystemModuleCreator = ModuleCreator<AttriAchievePrizeSystem>;
using DatePrizeSystemModuleCreator = ModuleCreator<DatePrizeSystem>;

// Registration order; the list a host walks from the head is the reverse.
ActivitySystemModuleCreator activitySystemModuleCreator(kActivitySystemName);
DailyLotterySystemNewModuleCreator dailyLotterySystemNewModuleCreator(kDailyLotterySystemName);
OnlinePrizeSystemModuleCreator onlinePrizeSystemModuleCreator(kOnlinePrizeSystemName);
DoubleExpSystemModuleCreator doubleExpSystemModuleCreator(kDoubleExpSystemName);
FreshmanCardSystemModuleCreator freshmanCardSystemModuleCreator(kFreshmanCardSystemName);
BFActivitySystemModuleCreator bfActivitySystemModuleCreator(kBFActivitySystemName);
MultiPrizeSystemModuleCreator multiPrizeSystemModuleCreator(kMultiPrizeSystemName);
AttriAchievePrizeSystemModuleCreator attriAchievePrizeSystemModuleCreator(kAttriAchievePrizeSystemName);
DatePrizeSystemModuleCreator datePrizeSystemModuleCreator(kDatePrizeSystemName);

}  // namespace

extern "C" {

__attribute__((visibility("default"))) IModuleCreator* QvGameLogic_GetModuleCreator() {
  return creatorListHead;
}

__attribute__((visibility("default"))) int QvGameLogic_GetVersion() {
  return kModuleInterfaceVersion;
}

}  // extern "C"
