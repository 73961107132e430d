// HostKernel: the reference host's IKernel, a small object engine on a
// virtual clock. It keeps the game objects and classes (ObjectStore), the
// callbacks the library registers, heartbeats, menus and the gift service,
// and prints each effect on the outside world to the EffectLog. Nothing it
// does throws into the library: a misbehaving callback (an exception, events
// nested too deep, endless heartbeats) is kept as a fault that the host
// reports after the command that caused it.
#pragma once

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Host/EffectLog.h"
#include "Host/HostValue.h"
#include "Host/ObjectStore.h"
#include "Host/VirtualClock.h"
#include "Interface/IKernel.h"

// Final, and IKernel's destructor is protected: a HostKernel is never
// destroyed through the interface.
class HostKernel final : public IKernel {  // NOLINT(cppcoreguidelines-virtual-class-destructor)
 public:
  // Host texts of the kernel's own events and objects.
  static constexpr const char* kSceneClass = "BaseScene";
  static constexpr const char* kQueryGiftEvent = "OnQueryGift";
  static constexpr const char* kGetGiftEvent = "OnGetGift";
  static constexpr const char* kNameProperty = "Name";
  // The online-time store: SetInt64 of "ClientOnlineTime" hands the time
  // since "LoginTime"; the kernel adds it (see StoreOnlineTime).
  static constexpr const char* kOnlineTimeProperty = "ClientOnlineTime";
  static constexpr const char* kLoginTimeProperty = "LoginTime";

  // Nested event dispatch deeper than this is a fault, and so are more
  // heartbeats than this in one advance or more gift answers than this for
  // one command: each would otherwise run without end.
  static constexpr int kMaxDispatchDepth = 64;
  static constexpr long kMaxHeartBeatsPerAdvance = 5'000'000;
  static constexpr int kMaxGiftAnswers = 10'000;

  // Called after a property of an object has been written through the kernel.
  using PropertyObserver = std::function<void(const ObjectId& object, const std::string& name)>;

  struct GiftCard {
    std::string card;  // as the scenario wrote it, in the system code page
    int count = 0;
    int result = 1;
  };

  explicit HostKernel(EffectLog& log);
  ~HostKernel();
  HostKernel(const HostKernel&) = delete;
  HostKernel& operator=(const HostKernel&) = delete;

  ObjectStore& Objects() { return objects_; }
  const ObjectStore& Objects() const { return objects_; }
  VirtualClock& Clock() { return clock_; }
  EffectLog& Log() { return log_; }

  void SetTraceEnabled(bool enabled) { traceEnabled_ = enabled; }
  // dir with a "/" appended when it has no trailing separator.
  void SetResourcePath(const std::string& dir);
  void SetMenuAnswer(int answer) { menuAnswer_ = answer; }
  void SetPropertyObserver(PropertyObserver observer) { propertyObserver_ = std::move(observer); }
  // The object that receives the gift service's answers.
  void SetScene(const ObjectId& scene) { scene_ = scene; }
  const ObjectId& Scene() const { return scene_; }

  // Makes module findable by name; false for a name already taken.
  bool RegisterModule(const std::string& name, IModule* module);
  // Forgets every module, callback, heartbeat and heartbeat function, and
  // the gift service's answers still owed: after this nothing of an
  // unloaded library is ever called.
  void ForgetLibrary();
  // After a restart brought the objects back under new ids: the gift
  // service's cards follow their players; menus, which belong to the old
  // session, are dropped.
  void ObjectsRestored(const RestoredIds& restored);

  // Faults a server shows now and then: CreateItem makes no item for the
  // next count calls.
  void FailNextItemCreations(int count) { failingItemCreations_ = count < 0 ? 0 : count; }
  // A player leaves the game: the heartbeats of the object stop, as a
  // server drops the timers of an object that leaves. No output line.
  void StopHeartBeatsOf(const ObjectId& object);
  // The function a heartbeat name was declared with, or null; for tools
  // that call a library's heartbeat outside the schedule (benchmarks).
  HeartBeatFunction DeclaredHeartBeat(const std::string& name) const;

  // Deliberate misbehaviour of the kernel, for tests that show that a check
  // of the library's effects catches a host that is wrong in one way. Off
  // unless a test sets it.
  struct PlantedFaults {
    std::string droppedProperty;     // writes of this property are lost
    bool doubledInt64Store = false;  // SetInt64 stores twice the value handed over
    bool inflatedGiftClaims = false;  // GetGift claims one item more than asked
    bool deflatedGiftClaims = false;  // GetGift claims one item fewer than asked
    std::string shiftedProperty;      // int writes of this property store shift more
    int shift = 0;
    std::string shiftedRecord;  // QueryRecordInt of column 0 of this record answers one more
  };
  void PlantFaults(const PlantedFaults& faults) { planted_ = faults; }
  // Writes the kernel refuses (answering false), for tests that show the
  // library gives nothing it cannot record. Off unless a test sets them.
  struct RefusedWrites {
    std::string property;  // SetInt and the other property writes of this name
    std::string data;      // SetDataInt of this data value
  };
  void PlantRefusedWrites(const RefusedWrites& refused) { refused_ = refused; }

  // The gift service holds card for player (replacing an earlier one).
  void SetGiftCard(const ObjectId& player, const GiftCard& card);
  // Delivers the answers the gift service owes, in order, until none is left.
  void DeliverGiftAnswers();

  // Dispatch to the library's registrations, in registration order.
  void FireClassEvent(const std::string& className, const std::string& eventName,
                      const ObjectId& self, const ObjectId& sender, const IVarList& args);
  // An event of the class of self; false when self has no class.
  bool FireObjectEvent(const ObjectId& self, const std::string& eventName, const ObjectId& sender,
                       const IVarList& args);
  bool FireCommand(const ObjectId& self, int eventNumber, const ObjectId& sender,
                   const IVarList& args);
  // A client message: args starts with the message number.
  void FireCustom(const ObjectId& player, const IVarList& args);

