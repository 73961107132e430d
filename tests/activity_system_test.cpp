// The dispatcher "ActivitySystem", taken from the loaded library's creator
// list: each activity operation reaches the rule module of its type, found by
// name through the kernel on every call, with its arguments unchanged.
#include <dlfcn.h>

#include <climits>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Utility/VarList.h"
#include "tests/support/LoadedLibrary.h"
#include "tests/support/MockKernel.h"

namespace {

using ::testing::_;
using ::testing::DoAll;
using ::testing::NiceMock;
using ::testing::NotNull;
using ::testing::Return;
using ::testing::SaveArg;
using ::testing::StrEq;
using ::testing::StrictMock;

// The rule module of each activity type; entry 0 is unused.
const char* const kModuleByType[] = {
    nullptr,           "FreshmanCardSystem", "OnlinePrizeSystem",       "DailyLotterySystemNew",
    "AreaBossSystem",  "MultiPrizeSystem",   "AttriAchievePrizeSystem", "BFActivitySystem",
    "DatePrizeSystem",
};

// The five dispatcher operations. kState carries an int state; the other four carry a string
// value.
enum class Operation { kState, kExtra, kParam, kLetter, kDates };

// Names used only in the SCOPED_TRACE messages.
const char* OperationName(Operation operation) {
  switch (operation) {
    case Operation::kState: return "SetActivityState";
    case Operation::kExtra: return "SetActivityExtra";
    case Operation::kParam: return "SetActivityParam";
    case Operation::kLetter: return "SetActivityLetter";
    case Operation::kDates: return "SetActivityDates";
  }
  // Reached only for a value outside the five enumerators.
  return "";
}

// Every test loops over the operations in this order.
constexpr Operation kOperations[] = {Operation::kState, Operation::kExtra, Operation::kParam,
                                     Operation::kLetter, Operation::kDates};

// One call that reached a rule module.
struct ForwardedCall {
  Operation operation;
  // The kernel the module received, checked to be the very kernel given to the dispatcher.
  IKernel* kernel;
  int state;          // SetActivityState only
  std::string value;  // the others
  std::string activityId;
};

// A rule module that records every activity operation it receives.
class RecordingRuleModule final : public IActivityRuleSystem {
 public:
  // Each override appends one ForwardedCall and ignores the dispatcher's type argument, which
  // never reaches the module.
  int SetActivityState(IKernel* kernel, int state, const std::string& activityId) override {
    calls.push_back({Operation::kState, kernel, state, "", activityId});
    return 0;  // the dispatcher answers 1 whatever the module says
  }
  int SetActivityExtra(IKernel* kernel, const std::string& value,
                       const std::string& activityId) override {
    calls.push_back({Operation::kExtra, kernel, 0, value, activityId});
    return 0;
  }
  int SetActivityParam(IKernel* kernel, const std::string& value,
                       const std::string& activityId) override {
    calls.push_back({Operation::kParam, kernel, 0, value, activityId});
    return 0;
  }
  int SetActivityLetter(IKernel* kernel, const std::string& value,
                        const std::string& activityId) override {
    calls.push_back({Operation::kLetter, kernel, 0, value, activityId});
    return 0;
  }
  int SetActivityDates(IKernel* kernel, const std::string& value,
                       const std::string& activityId) override {
    calls.push_back({Operation::kDates, kernel, 0, value, activityId});
    return 0;
  }

