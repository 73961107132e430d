// The library's two exported functions, as a host loads them:
//
//   void* library = dlopen("libActivityModule.so", RTLD_NOW | RTLD_LOCAL);
//   auto version = (QvGameLogic_GetVersionFunction)dlsym(library, "QvGameLogic_GetVersion");
//   auto creators = (QvGameLogic_GetModuleCreatorFunction)dlsym(library, "QvGameLogic_GetModuleCreator");
//   if (version() != kModuleInterfaceVersion) { /* refuse the library */ }
//   for (IModuleCreator* c = creators(); c != nullptr; c = c->next) c->Create();
#pragma once

#include "BorderConstant.h"
#include "IModule.h"

// The version of the module interface the library was built for.
ACTIVITY_BORDER_CONSTANT int kModuleInterfaceVersion = 0x20010011;

extern "C" {
using QvGameLogic_GetVersionFunction = int (*)();
using QvGameLogic_GetModuleCreatorFunction = IModuleCreator* (*)();
}

ACTIVITY_BORDER_CONSTANT const char* kGetVersionSymbol = "QvGameLogic_GetVersion";
ACTIVITY_BORDER_CONSTANT const char* kGetModuleCreatorSymbol = "QvGameLogic_GetModuleCreator";