  // Writes a property as the library's SetInt family does, converting ints
  // to the declared int-like type, and tells the observer.
  bool WriteProperty(const ObjectId& object, const std::string& name, const HostValue& value);
  // Moves the clock forward by deltaMs, running every heartbeat that falls
  // due at its own moment, in time order.
  void Advance(std::int64_t deltaMs);
  // Sets the clock to a moment (in ms since 1970, UTC) or to a local time.
  // Pending heartbeats keep their distance to the clock, as a server's timers
  // do when its clock is set: after a jump forward the next beat comes one
  // interval later at most, not once for every interval jumped over. Setting
  // a local time that does not exist changes nothing and answers false.
  // SetTimeMs clamps to about 36 million years either side of 1970.
  void SetTimeMs(std::int64_t ms);
  bool SetLocalTime(const LocalTime& local);

  // Runs body and answers its result; an exception becomes a fault and the
  // neutral answer. Everything the library calls runs inside it.
  template <class Result, class Body>
  Result Guard(Result neutral, Body body) noexcept {
    try {
      return body();
    } catch (const std::bad_alloc&) {
      RecordFault("the host ran out of memory");
    } catch (const std::exception& error) {
      RecordFault(std::string("the host failed: ") + error.what());
    } catch (...) {
      RecordFault("the host failed");
    }
    return neutral;
  }

  // The first fault since the last call, or "" when there was none.
  std::string TakeFault();
  // Keeps message as a fault unless one is kept already.
  void RecordFault(const std::string& message);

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
  void DecodeDate(float dateValue, int& year, int& month, int& day) override;
  void DecodeTime(float timeValue, int& hour, int& minute, int& second) override;
  void GetNow(float& dateValue, float& timeValue) override;
  void CreateItem(ObjectId& item, const ObjectId& owner, int configNumber, int reserved) override;
  const char* GetResourcePath() override;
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
  bool AddStoredVisibleProperty(int classIndex, const char* name, int type,
                                const char* visibleName, bool isPublic, bool isPrivate,
                                int storageMode, const char* description) override;
  bool AddStoredRecord(int classIndex, const char* name, int cols, int maxRows,
                       int storageMode) override;

 private:
  // Moves every pending heartbeat by deltaMs.
  void ShiftHeartBeats(std::int64_t deltaMs);
  // The online-time store: adds sinceLogin (a negative time counts as 0) to
  // the player's "ClientOnlineTime", saturating at the property's largest
  // value, and moves "LoginTime" on by as much, so that the player's online
  // time (stored time plus time since login) is the same before and after.
  // A server that wrote the value instead would lose every earlier session.
  bool StoreOnlineTime(const ObjectId& player, std::int64_t sinceLogin);
  struct Registration {
    EventCallback callback;
    int priority;
  };
  struct HeartBeat {
    ObjectId object;
    std::string name;
    int intervalMs;
    std::int64_t dueMs;
  };
  // A heartbeat is known by its object and function name.
  using HeartBeatKey = std::pair<std::uint64_t, std::string>;
  // Pending beats in the order they run: by due moment, ties in the order the
  // heartbeats were added.
  using ScheduleEntry = std::pair<std::int64_t, std::uint64_t>;
  struct MenuLine {
    int kind;
    int menuId;
    std::string text;
  };
  struct GiftAnswer {
    std::string eventName;
    ObjectId player;
    std::vector<HostValue> args;
  };

  template <class Result, class Body>
  Result Guarded(Result neutral, Body body) noexcept {
    return Guard(neutral, body);
  }
  template <class Body>
  void GuardedVoid(Body body) noexcept {
    Guard(0, [&] {
      body();
      return 0;
    });
  }

  void Dispatch(const std::vector<Registration>* registrations, const std::string& what,
                const ObjectId& self, const ObjectId& sender, const IVarList& args);
  static HeartBeatKey BeatKey(const ObjectId& object, const std::string& name);
  void RemoveBeat(std::uint64_t sequence);
  void PrintLine(const std::string& line) { log_.Print(line); }
  std::string Name(const ObjectId& id) const { return FormatObject(objects_, id); }

  EffectLog& log_;
  ObjectStore objects_;
  VirtualClock clock_;
  bool traceEnabled_ = false;
  std::string resourcePath_;
  int menuAnswer_ = 1;
  PropertyObserver propertyObserver_;
  ObjectId scene_;

  std::map<std::string, IModule*> modules_;
  std::map<std::pair<std::string, std::string>, std::vector<Registration>> classCallbacks_;
  std::map<std::pair<std::string, int>, std::vector<Registration>> commandCallbacks_;
  std::map<int, std::vector<Registration>> customCallbacks_;
  int dispatchDepth_ = 0;

  std::map<std::string, HeartBeatFunction> heartBeatFunctions_;
  std::map<std::uint64_t, HeartBeat> heartBeats_;  // by the sequence number of their adding
  std::map<HeartBeatKey, std::uint64_t> heartBeatIndex_;
  std::set<ScheduleEntry> heartBeatSchedule_;
  std::uint64_t nextHeartBeatSequence_ = 0;

  std::map<std::uint32_t, std::vector<MenuLine>> menus_;  // by player ident

  std::map<std::uint32_t, GiftCard> giftCards_;  // by player ident
  std::deque<GiftAnswer> giftAnswers_;
  std::map<WideString, ObjectId> playersByName_;  // FindPlayer's last answers
  int nextGiftToken_ = 1;

  std::string fault_;
  int failingItemCreations_ = 0;
  PlantedFaults planted_;
  RefusedWrites refused_;
};
