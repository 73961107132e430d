/*
 * Implements the kernel interface that a logic library calls against an in-memory object store and
 * a virtual clock: declaring members, reading and writing properties, records and data, running
 * heartbeats and callbacks, and printing menus, custom messages and gift requests as lines. The
 * Fire* methods find the registrations for a class event, command number or client message and
 * pass them to Dispatch, which bounds nesting through dispatchDepth_ and turns exceptions into the
 * single fault that TakeFault hands out. Heartbeats live in three containers that must stay in
 * step: heartBeats_ by sequence, heartBeatIndex_ by object and name, and heartBeatSchedule_
 * ordered by due moment and sequence. Advance walks that schedule and moves the clock to each due
 * moment. Gift requests only queue answers, so DeliverGiftAnswers must run after the command that
 * made them for the answers to reach the scene's callbacks.
 */
#include "Host/HostKernel.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>

#include "Utility/VarList.h"

namespace {

// Storage modes of AddStored*: an own column, or inside the object's XML data.
constexpr int kStoredAsColumn = 2;
// Any other mode makes the AddStored* calls answer false.
constexpr int kStoredInXml = 3;

bool IsStorageMode(int mode) { return mode == kStoredAsColumn || mode == kStoredInXml; }

// The value an int written by the library takes in a member of that type
// (bool, int or int64); type 0 when ints do not go there.
HostValue IntForType(int type, std::int64_t value) {
  // Left at its default for other member types, which callers test as VarTypeNone and refuse.
  HostValue result;
  switch (type) {
    case VarTypeBool:
      result.type = VarTypeBool;
      // Any nonzero value becomes 1, so 7 and -1 both store true.
      result.integer = value != 0 ? 1 : 0;
      break;
    case VarTypeInt:
      // Cut to 32 bits the way two's complement wraps.
      result = HostValue::Int(static_cast<int>(static_cast<std::uint32_t>(value)));
      break;
    case VarTypeInt64:
      result = HostValue::Int64(value);
      break;
    default:
      break;
  }
  return result;
}

// The int an int-like member answers; 0 for other types.
int IntOfValue(const HostValue* value) {
  // A missing member, signalled by a null pointer, answers 0.
  if (value == nullptr) return 0;
  switch (value->type) {
    case VarTypeBool:
    case VarTypeInt:
    case VarTypeInt64:
      // An int64 is cut the same way IntForType cuts it, so 2^32 + 5 answers 5; floats, strings
      // and objects answer 0.
      return static_cast<int>(static_cast<std::uint32_t>(value->integer));
    default:
      return 0;
  }
}

}  // namespace

// The log is held by reference, so it must outlive the kernel.
HostKernel::HostKernel(EffectLog& log) : log_(log) {}

HostKernel::~HostKernel() = default;

void HostKernel::SetResourcePath(const std::string& dir) {
  resourcePath_ = dir;
  // Keeps exactly one trailing slash so that callers can append file names: "res" becomes "res/",
  // and "" becomes "/".
  if (resourcePath_.empty() || resourcePath_.back() != '/') resourcePath_ += '/';
}

bool HostKernel::RegisterModule(const std::string& name, IModule* module) {
  if (name.empty() || module == nullptr) return false;
  // emplace does not replace, so a second module under a taken name answers false and the first
  // module stays registered.
  return modules_.emplace(name, module).second;
}

// Drops everything the library registered, heartbeats included, but keeps the objects, the clock,
// the gift cards and the menus.
void HostKernel::ForgetLibrary() {
  modules_.clear();
  classCallbacks_.clear();
  commandCallbacks_.clear();
  customCallbacks_.clear();
  heartBeatFunctions_.clear();
  heartBeats_.clear();
  heartBeatIndex_.clear();
  heartBeatSchedule_.clear();
  propertyObserver_ = nullptr;
  giftAnswers_.clear();
}

void HostKernel::ObjectsRestored(const RestoredIds& restored) {
  // Gift cards are keyed by ident and follow the restored ids; menus are dropped because their
  // keys are the old idents.
  FollowRestoredIds(giftCards_, restored);
  menus_.clear();
}

void HostKernel::SetGiftCard(const ObjectId& player, const GiftCard& card) {
  // Keyed by ident alone, a later card replaces the player's earlier one.
  giftCards_[player.ident] = card;
}

void HostKernel::DeliverGiftAnswers() {
  // A callback may send another gift request and so queue another answer; the count ends that
  // chain after kMaxGiftAnswers answers, records a fault and drops whatever is still queued.
  int delivered = 0;
  while (!giftAnswers_.empty()) {
    if (++delivered > kMaxGiftAnswers) {
      RecordFault("the gift service answered more than " + std::to_string(kMaxGiftAnswers) +
                  " times for one command");
      giftAnswers_.clear();
      return;
    }
    // Copied before the pop, because pop_front destroys the element and the event it fires may
    // push new answers.
    const GiftAnswer answer = giftAnswers_.front();
    giftAnswers_.pop_front();
    CVarList args;
    for (const HostValue& value : answer.args) AppendToList(args, value);
    // The answer goes to the scene class with scene_ as self and the player as sender.
    FireClassEvent(kSceneClass, answer.eventName, scene_, answer.player, args);
  }
}

