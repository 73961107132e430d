// ActivitySystem: the dispatcher through which the server drives activities.
// It maps an activity type (1 to 8) to the name of the rule module that runs
// activities of that type, finds that module through the kernel on every
// call and forwards the operation to it. It holds no activity data.
#pragma once

#include "Interface/IModule.h"

class ActivitySystem final : public IActivitySystem {
 public:
  bool Init(IKernel* kernel) override;
  bool AfterInit(IKernel* kernel) override;
  bool Shut() override;

  // Each answers 1, whether or not a module received the call: a type outside
  // 1..8, a module the kernel does not know, or a call outside Init..Shut is
  // ignored.
  int SetActivityState(IKernel* kernel, int type, int state,
                       const std::string& activityId) override;
  int SetActivityExtra(IKernel* kernel, int type, const std::string& value,
                       const std::string& activityId) override;
  int SetActivityParam(IKernel* kernel, int type, const std::string& value,
                       const std::string& activityId) override;
  int SetActivityLetter(IKernel* kernel, int type, const std::string& value,
                        const std::string& activityId) override;
  int SetActivityDates(IKernel* kernel, int type, const std::string& value,
                       const std::string& activityId) override;
};

// The name of the rule module that runs activities of type (1 to 8), or null
// for any other type.
const char* RuleModuleNameForType(int type);
