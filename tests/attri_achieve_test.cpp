// Attribute-achievement prizes (AttriAchievePrizeSystem), run as a host runs
// them: each case is a small scenario for the reference host on a freshly
// loaded library, and the test compares the letters and the property values
// it prints. The property types that the reference host's players cannot
// report (float and other watched properties) run against a mock kernel, for
// this module and for DatePrizeSystem, which shares the letter code.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/LoadedLibrary.h"
#include "tests/support/MockKernel.h"
#include "tests/support/MockSiblings.h"
#include "tests/support/Scenario.h"

namespace {

using ::testing::_;
using ::testing::DoAll;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::SaveArg;
using ::testing::SetArgReferee;
using ::testing::StrEq;

// The FILE of the scenarios' error messages.
constexpr const char* kScenarioName = "attri_achieve_test";

// Runs the commands in a fresh host and answers the letters and the values
// it shows, in order.
std::vector<std::string> Effects(const std::vector<std::string>& commands) {
  return RunAndSelect(ScenarioText(commands), kScenarioName, {"letter ", "value "});
}

// The line of a prize letter as the host prints it.
std::string Letter(const std::string& player, const std::string& subject, const std::string& body,
                   const std::string& attachment) {
  return "letter L\"System\" L\"" + player + "\" L\"" + subject + "\" L\"" + body + "\" L\"" +
         attachment + "\" 1 L\"\"";
}

// The parameter string of an activity, for a player whose total of days
// online starts at -1 and is then set once: the condition part gives the
// watched name and the target, the prize part the attachment; only the first
// entry and the first condition count, a reward needs exactly two numbers,
// and a target that is not a number reads as 0 (beyond the int range, as
// the nearest limit).
TEST(AttriAchievePrizeSystemTest, ParameterStrings) {
  struct Case {
    const char* params;
    const char* value;  // what TotalOnlineDays is set to
    bool letter;
    const char* attachment;
  };
  const std::vector<Case> cases = {
      {"TotalOnlineDays,7|5001,2;6003,1", "7", true, "5001,2,,,;6003,1,,,;"},
      {"TotalOnlineDays,7|5001,2;6003,1", "6", false, ""},
      {"TotalOnlineDays,7|5001,2;6003,1", "8", false, ""},
      {"TotalOnlineDays,7", "7", true, ""},
      {"TotalOnlineDays,7|", "7", true, ""},
      {"TotalOnlineDays,7|5001", "7", true, ""},
      {"TotalOnlineDays,7|5001,2,3;6003,1", "7", true, "6003,1,,,;"},
      {"TotalOnlineDays,7|5001;5001,2", "7", true, "5001,2,,,;"},
      {"TotalOnlineDays,7|;;5001,,2;;", "7", true, "5001,2,,,;"},
      {"TotalOnlineDays,7|x,-3", "7", true, "0,-3,,,;"},
      {"TotalOnlineDays,7|5001,2|6003,1", "7", true, "5001,2,,,;"},
      {"TotalOnlineDays,7;TotalOnlineDays,9|5001,1", "9", false, ""},
      {"TotalOnlineDays,7|5001,1#TotalOnlineDays,9|6003,1", "9", false, ""},
      {"TotalOnlineDays,7|5001,1#TotalOnlineDays,9|6003,1", "7", true, "5001,1,,,;"},
      {"#;TotalOnlineDays, 7|5001,1", "7", true, "5001,1,,,;"},
      {"TotalOnlineDays,7x|5001,1", "7", true, "5001,1,,,;"},
      {"TotalOnlineDays,abc|5001,1", "0", true, "5001,1,,,;"},
      {"TotalOnlineDays|5001,1", "0", true, "5001,1,,,;"},
      {"TotalOnlineDays,99999999999|5001,1", "2147483647", true, "5001,1,,,;"},
      {"TotalOnlineDays,-99999999999|5001,1", "-2147483648", true, "5001,1,,,;"},
      {"totalonlinedays,7|5001,1", "7", false, ""},
      {"TotalOnlineDays ,7|5001,1", "7", false, ""},
      {"|5001,1", "0", false, ""},
      {"", "0", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.params) + " set to " + c.value);
    std::vector<std::string> expected;
    if (c.letter) expected.push_back(Letter("Alice", "Prize", "Well done", c.attachment));
    EXPECT_EQ(Effects({"start", std::string("activity param 6 \"") + c.params + "\" 1",
                       "activity letter 6 \"Prize#Well done\" 1", "activity state 6 1 1",
                       "player Alice TotalOnlineDays=-1", "login Alice",
                       std::string("set Alice TotalOnlineDays ") + c.value}),
              expected);
  }
}

