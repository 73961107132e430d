// A GoogleMock kernel for unit tests that check exactly which kernel calls a
// piece of code makes. Tests that need a working object engine use the
// reference host's kernel instead.
#pragma once

#include <gmock/gmock.h>

#include "Interface/IKernel.h"

// Every IKernel operation is mocked; a call without a matching expectation takes GoogleMock's
// default action, which for bool answers false, for int answers 0 and for pointers answers null,
// so code under test sees every lookup fail unless the test sets an answer.
class MockKernel : public IKernel {
 public:
  // Heartbeat and callback registrations record only the function pointer; a test that wants to
  // run the registered code must capture the argument and call it itself.
  MOCK_METHOD(bool, DeclareHeartBeat, (const char*, HeartBeatFunction), (override));
  MOCK_METHOD(IModule*, FindLogicModule, (const char*), (override));
  MOCK_METHOD(bool, AddClassCallback, (const char*, const char*, EventCallback, int), (override));
  MOCK_METHOD(bool, AddCommandCallback, (const char*, int, EventCallback, int), (override));
  MOCK_METHOD(bool, AddCustomCallback, (int, EventCallback, int), (override));
  MOCK_METHOD(void, Trace, (const char*), (override));
  MOCK_METHOD(void, Echo, (const char*), (override));
  // The out-parameters are references, so a test fills them with SetArgReferee on the matching
  // index; without an action they keep whatever the caller put there.
  MOCK_METHOD(void, DecodeDate, (float, int&, int&, int&), (override));
  MOCK_METHOD(void, DecodeTime, (float, int&, int&, int&), (override));
  // Both parts of the clock come back through references, so a test must set both or the caller
  // reads its own initial values.
  MOCK_METHOD(void, GetNow, (float&, float&), (override));
  // The new item is written through the first reference; with no action it stays as the caller
  // passed it, usually an empty object id.
  MOCK_METHOD(void, CreateItem, (ObjectId&, const ObjectId&, int, int), (override));
  MOCK_METHOD(const char*, GetResourcePath, (), (override));
  MOCK_METHOD(bool, AddProperty, (int, const char*, int, bool, const char*), (override));
  // The extra parentheses around the parameter list let its commas pass through the macro.
  MOCK_METHOD(bool, AddVisibleProperty, (int, const char*, int, const char*, bool, bool, bool, const char*), (override));
  MOCK_METHOD(int, GetPropertyType, (const ObjectId&, const char*), (override));
  MOCK_METHOD(bool, SetInt, (const ObjectId&, const char*, int), (override));
  MOCK_METHOD(int, QueryInt, (const ObjectId&, const char*), (override));
  MOCK_METHOD(float, QueryFloat, (const ObjectId&, const char*), (override));
  // A plain matcher on a const char* argument or answer compares addresses; StrEq compares the
  // text.
  MOCK_METHOD(const char*, QueryString, (const ObjectId&, const char*), (override));
  MOCK_METHOD(const WideChar*, QueryWideStr, (const ObjectId&, const char*), (override));
  MOCK_METHOD(ObjectId, QueryObject, (const ObjectId&, const char*), (override));
  MOCK_METHOD(bool, SetInt64, (const ObjectId&, const char*, std::int64_t), (override));
  MOCK_METHOD(bool, AddRecord, (int, const char*, int, int, bool), (override));
  MOCK_METHOD(bool, SetRecordColType, (int, const char*, int, int), (override));
  MOCK_METHOD(bool, SetRecordVisible, (int, const char*, const char*), (override));
  MOCK_METHOD(int, GetRecordRows, (const ObjectId&, const char*), (override));
  MOCK_METHOD(int, GetRecordColType, (const ObjectId&, const char*, int), (override));
  MOCK_METHOD(int, AddRecordRow, (const ObjectId&, const char*, int), (override));
  MOCK_METHOD(bool, ClearRecord, (const ObjectId&, const char*), (override));
  MOCK_METHOD(bool, SetRecordInt, (const ObjectId&, const char*, int, int, int), (override));
  MOCK_METHOD(bool, SetRecordFloat, (const ObjectId&, const char*, int, int, float), (override));
  MOCK_METHOD(bool, SetRecordString, (const ObjectId&, const char*, int, int, const char*), (override));
  MOCK_METHOD(bool, SetRecordWideStr, (const ObjectId&, const char*, int, int, const WideChar*), (override));
  MOCK_METHOD(int, QueryRecordInt, (const ObjectId&, const char*, int, int), (override));
  MOCK_METHOD(bool, FindData, (const ObjectId&, const char*), (override));
  MOCK_METHOD(bool, AddData, (const ObjectId&, const char*, int), (override));
  MOCK_METHOD(bool, SetDataInt, (const ObjectId&, const char*, int), (override));
  MOCK_METHOD(int, QueryDataInt, (const ObjectId&, const char*), (override));
  MOCK_METHOD(bool, RemoveData, (const ObjectId&, const char*), (override));
  MOCK_METHOD(bool, DestroyObject, (const ObjectId&), (override));
  MOCK_METHOD(int, GetObjectType, (const ObjectId&), (override));
  MOCK_METHOD(bool, Exists, (const ObjectId&), (override));
  MOCK_METHOD(void, GetParent, (ObjectId&, const ObjectId&), (override));
  MOCK_METHOD(void, GetChildByName, (ObjectId&, const ObjectId&, const WideChar*), (override));
  MOCK_METHOD(bool, AddHeartBeat, (const ObjectId&, const char*, int), (override));
  MOCK_METHOD(bool, RemoveHeartBeat, (const ObjectId&, const char*), (override));
  MOCK_METHOD(bool, FindHeartBeat, (const ObjectId&, const char*), (override));
  MOCK_METHOD(bool, ClearMenu, (const ObjectId&), (override));
  MOCK_METHOD(bool, ShowMenu, (const ObjectId&, const ObjectId&), (override));
  MOCK_METHOD(bool, AddMenu, (const ObjectId&, int, int, const char*, const IVarList&), (override));
  MOCK_METHOD(void, FindPlayer, (ObjectId&, const WideChar*), (override));
  // The IVarList is a reference to the caller's object, so checks on its contents belong in a
  // matcher or action that runs during the call.
  MOCK_METHOD(bool, SendCustom, (const ObjectId&, const ObjectId&, const IVarList&), (override));
  MOCK_METHOD(int, Command, (const ObjectId&, const ObjectId&, const IVarList&), (override));
  MOCK_METHOD(bool, QueryGift, (const ObjectId&), (override));
  // The card text arrives as a pointer, so a plain matcher compares its address; StrEq is needed
  // to match the card by its text.
  MOCK_METHOD(bool, GetGift, (const ObjectId&, int, const char*, int), (override));
  MOCK_METHOD(bool, AddStoredProperty, (int, const char*, int, int, const char*), (override));
  MOCK_METHOD(bool, AddStoredVisibleProperty, (int, const char*, int, const char*, bool, bool, int, const char*), (override));
  MOCK_METHOD(bool, AddStoredRecord, (int, const char*, int, int, int), (override));
};
