// Date prizes (DatePrizeSystem), run as a host runs them: each case is a
// small scenario for the reference host on a freshly loaded library, and the
// test compares the prize letters it prints. The property types the
// reference host cannot report are covered in attri_achieve_test.cpp.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/Scenario.h"

namespace {

// The FILE of the scenarios' error messages.
constexpr const char* kScenarioName = "date_prize_test";

// Runs the commands in a fresh host and answers the letters it sends, in
// order.
std::vector<std::string> Letters(const std::vector<std::string>& commands) {
  return RunAndSelect(ScenarioText(commands), kScenarioName, {"letter "});
}

// The line of a prize letter as the host prints it.
std::string Letter(const std::string& player, const std::string& subject,
                   const std::string& attachment) {
  return "letter L\"System\" L\"" + player + "\" L\"" + subject + "\" L\"\" L\"" + attachment +
         "\" 1 L\"\"";
}

// The letters of one running activity 1 (target, rewards 5001 x1, subject
// "Run", the given dates) when, at clock, Alice's "LastContinueDays" is set
// to run.
std::vector<std::string> LettersOfOneChange(const std::string& clock, const std::string& dates,
                                            const std::string& target, int run) {
  return Letters({"start", "clock " + clock,
                  "activity param 8 \"LastContinueDays," + target + "|5001,1\" 1",
                  "activity letter 8 \"Run\" 1", "activity dates 8 \"" + dates + "\" 1",
                  "activity state 8 1 1", "player Alice LastContinueDays=-5", "login Alice",
                  "set Alice LastContinueDays " + std::to_string(run)});
}

// Alice's letter of that activity, or none.
std::vector<std::string> RunLetters(bool sent) {
  if (!sent) return {};
  return {Letter("Alice", "Run", "5001,1,,,;")};
}

// One change of "LastContinueDays" on one day: the run (the value plus 1) is
// capped by the day of the activity (1 on the start day) and compared with
// the target; before the start (day 0 or less) nothing is sent. The time of day does not matter, nor
// does the end day. The start is read as a time text after " 0:0:0" is
// appended; one that does not parse reads as before 1970, which leaves the
// run uncapped; a start day so far ahead that the seconds
// to it leave the 32-bit range counts as the nearest int limit, day -24854.
TEST(DatePrizeSystemTest, DayNumberAndRun) {
  struct Case {
    const char* name;
    const char* clock;
    const char* dates;
    int run;  // what LastContinueDays is set to
    const char* target;
    bool letter;
  };
  const char* week = "2011-11-09,2011-11-15";
  const std::vector<Case> cases = {
      {"day 3, a run of 3", "2011-11-11 12:0:0", week, 2, "3", true},
      {"day 2 caps a run of 3 at 2", "2011-11-10 12:0:0", week, 2, "3", false},
      {"day 2 caps a run of 3 at 2, target 2", "2011-11-10 12:0:0", week, 2, "2", true},
      {"start day, a run of 1", "2011-11-09 0:0:0", week, 0, "1", true},
      {"start day caps a long run at 1", "2011-11-09 23:59:59", week, 30, "1", true},
      {"start day, target 2", "2011-11-09 8:0:0", week, 1, "2", false},
      {"day 4 caps a run of 11 at 4", "2011-11-12 8:0:0", week, 10, "4", true},
      {"day 4, the run of 11 itself does not count", "2011-11-12 8:0:0", week, 10, "11", false},
      {"a run shorter than the activity", "2011-11-14 8:0:0", week, 1, "2", true},
      {"after the end day", "2011-12-25 8:0:0", week, 6, "7", true},
      {"the day before the start, target 1", "2011-11-08 8:0:0", week, 5, "1", false},
      {"two days before the start, target -1 (its day number)", "2011-11-07 8:0:0", week, 5,
       "-1", false},
      {"a start day without leading zeros", "2011-11-11 8:0:0", "2011-11-9", 2, "3", true},
      {"a start day with an hour starts at that hour", "2011-11-11 8:0:0", "2011-11-09 18", 2,
       "2", true},
      {"only the first entry of the dates", "2011-11-11 8:0:0", "2011-11-09#2011-11-11", 2, "3",
       true},
      {"no dates: the run is not capped", "2011-11-11 8:0:0", "", 40, "41", true},
      {"a malformed start: the run is not capped", "2011-11-11 8:0:0", "garbage,2011-11-15", 40,
       "41", true},
      {"a start without its day is the month's day 0", "2011-11-11 8:0:0", "2011-11", 40, "12",
       true},
      {"a start after the year 3000: not capped", "2011-11-11 8:0:0", "3001-1-1", 40, "41", true},
      {"a start far ahead: day -24854 sends nothing", "2011-11-11 8:0:0", "2999-12-31", 2,
       "-24854", false},
      {"a start far ahead: not day 1", "2011-11-11 8:0:0", "2999-12-31", 0, "1", false},
      {"the largest run is capped too", "2011-11-11 8:0:0", week, 2147483647, "3", true},
      {"a target that is not a number reads as 0", "2011-11-09 8:0:0", week, -1, "x", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LettersOfOneChange(c.clock, c.dates, c.target, c.run), RunLetters(c.letter));
  }
}

// Before the start the day number is 0 or less, and a target of 0 (or one
// that reads as 0) once matched it: every change of the run mailed the
// prize before the activity had begun. Nothing goes out before the first
// day, whatever the target; from the start day on, the check counts as
// ever.
TEST(DatePrizeSystemTest, TargetZeroSendsNothingBeforeTheStart) {
  struct Case {
    const char* name;
    const char* clock;
    int run;  // what LastContinueDays is set to
    const char* target;
    bool letter;
  };
  const std::vector<Case> cases = {
      {"target 0, the day before", "2011-11-08 12:0:0", 3, "0", false},
      {"target 0, the last second before the start", "2011-11-08 23:59:59", 3, "0", false},
      {"a target that reads as 0, the day before", "2011-11-08 12:0:0", 3, "none", false},
      {"an empty target, the day before", "2011-11-08 12:0:0", 3, "", false},
      {"target 0 and a run of 0 days, the day before", "2011-11-08 12:0:0", -1, "0", false},
      {"target 0, a week before", "2011-11-02 12:0:0", 3, "0", false},
      {"target 1, the start day at midnight", "2011-11-09 0:0:0", 3, "1", true},
      {"target 0, the start day: a run of 1 does not match", "2011-11-09 0:0:0", 3, "0", false},
      {"target 0, the start day: a run of 0 days matches", "2011-11-09 0:0:0", -1, "0", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LettersOfOneChange(c.clock, "2011-11-09,2011-11-15", c.target, c.run),
              RunLetters(c.letter));
  }
}

// Which changes reach which activities: only running activities that watch
// the reported name, each one in ascending order of id, again at every
// change that meets the target; the total of days online is not watched by
// this module.
TEST(DatePrizeSystemTest, Activities) {
  struct Case {
    const char* name;
    std::vector<std::string> commands;
    std::vector<std::string> letters;
  };
  auto configure = [](const std::string& id, const std::string& params,
                      const std::string& subject) {
    return std::vector<std::string>{
        "activity param 8 \"" + params + "\" " + id,
        "activity letter 8 \"" + subject + "\" " + id,
        "activity dates 8 \"2011-11-09,2011-11-15\" " + id,
    };
  };
  auto join = [](std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  const std::string three = "LastContinueDays,3|5001,1";
  const std::vector<Case> cases = {
      {"running",
       join({configure("1", three, "A"), {"activity state 8 1 1", "set Alice LastContinueDays 2"}}),
       {Letter("Alice", "A", "5001,1,,,;")}},
      {"stopped",
       join({configure("1", three, "A"),
             {"activity state 8 1 1", "activity state 8 0 1", "set Alice LastContinueDays 2"}}),
       {}},
      {"a state before the configuration is not kept",
       join({{"activity state 8 1 1"}, configure("1", three, "A"),
             {"set Alice LastContinueDays 2"}}),
       {}},
      {"another watched name",
       join({configure("1", "TotalOnlineDays,3|5001,1", "A"),
             {"activity state 8 1 1", "set Alice LastContinueDays 2",
              "set Alice TotalOnlineDays 2"}}),
       {}},
      {"a watched name in another case",
       join({configure("1", "lastcontinuedays,3|5001,1", "A"),
             {"activity state 8 1 1", "set Alice LastContinueDays 2"}}),
       {}},
      {"again at every change that meets the target",
       join({configure("1", three, "A"),
             {"activity state 8 1 1", "set Alice LastContinueDays 2",
              "set Alice LastContinueDays 5", "set Alice LastContinueDays 0",
              "set Alice LastContinueDays 3"}}),
       {Letter("Alice", "A", "5001,1,,,;"), Letter("Alice", "A", "5001,1,,,;"),
        Letter("Alice", "A", "5001,1,,,;")}},
      {"two activities in ascending order of id",
       join({configure("20", "LastContinueDays,3|7001,1", "Twenty"),
             configure("3", "LastContinueDays,3|7002,1;7003,2", "Three"),
             {"activity state 8 1 20", "activity state 8 1 3", "set Alice LastContinueDays 2"}}),
       {Letter("Alice", "Three", "7002,1,,,;7003,2,,,;"), Letter("Alice", "Twenty", "7001,1,,,;")}},
      {"two activities with their own start days",
       join({configure("1", three, "A"),
             {"activity param 8 \"LastContinueDays,3|5001,1\" 2", "activity letter 8 \"B\" 2",
              "activity dates 8 \"2011-11-10,2011-11-15\" 2", "activity state 8 1 1",
              "activity state 8 1 2", "set Alice LastContinueDays 2"}}),
       {Letter("Alice", "A", "5001,1,,,;")}},
      {"new dates replace the old ones",
       join({configure("1", three, "A"),
             {"activity state 8 1 1", "activity dates 8 \"2011-11-10\" 1",
              "set Alice LastContinueDays 2", "activity dates 8 \"2011-11-08,2011-11-09\" 1",
              "set Alice LastContinueDays 3", "set Alice LastContinueDays 2"}}),
       {Letter("Alice", "A", "5001,1,,,;")}},
      {"dates alone create the activity, configured later",
       {"activity dates 8 \"2011-11-09\" 1", "activity state 8 1 1",
        "activity param 8 \"LastContinueDays,3|5001,1\" 1", "set Alice LastContinueDays 2"},
       {Letter("Alice", "", "5001,1,,,;")}},
      {"a player that never loaded has no watch",
       join({configure("1", three, "A"),
             {"activity state 8 1 1", "player Bob", "set Bob LastContinueDays 2"}}),
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> commands = {"start", "clock 2011-11-11 9:30:0", "player Alice",
                                         "login Alice"};
    commands.insert(commands.end(), c.commands.begin(), c.commands.end());
    EXPECT_EQ(Letters(commands), c.letters);
  }
}

// Days are counted between local midnights, so a change of daylight-saving
// time between the start day and today shortens or lengthens no day count.
TEST(DatePrizeSystemTest, DaylightSavingTime) {
  struct Case {
    const char* name;
    const char* timezone;
    const char* start;
    const char* clock;
    bool letter;  // a run of 3 on what should be day 3
  };
  const std::vector<Case> cases = {
      {"spring forward", "Europe/Berlin", "2011-03-26", "2011-03-28 12:0:0", true},
      {"fall back", "Europe/Berlin", "2011-10-29", "2011-10-31 12:0:0", true},
      {"summer", "Europe/Berlin", "2011-07-01", "2011-07-03 0:0:0", true},
      {"no daylight-saving time", "Asia/Shanghai", "2011-03-26", "2011-03-28 12:0:0", true},
      {"spring forward, a day early", "Europe/Berlin", "2011-03-26", "2011-03-27 23:0:0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> expected;
    if (c.letter) expected.push_back(Letter("Alice", "Run", "5001,1,,,;"));
    EXPECT_EQ(Letters({std::string("timezone ") + c.timezone, "start",
                       std::string("clock ") + c.clock,
                       "activity param 8 \"LastContinueDays,3|5001,1\" 1",
                       "activity letter 8 \"Run\" 1",
                       std::string("activity dates 8 \"") + c.start + "\" 1",
                       "activity state 8 1 1", "player Alice", "login Alice",
                       "set Alice LastContinueDays 2"}),
              expected);
  }
}

// Init finds CriticalManagerSystem, then LetterSystem, and reports the first
// one missing; a module whose Init failed still takes configuration and
// changes, without effect and without harm.
TEST(DatePrizeSystemTest, MissingSiblings) {
  struct Case {
    const char* missing;
    int reportLine;  // 0: no report of this module
    const char* initLine;
    bool letter;
  };
  const std::vector<Case> cases = {
      {"CriticalManagerSystem", 32, "module DatePrizeSystem init failed", false},
      {"LetterSystem", 33, "module DatePrizeSystem init failed", false},
      {"SysInfoSystem", 0, "module DatePrizeSystem init ok", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.missing);
    const std::vector<std::string> lines = RunAndSelect(
        ScenarioText({"trace on", std::string("start without ") + c.missing,
                      "activity param 8 \"LastContinueDays,1|5001,1\" 1",
                      "activity letter 8 \"Run\" 1", "activity dates 8 \"2011-11-09\" 1",
                      "activity state 8 1 1", "player Alice", "login Alice",
                      "set Alice LastContinueDays 0"}),
        kScenarioName, {""});
    if (c.reportLine == 0) {
      EXPECT_FALSE(ContainsBlock(lines, {"echo \"DatePrizeSystem (32)\""}));
      EXPECT_FALSE(ContainsBlock(lines, {"echo \"DatePrizeSystem (33)\""}));
    } else {
      const std::string message = std::string("\"Not exist ") + c.missing + " module!\"";
      const std::string location =
          "\"DatePrizeSystem (" + std::to_string(c.reportLine) + ")\"";
      EXPECT_TRUE(ContainsBlock(lines, {"echo " + message, "echo " + location,
                                        "trace " + message, "trace " + location}))
          << ::testing::PrintToString(lines);
    }
    EXPECT_TRUE(ContainsBlock(lines, {c.initLine}));
    EXPECT_EQ(ContainsBlock(lines, {Letter("Alice", "Run", "5001,1,,,;")}), c.letter);
  }
}

}  // namespace
