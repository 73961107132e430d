/*
 * Loads a logic-module library with dlopen and dlsym, checks its exported interface version
 * against the host's, and copies the linked list of creators the library returns into a vector.
 * Open stores the handle and path before any export check, so every failure path can call Close to
 * unload the library. Close then probes with RTLD_NOLOAD to confirm the library really left the
 * process. ReadVersion opens and closes a library on its own and never touches instance state.
 */
#include "Host/ModuleLibrary.h"

#include <dlfcn.h>

#include <cstdio>
#include <set>

#include "Interface/ModuleExports.h"

namespace {

// dlerror answers null when no error is pending, hence the fallback text.
std::string LastDlError() {
  const char* message = dlerror();
  return message != nullptr ? message : "unknown error";
}

bool IsLoaded(const std::string& path) {
  // With RTLD_NOLOAD, dlopen returns a handle only for a library already in the process and loads
  // nothing. That handle still counts as a reference, so it is closed at once.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

}  // namespace

std::string FormatInterfaceVersion(int version) {
  char text[16];
  // The cast keeps a negative version to eight hex digits: -1 prints as 0xFFFFFFFF. The result
  // uses 11 of the 16 bytes.
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(version));
  return text;
}

ModuleLibrary::~ModuleLibrary() {
  std::string ignored;
  // Any error from Close is dropped; a destructor has no way to report it.
  if (IsOpen()) Close(ignored);
}

bool ModuleLibrary::Open(const std::string& path, std::string& error) {
  if (IsOpen()) {
    error = "a library is open already";
    return false;
  }
  if (IsLoaded(path)) {
    error = path + ": the library is loaded in this process already; a fresh load is impossible";
    return false;
  }
  // Clears any stale dlerror message so that LastDlError reports this dlopen.
  dlerror();
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    error = "cannot load the library: " + LastDlError();
    return false;
  }
  // Stored before the export checks so that Close can unload the library on any failure below.
  handle_ = handle;
  path_ = path;
  auto getVersion =
      reinterpret_cast<QvGameLogic_GetVersionFunction>(dlsym(handle, kGetVersionSymbol));
  auto getCreators = reinterpret_cast<QvGameLogic_GetModuleCreatorFunction>(
      dlsym(handle, kGetModuleCreatorSymbol));
  std::string failure;
  if (getVersion == nullptr || getCreators == nullptr) {
    failure = path + ": not a module library (it exports no " +
              (getVersion == nullptr ? kGetVersionSymbol : kGetModuleCreatorSymbol) + ")";
  } else {
    version_ = getVersion();
    if (version_ != kModuleInterfaceVersion) {
      failure = path + ": interface version " + FormatInterfaceVersion(version_) +
                " differs from the host's " + FormatInterfaceVersion(kModuleInterfaceVersion) +
                "; the library is refused";
    } else {
      std::set<IModuleCreator*> seen;
      for (IModuleCreator* creator = getCreators(); creator != nullptr; creator = creator->next) {
        // A creator seen twice means the list loops back on itself; kMaxCreators also stops an
        // endless list of distinct creators.
        if (!seen.insert(creator).second || static_cast<int>(seen.size()) > kMaxCreators) {
          failure = path + ": the creator list does not end";
          break;
        }
        creators_.push_back(creator);
      }
    }
  }
  if (!failure.empty()) {
    std::string ignored;
    Close(ignored);
    error = failure;
    return false;
  }
  return true;
}

bool ModuleLibrary::Close(std::string& error) {
  if (!IsOpen()) return true;
  // The creators live in the library's memory, so they are dropped before it is unmapped.
  creators_.clear();
  void* handle = handle_;
  // Cleared before dlclose so that IsOpen is false even when dlclose or the check below fails.
  handle_ = nullptr;
  if (dlclose(handle) != 0) {
    error = path_ + ": dlclose failed: " + LastDlError();
    return false;
  }
  if (IsLoaded(path_)) {
    error = path_ +
            ": the library stayed loaded after dlclose; its state would leak into the next run";
    return false;
  }
  return true;
}

bool ModuleLibrary::ReadVersion(const std::string& path, int& version, std::string& error) {
  dlerror();
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    error = "cannot load the library: " + LastDlError();
    return false;
  }
  auto getVersion =
      reinterpret_cast<QvGameLogic_GetVersionFunction>(dlsym(handle, kGetVersionSymbol));
  if (getVersion != nullptr) {
    version = getVersion();
  } else {
    error = path + ": not a module library (it exports no " + kGetVersionSymbol + ")";
  }
  // The handle is closed whether or not the export was found.
  dlclose(handle);
  return getVersion != nullptr;
}
