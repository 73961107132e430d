// The reference host's loader: the version check, the creator walk, and a
// fresh load for every run (the library's process-wide state never carries
// over from one scenario to the next).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Host/ModuleLibrary.h"
#include "Host/ScenarioRunner.h"
#include "tests/support/LoadedLibrary.h"
#include "tests/support/Scenario.h"

namespace {

// Open must succeed on the built library, and its Version must equal the host's interface version,
// the same number the refusal message in the next test names as the host's own.
TEST(ModuleLibraryTest, WalksTheCreatorListAndUnloadsOnClose) {
  ModuleLibrary library;
  std::string error;
  ASSERT_TRUE(library.Open(ACTIVITY_MODULE_LIBRARY, error)) << error;
  EXPECT_EQ(library.Version(), 0x20010011);
  std::vector<std::string> names;
  // Creators() is walked in its own order, so the expected list fixes both the nine names and
  // their order.
  for (IModuleCreator* creator : library.Creators()) names.push_back(creator->GetName());
  EXPECT_EQ(names, (std::vector<std::string>{
                       "DatePrizeSystem", "AttriAchievePrizeSystem", "MultiPrizeSystem",
                       "BFActivitySystem", "FreshmanCardSystem", "DoubleExpSystem",
                       "OnlinePrizeSystem", "DailyLotterySystemNew", "ActivitySystem"}));

  // While the first instance still holds the library, a second Open is refused and its error says
  // why.
  ModuleLibrary second;
  EXPECT_FALSE(second.Open(ACTIVITY_MODULE_LIBRARY, error)) << "a second load would share state";
  EXPECT_NE(error.find("loaded in this process already"), std::string::npos) << error;

  // Close has to unload the library from the process, not just forget it; only then does the
  // second instance's Open succeed.
  EXPECT_TRUE(library.Close(error)) << error;
  EXPECT_FALSE(IsLoadedInProcess(ACTIVITY_MODULE_LIBRARY));
  EXPECT_TRUE(second.Open(ACTIVITY_MODULE_LIBRARY, error)) << error;
}

// Each case pairs a library the host must refuse with a fragment of the expected error; after a
// refusal the instance is not open and the library is no longer loaded.
TEST(ModuleLibraryTest, RefusesLibrariesItCannotDrive) {
  struct Case {
    const char* what;
    std::string path;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"another interface version", HOST_FAKE_WRONG_VERSION_LIBRARY,
       "interface version 0x12345678 differs from the host's 0x20010011"},
      {"a creator list without end", HOST_FAKE_CYCLIC_LIBRARY, "the creator list does not end"},
      {"no library at all", "/no/such/libActivityModule.so", "cannot load the library"},
      {"a shared library without the exports", HOST_FAKE_NO_EXPORTS_LIBRARY,
       "not a module library"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    ModuleLibrary library;
    std::string error;
    EXPECT_FALSE(library.Open(test.path, error));
    EXPECT_NE(error.find(test.message), std::string::npos) << error;
    EXPECT_FALSE(library.IsOpen());
    EXPECT_FALSE(IsLoadedInProcess(test.path.c_str())) << "a refused library is unloaded again";
  }
}

// The refusal surfaces as a scenario error at the first line: exit code 2, an error starting with
// the file and line, the fake's version in the text, and no output.
TEST(ModuleLibraryTest, AScenarioOnARefusedLibraryCannotRun) {
  const ScenarioResult result = RunScenarioText(
      "start\n", "wrong.scenario", ScenarioOptions{HOST_FAKE_WRONG_VERSION_LIBRARY, ""});
  EXPECT_EQ(result.exitCode, 2);
  // rfind with position 0 only matches at the start, so this checks a prefix.
  EXPECT_EQ(result.errors.rfind("wrong.scenario:1: ", 0), 0u) << result.errors;
  EXPECT_NE(result.errors.find("0x12345678"), std::string::npos);
  EXPECT_EQ(result.output, "");
}

TEST(ModuleLibraryTest, EveryRunStartsFromFreshLibraryState) {
  // Each run changes module-wide state of the library, then shows what it
  // found when it started: a state left by the run before would show.
  const ScenarioOptions options = BuiltLibraryOptions();
  // The first two expects read 0; after the state and parameter changes the rates read 3 and 2, so
  // a run that inherited the last run's state would fail its first expect.
  const std::string scenario =
      "start\n"
      "rate DoubleExpSystem 1\n"
      "expect rate DoubleExpSystem 1 0\n"
      "rate MultiPrizeSystem 4\n"
      "expect rate MultiPrizeSystem 4 0\n"
      "call DoubleExpSystem state 1 1\n"
      "call DoubleExpSystem param \"Mul,3\" 1\n"
      "activity param 5 \"Mul,2\" 4\n"
      "activity state 5 1 4\n"
      "rate DoubleExpSystem 1\n"
      "expect rate DoubleExpSystem 1 3\n"
      "rate MultiPrizeSystem 4\n"
      "expect rate MultiPrizeSystem 4 2\n";
  // Three runs in a row, each of which must pass and leave the library unloaded.
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    const ScenarioResult result = RunScenarioText(scenario, "fresh.scenario", options);
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_FALSE(IsLoadedInProcess(ACTIVITY_MODULE_LIBRARY));
  }
}

}  // namespace
