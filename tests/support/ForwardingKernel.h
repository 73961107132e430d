// ForwardingKernel: an IKernel that hands every operation to another kernel.
// A test derives from it and overrides the one operation it breaks (the
// LevelDB EnvWrapper pattern), so that a check can be shown to catch a
// kernel that is wrong in exactly that way.
#pragma once

#include <cstdint>

#include "Interface/IKernel.h"

// NOLINTNEXTLINE(cppcoreguidelines-virtual-class-destructor): never destroyed through IKernel.
class ForwardingKernel : public IKernel {
 public:
  // Keeps a reference to inner and never owns it, so the inner kernel must outlive this object and
  // every call made through it.
  explicit ForwardingKernel(IKernel& inner) : inner_(inner) {}
  // Destroys only the wrapper; the inner kernel is left as it was.
  virtual ~ForwardingKernel() = default;
  // Copying is deleted so that a derived test kernel cannot be copied into a plain
  // ForwardingKernel, which would silently drop the one operation it overrides.
  ForwardingKernel(const ForwardingKernel&) = delete;
  ForwardingKernel& operator=(const ForwardingKernel&) = delete;

  // Lets an override reach the real operation, for example to forward a changed argument or to
  // call the inner kernel and then alter what it answered.
  IKernel& Inner() { return inner_; }