// Ordinary activities: a letter each time a reported change leaves the
// watched value at the target, one letter per activity in ascending order
// of id, nothing while stopped, the letter texts as configured.
TEST(AttriAchievePrizeSystemTest, OrdinaryActivities) {
  struct Case {
    const char* name;
    std::vector<std::string> commands;
    std::vector<std::string> effects;
  };
  const std::string attach = "5001,1,,,;";
  const std::vector<Case> cases = {
      {"a letter at every change that leaves the value at the target",
       {"activity param 6 \"TotalOnlineDays,10|5001,1\" 5", "activity letter 6 \"Ten#Days\" 5",
        "activity state 6 1 5", "login Alice", "set Alice TotalOnlineDays 9",
        "set Alice TotalOnlineDays 10", "set Alice TotalOnlineDays 11",
        "set Alice TotalOnlineDays 10"},
       {Letter("Alice", "Ten", "Days", attach), Letter("Alice", "Ten", "Days", attach)}},
      {"two activities with one target, in ascending order of id",
       {"activity param 6 \"TotalOnlineDays,4|7001,1\" 12", "activity letter 6 \"Twelve#\" 12",
        "activity param 6 \"TotalOnlineDays,4|7002,1\" 3", "activity letter 6 \"Three#\" 3",
        "activity state 6 1 12", "activity state 6 1 3", "login Alice",
        "set Alice TotalOnlineDays 4"},
       {Letter("Alice", "Three", "", "7002,1,,,;"), Letter("Alice", "Twelve", "", "7001,1,,,;")}},
      {"ids compare as numbers: 9 before 10",
       {"activity param 6 \"TotalOnlineDays,4\" 10", "activity letter 6 \"Ten\" 10",
        "activity param 6 \"TotalOnlineDays,4\" 9", "activity letter 6 \"Nine\" 9",
        "activity state 6 1 10", "activity state 6 1 09", "login Alice",
        "set Alice TotalOnlineDays 4"},
       {Letter("Alice", "Nine", "", ""), Letter("Alice", "Ten", "", "")}},
      {"stopped, and a state for an activity not yet configured",
       {"activity state 6 1 5", "activity param 6 \"TotalOnlineDays,4|5001,1\" 5", "login Alice",
        "set Alice TotalOnlineDays 4", "activity state 6 1 5", "activity state 6 0 5",
        "set Alice TotalOnlineDays 3", "set Alice TotalOnlineDays 4"},
       {}},
      {"any state of 1 or more runs",
       {"activity param 6 \"TotalOnlineDays,4|5001,1\" 5", "activity state 6 2 5", "login Alice",
        "set Alice TotalOnlineDays 4"},
       {Letter("Alice", "", "", attach)}},
      {"a player that never loaded has no watch",
       {"activity param 6 \"TotalOnlineDays,4|5001,1\" 5", "activity state 6 1 5",
        "set Alice TotalOnlineDays 4"},
       {}},
      {"a new parameter string keeps the letter texts and the state, rebuilds the rewards",
       {"activity letter 6 \"Title#Text\" 5", "activity param 6 \"TotalOnlineDays,4|5001,1\" 5",
        "activity state 6 1 5", "activity param 6 \"TotalOnlineDays,6|6003,2\" 5", "login Alice",
        "set Alice TotalOnlineDays 4", "set Alice TotalOnlineDays 6"},
       {Letter("Alice", "Title", "Text", "6003,2,,,;")}},
      {"letter texts: subject and body, further pieces and empty pieces dropped",
       {"activity param 6 \"TotalOnlineDays,4\" 1", "activity letter 6 \"A#B#C\" 1",
        "activity param 6 \"TotalOnlineDays,4\" 2", "activity letter 6 \"#B\" 2",
        "activity param 6 \"TotalOnlineDays,4\" 3", "activity letter 6 \"A##B\" 3",
        "activity param 6 \"TotalOnlineDays,4\" 4", "activity letter 6 \"\" 4",
        "activity state 6 1 1", "activity state 6 1 2", "activity state 6 1 3",
        "activity state 6 1 4", "login Alice", "set Alice TotalOnlineDays 4"},
       {Letter("Alice", "A", "B", ""), Letter("Alice", "B", "", ""), Letter("Alice", "A", "B", ""),
        Letter("Alice", "", "", "")}},
      {"letter texts in the system code page reach the letter as wide text",
       {"activity param 6 \"TotalOnlineDays,4|5001,1\" 5",
        "activity letter 6 \"七天登录奖励#恭喜，奖励已发放\" 5", "activity state 6 1 5",
        "login Alice", "set Alice TotalOnlineDays 4"},
       {Letter("Alice", "七天登录奖励", "恭喜，奖励已发放", attach)}},
      {"each player gets the letter for their own value",
       {"activity param 6 \"TotalOnlineDays,4|5001,1\" 5", "activity state 6 1 5", "player Bob",
        "login Alice", "login Bob", "set Bob TotalOnlineDays 4", "set Alice TotalOnlineDays 3",
        "set Alice TotalOnlineDays 4"},
       {Letter("Bob", "", "", attach), Letter("Alice", "", "", attach)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> commands = {"start", "player Alice"};
    commands.insert(commands.end(), c.commands.begin(), c.commands.end());
    EXPECT_EQ(Effects(commands), c.effects);
  }
}

// The counting activity 6002: it counts the reported changes of the total
// of days online in "TotalOnlineActivityDays" while it runs and mails its
// letter when the count passes through the target; while it exists and is
// stopped, every change clears the count. It counts only when it watches
// the reported name.
TEST(AttriAchievePrizeSystemTest, CountingActivity) {
  struct Case {
    const char* name;
    const char* startCount;  // TotalOnlineActivityDays when the player is created
    std::vector<std::string> commands;
    std::vector<std::string> effects;
  };
  const std::string param = "activity param 6 \"TotalOnlineDays,3|5001,1\" 6002";
  const std::string letterText = "activity letter 6 \"Count\" 6002";
  const std::string run = "activity state 6 1 6002";
  const std::string stop = "activity state 6 0 6002";
  const std::string show = "show Alice TotalOnlineActivityDays";
  auto count = [](int value) {
    return "value Alice TotalOnlineActivityDays " + std::to_string(value);
  };
  auto change = [](int value) { return "set Alice TotalOnlineDays " + std::to_string(value); };
  const std::string letter = Letter("Alice", "Count", "", "5001,1,,,;");
  const std::vector<Case> cases = {
      {"to the target and past it",
       "0",
       {param, letterText, run, change(1), show, change(2), change(3), show, change(4), show},
       {count(1), letter, count(3), count(4)}},
      {"from a stored count",
       "2",
       {param, letterText, run, change(1), show},
       {letter, count(3)}},
      {"already past the target",
       "5",
       {param, letterText, run, change(1), change(2), show},
       {count(7)}},
      {"reset while stopped, counted again from 0",
       "0",
       {param, letterText, run, change(1), change(2), stop, change(3), show, run, change(4), show,
        change(5), change(6), show},
       {count(0), count(1), letter, count(3)}},
      {"the watched name must be the reported one; stopped, it still resets",
       "5",
       {"activity param 6 \"Level,3|5001,1\" 6002", run, change(1), change(2), change(3), show,
        stop, change(4), show},
       {count(5), count(0)}},
      {"configured by its letter only, it exists and resets",
       "5",
       {letterText, change(1), show},
       {count(0)}},
      {"a state before the configuration is not kept: stopped, the change resets",
       "5",
       {run, param, letterText, change(1), show},
       {count(0)}},
      {"the activity id is read as a number",
       "0",
       {"activity param 6 \"TotalOnlineDays,1|5001,1\" 06002", letterText,
        "activity state 6 1 +6002", change(7), show},
       {letter, count(1)}},
      {"another activity id compares the value itself and leaves the count alone",
       "5",
       {"activity param 6 \"TotalOnlineDays,3|5001,1\" 6003", "activity letter 6 \"Count\" 6003",
        "activity state 6 1 6003", change(1), change(2), change(3), show},
       {letter, count(5)}},
      {"without the counting activity the count is left alone",
       "5",
       {change(1), show},
       {count(5)}},
      {"the count wraps as a 32-bit int",
       "2147483647",
       {param, run, change(1), show},
       {count(-2147483647 - 1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> commands = {
        "start", std::string("player Alice TotalOnlineActivityDays=") + c.startCount,
        "login Alice"};
    commands.insert(commands.end(), c.commands.begin(), c.commands.end());
    EXPECT_EQ(Effects(commands), c.effects);
  }
}

// Init finds CriticalManagerSystem, then LetterSystem, and reports the first
// one missing (message and location through Echo, then through Trace); a
// module whose Init failed still takes configuration and changes, without
// effect and without harm.
TEST(AttriAchievePrizeSystemTest, MissingSiblings) {
  struct Case {
    const char* missing;
    std::vector<std::string> report;  // empty: no report of this module
    const char* initLine;
    bool letter;
  };
  auto report = [](const std::string& module, int line) {
    const std::string message = "\"Not exist " + module + " module!\"";
    const std::string location = "\"AttriAchievePrizeSystem (" + std::to_string(line) + ")\"";
    return std::vector<std::string>{"echo " + message, "echo " + location, "trace " + message,
                                    "trace " + location};
  };
  const std::vector<Case> cases = {
      {"CriticalManagerSystem", report("CriticalManagerSystem", 32),
       "module AttriAchievePrizeSystem init failed", false},
      {"LetterSystem", report("LetterSystem", 33), "module AttriAchievePrizeSystem init failed",
       false},
      {"LogSystem", {}, "module AttriAchievePrizeSystem init ok", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.missing);
    const std::vector<std::string> lines = RunAndSelect(
        ScenarioText({"trace on", std::string("start without ") + c.missing,
                      "activity param 6 \"TotalOnlineDays,1|5001,1\" 6002",
                      "activity letter 6 \"Count#\" 6002", "activity state 6 1 6002",
                      "player Alice", "login Alice", "set Alice TotalOnlineDays 1"}),
        kScenarioName, {""});
    if (c.report.empty()) {
      EXPECT_FALSE(ContainsBlock(lines, {"echo \"AttriAchievePrizeSystem (32)\""}));
      EXPECT_FALSE(ContainsBlock(lines, {"echo \"AttriAchievePrizeSystem (33)\""}));
    } else {
      EXPECT_TRUE(ContainsBlock(lines, c.report)) << ::testing::PrintToString(lines);
    }
    EXPECT_TRUE(ContainsBlock(lines, {c.initLine}));
    EXPECT_EQ(ContainsBlock(lines, {Letter("Alice", "Count", "", "5001,1,,,;")}), c.letter);
  }
}

// A letter module (AttriAchievePrizeSystem or DatePrizeSystem) loaded on a
// mock kernel and mock siblings: its property-change callback is caught,
// the kernel's date is 2011-11-11 and the player "Alice" has a property
// "Honor" of the given type and value.
struct LetterModuleOnMocks {
  LetterModuleOnMocks(const char* moduleName, const ObjectId& player, int type, int intValue,
                      float floatValue) {
    module = static_cast<IActivityRuleSystem*>(library.CreateModule(moduleName));
    AnswerSiblings(kernel,
                   {{"CriticalManagerSystem", &criticalManager}, {"LetterSystem", &letterSystem}});
    const std::string callbackName = std::string(moduleName) + "::C_CheckAttriAchieve";
    ON_CALL(criticalManager, AddCriticalCallback(_, _, StrEq(callbackName)))
        .WillByDefault(DoAll(SaveArg<1>(&check), Return(true)));
    ON_CALL(kernel, DecodeDate(_, _, _, _))
        .WillByDefault(DoAll(SetArgReferee<1>(2011), SetArgReferee<2>(11), SetArgReferee<3>(11)));
    ON_CALL(kernel, GetPropertyType(player, StrEq("Honor"))).WillByDefault(Return(type));
    ON_CALL(kernel, QueryInt(player, StrEq("Honor"))).WillByDefault(Return(intValue));
    ON_CALL(kernel, QueryFloat(player, StrEq("Honor"))).WillByDefault(Return(floatValue));
    ON_CALL(kernel, QueryWideStr(player, StrEq("Name"))).WillByDefault(Return(u"Alice"));
  }

  NiceMock<MockKernel> kernel;
  NiceMock<MockCriticalManagerSystem> criticalManager;
  NiceMock<MockLetterSystem> letterSystem;
  LoadedLibrary library;
  IActivityRuleSystem* module = nullptr;
  CriticalCallback check = nullptr;
};

// What the critical manager may report besides the ints of the reference
// host: AttriAchievePrizeSystem compares an int or a float property exactly
// with its target and ignores every other type; DatePrizeSystem counts days
// from int properties only. The clock stands at 2011-11-11, the third day of
// the date activity, so an int run of 2 makes 3 days there.
TEST(AttriAchievePrizeSystemTest, PropertyTypes) {
  struct Case {
    const char* module;
    const char* name;
    int type;
    int intValue;
    float floatValue;
    const char* target;
    bool letter;
  };
  const std::vector<Case> cases = {
      {"AttriAchievePrizeSystem", "int at the target", 2, 7, 0.0f, "7", true},
      {"AttriAchievePrizeSystem", "int beside the target", 2, 6, 7.0f, "7", false},
      {"AttriAchievePrizeSystem", "float 1.5 at 1.5", 3, 0, 1.5f, "1.5", true},
      {"AttriAchievePrizeSystem", "float 1.50001 is not 1.5", 3, 0, 1.50001f, "1.5", false},
      {"AttriAchievePrizeSystem", "float target read as a float", 3, 0, 1.50001f, "1.50001", true},
      {"AttriAchievePrizeSystem", "float 0.1 at 0.1", 3, 0, 0.1f, "0.1", true},
      {"AttriAchievePrizeSystem", "float at an int target", 3, 0, 7.0f, "7", true},
      {"AttriAchievePrizeSystem", "float at 0 with no target", 3, 0, 0.0f, "", true},
      {"AttriAchievePrizeSystem", "8-bit text", 4, 7, 7.0f, "7", false},
      {"AttriAchievePrizeSystem", "64-bit int", 8, 7, 7.0f, "7", false},
      {"AttriAchievePrizeSystem", "no such property", 0, 0, 0.0f, "0", false},
      {"DatePrizeSystem", "int run", 2, 2, 0.0f, "3", true},
      {"DatePrizeSystem", "float run", 3, 2, 2.0f, "3", false},
      {"DatePrizeSystem", "64-bit int run", 8, 2, 2.0f, "3", false},
      {"DatePrizeSystem", "no such property", 0, 2, 0.0f, "3", false},
  };
  const ObjectId player{1, 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.module) + ": " + c.name);
    LetterModuleOnMocks on(c.module, player, c.type, c.intValue, c.floatValue);
    ASSERT_NE(on.module, nullptr) << "cannot load " << ACTIVITY_MODULE_LIBRARY;
    EXPECT_CALL(on.letterSystem, SendLetter(&on.kernel, _, _, _, _, _, 1, _))
        .Times(c.letter ? 1 : 0);

    ASSERT_TRUE(on.module->Init(&on.kernel));
    ASSERT_TRUE(on.module->AfterInit(&on.kernel));
    ASSERT_NE(on.check, nullptr);
    on.module->SetActivityParam(&on.kernel, std::string("Honor,") + c.target + "|5001,1", "1");
    on.module->SetActivityDates(&on.kernel, "2011-11-09,2011-11-15", "1");
    on.module->SetActivityState(&on.kernel, 1, "1");
    EXPECT_EQ(on.check(&on.kernel, player, "Honor"), 1);
    EXPECT_EQ(on.check(&on.kernel, player, nullptr), 1);
    ::testing::Mock::VerifyAndClearExpectations(&on.letterSystem);
  }
}

// One stray GBK byte in a letter body used to empty the whole converted
// body, so the prize letter went out blank. The byte now becomes U+FFFD and
// the rest of the subject and body goes out; a letter without a bad byte is
// unchanged. Both letter modules share the letter code.
TEST(AttriAchievePrizeSystemTest, StrayByteInALetterBodyKeepsTheRestOfTheLetter) {
  struct Case {
    const char* module;
    const char* name;
    std::string letter;  // subject "#" body, in GBK
    WideString subject;
    WideString body;
  };
  // "中文" in GBK.
  const std::string gbk = "\xD6\xD0\xCE\xC4";
  const std::vector<Case> cases = {
      {"AttriAchievePrizeSystem", "one stray byte", "Prize#Dear " + gbk + "\x81" + " player",
       u"Prize", u"Dear \u4E2D\u6587\uFFFD player"},
      {"AttriAchievePrizeSystem", "a lead byte at the end", "Prize#Thanks\xD6", u"Prize",
       u"Thanks\uFFFD"},
      {"AttriAchievePrizeSystem", "several bad bytes", gbk + "\xFE#\x81\x7F\x81!", u"\u4E2D\u6587\uFFFD",
       u"\uFFFD\u007F\uFFFD!"},
      {"AttriAchievePrizeSystem", "clean", gbk + "#" + gbk, u"\u4E2D\u6587", u"\u4E2D\u6587"},
      {"DatePrizeSystem", "one stray byte", "Run#Day " + gbk + "\x81" + " done", u"Run",
       u"Day \u4E2D\u6587\uFFFD done"},
  };
  const ObjectId player{1, 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.module) + ": " + c.name);
    // An int run of 2: the value itself for AttriAchievePrizeSystem, 3 days
    // on the third day of the dates for DatePrizeSystem.
    LetterModuleOnMocks on(c.module, player, 2, 2, 0.0f);
    ASSERT_NE(on.module, nullptr) << "cannot load " << ACTIVITY_MODULE_LIBRARY;
    WideString subject;
    WideString body;
    EXPECT_CALL(on.letterSystem, SendLetter(&on.kernel, _, _, _, _, _, 1, _))
        .WillOnce([&](IKernel*, const WideChar*, const WideChar*, const WideChar* title,
                      const WideChar* content, const WideChar*, int, const WideChar*) {
          subject = title;
          body = content;
          return true;
        });

    ASSERT_TRUE(on.module->Init(&on.kernel));
    ASSERT_TRUE(on.module->AfterInit(&on.kernel));
    ASSERT_NE(on.check, nullptr);
    const std::string target = std::string(c.module) == "DatePrizeSystem" ? "3" : "2";
    on.module->SetActivityParam(&on.kernel, "Honor," + target + "|5001,1", "1");
    on.module->SetActivityLetter(&on.kernel, c.letter, "1");
    on.module->SetActivityDates(&on.kernel, "2011-11-09,2011-11-15", "1");
    on.module->SetActivityState(&on.kernel, 1, "1");
    EXPECT_EQ(on.check(&on.kernel, player, "Honor"), 1);
    EXPECT_EQ(subject, c.subject);
    EXPECT_EQ(body, c.body);
    ::testing::Mock::VerifyAndClearExpectations(&on.letterSystem);
  }
}

}  // namespace
