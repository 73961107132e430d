/*
 * Loads a game-logic shared library into a test server and runs a fixed sequence of checks against
 * the server's kernel, recording a pass or fail outcome for each check in a ConformanceReport.
 * RunConformanceChecks resets the report and points the global observed at a local record, so the
 * kit's plain-function callbacks can note what the server fires. It then drives Run in a required
 * order: Start (load, version check, create, register, Init, AfterInit), probe registration, class
 * and player creation, checks before and after Login, then Stop. Fail keeps only the first message
 * of each check, and failures are counted at the end from checks that ran and did not pass.
 */
#include "Embedding/ConformanceKit.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "Interface/ISiblingModules.h"
#include "Interface/IVarList.h"
#include "Interface/ModuleExports.h"

namespace {

// ConformanceCheckName indexes this by check number, so entry i must name check i.
constexpr const char* kCheckNames[kConformanceCheckCount] = {
    "library", "classes",      "properties", "login-time", "event-order",
    "writes",  "online-store", "heartbeat",  "siblings",   "strings",
};

// Host texts the library relies on.
constexpr const char* kPlayerClass = "player";
constexpr const char* kCreateClassEvent = "OnCreateClass";
constexpr const char* kLoadEvent = "OnLoad";
constexpr const char* kEntryEvent = "OnEntry";
constexpr const char* kLoginTimeProperty = "LoginTime";
constexpr const char* kOnlineTimeProperty = "ClientOnlineTime";
constexpr const char* kGiftCountProperty = "GetGiftCount";
constexpr const char* kNameProperty = "Name";
constexpr const char* kLevelProperty = "Level";
constexpr const WideChar* kBagName = u"ToolBox";
constexpr const WideChar* kPlayerName = u"ConformanceKit";
constexpr const char* kDispatcherName = "ActivitySystem";
constexpr const char* kMultiPrizeName = "MultiPrizeSystem";
// Compared with != in CheckStrings, which works because 2.5 is exactly representable as a float.
constexpr float kProbeRate = 2.5f;

// The kit's own registrations, made after every module's AfterInit so that
// they run after the library's callbacks of the same event.
constexpr const char* kHeartBeatName = "ConformanceKit::H_RemoveItself";
constexpr const char* kCriticalName = "ConformanceKit::C_LevelChanged";
constexpr int kKitPriority = 3;
constexpr int kHeartBeatIntervalMs = 1000;
// The wait covers about three intervals, so a heartbeat that fails to stop after removing itself
// shows up as more than one call.
constexpr int kHeartBeatWaitMs = 3500;
// How far before now a login moment may lie at "OnEntry" (a server may
// take it when the connection began).
constexpr int kLoginTimeSlackSeconds = 600;
// An item config the probe places into the bag and takes out again.
constexpr int kProbeItem = 990001;

// What the kit's callbacks saw; one run at a time (the callbacks are plain
// functions).
struct Observed {
  IKernel* kernel = nullptr;
  std::vector<std::string> playerEvents;  // "OnLoad", "OnEntry" in order
  int createClassCalls = 0;
  int createClassArgumentType = -1;  // of argument 0 at the first call
  bool entrySawLoginTime = false;
  std::int64_t loginTimeAtEntry = 0;
  std::int64_t nowAtEntry = 0;
  int heartBeatCalls = 0;
  bool heartBeatRemoved = false;
  int levelChanges = 0;
};
// Points at RunConformanceChecks' local record only during a run and is null otherwise. Each
// callback tests it first, so callbacks left registered with the server after a run do nothing.
Observed* observed = nullptr;

// Records the check's first failure; later failures of the same check add
// nothing (the first explains it).
void Fail(ConformanceReport& report, ConformanceCheck check, const char* message) {
  ConformanceOutcome& outcome = report.outcomes[check];
  outcome.ran = true;
  // RunConformanceChecks sets passed to true before the run, so only the first failure of a check
  // gets here. snprintf truncates the message to the outcome's buffer.
  if (!outcome.passed) return;
  outcome.passed = false;
  std::snprintf(outcome.message, sizeof outcome.message, "%s", message);
}

// The same with a printf format and its arguments.
template <class First, class... Rest>
void Fail(ConformanceReport& report, ConformanceCheck check, const char* format, First first,
          Rest... rest) {
  // The buffer is the same size as the outcome's message, so the formatted text is cut at the same
  // limit either way.
  char message[sizeof(ConformanceOutcome::message)];
  std::snprintf(message, sizeof message, format, first, rest...);
  Fail(report, check, message);
}

// Marks the check as reached without judging it, so passed stays true unless a Fail follows.
void Ran(ConformanceReport& report, ConformanceCheck check) { report.outcomes[check].ran = true; }

// The kernel's clock as Unix seconds, read through the local calendar as
// the library reads it.
std::int64_t NowSeconds(IKernel* kernel) {
  float dateValue = 0.0f;
  float timeValue = 0.0f;
  kernel->GetNow(dateValue, timeValue);
  std::tm local{};
  kernel->DecodeDate(dateValue, local.tm_year, local.tm_mon, local.tm_mday);
  kernel->DecodeTime(timeValue, local.tm_hour, local.tm_min, local.tm_sec);
  // struct tm counts years from 1900 and months from 0, so decoded month 3 becomes tm_mon 2. An
  // isdst of -1 lets mktime decide daylight saving from the local calendar.
  local.tm_year -= 1900;
  local.tm_mon -= 1;
  local.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&local));
}

