#include "Host/ReferenceHost.h"

#include <algorithm>
#include <exception>

#include "Utility/CodePage.h"
#include "Utility/DateTime.h"
#include "Utility/VarList.h"

namespace {

// The properties the host's own player class declares.
constexpr const char* kHostIntProperties[] = {"Level", "TotalOnlineDays",
                                              "TotalOnlineActivityDays", "LastContinueDays"};

}  // namespace

// kernel_ is built from log_ and standIns_ from kernel_, so the class must keep declaring these
// members in the order log_, kernel_, standIns_.
ReferenceHost::ReferenceHost() : kernel_(log_), standIns_(kernel_) {}

ReferenceHost::~ReferenceHost() {
  // A destructor cannot report Stop's error, so it is dropped; Stop returns at once when the host
  // is not started.
  std::string ignored;
  Stop(ignored);
}

bool ReferenceHost::IsSiblingName(const std::string& name) {
  for (const std::string& sibling : SiblingStandIns::SiblingNames()) {
    if (sibling == name) return true;
  }
  return false;
}

bool ReferenceHost::Start(const std::string& libraryPath, const StartOptions& options,
                          std::string& error) {
  // Restart does not come through here: it calls Load directly after its own Stop.
  if (started_) {
    error = "the host is started already";
    return false;
  }
  // Kept so that Restart can load the same library with the same options.
  libraryPath_ = libraryPath;
  startOptions_ = options;
  return Load(error);
}

bool ReferenceHost::Load(std::string& error) {
  const StartOptions& options = startOptions_;
  if (!library_.Open(libraryPath_, error)) return false;
  // Set before any module is created so that each failure below can go through Stop, which does
  // nothing unless started_ is true, and close the library again.
  started_ = true;
  for (IModuleCreator* creator : library_.Creators()) {
    const char* name = nullptr;
    IModule* module = nullptr;
    // A creator that throws is treated like one that creates nothing; name stays null if GetName
    // itself threw.
    try {
      name = creator->GetName();
      module = name != nullptr ? creator->Create() : nullptr;
    } catch (...) {
      module = nullptr;
    }
    // The checks apply in order (missing or empty name, no module, a name the kernel already
    // holds), and the first that applies becomes the error.
    if (name == nullptr || *name == 0) {
      error = "a creator of the library has no name";
    } else if (module == nullptr) {
      error = std::string("the library could not create module ") + name;
    } else if (!kernel_.RegisterModule(name, module)) {
      error = std::string("the library has two modules named ") + name;
    }
    // Any failure stops the whole host: the modules kept so far are in modules_ and get Shut, the
    // library is closed, and Start returns false.
    if (!error.empty()) {
      std::string ignored;
      Stop(ignored);
      return false;
    }
    // Only modules that registered are kept, in creator order; Init, AfterInit and Shut all follow
    // this order.
    modules_.emplace_back(name, module);
  }
  if (!standIns_.Register(kernel_, options.without, options.withAreaBoss)) {
    error = "the library has a module named like one of the server's";
    std::string ignored;
    Stop(ignored);
    return false;
  }
  // Every module is findable before the first Init. A module whose Init
  // fails is not used further: its AfterInit would work with siblings it
  // does not have.
  std::vector<IModule*> initialised;
  // Init runs in creator order. A throw is recorded as a kernel fault and counts as a failed Init,
  // and later modules still get their Init.
  for (const auto& [name, module] : modules_) {
    bool ok = false;
    try {
      ok = module->Init(&kernel_);
    } catch (const std::exception& exception) {
      kernel_.RecordFault("Init of " + name + " threw: " + exception.what());
    } catch (...) {
      kernel_.RecordFault("Init of " + name + " threw");
    }
    log_.Print("module " + name + (ok ? " init ok" : " init failed"));
    if (ok) initialised.push_back(module);
  }
  // AfterInit starts only after every Init has finished, and runs only on the modules whose Init
  // returned true.
  for (IModule* module : initialised) {
    try {
      module->AfterInit(&kernel_);
    } catch (...) {
      kernel_.RecordFault("AfterInit of a module threw");
    }
  }
  // Classes are created only after every module has run Init and AfterInit, so each module is set
  // up when OnCreateClass fires for each class.
  return CreateClasses(error);
}

