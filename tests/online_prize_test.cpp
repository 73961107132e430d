// Online time prizes (OnlinePrizeSystem), run as a host runs them: small
// scenarios through the reference host, whose expect lines carry the checks.
// The item paths of the claim that the reference host cannot produce (no
// bag, no item) and the exact value the online-time store hands to the
// kernel run against the loaded library with a mock kernel and mock siblings.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Utility/DateTime.h"
#include "Utility/VarList.h"
#include "tests/support/LoadedLibrary.h"
#include "tests/support/MockKernel.h"
#include "tests/support/MockSiblings.h"
#include "tests/support/Scenario.h"

namespace {

using ::testing::_;
using ::testing::DoAll;
using ::testing::Invoke;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::SaveArg;
using ::testing::SetArgReferee;
using ::testing::StrEq;

constexpr const char* kHeartBeatName = "OnlinePrizeSystem::H_CheckOnlineTime";
constexpr const char* kTwoPrizes = "ActiveTime,10|5001#ActiveTime,30|5002";
// The FILE of the scenarios' error messages.
constexpr const char* kScenarioName = "online_prize_test";

// ---- Through the reference host ----

// The host started at 8:00 with the two prizes 5001 after 10 minutes and
// 5002 after 30 minutes configured through the dispatcher.
std::string TwoPrizeScenario(const std::string& body, bool running = true) {
  std::string text = "start\nclock 2011-11-09 8:0:0\nactivity param 2 \"";
  text += kTwoPrizes;
  text += "\" 1\n";
  if (running) text += "activity state 2 1 1\n";
  return text + body;
}

struct ScenarioCase {
  const char* name;
  bool running;      // the activity state is set to 1
  const char* body;  // commands and expect lines after the configuration
};

void ExpectScenarioCasesHold(const std::vector<ScenarioCase>& cases) {
  for (const ScenarioCase& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectScenarioHolds(TwoPrizeScenario(c.body, c.running), kScenarioName);
  }
}

// The prize series read from the parameter string, seen in the countdown a
// player gets on entry: the next prize's item and the seconds to wait.
TEST(OnlinePrizeTest, ParameterStringBuildsPrizeSeries) {
  struct Case {
    const char* name;
    const char* previousParams;  // an earlier parameter string, or null
    const char* params;
    int giftCount;          // prizes the player has already received
    const char* countdown;  // "ITEM SECONDS" of 80011, or null for no prize left
  };
  const std::vector<Case> cases = {
      {"one entry", nullptr, "ActiveTime,1|100", 0, "100 60"},
      {"other keys ignored", nullptr, "Level,5;ActiveTime,2|7", 0, "7 120"},
      {"key in any letter case", nullptr, "activetime,2|7", 0, "7 120"},
      {"first ActiveTime pair wins", nullptr, "ActiveTime,2;ActiveTime,9|7", 0, "7 120"},
      {"pieces after the item ignored", nullptr, "ActiveTime,10|200;300", 0, "200 600"},
      {"no prize part: no prize", nullptr, "ActiveTime,10", 0, nullptr},
      {"item 0 written out: no prize", nullptr, "ActiveTime,10|0", 0, nullptr},
      {"an item that reads as 0: no prize", nullptr, "ActiveTime,10|abc", 0, nullptr},
      {"item 1 is a prize", nullptr, "ActiveTime,10|1", 0, "1 600"},
      {"doubled separator drops the empty entry", nullptr, "ActiveTime,1|1##ActiveTime,2|2", 1,
       "2 120"},
      {"outer separators drop empty entries", nullptr, "#ActiveTime,1|5#", 0, "5 60"},
      {"only one prize between outer separators", nullptr, "#ActiveTime,1|5#", 1, nullptr},
      {"entry without ActiveTime keeps the threshold before", nullptr, "ActiveTime,5|1#Other,3|2",
       1, "2 300"},
      {"first entry without ActiveTime is due at once", nullptr, "Other,3|9", 0, "9 0"},
      {"empty string: no prize", nullptr, "", 0, nullptr},
      {"minutes times 60 wraps at 32 bits", nullptr, "ActiveTime,71582789|1", 0, "1 44"},
      {"negative minutes are due at once", nullptr, "ActiveTime,-1|5", 0, "5 0"},
      {"unreadable minutes read as 0", nullptr, "ActiveTime,abc|5", 0, "5 0"},
      {"digits before other text", nullptr, "ActiveTime,3min|5", 0, "5 180"},
      {"a later string replaces the whole series", "ActiveTime,1|1#ActiveTime,2|2",
       "ActiveTime,7|9", 1, nullptr},
      {"gift count past the end", nullptr, "ActiveTime,1|100", 1, nullptr},
      {"negative gift count", nullptr, "ActiveTime,1|100", -1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = "start\nclock 2011-11-09 8:0:0\n";
    if (c.previousParams != nullptr) {
      text += "activity param 2 \"" + std::string(c.previousParams) + "\" 1\n";
    }
    text += "activity param 2 \"" + std::string(c.params) + "\" 1\n";
    text += "activity state 2 1 1\n";
    text += "player Alice GetGiftCount=" + std::to_string(c.giftCount) + "\n";
    text += "login Alice\n";
    if (c.countdown == nullptr) {
      text += "expect-not heartbeat+ Alice *\nexpect-not custom Alice 8001*\n";
    } else {
      const std::string countdown = c.countdown;
      text += "expect heartbeat+ Alice \"OnlinePrizeSystem::H_CheckOnlineTime\" 2000\n";
      text += "expect custom Alice 80011 " + countdown + "\n";
      const bool due = countdown.substr(countdown.find(' ')) == " 0";
      text += due ? "expect custom Alice 80010 " + std::to_string(c.giftCount) + "\n"
                  : std::string("expect-not custom Alice 80010 *\n");
    }
    ExpectScenarioHolds(text, kScenarioName);
  }
}

// Entering the game (event "OnEntry" or numbered event 1005): the heartbeat
// while a prize is left, and the countdown while the activity runs.
TEST(OnlinePrizeTest, EntryStartsHeartbeatAndCountdown) {
  ExpectScenarioCasesHold({
      {"countdown to the first prize", true,
       "player Alice\nlogin Alice\n"
       "expect heartbeat+ Alice \"OnlinePrizeSystem::H_CheckOnlineTime\" 2000\n"
       "expect custom Alice 80011 5001 600\nexpect-not custom Alice 80010 *\n"},
      {"stored online time counts", true,
       "player Alice ClientOnlineTime=420\nlogin Alice\nexpect custom Alice 80011 5001 180\n"},
      {"due on entry", true,
       "player Alice ClientOnlineTime=700\nlogin Alice\n"
       "expect custom Alice 80011 5001 0\nexpect custom Alice 80010 0\n"},
      {"countdown to the prize after the received ones", true,
       "player Alice GetGiftCount=1 ClientOnlineTime=1000\nlogin Alice\n"
       "expect custom Alice 80011 5002 800\n"},
      {"login ahead of the clock counts as no time", true,
       "player Alice ClientOnlineTime=100 LoginTime=now+1h\ncommand Alice 1005\n"
       "expect heartbeat+ Alice \"OnlinePrizeSystem::H_CheckOnlineTime\" 2000\n"
       "expect custom Alice 80011 5001 500\n"},
      {"negative stored online time is not clamped", true,
       "player Alice ClientOnlineTime=-100 LoginTime=now-10m\ncommand Alice 1005\n"
       "expect custom Alice 80011 5001 100\n"},
      {"a second entry adds no second heartbeat", true,
       "player Alice\nlogin Alice\nadvance 1m\ncommand Alice 1005\n"
       "expect-not heartbeat+ Alice *\nexpect custom Alice 80011 5001 540\n"},
      {"activity off: heartbeat without countdown", false,
       "player Alice ClientOnlineTime=700\nlogin Alice\n"
       "expect heartbeat+ Alice \"OnlinePrizeSystem::H_CheckOnlineTime\" 2000\n"
       "expect-not custom Alice 8001*\n"},
      {"every prize received", true,
       "player Alice GetGiftCount=2\nlogin Alice\n"
       "expect-not heartbeat+ Alice *\nexpect-not custom Alice 8001*\n"},
  });
}

// The heartbeat: the due message on every beat until the prize is claimed,
// whether or not the activity runs; it removes itself once no prize is left.
TEST(OnlinePrizeTest, HeartbeatAnnouncesDuePrize) {
  ExpectScenarioCasesHold({
      {"due after ten minutes online", true,
       "player Alice\nlogin Alice\nadvance 598s\nexpect-not custom Alice 80010 *\n"
       "advance 2s\nexpect custom Alice 80010 0\n"
       "advance 2s\nexpect custom Alice 80010 0\n"},
      {"announced while the activity is off", false,
       "player Alice\nlogin Alice\nadvance 10m\nexpect custom Alice 80010 0\n"},
      {"ends once every prize is received", true,
       "player Alice\nlogin Alice\nset Alice GetGiftCount 2\nadvance 2s\n"
       "expect heartbeat- Alice \"OnlinePrizeSystem::H_CheckOnlineTime\"\n"
       "expect-not custom Alice 8001*\n"},
      {"ends when the series is shortened", true,
       "player Alice GetGiftCount=1\nlogin Alice\n"
       "activity param 2 \"ActiveTime,10|5001\" 1\nadvance 2s\n"
       "expect heartbeat- Alice \"OnlinePrizeSystem::H_CheckOnlineTime\"\n"},
      {"online time wraps at 32 bits", true,
       "player Alice ClientOnlineTime=2147483647\nlogin Alice\nexpect custom Alice 80010 0\n"
       "advance 2s\nexpect-not custom Alice 80010 *\n"},
  });
}

// An empty parameter string read as one prize of item 0, due at once: the
// player was told of it on entry and then every 2 seconds for ever, since
// no item 0 can be given. An entry without a prize item is no prize: never
// announced, refused quietly, and the end of the series for a player who
// reaches it.
TEST(OnlinePrizeTest, EmptyParameterStringAnnouncesNoPhantomPrize) {
  struct Case {
    const char* name;
    const char* params;
    const char* body;  // commands and expect lines after the configuration
  };
  const std::vector<Case> cases = {
      {"empty string over a minute online", "",
       "player Alice\nlogin Alice\nexpect-not heartbeat+ Alice *\nexpect-not custom Alice *\n"
       "advance 1m\nexpect-not custom Alice *\n"
       "client Alice 84210\nexpect-not custom Alice *\nexpect-not bag+ Alice *\n"
       "expect-not sysinfo Alice *\n"
       "show Alice GetGiftCount\nexpect value Alice GetGiftCount 0\n"},
      {"threshold 0 without a prize part, gathering", "ActiveTime,0",
       "player Alice ClientOnlineTime=600\nlogin Alice\nexpect-not custom Alice *\n"
       "gathering Alice on\nclient Alice 84210\nexpect-not msgbox Alice *\n"
       "expect-not custom Alice *\n"},
      {"a running heartbeat ends when the string is emptied", "ActiveTime,10|5001",
       "player Alice\nlogin Alice\nexpect custom Alice 80011 5001 600\n"
       "activity param 2 \"\" 1\nadvance 1m\n"
       "expect heartbeat- Alice \"OnlinePrizeSystem::H_CheckOnlineTime\"\n"
       "expect-not custom Alice *\n"},
      {"reached after a prize: the series ends there", "ActiveTime,0|5001#ActiveTime,0#ActiveTime,0|5003",
       "player Alice\nlogin Alice\nexpect custom Alice 80011 5001 0\nexpect custom Alice 80010 0\n"
       "client Alice 84210\nexpect bag+ Alice 5001\nexpect custom Alice 80012\n"
       "expect-not custom Alice 80011 *\nexpect-not custom Alice 80010 *\n"
       "advance 2s\nexpect heartbeat- Alice \"OnlinePrizeSystem::H_CheckOnlineTime\"\n"
       "expect-not custom Alice *\n"
       "client Alice 84210\nexpect-not custom Alice *\nexpect-not bag+ Alice *\n"
       "show Alice GetGiftCount\nexpect value Alice GetGiftCount 1\n"},
      {"a neighbour with an item is announced at once", "ActiveTime,0|1",
       "player Alice\nlogin Alice\nexpect custom Alice 80011 1 0\nexpect custom Alice 80010 0\n"
       "advance 2s\nexpect custom Alice 80010 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = std::string("start\nclock 2011-11-09 8:0:0\nactivity param 2 \"") +
                             c.params + "\" 1\nactivity state 2 1 1\n" + c.body;
    ExpectScenarioHolds(text, kScenarioName);
  }
}

// Claims (client message 84210). Every claim that gives nothing leaves the
// count and the online time as they were.
TEST(OnlinePrizeTest, ClaimGivesDuePrizeIntoBag) {
  ExpectScenarioCasesHold({
      {"not due: countdown only", true,
       "player Alice\nlogin Alice\nadvance 5m\nclient Alice 84210\n"
       "expect custom Alice 80011 5001 300\nexpect-not custom Alice 80010 *\n"
       "expect-not bag+ Alice *\nexpect-not sysinfo Alice *\n"
       "show Alice GetGiftCount\nexpect value Alice GetGiftCount 0\n"},
      {"due: the item, the texts and the next countdown", true,
       "player Alice ClientOnlineTime=120\nlogin Alice\nadvance 8m\nclient Alice 84210\n"
       "expect bag+ Alice 5001\nexpect sysinfo Alice 1 \"1100\" \"5001\"\n"
       "expect itemlog Alice 5001 6 L\"FreshmanGift Item:5001 Count:1\"\n"
       "expect custom Alice 80012\nexpect custom Alice 80011 5002 1200\n"
       "expect-not custom Alice 80010 *\n"
       "show Alice GetGiftCount\nexpect value Alice GetGiftCount 1\n"
       "show Alice ClientOnlineTime\nexpect value Alice ClientOnlineTime 120\n"},
      {"a state above 1 counts as running", false,
       "activity state 2 2 1\nplayer Alice ClientOnlineTime=600\nlogin Alice\n"
       "client Alice 84210\nexpect bag+ Alice 5001\n"},
      {"gathering: message box, nothing given", true,
       "player Alice ClientOnlineTime=600\nlogin Alice\ngathering Alice on\n"
       "client Alice 84210\nexpect msgbox Alice 0 \"7047\"\nexpect-not bag+ Alice *\n"
       "expect-not custom Alice 80012\nexpect custom Alice 80011 5001 0\n"
       "expect custom Alice 80010 0\n"
       "show Alice GetGiftCount\nexpect value Alice GetGiftCount 0\n"
       "show Alice ClientOnlineTime\nexpect value Alice ClientOnlineTime 600\n"},
      {"full bag: nothing given", true,
       "player Alice ClientOnlineTime=600\nlogin Alice\nbag Alice 0\nclient Alice 84210\n"
       "expect-not bag+ Alice *\nexpect-not sysinfo Alice *\nexpect-not itemlog Alice *\n"
       "expect-not custom Alice 80012\nexpect custom Alice 80011 5001 0\n"
       "expect custom Alice 80010 0\n"
       "show Alice GetGiftCount\nexpect value Alice GetGiftCount 0\n"
       "show Alice ClientOnlineTime\nexpect value Alice ClientOnlineTime 600\n"
       "bag Alice 20\nclient Alice 84210\nexpect bag+ Alice 5001\n"},
      {"the last prize: no countdown after it", true,
       "player Alice GetGiftCount=1 ClientOnlineTime=1800\nlogin Alice\nclient Alice 84210\n"
       "expect bag+ Alice 5002\nexpect custom Alice 80012\n"
       "expect-not custom Alice 80011 *\nexpect-not custom Alice 80010 *\n"
       "show Alice GetGiftCount\nexpect value Alice GetGiftCount 2\n"},
      {"every prize received: no answer", true,
       "player Alice GetGiftCount=2 ClientOnlineTime=5000\nlogin Alice\nclient Alice 84210\n"
       "expect-not custom Alice 8001*\nexpect-not bag+ Alice *\n"
       "show Alice GetGiftCount\nexpect value Alice GetGiftCount 2\n"},
      {"negative gift count: no answer", true,
       "player Alice GetGiftCount=-1 ClientOnlineTime=5000\nlogin Alice\nclient Alice 84210\n"
       "expect-not custom Alice 8001*\nexpect-not bag+ Alice *\n"
       "show Alice GetGiftCount\nexpect value Alice GetGiftCount -1\n"},
      {"activity off: ignored", false,
       "player Alice ClientOnlineTime=600\nlogin Alice\nclient Alice 84210\n"
       "expect-not custom Alice 8001*\nexpect-not bag+ Alice *\n"
       "show Alice GetGiftCount\nexpect value Alice GetGiftCount 0\n"},
  });
}

// A claim once set ClientOnlineTime to the time since login, which counted
// the current session twice: the second prize fell due at minute 20 instead
// of minute 30 of online time.
TEST(OnlinePrizeTest, ClaimDoesNotCountTheSessionTwice) {
  ExpectScenarioHolds(TwoPrizeScenario(
      "player Alice\nlogin Alice\nadvance 10m\nclient Alice 84210\nexpect bag+ Alice 5001\n"
      "expect custom Alice 80011 5002 1200\n"
      "show Alice ClientOnlineTime\nexpect value Alice ClientOnlineTime 0\n"
      "advance 1198s\nexpect-not custom Alice 80010 1\n"
      "advance 2s\nexpect custom Alice 80010 1\n"
      "client Alice 84210\nexpect bag+ Alice 5002\n"),
                      kScenarioName);
}

// A missing sibling makes Init report the first one missing and fail.
TEST(OnlinePrizeTest, InitReportsFirstMissingSibling) {
  struct Case {
    const char* sibling;
    int line;
  };
  const std::vector<Case> cases = {
      {"GatherSystem", 39}, {"ContainerBaseSystem", 40}, {"SysInfoSystem", 41},
      {"MsgBoxSystem", 42}, {"LogSystem", 43},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sibling);
    const std::string sibling = c.sibling;
    const std::string missing = "\"Not exist " + sibling + " module!\"";
    const std::string location = "\"OnlinePrizeSystem (" + std::to_string(c.line) + ")\"";
    ExpectScenarioHolds("trace on\nstart without " + sibling + "\n" +
                        "expect module OnlinePrizeSystem init failed\n" + "expect echo " + missing +
                        "\nexpect echo " + location + "\n" + "expect trace " + missing +
                        "\nexpect trace " + location + "\n",
                        kScenarioName);
  }
}

// ---- Against a mock kernel ----

// The module between a mock kernel and mock siblings: the kernel keeps the
// player's int properties in a map and records every client message.
class OnlinePrizeMockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ON_CALL(kernel_, DecodeDate(_, _, _, _))
        .WillByDefault(DoAll(SetArgReferee<1>(2011), SetArgReferee<2>(11), SetArgReferee<3>(9)));
    ON_CALL(kernel_, DecodeTime(_, _, _, _))
        .WillByDefault(DoAll(SetArgReferee<1>(8), SetArgReferee<2>(0), SetArgReferee<3>(0)));
    now_ = static_cast<int>(CurrentTimeSeconds(&kernel_, false));