void HostKernel::Dispatch(const std::vector<Registration>* registrations, const std::string& what,
                          const ObjectId& self, const ObjectId& sender, const IVarList& args) {
  // With nothing registered, the depth limit is not checked and no fault can arise.
  if (registrations == nullptr || registrations->empty()) return;
  // Callbacks that fire further events recurse through this method; the limit turns an endless
  // chain into one fault instead of a stack overflow.
  if (dispatchDepth_ >= kMaxDispatchDepth) {
    RecordFault("events nested deeper than " + std::to_string(kMaxDispatchDepth) + " at " + what);
    return;
  }
  // A callback may register more callbacks: run the ones registered now.
  const std::vector<Registration> callbacks = *registrations;
  // The depth counts every nested Fire* and heartbeat while these callbacks run.
  ++dispatchDepth_;
  // Callbacks run in the order they were pushed; the priority stored with each one is not read
  // here.
  for (const Registration& registration : callbacks) {
    try {
      registration.callback(this, self, sender, args);
    } catch (const std::exception& error) {
      RecordFault("a callback of " + what + " threw: " + error.what());
    } catch (...) {
      RecordFault("a callback of " + what + " threw");
    }
  }
  --dispatchDepth_;
}

void HostKernel::FireClassEvent(const std::string& className, const std::string& eventName,
                                const ObjectId& self, const ObjectId& sender,
                                const IVarList& args) {
  // Class callbacks are keyed by the pair of class name and event name, as AddClassCallback stored
  // them.
  auto found = classCallbacks_.find({className, eventName});
  if (found == classCallbacks_.end()) return;
  Dispatch(&found->second, "\"" + className + "\" \"" + eventName + "\"", self, sender, args);
}

bool HostKernel::FireObjectEvent(const ObjectId& self, const std::string& eventName,
                                 const ObjectId& sender, const IVarList& args) {
  // Answers false only when the object or its class is unknown; an event that nobody listens to
  // still answers true.
  const GameObject* object = objects_.Find(self);
  const ClassDecl* decl = object != nullptr ? objects_.GetClass(object->classIndex) : nullptr;
  if (decl == nullptr) return false;
  FireClassEvent(decl->name, eventName, self, sender, args);
  return true;
}

bool HostKernel::FireCommand(const ObjectId& self, int eventNumber, const ObjectId& sender,
                             const IVarList& args) {
  const GameObject* object = objects_.Find(self);
  const ClassDecl* decl = object != nullptr ? objects_.GetClass(object->classIndex) : nullptr;
  if (decl == nullptr) return false;
  // Command callbacks are keyed by class name and event number, so every object of a class shares
  // them.
  auto found = commandCallbacks_.find({decl->name, eventNumber});
  if (found != commandCallbacks_.end()) {
    Dispatch(&found->second, "\"" + decl->name + "\" event " + std::to_string(eventNumber), self,
             sender, args);
  }
  return true;
}

void HostKernel::FireCustom(const ObjectId& player, const IVarList& args) {
  // The first argument must be an int message number; any other message is ignored. The player is
  // passed as both self and sender.
  if (args.GetType(0) != VarTypeInt) return;
  const int number = args.GetInt(0);
  auto found = customCallbacks_.find(number);
  if (found == customCallbacks_.end()) return;
  Dispatch(&found->second, "client message " + std::to_string(number), player, player, args);
}

bool HostKernel::WriteProperty(const ObjectId& object, const std::string& name,
                               const HostValue& value) {
  if (!planted_.droppedProperty.empty() && name == planted_.droppedProperty) return true;
  if (!refused_.property.empty() && name == refused_.property) return false;
  HostValue stored = value;
  // The member's declared type decides how an int is stored: an Int64 value of 5 written to a bool
  // member stores bool 1. Other values and member types pass unchanged, and objects_.WriteProperty
  // decides whether they fit.
  const int type = objects_.PropertyType(object, name);
  if (value.type == VarTypeInt || value.type == VarTypeInt64) {
    if (type == VarTypeBool || type == VarTypeInt || type == VarTypeInt64) {
      stored = IntForType(type, value.integer);
    }
  }
  if (!planted_.shiftedProperty.empty() && name == planted_.shiftedProperty &&
      stored.type == VarTypeInt) {
    stored = HostValue::Int(static_cast<int>(static_cast<std::uint32_t>(stored.integer) +
                                             static_cast<std::uint32_t>(planted_.shift)));
  }
  if (!objects_.WriteProperty(object, name, stored)) return false;
  // The observer runs only after a successful write. It is copied first so that it may replace or
  // clear propertyObserver_ while it runs without destroying the callable in use.
  if (propertyObserver_) {
    const PropertyObserver observer = propertyObserver_;
    observer(object, name);
  }
  return true;
}

