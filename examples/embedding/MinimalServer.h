// MinimalServer: the smallest game server that runs libActivityModule's
// online prizes, written against the installed headers alone (C++11). An
// in-memory kernel (objects, classes, properties, callbacks, heartbeats on
// a clock the program moves), stand-ins for the eight sibling modules, and
// the server-side sequences: class creation, login, the online-time store.
// It is also the conformance kit's server, so the kit checks it before it
// runs.
//
// Left out, as a team starting from here adds them: records of objects (the
// lottery's prize list), menus, the gift service, saving players.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Embedding/BorderVarList.h"
#include "Embedding/ConformanceKit.h"
#include "Interface/IKernel.h"
#include "Interface/ISiblingModules.h"

class MinimalServer;

// One value of a property: the type code of Interface/IVarList.h and the
// field of that type.
struct PropertyValue {
  // Until a value is stored the type stays VarTypeNone, and only the one field that matches the
  // type carries meaning; the others keep their defaults.
  int type = VarTypeNone;
  // The field is 64 bits wide, so it can hold the std::int64_t that SetInt64 takes as well as the
  // int that SetInt takes.
  std::int64_t integer = 0;
  float real = 0.0f;
  std::string text;
  WideString wide;
  ObjectId object;
};

// One object held by the kernel, whether a player, a container or an item, stored in objects_
// under its 32-bit number.
struct GameObject {
  // This indexes classNames_ and classProperties_ at classIndex - 1, so the default 0 names no
  // class.
  int classIndex = 0;
  int objectType = 0;  // 2 for a player
  // The parent and childName together let GetChildByName find a child by name, as main finds
  // Alice's bag under the name "ToolBox".
  ObjectId parent;
  WideString childName;
  int itemConfig = 0;
  std::map<std::string, PropertyValue> properties;  // declared ones only
  // These are named ints reached through FindData, AddData, SetDataInt, QueryDataInt and
  // RemoveData, kept apart from the declared properties. The map holds at most one entry per name.
  std::map<std::string, int> data;
};

// The sibling modules, each as small as its interface allows.
class MinimalContainer final : public IContainerBaseSystem {
 public:
  // Only a reference is kept, so the server passed here must outlive this container.
  explicit MinimalContainer(MinimalServer& server) : server_(server) {}
  int CountItems(IKernel* kernel, const ObjectId& container, int configNumber) override;
  int RemoveItem(IKernel* kernel, const ObjectId& container, int configNumber, int amount) override;
  int CanPlaceItem(IKernel* kernel, const ObjectId& container, const ObjectId& item,
                   int reserved) override;
  int PlaceItem(IKernel* kernel, const ObjectId& container, const ObjectId& item, int position,
                int reserved) override;

 private:
  MinimalServer& server_;
};

class MinimalSysInfo final : public ISysInfoSystem {
 public:
  bool ShowSysInfo(IKernel* kernel, const ObjectId& player, int showType, const char* textId,
                   const IVarList& args) override;
};
class MinimalMsgBox final : public IMsgBoxSystem {
 public:
  bool ShowMsgBox(IKernel* kernel, const ObjectId& player, int showType, const char* textId,
                  const IVarList* args, int reserved) override;
};
class MinimalLog final : public ILogSystem {
 public:
  bool WriteItemLog(IKernel* kernel, const ObjectId& item, const ObjectId& player, int logType,
                    const WideChar* text) override;
  bool WritePlayerLog(IKernel* kernel, const WideChar* playerName, int logType,
                      const WideChar* text) override;
};
class MinimalLetter final : public ILetterSystem {
 public:
  bool SendLetter(IKernel* kernel, const WideChar* sender, const WideChar* receiver,
                  const WideChar* title, const WideChar* content, const WideChar* attachment,
                  int kind, const WideChar* extra) override;
};
class MinimalCapital final : public ICapitalSystem {
 public:
  int GetCapital(IKernel* kernel, const ObjectId& player, int capitalType) override;
  bool DeductCapital(IKernel* kernel, const ObjectId& player, int capitalType, int amount,
                     int reason) override;
};
class MinimalGather final : public IGatherSystem {
 public:
  bool IsGathering(IKernel* kernel, const ObjectId& player) override;
};
// Callbacks are registered under a name, and each watch ties an object and property to one of
// those names. PropertyChanged is the hook that runs the watches matching an object and property.
class MinimalCriticalManager final : public ICriticalManagerSystem {
 public:
  // callbacks_ is keyed by callbackName, so it holds one callback per name.
  bool AddCriticalCallback(IKernel* kernel, CriticalCallback callback,
                           const char* callbackName) override;
  // The watch names its callback by string, not by pointer, so it only refers into callbacks_.
  bool WatchProperty(IKernel* kernel, const ObjectId& object, const char* propertyName,
                     const char* callbackName) override;
  // Runs the callbacks watching name on object.
  void PropertyChanged(IKernel* kernel, const ObjectId& object, const std::string& name);
  void Clear();