    AnswerSiblings(kernel_, {{"GatherSystem", &gather_},
                             {"ContainerBaseSystem", &container_},
                             {"SysInfoSystem", &sysInfo_},
                             {"MsgBoxSystem", &msgBox_},
                             {"LogSystem", &log_}});
    ON_CALL(kernel_, AddCustomCallback(84210, _, _))
        .WillByDefault(DoAll(SaveArg<1>(&claim_), Return(true)));
    ON_CALL(kernel_, AddCommandCallback(StrEq("player"), 1008, _, _))
        .WillByDefault(DoAll(SaveArg<2>(&store_), Return(true)));
    ON_CALL(kernel_, DeclareHeartBeat(StrEq(kHeartBeatName), _))
        .WillByDefault(DoAll(SaveArg<1>(&heartBeat_), Return(true)));

    ON_CALL(kernel_, QueryInt(player_, _))
        .WillByDefault(
            Invoke([this](const ObjectId&, const char* name) { return properties_[name]; }));
    ON_CALL(kernel_, SetInt(player_, _, _))
        .WillByDefault(Invoke([this](const ObjectId&, const char* name, int value) {
          properties_[name] = value;
          return true;
        }));
    ON_CALL(kernel_, SendCustom(player_, player_, _))
        .WillByDefault(Invoke([this](const ObjectId&, const ObjectId&, const IVarList& message) {
          std::vector<int> values;
          for (std::size_t i = 0; i < message.GetCount(); ++i) values.push_back(message.GetInt(i));
          messages_.push_back(values);
          return true;
        }));

