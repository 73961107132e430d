// RecordingKernel: a kernel without an object engine for benchmarks of code
// that only declares class layouts. It answers the resource path it was given,
// records every class-building call (operation, class index, name, type or
// column count) and accepts it; every other operation gives a neutral answer.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Interface/IKernel.h"

class RecordingKernel final : public IKernel {
 public:
  enum class Operation {
    kProperty,
    kVisibleProperty,
    kStoredProperty,
    kStoredVisibleProperty,
    kRecord,
    kStoredRecord,
    kColumnType,
    kRecordVisible,
  };
  // Names are kept in place (cut at kNameBytes - 1 characters) so that
  // recording allocates nothing once the list has grown.
  static constexpr std::size_t kNameBytes = 48;
  struct Declaration {
    Operation operation;
    int classIndex;
    int value;  // type code, or column count for records
    char name[kNameBytes];
  };

  explicit RecordingKernel(std::string resourcePath) : resourcePath_(std::move(resourcePath)) {}

  const std::vector<Declaration>& Declarations() const { return declarations_; }
  // Forgets the declarations and keeps their storage.
  void Clear() { declarations_.clear(); }

  // Class building: recorded and accepted.
  const char* GetResourcePath() override { return resourcePath_.c_str(); }
  bool AddProperty(int classIndex, const char* name, int type, bool save,
                   const char* description) override;
  bool AddVisibleProperty(int classIndex, const char* name, int type, const char* visibleName,
                          bool isPublic, bool isPrivate, bool save,
                          const char* description) override;
  bool AddStoredProperty(int classIndex, const char* name, int type, int storageMode,
                         const char* description) override;
  bool AddStoredVisibleProperty(int classIndex, const char* name, int type, const char* visibleName,
                                bool isPublic, bool isPrivate, int storageMode,
                                const char* description) override;
  bool AddRecord(int classIndex, const char* name, int cols, int maxRows, bool save) override;
  bool AddStoredRecord(int classIndex, const char* name, int cols, int maxRows,
                       int storageMode) override;
  bool SetRecordColType(int classIndex, const char* record, int column, int type) override;
  bool SetRecordVisible(int classIndex, const char* record, const char* visibleName) override;

  // Everything else: neutral answers.
  bool DeclareHeartBeat(const char*, HeartBeatFunction) override { return false; }
  IModule* FindLogicModule(const char*) override { return nullptr; }
  bool AddClassCallback(const char*, const char*, EventCallback, int) override { return false; }
  bool AddCommandCallback(const char*, int, EventCallback, int) override { return false; }
  bool AddCustomCallback(int, EventCallback, int) override { return false; }
  void Trace(const char*) override {}
  void Echo(const char*) override {}
  void DecodeDate(float, int& year, int& month, int& day) override { year = month = day = 0; }
  void DecodeTime(float, int& hour, int& minute, int& second) override {
    hour = minute = second = 0;
  }
  void GetNow(float& dateValue, float& timeValue) override { dateValue = timeValue = 0.0f; }
  void CreateItem(ObjectId& item, const ObjectId&, int, int) override { item = ObjectId(); }
  int GetPropertyType(const ObjectId&, const char*) override { return 0; }
  bool SetInt(const ObjectId&, const char*, int) override { return false; }
  int QueryInt(const ObjectId&, const char*) override { return 0; }
  float QueryFloat(const ObjectId&, const char*) override { return 0.0f; }
  const char* QueryString(const ObjectId&, const char*) override { return ""; }
  const WideChar* QueryWideStr(const ObjectId&, const char*) override { return u""; }
  ObjectId QueryObject(const ObjectId&, const char*) override { return ObjectId(); }
  bool SetInt64(const ObjectId&, const char*, std::int64_t) override { return false; }
  int GetRecordRows(const ObjectId&, const char*) override { return 0; }
  int GetRecordColType(const ObjectId&, const char*, int) override { return 0; }
  int AddRecordRow(const ObjectId&, const char*, int) override { return -1; }
  bool ClearRecord(const ObjectId&, const char*) override { return false; }
  bool SetRecordInt(const ObjectId&, const char*, int, int, int) override { return false; }
  bool SetRecordFloat(const ObjectId&, const char*, int, int, float) override { return false; }
  bool SetRecordString(const ObjectId&, const char*, int, int, const char*) override {
    return false;
  }
  bool SetRecordWideStr(const ObjectId&, const char*, int, int, const WideChar*) override {
    return false;
  }
  int QueryRecordInt(const ObjectId&, const char*, int, int) override { return 0; }
  bool FindData(const ObjectId&, const char*) override { return false; }
  bool AddData(const ObjectId&, const char*, int) override { return false; }
  bool SetDataInt(const ObjectId&, const char*, int) override { return false; }
  int QueryDataInt(const ObjectId&, const char*) override { return 0; }
  bool RemoveData(const ObjectId&, const char*) override { return false; }
  bool DestroyObject(const ObjectId&) override { return false; }
  int GetObjectType(const ObjectId&) override { return 0; }
  bool Exists(const ObjectId&) override { return false; }
  void GetParent(ObjectId& parent, const ObjectId&) override { parent = ObjectId(); }
  void GetChildByName(ObjectId& child, const ObjectId&, const WideChar*) override {
    child = ObjectId();
  }
  bool AddHeartBeat(const ObjectId&, const char*, int) override { return false; }
  bool RemoveHeartBeat(const ObjectId&, const char*) override { return false; }
  bool FindHeartBeat(const ObjectId&, const char*) override { return false; }
  bool ClearMenu(const ObjectId&) override { return false; }
  bool ShowMenu(const ObjectId&, const ObjectId&) override { return false; }
  bool AddMenu(const ObjectId&, int, int, const char*, const IVarList&) override { return false; }
  void FindPlayer(ObjectId& player, const WideChar*) override { player = ObjectId(); }
  bool SendCustom(const ObjectId&, const ObjectId&, const IVarList&) override { return false; }
  int Command(const ObjectId&, const ObjectId&, const IVarList&) override { return 0; }
  bool QueryGift(const ObjectId&) override { return false; }
  bool GetGift(const ObjectId&, int, const char*, int) override { return false; }

 private:
  bool Record(Operation operation, int classIndex, const char* name, int value);

  std::string resourcePath_;
  std::vector<Declaration> declarations_;
};
