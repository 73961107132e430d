// Loads the installed library through its exports, checks the interface
// version and creates every module on the creator list.
#include <dlfcn.h>

#include <cstdio>

#include "Interface/ModuleExports.h"

int main() {
  // RTLD_NOW resolves every symbol at load time, so an unresolved dependency fails here rather
  // than on a later call.
  void* library = dlopen(ACTIVITY_MODULE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", ACTIVITY_MODULE_LIBRARY, dlerror());
    return 1;
  }
  auto getVersion =
      reinterpret_cast<QvGameLogic_GetVersionFunction>(dlsym(library, kGetVersionSymbol));
  auto getCreators = reinterpret_cast<QvGameLogic_GetModuleCreatorFunction>(
      dlsym(library, kGetModuleCreatorSymbol));
  if (getVersion == nullptr || getCreators == nullptr) {
    std::fprintf(stderr, "exports missing\n");
    return 1;
  }
  // The version is checked before any creator is touched, so an incompatible library is refused
  // before its list is walked.
  if (getVersion() != kModuleInterfaceVersion) {
    std::fprintf(stderr, "interface version 0x%x, expected 0x%x\n", getVersion(),
                 kModuleInterfaceVersion);
    return 1;
  }
  int created = 0;
  // The creators form a singly linked list through next, ending at null.
  for (IModuleCreator* creator = getCreators(); creator != nullptr; creator = creator->next) {
    if (creator->Create() == nullptr) return 1;
    std::printf("%s\n", creator->GetName());
    ++created;
  }
  dlclose(library);
  // Succeeds only when exactly nine creators each returned a non-null module.
  return created == 9 ? 0 : 1;
}
