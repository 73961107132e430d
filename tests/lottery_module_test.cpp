// The daily lottery (DailyLotterySystemNew) run as a host runs it: each case
// is a scenario for the reference host, whose expect lines are the test.
// The cases use a small configuration whose draws are certain: the free
// draw always lands on grade 3, a ticket draw on grade 4, and every grade
// has a single candidate, so each prize is known in advance.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/Scenario.h"
#include "tests/support/ScratchDir.h"

namespace {

// Level 30: two rows of 101 (grade 1), then 102, 103 and 104 (grades 2 to
// 4). Level 40: one row of 201. Level 50: a section without grades.
constexpr const char* kLotteryTable =
    "[30]\n"
    "Grade1=1,2,1,101\n"
    "Grade2=2,1,1,102\n"
    "Grade3=3,1,1,103\n"
    "Grade4=4,1,1,104\n"
    "[40]\n"
    "Grade1=1,1,1,201\n"
    "[50]\n";

// Free draw: grade 3. Ticket draw: grade 4. Tickets 30001, then 30002.
constexpr const char* kLotteryRak =
    "[Lottery_First]\nRow1=0\nRow2=0\nRow3=1\nRow4=0\n"
    "[Lottery_Second]\nRow1=0\nRow2=0\nRow3=0\nRow4=1\nrefalshCoin=500\n"
    "[Tickets]\nBound=30001\nTicket=30002\n";

struct ScenarioCase {
  const char* name;
  const char* scenario;
  // Replaces kLotteryRak when set.
  const char* lotteryRak = nullptr;
  // Leaves both lottery files out of the resource directory.
  bool withoutLotteryFiles = false;
};

// Runs each case in a resource directory of its own: the bundled resources
// with the lottery files of the case.
void RunCases(const std::vector<ScenarioCase>& cases) {
  for (const ScenarioCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ScratchDir resources("lottery_module_resources");
    resources.Copy(kBundledResources);
    if (c.withoutLotteryFiles) {
      std::filesystem::remove_all(resources.Root() / "Drop");
    } else {
      resources.Write("Drop/Lottery.ini", kLotteryTable);
      resources.Write("Drop/LotteryRak.ini", c.lotteryRak != nullptr ? c.lotteryRak : kLotteryRak);
    }
    ExpectScenarioHolds(c.scenario, c.name, resources.Path());
  }
}

// The lottery day begins with the first NPC menu opening on a later date,
// for every player at once; loads rebuild the prize list only when it is
// empty or a new day has begun since the player's last free draw.
TEST(LotteryModuleTest, NewDayBeginsAtTheFirstMenuOpening) {
  RunCases({
      {"no free draw before the first menu opening",
       R"x(start
npc Npc
player Alice Level=30 DailyLotteryDate=20111108
login Alice
select Alice Npc 50116
expect custom Alice 101024 0 1 0 0 101 101 102 103 104
client Alice 150320
expect sysinfo Alice 2 "32112" L"奖券"
expect-not custom Alice *
show Alice DailyLotteryDate
expect value Alice DailyLotteryDate 20111108
)x"},
      {"one player's menu opening makes a free draw due for another online player",
       R"x(start
clock 2011-11-09 0:5:0
npc Npc
player Alice Level=30 DailyLotteryDate=20111108
player Bob Level=30 DailyLotteryDate=20111108
login Alice
login Bob
select Alice Npc 0
expect menu Alice Npc 2:50116:"94012" 2:60000:"Task00007"
show Npc DailyLotteryDate
expect value Npc DailyLotteryDate 20111109
select Bob Npc 50116
expect custom Bob 101024 0 0 0 0 101 101 102 103 104
client Bob 150320
expect custom Bob 101023 0 0 103
show Bob DailyLotteryDate
expect value Bob DailyLotteryDate 20111109
show Bob LotteryPropIDPlayerTemp
expect value Bob LotteryPropIDPlayerTemp 103
client Bob 150321
expect custom Bob 101025
client Bob 150320
expect sysinfo Bob 2 "32112" L"奖券"
# Another NPC, or the same one, later that day changes nothing.
npc Second
advance 5h
select Bob Second 0
show Second DailyLotteryDate
expect value Second DailyLotteryDate 20111109
client Bob 150320
expect sysinfo Bob 2 "32112" L"奖券"
)x"},
      {"a clock set back across midnight gives no second free draw that lottery day",
       R"x(start
clock 2011-11-10 0:5:0
npc Npc
player Alice Level=30 DailyLotteryDate=20111108
login Alice
select Alice Npc 0
clock 2011-11-09 23:50:0
client Alice 150320
expect custom Alice 101023 0 0 103
show Alice DailyLotteryDate
expect value Alice DailyLotteryDate 20111110
client Alice 150321
client Alice 150320
expect sysinfo Alice 2 "32112" L"奖券"
expect-not custom Alice 101023 *
)x"},
      {"reloads keep the list until a new day has begun",
       R"x(start
npc Npc
player Alice Level=30
login Alice
select Alice Npc 50116
expect custom Alice 101024 0 1 0 0 101 101 102 103 104
# No menu opened yet today: a reload keeps the list, even at a new level.
set Alice Level 40
login Alice
select Alice Npc 50116
expect custom Alice 101024 0 1 0 0 101 101 102 103 104
# The day has begun: the next load builds the list for the current level.
select Alice Npc 0
command Alice 1009
select Alice Npc 50116
expect custom Alice 101024 0 0 0 0 201
)x"},
      {"a bought list and a pending prize survive reloads the same day",
       R"x(start
npc Npc
player Alice Level=30
login Alice
select Alice Npc 0
client Alice 150320
expect custom Alice 101023 0 0 103
set Alice Level 40
money Alice 500
client Alice 150319
expect custom Alice 101024 0 1 103 1 201
set Alice Level 30
login Alice
command Alice 1009
select Alice Npc 50116
expect custom Alice 101024 0 1 103 0 201
# The next day the list is kept until a menu has been opened.
clock 2011-11-10 8:0:0
login Alice
select Alice Npc 50116
expect custom Alice 101024 0 1 103 0 201
select Alice Npc 65000
login Alice
select Alice Npc 50116
expect custom Alice 101024 0 0 103 0 101 101 102 103 104
)x"},
  });
}

// Free draws, ticket draws and takes in order, with each refusal leaving
// tickets, prize and free draw as they were.
TEST(LotteryModuleTest, DrawsAndTakes) {
  RunCases({
      {"two tickets on a new day: free draw, refusal while pending, ticket draw",
       R"x(start
npc Npc
player Alice Level=30
login Alice
give Alice 30002 2
expect custom Alice 101026 2
select Alice Npc 0
client Alice 150320
expect custom Alice 101023 2 0 103
expect-not bag- Alice *
client Alice 150320
expect-not custom Alice *
expect-not sysinfo Alice *
expect-not bag- Alice *
client Alice 150321
expect bag+ Alice 103
expect custom Alice 101026 2
expect itemlog Alice 103 6 L"DailyLottery Item:103 Count:1"
expect custom Alice 101025
expect sysinfo Alice 1 "30006" "103"
expect-not sysinfo Alice 19 *
client Alice 150320
expect bag- Alice 30002 1
expect custom Alice 101026 1
expect custom Alice 101023 1 1 104
client Alice 150321
expect bag+ Alice 104
expect sysinfo Alice 1 "30006" "104"
expect sysinfo Alice 19 "30016" L"Alice" "104"
select Alice Npc 50116
expect custom Alice 101024 1 1 0 0 101 101 102 103 104
)x"},
      {"the first listed ticket the bag holds is spent",
       R"x(start
npc Npc
player Alice Level=30 DailyLotteryDate=20111109
login Alice
give Alice 30002
give Alice 30001
client Alice 150320
expect bag- Alice 30001 1
expect custom Alice 101023 1 1 104
client Alice 150321
client Alice 150320
expect bag- Alice 30002 1
expect custom Alice 101023 0 1 104
)x"},
      {"no ticket and the free draw used: refused with the ticket's name",
       R"x(start
npc Npc
player Alice Level=30
login Alice
select Alice Npc 0
client Alice 150320
client Alice 150321
client Alice 150320
expect sysinfo Alice 2 "32112" L"奖券"
expect-not custom Alice *
show Alice LotteryPropIDPlayerTemp
expect value Alice LotteryPropIDPlayerTemp 0
)x"},
      {"a take with nothing pending does nothing",
       R"x(start
player Alice Level=30
login Alice
client Alice 150321
expect-not custom Alice *
expect-not sysinfo Alice *
expect-not bag+ Alice *
)x"},
      {"a full bag refuses the take until there is room",
       R"x(start
npc Npc
player Alice Level=30
login Alice
select Alice Npc 0
client Alice 150320
expect custom Alice 101023 0 0 103
bag Alice 0
client Alice 150321
expect sysinfo Alice 1 "7047"
expect-not bag+ Alice *
expect-not custom Alice 101025
expect-not itemlog Alice *
client Alice 150321
expect sysinfo Alice 1 "7047"
show Alice LotteryPropIDPlayerTemp
expect value Alice LotteryPropIDPlayerTemp 103
client Alice 150320
expect-not custom Alice *
bag Alice 20
client Alice 150321
expect bag+ Alice 103
expect custom Alice 101025
show Alice LotteryPropIDPlayerTemp
expect value Alice LotteryPropIDPlayerTemp 0
)x"},
      {"an empty prize list: the draw gives nothing and the free draw stays due",
       R"x(start
npc Npc
player Alice Level=50
player Bob Level=99 DailyLotteryDate=20111109
login Alice
login Bob
give Bob 30001
select Alice Npc 0
select Alice Npc 50116
expect custom Alice 101024 0 0 0 0
client Alice 150320
expect-not custom Alice *
show Alice DailyLotteryDate
expect value Alice DailyLotteryDate 0
show Alice LotteryPropIDVeryGoodLevel
expect value Alice LotteryPropIDVeryGoodLevel 3
client Alice 150320
expect-not sysinfo Alice *
# A ticket draw that finds no prize spends no ticket.
client Bob 150320
expect-not bag- Bob *
expect-not custom Bob *
show Bob LotteryPropIDVeryGoodLevel
expect value Bob LotteryPropIDVeryGoodLevel 4
)x"},
  });
}

// A paid refresh: refused below the price with nothing spent or rebuilt;
// at the price, paid, announced, and the new list sent.
TEST(LotteryModuleTest, PaidRefresh) {
  RunCases({
      {"too little money",
       R"x(start
player Alice Level=30
login Alice
set Alice Level 40
money Alice 499
client Alice 150319
expect sysinfo Alice 2 "32002"
expect-not capital- Alice *
expect-not custom Alice *
expect-not msgbox Alice *
show Alice DailyLottoryRec
expect row Alice DailyLottoryRec 0 101 1
expect-not row Alice DailyLottoryRec 0 201 1
)x"},
      {"exactly the price",
       R"x(start
player Alice Level=30
login Alice
give Alice 30001
set Alice Level 40
money Alice 500
client Alice 150319
expect capital- Alice 0 500
expect sysinfo Alice 1 "32039" 500
expect msgbox Alice 0 "60011"
expect custom Alice 101024 1 1 0 1 201
show Alice DailyLottoryRec
expect row Alice DailyLottoryRec 0 201 1
)x"},
      {"a free refresh needs no money",
       R"x(start
player Alice Level=30
login Alice
client Alice 150319
expect capital- Alice 0 0
expect sysinfo Alice 1 "32039" 0
expect custom Alice 101024 0 1 0 1 101 101 102 103 104
)x",
       "[Lottery_First]\nRow3=1\n[Lottery_Second]\nRow4=1\n[Tickets]\nBound=30001\n"},
  });
}