// The kit's callbacks stay with a server that keeps them after the run;
// they then do nothing.
int OnCreatePlayerClass(IKernel*, const ObjectId&, const ObjectId&, const IVarList& args) {
  if (observed == nullptr) return 1;
  // The post-increment counts every call, but only the first call records the argument type.
  if (observed->createClassCalls++ == 0) observed->createClassArgumentType = args.GetType(0);
  return 1;
}

int OnPlayerLoad(IKernel*, const ObjectId&, const ObjectId&, const IVarList&) {
  if (observed == nullptr) return 1;
  observed->playerEvents.push_back(kLoadEvent);
  return 1;
}

int OnPlayerEntry(IKernel*, const ObjectId& player, const ObjectId&, const IVarList&) {
  if (observed == nullptr) return 1;
  observed->playerEvents.push_back(kEntryEvent);
  // Only the first OnEntry samples LoginTime and the clock. A repeated entry adds an event for
  // CheckLogin's order test but does not overwrite the sample.
  if (!observed->entrySawLoginTime) {
    observed->entrySawLoginTime = true;
    observed->loginTimeAtEntry = observed->kernel->QueryInt(player, kLoginTimeProperty);
    observed->nowAtEntry = NowSeconds(observed->kernel);
  }
  return 1;
}

// Removes itself inside its own call, as the online prize's heartbeat does
// once a player has every prize.
int H_RemoveItself(IKernel*, const ObjectId& player) {
  if (observed == nullptr) return 1;
  ++observed->heartBeatCalls;
  // Stores the answer of the removal made inside the callback's own call. CheckHeartBeat needs
  // both this answer and the call count.
  observed->heartBeatRemoved = observed->kernel->RemoveHeartBeat(player, kHeartBeatName);
  return 1;
}

int C_LevelChanged(IKernel*, const ObjectId&, const char* propertyName) {
  if (observed == nullptr) return 1;
  // A null property name is ignored, and only changes to Level are counted.
  if (propertyName != nullptr && std::strcmp(propertyName, kLevelProperty) == 0) {
    ++observed->levelChanges;
  }
  return 1;
}

class LoadedLibrary {
 public:
  ~LoadedLibrary() { Close(); }
  bool Open(const char* path, std::string& error) {
    // RTLD_NOW resolves every symbol at load time, so unresolved references fail here rather than
    // in a later call. RTLD_LOCAL keeps the library's symbols out of the global lookup.
    handle_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
      const char* why = dlerror();
      // dlerror can answer null, which is why an empty reason is used in that case.
      error = std::string("cannot load ") + path + ": " + (why != nullptr ? why : "");
      return false;
    }
    return true;
  }
  void* Symbol(const char* name) const { return dlsym(handle_, name); }
  void Close() {
    // Close can be called again safely; Stop calls it and the destructor repeats it.
    if (handle_ != nullptr) dlclose(handle_);
    handle_ = nullptr;
  }

 private:
  void* handle_ = nullptr;
};

class Run {
 public:
  Run(ConformanceServer& server, ConformanceReport& report)
      : server_(server), kernel_(server.Kernel()), report_(report) {}

