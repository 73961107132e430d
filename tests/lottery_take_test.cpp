// Taking a drawn lottery prize (DailyLotterySystemNew, request 150321) with
// every answer the bag can give. The reference host's bag refuses the check
// and the placement together; a bag that accepts the check and then refuses
// the placement needs mock siblings, so the module is loaded from the built
// library and driven through a mock kernel here.
#include <dlfcn.h>

#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Interface/ISiblingModules.h"
#include "Interface/ModuleExports.h"
#include "Utility/CodePage.h"
#include "Utility/Text.h"
#include "Utility/VarList.h"
#include "tests/support/MockKernel.h"

namespace {

using ::testing::_;
using ::testing::DoAll;
using ::testing::Invoke;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::SaveArg;
using ::testing::SetArgReferee;
using ::testing::StrEq;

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

class MockCapitalSystem : public ICapitalSystem {
 public:
  MOCK_METHOD(int, GetCapital, (IKernel*, const ObjectId&, int), (override));
  MOCK_METHOD(bool, DeductCapital, (IKernel*, const ObjectId&, int, int, int), (override));
};

// The built library, loaded for one test and unloaded after it, so that the
// module's process-wide state starts fresh.
class LoadedLibrary {
 public:
  LoadedLibrary() : handle_(dlopen(ACTIVITY_MODULE_LIBRARY, RTLD_NOW | RTLD_LOCAL)) {}
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;
  ~LoadedLibrary() {
    if (handle_ != nullptr) dlclose(handle_);
  }

  // The module of that name, created through its creator; null when the
  // library or the module is missing.
  IModule* CreateModule(const char* name) const {
    if (handle_ == nullptr) return nullptr;
    auto getCreators = reinterpret_cast<QvGameLogic_GetModuleCreatorFunction>(
        dlsym(handle_, kGetModuleCreatorSymbol));
    if (getCreators == nullptr) return nullptr;
    for (IModuleCreator* creator = getCreators(); creator != nullptr; creator = creator->next) {
      if (std::string(creator->GetName()) == name) return creator->Create();
    }
    return nullptr;
  }

 private:
  void* handle_;
};

// A list as one line: ints in decimal, texts quoted, wide texts as L"...".
std::string ListText(const IVarList& list) {
  std::string text;
  for (std::size_t i = 0; i < list.GetCount(); ++i) {
    if (!text.empty()) text += ' ';
    switch (list.GetType(i)) {
      case VarTypeInt:
        text += IntToString(list.GetInt(i));
        break;
      case VarTypeString:
        text += '"' + std::string(list.GetString(i)) + '"';
        break;
      case VarTypeWideStr:
        text += "L\"" + WideToMultiByteString(list.GetWideStr(i), kUtf8CodePage) + '"';
        break;
      default:
        text += "?";
        break;
    }
  }
  return text;
}

// The lottery module between a mock kernel and mock siblings, with the take
// request's callback at hand. The kernel keeps the player's data values in
// a map and records what reaches the player.
class LotteryTakeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resourcePath_ = std::string(ACTIVITY_SOURCE_DIR) + "/examples/resources/";
    ON_CALL(kernel_, GetResourcePath()).WillByDefault(Return(resourcePath_.c_str()));
    ON_CALL(kernel_, FindLogicModule(_)).WillByDefault(Invoke([this](const char* name) {
      const std::string wanted = name;
      if (wanted == "SysInfoSystem") return static_cast<IModule*>(&sysInfo_);
      if (wanted == "ContainerBaseSystem") return static_cast<IModule*>(&container_);
      if (wanted == "LogSystem") return static_cast<IModule*>(&log_);
      if (wanted == "CapitalSystem") return static_cast<IModule*>(&capital_);
      if (wanted == "MsgBoxSystem") return static_cast<IModule*>(&msgBox_);
      return static_cast<IModule*>(nullptr);
    }));
    ON_CALL(kernel_, AddCustomCallback(150321, _, _))
        .WillByDefault(DoAll(SaveArg<1>(&take_), Return(true)));

    ON_CALL(kernel_, QueryDataInt(player_, _))
        .WillByDefault(Invoke([this](const ObjectId&, const char* name) { return data_[name]; }));
    ON_CALL(kernel_, SetDataInt(player_, _, _))
        .WillByDefault(Invoke([this](const ObjectId&, const char* name, int value) {
          data_[name] = value;
          return true;
        }));
    ON_CALL(kernel_, QueryWideStr(player_, StrEq("Name"))).WillByDefault(Return(u"Alice"));
    ON_CALL(kernel_, GetChildByName(_, player_, _))
        .WillByDefault(Invoke([this](ObjectId& child, const ObjectId&, const WideChar* name) {
          child = WideString(name) == u"ToolBox" ? bag_ : ObjectId{};
        }));
    ON_CALL(kernel_, SendCustom(player_, player_, _))
        .WillByDefault(Invoke([this](const ObjectId&, const ObjectId&, const IVarList& message) {
          effects_.push_back("custom " + ListText(message));
          return true;
        }));
    ON_CALL(sysInfo_, ShowSysInfo(_, player_, _, _, _))
        .WillByDefault(Invoke([this](IKernel*, const ObjectId&, int showType, const char* textId,
                                     const IVarList& args) {
          std::string line = "sysinfo " + IntToString(showType) + " \"" + textId + "\"";
          if (args.GetCount() > 0) line += " " + ListText(args);
          effects_.push_back(line);
          return true;
        }));
    ON_CALL(log_, WriteItemLog(_, item_, player_, _, _))
        .WillByDefault(Invoke(
            [this](IKernel*, const ObjectId&, const ObjectId&, int logType, const WideChar* text) {
              effects_.push_back("itemlog " + IntToString(logType) + " L\"" +
                                 WideToMultiByteString(text, kUtf8CodePage) + "\"");
              return true;
            }));
    ON_CALL(kernel_, DestroyObject(_)).WillByDefault(Invoke([this](const ObjectId& object) {
      effects_.push_back(object == item_ ? "destroy item" : "destroy other");
      return true;
    }));

