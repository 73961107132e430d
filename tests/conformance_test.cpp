// The conformance kit against the reference host (every check passes), and
// against servers each wrong in one way: a forwarding kernel that breaks
// one operation, or a server that fires its events wrongly. Each fails at
// its own check, with its message, and at no other.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Embedding/ConformanceKit.h"
#include "Host/EffectLog.h"
#include "Host/HostKernel.h"
#include "Host/ObjectStore.h"
#include "Host/SiblingStandIns.h"
#include "Utility/DateTime.h"
#include "Utility/VarList.h"
#include "tests/conformance/OldStringAbiLayout.h"
#include "tests/support/ForwardingKernel.h"

namespace {

constexpr const char* kPlayerClass = "player";
constexpr const char* kToolBoxClass = "ToolBox";
constexpr const char* kNpcClass = "DailyLotteryNpc";
constexpr const char* kSceneClass = "BaseScene";
constexpr const char* kLoginTime = "LoginTime";
constexpr int kToolBoxCapacity = 20;

// How a wrong server differs from the reference.
struct ServerVariation {
  bool classIndexAsInt64 = false;  // "OnCreateClass" carries an int64
  bool nameAsNarrowText = false;   // "Name" declared as 8-bit text
  bool noLoginTime = false;        // the login leaves LoginTime as it is
  bool entryBeforeLoad = false;    // the login fires "OnEntry" first
};

// The reference host's kernel and sibling stand-ins behind the kit's
// server interface, doing at start-up and login what ReferenceHost does.
// A row of the table varies it (ServerVariation).
class ReferenceServer final : public ConformanceServer {
 public:
  explicit ReferenceServer(const ServerVariation& variation = ServerVariation())
      : variation_(variation), kernel_(log_), standIns_(kernel_) {
    log_.SetKeepOutput(false);
    kernel_.SetResourcePath(ACTIVITY_SOURCE_DIR "/examples/resources");
    standIns_.Register(kernel_, {}, false);
  }
  ~ReferenceServer() = default;
  ReferenceServer(const ReferenceServer&) = delete;
  ReferenceServer& operator=(const ReferenceServer&) = delete;

  HostKernel& Host() { return kernel_; }
  // The kernel the kit and the library are handed; the reference kernel
  // unless a row wraps it.
  void UseKernel(IKernel* kernel) { kernel_in_use_ = kernel; }

  IKernel* Kernel() override { return kernel_in_use_ != nullptr ? kernel_in_use_ : &kernel_; }
  bool AddLibraryModule(const char* name, IModule* module) override {
    return kernel_.RegisterModule(name, module);
  }
  void CreateClasses() override {
    ObjectStore& objects = kernel_.Objects();
    for (const char* className : {kPlayerClass, kNpcClass, kToolBoxClass, kSceneClass}) {
      const int classIndex = objects.AddClass(className);
      if (std::string(className) == kPlayerClass) {
        objects.DeclareProperty(classIndex, HostKernel::kNameProperty,
                                variation_.nameAsNarrowText ? VarTypeString : VarTypeWideStr, true);
        objects.DeclareProperty(classIndex, "Level", VarTypeInt, true);
        if (variation_.classIndexAsInt64) {
          // This server declares the online prize's members itself, so only
          // the argument is wrong.
          for (const char* name : {"LoginTime", "ClientOnlineTime", "GetGiftCount"}) {
            objects.DeclareProperty(classIndex, name, VarTypeInt, true);
          }
        }
      }
      CVarList args;
      if (variation_.classIndexAsInt64) {
        args.AddInt64(classIndex);
      } else {
        args.AddInt(classIndex);
      }
      kernel_.FireClassEvent(className, "OnCreateClass", ObjectId(), ObjectId(), args);
    }
  }
  ObjectId CreatePlayer(const WideChar* name) override {
    ObjectStore& objects = kernel_.Objects();
    const ObjectId player =
        objects.Create(objects.FindClass(kPlayerClass), kPlayerObject, "player", ObjectId());
    const ObjectId toolBox =
        objects.Create(objects.FindClass(kToolBoxClass), kContainerObject, "bag", player);
    if (player.IsNull() || toolBox.IsNull()) return ObjectId();
    objects.Find(toolBox)->childName = u"ToolBox";
    standIns_.container.SetCapacity(toolBox, kToolBoxCapacity);
    const HostValue nameValue =
        variation_.nameAsNarrowText ? HostValue::String("ConformanceKit") : HostValue::Wide(name);
    kernel_.WriteProperty(player, HostKernel::kNameProperty, nameValue);
    return player;
  }
  void Login(const ObjectId& player) override {
    if (!variation_.noLoginTime) {
      kernel_.WriteProperty(player, kLoginTime,
                            HostValue::Int64(CurrentTimeSeconds(&kernel_, false)));
    }
    const CVarList none;
    const char* first = variation_.entryBeforeLoad ? "OnEntry" : "OnLoad";
    const char* second = variation_.entryBeforeLoad ? "OnLoad" : "OnEntry";
    kernel_.FireObjectEvent(player, first, player, none);
    kernel_.FireObjectEvent(player, second, player, none);
  }
  void Advance(int milliseconds) override { kernel_.Advance(milliseconds); }
  void ForgetLibrary() override { kernel_.ForgetLibrary(); }