  // One entry per forwarded call, in order. The forwarding test requires exactly one entry after
  // each dispatcher call.
  std::vector<ForwardedCall> calls;
};

// The dispatcher of a freshly loaded library, before Init; the host knows
// its interface from its name.
IActivitySystem* CreateDispatcher(const LoadedLibrary& library) {
  // Null when the library has no such creator; callers then print dlerror().
  return static_cast<IActivitySystem*>(library.CreateModule("ActivitySystem"));
}

// Calls operation on the dispatcher: SetActivityState with state, the
// others with value.
int Call(IActivitySystem* dispatcher, IKernel* kernel, Operation operation, int type, int state,
         const std::string& value, const std::string& activityId) {
  // The dispatcher takes the type as an extra argument ahead of the module's arguments; the
  // remaining arguments are passed through as given.
  switch (operation) {
    case Operation::kState: return dispatcher->SetActivityState(kernel, type, state, activityId);
    case Operation::kExtra: return dispatcher->SetActivityExtra(kernel, type, value, activityId);
    case Operation::kParam: return dispatcher->SetActivityParam(kernel, type, value, activityId);
    case Operation::kLetter: return dispatcher->SetActivityLetter(kernel, type, value, activityId);
    case Operation::kDates: return dispatcher->SetActivityDates(kernel, type, value, activityId);
  }
  return -1;
}

TEST(ActivitySystemTest, ForwardsEachOperationToTheModuleOfItsType) {
  struct Argument {
    int state;
    const char* value;
    const char* activityId;
  };
  // A negative state, an empty value and an empty id, along with a leading zero in "012", show
  // that nothing is parsed or dropped on the way.
  const Argument arguments[] = {
      {1, "ActiveTime,10|5001#ActiveTime,30|5002", "012"},
      {0, "", "7"},
      {-3, "Mul,2", ""},
  };
  LoadedLibrary library;
  IActivitySystem* dispatcher = CreateDispatcher(library);
  ASSERT_NE(dispatcher, nullptr) << dlerror();
  NiceMock<MockKernel> kernel;
  ASSERT_TRUE(dispatcher->Init(&kernel));

  // Types 1 to 8 are exactly the named entries of kModuleByType.
  for (int type = 1; type <= 8; ++type) {
    for (Operation operation : kOperations) {
      for (const Argument& argument : arguments) {
        SCOPED_TRACE(std::string(OperationName(operation)) + " type " + std::to_string(type) +
                     " id \"" + argument.activityId + "\"");
        // Fresh recorders on each pass, so calls holds only this one call.
        RecordingRuleModule module;
        RecordingRuleModule otherModule;
        // Any lookup under another name lands in otherModule, so a dispatcher that used the wrong
        // name fails the check on otherModule below.
        ON_CALL(kernel, FindLogicModule(_)).WillByDefault(Return(&otherModule));
        // Looked up by name on this very call: nothing is cached.
        EXPECT_CALL(kernel, FindLogicModule(StrEq(kModuleByType[type]))).WillOnce(Return(&module));
        // The module answers 0, yet the dispatcher must answer 1.
        EXPECT_EQ(Call(dispatcher, &kernel, operation, type, argument.state, argument.value,
                       argument.activityId),
                  1);
        ::testing::Mock::VerifyAndClearExpectations(&kernel);

        ASSERT_EQ(module.calls.size(), 1u);
        const ForwardedCall& call = module.calls[0];
        EXPECT_EQ(call.operation, operation);
        EXPECT_EQ(call.kernel, &kernel);
        EXPECT_EQ(call.activityId, argument.activityId);
        if (operation == Operation::kState) {
          EXPECT_EQ(call.state, argument.state);
        } else {
          EXPECT_EQ(call.value, argument.value);
        }
        EXPECT_TRUE(otherModule.calls.empty());
      }
    }
  }
  EXPECT_TRUE(dispatcher->Shut());
}

TEST(ActivitySystemTest, IgnoresTypesWithoutAModule) {
  struct Case {
    const char* name;
    int type;
    bool lookedUp;  // a name exists for the type, but the kernel knows no module
  };
  // Types outside 1 to 8 must cause no lookup at all. Types 2 and 4 have names, but the kernel
  // answers null, and the call must still answer 1 without crashing.
  const Case cases[] = {
      {"type 0", 0, false},
      {"type -1", -1, false},
      {"lowest int", INT_MIN, false},
      {"type 9", 9, false},
      {"highest int", INT_MAX, false},
      {"type 4 without AreaBossSystem", 4, true},
      {"type 2 without OnlinePrizeSystem", 2, true},
  };
  LoadedLibrary library;
  IActivitySystem* dispatcher = CreateDispatcher(library);
  ASSERT_NE(dispatcher, nullptr) << dlerror();
  // A strict kernel fails the test on any call it does not expect. An out-of-range type that
  // triggered FindLogicModule would therefore show up.
  StrictMock<MockKernel> kernel;
  ASSERT_TRUE(dispatcher->Init(&kernel));
  for (const Case& c : cases) {
    for (Operation operation : kOperations) {
      SCOPED_TRACE(std::string(c.name) + " " + OperationName(operation));
      if (c.lookedUp) {
        EXPECT_CALL(kernel, FindLogicModule(StrEq(kModuleByType[c.type])))
            .WillOnce(Return(nullptr));
      }
      EXPECT_EQ(Call(dispatcher, &kernel, operation, c.type, 1, "Mul,2", "1"), 1);
      ::testing::Mock::VerifyAndClearExpectations(&kernel);
    }
  }
}

// Before Init or after Shut every operation answers 1 and forwards nothing.
TEST(ActivitySystemTest, DoesNothingOutsideInitAndShut) {
  struct Case {
    const char* name;
    int initCount;  // Init calls before the operations
    int shutCount;  // Shut calls after them
  };
  // A second Shut still answers true.
  const Case cases[] = {
      {"before Init", 0, 0},
      {"after Shut", 1, 1},
      {"after Shut twice", 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadedLibrary library;
    IActivitySystem* dispatcher = CreateDispatcher(library);
    ASSERT_NE(dispatcher, nullptr) << dlerror();
    // Strict: neither Init, Shut nor the ignored calls touch the kernel.
    StrictMock<MockKernel> kernel;
    for (int i = 0; i < c.initCount; ++i) EXPECT_TRUE(dispatcher->Init(&kernel));
    for (int i = 0; i < c.shutCount; ++i) EXPECT_TRUE(dispatcher->Shut());
    for (Operation operation : kOperations) {
      for (int type = 1; type <= 8; ++type) {
        EXPECT_EQ(Call(dispatcher, &kernel, operation, type, 1, "Mul,2", "1"), 1);
      }
    }
  }
}

// Shut does not leave the dispatcher disabled for good: a later Init restores forwarding.
TEST(ActivitySystemTest, InitAgainAfterShutForwardsAgain) {
  LoadedLibrary library;
  IActivitySystem* dispatcher = CreateDispatcher(library);
  ASSERT_NE(dispatcher, nullptr) << dlerror();
  NiceMock<MockKernel> kernel;
  RecordingRuleModule module;
  // A lookup under any other name gets the nice mock's default null, so only DatePrizeSystem
  // forwards.
  ON_CALL(kernel, FindLogicModule(StrEq("DatePrizeSystem"))).WillByDefault(Return(&module));
  ASSERT_TRUE(dispatcher->Init(&kernel));
  ASSERT_TRUE(dispatcher->Shut());
  ASSERT_TRUE(dispatcher->Init(&kernel));
  // Type 8 is DatePrizeSystem, and the date string arrives unchanged.
  EXPECT_EQ(dispatcher->SetActivityDates(&kernel, 8, "20111109,20111120", "3"), 1);
  ASSERT_EQ(module.calls.size(), 1u);
  EXPECT_EQ(module.calls[0].value, "20111109,20111120");
}

TEST(ActivitySystemTest, AfterInitRegistersAPlayerLoadCallbackThatDoesNothing) {
  LoadedLibrary library;
  IActivitySystem* dispatcher = CreateDispatcher(library);
  ASSERT_NE(dispatcher, nullptr) << dlerror();
  StrictMock<MockKernel> kernel;
  EventCallback callback = nullptr;
  // SaveArg<2> keeps the registered callback so the test can invoke it itself after the
  // expectation is cleared.
  EXPECT_CALL(kernel, AddClassCallback(StrEq("player"), StrEq("OnLoad"), NotNull(), 3))
      .WillOnce(DoAll(SaveArg<2>(&callback), Return(true)));
  ASSERT_TRUE(dispatcher->Init(&kernel));
  ASSERT_TRUE(dispatcher->AfterInit(&kernel));
  ::testing::Mock::VerifyAndClearExpectations(&kernel);
  ASSERT_NE(callback, nullptr);

  // The strict kernel fails the test on any call the callback makes.
  CVarList args;
  args.AddInt(1);
  const ObjectId player{5, 1};
  // With no expectations left, the callback must answer 1 and make no kernel call.
  EXPECT_EQ(callback(&kernel, player, player, args), 1);
  EXPECT_TRUE(dispatcher->Shut());
}

TEST(ActivitySystemTest, ModulesThatKeepTheDefaultOperationsIgnoreTheCall) {
  // The library's own rule modules keep the default SetActivityExtra: the
  // forwarded call makes no kernel call, and the dispatcher answers 1.
  LoadedLibrary library;
  IActivitySystem* system = CreateDispatcher(library);
  ASSERT_NE(system, nullptr) << dlerror();
  StrictMock<MockKernel> kernel;
  ASSERT_TRUE(system->Init(&kernel));
  for (int type = 1; type <= 8; ++type) {
    if (type == 4) continue;  // AreaBossSystem is not part of the library
    SCOPED_TRACE(kModuleByType[type]);
    // A separate, uninitialized instance of the rule module from the same library is handed back
    // as the looked-up module.
    IModule* module = library.CreateModule(kModuleByType[type]);
    ASSERT_NE(module, nullptr);
    // The strict kernel fails the test if the module's default SetActivityExtra makes any kernel
    // call.
    EXPECT_CALL(kernel, FindLogicModule(StrEq(kModuleByType[type]))).WillOnce(Return(module));
    EXPECT_EQ(system->SetActivityExtra(&kernel, type, "extra", "1"), 1);
  }
  ::testing::Mock::VerifyAndClearExpectations(&kernel);
  // Shut answers true after the forwarded calls.
  EXPECT_TRUE(system->Shut());
}

}  // namespace