    module_ = static_cast<IActivityRuleSystem*>(library_.CreateModule("OnlinePrizeSystem"));
    ASSERT_NE(module_, nullptr) << "cannot load " << ACTIVITY_MODULE_LIBRARY;
    ASSERT_TRUE(module_->Init(&kernel_));
    ASSERT_TRUE(module_->AfterInit(&kernel_));
    ASSERT_NE(claim_, nullptr);
    ASSERT_NE(store_, nullptr);
    ASSERT_NE(heartBeat_, nullptr);
  }

  void Claim() { claim_(&kernel_, player_, player_, noArguments_); }

  NiceMock<MockKernel> kernel_;
  NiceMock<MockGatherSystem> gather_;
  NiceMock<MockContainerBaseSystem> container_;
  NiceMock<MockSysInfoSystem> sysInfo_;
  NiceMock<MockMsgBoxSystem> msgBox_;
  NiceMock<MockLogSystem> log_;
  // Declared after the mocks: unloading shuts the module down first.
  LoadedLibrary library_;
  IActivityRuleSystem* module_ = nullptr;

  EventCallback claim_ = nullptr;
  EventCallback store_ = nullptr;
  HeartBeatFunction heartBeat_ = nullptr;

  const ObjectId player_{1, 1};
  const ObjectId bag_{2, 1};
  const ObjectId item_{3, 1};
  const CVarList noArguments_;
  int now_ = 0;
  std::map<std::string, int> properties_;
  std::vector<std::vector<int>> messages_;
};

