// ReferenceHost: one game server stand-in: the kernel with its effect log,
// the sibling stand-ins and the loaded library, and the host-side actions
// that scenarios drive (start, restart, players, NPCs, bags, logins). Each
// ReferenceHost loads the library afresh and unloads it in Stop.
//
//   ReferenceHost host;
//   std::string error;
//   host.Start(libraryPath, {}, error);
//   ...                                  // players, activities, play
//   if (!host.Restart(/*keepData=*/false, error)) { /* report error */ }
//   host.FindNamed("Alice");             // the same player, under a new id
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
  static constexpr const char* kLoginTimeProperty = HostKernel::kLoginTimeProperty;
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
  // What a server does when it restarts. Every object that a scenario named
  // (and everything below it: bags and their items) keeps only the values
  // of the properties and records its class declares as saved, and with
  // keepData its runtime data values; everything else of it is dropped.
  // Then the modules are shut, the library is unloaded and loaded afresh
  // from the same path with the same start options, Init and AfterInit
  // run, the classes are created again, the objects come back under new
  // ids with their names (FindNamed answers the new ids), bags keep their
  // capacity, players their money and gift cards, and every player logs in
  // again (Login, in creation order). Heartbeats, callbacks, property
  // watches, pending gift answers, menus and gathering belong to the old
  // run and are gone. Activity parameters and states are not pushed again.
  // Prints what Start and the logins print. False with error when the
  // host is not started or the library cannot be unloaded or loaded again
  // (then the host is stopped). REQUIRES: no call into the library is
  // running (not from a callback or heartbeat); answers the gift service
  // still owes may be pending, and are dropped.
  bool Restart(bool keepData, std::string& error);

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
  // Start without the check: opens the library and runs it up to the classes.
  bool Load(std::string& error);
  bool CreateClasses(std::string& error);
  bool NameIsFree(const std::string& name, std::string& error) const;

  EffectLog log_;
  HostKernel kernel_;
  SiblingStandIns standIns_;
  ModuleLibrary library_;
  std::string libraryPath_;
  StartOptions startOptions_;
  // The library's modules in creator-list order.
  std::vector<std::pair<std::string, IModule*>> modules_;
  std::map<std::string, ObjectId> named_;
  bool started_ = false;
};