void HostKernel::Advance(std::int64_t deltaMs) {
  // A negative delta counts as 0, so the clock never goes back here.
  const std::int64_t target = clock_.NowMs() + std::max<std::int64_t>(deltaMs, 0);
  long beats = 0;
  // Beats due at or before the target run in order of due moment, then of sequence. For example, a
  // beat of interval 1000 due at 1000, advanced by 2500 from 0, runs at 1000 and 2000, and the
  // clock ends at 2500.
  while (!heartBeatSchedule_.empty() && heartBeatSchedule_.begin()->first <= target) {
    // A very short interval could run without end; after the cap the walk stops with a fault. The
    // beats still due stay before the clock and run at the next Advance.
    if (++beats > kMaxHeartBeatsPerAdvance) {
      RecordFault("more than " + std::to_string(kMaxHeartBeatsPerAdvance) +
                  " heartbeats in one advance");
      break;
    }
    // Copied by value, because the erase on the next line removes the entry.
    const auto [dueMs, sequence] = *heartBeatSchedule_.begin();
    heartBeatSchedule_.erase(heartBeatSchedule_.begin());
    HeartBeat& next = heartBeats_.at(sequence);
    // The clock shows the beat's own due moment while it runs, not the target.
    clock_.SetMs(dueMs);
    // Rescheduled before it runs, so that the function may remove itself.
    next.dueMs = dueMs + next.intervalMs;
    heartBeatSchedule_.emplace(next.dueMs, sequence);
    // Object and name are copied because the beat may remove itself, which destroys the HeartBeat
    // that next refers to.
    const ObjectId object = next.object;
    const std::string name = next.name;
    auto function = heartBeatFunctions_.find(name);
    // A name without a declared function is skipped but stays scheduled.
    if (function == heartBeatFunctions_.end()) continue;
    const HeartBeatFunction beat = function->second;
    // At the depth limit the walk ends without a fault; this beat has already been moved to its
    // next due moment, so this run is lost.
    if (dispatchDepth_ >= kMaxDispatchDepth) break;
    ++dispatchDepth_;
    try {
      beat(this, object);
    } catch (const std::exception& error) {
      RecordFault("heartbeat \"" + name + "\" threw: " + error.what());
    } catch (...) {
      RecordFault("heartbeat \"" + name + "\" threw");
    }
    --dispatchDepth_;
  }
  // The clock reaches the target even when nothing was due.
  clock_.SetMs(target);
}

void HostKernel::SetTimeMs(std::int64_t ms) {
  // Far beyond any calendar, and small enough that a heartbeat's moment
  // (the clock plus an int interval) and the shift stay in range.
  constexpr std::int64_t kLimitMs = std::int64_t{1} << 60;
  const std::int64_t before = clock_.NowMs();
  // The clamp keeps the sums in range; for example 2^62 becomes 2^60.
  clock_.SetMs(std::clamp(ms, -kLimitMs, kLimitMs));
  // The shift keeps each beat's distance to the clock: a beat due 500 ms ahead is still due 500 ms
  // ahead after the jump.
  ShiftHeartBeats(clock_.NowMs() - before);
}

bool HostKernel::SetLocalTime(const LocalTime& local) {
  const std::int64_t before = clock_.NowMs();
  // When the clock refuses the local time, nothing moves and the beats keep their moments.
  if (!clock_.SetLocal(local)) return false;
  ShiftHeartBeats(clock_.NowMs() - before);
  return true;
}

void HostKernel::ShiftHeartBeats(std::int64_t deltaMs) {
  if (deltaMs == 0) return;
  // The schedule is keyed by due moment, so its entries cannot be changed in place and are rebuilt
  // from heartBeats_.
  heartBeatSchedule_.clear();
  for (auto& [sequence, beat] : heartBeats_) {
    beat.dueMs += deltaMs;
    heartBeatSchedule_.emplace(beat.dueMs, sequence);
  }
}

std::string HostKernel::TakeFault() {
  std::string fault;
  // The swap empties fault_, so the next RecordFault records again.
  fault.swap(fault_);
  return fault;
}

void HostKernel::RecordFault(const std::string& message) {
  // Only the first fault is kept until TakeFault takes it; later ones are dropped.
  if (fault_.empty()) fault_ = message;
}

// Answers null for a name that was never declared.
HeartBeatFunction HostKernel::DeclaredHeartBeat(const std::string& name) const {
  const auto found = heartBeatFunctions_.find(name);
  return found == heartBeatFunctions_.end() ? nullptr : found->second;
}

// ---- IKernel -------------------------------------------------------------

bool HostKernel::DeclareHeartBeat(const char* name, HeartBeatFunction function) {
  return Guarded(false, [&] {
    if (name == nullptr || *name == 0 || function == nullptr) return false;
    auto found = heartBeatFunctions_.find(name);
    // Declaring a name again with the same function succeeds; a different function answers false
    // and the first one stays.
    if (found != heartBeatFunctions_.end()) return found->second == function;
    heartBeatFunctions_.emplace(name, function);
    return true;
  });
}

IModule* HostKernel::FindLogicModule(const char* name) {
  return Guarded<IModule*>(nullptr, [&]() -> IModule* {
    if (name == nullptr) return nullptr;
    auto found = modules_.find(name);
    return found == modules_.end() ? nullptr : found->second;
  });
}

