/*
 * Implements the kernel interface and a set of sibling modules inside one process, so that a
 * library can be loaded and driven without a full server. Objects live in a map keyed by ident.
 * Each object carries the properties declared for its class, an int data table and a parent link.
 * The library registers class-event, command and custom-message callbacks, and heartbeat
 * functions, which the server fires from CreateClasses, Login, Logout, Place and Advance. Time is
 * simulated: nowMs_ moves only in Advance, which runs due heartbeats in order. Class names exist
 * only after CreateClasses, so it must run before CreatePlayer. Callbacks must be registered
 * before it to see OnCreateClass. ForgetLibrary drops everything the library registered but keeps
 * objects and classes.
 */
#include "MinimalServer.h"

#include <cstdio>
#include <ctime>

namespace {

const char* const kPlayerClass = "player";
const char* const kToolBoxClass = "ToolBox";
const char* const kItemClass = "item";
const char* const kLoginTime = "LoginTime";
const char* const kOnlineTime = "ClientOnlineTime";
// Object type numbers stored in GameObject::objectType; CountItemsIn, RemoveItemsFrom and
// FindPlayer compare against them.
const int kPlayerType = 2;
const int kItemType = 4;
const int kContainerType = 5;
// Command event number that Logout fires on the player before its heartbeats are marked removed.
const int kStoreOnlineTime = 1008;
// Clock start in Unix seconds; the constructor sets nowMs_ to this times 1000.
const std::int64_t kStartMoment = 1320825600;  // 2011-11-09 08:00:00 UTC

// Packs ident into the high 32 bits and serial into the low 32, e.g. ident 3, serial 3 gives
// 0x0000000300000003.
std::uint64_t Key(const ObjectId& id) { return (std::uint64_t(id.ident) << 32) | id.serial; }

// Days since 1970-01-01 of a civil date, and back (Howard Hinnant's
// algorithms): the clock's opaque date value is this day number, exact in
// a float.
int DaysFromCivil(int y, int m, int d) {
  // Counts January and February as the end of the previous year, so a leap day falls last in a
  // March-based year. Trace for 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306, doe 135080,
  // and 4 * 146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}
// Inverse of DaysFromCivil: z = 0 gives year 1970, month 1, day 1.
void CivilFromDays(int z, int& y, int& m, int& d) {
  z += 719468;
  const int era = (z >= 0 ? z : z - 146096) / 146097;
  const int doe = z - era * 146097;
  const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp + (mp < 10 ? 3 : -9);
  y = yoe + era * 400 + (m <= 2);
}

// Keeps code units below 128 as chars and turns every other one into '?'; a null pointer gives an
// empty string.
std::string Narrow(const WideChar* text) {
  std::string narrow;
  for (; text != nullptr && *text != 0; ++text) narrow += *text < 128 ? char(*text) : '?';
  return narrow;
}

// A list as the example prints it: ints and texts, others by type.
std::string Format(const IVarList& list) {
  std::string line;
  for (std::size_t i = 0; i < list.GetCount(); ++i) {
    // Holds one formatted int or one "<type N>" tag; snprintf truncates anything longer.
    char buffer[32];
    switch (list.GetType(i)) {
      case VarTypeInt:
        std::snprintf(buffer, sizeof buffer, " %d", list.GetInt(i));
        line += buffer;
        break;
      case VarTypeString:
        line += std::string(" \"") + list.GetString(i) + "\"";
        break;
      case VarTypeWideStr:
        line += " L\"" + Narrow(list.GetWideStr(i)) + "\"";
        break;
      default:
        std::snprintf(buffer, sizeof buffer, " <type %d>", list.GetType(i));
        line += buffer;
    }
  }
  return line;
}

}  // namespace

// ---- sibling modules ------------------------------------------------------

int MinimalContainer::CountItems(IKernel*, const ObjectId& container, int configNumber) {
  // Container calls forward to the server, which holds every object.
  return server_.CountItemsIn(container, configNumber);
}
int MinimalContainer::RemoveItem(IKernel*, const ObjectId& container, int configNumber,
                                 int amount) {
  return server_.RemoveItemsFrom(container, configNumber, amount);
}
// Checks only that both objects exist; there is no capacity or slot rule.
int MinimalContainer::CanPlaceItem(IKernel*, const ObjectId& container, const ObjectId& item, int) {
  return server_.Find(container) != nullptr && server_.Find(item) != nullptr ? 1 : 0;
}
int MinimalContainer::PlaceItem(IKernel*, const ObjectId& container, const ObjectId& item, int,
                                int) {
  // Returns 0 without placing when either object is unknown; otherwise Place fires OnAfterAdd.
  if (server_.Find(container) == nullptr || server_.Find(item) == nullptr) return 0;
  server_.Place(container, item);
  return 1;
}

bool MinimalSysInfo::ShowSysInfo(IKernel*, const ObjectId&, int showType, const char* textId,
                                 const IVarList& args) {
  // The args list follows the text id on one stdout line, in Format's layout.
  std::printf("sysinfo %d \"%s\"%s\n", showType, textId, Format(args).c_str());
  return true;
}
bool MinimalMsgBox::ShowMsgBox(IKernel*, const ObjectId&, int showType, const char* textId,
                               const IVarList*, int) {
  std::printf("msgbox %d \"%s\"\n", showType, textId);
  return true;
}
bool MinimalLog::WriteItemLog(IKernel*, const ObjectId&, const ObjectId&, int logType,
                              const WideChar* text) {
  std::printf("itemlog %d L\"%s\"\n", logType, Narrow(text).c_str());
  return true;
}
bool MinimalLog::WritePlayerLog(IKernel*, const WideChar* playerName, int logType,
                                const WideChar* text) {
  std::printf("playerlog L\"%s\" %d L\"%s\"\n", Narrow(playerName).c_str(), logType,
              Narrow(text).c_str());
  return true;
}
bool MinimalLetter::SendLetter(IKernel*, const WideChar*, const WideChar* receiver,
                               const WideChar* title, const WideChar*, const WideChar*, int,
                               const WideChar*) {
  std::printf("letter to L\"%s\": L\"%s\"\n", Narrow(receiver).c_str(), Narrow(title).c_str());
  return true;
}
// These three report no capital, a deduction that fails, and a player who is never gathering.
int MinimalCapital::GetCapital(IKernel*, const ObjectId&, int) { return 0; }
bool MinimalCapital::DeductCapital(IKernel*, const ObjectId&, int, int, int) { return false; }
bool MinimalGather::IsGathering(IKernel*, const ObjectId&) { return false; }

bool MinimalCriticalManager::AddCriticalCallback(IKernel*, CriticalCallback callback,
                                                 const char* callbackName) {
  // Registering a name again replaces its callback, and watches that name it then reach the new
  // one.
  if (callback == nullptr || callbackName == nullptr) return false;
  callbacks_[callbackName] = callback;
  return true;
}
bool MinimalCriticalManager::WatchProperty(IKernel*, const ObjectId& object,
                                           const char* propertyName, const char* callbackName) {
  if (propertyName == nullptr || callbackName == nullptr) return false;
  // An identical watch is not added twice, so one change calls each named callback once per watch.
  for (std::size_t i = 0; i < watches_.size(); ++i) {
    const Watch& watch = watches_[i];
    if (watch.object == object.ident && watch.property == propertyName &&
        watch.callback == callbackName) {
      return true;
    }
  }
  // Watches match objects by ident alone.
  Watch watch = {object.ident, propertyName, callbackName};
  watches_.push_back(watch);
  return true;
}
void MinimalCriticalManager::PropertyChanged(IKernel* kernel, const ObjectId& object,
                                             const std::string& name) {
  // Copied: a callback may watch more.
  const std::vector<Watch> watches = watches_;
  for (std::size_t i = 0; i < watches.size(); ++i) {
    // Watches whose callback name was never registered are passed over without effect.
    if (watches[i].object != object.ident || watches[i].property != name) continue;
    std::map<std::string, CriticalCallback>::const_iterator found =
        callbacks_.find(watches[i].callback);
    if (found != callbacks_.end()) found->second(kernel, object, name.c_str());
  }
}
void MinimalCriticalManager::Clear() {
  callbacks_.clear();
  watches_.clear();
}

// ---- the server -------------------------------------------------------------

MinimalServer::MinimalServer(const std::string& resourceDir)
    : container(*this), resourcePath_(resourceDir), nowMs_(kStartMoment * 1000), nextIdent_(1) {
  // Ensures a trailing slash so file names can be appended, e.g. "res" becomes "res/"; an empty
  // path stays empty.
  if (!resourcePath_.empty() && resourcePath_[resourcePath_.size() - 1] != '/') {
    resourcePath_ += '/';
  }
  // The eight sibling modules are registered under fixed names. ForgetLibrary keeps exactly these,
  // and AddLibraryModule cannot replace them.
  modules_["ContainerBaseSystem"] = &container;
  modules_["SysInfoSystem"] = &sysInfo;
  modules_["MsgBoxSystem"] = &msgBox;
  modules_["LogSystem"] = &log;
  modules_["LetterSystem"] = &letter;
  modules_["CapitalSystem"] = &capital;
  modules_["GatherSystem"] = &gather;
  modules_["CriticalManagerSystem"] = &criticalManager;
}

MinimalServer::~MinimalServer() {}

// NewObject always sets serial equal to ident, so an id whose serial differs from its ident never
// resolves, even when that ident is stored.
GameObject* MinimalServer::Find(const ObjectId& id) {
  std::map<std::uint32_t, GameObject>::iterator found = objects_.find(id.ident);
  if (found == objects_.end() || id.serial != id.ident) return nullptr;
  return &found->second;
}

ObjectId MinimalServer::NewObject(int classIndex, int objectType, const ObjectId& parent) {
  ObjectId id;
  // Idents start at 1 and only grow, so a destroyed object's ident is not handed out again.
  id.ident = nextIdent_++;
  id.serial = id.ident;
  GameObject& object = objects_[id.ident];
  object.classIndex = classIndex;
  object.objectType = objectType;
  object.parent = parent;
  // classIndex is 1-based. The object gets the class's properties as declared now; properties
  // declared later are not added to existing objects.
  if (classIndex >= 1 && classIndex <= int(classProperties_.size())) {
    const std::map<std::string, int>& declared = classProperties_[classIndex - 1];
    for (std::map<std::string, int>::const_iterator it = declared.begin(); it != declared.end();
         ++it) {
      object.properties[it->first].type = it->second;
    }
  }
  return id;
}

// Returns the 1-based index that NewObject and Declare expect, or 0 for an unknown name.
int MinimalServer::ClassIndex(const std::string& name) const {
  for (std::size_t i = 0; i < classNames_.size(); ++i) {
    if (classNames_[i] == name) return int(i) + 1;
  }
  return 0;
}

bool MinimalServer::Declare(int classIndex, const char* name, int type) {
  if (classIndex < 1 || classIndex > int(classProperties_.size()) || name == nullptr) {
    return false;
  }
  // Declaring an existing name again overwrites its type.
  classProperties_[classIndex - 1][name] = type;
  return true;
}

PropertyValue* MinimalServer::Property(const ObjectId& object, const char* name) {
  GameObject* found = Find(object);
  if (found == nullptr || name == nullptr) return nullptr;
  std::map<std::string, PropertyValue>::iterator property = found->properties.find(name);
  return property == found->properties.end() ? nullptr : &property->second;
}

// A null pointer means nothing is registered. Every shown caller passes self as the sender.
void MinimalServer::Dispatch(const Callbacks* callbacks, const ObjectId& self,
                             const ObjectId& sender, const IVarList& args) {
  if (callbacks == nullptr) return;
  // Copied: a callback may register more.
  const Callbacks copy = *callbacks;
  for (std::size_t i = 0; i < copy.size(); ++i) copy[i](this, self, sender, args);
}

void MinimalServer::FireClassEvent(const std::string& className, const std::string& eventName,
                                   const ObjectId& self, const IVarList& args) {
  std::map<std::pair<std::string, std::string>, Callbacks>::const_iterator found =
      classCallbacks_.find(std::make_pair(className, eventName));
  Dispatch(found == classCallbacks_.end() ? nullptr : &found->second, self, self, args);
}

void MinimalServer::FireCommand(const ObjectId& self, int eventNumber) {
  GameObject* object = Find(self);
  if (object == nullptr) return;
  std::map<std::pair<std::string, int>, Callbacks>::const_iterator found =
      commandCallbacks_.find(std::make_pair(classNames_[object->classIndex - 1], eventNumber));
  const BorderVarList none;
  Dispatch(found == commandCallbacks_.end() ? nullptr : &found->second, self, self, none);
}

void MinimalServer::FireCustom(const ObjectId& player, const IVarList& message) {
  // The first element of the message picks the callbacks, and the whole message is handed to them.
  std::map<int, Callbacks>::const_iterator found = customCallbacks_.find(message.GetInt(0));
  Dispatch(found == customCallbacks_.end() ? nullptr : &found->second, player, player, message);
}

void MinimalServer::Logout(const ObjectId& player) {
  // The online-time store runs first while the heartbeats are still live. Marked beats are dropped
  // at the next Advance.
  FireCommand(player, kStoreOnlineTime);
  for (std::size_t i = 0; i < heartBeats_.size(); ++i) {
    if (heartBeats_[i].object == player) heartBeats_[i].removed = true;
  }
}

// Counts only direct children of the container that are items of the given config, scanning every
// object.
int MinimalServer::CountItemsIn(const ObjectId& container, int configNumber) {
  int count = 0;
  for (std::map<std::uint32_t, GameObject>::const_iterator it = objects_.begin();
       it != objects_.end(); ++it) {
    if (it->second.parent == container && it->second.objectType == kItemType &&
        it->second.itemConfig == configNumber) {
      ++count;
    }
  }
  return count;
}

int MinimalServer::RemoveItemsFrom(const ObjectId& container, int configNumber, int amount) {
  int removed = 0;
  for (std::map<std::uint32_t, GameObject>::iterator it = objects_.begin();
       it != objects_.end() && removed < amount;) {
    if (it->second.parent == container && it->second.objectType == kItemType &&
        it->second.itemConfig == configNumber) {
      objects_.erase(it++);
      ++removed;
    } else {
      ++it;
    }
  }
  return removed;
}

void MinimalServer::Place(const ObjectId& container, const ObjectId& item) {
  GameObject* object = Find(item);
  if (object == nullptr) return;
  // The parent is set before OnAfterAdd fires, so callbacks see the item in the container. The
  // container is self and the item is the only arg.
  object->parent = container;
  std::printf("bag+ %d\n", object->itemConfig);
  BorderVarList args;
  args.AddObject(item);
  FireClassEvent(kToolBoxClass, "OnAfterAdd", container, args);
}

bool MinimalServer::AddLibraryModule(const char* name, IModule* module) {
  // Returns false for duplicate names, which keeps the sibling modules in place.
  if (name == nullptr || module == nullptr || modules_.count(name) != 0) return false;
  modules_[name] = module;
  return true;
}

void MinimalServer::CreateClasses() {
  // Classes get indices 1 to 5 in this order, and ClassIndex relies on it.
  const char* const names[] = {kPlayerClass, "DailyLotteryNpc", kToolBoxClass, "BaseScene",
                               kItemClass};
  for (std::size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
    classNames_.push_back(names[i]);
    classProperties_.push_back(std::map<std::string, int>());
    const int classIndex = int(classNames_.size());
    // The player properties are declared before OnCreateClass fires, so the library's callbacks
    // add to them rather than precede them.
    if (classNames_.back() == kPlayerClass) {
      // The server's own player properties, which the library reads.
      Declare(classIndex, "Name", VarTypeWideStr);
      Declare(classIndex, "Level", VarTypeInt);
      Declare(classIndex, "TotalOnlineDays", VarTypeInt);
      Declare(classIndex, "TotalOnlineActivityDays", VarTypeInt);
      Declare(classIndex, "LastContinueDays", VarTypeInt);
    }
    BorderVarList args;
    args.AddInt(classIndex);
    // The event has no object; its only arg is the class index the library declares properties
    // against.
    FireClassEvent(names[i], "OnCreateClass", ObjectId(), args);
  }
}

ObjectId MinimalServer::CreatePlayer(const WideChar* name) {
  // The bag is a child of the player named ToolBox, which is how GetChildByName finds it.
  const ObjectId player = NewObject(ClassIndex(kPlayerClass), kPlayerType, ObjectId());
  const ObjectId bag = NewObject(ClassIndex(kToolBoxClass), kContainerType, player);
  Find(bag)->childName = u"ToolBox";
  PropertyValue* nameValue = Property(player, "Name");
  // A null name is stored as an empty wide string.
  if (nameValue != nullptr) nameValue->wide = name != nullptr ? name : u"";
  return player;
}

void MinimalServer::Login(const ObjectId& player) {
  // LoginTime first, in Unix seconds: "OnEntry" counts online time from it.
  SetInt(player, kLoginTime, int(Now()));
  const BorderVarList none;
  FireClassEvent(kPlayerClass, "OnLoad", player, none);
  FireClassEvent(kPlayerClass, "OnEntry", player, none);
}

void MinimalServer::Advance(int milliseconds) {
  // A negative step counts as zero, so time never runs backwards.
  const std::int64_t target = nowMs_ + (milliseconds > 0 ? milliseconds : 0);
  for (;;) {
    // The next beat due, by due moment, then by the order of adding.
    std::size_t next = heartBeats_.size();
    for (std::size_t i = 0; i < heartBeats_.size(); ++i) {
      if (heartBeats_[i].removed || heartBeats_[i].dueMs > target) continue;
      // The strict < keeps the lower index on equal due moments, which is the order of adding.
      if (next == heartBeats_.size() || heartBeats_[i].dueMs < heartBeats_[next].dueMs) next = i;
    }
    if (next == heartBeats_.size()) break;
    // Time jumps to the beat's due moment before its call, so Now() inside the callback reads that
    // moment. Example: a 1000 ms beat added at t and Advance(2500) run at t+1000 and t+2000, then
    // the clock rests at t+2500 with the next due at t+3000.
    nowMs_ = heartBeats_[next].dueMs;
    heartBeats_[next].dueMs += heartBeats_[next].intervalMs;
    // Copied before the call: a callback that adds a beat can reallocate heartBeats_.
    const ObjectId object = heartBeats_[next].object;
    std::map<std::string, HeartBeatFunction>::const_iterator function =
        heartBeatFunctions_.find(heartBeats_[next].name);
    // A beat whose function name is no longer declared is still rescheduled, just not called.
    if (function != heartBeatFunctions_.end()) function->second(this, object);
  }
  nowMs_ = target;
  // Beats removed inside their own call go now, outside any call.
  std::vector<HeartBeat> live;
  // Beats marked during the loop, by RemoveHeartBeat or Logout, are compacted away here.
  for (std::size_t i = 0; i < heartBeats_.size(); ++i) {
    if (!heartBeats_[i].removed) live.push_back(heartBeats_[i]);
  }
  heartBeats_.swap(live);
}

void MinimalServer::ForgetLibrary() {
  // Objects, classes and declared properties survive; only registrations from the library are
  // dropped.
  const char* const siblings[] = {"ContainerBaseSystem", "SysInfoSystem",        "MsgBoxSystem",
                                  "LogSystem",           "LetterSystem",         "CapitalSystem",
                                  "GatherSystem",        "CriticalManagerSystem"};
  std::map<std::string, IModule*> kept;
  for (std::size_t i = 0; i < sizeof siblings / sizeof siblings[0]; ++i) {
    kept[siblings[i]] = modules_[siblings[i]];
  }
  modules_.swap(kept);
  classCallbacks_.clear();
  commandCallbacks_.clear();
  customCallbacks_.clear();
  heartBeatFunctions_.clear();
  heartBeats_.clear();
  criticalManager.Clear();
}

// ---- IKernel ------------------------------------------------------------------

bool MinimalServer::DeclareHeartBeat(const char* name, HeartBeatFunction function) {
  // Declaring a name again replaces its function for every beat that uses it.
  if (name == nullptr || function == nullptr) return false;
  heartBeatFunctions_[name] = function;
  return true;
}

IModule* MinimalServer::FindLogicModule(const char* name) {
  // A null name is looked up as "".
  std::map<std::string, IModule*>::const_iterator found = modules_.find(name ? name : "");
  return found == modules_.end() ? nullptr : found->second;
}

bool MinimalServer::AddClassCallback(const char* className, const char* eventName,
                                     EventCallback callback, int) {
  // The priority is not used: callbacks of one event run in the order they
  // were registered.
  if (className == nullptr || eventName == nullptr || callback == nullptr) return false;
  // Callbacks append, so the same function registered twice runs twice.
  classCallbacks_[std::make_pair(std::string(className), std::string(eventName))].push_back(
      callback);
  return true;
}

bool MinimalServer::AddCommandCallback(const char* className, int eventNumber,
                                       EventCallback callback, int) {
  if (className == nullptr || callback == nullptr) return false;
  commandCallbacks_[std::make_pair(std::string(className), eventNumber)].push_back(callback);
  return true;
}

bool MinimalServer::AddCustomCallback(int messageNumber, EventCallback callback, int) {
  if (callback == nullptr) return false;
  customCallbacks_[messageNumber].push_back(callback);
  return true;
}

void MinimalServer::Trace(const char* text) { std::printf("trace \"%s\"\n", text); }
void MinimalServer::Echo(const char* text) { std::printf("echo \"%s\"\n", text); }

// Only the integer part counts, e.g. 0.0 decodes to 1970-01-01.
void MinimalServer::DecodeDate(float dateValue, int& year, int& month, int& day) {
  CivilFromDays(int(dateValue), year, month, day);
}

// Splits seconds of the day, e.g. 3725 gives 1 hour, 2 minutes, 5 seconds.
void MinimalServer::DecodeTime(float timeValue, int& hour, int& minute, int& second) {
  const int seconds = int(timeValue);
  hour = seconds / 3600;
  minute = seconds / 60 % 60;
  second = seconds % 60;
}

void MinimalServer::GetNow(float& dateValue, float& timeValue) {
  // The local calendar, as the library reads it.
  const std::time_t now = std::time_t(Now());
  std::tm local;
  localtime_r(&now, &local);
  // Day numbers near the clock's start are about 15,000, well within a float's exact integers.
  dateValue = float(DaysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday));
  timeValue = float(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
}

void MinimalServer::CreateItem(ObjectId& item, const ObjectId& owner, int configNumber, int) {
  // Reset first, so an unknown owner leaves an empty id. The new item has no parent until
  // PlaceItem sets one.
  item = ObjectId();
  if (Find(owner) == nullptr) return;
  item = NewObject(ClassIndex(kItemClass), kItemType, ObjectId());
  Find(item)->itemConfig = configNumber;
}

// The extra flags of the four property declarations are ignored, and each reduces to Declare.
bool MinimalServer::AddProperty(int classIndex, const char* name, int type, bool, const char*) {
  return Declare(classIndex, name, type);
}
bool MinimalServer::AddVisibleProperty(int classIndex, const char* name, int type, const char*,
                                       bool, bool, bool, const char*) {
  return Declare(classIndex, name, type);
}
bool MinimalServer::AddStoredProperty(int classIndex, const char* name, int type, int,
                                      const char*) {
  return Declare(classIndex, name, type);
}
bool MinimalServer::AddStoredVisibleProperty(int classIndex, const char* name, int type,
                                             const char*, bool, bool, int, const char*) {
  return Declare(classIndex, name, type);
}

int MinimalServer::GetPropertyType(const ObjectId& object, const char* name) {
  const PropertyValue* value = Property(object, name);
  return value == nullptr ? VarTypeNone : value->type;
}

bool MinimalServer::SetInt(const ObjectId& object, const char* name, int value) {
  PropertyValue* property = Property(object, name);
  // Only int properties accept the value. Critical callbacks fire only when the value really
  // changes, yet an unchanged write still returns true.
  if (property == nullptr || property->type != VarTypeInt) return false;
  const bool changed = property->integer != value;
  property->integer = value;
  if (changed) criticalManager.PropertyChanged(this, object, name);
  return true;
}

int MinimalServer::QueryInt(const ObjectId& object, const char* name) {
  const PropertyValue* value = Property(object, name);
  // Absent properties and properties of another type read as 0, as the other Query methods read as
  // their empty value.
  return value != nullptr && value->type == VarTypeInt ? int(value->integer) : 0;
}

float MinimalServer::QueryFloat(const ObjectId& object, const char* name) {
  const PropertyValue* value = Property(object, name);
  return value != nullptr && value->type == VarTypeFloat ? value->real : 0.0f;
}

const char* MinimalServer::QueryString(const ObjectId& object, const char* name) {
  const PropertyValue* value = Property(object, name);
  return value != nullptr && value->type == VarTypeString ? value->text.c_str() : "";
}

const WideChar* MinimalServer::QueryWideStr(const ObjectId& object, const char* name) {
  const PropertyValue* value = Property(object, name);
  return value != nullptr && value->type == VarTypeWideStr ? value->wide.c_str() : u"";
}

ObjectId MinimalServer::QueryObject(const ObjectId& object, const char* name) {
  const PropertyValue* value = Property(object, name);
  return value != nullptr && value->type == VarTypeObject ? value->object : ObjectId();
}

bool MinimalServer::SetInt64(const ObjectId& object, const char* name, std::int64_t value) {
  // Any other name writes the integer field whatever the declared type, with no critical
  // notification.
  if (name == nullptr || std::string(name) != kOnlineTime) {
    PropertyValue* property = Property(object, name);
    if (property == nullptr) return false;
    property->integer = value;
    return true;
  }
  // The online-time store of event 1008: the library hands the seconds
  // since LoginTime. Added to what is stored, and LoginTime moved on by as
  // much, so that nothing is counted twice.
  PropertyValue* stored = Property(object, kOnlineTime);
  PropertyValue* login = Property(object, kLoginTime);
  if (stored == nullptr || login == nullptr) return false;
  // Example: stored 100, LoginTime 1000 and value 60 give stored 160 and LoginTime 1060. A zero or
  // negative value changes nothing but still succeeds.
  if (value <= 0) return true;
  stored->integer += value;
  login->integer += value;
  return true;
}

bool MinimalServer::AddRecord(int, const char*, int, int, bool) { return true; }
bool MinimalServer::SetRecordColType(int, const char*, int, int) { return true; }
bool MinimalServer::SetRecordVisible(int, const char*, const char*) { return true; }
bool MinimalServer::AddStoredRecord(int, const char*, int, int, int) { return true; }
// No records on objects in this example: the lottery finds its list empty.
int MinimalServer::GetRecordRows(const ObjectId&, const char*) { return 0; }
int MinimalServer::GetRecordColType(const ObjectId&, const char*, int) { return 0; }
int MinimalServer::AddRecordRow(const ObjectId&, const char*, int) { return -1; }
bool MinimalServer::ClearRecord(const ObjectId&, const char*) { return false; }
bool MinimalServer::SetRecordInt(const ObjectId&, const char*, int, int, int) { return false; }
bool MinimalServer::SetRecordFloat(const ObjectId&, const char*, int, int, float) { return false; }
bool MinimalServer::SetRecordString(const ObjectId&, const char*, int, int, const char*) {
  return false;
}
bool MinimalServer::SetRecordWideStr(const ObjectId&, const char*, int, int, const WideChar*) {
  return false;
}
int MinimalServer::QueryRecordInt(const ObjectId&, const char*, int, int) { return 0; }

bool MinimalServer::FindData(const ObjectId& object, const char* name) {
  GameObject* found = Find(object);
  return found != nullptr && name != nullptr && found->data.count(name) != 0;
}
bool MinimalServer::AddData(const ObjectId& object, const char* name, int type) {
  GameObject* found = Find(object);
  if (found == nullptr || name == nullptr || type != VarTypeInt) return false;
  // Only int data is accepted, and adding an existing name resets it to 0.
  found->data[name] = 0;
  return true;
}
bool MinimalServer::SetDataInt(const ObjectId& object, const char* name, int value) {
  if (!FindData(object, name)) return false;
  // FindData has checked the name exists, so the map write never adds an entry.
  Find(object)->data[name] = value;
  return true;
}
int MinimalServer::QueryDataInt(const ObjectId& object, const char* name) {
  return FindData(object, name) ? Find(object)->data[name] : 0;
}
bool MinimalServer::RemoveData(const ObjectId& object, const char* name) {
  return FindData(object, name) && Find(object)->data.erase(name) == 1;
}

bool MinimalServer::DestroyObject(const ObjectId& object) {
  // Find guards the erase so that an id with the right ident but another serial is not destroyed.
  return Find(object) != nullptr && objects_.erase(object.ident) == 1;
}
int MinimalServer::GetObjectType(const ObjectId& object) {
  const GameObject* found = Find(object);
  return found == nullptr ? 0 : found->objectType;
}
bool MinimalServer::Exists(const ObjectId& object) { return Find(object) != nullptr; }
void MinimalServer::GetParent(ObjectId& parent, const ObjectId& object) {
  const GameObject* found = Find(object);
  parent = found == nullptr ? ObjectId() : found->parent;
}
void MinimalServer::GetChildByName(ObjectId& child, const ObjectId& parent, const WideChar* name) {
  child = ObjectId();
  if (name == nullptr) return;
  for (std::map<std::uint32_t, GameObject>::const_iterator it = objects_.begin();
       it != objects_.end(); ++it) {
    // Map order makes the lowest ident win among children with the same name.
    if (it->second.parent == parent && it->second.childName == name) {
      child.ident = it->first;
      child.serial = it->first;
      return;
    }
  }
}

bool MinimalServer::AddHeartBeat(const ObjectId& object, const char* name, int intervalMs) {
  // Refuses unknown objects, undeclared function names, intervals of 0 or less and a live beat
  // with the same object and name. The first call comes one interval after now.
  if (Find(object) == nullptr || name == nullptr || intervalMs <= 0 ||
      heartBeatFunctions_.count(name) == 0 || FindHeartBeat(object, name)) {
    return false;
  }
  HeartBeat beat = {object, name, intervalMs, nowMs_ + intervalMs, false};
  heartBeats_.push_back(beat);
  return true;
}
bool MinimalServer::RemoveHeartBeat(const ObjectId& object, const char* name) {
  // Marked only: the beat may be running now; Advance drops it afterwards.
  for (std::size_t i = 0; i < heartBeats_.size(); ++i) {
    // Only the first live match is marked; RemoveHeartBeat and Advance are what keep at most one
    // per object and name.
    if (!heartBeats_[i].removed && heartBeats_[i].object == object && name != nullptr &&
        heartBeats_[i].name == name) {
      heartBeats_[i].removed = true;
      return true;
    }
  }
  return false;
}
// Marked beats count as gone, so a beat removed inside its own call can be added again at once.
bool MinimalServer::FindHeartBeat(const ObjectId& object, const char* name) {
  for (std::size_t i = 0; i < heartBeats_.size(); ++i) {
    if (!heartBeats_[i].removed && heartBeats_[i].object == object && name != nullptr &&
        heartBeats_[i].name == name) {
      return true;
    }
  }
  return false;
}

// Menus are not supported and always report failure.
bool MinimalServer::ClearMenu(const ObjectId&) { return false; }
bool MinimalServer::ShowMenu(const ObjectId&, const ObjectId&) { return false; }
bool MinimalServer::AddMenu(const ObjectId&, int, int, const char*, const IVarList&) {
  return false;
}
void MinimalServer::FindPlayer(ObjectId& player, const WideChar* name) {
  player = ObjectId();
  // The first match in ident order wins; objects without a Name property are skipped.
  for (std::map<std::uint32_t, GameObject>::iterator it = objects_.begin(); it != objects_.end();
       ++it) {
    std::map<std::string, PropertyValue>::const_iterator playerName =
        it->second.properties.find("Name");
    if (it->second.objectType == kPlayerType && playerName != it->second.properties.end() &&
        name != nullptr && playerName->second.wide == name) {
      player.ident = it->first;
      player.serial = it->first;
      return;
    }
  }
}
bool MinimalServer::SendCustom(const ObjectId&, const ObjectId&, const IVarList& args) {
  // Outgoing custom messages are printed instead of delivered.
  std::printf("custom%s\n", Format(args).c_str());
  return true;
}
// Commands do nothing; the gift check always passes but granting always fails.
int MinimalServer::Command(const ObjectId&, const ObjectId&, const IVarList&) { return 0; }
bool MinimalServer::QueryGift(const ObjectId&) { return true; }
bool MinimalServer::GetGift(const ObjectId&, int, const char*, int) { return false; }