  // Loads, creates and registers the modules, Init and AfterInit; false
  // when the library cannot be used at all.
  bool Start(const char* libraryPath) {
    std::string error;
    Ran(report_, kCheckLibrary);
    if (kernel_ == nullptr) {
      Fail(report_, kCheckLibrary, "the server answers no kernel");
      return false;
    }
    if (libraryPath == nullptr || !library_.Open(libraryPath, error)) {
      Fail(report_, kCheckLibrary, "%s",
           libraryPath == nullptr ? "no library path" : error.c_str());
      return false;
    }
    auto getVersion =
        reinterpret_cast<QvGameLogic_GetVersionFunction>(library_.Symbol(kGetVersionSymbol));
    auto getCreators = reinterpret_cast<QvGameLogic_GetModuleCreatorFunction>(
        library_.Symbol(kGetModuleCreatorSymbol));
    if (getVersion == nullptr || getCreators == nullptr) {
      Fail(report_, kCheckLibrary, "%s does not export %s and %s", libraryPath, kGetVersionSymbol,
           kGetModuleCreatorSymbol);
      return false;
    }
    // Only an exact match passes, because the vtables of the module interfaces must agree between
    // the library and these headers.
    if (getVersion() != kModuleInterfaceVersion) {
      Fail(report_, kCheckLibrary,
           "interface version 0x%x, these headers are of 0x%x: the vtables would not match",
           static_cast<unsigned>(getVersion()), static_cast<unsigned>(kModuleInterfaceVersion));
      return false;
    }
    // Creators form a linked list through next. A failure returns at once, but the modules already
    // created stay in modules_, so Stop still shuts them.
    for (IModuleCreator* creator = getCreators(); creator != nullptr; creator = creator->next) {
      IModule* module = creator->Create();
      if (module == nullptr) {
        Fail(report_, kCheckLibrary, "module %s could not be created", creator->GetName());
        return false;
      }
      if (!server_.AddLibraryModule(creator->GetName(), module)) {
        Fail(report_, kCheckLibrary, "the server refused to register module %s",
             creator->GetName());
        return false;
      }
      modules_.emplace_back(creator->GetName(), module);
    }
    // A failed Init is recorded but not fatal: every module still gets AfterInit, Start answers
    // true, and the later checks run.
    for (const auto& entry : modules_) {
      if (!entry.second->Init(kernel_)) {
        Fail(report_, kCheckLibrary,
             "Init of %s failed: a sibling module it needs is not found by name (its Echo "
             "lines say which)",
             entry.first.c_str());
      }
    }
    // AfterInit runs only after every module's Init, so each module can rely on its siblings
    // having finished Init.
    for (const auto& entry : modules_) entry.second->AfterInit(kernel_);
    return true;
  }

  void RegisterProbes() {
    kernel_->AddClassCallback(kPlayerClass, kCreateClassEvent, OnCreatePlayerClass, kKitPriority);
    kernel_->AddClassCallback(kPlayerClass, kLoadEvent, OnPlayerLoad, kKitPriority);
    kernel_->AddClassCallback(kPlayerClass, kEntryEvent, OnPlayerEntry, kKitPriority);
    kernel_->DeclareHeartBeat(kHeartBeatName, H_RemoveItself);
  }

  void CheckClasses(const ObjectId& player) {
    Ran(report_, kCheckClasses);
    // No call means either that the classes were created before RegisterProbes or that the event
    // never fired. RunConformanceChecks calls CreateClasses after RegisterProbes to tell these
    // apart.
    if (observed->createClassCalls == 0) {
      Fail(report_, kCheckClasses,
           "\"OnCreateClass\" of class \"player\" never reached a callback registered after "
           "AfterInit: create the classes after every module's AfterInit");
      return;
    }
    if (observed->createClassArgumentType != VarTypeInt) {
      Fail(report_, kCheckClasses,
           "\"OnCreateClass\" of \"player\" carries argument 0 of type %d; the library reads "
           "the class index from it as an int (type 2)",
           observed->createClassArgumentType);
      return;
    }
    for (const char* name : {kLoginTimeProperty, kOnlineTimeProperty, kGiftCountProperty}) {
      const int type = kernel_->GetPropertyType(player, name);
      if (type != VarTypeInt) {
        Fail(report_, kCheckClasses,
             "a player has \"%s\" of type %d, not an int: the class file "
             "Struct/Activity/OnlinePrizeSystem.xml was not applied to class \"player\" (is "
             "argument 0 of \"OnCreateClass\" that class's index, and is the file under "
             "GetResourcePath() \"%s\"?)",
             name, type, kernel_->GetResourcePath());
        return;
      }
    }
  }

