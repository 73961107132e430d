// A module library that gives online prizes wrongly, for the soak's tests:
// its "OnlinePrizeSystem" puts item 5001 into the bag on every claim (84210),
// whatever the online time and however often, and its "ActivitySystem"
// accepts every activity operation. A soak over it must stop at a broken
// invariant, and the scenario it writes must replay to the same failure.
#include <string>

#include "Interface/IKernel.h"
#include "Interface/ISiblingModules.h"
#include "Interface/ModuleExports.h"

namespace {

constexpr int kClaimMessage = 84210;
constexpr int kPrizeItem = 5001;

IContainerBaseSystem* container = nullptr;

int OnClaim(IKernel* kernel, const ObjectId& player, const ObjectId&, const IVarList&) {
  if (container == nullptr) return 1;
  ObjectId bag;
  kernel->GetChildByName(bag, player, u"ToolBox");
  ObjectId item;
  kernel->CreateItem(item, player, kPrizeItem, 0);
  if (kernel->Exists(bag) && kernel->Exists(item)) container->PlaceItem(kernel, bag, item, 0, 0);
  return 1;
}

class EagerPrizeSystem final : public IActivityRuleSystem {
 public:
  bool Init(IKernel* kernel) override {
    container = static_cast<IContainerBaseSystem*>(kernel->FindLogicModule("ContainerBaseSystem"));
    return container != nullptr;
  }
  bool AfterInit(IKernel* kernel) override {
    return kernel->AddCustomCallback(kClaimMessage, OnClaim, 3);
  }
};

class AcceptingActivitySystem final : public IActivitySystem {
 public:
  int SetActivityState(IKernel*, int, int, const std::string&) override { return 1; }
  int SetActivityExtra(IKernel*, int, const std::string&, const std::string&) override { return 1; }
  int SetActivityParam(IKernel*, int, const std::string&, const std::string&) override { return 1; }
  int SetActivityLetter(IKernel*, int, const std::string&, const std::string&) override {
    return 1;
  }
  int SetActivityDates(IKernel*, int, const std::string&, const std::string&) override { return 1; }
};

template <class Module>
class Creator final : public IModuleCreator {
 public:
  explicit Creator(const char* name) : name_(name) {}
  const char* GetName() override { return name_; }
  IModule* Create() override {
    if (module == nullptr) module = &module_;
    return module;
  }

 private:
  const char* name_;
  Module module_;
};

Creator<AcceptingActivitySystem> activityCreator("ActivitySystem");
Creator<EagerPrizeSystem> prizeCreator("OnlinePrizeSystem");

}  // namespace

extern "C" {

__attribute__((visibility("default"))) IModuleCreator* QvGameLogic_GetModuleCreator() {
  activityCreator.next = &prizeCreator;
  return &activityCreator;
}

__attribute__((visibility("default"))) int QvGameLogic_GetVersion() {
  return kModuleInterfaceVersion;
}

}  // extern "C"
