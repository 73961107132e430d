// The conformance kit: a server team links it with its own kernel and
// sibling modules, and it loads libActivityModule against them and checks
// what the library relies on, with one message a person can act on for
// each failure. It compiles as C++11 and later, like the border headers.
//
//   class MyServer final : public ConformanceServer { ... };  // over your kernel
//   int main(int argc, char** argv) {
//     MyServer server;
//     return RunConformanceMain(server, argc, argv);  // argv[1]: the library
//   }
//
// The checks, in the order they run (ConformanceCheck):
//   library        the library loads, its version matches, Init and AfterInit succeed
//   classes        "OnCreateClass" of "player" fires after AfterInit with the class
//                  index as argument 0, and the class then holds what the class
//                  file declares ("LoginTime", "ClientOnlineTime", "GetGiftCount")
//   properties     the player class declares "Name" (wide text) and "Level" (int)
//   login-time     at "OnEntry", "LoginTime" holds the login moment in Unix seconds
//   event-order    a login fires "OnLoad", then "OnEntry", once each
//   writes         SetInt of the player's int properties succeeds and reads back
//   online-store   SetInt64 of "ClientOnlineTime" adds and moves "LoginTime" on
//   heartbeat      a heartbeat that removes itself inside its own call stops
//   siblings       each sibling module is of its interface and answers a probe
//   strings        std::string crosses the border intact (same string ABI)
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "Interface/IKernel.h"
#include "Interface/IModule.h"
#include "Interface/ObjectId.h"
#include "Interface/WideText.h"

// What the kit needs of a server: its kernel and the few things a server
// does on its own (class creation, players, logins, time). Implement it
// over your server; the kit calls nothing else.
class ConformanceServer {
 public:
  // The kernel the library is handed in every call.
  virtual IKernel* Kernel() = 0;
  // Makes a module of the library findable by name through
  // Kernel()->FindLogicModule, beside the server's own sibling modules
  // (which the server has registered already). False when it cannot.
  virtual bool AddLibraryModule(const char* name, IModule* module) = 0;
  // Creates the server's classes ("player", "ToolBox", ...) and fires
  // "OnCreateClass" of each, as the server does at start-up.
  virtual void CreateClasses() = 0;
  // A new online player of class "player" with its bag (child "ToolBox"),
  // whose "Name" is name; not logged in yet. The null id when it fails.
  virtual ObjectId CreatePlayer(const WideChar* name) = 0;
  // Everything the server does when the player logs in.
  virtual void Login(const ObjectId& player) = 0;
  // Lets milliseconds pass on the server's clock; heartbeats that fall due
  // run.
  virtual void Advance(int milliseconds) = 0;
  // Drops every callback, heartbeat and module of the library (it is about
  // to be unloaded): nothing of it may be called afterwards.
  virtual void ForgetLibrary() = 0;

 protected:
  ~ConformanceServer() {}
};

enum ConformanceCheck {
  kCheckLibrary = 0,
  kCheckClasses,
  kCheckProperties,
  kCheckLoginTime,
  kCheckEventOrder,
  kCheckWrites,
  kCheckOnlineStore,
  kCheckHeartBeat,
  kCheckSiblings,
  kCheckStrings,
  kConformanceCheckCount
};

// The short name of a check ("login-time"); "" for a number out of range.
const char* ConformanceCheckName(int check);

struct ConformanceOutcome {
  bool ran;
  bool passed;
  // Why it failed (the first failure of the check), NUL-terminated.
  char message[480];
};

struct ConformanceReport {
  ConformanceOutcome outcomes[kConformanceCheckCount];
  int failures;  // checks that ran and failed
};

// The server's std::string as its own build lays it out, taken where the
// server's code is compiled (this header), not where the kit was built.
struct HostStringLayout {
  std::size_t size;
  int cxx11Abi;  // _GLIBCXX_USE_CXX11_ABI of the server's build; -1 when not libstdc++
};

// A round trip of text through an activity operation, compiled in the
// server's build: pushes "Mul,2.5" for activity 9731 of type 5 through the
// dispatcher with the server's std::string, and answers the rate the
// module then gives (2.5 when the text arrived intact).
using HostStringProbe = float (*)(IKernel* kernel, IActivitySystem* dispatcher,
                                  IActivityRateSystem* rateModule);

// Runs every check against libraryPath; fills report. The library is
// loaded, its modules created, registered, Init and AfterInit run, the
// checks made, then the modules are shut, ForgetLibrary called and the
// library unloaded. REQUIRES: the library is not loaded otherwise in this
// process (its state would be shared).
void RunConformanceChecks(ConformanceServer& server, const char* libraryPath,
                          const HostStringLayout& layout, HostStringProbe probe,
                          ConformanceReport& report);

// One line a check to out: "ok   NAME" or "FAIL NAME: message"; then a
// summary line. Answers the number of failed checks.
int PrintConformanceReport(const ConformanceReport& report, std::FILE* out);

// The functions below are static: each translation unit keeps its own copy,
// compiled with that unit's string ABI, so that a unit built otherwise can
// never lend the kit its copy.
namespace conformance_detail {

static inline HostStringLayout ThisBuildStringLayout() {
  HostStringLayout layout;
  layout.size = sizeof(std::string);
#if defined(_GLIBCXX_USE_CXX11_ABI)
  layout.cxx11Abi = _GLIBCXX_USE_CXX11_ABI;
#else
  layout.cxx11Abi = -1;
#endif
  return layout;
}

static inline float ThisBuildStringProbe(IKernel* kernel, IActivitySystem* dispatcher,
                                         IActivityRateSystem* rateModule) {
  const std::string activityId = "9731";
  const std::string params = "Mul,2.5";
  dispatcher->SetActivityParam(kernel, 5, params, activityId);
  dispatcher->SetActivityState(kernel, 5, 1, activityId);
  const float rate = rateModule->GetActivityRate(kernel, 9731);
  dispatcher->SetActivityState(kernel, 5, 0, activityId);
  return rate;
}

}  // namespace conformance_detail

// The checks with this build's string layout and probe. Answers the number
// of failed checks.
static inline int RunConformance(ConformanceServer& server, const char* libraryPath,
                                 ConformanceReport& report) {
  RunConformanceChecks(server, libraryPath, conformance_detail::ThisBuildStringLayout(),
                       &conformance_detail::ThisBuildStringProbe, report);
  return report.failures;
}

// A runner's main: argv[1] is the library to load. Prints the report to
// standard output; answers 0 when every check passed, 1 when one failed, 2
// for a wrong command line.
static inline int RunConformanceMain(ConformanceServer& server, int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s LIBRARY\n", argc > 0 ? argv[0] : "conformance");
    return 2;
  }
  ConformanceReport report;
  RunConformance(server, argv[1], report);
  return PrintConformanceReport(report, stdout) == 0 ? 0 : 1;
}