    module_ = library_.CreateModule("DailyLotterySystemNew");
    ASSERT_NE(module_, nullptr) << "cannot load " << ACTIVITY_MODULE_LIBRARY;
    ASSERT_TRUE(module_->Init(&kernel_));
    ASSERT_TRUE(module_->AfterInit(&kernel_));
    ASSERT_NE(take_, nullptr);
  }

  NiceMock<MockKernel> kernel_;
  NiceMock<MockContainerBaseSystem> container_;
  NiceMock<MockSysInfoSystem> sysInfo_;
  NiceMock<MockMsgBoxSystem> msgBox_;
  NiceMock<MockLogSystem> log_;
  NiceMock<MockCapitalSystem> capital_;
  // Declared after the mocks: unloading shuts the module down first.
  LoadedLibrary library_;
  IModule* module_ = nullptr;
  EventCallback take_ = nullptr;

  std::string resourcePath_;
  const ObjectId player_{1, 1};
  const ObjectId bag_{2, 1};
  const ObjectId item_{3, 1};
  std::map<std::string, int> data_;
  std::vector<std::string> effects_;
};

// A take puts the pending prize into the bag, or leaves it pending: when
// the item cannot be created, when the bag's check refuses it, and when the
// placement fails after the check said yes. That last case once cleared the
// pending prize and left the created item behind, so the prize was lost.
TEST_F(LotteryTakeTest, TakeKeepsThePrizePendingUnlessItIsPlaced) {
  struct Case {
    const char* name;
    int pending;
    int grade;
    bool created;
    int checkAnswer;
    int placeAnswer;
    int result;
    std::vector<std::string> effects;
  };
  const std::vector<std::string> refused = {"sysinfo 1 \"7047\"", "destroy item"};
  const std::vector<Case> cases = {
      {"nothing pending", 0, 1, true, 1, 1, 0, {}},
      {"the bag's check refuses", 20301, 3, true, 0, 1, 0, refused},
      {"placement fails after the check said yes", 20301, 3, true, 1, 0, 0, refused},
      {"placement answers below 0 after the check said yes", 20301, 4, true, 1, -1, 0, refused},
      {"the item cannot be created", 20301, 3, false, 1, 1, 0, {"sysinfo 1 \"7047\""}},
      {"placed, grade 3",
       20301,
       3,
       true,
       1,
       1,
       1,
       {"itemlog 6 L\"DailyLottery Item:20301 Count:1\"", "custom 101025",
        "sysinfo 1 \"30006\" \"20301\""}},
      {"placed, grade 4 is announced with the player's name",
       20401,
       4,
       true,
       5,
       1,
       1,
       {"itemlog 6 L\"DailyLottery Item:20401 Count:1\"", "custom 101025",
        "sysinfo 1 \"30006\" \"20401\"", "sysinfo 19 \"30016\" L\"Alice\" \"20401\""}},
  };
  const CVarList noArguments;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    data_ = {{"LotteryPropIDPlayerTemp", c.pending}, {"LotteryPropIDVeryGoodLevel", c.grade}};
    effects_.clear();
    const bool asked = c.pending != 0;
    const bool checked = asked && c.created;
    ON_CALL(kernel_, CreateItem(_, player_, _, 0))
        .WillByDefault(SetArgReferee<0>(c.created ? item_ : ObjectId{}));
    ON_CALL(kernel_, Exists(_)).WillByDefault(Invoke([&](const ObjectId& id) {
      return id == bag_ || (id == item_ && c.created);
    }));
    ON_CALL(container_, CanPlaceItem(_, bag_, item_, 0)).WillByDefault(Return(c.checkAnswer));
    ON_CALL(container_, PlaceItem(_, bag_, item_, 0, 0)).WillByDefault(Return(c.placeAnswer));
    EXPECT_CALL(kernel_, CreateItem(_, player_, c.pending, 0)).Times(asked ? 1 : 0);
    EXPECT_CALL(container_, CanPlaceItem(_, bag_, item_, 0)).Times(checked ? 1 : 0);
    EXPECT_CALL(container_, PlaceItem(_, bag_, item_, 0, 0))
        .Times(checked && c.checkAnswer != 0 ? 1 : 0);

    EXPECT_EQ(take_(&kernel_, player_, player_, noArguments), c.result);

    EXPECT_EQ(effects_, c.effects);
    EXPECT_EQ(data_["LotteryPropIDPlayerTemp"], c.result == 1 ? 0 : c.pending)
        << "the prize stays pending unless it was placed";
    ::testing::Mock::VerifyAndClearExpectations(&kernel_);
    ::testing::Mock::VerifyAndClearExpectations(&container_);
  }
}

}  // namespace
