// Newcomer gift cards (FreshmanCardSystem), run as a host runs them: each
// case is a small scenario for the reference host on a freshly loaded
// library, with a "Gift.ini" of its own where the case needs one. The
// answers of the kernel's gift operations that the reference host never
// gives (a refused query or claim) run against a mock kernel.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Utility/VarList.h"
#include "tests/support/LoadedLibrary.h"
#include "tests/support/MockKernel.h"
#include "tests/support/MockSiblings.h"
#include "tests/support/Scenario.h"
#include "tests/support/ScratchDir.h"

namespace {

using ::testing::_;
using ::testing::ElementsAreArray;
using ::testing::Invoke;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::StrEq;

constexpr const char* kGiftListTrace =
    "trace \"FreshmanCardSystem::LoadResource:Freshman Gift List\"";
constexpr const char* kGiftTrace = "trace \"FreshmanCardSystem::CheckRequestFreshCardRes:Gift:\"";
constexpr const char* kClosedTrace =
    "trace \"FreshmanCardSystem::CheckRequestFreshCardRes:FreshmanCard Close\"";
constexpr const char* kNoItemsTrace =
    "trace \"FreshmanCardSystem::CheckRequestFreshCardRes:Gift Num < 1\"";
constexpr const char* kZeroConfigTrace =
    "trace \"FreshmanCardSystem::IsFreshmanGift:ConfigID Is 0\"";
constexpr const char* kNotGiftTrace =
    "trace \"FreshmanCardSystem::CheckRequestFreshCardRes:Is Not Gift\"";
constexpr const char* kClaimFailedTrace =
    "trace \"FreshmanCardSystem::CheckGetFreshCardRes:Result Is Failed\"";
constexpr const char* kQuerySuccessTrace =
    "trace \"FreshmanCardSystem::RequestFreshCardStatus:QueryGift Success\"";
constexpr const char* kGetSuccessTrace =
    "trace \"FreshmanCardSystem::GetFreshCard:GetGift Success\"";
constexpr const char* kNoClaimTrace =
    "trace \"FreshmanCardSystem::CheckGetFreshCardRes:No Claim Pending\"";
constexpr const char* kClaimPendingTrace =
    "trace \"FreshmanCardSystem::CheckRequestFreshCardRes:Claim Pending\"";
constexpr const char* kCardClaimedTrace =
    "trace \"FreshmanCardSystem::CheckRequestFreshCardRes:Card Claimed\"";

// The output of one scenario, line by line.
struct HostRun {
  int exitCode = 0;
  std::string errors;
  std::vector<std::string> lines;

