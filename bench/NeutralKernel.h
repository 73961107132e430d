// NeutralKernel: a kernel without an object engine for benchmarks that
// call library code directly. Every operation gives a neutral answer (false,
// 0, null ids, empty texts); a benchmark's kernel derives from it and answers
// only what the code it measures reads.
#pragma once

#include <cstdint>

#include "Interface/IKernel.h"

// Not final, so each benchmark kernel overrides only the calls its code reads; FixedReadsKernel
// and RecordingKernel both build on these answers.
class NeutralKernel : public IKernel {
 public:
  // An empty path rather than null, so callers can join or compare it without a null check;
  // RecordingKernel returns its own.
  const char* GetResourcePath() override { return ""; }
  // All class-building calls report failure here; RecordingKernel overrides them to record and
  // accept.
  bool AddProperty(int, const char*, int, bool, const char*) override { return false; }
  bool AddVisibleProperty(int, const char*, int, const char*, bool, bool, bool,
                          const char*) override {
    return false;
  }
  bool AddStoredProperty(int, const char*, int, int, const char*) override { return false; }
  bool AddStoredVisibleProperty(int, const char*, int, const char*, bool, bool, int,
                                const char*) override {
    return false;
  }
  bool AddRecord(int, const char*, int, int, bool) override { return false; }
  bool AddStoredRecord(int, const char*, int, int, int) override { return false; }
  bool SetRecordColType(int, const char*, int, int) override { return false; }
  bool SetRecordVisible(int, const char*, const char*) override { return false; }
  bool DeclareHeartBeat(const char*, HeartBeatFunction) override { return false; }
  IModule* FindLogicModule(const char*) override { return nullptr; }
  bool AddClassCallback(const char*, const char*, EventCallback, int) override { return false; }
  bool AddCommandCallback(const char*, int, EventCallback, int) override { return false; }
  bool AddCustomCallback(int, EventCallback, int) override { return false; }
  // Traced and echoed text is discarded, so logging costs nothing in a timed loop.
  void Trace(const char*) override {}
  void Echo(const char*) override {}
  // The out-parameters are always written, so a caller never reads uninitialised values even
  // though the answer is a zero date.
  void DecodeDate(float, int& year, int& month, int& day) override { year = month = day = 0; }
  void DecodeTime(float, int& hour, int& minute, int& second) override {
    hour = minute = second = 0;
  }
  void GetNow(float& dateValue, float& timeValue) override { dateValue = timeValue = 0.0f; }
  // Out-parameter ids are reset to a default ObjectId rather than left as the caller passed them.
  void CreateItem(ObjectId& item, const ObjectId&, int, int) override { item = ObjectId(); }
  int GetPropertyType(const ObjectId&, const char*) override { return 0; }
  bool SetInt(const ObjectId&, const char*, int) override { return false; }
  int QueryInt(const ObjectId&, const char*) override { return 0; }
  float QueryFloat(const ObjectId&, const char*) override { return 0.0f; }
  // "" and u"" instead of null pointers, so string reads can be compared or copied without a null
  // check.
  const char* QueryString(const ObjectId&, const char*) override { return ""; }
  const WideChar* QueryWideStr(const ObjectId&, const char*) override { return u""; }
  ObjectId QueryObject(const ObjectId&, const char*) override { return ObjectId(); }
  bool SetInt64(const ObjectId&, const char*, std::int64_t) override { return false; }
  int GetRecordRows(const ObjectId&, const char*) override { return 0; }
  int GetRecordColType(const ObjectId&, const char*, int) override { return 0; }
  // -1 rather than 0, since 0 could be a valid row index; a caller testing for a negative row sees
  // the failure.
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
  // FixedReadsKernel overrides this and SendCustom to count what a heartbeat asks for.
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
};
