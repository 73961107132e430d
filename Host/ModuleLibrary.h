// ModuleLibrary: a logic-module library loaded the way a game server loads
// it: dlopen, the interface version, the creator list. Each Open is a fresh
// load: a library that is still loaded in the process (its state would carry
// over) is refused, and Close checks that dlclose really unloaded it.
//
//   ModuleLibrary library;
//   std::string error;
//   if (!library.Open(path, error)) { /* report error */ }
//   for (IModuleCreator* creator : library.Creators()) creator->Create();
//   ...
//   if (!library.Close(error)) { /* report error */ }
#pragma once

#include <string>
#include <vector>

#include "Interface/IModule.h"

class ModuleLibrary {
 public:
  // A creator list longer than this is taken for a broken (cyclic) list.
  static constexpr int kMaxCreators = 1000;

  ModuleLibrary() = default;
  // Closes the library when it is still open.
  ~ModuleLibrary();
  ModuleLibrary(const ModuleLibrary&) = delete;
  ModuleLibrary& operator=(const ModuleLibrary&) = delete;

  // Loads the library at path and reads its version and creator list. False
  // with a message in error when the library cannot be loaded, is loaded in
  // the process already, lacks an export, has another interface version or
  // a broken creator list (then nothing stays loaded).
  bool Open(const std::string& path, std::string& error);
  // dlclose, then checks that the library is gone from the process. False
  // with a message in error when it stayed loaded. No creator or module of
  // the library may be used afterwards.
  bool Close(std::string& error);

  bool IsOpen() const { return handle_ != nullptr; }
  int Version() const { return version_; }
  // The creators in list order, from the head.
  const std::vector<IModuleCreator*>& Creators() const { return creators_; }

  // The interface version of the library at path without keeping it loaded;
  // false with a message when it cannot be read.
  static bool ReadVersion(const std::string& path, int& version, std::string& error);

 private:
  void* handle_ = nullptr;
  std::string path_;
  int version_ = 0;
  std::vector<IModuleCreator*> creators_;
};

// The version number as the messages print it: 0x20010011.
std::string FormatInterfaceVersion(int version);
