// The built module library opened with dlopen, as a host opens it, and
// closed again when the object goes, so that the library's process-wide
// state (its creators and the modules they made) starts fresh in the next
// one:
//
//   LoadedLibrary library;
//   auto* module = static_cast<IActivityRuleSystem*>(library.CreateModule("OnlinePrizeSystem"));
//   ASSERT_NE(module, nullptr) << "cannot load " << ACTIVITY_MODULE_LIBRARY;
//
// Objects that the library's modules still use (a mock kernel, mock
// siblings) must be declared before the LoadedLibrary, so that unloading
// shuts the modules down while they exist.
#pragma once

#include <dlfcn.h>

#include <string>
#include <vector>

#include "Interface/ModuleExports.h"

class LoadedLibrary {
 public:
  explicit LoadedLibrary(const char* path = ACTIVITY_MODULE_LIBRARY)
      : handle_(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;
  ~LoadedLibrary() { Close(); }

  bool IsOpen() const { return handle_ != nullptr; }

  // Unloads the library: the creators' teardown runs. Answers what dlclose
  // answers, and 0 when the library is closed already.
  int Close() {
    int result = 0;
    if (handle_ != nullptr) result = dlclose(handle_);
    handle_ = nullptr;
    return result;
  }

  // The two exported functions; null when the library is closed or does
  // not export them.
  QvGameLogic_GetVersionFunction GetVersion() const {
    if (handle_ == nullptr) return nullptr;
    return reinterpret_cast<QvGameLogic_GetVersionFunction>(dlsym(handle_, kGetVersionSymbol));
  }
  QvGameLogic_GetModuleCreatorFunction GetModuleCreator() const {
    if (handle_ == nullptr) return nullptr;
    return reinterpret_cast<QvGameLogic_GetModuleCreatorFunction>(
        dlsym(handle_, kGetModuleCreatorSymbol));
  }

  // The creator list from its head; empty without one. Bounded, so that a
  // broken chain cannot loop a test forever.
  std::vector<IModuleCreator*> Creators() const {
    std::vector<IModuleCreator*> creators;
    const QvGameLogic_GetModuleCreatorFunction getCreators = GetModuleCreator();
    if (getCreators == nullptr) return creators;
    for (IModuleCreator* creator = getCreators(); creator != nullptr && creators.size() < 100;
         creator = creator->next) {
      creators.push_back(creator);
    }
    return creators;
  }

  // The module of that name, created through its creator; null when the
  // library or the name is missing.
  IModule* CreateModule(const std::string& name) const {
    for (IModuleCreator* creator : Creators()) {
      if (name == creator->GetName()) return creator->Create();
    }
    return nullptr;
  }

 private:
  void* handle_;
};

// True while the library at path is mapped into the process.
inline bool IsLoadedInProcess(const char* path = ACTIVITY_MODULE_LIBRARY) {
  void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}