bool HostKernel::AddClassCallback(const char* className, const char* eventName,
                                  EventCallback callback, int priority) {
  return Guarded(false, [&] {
    if (className == nullptr || *className == 0 || eventName == nullptr || *eventName == 0 ||
        callback == nullptr) {
      return false;
    }
    // Nothing removes duplicates: a callback added twice runs twice.
    classCallbacks_[{className, eventName}].push_back({callback, priority});
    return true;
  });
}

bool HostKernel::AddCommandCallback(const char* className, int eventNumber,
                                    EventCallback callback, int priority) {
  return Guarded(false, [&] {
    if (className == nullptr || *className == 0 || callback == nullptr) return false;
    commandCallbacks_[{className, eventNumber}].push_back({callback, priority});
    return true;
  });
}

bool HostKernel::AddCustomCallback(int messageNumber, EventCallback callback, int priority) {
  return Guarded(false, [&] {
    if (callback == nullptr) return false;
    // Custom callbacks are keyed by number alone, and any int, negative ones too, is accepted.
    customCallbacks_[messageNumber].push_back({callback, priority});
    return true;
  });
}

void HostKernel::Trace(const char* text) {
  GuardedVoid([&] {
    // Without traceEnabled_ the text is dropped.
    if (traceEnabled_) PrintLine("trace " + FormatText(text));
  });
}

void HostKernel::Echo(const char* text) {
  GuardedVoid([&] {
    if (traceEnabled_) PrintLine("echo " + FormatText(text));
  });
}

void HostKernel::DecodeDate(float dateValue, int& year, int& month, int& day) {
  VirtualClock::DecodeDate(dateValue, year, month, day);
}

void HostKernel::DecodeTime(float timeValue, int& hour, int& minute, int& second) {
  VirtualClock::DecodeTime(timeValue, hour, minute, second);
}

void HostKernel::GetNow(float& dateValue, float& timeValue) { clock_.GetNow(dateValue, timeValue); }

void HostKernel::CreateItem(ObjectId& item, const ObjectId& owner, int configNumber,
                            int /*reserved*/) {
  // Cleared first, so every refusal below leaves a null item.
  item = ObjectId();
  GuardedVoid([&] {
    // Config numbers start at 1; an engine has no item 0.
    if (configNumber < 1 || objects_.Find(owner) == nullptr) return;
    // While failingItemCreations_ is positive, each creation uses one up and answers a null item.
    if (failingItemCreations_ > 0) {
      --failingItemCreations_;
      return;
    }
    // Made with class 0, the item kind, the name "item:" plus the config number and no parent; the
    // owner and config are set on the object afterwards.
    const ObjectId created =
        objects_.Create(0, kItemObject, "item:" + std::to_string(configNumber), ObjectId());
    if (GameObject* object = objects_.Find(created)) {
      object->owner = owner;
      object->itemConfig = configNumber;
      item = created;
    }
  });
}

// The pointer stays valid until SetResourcePath changes the string.
const char* HostKernel::GetResourcePath() { return resourcePath_.c_str(); }

bool HostKernel::AddProperty(int classIndex, const char* name, int type, bool save,
                             const char* /*description*/) {
  return Guarded(false, [&] {
    return name != nullptr && objects_.DeclareProperty(classIndex, name, type, save);
  });
}

// The visible name and the public and private flags are ignored, so this declares exactly as
// AddProperty does.
bool HostKernel::AddVisibleProperty(int classIndex, const char* name, int type,
                                    const char* /*visibleName*/, bool /*isPublic*/,
                                    bool /*isPrivate*/, bool save,
                                    const char* /*description*/) {
  return Guarded(false, [&] {
    return name != nullptr && objects_.DeclareProperty(classIndex, name, type, save);
  });
}

int HostKernel::GetPropertyType(const ObjectId& object, const char* name) {
  return Guarded(0, [&] { return name == nullptr ? 0 : objects_.PropertyType(object, name); });
}

bool HostKernel::SetInt(const ObjectId& object, const char* name, int value) {
  return Guarded(false, [&] {
    if (name == nullptr) return false;
    // IntForType answers VarTypeNone for float, string and other member types, so SetInt on such a
    // member answers false and writes nothing.
    const HostValue stored = IntForType(objects_.PropertyType(object, name), value);
    return stored.type != VarTypeNone && WriteProperty(object, name, stored);
  });
}

int HostKernel::QueryInt(const ObjectId& object, const char* name) {
  return Guarded(0, [&] {
    return name == nullptr ? 0 : IntOfValue(objects_.PropertyValue(object, name));
  });
}

float HostKernel::QueryFloat(const ObjectId& object, const char* name) {
  return Guarded(0.0f, [&] {
    const HostValue* value = name == nullptr ? nullptr : objects_.PropertyValue(object, name);
    // No conversion is made: only a float member answers its value, and an int member answers 0.
    return value != nullptr && value->type == VarTypeFloat ? value->real : 0.0f;
  });
}

const char* HostKernel::QueryString(const ObjectId& object, const char* name) {
  return Guarded<const char*>("", [&] {
    const HostValue* value = name == nullptr ? nullptr : objects_.PropertyValue(object, name);
    // The pointer refers to the stored string, which changes when the member is written again.
    return value != nullptr && value->type == VarTypeString ? value->text.c_str() : "";
  });
}

