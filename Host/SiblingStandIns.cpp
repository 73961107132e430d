#include "Host/SiblingStandIns.h"

#include "ActivityModule/ModuleNames.h"
#include "Utility/VarList.h"

namespace {

// Null pointers from the library become empty texts before formatting.
const char* TextOrEmpty(const char* text) { return text != nullptr ? text : ""; }
const WideChar* WideOrEmpty(const WideChar* text) { return text != nullptr ? text : u""; }

}  // namespace

// ---- ContainerBaseStandIn -------------------------------------------------

void ContainerBaseStandIn::SetCapacity(const ObjectId& container, int capacity) {
  // Negative capacities become 0. A container with capacity 0 refuses every library placement,
  // since Fits needs the item count below the capacity.
  capacities_[container.ident] = capacity < 0 ? 0 : capacity;
}

void ContainerBaseStandIn::ObjectsRestored(const RestoredIds& restored) {
  // Idents change across a restart, so the keys are moved to the restored ids.
  FollowRestoredIds(capacities_, restored);
}

int ContainerBaseStandIn::Capacity(const ObjectId& container) const {
  auto found = capacities_.find(container.ident);
  return found == capacities_.end() ? 0 : found->second;
}

int ContainerBaseStandIn::ItemCount(const ObjectId& container) const {
  // Counts only direct children of item kind, of any config. An unknown container holds 0.
  const GameObject* object = kernel_.Objects().Find(container);
  if (object == nullptr) return 0;
  int count = 0;
  for (const ObjectId& child : object->children) {
    const GameObject* item = kernel_.Objects().Find(child);
    if (item != nullptr && item->kind == kItemObject) ++count;
  }
  return count;
}

bool ContainerBaseStandIn::IsContainer(const ObjectId& container) const {
  const GameObject* object = kernel_.Objects().Find(container);
  return object != nullptr && object->kind == kContainerObject;
}

// The item must exist as an item, the target must be a container, the item must not be in it
// already, and there must be room. With capacity 3 and 3 items, 3 < 3 fails.
bool ContainerBaseStandIn::Fits(const ObjectId& container, const ObjectId& item) const {
  const GameObject* object = kernel_.Objects().Find(item);
  if (!IsContainer(container) || object == nullptr || object->kind != kItemObject) return false;
  if (object->parent == container) return false;
  return ItemCount(container) < Capacity(container);
}

ObjectId ContainerBaseStandIn::OwnerOf(const ObjectId& container) const {
  const GameObject* object = kernel_.Objects().Find(container);
  // The container's parent is taken as its owner. An unknown container gives a null id.
  return object == nullptr ? ObjectId() : object->parent;
}

void ContainerBaseStandIn::Place(const ObjectId& container, const ObjectId& item) {
  // Reparenting first lets the "OnAfterAdd" handlers find the item already in the container.
  kernel_.Objects().Reparent(item, container);
  CVarList args;
  args.AddObject(item);
  kernel_.FireObjectEvent(container, kAfterAddEvent, item, args);
}

int ContainerBaseStandIn::Remove(const ObjectId& container, int configNumber, int amount,
                                 bool printLine) {
  const GameObject* object = kernel_.Objects().Find(container);
  // An unknown container or an amount below 1 removes and prints nothing.
  if (object == nullptr || amount < 1) return 0;
  std::vector<ObjectId> removed;
  // Matching items are collected first and detached afterwards, so this walk over children ends
  // before Reparent changes them. It stops once amount items are found.
  for (const ObjectId& child : object->children) {
    if (static_cast<int>(removed.size()) == amount) break;
    const GameObject* item = kernel_.Objects().Find(child);
    if (item != nullptr && item->kind == kItemObject && item->itemConfig == configNumber) {
      removed.push_back(child);
    }
  }
  // The removal is printed before the events it causes, as a placement is.
  if (printLine && !removed.empty()) {
    kernel_.Log().Print("bag- " + FormatObject(kernel_.Objects(), OwnerOf(container)) + " " +
                        std::to_string(configNumber) + " " + std::to_string(removed.size()));
  }
  for (const ObjectId& item : removed) {
    // Out of the bag before the event, so that its handlers count what is left.
    kernel_.Objects().Reparent(item, ObjectId());
    CVarList args;
    args.AddObject(item);
    kernel_.FireObjectEvent(container, kRemoveEvent, item, args);
    // The item is destroyed only after "OnRemove", so its handlers can still read it.
    kernel_.Objects().Destroy(item);
  }
  return static_cast<int>(removed.size());
}