// A claim of a due prize for each outcome of finding the bag, creating the
// item and placing it: only a placed item is given; otherwise a created item
// is destroyed again, the count and the online time stay, and the same prize
// is announced as due again.
TEST_F(OnlinePrizeMockTest, ClaimGivesOnlyAPlacedItem) {
  struct Case {
    const char* name;
    bool bagExists;
    bool itemCreated;
    int placeAnswer;
    bool given;
    std::vector<std::vector<int>> messages;
  };
  const std::vector<Case> cases = {
      {"placed", true, true, 1, true, {{80012}, {80011, 5002, 1200}}},
      {"no bag", false, false, 0, false, {{80011, 5001, 0}, {80010, 0}}},
      {"item not created", true, false, 0, false, {{80011, 5001, 0}, {80010, 0}}},
      {"bag full", true, true, 0, false, {{80011, 5001, 0}, {80010, 0}}},
      {"placement refused", true, true, -1, false, {{80011, 5001, 0}, {80010, 0}}},
  };
  module_->SetActivityParam(&kernel_, kTwoPrizes, "1");
  module_->SetActivityState(&kernel_, 1, "1");

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    properties_ = {{"LoginTime", now_ - 600}, {"ClientOnlineTime", 0}, {"GetGiftCount", 0}};
    messages_.clear();
    const bool placing = c.bagExists && c.itemCreated;
    ON_CALL(kernel_, Exists(_)).WillByDefault(Invoke([&](const ObjectId& id) {
      return (id == bag_ && c.bagExists) || (id == item_ && c.itemCreated);
    }));
    EXPECT_CALL(kernel_, GetChildByName(_, player_, _))
        .WillOnce(Invoke([&](ObjectId& child, const ObjectId&, const WideChar* name) {
          EXPECT_EQ(WideString(name), u"ToolBox");
          child = c.bagExists ? bag_ : ObjectId{};
        }));
    if (c.bagExists) {
      EXPECT_CALL(kernel_, CreateItem(_, player_, 5001, 0))
          .WillOnce(SetArgReferee<0>(c.itemCreated ? item_ : ObjectId{}));
    } else {
      EXPECT_CALL(kernel_, CreateItem(_, _, _, _)).Times(0);
    }
    if (placing) {
      EXPECT_CALL(container_, PlaceItem(_, bag_, item_, 0, 0)).WillOnce(Return(c.placeAnswer));
    } else {
      EXPECT_CALL(container_, PlaceItem(_, _, _, _, _)).Times(0);
    }
    EXPECT_CALL(kernel_, DestroyObject(_)).Times(0);
    EXPECT_CALL(kernel_, DestroyObject(item_)).Times(placing && !c.given ? 1 : 0);
    std::vector<std::string> sysInfoArguments;
    WideString logText;
    if (c.given) {
      EXPECT_CALL(sysInfo_, ShowSysInfo(_, player_, 1, StrEq("1100"), _))
          .WillOnce(Invoke([&](IKernel*, const ObjectId&, int, const char*, const IVarList& args) {
            for (std::size_t i = 0; i < args.GetCount(); ++i) {
              sysInfoArguments.push_back(args.GetString(i));
            }
            return true;
          }));
      EXPECT_CALL(log_, WriteItemLog(_, item_, player_, 6, _))
          .WillOnce(
              Invoke([&](IKernel*, const ObjectId&, const ObjectId&, int, const WideChar* text) {
                logText = text;
                return true;
              }));
    } else {
      EXPECT_CALL(sysInfo_, ShowSysInfo(_, _, _, _, _)).Times(0);
      EXPECT_CALL(log_, WriteItemLog(_, _, _, _, _)).Times(0);
    }
    EXPECT_CALL(msgBox_, ShowMsgBox(_, _, _, _, _, _)).Times(0);
    EXPECT_CALL(kernel_, SetInt(_, _, _)).Times(::testing::AnyNumber());
    EXPECT_CALL(kernel_, SetInt(_, StrEq("ClientOnlineTime"), _)).Times(0);
    EXPECT_CALL(kernel_, SetInt64(_, _, _)).Times(0);

    Claim();

    EXPECT_EQ(messages_, c.messages);
    EXPECT_EQ(properties_["GetGiftCount"], c.given ? 1 : 0);
    EXPECT_EQ(properties_["ClientOnlineTime"], 0);
    if (c.given) {
      EXPECT_EQ(sysInfoArguments, std::vector<std::string>{"5001"});
      EXPECT_EQ(logText, u"FreshmanGift Item:5001 Count:1");
    }
    ::testing::Mock::VerifyAndClearExpectations(&kernel_);
    ::testing::Mock::VerifyAndClearExpectations(&container_);
    ::testing::Mock::VerifyAndClearExpectations(&sysInfo_);
    ::testing::Mock::VerifyAndClearExpectations(&log_);
    ::testing::Mock::VerifyAndClearExpectations(&msgBox_);
  }
}

