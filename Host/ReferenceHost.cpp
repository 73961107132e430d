#include "Host/ReferenceHost.h"

#include <exception>

#include "Utility/DateTime.h"
#include "Utility/VarList.h"

namespace {

// The properties the host's own player class declares.
constexpr const char* kHostIntProperties[] = {"Level", "TotalOnlineDays",
                                              "TotalOnlineActivityDays", "LastContinueDays"};

}  // namespace

ReferenceHost::ReferenceHost() : kernel_(log_), standIns_(kernel_) {}

ReferenceHost::~ReferenceHost() {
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
  if (started_) {
    error = "the host is started already";
    return false;
  }
  if (!library_.Open(libraryPath, error)) return false;
  started_ = true;
  for (IModuleCreator* creator : library_.Creators()) {
    const char* name = nullptr;
    IModule* module = nullptr;
    try {
      name = creator->GetName();
      module = name != nullptr ? creator->Create() : nullptr;
    } catch (...) {
      module = nullptr;
    }
    if (name == nullptr || *name == 0) {
      error = "a creator of the library has no name";
    } else if (module == nullptr) {
      error = std::string("the library could not create module ") + name;
    } else if (!kernel_.RegisterModule(name, module)) {
      error = std::string("the library has two modules named ") + name;
    }
    if (!error.empty()) {
      std::string ignored;
      Stop(ignored);
      return false;
    }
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
  for (IModule* module : initialised) {
    try {
      module->AfterInit(&kernel_);
    } catch (...) {
      kernel_.RecordFault("AfterInit of a module threw");
    }
  }
  return CreateClasses(error);
}

bool ReferenceHost::CreateClasses(std::string& error) {
  ObjectStore& objects = kernel_.Objects();
  for (const std::string className : {kPlayerClass, kNpcClass, kToolBoxClass, kSceneClass}) {
    const int classIndex = objects.AddClass(className);
    if (className == kPlayerClass) {
      objects.DeclareProperty(classIndex, HostKernel::kNameProperty, VarTypeWideStr);
      for (const char* property : kHostIntProperties) {
        objects.DeclareProperty(classIndex, property, VarTypeInt);
      }
    }
    CVarList args;
    args.AddInt(classIndex);
    kernel_.FireClassEvent(className, kCreateClassEvent, ObjectId(), ObjectId(), args);
  }
  const ObjectId scene =
      objects.Create(objects.FindClass(kSceneClass), kSceneObject, kSceneName, ObjectId());
  if (scene.IsNull()) {
    error = "the scene could not be created";
    return false;
  }
  kernel_.SetScene(scene);
  named_[kSceneName] = scene;
  return true;
}

bool ReferenceHost::Stop(std::string& error) {
  if (!started_) return true;
  started_ = false;
  for (const auto& [name, module] : modules_) {
    try {
      module->Shut();
    } catch (...) {
      kernel_.RecordFault("Shut of " + name + " threw");
    }
  }
  modules_.clear();
  kernel_.ForgetLibrary();
  return library_.Close(error);
}

IModule* ReferenceHost::LibraryModule(const std::string& name) const {
  for (const auto& [moduleName, module] : modules_) {
    if (moduleName == name) return module;
  }
  return nullptr;
}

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
  if (!Utf8ToWide(name, wideName)) {
    error = "the name " + name + " is no UTF-8 text";
    return ObjectId();
  }
  ObjectStore& objects = kernel_.Objects();
  const ObjectId player =
      objects.Create(objects.FindClass(kPlayerClass), kPlayerObject, name, ObjectId());
  const ObjectId toolBox =
      objects.Create(objects.FindClass(kToolBoxClass), kContainerObject, name + ".ToolBox", player);
  if (player.IsNull() || toolBox.IsNull()) {
    error = "the player could not be created";
    return ObjectId();
  }
  objects.Find(toolBox)->childName = kToolBoxName;
  standIns_.container.SetCapacity(toolBox, kToolBoxCapacity);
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
  ObjectId toolBox;
  kernel_.GetChildByName(toolBox, player, kToolBoxName);
  return toolBox;
}

std::int64_t ReferenceHost::NowSeconds() { return CurrentTimeSeconds(&kernel_, false); }

void ReferenceHost::Login(const ObjectId& player) {
  if (kernel_.Objects().PropertyType(player, kLoginTimeProperty) != VarTypeNone) {
    kernel_.WriteProperty(player, kLoginTimeProperty, HostValue::Int64(NowSeconds()));
  }
  CVarList none;
  kernel_.FireObjectEvent(player, kLoadEvent, player, none);
  kernel_.FireObjectEvent(player, kEntryEvent, player, none);
}