bool ReferenceHost::CreateClasses(std::string& error) {
  ObjectStore& objects = kernel_.Objects();
  // This order fixes the index AddClass hands each class.
  for (const std::string className : {kPlayerClass, kNpcClass, kToolBoxClass, kSceneClass}) {
    const int classIndex = objects.AddClass(className);
    // Only the player class gets host-declared properties: the name as a wide string and the four
    // int properties.
    if (className == kPlayerClass) {
      // The server keeps its own player properties.
      objects.DeclareProperty(classIndex, HostKernel::kNameProperty, VarTypeWideStr, true);
      for (const char* property : kHostIntProperties) {
        objects.DeclareProperty(classIndex, property, VarTypeInt, true);
      }
    }
    // Each class event carries the class index as its single argument, with null ids for both
    // objects.
    CVarList args;
    args.AddInt(classIndex);
    kernel_.FireClassEvent(className, kCreateClassEvent, ObjectId(), ObjectId(), args);
  }
  // The scene is created after all four classes exist and has no parent (the null id).
  const ObjectId scene =
      objects.Create(objects.FindClass(kSceneClass), kSceneObject, kSceneName, ObjectId());
  if (scene.IsNull()) {
    error = "the scene could not be created";
    return false;
  }
  kernel_.SetScene(scene);
  // The scene is named so scenarios can address it; Restart leaves it out of the saved roots
  // because this function makes a new one.
  named_[kSceneName] = scene;
  return true;
}

bool ReferenceHost::Stop(std::string& error) {
  if (!started_) return true;
  // Cleared before the modules are shut, so a second Stop, such as the destructor's after an
  // explicit Stop, does nothing.
  started_ = false;
  // Shut reaches every kept module in creator order even when one of them throws; a throw only
  // records a fault.
  for (const auto& [name, module] : modules_) {
    try {
      module->Shut();
    } catch (...) {
      kernel_.RecordFault("Shut of " + name + " threw");
    }
  }
  modules_.clear();
  kernel_.ForgetLibrary();
  standIns_.critical.ForgetLibrary();
  // Only the close can fail here; its result is Stop's result.
  return library_.Close(error);
}

bool ReferenceHost::Restart(bool keepData, std::string& error) {
  if (!started_) {
    error = "restart needs a started host";
    return false;
  }
  // The named objects other than the scene are the roots to save.
  ObjectStore& objects = kernel_.Objects();
  // The scene is the server's own and is made anew with the classes.
  const ObjectId oldScene = kernel_.Scene();
  std::vector<ObjectId> roots;
  for (const auto& [name, id] : named_) {
    if (id != oldScene) roots.push_back(id);
  }
  // Creation order, so that objects come back (and players log in) in it.
  std::sort(roots.begin(), roots.end(),
            [](const ObjectId& a, const ObjectId& b) { return a.ident < b.ident; });
  // Saved before Stop, while the objects still exist; named_ is copied because it is cleared
  // below.
  const std::vector<SavedObject> saved = objects.Save(roots, keepData);
  const std::map<std::string, ObjectId> named = named_;
  if (!Stop(error)) return false;
  standIns_.gather.Clear();
  objects.Clear();
  named_.clear();
  // When Load fails, nothing is restored and its error is returned.
  if (!Load(error)) return false;
  RestoredIds restored = objects.Restore(saved);
  // The new scene (made with the classes) stands for the old one.
  restored[oldScene.ident] = kernel_.Scene();
  kernel_.ObjectsRestored(restored);
  standIns_.container.ObjectsRestored(restored);
  standIns_.capital.ObjectsRestored(restored);
  // A name whose object is gone names nothing any more.
  for (const auto& [name, id] : named) {
    auto found = restored.find(id.ident);
    if (found != restored.end()) named_[name] = found->second;
  }
  std::vector<ObjectId> players;
  for (const SavedObject& entry : saved) {
    // Players are taken from the saved list, so they log in in the order Save produced from the
    // sorted roots; at() throws if one has no new id.
    if (entry.kind == kPlayerObject) players.push_back(restored.at(entry.id.ident));
  }
  for (const ObjectId& player : players) Login(player);
  return true;
}