  void CheckProperties(const ObjectId& player) {
    Ran(report_, kCheckProperties);
    const int nameType = kernel_->GetPropertyType(player, kNameProperty);
    if (nameType != VarTypeWideStr) {
      Fail(report_, kCheckProperties,
           "a player's \"Name\" is of type %d: declare it as wide text (type 5), it names the "
           "player in letters and logs",
           nameType);
      return;
    }
    const WideChar* name = kernel_->QueryWideStr(player, kNameProperty);
    // The name is compared as a char16_t string. A null answer counts as a mismatch.
    if (name == nullptr || std::u16string(name) != kPlayerName) {
      Fail(report_, kCheckProperties,
           "a player created with the name \"ConformanceKit\" answers another \"Name\"");
      return;
    }
    const int levelType = kernel_->GetPropertyType(player, kLevelProperty);
    if (levelType != VarTypeInt) {
      Fail(report_, kCheckProperties,
           "a player's \"Level\" is of type %d: declare it as an int (type 2), the lottery "
           "reads it",
           levelType);
    }
  }

  void CheckLogin() {
    Ran(report_, kCheckLoginTime);
    // Both checks are marked as reached up front, and an event-order failure does not return, so
    // LoginTime is still judged.
    Ran(report_, kCheckEventOrder);
    const std::vector<std::string>& events = observed->playerEvents;
    std::string seen;
    // Joins the events with commas, for example "OnLoad, OnEntry", for the failure message.
    for (const std::string& event : events) seen += (seen.empty() ? "" : ", ") + event;
    if (events.size() != 2 || events[0] != kLoadEvent || events[1] != kEntryEvent) {
      Fail(report_, kCheckEventOrder,
           "a login fired [%s]; it must fire \"OnLoad\", then \"OnEntry\", once each",
           seen.c_str());
    }
    if (!observed->entrySawLoginTime) {
      Fail(report_, kCheckLoginTime, "a login fired no \"OnEntry\", so no LoginTime was seen");
      return;
    }
    const std::int64_t loginTime = observed->loginTimeAtEntry;
    const std::int64_t now = observed->nowAtEntry;
    if (loginTime > now || now - loginTime > kLoginTimeSlackSeconds) {
      Fail(report_, kCheckLoginTime,
           "at \"OnEntry\" the player's LoginTime is %lld, the clock %lld: set LoginTime to "
           "the login moment in Unix seconds before firing \"OnEntry\" (0 or a later moment "
           "counts no online time)",
           static_cast<long long>(loginTime), static_cast<long long>(now));
    }
  }

  void CheckWrites(const ObjectId& player) {
    Ran(report_, kCheckWrites);
    for (const char* name : {kGiftCountProperty, kOnlineTimeProperty, kLoginTimeProperty}) {
      const int before = kernel_->QueryInt(player, name);
      // Adds an offset so the probe value differs from the current one and a write that is
      // silently lost can be seen.
      const int probe = before + 4321;
      if (!kernel_->SetInt(player, name, probe)) {
        Fail(report_, kCheckWrites, "SetInt of the player's \"%s\" answered false", name);
        return;
      }
      const int after = kernel_->QueryInt(player, name);
      // The old value is restored before the result is judged, so a failing check still leaves the
      // player as it was.
      kernel_->SetInt(player, name, before);
      if (after != probe) {
        Fail(report_, kCheckWrites,
             "SetInt of the player's \"%s\" to %d answered true, and QueryInt reads %d: a "
             "write that is lost lets a prize be given again",
             name, probe, after);
        return;
      }
    }
  }