// A negative refalshCoin reached DeductCapital as a negative amount (which a
// server may credit) and the player was told that the refresh was paid. A
// negative price reads as 0: the refresh is free, and nothing below 0 is
// ever deducted.
TEST(LotteryModuleTest, NegativeRefreshPriceIsFree) {
  struct Price {
    const char* name;
    const char* price;
    const char* money;     // the player's capital before the refresh
    const char* deducted;  // the amount of the deduction
  };
  const std::vector<Price> prices = {
      {"-100 with no money", "-100", "0", "0"},
      {"-100 with money", "-100", "700", "0"},
      {"-1 with no money", "-1", "0", "0"},
      {"0 with no money", "0", "0", "0"},
      {"1 with 1", "1", "1", "1"},
  };
  for (const Price& p : prices) {
    SCOPED_TRACE(p.name);
    const std::string price = p.price;
    const std::string money = p.money;
    const std::string deducted = p.deducted;
    const std::string rak = "[Lottery_First]\nRow3=1\n[Lottery_Second]\nRow4=1\nrefalshCoin=" +
                            price + "\n[Tickets]\nBound=30001\n";
    const std::string scenario =
        "start\nplayer Alice Level=30\nlogin Alice\nset Alice Level 40\n"
        "money Alice " + money + "\nclient Alice 150319\n"
        "expect-not capital- Alice 0 -*\n"
        "expect capital- Alice 0 " + deducted + "\n"
        "expect sysinfo Alice 1 \"32039\" " + deducted + "\n"
        "expect msgbox Alice 0 \"60011\"\n"
        "expect custom Alice 101024 0 1 0 1 201\n";
    RunCases({{"refresh", scenario.c_str(), rak.c_str()}});
  }
}

