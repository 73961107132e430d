// GoogleMock stand-ins for the sibling logic modules a rule module finds in
// Init, and a way to hand them out through a mock kernel:
//
//   NiceMock<MockKernel> kernel;
//   NiceMock<MockLogSystem> log;
//   NiceMock<MockLetterSystem> letter;
//   AnswerSiblings(kernel, {{"LogSystem", &log}, {"LetterSystem", &letter}});
//   module->Init(&kernel);  // finds both; any other name finds nothing
#pragma once

#include <map>
#include <string>
#include <utility>

#include <gmock/gmock.h>

#include "Interface/ISiblingModules.h"
#include "tests/support/MockKernel.h"

class MockContainerBaseSystem : public IContainerBaseSystem {
 public:
  MOCK_METHOD(int, CountItems, (IKernel*, const ObjectId&, int), (override));
  MOCK_METHOD(int, RemoveItem, (IKernel*, const ObjectId&, int, int), (override));
  MOCK_METHOD(int, CanPlaceItem, (IKernel*, const ObjectId&, const ObjectId&, int), (override));
  MOCK_METHOD(int, PlaceItem, (IKernel*, const ObjectId&, const ObjectId&, int, int), (override));
};

class MockSysInfoSystem : public ISysInfoSystem {
 public:
  MOCK_METHOD(bool, ShowSysInfo, (IKernel*, const ObjectId&, int, const char*, const IVarList&),
              (override));
};

class MockMsgBoxSystem : public IMsgBoxSystem {
 public:
  MOCK_METHOD(bool, ShowMsgBox, (IKernel*, const ObjectId&, int, const char*, const IVarList*, int),
              (override));
};

class MockLogSystem : public ILogSystem {
 public:
  MOCK_METHOD(bool, WriteItemLog,
              (IKernel*, const ObjectId&, const ObjectId&, int, const WideChar*), (override));
  MOCK_METHOD(bool, WritePlayerLog, (IKernel*, const WideChar*, int, const WideChar*), (override));
};

class MockLetterSystem : public ILetterSystem {
 public:
  MOCK_METHOD(bool, SendLetter,
              (IKernel*, const WideChar*, const WideChar*, const WideChar*, const WideChar*,
               const WideChar*, int, const WideChar*),
              (override));
};

class MockCapitalSystem : public ICapitalSystem {
 public:
  MOCK_METHOD(int, GetCapital, (IKernel*, const ObjectId&, int), (override));
  MOCK_METHOD(bool, DeductCapital, (IKernel*, const ObjectId&, int, int, int), (override));
};

class MockGatherSystem : public IGatherSystem {
 public:
  MOCK_METHOD(bool, IsGathering, (IKernel*, const ObjectId&), (override));
};

class MockCriticalManagerSystem : public ICriticalManagerSystem {
 public:
  MOCK_METHOD(bool, AddCriticalCallback, (IKernel*, CriticalCallback, const char*), (override));
  MOCK_METHOD(bool, WatchProperty, (IKernel*, const ObjectId&, const char*, const char*),
              (override));
};

// Makes kernel.FindLogicModule answer each module of siblings under its name
// and null for every other name (a null name included). The modules must
// outlive the kernel's use of them.
inline void AnswerSiblings(MockKernel& kernel, std::map<std::string, IModule*> siblings) {
  ON_CALL(kernel, FindLogicModule(::testing::_))
      .WillByDefault([siblings = std::move(siblings)](const char* name) -> IModule* {
        if (name == nullptr) return nullptr;
        const auto found = siblings.find(name);
        return found != siblings.end() ? found->second : nullptr;
      });
}