 private:
  struct Watch {
    // Only the object's 32-bit number is stored here, the same key type objects_ uses, rather than
    // a whole ObjectId.
    std::uint32_t object;
    std::string property;
    std::string callback;
  };
  std::map<std::string, CriticalCallback> callbacks_;
  // This is a vector, so one property may have several watches, duplicates included.
  std::vector<Watch> watches_;
};

// The server is both the kernel the library calls into and the server the conformance kit drives;
// Kernel() hands the kit this same object. main builds one instance for the kit and a fresh one
// for the prize run.
class MinimalServer final : public IKernel, public ConformanceServer {
 public:
  // The directory is kept in resourcePath_, and GetResourcePath returns a pointer into that string
  // for as long as the server lives.
  explicit MinimalServer(const std::string& resourceDir);
  ~MinimalServer();

  // Unix seconds of the server's clock.
  std::int64_t Now() const { return nowMs_ / 1000; }
  // The clock is kept in milliseconds, so SetNow(s) makes Now() return s. A clock at 1500 ms reads
  // as 1 second, since the division truncates.
  void SetNow(std::int64_t seconds) { nowMs_ = seconds * 1000; }
  // objects_ is a std::map, so a pointer to one of its GameObjects stays valid while other objects
  // are added or erased, until that object itself is erased.
  GameObject* Find(const ObjectId& id);
  // Fires the numbered event on a player (1005 reconnect, 1008 store).
  void FireCommand(const ObjectId& self, int eventNumber);
  // A message from the player's client: the list starts with its number.
  void FireCustom(const ObjectId& player, const IVarList& message);
  // The player logs out: the online time is stored (1008), its heartbeats stop.
  void Logout(const ObjectId& player);
  // The bag's side of the container module: items of a config in a
  // container, removing some, and placing one (which fires "OnAfterAdd").
  int CountItemsIn(const ObjectId& container, int configNumber);
  int RemoveItemsFrom(const ObjectId& container, int configNumber, int amount);
  void Place(const ObjectId& container, const ObjectId& item);

  // ConformanceServer.
  IKernel* Kernel() override { return this; }
  // main calls this for every module a creator yields, and fails if it returns false. All of these
  // calls happen before any module's Init, so modules can find each other by name during Init.
  bool AddLibraryModule(const char* name, IModule* module) override;
  // main calls this only after every module's Init and AfterInit, and before CreatePlayer.
  void CreateClasses() override;
  ObjectId CreatePlayer(const WideChar* name) override;
  void Login(const ObjectId& player) override;
  // main advances the clock by 10 * 60 * 1000 = 600000 ms and then expects ClientOnlineTime to be
  // at least 600, which is the same ten minutes in seconds.
  void Advance(int milliseconds) override;
  // main calls this after every module's Shut and before dlclose, while the server still owns
  // pointers to the library's modules.
  void ForgetLibrary() override;

