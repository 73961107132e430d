// The daily lottery (DailyLotterySystemNew) in situations the reference host
// cannot produce: a bag that accepts the placement check and then refuses
// the placement, an item that cannot be created, containers without a
// player above them or in a parent cycle. The module is loaded from the
// built library and driven through a mock kernel and mock siblings; its
// registrations are recorded, so the test reaches every callback.
#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Utility/CodePage.h"
#include "Utility/Text.h"
#include "Utility/VarList.h"
#include "tests/support/LoadedLibrary.h"
#include "tests/support/MockKernel.h"
#include "tests/support/MockSiblings.h"

namespace {

using ::testing::_;
using ::testing::Invoke;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::SetArgReferee;
using ::testing::StrEq;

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

// The lottery module between a mock kernel and mock siblings. The kernel
// records the module's registrations, keeps the player's data values in a
// map, and records what reaches a client (custom messages, system texts,
// logs, destroyed objects) as lines.
class LotteryMockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resourcePath_ = std::string(ACTIVITY_SOURCE_DIR) + "/examples/resources/";
    ON_CALL(kernel_, GetResourcePath()).WillByDefault(Return(resourcePath_.c_str()));
    AnswerSiblings(kernel_, {{"SysInfoSystem", &sysInfo_},
                             {"ContainerBaseSystem", &container_},
                             {"LogSystem", &log_},
                             {"CapitalSystem", &capital_},
                             {"MsgBoxSystem", &msgBox_}});
    ON_CALL(kernel_, AddClassCallback(_, _, _, _))
        .WillByDefault(Invoke(
            [this](const char* className, const char* event, EventCallback callback, int priority) {
              Register(std::string(className) + " " + event, callback, priority);
              return true;
            }));
    ON_CALL(kernel_, AddCommandCallback(_, _, _, _))
        .WillByDefault(
            Invoke([this](const char* className, int event, EventCallback callback, int priority) {
              Register(std::string(className) + " " + IntToString(event), callback, priority);
              return true;
            }));
    ON_CALL(kernel_, AddCustomCallback(_, _, _))
        .WillByDefault(Invoke([this](int message, EventCallback callback, int priority) {
          Register("custom " + IntToString(message), callback, priority);
          return true;
        }));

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
    ON_CALL(kernel_, SendCustom(_, _, _))
        .WillByDefault(
            Invoke([this](const ObjectId& self, const ObjectId& target, const IVarList& message) {
              EXPECT_EQ(self, target);
              effects_.push_back("custom " + IntToString(static_cast<int>(target.ident)) + " " +
                                 ListText(message));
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
  }

  void Register(const std::string& name, EventCallback callback, int priority) {
    registrations_.push_back(name + " " + IntToString(priority));
    callbacks_.push_back(callback);
  }

  // The callback registered under name ("ToolBox OnAfterAdd", "custom
  // 150321"); null when there is none.
  EventCallback Callback(const std::string& name) const {
    for (std::size_t i = 0; i < registrations_.size(); ++i) {
      if (registrations_[i].rfind(name + " ", 0) == 0) return callbacks_[i];
    }
    return nullptr;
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
  std::vector<std::string> registrations_;  // "CLASS EVENT PRIORITY"
  std::vector<EventCallback> callbacks_;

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
TEST_F(LotteryMockTest, TakeKeepsThePrizePendingUnlessItIsPlaced) {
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
  // clang-format off
  const std::vector<Case> cases = {
      {"nothing pending", 0, 1, true, 1, 1, 0, {}},
      {"the bag's check refuses", 20301, 3, true, 0, 1, 0, refused},
      {"placement fails after the check said yes", 20301, 3, true, 1, 0, 0, refused},
      {"placement answers below 0 after the check said yes", 20301, 4, true, 1, -1, 0, refused},
      {"the item cannot be created", 20301, 3, false, 1, 1, 0, {"sysinfo 1 \"7047\""}},
      {"placed, grade 3", 20301, 3, true, 1, 1, 1,
       {"itemlog 6 L\"DailyLottery Item:20301 Count:1\"", "custom 1 101025",
        "sysinfo 1 \"30006\" \"20301\""}},
      {"placed, grade 4 is announced with the player's name", 20401, 4, true, 5, 1, 1,
       {"itemlog 6 L\"DailyLottery Item:20401 Count:1\"", "custom 1 101025",
        "sysinfo 1 \"30006\" \"20401\"", "sysinfo 19 \"30016\" L\"Alice\" \"20401\""}},
  };
  // clang-format on
  const EventCallback take = Callback("custom 150321");
  ASSERT_NE(take, nullptr);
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

    EXPECT_EQ(take(&kernel_, player_, player_, noArguments), c.result);

    EXPECT_EQ(effects_, c.effects);
    EXPECT_EQ(data_["LotteryPropIDPlayerTemp"], c.result == 1 ? 0 : c.pending)
        << "the prize stays pending unless it was placed";
    ::testing::Mock::VerifyAndClearExpectations(&kernel_);
    ::testing::Mock::VerifyAndClearExpectations(&container_);
  }
}

// AfterInit registers eleven callbacks in this order, each with the
// trailing number 3; a player's load and event 1009 share one handler, and
// so do a bag's additions and removals.
TEST_F(LotteryMockTest, AfterInitRegistersTheCallbacksInOrder) {
  const std::vector<std::string> expected = {
      "player OnLoad 3",
      "player 1009 3",
      "player OnCreateClass 3",
      "DailyLotteryNpc OnLoad 3",
      "DailyLotteryNpc OnCreateClass 3",
      "DailyLotteryNpc OnSelect 3",
      "custom 150319 3",
      "custom 150320 3",
      "custom 150321 3",
      "ToolBox OnAfterAdd 3",
      "ToolBox OnRemove 3",
  };
  EXPECT_EQ(registrations_, expected);
  ASSERT_EQ(callbacks_.size(), expected.size());
  EXPECT_EQ(callbacks_[0], callbacks_[1]);
  EXPECT_EQ(callbacks_[9], callbacks_[10]);
  for (EventCallback callback : callbacks_) EXPECT_NE(callback, nullptr);
}

// A bag change tells the nearest player above the container its ticket
// count (30001 and 30002 in the bundled resources). A container with no
// player above it, or whose parents run in a cycle, tells nobody, and the
// walk up ends.
TEST_F(LotteryMockTest, BagChangeTellsTheOwningPlayer) {
  const ObjectId box{20, 1};
  const ObjectId chest{21, 1};
  const ObjectId scene{22, 1};
  struct Case {
    const char* name;
    std::map<std::uint32_t, ObjectId> parents;  // by ident; the rest have none
    std::vector<std::string> effects;
  };
  const std::vector<Case> cases = {
      {"the player's own bag", {{bag_.ident, player_}}, {"custom 1 101026 3"}},
      {"a box inside a chest inside the player",
       {{box.ident, chest}, {chest.ident, player_}},
       {"custom 1 101026 3"}},
      {"a container in the scene", {{box.ident, scene}}, {}},
      {"a container without parent", {}, {}},
      {"a parent cycle", {{box.ident, chest}, {chest.ident, scene}, {scene.ident, chest}}, {}},
      {"a container that is its own parent", {{box.ident, box}}, {}},
  };
  ON_CALL(kernel_, GetObjectType(_)).WillByDefault(Invoke([this](const ObjectId& object) {
    return object == player_ ? 2 : 3;
  }));
  ON_CALL(container_, CountItems(_, bag_, 30001)).WillByDefault(Return(2));
  ON_CALL(container_, CountItems(_, bag_, 30002)).WillByDefault(Return(1));
  const EventCallback added = Callback("ToolBox OnAfterAdd");
  ASSERT_NE(added, nullptr);
  const CVarList noArguments;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    effects_.clear();
    int parentQueries = 0;
    ON_CALL(kernel_, GetParent(_, _))
        .WillByDefault(Invoke([&](ObjectId& parent, const ObjectId& object) {
          ++parentQueries;
          const auto found = c.parents.find(object.ident);
          parent = found != c.parents.end() ? found->second : ObjectId{};
        }));
    const ObjectId container = c.parents.count(bag_.ident) != 0 ? bag_ : box;
    EXPECT_EQ(added(&kernel_, container, container, noArguments), 1);
    EXPECT_EQ(effects_, c.effects);
    EXPECT_LE(parentQueries, 64) << "the walk up is bounded";
  }
}

}  // namespace
