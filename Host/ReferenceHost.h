// ReferenceHost: one game server stand-in: the kernel with its effect log,
// the sibling stand-ins and the loaded library, and the host-side actions
// that scenarios drive (start, players, NPCs, bags, logins). Each
// ReferenceHost loads the library afresh and unloads it in Stop.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Host/EffectLog.h"
#include "Host/HostKernel.h"
#include "Host/ModuleLibrary.h"
#include "Host/SiblingStandIns.h"

class ReferenceHost {
 public:
  // The host's classes, created in this order (class indexes 1 to 4).
  static constexpr const char* kPlayerClass = "player";
  static constexpr const char* kNpcClass = "DailyLotteryNpc";
  static constexpr const char* kToolBoxClass = "ToolBox";
  static constexpr const char* kSceneClass = HostKernel::kSceneClass;
  static constexpr const char* kCreateClassEvent = "OnCreateClass";
  static constexpr const char* kLoadEvent = "OnLoad";
  static constexpr const char* kEntryEvent = "OnEntry";
  static constexpr const char* kLoginTimeProperty = "LoginTime";
  static constexpr const WideChar* kToolBoxName = u"ToolBox";
  static constexpr int kToolBoxCapacity = 20;
  // How scenarios name the scene that receives the gift service's answers.
  static constexpr const char* kSceneName = "scene";

  struct StartOptions {
    std::set<std::string> without;  // sibling stand-ins left out
    bool withAreaBoss = false;
  };

  ReferenceHost();
  // Stops the host when it is still running.
  ~ReferenceHost();
  ReferenceHost(const ReferenceHost&) = delete;
  ReferenceHost& operator=(const ReferenceHost&) = delete;

  EffectLog& Log() { return log_; }
  HostKernel& Kernel() { return kernel_; }
  SiblingStandIns& StandIns() { return standIns_; }
  bool Started() const { return started_; }

  // Loads the library, creates its modules, registers them and the
  // stand-ins, runs Init and AfterInit and creates the host's classes.
  // Prints "module NAME init ok|failed". False with error when the library
  // cannot be used (then nothing of it stays loaded).
  bool Start(const std::string& libraryPath, const StartOptions& options, std::string& error);
  // Shut on every module, then unloads the library. False with error when
  // it could not be unloaded.
  bool Stop(std::string& error);

  // The library's module of that name (not a stand-in), or null.
  IModule* LibraryModule(const std::string& name) const;
  // The stand-in names a scenario may leave out.
  static bool IsSiblingName(const std::string& name);

  // Objects that scenarios create and name. Each answers the null id with a
  // message in error when the name is taken or empty.
  ObjectId CreatePlayer(const std::string& name, std::string& error);
  ObjectId CreateNpc(const std::string& name, std::string& error);
  // The object a scenario names (the null id when there is none).
  ObjectId FindNamed(const std::string& name) const;
  ObjectId ToolBoxOf(const ObjectId& player);

  // "LoginTime" = now where the class declares it, then "OnLoad" and "OnEntry".
  void Login(const ObjectId& player);
  // The moment the library reads as now: seconds on the library's own scale
  // of the kernel clock's local time.
  std::int64_t NowSeconds();

 private:
  bool CreateClasses(std::string& error);
  bool NameIsFree(const std::string& name, std::string& error) const;

  EffectLog log_;
  HostKernel kernel_;
  SiblingStandIns standIns_;
  ModuleLibrary library_;
  // The library's modules in creator-list order.
  std::vector<std::pair<std::string, IModule*>> modules_;
  std::map<std::string, ObjectId> named_;
  bool started_ = false;
};
