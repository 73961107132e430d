// The module interfaces: what a host creates through the creator list and
// drives through Init, AfterInit and Shut, and the activity operations of the
// rule modules and the dispatcher. Slot order is fixed: the objects cross the
// border to the host.
#pragma once

#include <string>

class IKernel;

// Base of every logic module. The defaults do nothing and succeed, so a module
// overrides only what it needs.
class IModule {
 public:
  virtual ~IModule() = default;
  // Looks up sibling modules by name and loads configuration; false when a
  // needed sibling is missing.
  virtual bool Init(IKernel* /*kernel*/) { return true; }
  // Registers callbacks; runs after this module's Init.
  virtual bool AfterInit(IKernel* /*kernel*/) { return true; }
  // Releases what Init allocated; may be called more than once.
  virtual bool Shut() { return true; }
};

// A module that runs the activities of one type. activityId is a decimal
// number as text; a state of 1 or more means running. Every operation
// answers 1.
class IActivityRuleSystem : public IModule {
 public:
  virtual int SetActivityState(IKernel* /*kernel*/, int /*state*/, const std::string& /*activityId*/) {
    return 1;
  }
  virtual int SetActivityExtra(IKernel* /*kernel*/, const std::string& /*value*/,
                               const std::string& /*activityId*/) {
    return 1;
  }
  virtual int SetActivityParam(IKernel* /*kernel*/, const std::string& /*value*/,
                               const std::string& /*activityId*/) {
    return 1;
  }
  virtual int SetActivityLetter(IKernel* /*kernel*/, const std::string& /*value*/,
                                const std::string& /*activityId*/) {
    return 1;
  }
  virtual int SetActivityDates(IKernel* /*kernel*/, const std::string& /*value*/,
                               const std::string& /*activityId*/) {
    return 1;
  }
};

// A rule module that scales a quantity ("DoubleExpSystem", "BFActivitySystem",
// "MultiPrizeSystem"): other server logic finds it by name and asks its rate.
class IActivityRateSystem : public IActivityRuleSystem {
 public:
  virtual float GetActivityRate(IKernel* kernel, int activityId) = 0;
};

// The dispatcher "ActivitySystem": the five activity operations addressed by
// activity type (1 to 8), forwarded to the rule module of that type. Every
// operation answers 1.
class IActivitySystem : public IModule {
 public:
  virtual int SetActivityState(IKernel* kernel, int type, int state,
                               const std::string& activityId) = 0;
  virtual int SetActivityExtra(IKernel* kernel, int type, const std::string& value,
                               const std::string& activityId) = 0;
  virtual int SetActivityParam(IKernel* kernel, int type, const std::string& value,
                               const std::string& activityId) = 0;
  virtual int SetActivityLetter(IKernel* kernel, int type, const std::string& value,
                                const std::string& activityId) = 0;
  virtual int SetActivityDates(IKernel* kernel, int type, const std::string& value,
                               const std::string& activityId) = 0;
};

// One creator per module, alive while the library is loaded, chained through
// next from the head that QvGameLogic_GetModuleCreator returns.
class IModuleCreator {
 public:
  // The module's name, equal to its class name; modules find each other by it.
  virtual const char* GetName() = 0;
  // Tears the module down: Shut, then destroy.
  virtual ~IModuleCreator() = default;
  // Create-once: the module made earlier, or a new one; null when no memory
  // could be had (a later call tries again).
  virtual IModule* Create() = 0;

  IModuleCreator* next = nullptr;
  IModule* module = nullptr;
};