const WideChar* HostKernel::QueryWideStr(const ObjectId& object, const char* name) {
  return Guarded<const WideChar*>(u"", [&] {
    const HostValue* value = name == nullptr ? nullptr : objects_.PropertyValue(object, name);
    // Like QueryString, only a member of the wide string type answers; any other type answers an
    // empty string.
    return value != nullptr && value->type == VarTypeWideStr ? value->wide.c_str() : u"";
  });
}

ObjectId HostKernel::QueryObject(const ObjectId& object, const char* name) {
  return Guarded(ObjectId(), [&] {
    const HostValue* value = name == nullptr ? nullptr : objects_.PropertyValue(object, name);
    return value != nullptr && value->type == VarTypeObject ? value->object : ObjectId();
  });
}

bool HostKernel::SetInt64(const ObjectId& object, const char* name, std::int64_t value) {
  return Guarded(false, [&] {
    if (name == nullptr) return false;
    const std::int64_t handed =
        planted_.doubledInt64Store ? static_cast<std::int64_t>(static_cast<std::uint64_t>(value) * 2)
                                   : value;
    // The online-time property takes a sum rather than a plain write; StoreOnlineTime adds the
    // value to what is stored.
    if (name == std::string_view(kOnlineTimeProperty)) return StoreOnlineTime(object, handed);
    // An int property takes the value cut to 32 bits.
    const HostValue stored = IntForType(objects_.PropertyType(object, name), handed);
    return stored.type != VarTypeNone && WriteProperty(object, name, stored);
  });
}

bool HostKernel::StoreOnlineTime(const ObjectId& player, std::int64_t sinceLogin) {
  const int type = objects_.PropertyType(player, kOnlineTimeProperty);
  // Only int and int64 members can hold the time.
  if (type != VarTypeInt && type != VarTypeInt64) return false;
  // A login moment ahead of the clock gives a negative time, which the
  // library counts as nothing: it takes nothing from the store either.
  const std::int64_t added = std::max<std::int64_t>(sinceLogin, 0);
  const std::int64_t stored = objects_.PropertyValue(player, kOnlineTimeProperty)->integer;
  const std::int64_t limit = type == VarTypeInt ? std::numeric_limits<int>::max()
                                                : std::numeric_limits<std::int64_t>::max();
  // Saturates: a wrapped sum would take a player's whole time away.
  const std::int64_t sum = stored > limit - added ? limit : stored + added;
  if (!WriteProperty(player, kOnlineTimeProperty, IntForType(type, sum))) return false;
  // The stored part of the session no longer counts as time since login,
  // so that a store in mid-session does not count it twice.
  const int loginType = objects_.PropertyType(player, kLoginTimeProperty);
  // The login time moves forward by the amount stored: a login of 100 with 30 stored becomes 130,
  // so the next store counts only from there.
  const HostValue* login = objects_.PropertyValue(player, kLoginTimeProperty);
  if (added > 0 && (loginType == VarTypeInt || loginType == VarTypeInt64)) {
    WriteProperty(player, kLoginTimeProperty, IntForType(loginType, login->integer + added));
  }
  return true;
}

bool HostKernel::AddRecord(int classIndex, const char* name, int cols, int maxRows,
                           bool save) {
  return Guarded(false, [&] {
    return name != nullptr && objects_.DeclareRecord(classIndex, name, cols, maxRows, save);
  });
}

bool HostKernel::SetRecordColType(int classIndex, const char* record, int column, int type) {
  return Guarded(false, [&] {
    return record != nullptr && objects_.SetRecordColumnType(classIndex, record, column, type);
  });
}

bool HostKernel::SetRecordVisible(int classIndex, const char* record, const char* visibleName) {
  return Guarded(false, [&] {
    return record != nullptr && visibleName != nullptr &&
           objects_.SetRecordVisible(classIndex, record, visibleName);
  });
}

int HostKernel::GetRecordRows(const ObjectId& object, const char* record) {
  return Guarded(0, [&] {
    const std::vector<RecordRow>* rows =
        record == nullptr ? nullptr : objects_.RecordRows(object, record);
    return rows == nullptr ? 0 : static_cast<int>(rows->size());
  });
}

int HostKernel::GetRecordColType(const ObjectId& object, const char* record, int column) {
  return Guarded(0, [&] {
    const RecordDecl* decl = record == nullptr ? nullptr : objects_.FindRecord(object, record);
    // An out-of-range column answers type 0, which makes SetRecordInt refuse it.
    if (decl == nullptr || column < 0 || column >= decl->cols) return 0;
    return decl->columnTypes[static_cast<std::size_t>(column)];
  });
}

int HostKernel::AddRecordRow(const ObjectId& object, const char* record, int row) {
  return Guarded(-1, [&] {
    // A null name answers -1; otherwise the store's answer is passed through.
    return record == nullptr ? -1 : objects_.AddRecordRow(object, record, row);
  });
}

bool HostKernel::ClearRecord(const ObjectId& object, const char* record) {
  return Guarded(false, [&] {
    std::vector<RecordRow>* rows =
        record == nullptr ? nullptr : objects_.RecordRows(object, record);
    if (rows == nullptr) return false;
    // Empties the rows but keeps the record's declaration.
    rows->clear();
    return true;
  });
}