  // The lines that begin with prefix, in order.
  std::vector<std::string> Select(const std::string& prefix) const {
    return LinesStartingWith(lines, {prefix});
  }
  bool Has(const std::string& line) const {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  std::string Text() const {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
  }
};

// Runs the commands in a fresh host, with trace lines on.
HostRun RunScenario(const std::vector<std::string>& commands,
                    const std::string& resourceDir = kBundledResources) {
  const ScenarioResult result =
      RunOnBuiltLibrary("trace on\n" + ScenarioText(commands), "freshman_card_test", resourceDir);
  return HostRun{result.exitCode, result.errors, OutputLines(result.output)};
}

// The getgift lines with the token, the host's own number, left out:
// "getgift PLAYER \"CARD\" COUNT".
std::vector<std::string> Claims(const HostRun& run) {
  std::vector<std::string> claims;
  for (const std::string& line : run.Select("getgift ")) {
    const std::size_t player = line.find(' ');
    const std::size_t token = line.find(' ', player + 1);
    const std::size_t card = token == std::string::npos ? token : line.find(' ', token + 1);
    claims.push_back(card == std::string::npos ? line : line.substr(0, token) + line.substr(card));
  }
  return claims;
}

std::string Trace(const std::string& text) { return "trace \"" + text + "\""; }

// A wide text argument that reads text.
MATCHER_P(WideText, text, "") { return arg != nullptr && std::u16string(arg) == text; }

// True for a trace line of a decimal number, such as trace "-7".
bool IsTracedNumber(const std::string& line) {
  const std::string prefix = "trace \"";
  if (line.rfind(prefix, 0) != 0 || line.size() < prefix.size() + 2 || line.back() != '"') {
    return false;
  }
  std::size_t digit = prefix.size();
  if (line[digit] == '-') ++digit;
  if (digit >= line.size() - 1) return false;
  for (; digit < line.size() - 1; ++digit) {
    if (line[digit] < '0' || line[digit] > '9') return false;
  }
  return true;
}

// What one card claims: the limit from "Gift.ini" caps the count asked for;
// card texts that read as 0 and cards without items are not claimed, while a
// card number missing from the gift list is. A claim of 0 items is answered
// but mails nothing.
TEST(FreshmanCardSystemTest, QueryAnswerClaimsCappedCount) {
  struct Case {
    const char* name;
    const char* limitLine;  // the [freshmangiftlimit] item, or null for none
    const char* card;
    int count;
    const char* claim;  // the expected getgift line without token, or null
    bool mailed;
    std::vector<std::string> traces;  // trace lines expected as well
  };
  const std::vector<Case> cases = {
      {"limit 2 caps 5", "MAXGETAMOUNT=2", "10001", 5, "getgift Alice \"10001\" 2", true, {}},
      {"no limit claims 5", nullptr, "10001", 5, "getgift Alice \"10001\" 5", true, {}},
      {"limit -1 is no limit", "MAXGETAMOUNT=-1", "10001", 5, "getgift Alice \"10001\" 5", true,
       {}},
      {"limit 0 claims 0", "MAXGETAMOUNT=0", "10001", 5, "getgift Alice \"10001\" 0", false,
       {kNoItemsTrace}},
      {"a negative limit asks for nothing", "MAXGETAMOUNT=-4", "10001", 5,
       "getgift Alice \"10001\" 0", false, {kNoItemsTrace}},
      {"below the limit", "MAXGETAMOUNT=3", "10001", 2, "getgift Alice \"10001\" 2", true, {}},
      {"at the limit", "MAXGETAMOUNT=3", "10001", 3, "getgift Alice \"10001\" 3", true, {}},
      {"a limit beyond 32 bits saturates", "MAXGETAMOUNT=99999999999", "10001", 2147483647,
       "getgift Alice \"10001\" 2147483647", true, {}},
      {"card not in the list", "MAXGETAMOUNT=2", "777", 1, "getgift Alice \"777\" 1", true, {}},
      {"card text is passed as written", nullptr, "0012x", 1, "getgift Alice \"0012x\" 1", true,
       {}},
      {"card 0", nullptr, "0", 2, nullptr, false,
       {kZeroConfigTrace, kNotGiftTrace, Trace("Alice"), Trace("0")}},
      {"card abc", nullptr, "abc", 2, nullptr, false,
       {kZeroConfigTrace, kNotGiftTrace, Trace("Alice"), Trace("abc")}},
      {"no items", nullptr, "10001", 0, nullptr, false, {kNoItemsTrace, Trace("Alice")}},
      {"negative items", "MAXGETAMOUNT=2", "10001", -3, nullptr, false, {kNoItemsTrace}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string giftIni = "[freshmangift]\ncard=10001\n";
    if (c.limitLine != nullptr) {
      giftIni += std::string("[freshmangiftlimit]\n") + c.limitLine + "\n";
    }
    const ScratchDir resources("freshman_card");
    resources.Write("Gift.ini", giftIni);
    const HostRun run = RunScenario(
        {"start", "activity state 1 1 1", "player Alice",
         "gift Alice " + std::string(c.card) + " " + std::to_string(c.count), "login Alice"},
        resources.Path());
    ASSERT_EQ(run.exitCode, 0) << run.errors << run.Text();

    if (c.claim == nullptr) {
      EXPECT_THAT(Claims(run), ::testing::IsEmpty());
    } else {
      EXPECT_THAT(Claims(run), ElementsAreArray({std::string(c.claim)}));
    }
    EXPECT_EQ(run.Select("letter ").size(), c.mailed ? 1u : 0u) << run.Text();
    EXPECT_EQ(run.Select("playerlog ").size(), c.mailed ? 1u : 0u) << run.Text();
    // The answer is traced with the card and count the service gave.
    EXPECT_THAT(run.lines, ::testing::IsSupersetOf({std::string(kGiftTrace), Trace(c.card),
                                                    Trace(std::to_string(c.count))}));
    for (const std::string& trace : c.traces) {
      EXPECT_TRUE(run.Has(trace)) << trace << "\n" << run.Text();
    }
  }
}

// A "Gift.ini" saved by a Windows editor starts with a UTF-8 byte-order
// mark, which hid the first header: the claim limit behind it was lost and
// a card of 5 claimed 5. The library skips the mark, so the limit holds.
TEST(FreshmanCardSystemTest, AByteOrderMarkDoesNotHideTheClaimLimit) {
  for (bool mark : {false, true}) {
    SCOPED_TRACE(mark ? "with a byte-order mark" : "without");
    const ScratchDir resources("freshman_card_bom");
    resources.Write("Gift.ini", std::string(mark ? "\xEF\xBB\xBF" : "") +
                                    "[freshmangiftlimit]\nMAXGETAMOUNT=2\n"
                                    "[freshmangift]\ncard=10001\n");
    const HostRun run = RunScenario(
        {"start", "activity state 1 1 1", "player Alice", "gift Alice 10001 5", "login Alice"},
        resources.Path());
    ASSERT_EQ(run.exitCode, 0) << run.errors << run.Text();
    EXPECT_THAT(Claims(run), ElementsAreArray({std::string("getgift Alice \"10001\" 2")}));
  }
}

// A confirmed claim becomes one system mail and one game-log record with
// exactly these texts; a claim the service refuses sends neither.
TEST(FreshmanCardSystemTest, ClaimAnswerMailsAndLogsTheGift) {
  struct Case {
    const char* name;
    const char* player;
    const char* card;
    int count;
    int result;
    const char* letter;     // null: no mail
    const char* playerLog;  // null: no log
  };
  const std::vector<Case> cases = {
      {"card 123, two items", "Alice", "123", 2, 1,
       "letter L\"System\" L\"Alice\" L\"SystemMail_Title_000005\" "
       "L\"SystemMail_Content_000005#Alice#2011-11-9 8:5:9#{123}\" L\"123,2,0,0,;\" 5 L\"\"",
       "playerlog L\"Alice\" 1051 "
       "L\"Alicehas got freshman card at 2011-11-9 8:5:9itemconfigID: 123itemAmount: 2\""},
      {"any result above 0 succeeds", "Alice", "10001", 1, 7,
       "letter L\"System\" L\"Alice\" L\"SystemMail_Title_000005\" "
       "L\"SystemMail_Content_000005#Alice#2011-11-9 8:5:9#{10001}\" L\"10001,1,0,0,;\" 5 L\"\"",
       "playerlog L\"Alice\" 1051 "
       "L\"Alicehas got freshman card at 2011-11-9 8:5:9itemconfigID: 10001itemAmount: 1\""},
      {"the card text is read as a number", "Alice", "0012x", 3, 1,
       "letter L\"System\" L\"Alice\" L\"SystemMail_Title_000005\" "
       "L\"SystemMail_Content_000005#Alice#2011-11-9 8:5:9#{12}\" L\"12,3,0,0,;\" 5 L\"\"",
       "playerlog L\"Alice\" 1051 "
       "L\"Alicehas got freshman card at 2011-11-9 8:5:9itemconfigID: 12itemAmount: 3\""},
      {"a Chinese name", "张三", "123", 2, 1,
       "letter L\"System\" L\"张三\" L\"SystemMail_Title_000005\" "
       "L\"SystemMail_Content_000005#张三#2011-11-9 8:5:9#{123}\" L\"123,2,0,0,;\" 5 L\"\"",
       "playerlog L\"张三\" 1051 "
       "L\"张三has got freshman card at 2011-11-9 8:5:9itemconfigID: 123itemAmount: 2\""},
      {"result 0 is refused", "Alice", "123", 2, 0, nullptr, nullptr},
      {"a negative result is refused", "Alice", "123", 2, -1, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string player = c.player;
    const HostRun run =
        RunScenario({"start", "clock 2011-11-09 8:5:9", "activity state 1 1 1", "player " + player,
                     "gift " + player + " " + c.card + " " + std::to_string(c.count) + " " +
                         std::to_string(c.result),
                     "login " + player});
    ASSERT_EQ(run.exitCode, 0) << run.errors << run.Text();
    ASSERT_EQ(Claims(run).size(), 1u) << run.Text();
    EXPECT_TRUE(run.Has(kGetSuccessTrace)) << run.Text();
    if (c.letter == nullptr) {
      EXPECT_THAT(run.Select("letter "), ::testing::IsEmpty());
      EXPECT_THAT(run.Select("playerlog "), ::testing::IsEmpty());
      EXPECT_TRUE(run.Has(kClaimFailedTrace)) << run.Text();
    } else {
      EXPECT_THAT(run.Select("letter "), ElementsAreArray({std::string(c.letter)}));
      EXPECT_THAT(run.Select("playerlog "), ElementsAreArray({std::string(c.playerLog)}));
    }
  }
}

// The gift service is asked on every entry ("OnLoad", "OnContinue"), open or
// closed; its answers are handled only while the activity state is 1 or more.
TEST(FreshmanCardSystemTest, ClosedActivityDropsAnswers) {
  struct Case {
    const char* name;
    std::vector<std::string> stateCommands;
    const char* entry;
    bool open;
  };
  const std::vector<Case> cases = {
      {"never opened", {}, "login Alice", false},
      {"state 1", {"activity state 1 1 1"}, "login Alice", true},
      {"state 2 also runs", {"activity state 1 2 1"}, "login Alice", true},
      {"closed again", {"activity state 1 1 1", "activity state 1 0 1"}, "login Alice", false},
      {"negative state", {"activity state 1 -1 1"}, "login Alice", false},
      {"continued session, open", {"activity state 1 1 1"}, "event Alice OnContinue", true},
      {"continued session, closed", {}, "event Alice OnContinue", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> commands = {"start"};
    commands.insert(commands.end(), c.stateCommands.begin(), c.stateCommands.end());
    commands.insert(commands.end(), {"player Alice", "gift Alice 10001 2", c.entry});
    const HostRun run = RunScenario(commands);
    ASSERT_EQ(run.exitCode, 0) << run.errors << run.Text();

    EXPECT_THAT(run.Select("querygift "), ElementsAreArray({std::string("querygift Alice")}));
    EXPECT_TRUE(run.Has(kQuerySuccessTrace)) << run.Text();
    EXPECT_EQ(run.Has(kClosedTrace), !c.open) << run.Text();
    EXPECT_EQ(Claims(run).size(), c.open ? 1u : 0u) << run.Text();
    EXPECT_EQ(run.Select("letter ").size(), c.open ? 1u : 0u) << run.Text();
  }
}

// "Gift.ini" at Init: the gift list is traced in ascending order without
// repeats, section and key names must match exactly, the last limit wins,
// and a file that cannot be read is reported and leaves claims unlimited.
TEST(FreshmanCardSystemTest, GiftFileLoad) {
  struct Case {
    const char* name;
    std::optional<std::string> giftIni;  // none: no file
    bool readable;
    std::vector<std::string> listed;  // traced list after the header line
    int claimed;                      // what a card of 5 items claims
  };
  const std::vector<Case> cases = {
      {"missing file", std::nullopt, false, {}, 5},
      {"ascending, each once", "[freshmangift]\nc=30\nb=10\na=20\nd=10\n", true,
       {"10", "20", "30"}, 5},
      {"a value that is no number lists 0", "[freshmangift]\nx=abc\ny=-7\n", true, {"-7", "0"}, 5},
      {"section names compare exactly",
       "[FreshmanGift]\nx=5\n[FRESHMANGIFTLIMIT]\nMAXGETAMOUNT=2\n", true, {}, 5},
      {"key names compare exactly", "[freshmangiftlimit]\nmaxgetamount=2\n", true, {}, 5},
      {"the last limit wins", "[freshmangiftlimit]\nMAXGETAMOUNT=2\nMAXGETAMOUNT=4\nOTHER=1\n",
       true, {}, 4},
      {"a repeated section continues the first",
       "[freshmangift]\na=1\n[other]\nb=2\n[freshmangift]\nc=3\n", true, {"1", "3"}, 5},
      {"a wrongly cased header before the right one swallows it",
       "[FreshmanGift]\na=1\n[freshmangift]\nb=3\n", true, {}, 5},
      {"a wrongly cased header after the right one is read with it",
       "[freshmangift]\na=1\n[FreshmanGift]\nb=3\n[FRESHMANGIFTLIMIT]\nMAXGETAMOUNT=2\n"
       "[freshmangiftlimit]\nMAXGETAMOUNT=4\n",
       true, {"1", "3"}, 5},
      {"empty file", "", true, {}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScratchDir resources("freshman_card");
    if (c.giftIni.has_value()) resources.Write("Gift.ini", *c.giftIni);
    const HostRun run = RunScenario(
        {"start", "activity state 1 1 1", "player Alice", "gift Alice 10001 5", "login Alice"},
        resources.Path());
    ASSERT_EQ(run.exitCode, 0) << run.errors << run.Text();
    EXPECT_TRUE(run.Has("module FreshmanCardSystem init ok")) << run.Text();

    const std::vector<std::string> report = {
        "echo \"FreshmanCardModule！load Gift.ini error\"",
        "echo \".\\\\FreshmanCardSystem (386)\"",
        "trace \"FreshmanCardModule！load Gift.ini error\"",
        "trace \".\\\\FreshmanCardSystem (386)\"",
    };
    const auto header = std::find(run.lines.begin(), run.lines.end(), kGiftListTrace);
    if (c.readable) {
      ASSERT_NE(header, run.lines.end()) << run.Text();
      // The list is the run of traced numbers right after the header.
      std::vector<std::string> listed;
      for (auto line = header + 1; line != run.lines.end() && IsTracedNumber(*line); ++line) {
        listed.push_back(line->substr(7, line->size() - 8));
      }
      EXPECT_EQ(listed, c.listed);
      EXPECT_FALSE(run.Has(report[0])) << run.Text();
    } else {
      EXPECT_EQ(header, run.lines.end()) << run.Text();
      const auto reported = std::search(run.lines.begin(), run.lines.end(), report.begin(),
                                        report.end());
      EXPECT_NE(reported, run.lines.end()) << run.Text();
    }
    EXPECT_THAT(Claims(run),
                ElementsAreArray({"getgift Alice \"10001\" " + std::to_string(c.claimed)}));
  }
}

// Answers fired straight at the scene (the reference host names it "scene"),
// as a faulty gift service might send them: the token goes back unchanged,
// and an answer for nobody or with missing or mistyped values sends nothing.
TEST(FreshmanCardSystemTest, AnswersAsTheSceneReceivesThem) {
  struct Case {
    const char* name;
    const char* answer;  // the event command
    std::vector<std::string> claims;
    bool mailed;
    std::string trace;  // one trace line expected
  };
  const std::vector<Case> cases = {
      {"token passed back", "event scene OnQueryGift L\"Alice\" -9 \"10001\" 2",
       {"getgift Alice -9 \"10001\" 2"}, true, kGetSuccessTrace},
      {"query answer without values", "event scene OnQueryGift", {}, false,
       Trace("FreshmanCardSystem::CheckRequestFreshCardRes:No Found Player")},
      {"name as 8-bit text", "event scene OnQueryGift \"Alice\" 1 \"10001\" 2", {}, false,
       Trace("FreshmanCardSystem::CheckRequestFreshCardRes:No Found Player")},
      {"count as text", "event scene OnQueryGift L\"Alice\" 1 \"10001\" \"2\"", {}, false,
       kNoItemsTrace},
      // A claim answer for no claim the module made is dropped.
      {"claim answer for nobody", "event scene OnGetGift L\"Nobody\" 1 \"\" \"10001\" 2", {},
       false, kNoClaimTrace},
      {"claim answer without count", "event scene OnGetGift L\"Alice\" 1 \"\" \"10001\"", {},
       false, kNoClaimTrace},
      {"claim answer without values", "event scene OnGetGift", {}, false, kNoClaimTrace},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Alice's card reaches the gift service only after her entry.
    const HostRun run = RunScenario({"start", "activity state 1 1 1", "player Alice", "login Alice",
                                     "gift Alice 10001 2", c.answer});
    ASSERT_EQ(run.exitCode, 0) << run.errors << run.Text();
    EXPECT_THAT(run.Select("getgift "), ElementsAreArray(c.claims));
    EXPECT_EQ(run.Select("letter ").size(), c.mailed ? 1u : 0u) << run.Text();
    EXPECT_EQ(run.Select("playerlog ").size(), c.mailed ? 1u : 0u) << run.Text();
    EXPECT_TRUE(run.Has(c.trace)) << c.trace << "\n" << run.Text();
  }
}

// A gift service that answers one claim twice or tells a card again got the
// card mailed twice: one claim of a card is out at a time, a confirmation
// settles its claim once, and a card just confirmed is not claimed again. A
// refusal leaves the claim out (the service may still confirm it, and then
// the card is mailed) until the claim times out six hours later.
TEST(FreshmanCardSystemTest, GiftServiceAnsweringTwiceMailsOnce) {
  struct Case {
    const char* name;
    const char* result;  // of the host's gift service at the login
    std::vector<std::string> then;
    std::size_t claims;  // in the whole run
    std::size_t mails;
    std::string trace;   // a trace line expected, or ""
  };
  const std::string confirm = "event scene OnGetGift L\"Alice\" 1 \"\" \"10001\" 2";
  const std::string tellAgain = "event scene OnQueryGift L\"Alice\" 7 \"10001\" 2";
  const std::vector<Case> cases = {
      {"answered once", "1", {}, 1, 1, ""},
      {"confirmed twice", "1", {confirm}, 1, 1, kNoClaimTrace},
      {"refused, then confirmed", "0", {confirm}, 1, 1, kClaimFailedTrace},
      {"refused, confirmed, confirmed", "0", {confirm, confirm}, 1, 1, kNoClaimTrace},
      {"told again after the confirmation", "1", {tellAgain, confirm}, 1, 1, kCardClaimedTrace},
      {"told again after a refusal", "0", {tellAgain}, 1, 0, kClaimPendingTrace},
      {"told again after a refusal timed out", "0", {"advance 6h", tellAgain}, 2, 0, ""},
      {"told again after the confirmation timed out", "1", {"advance 6h", tellAgain, confirm}, 2,
       2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> commands = {"start", "activity state 1 1 1", "player Alice",
                                         std::string("gift Alice 10001 2 ") + c.result,
                                         "login Alice"};
    commands.insert(commands.end(), c.then.begin(), c.then.end());
    const HostRun run = RunScenario(commands);
    ASSERT_EQ(run.exitCode, 0) << run.errors << run.Text();
    EXPECT_EQ(run.Select("getgift ").size(), c.claims) << run.Text();
    EXPECT_EQ(run.Select("letter ").size(), c.mails) << run.Text();
    EXPECT_EQ(run.Select("playerlog ").size(), c.mails) << run.Text();
    if (!c.trace.empty()) {
      EXPECT_TRUE(run.Has(c.trace)) << c.trace << "\n" << run.Text();
    }
  }
}

// A service that tells the card twice before it answers the claim got two
// claims out and two mails back: one claim of a card is out at a time.
TEST(FreshmanCardSystemTest, GiftServiceTellingTwiceClaimsOnce) {
  const std::string query = "event scene OnQueryGift L\"Alice\" 9 \"10001\" 2";
  const std::string answer = "event scene OnGetGift L\"Alice\" 1 \"\" \"10001\" 2";
  const HostRun run = RunScenario({"start", "activity state 1 1 1", "player Alice", "login Alice",
                                   query, query, answer, answer});
  ASSERT_EQ(run.exitCode, 0) << run.errors << run.Text();
  EXPECT_THAT(Claims(run), ElementsAreArray({"getgift Alice \"10001\" 2"}));
  EXPECT_TRUE(run.Has(Trace("FreshmanCardSystem::CheckRequestFreshCardRes:Claim Pending")))
      << run.Text();
  EXPECT_EQ(run.Select("letter ").size(), 1u) << run.Text();
}

// A "Gift.ini" that exists but cannot be read (here a directory of that
// name) is reported like a missing one.
TEST(FreshmanCardSystemTest, UnreadableGiftFileIsReported) {
  const ScratchDir resources("freshman_card");
  std::filesystem::create_directory(resources.Root() / "Gift.ini");
  const HostRun run = RunScenario({"start"}, resources.Path());
  ASSERT_EQ(run.exitCode, 0) << run.errors << run.Text();
  EXPECT_TRUE(run.Has("echo \"FreshmanCardModule！load Gift.ini error\"")) << run.Text();
  EXPECT_FALSE(run.Has(kGiftListTrace)) << run.Text();
  EXPECT_TRUE(run.Has("module FreshmanCardSystem init ok")) << run.Text();
}

// Without LogSystem or LetterSystem, Init reports the first missing module
// at its own location and fails; entries after that change nothing.
TEST(FreshmanCardSystemTest, MissingSiblingFailsInit) {
  struct Case {
    const char* missing;
    const char* location;
  };
  const std::vector<Case> cases = {
      {"LogSystem", ".\\\\FreshmanCardSystem (29)"},
      {"LetterSystem", ".\\\\FreshmanCardSystem (30)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.missing);
    const std::string missing = c.missing;
    const HostRun run = RunScenario({"start without " + missing, "activity state 1 1 1",
                                     "player Alice", "gift Alice 10001 2", "login Alice"});
    ASSERT_EQ(run.exitCode, 0) << run.errors << run.Text();
    EXPECT_TRUE(run.Has("module FreshmanCardSystem init failed")) << run.Text();
    const std::string message = "\"Not exist " + missing + " module!\"";
    const std::string location = std::string("\"") + c.location + "\"";
    const std::vector<std::string> report = {"echo " + message, "echo " + location,
                                             "trace " + message, "trace " + location};
    EXPECT_NE(std::search(run.lines.begin(), run.lines.end(), report.begin(), report.end()),
              run.lines.end())
        << run.Text();
    EXPECT_THAT(run.Select("letter "), ::testing::IsEmpty());
  }
}

struct Registration {
  std::string className;
  std::string eventName;
  EventCallback callback;
  int priority;
};

// The module between a mock kernel and mock siblings: the kernel records the
// registrations and every trace line; one player, Alice, is online.
class FreshmanCardMockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ON_CALL(kernel_, GetResourcePath()).WillByDefault(Return(kResourcePath.c_str()));
    AnswerSiblings(kernel_, {{"LogSystem", &log_}, {"LetterSystem", &letter_}});
    ON_CALL(kernel_, AddClassCallback(_, _, _, _))
        .WillByDefault(Invoke([this](const char* className, const char* eventName,
                                     EventCallback callback, int priority) {
          registrations_.push_back({className, eventName, callback, priority});
          return true;
        }));
    ON_CALL(kernel_, Trace(_)).WillByDefault(Invoke([this](const char* text) {
      traces_.push_back(text);
    }));
    ON_CALL(kernel_, QueryWideStr(alice_, StrEq("Name"))).WillByDefault(Return(u"Alice"));
    ON_CALL(kernel_, FindPlayer(_, _)).WillByDefault(Invoke([this](ObjectId& player,
                                                                   const WideChar* name) {
      player = std::u16string(name) == u"Alice" ? alice_ : ObjectId{};
    }));
    ON_CALL(kernel_, Exists(_)).WillByDefault(Invoke([this](const ObjectId& object) {
      return object == alice_ || object == scene_;
    }));

    module_ = static_cast<IActivityRuleSystem*>(library_.CreateModule("FreshmanCardSystem"));
    ASSERT_NE(module_, nullptr) << "cannot load " << ACTIVITY_MODULE_LIBRARY;
    ASSERT_TRUE(module_->Init(&kernel_));
    ASSERT_TRUE(module_->AfterInit(&kernel_));
    module_->SetActivityState(&kernel_, 1, "1");
    traces_.clear();
  }

  // Fires the handler registered for the event, as the kernel would.
  void Fire(const std::string& className, const std::string& eventName, const ObjectId& self,
            const IVarList& args) {
    for (const Registration& registration : registrations_) {
      if (registration.className == className && registration.eventName == eventName) {
        EXPECT_EQ(registration.callback(&kernel_, self, self, args), 1);
        return;
      }
    }
    ADD_FAILURE() << "no handler for " << className << " " << eventName;
  }

  const std::string kResourcePath = std::string(kBundledResources) + "/";
  NiceMock<MockKernel> kernel_;
  NiceMock<MockLogSystem> log_;
  NiceMock<MockLetterSystem> letter_;
  LoadedLibrary library_;
  IActivityRuleSystem* module_ = nullptr;
  std::vector<Registration> registrations_;
  std::vector<std::string> traces_;
  const ObjectId alice_{7, 1};
  const ObjectId scene_{1, 1};
};

// The five registrations, in order, with the host's trailing numbers.
TEST_F(FreshmanCardMockTest, RegistersEntryAndAnswerHandlers) {
  std::vector<std::string> registered;
  for (const Registration& registration : registrations_) {
    registered.push_back(registration.className + " " + registration.eventName + " " +
                         std::to_string(registration.priority));
  }
  EXPECT_THAT(registered, ElementsAreArray({"player OnCreateClass 3", "player OnLoad 5",
                                            "player OnContinue 5", "BaseScene OnQueryGift 3",
                                            "BaseScene OnGetGift 3"}));
}

// Refusals the reference host never gives: the kernel refuses the query or
// the claim. Each is only traced.
TEST_F(FreshmanCardMockTest, RefusalsAreOnlyTraced) {
  struct Case {
    const char* name;
    bool queryAccepted;
    bool claimAccepted;
    bool queryAnswer;  // fire "OnQueryGift" instead of the player's "OnLoad"
    std::vector<std::string> traces;  // the traced lines, in order
  };
  const std::vector<Case> cases = {
      {"query refused", false, true, false,
       {"Alice", "FreshmanCardSystem::RequestFreshCardStatus:QueryGift Failed"}},
      {"query accepted", true, true, false,
       {"Alice", "FreshmanCardSystem::RequestFreshCardStatus:QueryGift Success"}},
      {"claim refused", true, false, true,
       {"FreshmanCardSystem::CheckRequestFreshCardRes:Gift:", "10001", "2",
        "FreshmanCardSystem::GetFreshCard:GetGift Failed", "Alice"}},
      {"claim accepted", true, true, true,
       {"FreshmanCardSystem::CheckRequestFreshCardRes:Gift:", "10001", "2",
        "FreshmanCardSystem::GetFreshCard:GetGift Success", "Alice"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    traces_.clear();
    std::vector<std::string> claims;
    ON_CALL(kernel_, QueryGift(alice_)).WillByDefault(Return(c.queryAccepted));
    ON_CALL(kernel_, GetGift(_, _, _, _))
        .WillByDefault(Invoke([&](const ObjectId& player, int token, const char* card, int count) {
          claims.push_back(std::string(player == alice_ ? "Alice" : "?") + " " +
                           std::to_string(token) + " " + card + " " + std::to_string(count));
          return c.claimAccepted;
        }));

    CVarList args;
    if (c.queryAnswer) {
      args.AddWideStr(u"Alice");
      args.AddInt(42);
      args.AddString("10001");
      args.AddInt(2);
      Fire("BaseScene", "OnQueryGift", scene_, args);
      EXPECT_THAT(claims, ElementsAreArray({"Alice 42 10001 2"}));
    } else {
      Fire("player", "OnLoad", alice_, args);
      EXPECT_THAT(claims, ::testing::IsEmpty());
    }
    EXPECT_THAT(traces_, ElementsAreArray(c.traces));
  }
}

// On a server that no longer finds a player who left before the
// confirmation came, and that keeps no claim record: the claim remembered
// by the module is mailed by the answer's name, the game log names the
// player the same way, and a second confirmation mails nothing.
TEST_F(FreshmanCardMockTest, ConfirmationForAPlayerGoneIsMailedByName) {
  ON_CALL(kernel_, GetGift(_, _, _, _)).WillByDefault(Return(true));
  CVarList query;
  query.AddWideStr(u"Alice");
  query.AddInt(42);
  query.AddString("10001");
  query.AddInt(2);
  Fire("BaseScene", "OnQueryGift", scene_, query);

  ON_CALL(kernel_, FindPlayer(_, _)).WillByDefault(Invoke([](ObjectId& player, const WideChar*) {
    player = ObjectId{};
  }));
  EXPECT_CALL(letter_, SendLetter(_, _, WideText(u"Alice"), _, _, WideText(u"10001,2,0,0,;"), 5, _))
      .Times(1);
  EXPECT_CALL(log_, WritePlayerLog(_, WideText(u"Alice"), 1051, _)).Times(1);
  CVarList confirm;
  confirm.AddWideStr(u"Alice");
  confirm.AddInt(1);
  confirm.AddString("");
  confirm.AddString("10001");
  confirm.AddInt(2);
  Fire("BaseScene", "OnGetGift", scene_, confirm);
  Fire("BaseScene", "OnGetGift", scene_, confirm);
}

}  // namespace