bool ContainerBaseStandIn::GiveItems(const ObjectId& container, int configNumber, int count) {
  // Config numbers start at 1, and a count of 0 succeeds doing nothing. Items are created for the
  // owner, or for the container when it has none, and placed without any capacity check.
  if (!IsContainer(container) || configNumber < 1 || count < 0) return false;
  const ObjectId owner = OwnerOf(container);
  for (int i = 0; i < count; ++i) {
    ObjectId item;
    kernel_.CreateItem(item, owner.IsNull() ? container : owner, configNumber, 0);
    // A failed creation stops the loop with false. Items made before it stay placed.
    if (item.IsNull()) return false;
    Place(container, item);
  }
  return true;
}

bool ContainerBaseStandIn::TakeItems(const ObjectId& container, int configNumber, int count) {
  if (!IsContainer(container) || count < 0) return false;
  // The count is checked first, so a container holding too few loses nothing. printLine false
  // keeps host removals out of the bag- lines, but they still fire "OnRemove".
  if (CountItems(&kernel_, container, configNumber) < count) return false;
  Remove(container, configNumber, count, false);
  return true;
}

void ContainerBaseStandIn::RefuseNextPlacements(const ObjectId& container, int count) {
  // A count of 0, or a negative one, turns refusals off for that container.
  refusedPlacements_[container.ident] = count < 0 ? 0 : count;
}

int ContainerBaseStandIn::CountItems(IKernel* /*kernel*/, const ObjectId& container,
                                     int configNumber) {
  // Ignores the kernel argument and uses kernel_. Unlike ItemCount, it counts only items of one
  // config.
  return kernel_.Guard(0, [&] {
    const GameObject* object = kernel_.Objects().Find(container);
    if (object == nullptr) return 0;
    int count = 0;
    for (const ObjectId& child : object->children) {
      const GameObject* item = kernel_.Objects().Find(child);
      if (item != nullptr && item->kind == kItemObject && item->itemConfig == configNumber) {
        ++count;
      }
    }
    return count;
  });
}

int ContainerBaseStandIn::RemoveItem(IKernel* /*kernel*/, const ObjectId& container,
                                     int configNumber, int amount) {
  return kernel_.Guard(0, [&] {
    if (!IsContainer(container)) return 0;
    // With removesNothing planted, the call answers the amount asked although nothing is removed
    // or printed.
    if (planted_.removesNothing) return amount;
    return Remove(container, configNumber, amount, true);
  });
}

int ContainerBaseStandIn::CanPlaceItem(IKernel* /*kernel*/, const ObjectId& container,
                                       const ObjectId& item, int /*reserved*/) {
  // Never consults the refusal counter, so it can answer 1 while PlaceItem refuses.
  return kernel_.Guard(0, [&] { return Fits(container, item) ? 1 : 0; });
}

int ContainerBaseStandIn::PlaceItem(IKernel* /*kernel*/, const ObjectId& container,
                                    const ObjectId& item, int /*position*/, int /*reserved*/) {
  return kernel_.Guard(0, [&] {
    if (!Fits(container, item)) return 0;
    // A refusal is used up only by a placement that would fit. After RefuseNextPlacements(c, 2),
    // the next two fitting calls answer 0 and the third places the item.
    auto refused = refusedPlacements_.find(container.ident);
    if (refused != refusedPlacements_.end() && refused->second > 0) {
      --refused->second;
      return 0;
    }
    // placesNothing answers success before anything is printed or moved.
    if (planted_.placesNothing) return 1;
    // Find cannot give null here, because Fits already found the item.
    const int configNumber = kernel_.Objects().Find(item)->itemConfig;
    // The line first: the events that follow may print lines of their own.
    kernel_.Log().Print("bag+ " + FormatObject(kernel_.Objects(), OwnerOf(container)) + " " +
                        std::to_string(configNumber));
    Place(container, item);
    // placesTwice prints a second bag+ line and creates a fresh item of the same config through
    // GiveItems. That item ignores capacity and fires its own "OnAfterAdd".
    if (planted_.placesTwice) {
      kernel_.Log().Print("bag+ " + FormatObject(kernel_.Objects(), OwnerOf(container)) + " " +
                          std::to_string(configNumber));
      GiveItems(container, configNumber, 1);
    }
    return 1;
  });
}