// The NPC menu: the text line, the lottery entry when the host's query
// allows it, and the leave entry; the other entries.
TEST(LotteryModuleTest, NpcMenu) {
  RunCases({
      {"title, lottery entry and leave entry",
       R"x(start
npc Npc TaskMenuTitle="T0001" FuncNpcDes="D0001"
player Alice Level=30
login Alice
select Alice Npc 0
expect menu Alice Npc 0:0:"T0001" 2:50116:"94012" 2:60000:"Task00007"
)x"},
      {"no title: no text line when opened, the description when reopened",
       R"x(start
npc Npc FuncNpcDes="D0001"
player Alice Level=30
login Alice
select Alice Npc 0
expect menu Alice Npc 2:50116:"94012" 2:60000:"Task00007"
select Alice Npc 65000
expect menu Alice Npc 0:0:"D0001" 2:50116:"94012" 2:60000:"Task00007"
)x"},
      {"the host's query hides the lottery entry",
       R"x(start
npc Npc
player Alice Level=30
login Alice
menu-answer 0
select Alice Npc 0
expect menu Alice Npc 2:60000:"Task00007"
)x"},
      {"leave entry, and entries the lottery does not know",
       R"x(start
npc Npc
player Alice Level=30
login Alice
select Alice Npc 60000
expect custom Alice 10002
select Alice Npc 12345
expect-not menu Alice *
expect-not custom Alice *
show Npc DailyLotteryDate
expect value Npc DailyLotteryDate 0
)x"},
  });
}