  // Each operation below passes its arguments to the inner kernel unchanged and returns the inner
  // kernel's answer unchanged; the wrapper keeps no state of its own, so the inner kernel sees
  // calls in exactly the order they arrive here.
  bool DeclareHeartBeat(const char* name, HeartBeatFunction function) override {
    return inner_.DeclareHeartBeat(name, function);
  }
  IModule* FindLogicModule(const char* name) override { return inner_.FindLogicModule(name); }
  // The callback is registered with the inner kernel, which is the one that later calls it; which
  // kernel pointer the callback then receives is up to the inner kernel, so an override in a
  // derived class does not by itself reach code run from callbacks.
  bool AddClassCallback(const char* className, const char* eventName, EventCallback callback,
                        int priority) override {
    return inner_.AddClassCallback(className, eventName, callback, priority);
  }
  bool AddCommandCallback(const char* className, int eventNumber, EventCallback callback,
                          int priority) override {
    return inner_.AddCommandCallback(className, eventNumber, callback, priority);
  }
  bool AddCustomCallback(int messageNumber, EventCallback callback, int priority) override {
    return inner_.AddCustomCallback(messageNumber, callback, priority);
  }
  void Trace(const char* text) override { inner_.Trace(text); }
  void Echo(const char* text) override { inner_.Echo(text); }
  // Decoded parts come back through the reference parameters the inner kernel fills; nothing is
  // set here if the inner kernel leaves them untouched.
  void DecodeDate(float dateValue, int& year, int& month, int& day) override {
    inner_.DecodeDate(dateValue, year, month, day);
  }
  void DecodeTime(float timeValue, int& hour, int& minute, int& second) override {
    inner_.DecodeTime(timeValue, hour, minute, second);
  }
  // The clock is read only through this call, so a derived kernel can shift the date or time it
  // reports by overriding it alone.
  void GetNow(float& dateValue, float& timeValue) override { inner_.GetNow(dateValue, timeValue); }
  // The new item comes back through the item reference; whether it exists afterwards is for the
  // caller to check, as it does with Exists.
  void CreateItem(ObjectId& item, const ObjectId& owner, int configNumber, int reserved) override {
    inner_.CreateItem(item, owner, configNumber, reserved);
  }
  const char* GetResourcePath() override { return inner_.GetResourcePath(); }
  bool AddProperty(int classIndex, const char* name, int type, bool save,
                   const char* description) override {
    return inner_.AddProperty(classIndex, name, type, save, description);
  }
  bool AddVisibleProperty(int classIndex, const char* name, int type, const char* visibleName,
                          bool isPublic, bool isPrivate, bool save,
                          const char* description) override {
    return inner_.AddVisibleProperty(classIndex, name, type, visibleName, isPublic, isPrivate, save,
                                     description);
  }
  // Property reads below return whatever the inner kernel holds, including its answer for a
  // property that is missing; a derived class can replace one of them to report a wrong value.
  int GetPropertyType(const ObjectId& object, const char* name) override {
    return inner_.GetPropertyType(object, name);
  }
  bool SetInt(const ObjectId& object, const char* name, int value) override {
    return inner_.SetInt(object, name, value);
  }
  int QueryInt(const ObjectId& object, const char* name) override {
    return inner_.QueryInt(object, name);
  }
  float QueryFloat(const ObjectId& object, const char* name) override {
    return inner_.QueryFloat(object, name);
  }
  // The returned pointer comes from the inner kernel and is passed on as it is, so how long it
  // stays valid is the inner kernel's rule.
  const char* QueryString(const ObjectId& object, const char* name) override {
    return inner_.QueryString(object, name);
  }
  const WideChar* QueryWideStr(const ObjectId& object, const char* name) override {
    return inner_.QueryWideStr(object, name);
  }
  ObjectId QueryObject(const ObjectId& object, const char* name) override {
    return inner_.QueryObject(object, name);
  }
  // The 64-bit store is a separate operation from SetInt, so overriding one leaves the other
  // forwarding normally.
  bool SetInt64(const ObjectId& object, const char* name, std::int64_t value) override {
    return inner_.SetInt64(object, name, value);
  }
  // Record layout declarations below are keyed by class index; the row and column accessors after
  // them are keyed by object.
  bool AddRecord(int classIndex, const char* name, int cols, int maxRows, bool save) override {
    return inner_.AddRecord(classIndex, name, cols, maxRows, save);
  }
  bool SetRecordColType(int classIndex, const char* record, int column, int type) override {
    return inner_.SetRecordColType(classIndex, record, column, type);
  }
  bool SetRecordVisible(int classIndex, const char* record, const char* visibleName) override {
    return inner_.SetRecordVisible(classIndex, record, visibleName);
  }
  int GetRecordRows(const ObjectId& object, const char* record) override {
    return inner_.GetRecordRows(object, record);
  }
  int GetRecordColType(const ObjectId& object, const char* record, int column) override {
    return inner_.GetRecordColType(object, record, column);
  }
  // The row index the inner kernel answers is passed back unchanged, so the caller sees the inner
  // kernel's own failure value.
  int AddRecordRow(const ObjectId& object, const char* record, int row) override {
    return inner_.AddRecordRow(object, record, row);
  }
  bool ClearRecord(const ObjectId& object, const char* record) override {
    return inner_.ClearRecord(object, record);
  }
  bool SetRecordInt(const ObjectId& object, const char* record, int row, int column,
                    int value) override {
    return inner_.SetRecordInt(object, record, row, column, value);
  }
  bool SetRecordFloat(const ObjectId& object, const char* record, int row, int column,
                      float value) override {
    return inner_.SetRecordFloat(object, record, row, column, value);
  }
  bool SetRecordString(const ObjectId& object, const char* record, int row, int column,
                       const char* value) override {
    return inner_.SetRecordString(object, record, row, column, value);
  }
  bool SetRecordWideStr(const ObjectId& object, const char* record, int row, int column,
                        const WideChar* value) override {
    return inner_.SetRecordWideStr(object, record, row, column, value);
  }
  int QueryRecordInt(const ObjectId& object, const char* record, int row, int column) override {
    return inner_.QueryRecordInt(object, record, row, column);
  }
  // Data entries are a separate store from properties and records; each call reaches only the
  // inner kernel's data for that object.
  bool FindData(const ObjectId& object, const char* name) override {
    return inner_.FindData(object, name);
  }
  bool AddData(const ObjectId& object, const char* name, int type) override {
    return inner_.AddData(object, name, type);
  }
  bool SetDataInt(const ObjectId& object, const char* name, int value) override {
    return inner_.SetDataInt(object, name, value);
  }
  int QueryDataInt(const ObjectId& object, const char* name) override {
    return inner_.QueryDataInt(object, name);
  }
  bool RemoveData(const ObjectId& object, const char* name) override {
    return inner_.RemoveData(object, name);
  }
  // Object lifetime and lookups are forwarded as they are, so a derived class that overrides
  // Exists changes what callers believe about objects the inner kernel still holds.
  bool DestroyObject(const ObjectId& object) override { return inner_.DestroyObject(object); }
  int GetObjectType(const ObjectId& object) override { return inner_.GetObjectType(object); }
  bool Exists(const ObjectId& object) override { return inner_.Exists(object); }
  void GetParent(ObjectId& parent, const ObjectId& object) override {
    inner_.GetParent(parent, object);
  }
  // The child comes back through the child reference, matched by the wide-character name the
  // caller passes.
  void GetChildByName(ObjectId& child, const ObjectId& parent, const WideChar* name) override {
    inner_.GetChildByName(child, parent, name);
  }
  bool AddHeartBeat(const ObjectId& object, const char* name, int intervalMs) override {
    return inner_.AddHeartBeat(object, name, intervalMs);
  }
  bool RemoveHeartBeat(const ObjectId& object, const char* name) override {
    return inner_.RemoveHeartBeat(object, name);
  }
  bool FindHeartBeat(const ObjectId& object, const char* name) override {
    return inner_.FindHeartBeat(object, name);
  }
  // Menu calls below reach the inner kernel in call order; the params list is passed by reference,
  // not copied.
  bool ClearMenu(const ObjectId& player) override { return inner_.ClearMenu(player); }
  bool ShowMenu(const ObjectId& player, const ObjectId& npc) override {
    return inner_.ShowMenu(player, npc);
  }
  bool AddMenu(const ObjectId& player, int kind, int menuId, const char* text,
               const IVarList& params) override {
    return inner_.AddMenu(player, kind, menuId, text, params);
  }
  void FindPlayer(ObjectId& player, const WideChar* name) override {
    inner_.FindPlayer(player, name);
  }
  // Custom messages and commands go to the inner kernel, which dispatches them; the wrapper does
  // not see any handler those calls trigger.
  bool SendCustom(const ObjectId& self, const ObjectId& target, const IVarList& args) override {
    return inner_.SendCustom(self, target, args);
  }
  int Command(const ObjectId& self, const ObjectId& target, const IVarList& args) override {
    return inner_.Command(self, target, args);
  }
  // Gift queries and claims are passed through with the token, card text and count exactly as
  // given, so an override can inflate or deflate the count before forwarding it.
  bool QueryGift(const ObjectId& player) override { return inner_.QueryGift(player); }
  bool GetGift(const ObjectId& player, int token, const char* card, int count) override {
    return inner_.GetGift(player, token, card, count);
  }
  // The stored variants take a storage mode where the plain declarations take a save flag; each is
  // forwarded separately.
  bool AddStoredProperty(int classIndex, const char* name, int type, int storageMode,
                         const char* description) override {
    return inner_.AddStoredProperty(classIndex, name, type, storageMode, description);
  }
  bool AddStoredVisibleProperty(int classIndex, const char* name, int type, const char* visibleName,
                                bool isPublic, bool isPrivate, int storageMode,
                                const char* description) override {
    return inner_.AddStoredVisibleProperty(classIndex, name, type, visibleName, isPublic, isPrivate,
                                           storageMode, description);
  }
  bool AddStoredRecord(int classIndex, const char* name, int cols, int maxRows,
                       int storageMode) override {
    return inner_.AddStoredRecord(classIndex, name, cols, maxRows, storageMode);
  }

 private:
  // A reference, so it is fixed at construction and can never be reseated or null.
  IKernel& inner_;
};
