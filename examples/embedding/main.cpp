// minimal-host: a server built against the installed ActivityModule
// packages. First the conformance kit checks this server's kernel and
// sibling modules against the library; then the online prize runs from
// login to prize: the activity is pushed through "ActivitySystem", Alice
// logs in, plays ten minutes, claims her prize (client message 84210) and
// logs out (event 1008 stores her online time).
//
//   minimal-host LIBRARY RESOURCES    (exit 0 when the prize arrived)
#include <dlfcn.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "Embedding/BorderVarList.h"
#include "Embedding/ConformanceKit.h"
#include "Interface/ModuleExports.h"
#include "MinimalServer.h"

namespace {

const int kOnlinePrizeType = 2;
const int kClaimMessage = 84210;
const int kPrizeItem = 5001;

int Fail(const char* what) {
  std::fprintf(stderr, "minimal-host: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s LIBRARY RESOURCES\n", argc > 0 ? argv[0] : "minimal-host");
    return 2;
  }
  const char* libraryPath = argv[1];
  const std::string resources = argv[2];

  std::printf("== conformance\n");
  {
    MinimalServer server(resources);
    ConformanceReport report;
    RunConformance(server, libraryPath, report);
    if (PrintConformanceReport(report, stdout) != 0) return Fail("the kit found faults");
  }

  std::printf("== online prize\n");
  MinimalServer server(resources);
  // Loading: version first, then every module created and findable by name
  // before any Init.
  void* library = dlopen(libraryPath, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return Fail(dlerror());
  QvGameLogic_GetVersionFunction getVersion =
      reinterpret_cast<QvGameLogic_GetVersionFunction>(dlsym(library, kGetVersionSymbol));
  QvGameLogic_GetModuleCreatorFunction getCreators =
      reinterpret_cast<QvGameLogic_GetModuleCreatorFunction>(
          dlsym(library, kGetModuleCreatorSymbol));
  if (getVersion == nullptr || getCreators == nullptr) return Fail("exports missing");
  if (getVersion() != kModuleInterfaceVersion) return Fail("another interface version");
  std::vector<std::pair<std::string, IModule*> > modules;
  for (IModuleCreator* creator = getCreators(); creator != nullptr; creator = creator->next) {
    IModule* module = creator->Create();
    if (module == nullptr || !server.AddLibraryModule(creator->GetName(), module)) {
      return Fail("a module could not be created");
    }
    modules.push_back(std::make_pair(std::string(creator->GetName()), module));
  }
  for (std::size_t i = 0; i < modules.size(); ++i) {
    if (!modules[i].second->Init(&server)) return Fail("a module's Init failed");
  }
  for (std::size_t i = 0; i < modules.size(); ++i) modules[i].second->AfterInit(&server);
  server.CreateClasses();

  // The activity: one prize, item 5001 after ten minutes online.
  IActivitySystem* activities =
      static_cast<IActivitySystem*>(server.FindLogicModule("ActivitySystem"));
  activities->SetActivityParam(&server, kOnlinePrizeType, "ActiveTime,10|5001", "1");
  activities->SetActivityState(&server, kOnlinePrizeType, 1, "1");

  const ObjectId alice = server.CreatePlayer(u"Alice");
  std::printf("-- Alice logs in\n");
  server.Login(alice);
  std::printf("-- ten minutes later\n");
  server.Advance(10 * 60 * 1000);
  std::printf("-- Alice claims\n");
  BorderVarList claim;
  claim.AddInt(kClaimMessage);
  server.FireCustom(alice, claim);
  std::printf("-- Alice logs out\n");
  server.Logout(alice);

  ObjectId bag;
  server.GetChildByName(bag, alice, u"ToolBox");
  const int prizes = server.CountItemsIn(bag, kPrizeItem);
  const int received = server.QueryInt(alice, "GetGiftCount");
  const int online = server.QueryInt(alice, "ClientOnlineTime");
  std::printf("bag holds %d of item %d; GetGiftCount %d; ClientOnlineTime %d\n", prizes, kPrizeItem,
              received, online);

  for (std::size_t i = 0; i < modules.size(); ++i) modules[i].second->Shut();
  server.ForgetLibrary();
  dlclose(library);
  return prizes == 1 && received == 1 && online >= 600 ? 0 : Fail("the prize did not arrive");
}