bool HostKernel::SetRecordInt(const ObjectId& object, const char* record, int row, int column,
                              int value) {
  return Guarded(false, [&] {
    if (record == nullptr) return false;
    // The column's type decides the stored form, as for properties; a float or string column, or a
    // bad column, answers false.
    const HostValue stored = IntForType(GetRecordColType(object, record, column), value);
    return stored.type != VarTypeNone && objects_.WriteCell(object, record, row, column, stored);
  });
}

bool HostKernel::SetRecordFloat(const ObjectId& object, const char* record, int row, int column,
                                float value) {
  return Guarded(false, [&] {
    // The float is handed over without checking the column type; WriteCell decides whether it
    // fits.
    return record != nullptr &&
           objects_.WriteCell(object, record, row, column, HostValue::Float(value));
  });
}

bool HostKernel::SetRecordString(const ObjectId& object, const char* record, int row, int column,
                                 const char* value) {
  return Guarded(false, [&] {
    return record != nullptr && value != nullptr &&
           objects_.WriteCell(object, record, row, column, HostValue::String(value));
  });
}

bool HostKernel::SetRecordWideStr(const ObjectId& object, const char* record, int row,
                                  int column, const WideChar* value) {
  return Guarded(false, [&] {
    return record != nullptr && value != nullptr &&
           objects_.WriteCell(object, record, row, column, HostValue::Wide(value));
  });
}

int HostKernel::QueryRecordInt(const ObjectId& object, const char* record, int row, int column) {
  return Guarded(0, [&] {
    if (record == nullptr) return 0;
    const int value = IntOfValue(objects_.Cell(object, record, row, column));
    const bool shifted = column == 0 && !planted_.shiftedRecord.empty() &&
                         planted_.shiftedRecord == record;
    return shifted ? static_cast<int>(static_cast<unsigned>(value) + 1U) : value;
  });
}

bool HostKernel::FindData(const ObjectId& object, const char* name) {
  return Guarded(false, [&] {
    const GameObject* found = objects_.Find(object);
    // Data are kept per object in its own map, apart from declared properties.
    return found != nullptr && name != nullptr && found->data.count(name) != 0;
  });
}

bool HostKernel::AddData(const ObjectId& object, const char* name, int type) {
  return Guarded(false, [&] {
    GameObject* found = objects_.Find(object);
    // emplace does not overwrite: adding a name that exists answers false and keeps the value.
    if (found == nullptr || name == nullptr || *name == 0 || !IsDeclarableType(type)) return false;
    return found->data.emplace(name, DefaultValue(type)).second;
  });
}

bool HostKernel::SetDataInt(const ObjectId& object, const char* name, int value) {
  return Guarded(false, [&] {
    GameObject* found = objects_.Find(object);
    if (found == nullptr || name == nullptr) return false;
    if (!refused_.data.empty() && name == refused_.data) return false;
    auto data = found->data.find(name);
    if (data == found->data.end()) return false;
    // The value is stored in the data's own type, so int data of a string type answers false.
    const HostValue stored = IntForType(data->second.type, value);
    if (stored.type == VarTypeNone) return false;
    data->second = stored;
    return true;
  });
}

int HostKernel::QueryDataInt(const ObjectId& object, const char* name) {
  return Guarded(0, [&] {
    const GameObject* found = objects_.Find(object);
    if (found == nullptr || name == nullptr) return 0;
    auto data = found->data.find(name);
    // A missing object or name answers 0.
    return data == found->data.end() ? 0 : IntOfValue(&data->second);
  });
}

bool HostKernel::RemoveData(const ObjectId& object, const char* name) {
  return Guarded(false, [&] {
    GameObject* found = objects_.Find(object);
    return found != nullptr && name != nullptr && found->data.erase(name) != 0;
  });
}

bool HostKernel::DestroyObject(const ObjectId& object) {
  return Guarded(false, [&] {
    // An unknown object answers false and no beats are touched.
    if (objects_.Find(object) == nullptr) return false;
    objects_.Destroy(object);
    // Heartbeats of objects that are gone never run again.
    std::vector<std::uint64_t> orphaned;
    // Every beat whose object no longer exists is removed, not only this object's, so the beats of
    // any other object the destruction took away go too.
    for (const auto& [sequence, beat] : heartBeats_) {
      if (objects_.Find(beat.object) == nullptr) orphaned.push_back(sequence);
    }
    for (std::uint64_t sequence : orphaned) RemoveBeat(sequence);
    return true;
  });
}

int HostKernel::GetObjectType(const ObjectId& object) {
  // Answers 0 for an unknown object.
  const GameObject* found = objects_.Find(object);
  return found == nullptr ? 0 : found->kind;
}

bool HostKernel::Exists(const ObjectId& object) { return objects_.Find(object) != nullptr; }

void HostKernel::GetParent(ObjectId& parent, const ObjectId& object) {
  const GameObject* found = objects_.Find(object);
  parent = found == nullptr ? ObjectId() : found->parent;
}