  void CheckOnlineStore(const ObjectId& player) {
    Ran(report_, kCheckOnlineStore);
    const int storedBefore = kernel_->QueryInt(player, kOnlineTimeProperty);
    const int loginBefore = kernel_->QueryInt(player, kLoginTimeProperty);
    const std::int64_t now = NowSeconds(kernel_);
    // Works through a concrete case: with 100 seconds stored and a login 50 seconds ago, adding 50
    // must leave 150 stored and move LoginTime forward to the current time.
    const int loginTime = static_cast<int>(now - 50);
    kernel_->SetInt(player, kOnlineTimeProperty, 100);
    kernel_->SetInt(player, kLoginTimeProperty, loginTime);
    const bool accepted = kernel_->SetInt64(player, kOnlineTimeProperty, 50);
    const int stored = kernel_->QueryInt(player, kOnlineTimeProperty);
    const int login = kernel_->QueryInt(player, kLoginTimeProperty);
    // Both properties are restored before either result is judged.
    kernel_->SetInt(player, kOnlineTimeProperty, storedBefore);
    kernel_->SetInt(player, kLoginTimeProperty, loginBefore);
    if (!accepted || stored != 150) {
      Fail(report_, kCheckOnlineStore,
           "SetInt64(\"ClientOnlineTime\", 50) on a stored 100 answered %s and left %d; it "
           "must add the seconds (150): event 1008 hands the time since LoginTime, and a "
           "store that writes loses every earlier session",
           accepted ? "true" : "false", stored);
      return;
    }
    if (login != loginTime + 50) {
      Fail(report_, kCheckOnlineStore,
           "after SetInt64(\"ClientOnlineTime\", 50) LoginTime is %d, not %d: move LoginTime "
           "on by the stored seconds, or the stored part of the session counts twice",
           login, loginTime + 50);
    }
  }

  void CheckHeartBeat(const ObjectId& player) {
    Ran(report_, kCheckHeartBeat);
    // Short-circuit evaluation means FindHeartBeat is asked only when AddHeartBeat answered true.
    if (!kernel_->AddHeartBeat(player, kHeartBeatName, kHeartBeatIntervalMs) ||
        !kernel_->FindHeartBeat(player, kHeartBeatName)) {
      Fail(report_, kCheckHeartBeat,
           "AddHeartBeat of a declared heartbeat did not start it (FindHeartBeat is false)");
      return;
    }
    server_.Advance(kHeartBeatWaitMs);
    if (observed->heartBeatCalls == 0) {
      Fail(report_, kCheckHeartBeat, "a heartbeat of %d ms did not run in %d ms of Advance",
           kHeartBeatIntervalMs, kHeartBeatWaitMs);
      return;
    }
    // Passes only with exactly one call, a removal that answered true, and the heartbeat no longer
    // found afterwards.
    if (observed->heartBeatCalls != 1 || !observed->heartBeatRemoved ||
        kernel_->FindHeartBeat(player, kHeartBeatName)) {
      Fail(report_, kCheckHeartBeat,
           "a heartbeat that removes itself inside its own call ran %d times in %d ms "
           "(RemoveHeartBeat answered %s); it must stop at once, as the online prize's does",
           observed->heartBeatCalls, kHeartBeatWaitMs,
           observed->heartBeatRemoved ? "true" : "false");
    }
  }

  template <class Interface>
  Interface* Sibling(const char* name) {
    IModule* module = kernel_->FindLogicModule(name);
    if (module == nullptr) {
      Fail(report_, kCheckSiblings, "FindLogicModule(\"%s\") finds no module", name);
      return nullptr;
    }
    // dynamic_cast returns null unless the module's dynamic type derives from Interface. A null
    // result records a failure, and callers then skip the checks that would use that interface.
    Interface* sibling = dynamic_cast<Interface*>(module);
    if (sibling == nullptr) {
      Fail(report_, kCheckSiblings,
           "the module found under \"%s\" is not of that module's interface "
           "(Interface/ISiblingModules.h): the library would call another operation than it "
           "means and crash",
           name);
    }
    return sibling;
  }

  void CheckSiblings(const ObjectId& player) {
    Ran(report_, kCheckSiblings);
    // These four results are discarded, since only their presence and type are checked.
    Sibling<ISysInfoSystem>("SysInfoSystem");
    Sibling<IMsgBoxSystem>("MsgBoxSystem");
    Sibling<ILogSystem>("LogSystem");
    Sibling<ILetterSystem>("LetterSystem");
    if (IGatherSystem* gather = Sibling<IGatherSystem>("GatherSystem")) {
      if (gather->IsGathering(kernel_, player)) {
        Fail(report_, kCheckSiblings, "GatherSystem says a player who just logged in is gathering");
      }
    }
    if (ICapitalSystem* capital = Sibling<ICapitalSystem>("CapitalSystem")) {
      const int amount = capital->GetCapital(kernel_, player, 0);
      if (amount < 0) {
        Fail(report_, kCheckSiblings, "CapitalSystem answers a negative capital (%d)", amount);
      }
    }
    if (IContainerBaseSystem* container = Sibling<IContainerBaseSystem>("ContainerBaseSystem")) {
      CheckContainer(*container, player);
    }
    if (ICriticalManagerSystem* critical =
            Sibling<ICriticalManagerSystem>("CriticalManagerSystem")) {
      CheckCriticalManager(*critical, player);
    }
  }

