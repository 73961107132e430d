// Finding a sibling module by name in Init, with the library's standard
// report when it is missing.
#pragma once

#include "Interface/IKernel.h"
#include "Interface/IModule.h"
#include "Utility/Report.h"

// The module of that name as a Sibling, or null after writing "Not exist NAME
// module!" and the location sourceName (line) through Echo and Trace.
template <class Sibling>
Sibling* FindSibling(IKernel* kernel, const char* name, const char* sourceName, int line) {
  IModule* module = kernel->FindLogicModule(name);
  if (module == nullptr) {
    ReportMissingModule(kernel, name, sourceName, line);
    return nullptr;
  }
  return static_cast<Sibling*>(module);
}