// Numbered event 1008 hands now - LoginTime to SetInt64 for ClientOnlineTime,
// whether or not the activity runs. A LoginTime that is no moment of this
// login (never set, before 1970, or ahead of the clock) used to be handed on
// as it came out (1,320,826,204 s for a LoginTime of 0); it now stores
// nothing.
TEST_F(OnlinePrizeMockTest, OnlineTimeStoreHandsTimeSinceLogin) {
  struct Case {
    const char* name;
    std::int64_t loginTime;
    bool stores;
    std::int64_t stored;
  };
  const std::vector<Case> cases = {
      {"ten minutes online", std::int64_t{now_} - 600, true, 600},
      {"logged in this second", std::int64_t{now_}, true, 0},
      {"login ahead of the clock", std::int64_t{now_} + 3600, false, 0},
      {"never set", 0, false, 0},
      {"before 1970", std::int64_t{now_} - (std::int64_t{1} << 31) - 5, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GE(c.loginTime, INT_MIN);
    ASSERT_LE(c.loginTime, INT_MAX);
    properties_ = {{"LoginTime", static_cast<int>(c.loginTime)}, {"ClientOnlineTime", 50}};
    if (c.stores) {
      EXPECT_CALL(kernel_, SetInt64(player_, StrEq("ClientOnlineTime"), c.stored))
          .WillOnce(Return(true));
    } else {
      EXPECT_CALL(kernel_, SetInt64(_, _, _)).Times(0);
    }
    EXPECT_CALL(kernel_, SetInt(_, _, _)).Times(0);
    EXPECT_EQ(store_(&kernel_, player_, player_, noArguments_), 1);
    EXPECT_TRUE(messages_.empty());
    ::testing::Mock::VerifyAndClearExpectations(&kernel_);
  }
}

}  // namespace