 private:
  ServerVariation variation_;
  EffectLog log_;
  HostKernel kernel_;
  SiblingStandIns standIns_;
  IKernel* kernel_in_use_ = nullptr;
};

// Every check's outcome in one text, for failure messages.
std::string Describe(const ConformanceReport& report) {
  std::string text;
  for (int check = 0; check < kConformanceCheckCount; ++check) {
    const ConformanceOutcome& outcome = report.outcomes[check];
    text += std::string(ConformanceCheckName(check)) + ": " +
            (!outcome.ran     ? "not run"
             : outcome.passed ? "ok"
                              : outcome.message) +
            "\n";
  }
  return text;
}

TEST(ConformanceKitTest, ReferenceHostPassesEveryCheck) {
  ReferenceServer server;
  ConformanceReport report;
  EXPECT_EQ(RunConformance(server, ACTIVITY_MODULE_LIBRARY, report), 0) << Describe(report);
  for (int check = 0; check < kConformanceCheckCount; ++check) {
    SCOPED_TRACE(ConformanceCheckName(check));
    EXPECT_TRUE(report.outcomes[check].ran);
    EXPECT_TRUE(report.outcomes[check].passed) << report.outcomes[check].message;
  }
  // A second run loads the library afresh against a fresh server.
  ReferenceServer again;
  EXPECT_EQ(RunConformance(again, ACTIVITY_MODULE_LIBRARY, report), 0) << Describe(report);
}

// Kernels that break one operation.
class LostGiftCountWrites final : public ForwardingKernel {
 public:
  using ForwardingKernel::ForwardingKernel;
  bool SetInt(const ObjectId& object, const char* name, int value) override {
    if (std::string(name) == "GetGiftCount") return true;
    return Inner().SetInt(object, name, value);
  }
};

class WritingOnlineStore final : public ForwardingKernel {
 public:
  using ForwardingKernel::ForwardingKernel;
  bool SetInt64(const ObjectId& object, const char* name, std::int64_t value) override {
    return Inner().SetInt(object, name, static_cast<int>(value));
  }
};

class HeartBeatOutlivesRemoval final : public ForwardingKernel {
 public:
  using ForwardingKernel::ForwardingKernel;
  bool RemoveHeartBeat(const ObjectId&, const char*) override { return true; }
};

class GatherSystemOfAnotherType final : public ForwardingKernel {
 public:
  using ForwardingKernel::ForwardingKernel;
  IModule* FindLogicModule(const char* name) override {
    if (std::string(name) == "GatherSystem") return Inner().FindLogicModule("LogSystem");
    return Inner().FindLogicModule(name);
  }
};

struct BrokenServer {
  const char* name;
  ConformanceCheck failing;
  const char* messagePart;  // a phrase the failure's message must hold
  ServerVariation variation;
  // Wraps the reference kernel; null for a row that varies the server.
  std::function<std::unique_ptr<ForwardingKernel>(IKernel&)> wrap;
  bool oldStringAbi;
};

template <class Kernel>
std::function<std::unique_ptr<ForwardingKernel>(IKernel&)> Wrap() {
  return [](IKernel& inner) { return std::make_unique<Kernel>(inner); };
}

ServerVariation Vary(bool ServerVariation::*field) {
  ServerVariation variation;
  variation.*field = true;
  return variation;
}

TEST(ConformanceKitTest, EachBrokenServerFailsItsOwnCheck) {
  const BrokenServer rows[] = {
      {"class index passed as an int64", kCheckClasses, "argument 0 of type 8",
       Vary(&ServerVariation::classIndexAsInt64), nullptr, false},
      {"Name declared as 8-bit text", kCheckProperties, "\"Name\" is of type 4",
       Vary(&ServerVariation::nameAsNarrowText), nullptr, false},
      {"login leaves LoginTime unset", kCheckLoginTime, "LoginTime is 0",
       Vary(&ServerVariation::noLoginTime), nullptr, false},
      {"login fires OnEntry before OnLoad", kCheckEventOrder, "fired [OnEntry, OnLoad]",
       Vary(&ServerVariation::entryBeforeLoad), nullptr, false},
      {"SetInt of GetGiftCount answers true and writes nothing",
       kCheckWrites,
       "\"GetGiftCount\" to 4321 answered true, and QueryInt reads 0",
       {},
       Wrap<LostGiftCountWrites>(),
       false},
      {"SetInt64 of ClientOnlineTime writes instead of adding",
       kCheckOnlineStore,
       "answered true and left 50",
       {},
       Wrap<WritingOnlineStore>(),
       false},
      {"RemoveHeartBeat inside the heartbeat removes nothing",
       kCheckHeartBeat,
       "ran 3 times",
       {},
       Wrap<HeartBeatOutlivesRemoval>(),
       false},
#if !defined(__SANITIZE_ADDRESS__)
      // The library casts what the server registered under a module's name
      // to that module's interface; another type there is the undefined
      // behaviour this check catches before production, and the sanitizer
      // build stops at that cast, so only the normal build runs this row.
      {"GatherSystem found as the log module",
       kCheckSiblings,
       "found under \"GatherSystem\" is not of that module's interface",
       {},
       Wrap<GatherSystemOfAnotherType>(),
       false},
#endif
      {"server built with the old string ABI",
       kCheckStrings,
       "_GLIBCXX_USE_CXX11_ABI 0",
       {},
       nullptr,
       true},
  };
  for (const BrokenServer& row : rows) {
    SCOPED_TRACE(row.name);
    ReferenceServer server(row.variation);
    std::unique_ptr<ForwardingKernel> kernel;
    if (row.wrap) {
      kernel = row.wrap(server.Host());
      server.UseKernel(kernel.get());
    }
    ConformanceReport report;
    if (row.oldStringAbi) {
      // The layout as a translation unit built with the old ABI sees it;
      // the kit then makes no call with such strings.
      RunConformanceChecks(server, ACTIVITY_MODULE_LIBRARY, OldStringAbiLayout(), nullptr, report);
    } else {
      RunConformance(server, ACTIVITY_MODULE_LIBRARY, report);
    }
    EXPECT_EQ(report.failures, 1) << Describe(report);
    for (int check = 0; check < kConformanceCheckCount; ++check) {
      SCOPED_TRACE(ConformanceCheckName(check));
      EXPECT_TRUE(report.outcomes[check].ran);
      EXPECT_EQ(report.outcomes[check].passed, check != row.failing)
          << report.outcomes[check].message;
    }
    EXPECT_NE(std::string(report.outcomes[row.failing].message).find(row.messagePart),
              std::string::npos)
        << report.outcomes[row.failing].message;
  }
}

TEST(ConformanceKitTest, LibraryThatCannotBeUsedStopsTheRun) {
  struct Case {
    const char* name;
    const char* library;
    const char* messagePart;
  };
  const Case cases[] = {
      {"no such file", ACTIVITY_SOURCE_DIR "/no-such-library.so", "cannot load"},
      {"another interface version", HOST_FAKE_WRONG_VERSION_LIBRARY,
       "interface version 0x12345678"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReferenceServer server;
    ConformanceReport report;
    EXPECT_EQ(RunConformance(server, c.library, report), 1) << Describe(report);
    EXPECT_FALSE(report.outcomes[kCheckLibrary].passed);
    EXPECT_NE(std::string(report.outcomes[kCheckLibrary].message).find(c.messagePart),
              std::string::npos)
        << report.outcomes[kCheckLibrary].message;
    for (int check = kCheckLibrary + 1; check < kConformanceCheckCount; ++check) {
      EXPECT_FALSE(report.outcomes[check].ran) << ConformanceCheckName(check);
    }
  }
}

TEST(ConformanceKitTest, ReportPrintsOneLinePerCheck) {
  ReferenceServer server(Vary(&ServerVariation::noLoginTime));
  ConformanceReport report;
  RunConformance(server, ACTIVITY_MODULE_LIBRARY, report);
  char buffer[8192] = {};
  std::FILE* out = fmemopen(buffer, sizeof buffer - 1, "w");
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(PrintConformanceReport(report, out), 1);
  std::fclose(out);
  const std::string text = buffer;
  EXPECT_NE(text.find("ok   library\n"), std::string::npos) << text;
  EXPECT_NE(text.find("FAIL login-time: at \"OnEntry\" the player's LoginTime is 0"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("1 of 10 checks failed\n"), std::string::npos) << text;
}

}  // namespace