// Names are compared exactly, and the first child in the parent's order wins.
void HostKernel::GetChildByName(ObjectId& child, const ObjectId& parent, const WideChar* name) {
  child = ObjectId();
  const GameObject* found = objects_.Find(parent);
  if (found == nullptr || name == nullptr) return;
  GuardedVoid([&] {
    const WideString wanted(name);
    for (const ObjectId& id : found->children) {
      const GameObject* candidate = objects_.Find(id);
      if (candidate != nullptr && candidate->childName == wanted) {
        child = id;
        return;
      }
    }
  });
}

HostKernel::HeartBeatKey HostKernel::BeatKey(const ObjectId& object, const std::string& name) {
  // The object's ident fills the high 32 bits and its serial the low ones; with the name second,
  // all beats of one object sit next to each other in the index.
  return {(std::uint64_t{object.ident} << 32) | object.serial, name};
}

void HostKernel::RemoveBeat(std::uint64_t sequence) {
  auto found = heartBeats_.find(sequence);
  if (found == heartBeats_.end()) return;
  // The schedule entry is found by the beat's due moment, which must be read before the beat is
  // erased.
  heartBeatSchedule_.erase({found->second.dueMs, sequence});
  heartBeatIndex_.erase(BeatKey(found->second.object, found->second.name));
  heartBeats_.erase(found);
}

void HostKernel::StopHeartBeatsOf(const ObjectId& object) {
  // The index orders the beats by object first: the object's beats are
  // found without walking every beat of the server.
  const HeartBeatKey first = BeatKey(object, std::string());
  // Collected first, because RemoveBeat erases entries of the index being walked.
  std::vector<std::uint64_t> stopped;
  for (auto entry = heartBeatIndex_.lower_bound(first);
       entry != heartBeatIndex_.end() && entry->first.first == first.first; ++entry) {
    stopped.push_back(entry->second);
  }
  for (std::uint64_t sequence : stopped) RemoveBeat(sequence);
}

bool HostKernel::AddHeartBeat(const ObjectId& object, const char* name, int intervalMs) {
  return Guarded(false, [&] {
    // An interval of at least 1 ms lets Advance always move forward.
    if (name == nullptr || intervalMs < 1 || objects_.Find(object) == nullptr) return false;
    // The function must be declared, and an object has at most one beat of a name.
    if (heartBeatFunctions_.count(name) == 0 || heartBeatIndex_.count(BeatKey(object, name)) != 0) {
      return false;
    }
    // Sequences only grow, so beats due at the same moment run in the order they were added.
    const std::uint64_t sequence = nextHeartBeatSequence_++;
    // The first run is one interval after the current clock.
    const std::int64_t dueMs = clock_.NowMs() + intervalMs;
    heartBeats_.emplace(sequence, HeartBeat{object, name, intervalMs, dueMs});
    heartBeatIndex_.emplace(BeatKey(object, name), sequence);
    heartBeatSchedule_.emplace(dueMs, sequence);
    PrintLine("heartbeat+ " + Name(object) + " " + FormatText(name) + " " +
              std::to_string(intervalMs));
    return true;
  });
}

bool HostKernel::RemoveHeartBeat(const ObjectId& object, const char* name) {
  return Guarded(false, [&] {
    if (name == nullptr) return false;
    auto found = heartBeatIndex_.find(BeatKey(object, name));
    if (found == heartBeatIndex_.end()) return false;
    RemoveBeat(found->second);
    PrintLine("heartbeat- " + Name(object) + " " + FormatText(name));
    return true;
  });
}

bool HostKernel::FindHeartBeat(const ObjectId& object, const char* name) {
  return Guarded(false, [&] {
    return name != nullptr && heartBeatIndex_.count(BeatKey(object, name)) != 0;
  });
}

bool HostKernel::ClearMenu(const ObjectId& player) {
  return Guarded(false, [&] {
    if (objects_.Find(player) == nullptr) return false;
    // Menus are kept per player ident; this creates an empty list for a player that had none.
    menus_[player.ident].clear();
    return true;
  });
}

bool HostKernel::ShowMenu(const ObjectId& player, const ObjectId& npc) {
  return Guarded(false, [&] {
    if (objects_.Find(player) == nullptr || objects_.Find(npc) == nullptr) return false;
    std::string line = "menu " + Name(player) + " " + Name(npc);
    // Each entry is printed as kind:menuId:text, in the order it was added.
    for (const MenuLine& entry : menus_[player.ident]) {
      line += " " + std::to_string(entry.kind) + ":" + std::to_string(entry.menuId) + ":" +
              FormatText(entry.text.c_str());
    }
    PrintLine(line);
    return true;
  });
}

bool HostKernel::AddMenu(const ObjectId& player, int kind, int menuId, const char* text,
                         const IVarList& /*params*/) {
  return Guarded(false, [&] {
    if (objects_.Find(player) == nullptr) return false;
    // A null text is stored as an empty one.
    menus_[player.ident].push_back({kind, menuId, text != nullptr ? text : ""});
    return true;
  });
}