// Every change of a player's bag tells the player the ticket count, each
// listed id counted (an id listed twice counts twice).
TEST(LotteryModuleTest, TicketCountOnEveryBagChange) {
  RunCases({
      {"any item, added or removed",
       R"x(start
player Alice Level=30
login Alice
give Alice 777
expect custom Alice 101026 0
give Alice 30001 2
expect custom Alice 101026 2
give Alice 30002
expect custom Alice 101026 3
remove Alice 30001
expect custom Alice 101026 2
)x"},
      {"an id listed twice",
       R"x(start
player Alice Level=30
login Alice
give Alice 30001
expect custom Alice 101026 2
give Alice 30002
expect custom Alice 101026 3
)x",
       "[Lottery_First]\nRow3=1\n[Lottery_Second]\nRow4=1\n[Tickets]\na=30001\nb=30002\nc=30001\n"},
  });
}

// Start-up: a missing sibling stops Init before the files are read (with
// the files missing too, no file is reported); a missing file is traced
// with its full path and leaves the lottery empty.
TEST(LotteryModuleTest, StartUpProblems) {
  // clang-format off
  const std::vector<std::string> siblings = {"SysInfoSystem", "ContainerBaseSystem", "LogSystem",
                                             "CapitalSystem", "MsgBoxSystem"};
  std::vector<std::string> names;
  std::vector<std::string> scenarios;
  for (const std::string& sibling : siblings) {
    const std::string missing = "Not exist " + sibling + " module!";
    names.push_back("without " + sibling);
    scenarios.push_back("trace on\n"
                        "start without " + sibling + "\n"
                        "expect module DailyLotterySystemNew init failed\n"
                        "expect echo \"" + missing + "\"\n"
                        "expect trace \"" + missing + "\"\n"
                        "expect trace \"DailyLotterySystemNew (*)\"\n"
                        "expect-not trace \"[Error]LotteryEvent*\"\n");
  }
  std::vector<ScenarioCase> cases;
  for (std::size_t i = 0; i < siblings.size(); ++i) {
    cases.push_back({names[i].c_str(), scenarios[i].c_str(), nullptr, true});
  }
  // clang-format on
  cases.push_back({"missing files",
                   R"x(trace on
start
expect module DailyLotterySystemNew init ok
expect trace "[Error]LotteryEvent::LoadResource:Lottery.ini--No found file"
expect trace "*/Drop\\Lottery.ini"
expect trace "[Error]LotteryEvent::LoadResource:LotteryRak.ini--No found file"
expect trace "*/Drop\\LotteryRak.ini"
trace off
npc Npc
player Alice Level=30
login Alice
give Alice 30001
expect custom Alice 101026 0
select Alice Npc 0
select Alice Npc 50116
expect custom Alice 101024 0 0 0 0
client Alice 150320
expect-not custom Alice *
money Alice 0
client Alice 150319
expect sysinfo Alice 1 "32039" 0
)x",
                   nullptr, true});
  RunCases(cases);
}

}  // namespace
