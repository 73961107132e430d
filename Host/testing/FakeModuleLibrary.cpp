// A module library that a real one must not be: built for the host's loader
// tests with FAKE_INTERFACE_VERSION (a version the host refuses), with
// FAKE_CYCLIC_CREATORS (a creator list that never ends) or with
// FAKE_NO_EXPORTS (a shared library that exports neither function).
#include "Interface/ModuleExports.h"

namespace {

class FakeModule final : public IModule {};

class FakeCreator final : public IModuleCreator {
 public:
  const char* GetName() override { return "FakeSystem"; }
  IModule* Create() override {
    if (module == nullptr) module = &fakeModule_;
    return module;
  }

 private:
  FakeModule fakeModule_;
};

[[maybe_unused]] FakeCreator firstCreator;
[[maybe_unused]] FakeCreator secondCreator;

[[maybe_unused]] IModuleCreator* Head() {
#ifdef FAKE_CYCLIC_CREATORS
  firstCreator.next = &secondCreator;
  secondCreator.next = &firstCreator;
#endif
  return &firstCreator;
}

}  // namespace

#ifndef FAKE_NO_EXPORTS
extern "C" {

__attribute__((visibility("default"))) IModuleCreator* QvGameLogic_GetModuleCreator() {
  return Head();
}

__attribute__((visibility("default"))) int QvGameLogic_GetVersion() {
#ifdef FAKE_INTERFACE_VERSION
  return FAKE_INTERFACE_VERSION;
#else
  return kModuleInterfaceVersion;
#endif
}

}  // extern "C"
#endif
