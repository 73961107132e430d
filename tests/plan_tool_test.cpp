// activity-host plan check, show and export, and lint's check of the plans
// in a resource directory: the findings a table of broken plans must get,
// the example festival that must pass, the JSON a server applies, and the
// calendar as text and as SVG.
#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Host/FestivalPlan.h"
#include "Tools/Lint.h"
#include "Tools/PlanTool.h"
#include "tests/support/ScratchDir.h"

namespace {

constexpr const char* kFestivalPlan = ACTIVITY_SOURCE_DIR "/examples/plans/spring-festival.ini";

struct ToolRun {
  int exitCode = 0;
  std::string out;
  std::string err;
};

ToolRun RunPlan(const std::vector<std::string>& args) {
  std::ostringstream out;
  std::ostringstream err;
  ToolRun run;
  run.exitCode = RunPlanCommand(args, out, err);
  run.out = out.str();
  run.err = err.str();
  return run;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The festival plan with one line replaced (text of the whole line).
std::string FestivalWith(const std::string& line, const std::string& replacement) {
  std::string text = ReadWhole(kFestivalPlan);
  const std::size_t at = text.find(line + "\n");
  EXPECT_NE(at, std::string::npos) << line;
  if (at != std::string::npos) text.replace(at, line.size(), replacement);
  return text;
}

// The 1-based line of the first line of text that begins with prefix after
// the line of section.
int LineOf(const std::string& text, const std::string& section, const std::string& prefix) {
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  bool inSection = section.empty();
  while (std::getline(lines, line)) {
    ++number;
    if (line == section) inSection = true;
    if (inSection && line.rfind(prefix, 0) == 0) return number;
  }
  return -1;
}

TEST(PlanCheckTest, TheExampleFestivalIsClean) {
  const ToolRun run = RunPlan({"check", kFestivalPlan});
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("6 activities, no errors, no warnings"), std::string::npos) << run.out;
}

TEST(PlanCheckTest, FindsWhatTheModulesWouldDoOtherwise) {
  struct Case {
    const char* what;
    std::string text;
    std::string section;  // where the finding's line lies: the first line
    std::string prefix;   // after section that begins with prefix
    const char* part;
  };
  const std::vector<Case> cases = {
      {"a date prize whose start day is not the plan's",
       FestivalWith("dates = 2026-12-14,2026-12-27", "dates = 2026-12-15,2026-12-27"),
       "[login-3-days]", "dates",
       "the start day 2026-12-15 is not the day the plan turns the activity on (2026-12-14"},
      {"a date prize whose end day is not the plan's",
       FestivalWith("dates = 2026-12-14,2026-12-27", "dates = 2026-12-14,2026-12-28"),
       "[login-3-days]", "dates", "the end day 2026-12-28 is not the last day"},
      {"a date prize without dates",
       FestivalWith("dates = 2026-12-14,2026-12-27", "; no dates"), "[login-3-days]",
       "[login-3-days]", "has no dates"},
      {"a date prize watching another property",
       FestivalWith("param = LastContinueDays,3|5101,1", "param = Level,3|5101,1"),
       "[login-3-days]", "param",
       "the watched property \"Level\" never reaches the module: only changes of "
       "\"LastContinueDays\" do (names compare exactly), so the letter is never sent"},
      {"an achievement watching another property",
       ReadWhole(kFestivalPlan) +
           "\n[level]\ntype = 6\nid = 6001\nparam = Level,30|5001,1\nletter = a#b\n"
           "on = 2026-12-14 00:00\noff = 2026-12-28 00:00\n",
       "[level]", "param", "only changes of \"TotalOnlineDays\" do"},
      {"a letter without attachments (the explainer's verdict)",
       FestivalWith("param = LastContinueDays,3|5101,1", "param = LastContinueDays,3|61003"),
       "[login-3-days]", "param", "the letter has no attachments"},
      {"dates for a module that reads none",
       FestivalWith("param = ActiveTime,10|5001#ActiveTime,30|5002#ActiveTime,60|5003",
                    "param = ActiveTime,10|5001\ndates = 2026-12-14,2026-12-27"),
       "[online-ladder]", "dates", "OnlinePrizeSystem reads no dates"},
      {"a letter for the double experience",
       FestivalWith("param = Mul,2", "param = Mul,2\nletter = a#b"), "[weekend-double-exp]",
       "letter", "DoubleExpSystem reads no letter"},
      {"an activity that never runs",
       FestivalWith("weekly = Sat 00:00 - Mon 00:00", "; weekly = Sat 00:00 - Mon 00:00"),
       "[weekend-double-exp]", "[weekend-double-exp]", "it is never turned on"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    const FestivalPlan plan = ReadFestivalPlanText(test.text, "plan.ini");
    const std::vector<PlanFinding> findings = CheckPlan(plan, ExpandPlan(plan));
    std::string all;
    for (const PlanFinding& finding : findings) all += FormatPlanFinding("plan.ini", finding) + "\n";
    ASSERT_FALSE(findings.empty());
    const int line = LineOf(test.text, test.section, test.prefix);
    bool found = false;
    for (const PlanFinding& finding : findings) {
      found = found || (finding.line == line && finding.message.find(test.part) != std::string::npos);
    }
    EXPECT_TRUE(found) << "line " << line << "\n" << all;
  }
}

TEST(PlanCheckTest, ExitsOneOnWarningsAndTwoForABadCommandLine) {
  const ScratchDir dir("plan_check");
  const std::string broken = dir.Write("broken.ini", FestivalWith("type = 3", "type = 3\nletter = x"));
  const ToolRun warned = RunPlan({"check", broken});
  EXPECT_EQ(warned.exitCode, 1);
  EXPECT_NE(warned.out.find(broken + ":"), std::string::npos) << warned.out;
  EXPECT_NE(warned.out.find(": warning: letter: DailyLotterySystemNew reads no letter"),
            std::string::npos)
      << warned.out;
  EXPECT_NE(warned.out.find("no errors, 1 warnings"), std::string::npos) << warned.out;

  const std::vector<std::vector<std::string>> bad = {
      {},
      {"draw", kFestivalPlan},
      {"check"},
      {"check", dir.Path() + "missing.ini"},
      {"check", kFestivalPlan, "--svg", "x.svg"},
      {"export", kFestivalPlan},
      {"export", kFestivalPlan, "--from", "2026-12-14"},
      {"show", kFestivalPlan, "--from", "2026/12/14", "--until", "2026-12-20"},
      {"show", kFestivalPlan, "--from", "2026-12-20", "--until", "2026-12-14"},
      {"check", kFestivalPlan, "--resources", dir.Path() + "nowhere"},
  };
  for (const std::vector<std::string>& args : bad) {
    std::string text;
    for (const std::string& arg : args) text += arg + " ";
    SCOPED_TRACE(text);
    const ToolRun run = RunPlan(args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("usage:"), std::string::npos) << run.err;
  }
}

TEST(PlanExportTest, GivesTheTimedPushesAsOneJsonDocument) {
  const ToolRun run =
      RunPlan({"export", kFestivalPlan, "--from", "2026-12-14 00:00", "--until", "2026-12-21"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const nlohmann::json document = nlohmann::json::parse(run.out);
  EXPECT_EQ(document["timeZone"], "Asia/Shanghai");
  EXPECT_EQ(document["from"]["time"], "2026-12-14T00:00:00+08:00");
  EXPECT_EQ(document["until"]["moment"], 1797782400);  // 2026-12-21 00:00 +08:00
  const nlohmann::json& pushes = document["pushes"];
  ASSERT_TRUE(pushes.is_array());
  // As of the start: 6 activities, with 1 + 3 + 3 + 3 + 0 + 1 texts.
  std::size_t start = 0;
  while (start < pushes.size() && pushes[start]["reason"] == "start") ++start;
  EXPECT_EQ(start, 6u + 11u);
  EXPECT_EQ(pushes[0]["type"], 2);
  EXPECT_EQ(pushes[0]["operation"], "param");
  EXPECT_EQ(pushes[0]["value"], "ActiveTime,10|5001#ActiveTime,30|5002#ActiveTime,60|5003");
  EXPECT_EQ(pushes[1]["operation"], "state");
  EXPECT_EQ(pushes[1]["value"], 1);
  EXPECT_EQ(pushes[3]["value"], "连续登录三天#节日快乐：这是你的三天奖励");
  EXPECT_EQ(pushes[start - 1]["module"], "DoubleExpSystem");
  EXPECT_EQ(pushes[start - 1]["value"], 0);
  // Then the weekend: on Saturday 00:00, off again at Monday 00:00, which is
  // the end of the period and so left to the next.
  ASSERT_EQ(pushes.size(), start + 2);
  EXPECT_EQ(pushes[start]["moment"], 1797609600);
  EXPECT_EQ(pushes[start]["time"], "2026-12-19T00:00:00+08:00");
  EXPECT_EQ(pushes[start]["reason"], "on");
  EXPECT_EQ(pushes[start]["operation"], "param");
  EXPECT_EQ(pushes[start + 1]["operation"], "state");
  EXPECT_EQ(pushes[start + 1]["value"], 1);
  EXPECT_EQ(pushes[start + 1]["id"], "1");
  EXPECT_EQ(pushes[start + 1]["activity"], "weekend-double-exp");
}

TEST(PlanShowTest, DrawsTheCalendarAsTextAndSvg) {
  const ScratchDir dir("plan_show");
  const std::string svgPath = dir.Path() + "festival.svg";
  const ToolRun run = RunPlan({"show", kFestivalPlan, "--svg", svgPath});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("Spring festival 2026 (Asia/Shanghai), 2026-12-14 00:00 to 2026-12-28 "
                         "00:00, one column per day"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("Mo Tu We Th Fr Sa Su Mo Tu We Th Fr Sa Su\n"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("weekend-double-exp (DoubleExpSystem, id 1)   .  .  .  .  . ## ##  .  . "
                         " .  .  . ## ##\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("  on 2026-12-26 00:00, off 2026-12-28 00:00 (line 57, weekly)"),
            std::string::npos)
      << run.out;

  const std::string svg = ReadWhole(svgPath);
  EXPECT_EQ(svg.rfind("<svg ", 0), 0u);
  EXPECT_NE(svg.find("</svg>"), std::string::npos);
  // Four weekend days shaded; 5 activities of one window and 2 weekends.
  const auto count = [&svg](const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = svg.find(part); at != std::string::npos; at = svg.find(part, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("fill=\"#e4e4ec\""), 4u);
  EXPECT_EQ(count("rx=\"3\""), 7u);
  EXPECT_EQ(count("#c00000"), 0u);
  EXPECT_NE(svg.find(">12/19 00:00 - 12/21 00:00<"), std::string::npos);

  // A plan with a warning: its activity and the warning in red.
  const std::string broken = dir.Write(
      "broken.ini", FestivalWith("param = Mul,2", "param = Mul,2\nletter = a#b"));
  const ToolRun warned = RunPlan({"show", broken, "--from", "2026-12-19", "--until", "2026-12-20",
                              "--svg", svgPath});
  EXPECT_EQ(warned.exitCode, 0) << warned.err;
  EXPECT_NE(warned.out.find("one column per hour"), std::string::npos) << warned.out;
  const std::string redSvg = ReadWhole(svgPath);
  EXPECT_NE(redSvg.find("fill=\"#c00000\" font-weight=\"bold\">weekend-double-exp"),
            std::string::npos);
  EXPECT_NE(redSvg.find("DoubleExpSystem reads no letter"), std::string::npos);
}

TEST(PlanLintTest, LintChecksThePlansOfAResourceDirectory) {
  const ScratchDir dir("plan_lint");
  dir.Copy(ACTIVITY_SOURCE_DIR "/examples/resources");
  dir.Write("plans/festival.ini", ReadWhole(kFestivalPlan));
  dir.Write("plans/broken.ini",
            FestivalWith("on = 2026-12-14 00:00\noff = 2026-12-28 00:00\n\n[lottery]",
                         "on = 2026-12-14 00:00\noff = 2026-12-13 00:00\n\n[lottery]"));
  dir.Write("plans/notes.txt", "not a plan");
  EXPECT_EQ(FindPlanFiles(dir.Path()),
            (std::vector<std::string>{"plans/broken.ini", "plans/festival.ini"}));
  std::ostringstream out;
  std::ostringstream err;
  const int exitCode = RunLintCommand({"--resources", dir.Path()}, "", out, err);
  EXPECT_EQ(exitCode, 1) << out.str() << err.str();
  EXPECT_NE(out.str().find("plans/broken.ini:45: error: off 2026-12-13 00:00 is not after its on "
                           "2026-12-14 00:00 (line 44)"),
            std::string::npos)
      << out.str();
  EXPECT_EQ(out.str().find("plans/festival.ini"), std::string::npos) << out.str();
}

}  // namespace