// ---- Message, log and letter stand-ins -------------------------------------

bool SysInfoStandIn::ShowSysInfo(IKernel* /*kernel*/, const ObjectId& player, int showType,
                                 const char* textId, const IVarList& args) {
  return kernel_.Guard(false, [&] {
    // An unknown player answers false and prints nothing.
    if (!kernel_.Exists(player)) return false;
    kernel_.Log().Print("sysinfo " + FormatObject(kernel_.Objects(), player) + " " +
                        std::to_string(showType) + " " + FormatText(TextOrEmpty(textId)) +
                        FormatList(kernel_.Objects(), args));
    return true;
  });
}

bool MsgBoxStandIn::ShowMsgBox(IKernel* /*kernel*/, const ObjectId& player, int showType,
                               const char* textId, const IVarList* /*args*/, int /*reserved*/) {
  return kernel_.Guard(false, [&] {
    if (!kernel_.Exists(player)) return false;
    // The args list is ignored; only the player, type and text are printed.
    kernel_.Log().Print("msgbox " + FormatObject(kernel_.Objects(), player) + " " +
                        std::to_string(showType) + " " + FormatText(TextOrEmpty(textId)));
    return true;
  });
}

bool LogStandIn::WriteItemLog(IKernel* /*kernel*/, const ObjectId& item, const ObjectId& player,
                              int logType, const WideChar* text) {
  return kernel_.Guard(false, [&] {
    const GameObject* itemObject = kernel_.Objects().Find(item);
    // An unknown item prints config 0. The player is printed without an existence check.
    const int configNumber = itemObject != nullptr ? itemObject->itemConfig : 0;
    kernel_.Log().Print("itemlog " + FormatObject(kernel_.Objects(), player) + " " +
                        std::to_string(configNumber) + " " + std::to_string(logType) + " " +
                        FormatWide(WideOrEmpty(text)));
    return true;
  });
}

bool LogStandIn::WritePlayerLog(IKernel* /*kernel*/, const WideChar* playerName, int logType,
                                const WideChar* text) {
  return kernel_.Guard(false, [&] {
    kernel_.Log().Print("playerlog " + FormatWide(WideOrEmpty(playerName)) + " " +
                        std::to_string(logType) + " " + FormatWide(WideOrEmpty(text)));
    return true;
  });
}

bool LetterStandIn::SendLetter(IKernel* /*kernel*/, const WideChar* sender,
                               const WideChar* receiver, const WideChar* title,
                               const WideChar* content, const WideChar* attachment, int kind,
                               const WideChar* extra) {
  return kernel_.Guard(false, [&] {
    const std::string line =
        "letter " + FormatWide(WideOrEmpty(sender)) + " " + FormatWide(WideOrEmpty(receiver)) +
        " " + FormatWide(WideOrEmpty(title)) + " " + FormatWide(WideOrEmpty(content)) + " " +
        FormatWide(WideOrEmpty(attachment)) + " " + std::to_string(kind) + " " +
        FormatWide(WideOrEmpty(extra));
    // losesLetters takes precedence over sendsTwice and still answers true. With sendsTwice, the
    // identical line is printed twice.
    if (losesLetters_) return true;
    for (int copy = sendsTwice_ ? 2 : 1; copy > 0; --copy) kernel_.Log().Print(line);
    return true;
  });
}

// ---- Capital and gathering --------------------------------------------------

void CapitalStandIn::SetCapital(const ObjectId& player, int capitalType, int amount) {
  // Overwrites whatever was held, with no check on player or amount.
  capital_[{player.ident, capitalType}] = amount;
}

