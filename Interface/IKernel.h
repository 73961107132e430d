// IKernel: the host's object engine, handed to every module operation and
// callback. The library reaches objects, classes, properties, records, data
// values, events, heartbeats, menus and client messages only through it.
// The operations are virtual and fixed in slot order: the object crosses the
// border from the host. Texts are 8-bit in the system code page unless typed
// WideChar (UTF-16).
#pragma once

#include <cstdint>

#include "IVarList.h"
#include "ObjectId.h"
#include "WideText.h"

class IKernel;
class IModule;

// Class-event, numbered-event and client-message callbacks. self is the
// object the event concerns (the player for client messages); args belong to
// the host and live for the duration of the call.
using EventCallback = int (*)(IKernel* kernel, const ObjectId& self, const ObjectId& sender,
                              const IVarList& args);
// Per-object timers declared with DeclareHeartBeat and started with AddHeartBeat.
using HeartBeatFunction = int (*)(IKernel* kernel, const ObjectId& self);

class IKernel {
 public:
  // Names a heartbeat function so that AddHeartBeat can refer to it.
  virtual bool DeclareHeartBeat(const char* name, HeartBeatFunction function) = 0;
  // The logic module of that name, or null.
  virtual IModule* FindLogicModule(const char* name) = 0;
  // Registrations. The trailing number is a priority the library chooses: 3,
  // except 2 for the letter modules' "OnLoad" and 5 for the gift card's
  // "OnLoad" and "OnContinue". The library relies on no order among the
  // callbacks of one event: a kernel may run them in registration order or
  // by the number.
  virtual bool AddClassCallback(const char* className, const char* eventName,
                                EventCallback callback, int priority) = 0;
  virtual bool AddCommandCallback(const char* className, int eventNumber,
                                  EventCallback callback, int priority) = 0;
  // A client message whose first element is messageNumber.
  virtual bool AddCustomCallback(int messageNumber, EventCallback callback, int priority) = 0;

  // One log line each.
  virtual void Trace(const char* text) = 0;
  virtual void Echo(const char* text) = 0;

  // Clock: GetNow gives two opaque values that only DecodeDate and DecodeTime
  // read (local calendar: month 1..12, day 1..31, hour 0..23, minute and
  // second 0..59).
  virtual void DecodeDate(float dateValue, int& year, int& month, int& day) = 0;
  virtual void DecodeTime(float timeValue, int& hour, int& minute, int& second) = 0;
  virtual void GetNow(float& dateValue, float& timeValue) = 0;

  // Creates an item object of that config number owned by owner; the caller
  // tests the result with Exists. reserved is 0.
  virtual void CreateItem(ObjectId& item, const ObjectId& owner, int configNumber,
                          int reserved) = 0;
  // The resource directory, ending in a separator; relative paths are appended.
  virtual const char* GetResourcePath() = 0;

  // Class building, used while the host creates a class (classIndex from
  // "OnCreateClass"). Each answers false when the engine refuses.
  virtual bool AddProperty(int classIndex, const char* name, int type, bool save,
                           const char* description) = 0;
  virtual bool AddVisibleProperty(int classIndex, const char* name, int type,
                                  const char* visibleName, bool isPublic, bool isPrivate,
                                  bool save, const char* description) = 0;

  // Properties of objects. The type code is that of VarType; 0 when the
  // object or the property does not exist. Queries of a missing object or
  // property answer 0, "", u"" or the null id.
  virtual int GetPropertyType(const ObjectId& object, const char* name) = 0;
  virtual bool SetInt(const ObjectId& object, const char* name, int value) = 0;
  virtual int QueryInt(const ObjectId& object, const char* name) = 0;
  virtual float QueryFloat(const ObjectId& object, const char* name) = 0;
  virtual const char* QueryString(const ObjectId& object, const char* name) = 0;
  virtual const WideChar* QueryWideStr(const ObjectId& object, const char* name) = 0;
  virtual ObjectId QueryObject(const ObjectId& object, const char* name) = 0;
  virtual bool SetInt64(const ObjectId& object, const char* name, std::int64_t value) = 0;

  // Records (tables) of a class: cols columns, at most maxRows rows.
  virtual bool AddRecord(int classIndex, const char* name, int cols, int maxRows, bool save) = 0;
  virtual bool SetRecordColType(int classIndex, const char* record, int column, int type) = 0;
  virtual bool SetRecordVisible(int classIndex, const char* record, const char* visibleName) = 0;