  // IKernel.
  bool DeclareHeartBeat(const char* name, HeartBeatFunction function) override;
  IModule* FindLogicModule(const char* name) override;
  bool AddClassCallback(const char* className, const char* eventName, EventCallback callback,
                        int priority) override;
  bool AddCommandCallback(const char* className, int eventNumber, EventCallback callback,
                          int priority) override;
  bool AddCustomCallback(int messageNumber, EventCallback callback, int priority) override;
  void Trace(const char* text) override;
  void Echo(const char* text) override;
  // Dates and times cross the interface as float values that GetNow produces and these two calls
  // split into parts.
  void DecodeDate(float dateValue, int& year, int& month, int& day) override;
  void DecodeTime(float timeValue, int& hour, int& minute, int& second) override;
  void GetNow(float& dateValue, float& timeValue) override;
  void CreateItem(ObjectId& item, const ObjectId& owner, int configNumber, int reserved) override;
  const char* GetResourcePath() override { return resourcePath_.c_str(); }
  bool AddProperty(int classIndex, const char* name, int type, bool save,
                   const char* description) override;
  bool AddVisibleProperty(int classIndex, const char* name, int type, const char* visibleName,
                          bool isPublic, bool isPrivate, bool save,
                          const char* description) override;
  int GetPropertyType(const ObjectId& object, const char* name) override;
  bool SetInt(const ObjectId& object, const char* name, int value) override;
  int QueryInt(const ObjectId& object, const char* name) override;
  float QueryFloat(const ObjectId& object, const char* name) override;
  const char* QueryString(const ObjectId& object, const char* name) override;
  const WideChar* QueryWideStr(const ObjectId& object, const char* name) override;
  ObjectId QueryObject(const ObjectId& object, const char* name) override;
  bool SetInt64(const ObjectId& object, const char* name, std::int64_t value) override;
  bool AddRecord(int classIndex, const char* name, int cols, int maxRows, bool save) override;
  bool SetRecordColType(int classIndex, const char* record, int column, int type) override;
  bool SetRecordVisible(int classIndex, const char* record, const char* visibleName) override;
  int GetRecordRows(const ObjectId& object, const char* record) override;
  int GetRecordColType(const ObjectId& object, const char* record, int column) override;
  int AddRecordRow(const ObjectId& object, const char* record, int row) override;
  bool ClearRecord(const ObjectId& object, const char* record) override;
  bool SetRecordInt(const ObjectId& object, const char* record, int row, int column,
                    int value) override;
  bool SetRecordFloat(const ObjectId& object, const char* record, int row, int column,
                      float value) override;
  bool SetRecordString(const ObjectId& object, const char* record, int row, int column,
                       const char* value) override;
  bool SetRecordWideStr(const ObjectId& object, const char* record, int row, int column,
                        const WideChar* value) override;
  int QueryRecordInt(const ObjectId& object, const char* record, int row, int column) override;
  bool FindData(const ObjectId& object, const char* name) override;
  bool AddData(const ObjectId& object, const char* name, int type) override;
  bool SetDataInt(const ObjectId& object, const char* name, int value) override;
  int QueryDataInt(const ObjectId& object, const char* name) override;
  bool RemoveData(const ObjectId& object, const char* name) override;
  bool DestroyObject(const ObjectId& object) override;
  int GetObjectType(const ObjectId& object) override;
  bool Exists(const ObjectId& object) override;
  void GetParent(ObjectId& parent, const ObjectId& object) override;
  void GetChildByName(ObjectId& child, const ObjectId& parent, const WideChar* name) override;
  // The interval is in milliseconds, on the same clock that Advance moves.
  bool AddHeartBeat(const ObjectId& object, const char* name, int intervalMs) override;
  bool RemoveHeartBeat(const ObjectId& object, const char* name) override;
  bool FindHeartBeat(const ObjectId& object, const char* name) override;
  bool ClearMenu(const ObjectId& player) override;
  bool ShowMenu(const ObjectId& player, const ObjectId& npc) override;
  bool AddMenu(const ObjectId& player, int kind, int menuId, const char* text,
               const IVarList& params) override;
  void FindPlayer(ObjectId& player, const WideChar* name) override;
  bool SendCustom(const ObjectId& self, const ObjectId& target, const IVarList& args) override;
  int Command(const ObjectId& self, const ObjectId& target, const IVarList& args) override;
  bool QueryGift(const ObjectId& player) override;
  bool GetGift(const ObjectId& player, int token, const char* card, int count) override;
  bool AddStoredProperty(int classIndex, const char* name, int type, int storageMode,
                         const char* description) override;
  bool AddStoredVisibleProperty(int classIndex, const char* name, int type, const char* visibleName,
                                bool isPublic, bool isPrivate, int storageMode,
                                const char* description) override;
  bool AddStoredRecord(int classIndex, const char* name, int cols, int maxRows,
                       int storageMode) override;

  // The sibling modules are public members so a test or main can reach them directly; the
  // container one needs the server itself at construction.
  MinimalContainer container;
  MinimalSysInfo sysInfo;
  MinimalMsgBox msgBox;
  MinimalLog log;
  MinimalLetter letter;
  MinimalCapital capital;
  MinimalGather gather;
  MinimalCriticalManager criticalManager;

 private:
  // intervalMs and dueMs count on the same millisecond clock as nowMs_.
  struct HeartBeat {
    ObjectId object;
    std::string name;
    int intervalMs;
    std::int64_t dueMs;
    bool removed;
  };
  // Each key can hold several callbacks; the registration calls also take a priority.
  typedef std::vector<EventCallback> Callbacks;

  // New objects get their numbers from nextIdent_, which is also the key type of objects_.
  ObjectId NewObject(int classIndex, int objectType, const ObjectId& parent);
  int ClassIndex(const std::string& name) const;
  bool Declare(int classIndex, const char* name, int type);
  // This reaches the declared properties of an object, which GameObject::properties holds.
  PropertyValue* Property(const ObjectId& object, const char* name);
  void Dispatch(const Callbacks* callbacks, const ObjectId& self, const ObjectId& sender,
                const IVarList& args);
  void FireClassEvent(const std::string& className, const std::string& eventName,
                      const ObjectId& self, const IVarList& args);

  std::string resourcePath_;
  // The clock is in milliseconds; Now() divides by 1000, and SetNow multiplies by it.
  std::int64_t nowMs_;
  std::uint32_t nextIdent_;
  std::vector<std::string> classNames_;                       // index - 1
  // For each class this maps every declared property name to its type code.
  std::vector<std::map<std::string, int> > classProperties_;  // index - 1
  std::map<std::uint32_t, GameObject> objects_;
  std::map<std::string, IModule*> modules_;
  // Class events are keyed by the pair of class name and event name.
  std::map<std::pair<std::string, std::string>, Callbacks> classCallbacks_;
  // Command events are keyed by class name and event number, such as 1005 or 1008.
  std::map<std::pair<std::string, int>, Callbacks> commandCallbacks_;
  // Custom messages are keyed by message number, which FireCustom takes from the first value of
  // the client's list, e.g. 84210 for the claim in main.
  std::map<int, Callbacks> customCallbacks_;
  std::map<std::string, HeartBeatFunction> heartBeatFunctions_;
  // Heartbeats are kept in a vector, so one object may carry several of them under different
  // names.
  std::vector<HeartBeat> heartBeats_;
};