void CapitalStandIn::ObjectsRestored(const RestoredIds& restored) {
  FollowRestoredIds(capital_, restored);
}

int CapitalStandIn::GetCapital(IKernel* /*kernel*/, const ObjectId& player, int capitalType) {
  // answersNoMoney changes only this answer. DeductCapital still reads the stored amount.
  return answersNoMoney_ ? 0 : HeldCapital(player, capitalType);
}

int CapitalStandIn::HeldCapital(const ObjectId& player, int capitalType) const {
  auto found = capital_.find({player.ident, capitalType});
  return found == capital_.end() ? 0 : found->second;
}

bool CapitalStandIn::DeductCapital(IKernel* /*kernel*/, const ObjectId& player, int capitalType,
                                   int amount, int /*reason*/) {
  return kernel_.Guard(false, [&] {
    if (!kernel_.Exists(player) || amount < 0) return false;
    const int held = HeldCapital(player, capitalType);
    // A deduction is all or nothing. With 100 held, 100 is allowed and leaves 0, while 101 is
    // refused and changes nothing.
    if (amount > held) return false;
    capital_[{player.ident, capitalType}] = held - amount;
    // deductsTwice lowers the stored amount once but prints the capital- line twice. With 100 held
    // and 30 deducted, 70 remain and two lines of 30 appear.
    for (int copy = deductsTwice_ ? 2 : 1; copy > 0; --copy) {
      kernel_.Log().Print("capital- " + FormatObject(kernel_.Objects(), player) + " " +
                          std::to_string(capitalType) + " " + std::to_string(amount));
    }
    return true;
  });
}

void GatherStandIn::SetGathering(const ObjectId& player, bool gathering) {
  if (gathering) {
    gathering_.insert(player.ident);
  } else {
    gathering_.erase(player.ident);
  }
}

bool GatherStandIn::IsGathering(IKernel* /*kernel*/, const ObjectId& player) {
  return alwaysGathering_ || gathering_.count(player.ident) != 0;
}

// ---- CriticalManagerStandIn ------------------------------------------------

void CriticalManagerStandIn::PropertyWritten(const ObjectId& object, const std::string& name) {
  const std::pair<std::uint32_t, std::string> key{object.ident, name};
  // A write to this object and property made from inside one of its own callbacks returns here, so
  // it never calls back again. Writes to other properties still do.
  if (running_.count(key) != 0) return;
  // A callback may add watches: run the ones made now.
  std::vector<CriticalCallback> due;
  // Gathering the due callbacks first keeps a callback that adds watches from disturbing this walk
  // over watches_.
  for (const Watch& watch : watches_) {
    if (watch.object != object || watch.property != name) continue;
    auto callback = callbacks_.find(watch.callbackName);
    if (callback != callbacks_.end()) due.push_back(callback->second);
  }
  if (due.empty()) return;
  running_.insert(key);
  for (CriticalCallback callback : due) {
    // A throwing callback is recorded as a fault, and the remaining callbacks still run.
    try {
      callback(&kernel_, object, name.c_str());
    } catch (...) {
      kernel_.RecordFault("a property-change callback for \"" + name + "\" threw");
    }
  }
  // The mark is cleared only after all the callbacks, so the next outside write calls them again.
  running_.erase(key);
}

void CriticalManagerStandIn::ForgetLibrary() {
  callbacks_.clear();
  watches_.clear();
  running_.clear();
}

bool CriticalManagerStandIn::AddCriticalCallback(IKernel* /*kernel*/, CriticalCallback callback,
                                                 const char* callbackName) {
  return kernel_.Guard(false, [&] {
    // Null callbacks and null or empty names are refused.
    if (callback == nullptr || callbackName == nullptr || *callbackName == 0) return false;
    auto found = callbacks_.find(callbackName);
    // Registering a name again answers true only for the same function. A different function is
    // refused and the first one stays.
    if (found != callbacks_.end()) return found->second == callback;
    callbacks_.emplace(callbackName, callback);
    return true;
  });
}