  // Records of objects. GetRecordRows answers 0 and GetRecordColType 0 for a
  // missing record. AddRecordRow with row -1 appends; it answers the new
  // row's index, or a negative number on failure (record full, no record).
  virtual int GetRecordRows(const ObjectId& object, const char* record) = 0;
  virtual int GetRecordColType(const ObjectId& object, const char* record, int column) = 0;
  virtual int AddRecordRow(const ObjectId& object, const char* record, int row) = 0;
  virtual bool ClearRecord(const ObjectId& object, const char* record) = 0;
  virtual bool SetRecordInt(const ObjectId& object, const char* record, int row, int column,
                            int value) = 0;
  virtual bool SetRecordFloat(const ObjectId& object, const char* record, int row, int column,
                              float value) = 0;
  virtual bool SetRecordString(const ObjectId& object, const char* record, int row, int column,
                               const char* value) = 0;
  virtual bool SetRecordWideStr(const ObjectId& object, const char* record, int row, int column,
                                const WideChar* value) = 0;
  virtual int QueryRecordInt(const ObjectId& object, const char* record, int row, int column) = 0;

  // Per-object runtime data values: not declared by the class, never saved.
  virtual bool FindData(const ObjectId& object, const char* name) = 0;
  virtual bool AddData(const ObjectId& object, const char* name, int type) = 0;
  virtual bool SetDataInt(const ObjectId& object, const char* name, int value) = 0;
  virtual int QueryDataInt(const ObjectId& object, const char* name) = 0;
  virtual bool RemoveData(const ObjectId& object, const char* name) = 0;

  virtual bool DestroyObject(const ObjectId& object) = 0;
  // 2 for a player.
  virtual int GetObjectType(const ObjectId& object) = 0;
  virtual bool Exists(const ObjectId& object) = 0;
  // Out ids are set to the null id when there is no such object.
  virtual void GetParent(ObjectId& parent, const ObjectId& object) = 0;
  virtual void GetChildByName(ObjectId& child, const ObjectId& parent, const WideChar* name) = 0;

  // Heartbeats: the function declared under name runs every intervalMs
  // milliseconds for the object until removed.
  virtual bool AddHeartBeat(const ObjectId& object, const char* name, int intervalMs) = 0;
  virtual bool RemoveHeartBeat(const ObjectId& object, const char* name) = 0;
  virtual bool FindHeartBeat(const ObjectId& object, const char* name) = 0;

  // NPC dialog menus: ClearMenu starts a menu for the player, AddMenu appends
  // a line (kind 0 text, kind 2 selectable entry), ShowMenu presents it as the
  // npc's dialog. A chosen entry comes back as "OnSelect" of the npc.
  virtual bool ClearMenu(const ObjectId& player) = 0;
  virtual bool ShowMenu(const ObjectId& player, const ObjectId& npc) = 0;
  virtual bool AddMenu(const ObjectId& player, int kind, int menuId, const char* text,
                       const IVarList& params) = 0;

  // The online player of that name; the null id when there is none.
  virtual void FindPlayer(ObjectId& player, const WideChar* name) = 0;

  // A custom message to target's client.
  virtual bool SendCustom(const ObjectId& self, const ObjectId& target, const IVarList& args) = 0;
  // A query answered by the host.
  virtual int Command(const ObjectId& self, const ObjectId& target, const IVarList& args) = 0;

  // The outside gift service. Answers arrive later as the "BaseScene" events
  // "OnQueryGift" and "OnGetGift".
  virtual bool QueryGift(const ObjectId& player) = 0;
  virtual bool GetGift(const ObjectId& player, int token, const char* card, int count) = 0;

  // Persisted class members; storageMode 2 stores as an own column, 3 inside
  // the object's XML data.
  virtual bool AddStoredProperty(int classIndex, const char* name, int type, int storageMode,
                                 const char* description) = 0;
  virtual bool AddStoredVisibleProperty(int classIndex, const char* name, int type,
                                        const char* visibleName, bool isPublic, bool isPrivate,
                                        int storageMode, const char* description) = 0;
  virtual bool AddStoredRecord(int classIndex, const char* name, int cols, int maxRows,
                               int storageMode) = 0;

 protected:
  // The host owns the kernel; the library never destroys it.
  ~IKernel() = default;
};
