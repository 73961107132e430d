// The library as a host sees it: loaded with dlopen, read through its two
// exported functions, its creators walked and used, and unloaded again.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Interface/ModuleExports.h"
#include "tests/support/LoadedLibrary.h"

namespace {

// The order a host walks the creator list in, from the head.
const std::vector<std::string> kCreatorOrder = {
    "DatePrizeSystem",   "AttriAchievePrizeSystem", "MultiPrizeSystem",
    "BFActivitySystem",  "FreshmanCardSystem",      "DoubleExpSystem",
    "OnlinePrizeSystem", "DailyLotterySystemNew",   "ActivitySystem",
};

TEST(ModuleExportsTest, VersionAndCreatorListInRegistrationOrderReversed) {
  LoadedLibrary library;
  // The assertion message shows dlerror's text, so a missing or unloadable library is reported
  // with the loader's own reason.
  ASSERT_TRUE(library.IsOpen()) << dlerror();
  ASSERT_NE(library.GetVersion(), nullptr);
  ASSERT_NE(library.GetModuleCreator(), nullptr);

  // The version is compared as one whole value, so any change to what the library reports fails
  // here.
  EXPECT_EQ(library.GetVersion()(), 0x20010011);
  IModuleCreator* head = library.GetModuleCreator()();
  ASSERT_NE(head, nullptr);
  // A second call returns the same head, so the list is built once and not rebuilt per call.
  EXPECT_EQ(library.GetModuleCreator()(), head);

  const std::vector<IModuleCreator*> creators = library.Creators();
  // Creators follows next from the head; adding or dropping a module changes this count of nine
  // before any name is compared.
  ASSERT_EQ(creators.size(), kCreatorOrder.size());
  for (std::size_t i = 0; i < creators.size(); ++i) {
    SCOPED_TRACE(kCreatorOrder[i]);
    EXPECT_EQ(std::string(creators[i]->GetName()), kCreatorOrder[i]);
    // No creator holds a module until its Create is called.
    EXPECT_EQ(creators[i]->module, nullptr);
  }
  EXPECT_EQ(creators.back()->next, nullptr);
}

TEST(ModuleExportsTest, CreateMakesOneInstancePerCreator) {
  LoadedLibrary library;
  ASSERT_TRUE(library.IsOpen()) << dlerror();
  std::set<IModule*> instances;
  for (IModuleCreator* creator : library.Creators()) {
    SCOPED_TRACE(creator->GetName());
    IModule* first = creator->Create();
    ASSERT_NE(first, nullptr);
    // Create keeps its instance in module, and a repeated Create hands back that same instance
    // instead of making another.
    EXPECT_EQ(creator->module, first);
    EXPECT_EQ(creator->Create(), first);
    EXPECT_EQ(creator->module, first);
    instances.insert(first);
  }
  // The set reaches nine entries only if no two creators share an instance.
  EXPECT_EQ(instances.size(), kCreatorOrder.size());
}

TEST(ModuleExportsTest, UnloadTearsDownAndReloadStartsFresh) {
  // If the library were already loaded, dlclose would only drop a reference, so the creators would
  // keep their modules across passes.
  ASSERT_FALSE(IsLoadedInProcess());
  struct Case {
    const char* name;
    bool create;  // Create every module before unloading
  };
  // Run twice each: a load after an unload must find the creators empty again.
  const Case cases[] = {
      {"never created", false},
      {"created and shut twice", true},
      {"created again after a reload", true},
      {"never created after a reload", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadedLibrary library;
    ASSERT_TRUE(library.IsOpen()) << dlerror();
    EXPECT_TRUE(IsLoadedInProcess());
    const std::vector<IModuleCreator*> creators = library.Creators();
    ASSERT_EQ(creators.size(), kCreatorOrder.size());
    for (IModuleCreator* creator : creators) {
      SCOPED_TRACE(creator->GetName());
      // This holds on every pass, including the one right after a pass that created every module,
      // which shows unloading cleared the creators.
      EXPECT_EQ(creator->module, nullptr);
      if (!c.create) continue;
      IModule* module = creator->Create();
      ASSERT_NE(module, nullptr);
      // The host's Shut, possibly repeated; teardown at unload shuts again.
      EXPECT_TRUE(module->Shut());
      EXPECT_TRUE(module->Shut());
    }
    // After Close returns 0 the library must be gone from the process, so no other reference kept
    // it loaded.
    EXPECT_EQ(library.Close(), 0);
    EXPECT_FALSE(IsLoadedInProcess());
  }
}

TEST(ModuleExportsTest, OnlyTheTwoFunctionsAreExported) {
  const std::string command =
      std::string("nm -D --defined-only '") + ACTIVITY_MODULE_LIBRARY + "' 2>&1";
  // The check runs before popen, so a host without nm skips instead of failing.
  if (std::system("command -v nm >/dev/null 2>&1") != 0) GTEST_SKIP() << "nm is not installed";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  // Because stderr is merged into the pipe, the output shown on failure carries nm's own error.
  ASSERT_EQ(pclose(pipe), 0) << output;

  // Each line: address, symbol kind, name.
  std::set<std::string> names;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string address, kind, name;
    // A line with fewer fields leaves name empty; the whole line then enters the set, so the
    // comparison fails and shows it.
    fields >> address >> kind >> name;
    names.insert(name.empty() ? line : name);
  }
  // Only defined dynamic symbols are listed, so any extra exported symbol makes the sets differ.
  EXPECT_EQ(names,
            (std::set<std::string>{"QvGameLogic_GetModuleCreator", "QvGameLogic_GetVersion"}))
      << output;
}

}  // namespace