bool CriticalManagerStandIn::WatchProperty(IKernel* /*kernel*/, const ObjectId& object,
                                           const char* propertyName, const char* callbackName) {
  return kernel_.Guard(false, [&] {
    if (propertyName == nullptr || callbackName == nullptr) return false;
    // The callback must be registered before it can be watched, and the property must exist on the
    // object.
    if (callbacks_.count(callbackName) == 0) return false;
    if (kernel_.Objects().PropertyType(object, propertyName) == VarTypeNone) return false;
    // Watching twice (a player loaded again) still calls back once per write.
    for (const Watch& watch : watches_) {
      if (watch.object == object && watch.property == propertyName &&
          watch.callbackName == callbackName) {
        return true;
      }
    }
    // Watches are appended, so PropertyWritten calls them in the order they were made.
    watches_.push_back({object, propertyName, callbackName});
    return true;
  });
}

// ---- AreaBossStandIn -------------------------------------------------------

int AreaBossStandIn::Print(const char* operation, const std::string& value,
                           const std::string& activityId) {
  // Every call answers 1, and so does Guard's fallback. The value arrives already formatted by the
  // caller.
  return kernel_.Guard(1, [&] {
    kernel_.Log().Print(std::string("areaboss ") + operation + " " + value + " " +
                        FormatText(activityId.c_str()));
    return 1;
  });
}

int AreaBossStandIn::SetActivityState(IKernel* /*kernel*/, int state,
                                      const std::string& activityId) {
  return Print("state", std::to_string(state), activityId);
}

int AreaBossStandIn::SetActivityExtra(IKernel* /*kernel*/, const std::string& value,
                                      const std::string& activityId) {
  return Print("extra", FormatText(value.c_str()), activityId);
}

int AreaBossStandIn::SetActivityParam(IKernel* /*kernel*/, const std::string& value,
                                      const std::string& activityId) {
  return Print("param", FormatText(value.c_str()), activityId);
}

int AreaBossStandIn::SetActivityLetter(IKernel* /*kernel*/, const std::string& value,
                                       const std::string& activityId) {
  return Print("letter", FormatText(value.c_str()), activityId);
}

int AreaBossStandIn::SetActivityDates(IKernel* /*kernel*/, const std::string& value,
                                      const std::string& activityId) {
  return Print("dates", FormatText(value.c_str()), activityId);
}

// ---- SiblingStandIns -------------------------------------------------------

const std::vector<std::string>& SiblingStandIns::SiblingNames() {
  // Built once, on first use; the area-boss module is not among these names.
  static const std::vector<std::string> kNames = {
      kContainerBaseSystemName, kSysInfoSystemName, kMsgBoxSystemName,
      kLogSystemName,           kLetterSystemName,  kCapitalSystemName,
      kGatherSystemName,        kCriticalManagerSystemName};
  return kNames;
}

bool SiblingStandIns::Register(HostKernel& kernel, const std::set<std::string>& without,
                               bool withAreaBoss) {
  // Listed in the same order as SiblingNames, so modules register in that order.
  const std::pair<const char*, IModule*> modules[] = {
      {kContainerBaseSystemName, &container}, {kSysInfoSystemName, &sysInfo},
      {kMsgBoxSystemName, &msgBox},           {kLogSystemName, &log},
      {kLetterSystemName, &letter},           {kCapitalSystemName, &capital},
      {kGatherSystemName, &gather},           {kCriticalManagerSystemName, &critical}};
  for (const auto& [name, module] : modules) {
    if (without.count(name) != 0) continue;
    // A failed registration returns at once, and the modules registered before it stay in the
    // kernel.
    if (!kernel.RegisterModule(name, module)) return false;
  }
  // The observer is installed only when the critical manager is registered; without it, no watch
  // ever fires.
  if (without.count(kCriticalManagerSystemName) == 0) {
    kernel.SetPropertyObserver([this](const ObjectId& object, const std::string& name) {
      critical.PropertyWritten(object, name);
    });
  }
  if (withAreaBoss && !kernel.RegisterModule(kAreaBossSystemName, &areaBoss)) return false;
  return true;
}