void HostKernel::FindPlayer(ObjectId& player, const WideChar* name) {
  player = ObjectId();
  if (name == nullptr) return;
  GuardedVoid([&] {
    const WideString wanted(name);
    auto isNamed = [&](const ObjectId& id) {
      const GameObject* object = objects_.Find(id);
      if (object == nullptr || object->kind != kPlayerObject) return false;
      const HostValue* value = objects_.PropertyValue(id, kNameProperty);
      return value != nullptr && value->type == VarTypeWideStr && value->wide == wanted;
    };
    // The player found last under this name, while it still bears it: a
    // server of thousands of players answers without walking them all.
    auto known = playersByName_.find(wanted);
    // The remembered entry is checked again because the player may have been renamed or destroyed
    // since.
    if (known != playersByName_.end() && isNamed(known->second)) {
      player = known->second;
      return;
    }
    // Unknown or stale: learn every player's name in one walk (the first
    // player of a name, in creation order, is the one found).
    playersByName_.clear();
    for (const ObjectId& id : objects_.AllObjects()) {
      const GameObject* object = objects_.Find(id);
      if (object == nullptr || object->kind != kPlayerObject) continue;
      const HostValue* value = objects_.PropertyValue(id, kNameProperty);
      // emplace keeps the first id under a name, so a later player with the same name does not
      // replace it.
      if (value != nullptr && value->type == VarTypeWideStr) playersByName_.emplace(value->wide, id);
    }
    known = playersByName_.find(wanted);
    if (known != playersByName_.end()) player = known->second;
  });
}

bool HostKernel::SendCustom(const ObjectId& /*self*/, const ObjectId& target,
                            const IVarList& args) {
  return Guarded(false, [&] {
    if (objects_.Find(target) == nullptr) return false;
    PrintLine("custom " + Name(target) + FormatList(objects_, args));
    return true;
  });
}

int HostKernel::Command(const ObjectId& /*self*/, const ObjectId& /*target*/,
                        const IVarList& /*args*/) {
  // The arguments are ignored; the answer is whatever menuAnswer_ holds.
  return menuAnswer_;
}

bool HostKernel::QueryGift(const ObjectId& player) {
  return Guarded(false, [&] {
    const GameObject* object = objects_.Find(player);
    // Only player objects can query gifts.
    if (object == nullptr || object->kind != kPlayerObject) return false;
    PrintLine("querygift " + Name(player));
    auto card = giftCards_.find(player.ident);
    // Without a gift card the request is printed but nothing answers.
    if (card == giftCards_.end()) return true;
    const HostValue* name = objects_.PropertyValue(player, kNameProperty);
    // The answer carries the name, a token that grows with each query, and the card and its count;
    // it fires only when DeliverGiftAnswers runs.
    giftAnswers_.push_back({kQueryGiftEvent,
                            player,
                            {name != nullptr ? *name : HostValue::Wide(u""),
                             HostValue::Int(nextGiftToken_++), HostValue::String(card->second.card),
                             HostValue::Int(card->second.count)}});
    return true;
  });
}

bool HostKernel::GetGift(const ObjectId& player, int token, const char* card, int count) {
  return Guarded(false, [&] {
    const int claimed = planted_.inflatedGiftClaims   ? count + 1
                        : planted_.deflatedGiftClaims && count > 0 ? count - 1
                                                      : count;
    const GameObject* object = objects_.Find(player);
    if (object == nullptr || object->kind != kPlayerObject || card == nullptr) return false;
    PrintLine("getgift " + Name(player) + " " + std::to_string(token) + " " + FormatText(card) +
              " " + std::to_string(claimed));
    auto held = giftCards_.find(player.ident);
    if (held == giftCards_.end()) return true;
    const HostValue* name = objects_.PropertyValue(player, kNameProperty);
    // The answer carries the held card's result, an empty string, the card asked for and the
    // count.
    giftAnswers_.push_back({kGetGiftEvent,
                            player,
                            {name != nullptr ? *name : HostValue::Wide(u""),
                             HostValue::Int(held->second.result), HostValue::String(""),
                             HostValue::String(card), HostValue::Int(claimed)}});
    return true;
  });
}

// Stored members are saved; the storage mode says only where the server
// keeps them.
bool HostKernel::AddStoredProperty(int classIndex, const char* name, int type, int storageMode,
                                   const char* /*description*/) {
  // Stored members are always declared as saved; the mode is only checked to be a known one.
  return Guarded(false, [&] {
    return name != nullptr && IsStorageMode(storageMode) &&
           objects_.DeclareProperty(classIndex, name, type, true);
  });
}

bool HostKernel::AddStoredVisibleProperty(int classIndex, const char* name, int type,
                                          const char* /*visibleName*/, bool /*isPublic*/,
                                          bool /*isPrivate*/, int storageMode,
                                          const char* /*description*/) {
  return Guarded(false, [&] {
    return name != nullptr && IsStorageMode(storageMode) &&
           objects_.DeclareProperty(classIndex, name, type, true);
  });
}

bool HostKernel::AddStoredRecord(int classIndex, const char* name, int cols, int maxRows,
                                 int storageMode) {
  return Guarded(false, [&] {
    return name != nullptr && IsStorageMode(storageMode) &&
           objects_.DeclareRecord(classIndex, name, cols, maxRows, true);
  });
}