IModule* ReferenceHost::LibraryModule(const std::string& name) const {
  for (const auto& [moduleName, module] : modules_) {
    if (moduleName == name) return module;
  }
  return nullptr;
}

// Players, NPCs and the scene all share named_, so a name is unique across all of them.
bool ReferenceHost::NameIsFree(const std::string& name, std::string& error) const {
  if (name.empty()) {
    error = "an object needs a name";
    return false;
  }
  if (named_.count(name) != 0) {
    error = "the name " + name + " is taken";
    return false;
  }
  return true;
}

ObjectId ReferenceHost::CreatePlayer(const std::string& name, std::string& error) {
  if (!NameIsFree(name, error)) return ObjectId();
  WideString wideName;
  // The name is converted before anything is created, so a name that is not UTF-8 leaves no object
  // behind.
  if (!Utf8ToWide(name, wideName)) {
    error = "the name " + name + " is no UTF-8 text";
    return ObjectId();
  }
  ObjectStore& objects = kernel_.Objects();
  const ObjectId player =
      objects.Create(objects.FindClass(kPlayerClass), kPlayerObject, name, ObjectId());
  // The ToolBox is a child of the player, created under the name NAME.ToolBox and then given the
  // child name ToolBox, by which ToolBoxOf finds it.
  const ObjectId toolBox =
      objects.Create(objects.FindClass(kToolBoxClass), kContainerObject, name + ".ToolBox", player);
  if (player.IsNull() || toolBox.IsNull()) {
    error = "the player could not be created";
    return ObjectId();
  }
  objects.Find(toolBox)->childName = kToolBoxName;
  // Every new ToolBox starts with room for kToolBoxCapacity (20).
  standIns_.container.SetCapacity(toolBox, kToolBoxCapacity);
  // The Name property holds the wide form of the name, while named_ keys the UTF-8 form.
  kernel_.WriteProperty(player, HostKernel::kNameProperty, HostValue::Wide(wideName));
  named_[name] = player;
  return player;
}

ObjectId ReferenceHost::CreateNpc(const std::string& name, std::string& error) {
  if (!NameIsFree(name, error)) return ObjectId();
  ObjectStore& objects = kernel_.Objects();
  const ObjectId npc = objects.Create(objects.FindClass(kNpcClass), kNpcObject, name, ObjectId());
  if (npc.IsNull()) {
    error = "the NPC could not be created";
    return ObjectId();
  }
  named_[name] = npc;
  return npc;
}

ObjectId ReferenceHost::FindNamed(const std::string& name) const {
  auto found = named_.find(name);
  return found == named_.end() ? ObjectId() : found->second;
}

ObjectId ReferenceHost::ToolBoxOf(const ObjectId& player) {
  // toolBox starts null, and GetChildByName fills it when the player has a child named ToolBox.
  ObjectId toolBox;
  kernel_.GetChildByName(toolBox, player, kToolBoxName);
  return toolBox;
}

// Reads the kernel's clock rather than the wall clock, so the scenario's clock and advance
// commands move it.
std::int64_t ReferenceHost::NowSeconds() { return CurrentTimeSeconds(&kernel_, false); }

void ReferenceHost::Login(const ObjectId& player) {
  // The host's player class does not declare LoginTime itself, so it is written only when
  // something else declared it on the class.
  if (kernel_.Objects().PropertyType(player, kLoginTimeProperty) != VarTypeNone) {
    kernel_.WriteProperty(player, kLoginTimeProperty, HostValue::Int64(NowSeconds()));
  }
  CVarList none;
  // OnLoad fires before OnEntry, each with the player as object and sender and no arguments.
  kernel_.FireObjectEvent(player, kLoadEvent, player, none);
  kernel_.FireObjectEvent(player, kEntryEvent, player, none);
}