  // An item placed into the bag is counted, and removed again.
  void CheckContainer(IContainerBaseSystem& container, const ObjectId& player) {
    ObjectId bag;
    kernel_->GetChildByName(bag, player, kBagName);
    if (!kernel_->Exists(bag)) {
      Fail(report_, kCheckSiblings, "a new player has no child container named \"ToolBox\"");
      return;
    }
    ObjectId item;
    kernel_->CreateItem(item, player, kProbeItem, 0);
    if (!kernel_->Exists(item)) {
      Fail(report_, kCheckSiblings, "CreateItem(%d) made no item", kProbeItem);
      return;
    }
    const int before = container.CountItems(kernel_, bag, kProbeItem);
    // Short-circuit evaluation means PlaceItem is tried only when CanPlaceItem allows the item. On
    // refusal the probe item is destroyed so it does not stay behind.
    if (container.CanPlaceItem(kernel_, bag, item, 0) == 0 ||
        container.PlaceItem(kernel_, bag, item, 0, 0) <= 0) {
      kernel_->DestroyObject(item);
      Fail(report_, kCheckSiblings,
           "ContainerBaseSystem refuses an item into a new player's empty \"ToolBox\"");
      return;
    }
    const int placed = container.CountItems(kernel_, bag, kProbeItem);
    // Removes one item by config id rather than by object. The expected counts are before + 1
    // after placing and before again after removing.
    container.RemoveItem(kernel_, bag, kProbeItem, 1);
    const int removed = container.CountItems(kernel_, bag, kProbeItem);
    if (placed != before + 1 || removed != before) {
      Fail(report_, kCheckSiblings,
           "ContainerBaseSystem counted %d items, %d after a placement and %d after a removal "
           "of one",
           before, placed, removed);
    }
  }

  // A watched property's change reaches the callback registered for it.
  void CheckCriticalManager(ICriticalManagerSystem& critical, const ObjectId& player) {
    critical.AddCriticalCallback(kernel_, C_LevelChanged, kCriticalName);
    critical.WatchProperty(kernel_, player, kLevelProperty, kCriticalName);
    const int level = kernel_->QueryInt(player, kLevelProperty);
    kernel_->SetInt(player, kLevelProperty, level + 1);
    // The count is read before Level is restored, so any call the restore triggers is not counted.
    const int changes = observed->levelChanges;
    kernel_->SetInt(player, kLevelProperty, level);
    if (changes < 1) {
      Fail(report_, kCheckSiblings,
           "CriticalManagerSystem did not call the callback watching \"Level\" when it "
           "changed: the letter modules would never mail");
    }
  }

  void CheckStrings(const HostStringLayout& layout, HostStringProbe probe) {
    Ran(report_, kCheckStrings);
    const HostStringLayout library = conformance_detail::ThisBuildStringLayout();
    // A mismatch ends the check at once, since text handed across the boundary could not be read.
    if (layout.size != library.size || layout.cxx11Abi != library.cxx11Abi) {
      Fail(report_, kCheckStrings,
           "the server's std::string is %zu bytes (_GLIBCXX_USE_CXX11_ABI %d), the library's "
           "%zu bytes (%d): build the server with the library's string ABI (remove "
           "-D_GLIBCXX_USE_CXX11_ABI=0), or every activity operation reads garbage",
           layout.size, layout.cxx11Abi, library.size, library.cxx11Abi);
      return;
    }
    IActivitySystem* dispatcher = nullptr;
    IActivityRateSystem* rates = nullptr;
    for (const auto& entry : modules_) {
      // Modules are picked by registration name and cast statically to the interface expected
      // under that name.
      if (entry.first == kDispatcherName) dispatcher = static_cast<IActivitySystem*>(entry.second);
      if (entry.first == kMultiPrizeName) rates = static_cast<IActivityRateSystem*>(entry.second);
    }
    if (dispatcher == nullptr || rates == nullptr || probe == nullptr) {
      Fail(report_, kCheckStrings, "the library has no %s or %s to carry text", kDispatcherName,
           kMultiPrizeName);
      return;
    }
    // The caller's probe carries the text through both modules and answers the resulting rate.
    const float rate = probe(kernel_, dispatcher, rates);
    if (rate != kProbeRate) {
      Fail(report_, kCheckStrings,
           "the parameter \"Mul,2.5\" pushed through ActivitySystem gave the rate %g, not "
           "2.5: the text did not arrive intact",
           static_cast<double>(rate));
    }
  }

