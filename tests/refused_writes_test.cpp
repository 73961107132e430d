// A write the kernel refuses never lets a prize be given twice, nor spends
// what it was meant to pay for: each case runs once on the reference host
// as it is (the prize is given, once) and once with the write refused (no
// prize, and the refusal reported), so that both directions hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Host/HostKernel.h"
#include "Host/ReferenceHost.h"
#include "Host/ScenarioRunner.h"
#include "tests/support/Scenario.h"

namespace {

struct Case {
  const char* name;
  std::vector<std::string> before;  // run with the kernel as it is
  HostKernel::RefusedWrites fault;  // then planted, in the refusing run
  std::vector<std::string> after;
  std::string owedLine;    // the prefix of the line that gives the prize
  int owed;                // how many such lines the kernel as it is gives
  std::string reportPart;  // a phrase of the refusal's Echo line
  int reports;             // how many refusals the refusing run reports
};

HostKernel::RefusedWrites RefusedProperty(const std::string& name) {
  HostKernel::RefusedWrites fault;
  fault.property = name;
  return fault;
}

HostKernel::RefusedWrites RefusedData(const std::string& name) {
  HostKernel::RefusedWrites fault;
  fault.data = name;
  return fault;
}

const std::vector<std::string> kLotteryOpened = {"trace on",
                                                 "start",
                                                 "clock 2011-11-09 8:0:0",
                                                 "npc Lottery TaskMenuTitle=\"T94010\"",
                                                 "player Alice Level=35",
                                                 "login Alice",
                                                 "give Alice 30001 4",
                                                 "select Alice Lottery 0",
                                                 "select Alice Lottery 50116"};

std::vector<std::string> With(std::vector<std::string> lines,
                              const std::vector<std::string>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

int CountStartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
  int count = 0;
  for (const std::string& line : lines) count += line.rfind(prefix, 0) == 0 ? 1 : 0;
  return count;
}

int CountEchoes(const std::vector<std::string>& lines, const std::string& part) {
  int count = 0;
  for (const std::string& line : lines) {
    count += line.rfind("echo ", 0) == 0 && line.find(part) != std::string::npos ? 1 : 0;
  }
  return count;
}

TEST(RefusedWritesTest, NoPrizeTwiceAndNothingSpentForNothing) {
  const Case cases[] = {
      {"online prize: GetGiftCount refused",
       {"trace on", "start", "clock 2011-11-09 8:0:0",
        "activity param 2 \"ActiveTime,10|5001#ActiveTime,30|5002\" 1", "activity state 2 1 1",
        "player Alice", "login Alice"},
       RefusedProperty("GetGiftCount"),
       {"advance 10m", "client Alice 84210", "client Alice 84210", "client Alice 84210",
        "client Alice 84210"},
       "bag+ Alice 5001",
       1,
       "GetGiftCount cannot be written",
       1},
      {"counting letter: TotalOnlineActivityDays refused",
       {"trace on", "start", "clock 2011-11-09 9:0:0",
        "activity param 6 \"TotalOnlineDays,1|5001,1\" 6002",
        "activity letter 6 \"Activity days#One day\" 6002", "activity state 6 1 6002",
        "player Bob TotalOnlineDays=20 TotalOnlineActivityDays=0", "login Bob"},
       RefusedProperty("TotalOnlineActivityDays"),
       {"set Bob TotalOnlineDays 21", "set Bob TotalOnlineDays 22", "set Bob TotalOnlineDays 23"},
       "letter L\"System\" L\"Bob\"",
       1,
       "TotalOnlineActivityDays cannot be written",
       1},
      {"lottery free draw: DailyLotteryDate refused",
       kLotteryOpened,
       RefusedProperty("DailyLotteryDate"),
       {"client Alice 150320", "client Alice 150321", "client Alice 150320"},
       "custom Alice 101023 4 0",
       1,
       "the draw is refused",
       2},
      {"lottery draw: the pending prize refused",
       With(kLotteryOpened, {"remove Alice 30001 3"}),
       RefusedData("LotteryPropIDPlayerTemp"),
       {"client Alice 150320", "client Alice 150321", "client Alice 150320", "client Alice 150321",
        "client Alice 150320"},
       "bag- Alice 30001",
       1,
       "the draw is refused",
       3},
      {"lottery take: clearing the pending prize refused",
       With(kLotteryOpened, {"client Alice 150320"}),
       RefusedData("LotteryPropIDPlayerTemp"),
       {"client Alice 150321", "client Alice 150321"},
       "bag+ Alice 22203",
       1,
       "cannot be cleared: the prize is not given",
       2},
  };
  for (const Case& c : cases) {
    for (const bool refused : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (refused ? ", refused" : ", kernel as it is"));
      ScenarioSession session("refused_writes", BuiltLibraryOptions());
      for (const std::string& line : c.before) ASSERT_TRUE(session.RunLine(line)) << line;
      if (refused) session.Host().Kernel().PlantRefusedWrites(c.fault);
      std::vector<std::string> output;
      for (const std::string& line : c.after) {
        ASSERT_TRUE(session.RunLine(line)) << line << "\n" << session.Errors();
        const std::vector<std::string>& lines = session.CommandLines();
        output.insert(output.end(), lines.begin(), lines.end());
      }
      std::string all;
      for (const std::string& line : output) all += line + "\n";
      EXPECT_EQ(CountStartingWith(output, c.owedLine), refused ? 0 : c.owed) << all;
      EXPECT_EQ(CountEchoes(output, c.reportPart), refused ? c.reports : 0) << all;
      session.Finish();
    }
  }
}

}  // namespace