  void Stop() {
    // Every module is shut before the library is closed, because the modules' code lives in the
    // library. Stop also runs after a failed Start, and then shuts only the modules that were
    // registered.
    for (const auto& entry : modules_) entry.second->Shut();
    server_.ForgetLibrary();
    modules_.clear();
    library_.Close();
  }

 private:
  ConformanceServer& server_;
  IKernel* kernel_;
  ConformanceReport& report_;
  LoadedLibrary library_;
  // Holds the created modules with their names, in creation order. Each pair is dropped in Stop
  // without being deleted.
  std::vector<std::pair<std::string, IModule*>> modules_;
};

}  // namespace

const char* ConformanceCheckName(int check) {
  // Out-of-range numbers answer empty text instead of reading past the table.
  if (check < 0 || check >= kConformanceCheckCount) return "";
  return kCheckNames[check];
}

void RunConformanceChecks(ConformanceServer& server, const char* libraryPath,
                          const HostStringLayout& layout, HostStringProbe probe,
                          ConformanceReport& report) {
  for (ConformanceOutcome& outcome : report.outcomes) {
    outcome.ran = false;
    // passed must start true, because Fail only records a check's first failure while passed is
    // still true.
    outcome.passed = true;
    outcome.message[0] = '\0';
  }
  report.failures = 0;

  Observed seen;
  seen.kernel = server.Kernel();
  // seen lives on this stack frame and must not outlive the call, which is why observed is cleared
  // again after Stop.
  observed = &seen;
  Run run(server, report);
  if (run.Start(libraryPath)) {
    run.RegisterProbes();
    // Classes are created after RegisterProbes so that OnCreateClass can reach the kit's callback.
    server.CreateClasses();
    const ObjectId player = server.CreatePlayer(kPlayerName);
    if (player.IsNull()) {
      // Without a player the per-player checks are skipped and report as not reached, though the
      // string check still runs.
      Fail(report, kCheckClasses, "the server could not create a player");
    } else {
      run.CheckClasses(player);
      run.CheckProperties(player);
      // Login falls between the property checks and CheckLogin, which reads the events this fires.
      server.Login(player);
      run.CheckLogin();
      run.CheckWrites(player);
      run.CheckOnlineStore(player);
      run.CheckHeartBeat(player);
      run.CheckSiblings(player);
    }
    run.CheckStrings(layout, probe);
  }
  run.Stop();
  observed = nullptr;
  for (const ConformanceOutcome& outcome : report.outcomes) {
    // A check that was never reached counts neither as a failure nor as a pass.
    if (outcome.ran && !outcome.passed) ++report.failures;
  }
}

// Prints one line per check and a summary, for example "1 of 9 checks failed". Checks that were
// skipped are left out of that total. It answers the failure count, so a caller can use it as an
// exit status.
int PrintConformanceReport(const ConformanceReport& report, std::FILE* out) {
  int ran = 0;
  for (int check = 0; check < kConformanceCheckCount; ++check) {
    const ConformanceOutcome& outcome = report.outcomes[check];
    if (!outcome.ran) {
      std::fprintf(out, "skip %s: not reached\n", ConformanceCheckName(check));
      continue;
    }
    ++ran;
    if (outcome.passed) {
      std::fprintf(out, "ok   %s\n", ConformanceCheckName(check));
    } else {
      std::fprintf(out, "FAIL %s: %s\n", ConformanceCheckName(check), outcome.message);
    }
  }
  std::fprintf(out, "%d of %d checks failed\n", report.failures, ran);
  return report.failures;
}
