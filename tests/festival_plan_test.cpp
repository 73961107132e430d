// Festival plans: the reader's findings for broken and sound plans, the
// expansion into timed pushes against an independent expansion (a forward
// scan of the zone's local time, minute by minute, and a table of moments
// worked out by hand), the order of the pushes, and the scenario command
// plan playing a plan on the reference host.
#include <chrono>
#include <cstdlib>
#include <optional>
#include <ctime>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "Host/FestivalPlan.h"
#include "tests/support/Scenario.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/TimeZoneScope.h"

namespace {

// Seconds in a day, used for the scan margins in FirstShowing and IndependentStatePushes.
constexpr std::int64_t kDay = 86400;

// "YYYY-MM-DD HH:MM" read as UTC.
std::int64_t Utc(const char* text) {
  // ParsePlanTime fills calendar fields. A text it refuses marks the test as failed, but Utc still
  // returns.
  CalendarTime local;
  EXPECT_TRUE(ParsePlanTime(text, local)) << text;
  // fields{} zeroes tm_sec and the other fields, so the result is the exact start of the minute.
  std::tm fields{};
  fields.tm_year = local.year - 1900;
  fields.tm_mon = local.month - 1;
  fields.tm_mday = local.day;
  fields.tm_hour = local.hour;
  fields.tm_min = local.minute;
  // timegm reads the fields as UTC whatever TZ holds, so the result does not depend on the
  // TimeZoneScope in force. For example, "2026-12-13 23:00" is the moment Berlin shows 2026-12-14
  // 00:00, as LeavesTheProcesssTimeZoneAsItWas expects.
  return static_cast<std::int64_t>(timegm(&fields));
}

// One "LINE error: MESSAGE" or "LINE warning: MESSAGE" line per finding, for failure messages.
std::string FindingsText(const std::vector<PlanFinding>& findings) {
  std::string text;
  for (const PlanFinding& finding : findings) {
    text += std::to_string(finding.line) +
            (finding.severity == PlanSeverity::kError ? " error: " : " warning: ") +
            finding.message + "\n";
  }
  return text;
}

// Reader findings come first, then expansion findings. A case that expects exactly one finding
// fails if a mistake is reported by both stages.
std::vector<PlanFinding> AllFindings(const FestivalPlan& plan, const PlanSchedule& schedule) {
  std::vector<PlanFinding> findings = plan.findings;
  findings.insert(findings.end(), schedule.findings.begin(), schedule.findings.end());
  return findings;
}

constexpr const char* kSoundActivity =
    "[ladder]\n"                                   // 1
    "type = 2\n"                                   // 2
    "id = 1\n"                                     // 3
    "param = ActiveTime,10|5001\n"                 // 4
    "on = 2026-12-14 00:00\n"                      // 5
    "off = 2026-12-28 00:00\n";                    // 6

TEST(FestivalPlanReaderTest, FindsEveryBrokenLineAndNothingInSoundPlans) {
  struct Case {
    const char* what;
    std::string text;
    int line;               // of the one finding expected; -1: none
    PlanSeverity severity;
    const char* part;       // of its message
  };
  // Kept as std::string so cases can append lines with +.
  const std::string sound = kSoundActivity;
  const std::vector<Case> cases = {
      {"a sound plan", sound, -1, PlanSeverity::kWarning, ""},
      {"a sound plan with a byte-order mark, CR LF and comments",
       "\xEF\xBB\xBF; festival\r\n// more\r\n[plan]\r\ntimezone = UTC\r\n" + sound, -1,
       PlanSeverity::kWarning, ""},
      {"windows that touch", sound + "on = 2026-12-28 00:00\noff = 2026-12-29 00:00\n", -1,
       PlanSeverity::kWarning, ""},
      {"a weekly window with its range",
       "[exp]\ntype = DoubleExpSystem\nid = 1\nparam = Mul,2\nweekly = sat 00:00 - Monday 00:00\n"
       "from = 2026-12-14\nuntil = 2026-12-28\n",
       -1, PlanSeverity::kWarning, ""},
      {"a # comment", "# festival\n" + sound, 1, PlanSeverity::kWarning,
       "\"#\" starts no comment"},
      {"a key with nothing after =", sound + "letter =\n", 7, PlanSeverity::kWarning,
       "nothing follows \"=\", so letter is not set"},
      {"a line that is no key", sound + "Mul 2\n", 7, PlanSeverity::kWarning,
       "no [section], KEY = VALUE or comment"},
      {"a key before the first section", "type = 2\n" + sound, 1, PlanSeverity::kWarning,
       "before the first [section]"},
      {"a misspelled key", sound + "weeky = Sat 00:00 - Mon 00:00\n", 7, PlanSeverity::kWarning,
       "unknown key weeky in [ladder] (did you mean weekly?)"},
      {"an on without off", "[ladder]\ntype = 2\nid = 1\non = 2026-12-14 00:00\n", 4,
       PlanSeverity::kError, "on 2026-12-14 00:00 has no off"},
      {"two ons in a row",
       "[ladder]\ntype = 2\nid = 1\non = 2026-12-14 00:00\non = 2026-12-15 00:00\n"
       "off = 2026-12-16 00:00\n",
       4, PlanSeverity::kError, "has no off before the next on (line 5)"},
      {"an off without on", "[ladder]\ntype = 2\nid = 1\noff = 2026-12-14 00:00\n", 4,
       PlanSeverity::kError, "has no on before it"},
      {"a day the month lacks",
       "[ladder]\ntype = 2\nid = 1\non = 2026-02-30 00:00\noff = 2026-03-02 00:00\n", 4,
       PlanSeverity::kError, "on \"2026-02-30 00:00\" is no time"},
      {"slashes in a date",
       "[ladder]\ntype = 2\nid = 1\non = 2026/12/14 00:00\noff = 2026-12-15 00:00\n", 4,
       PlanSeverity::kError, "is no time"},
      {"the day before the month",
       "[ladder]\ntype = 2\nid = 1\non = 14-12-2026 00:00\noff = 2026-12-15 00:00\n", 4,
       PlanSeverity::kError, "is no time"},
      {"24:00", "[ladder]\ntype = 2\nid = 1\non = 2026-12-14 00:00\noff = 2026-12-14 24:00\n", 5,
       PlanSeverity::kError, "off \"2026-12-14 24:00\" is no time"},
      {"an off before its on",
       "[ladder]\ntype = 2\nid = 1\non = 2026-12-14 12:00\noff = 2026-12-14 11:59\n", 5,
       PlanSeverity::kError, "off 2026-12-14 11:59 is not after its on 2026-12-14 12:00"},
      {"a weekly window without a range",
       "[exp]\ntype = DoubleExpSystem\nid = 1\nweekly = Sat 00:00 - Mon 00:00\nfrom = 2026-12-14\n",
       4, PlanSeverity::kError, "weekly windows need a range"},
      {"a weekly window that is none",
       "[exp]\ntype = DoubleExpSystem\nid = 1\nweekly = Sat - Mon\nfrom = 2026-12-14\n"
       "until = 2026-12-28\n",
       4, PlanSeverity::kError, "is no weekly window"},
      {"a weekly window that ends where it starts",
       "[exp]\ntype = DoubleExpSystem\nid = 1\nweekly = Sat 10:00 - Sat 10:00\nfrom = 2026-12-14\n"
       "until = 2026-12-28\n",
       4, PlanSeverity::kError, "ends where it starts"},
      {"a range that ends before it starts",
       "[exp]\ntype = DoubleExpSystem\nid = 1\nweekly = Sat 00:00 - Mon 00:00\nfrom = 2026-12-28\n"
       "until = 2026-12-14\n",
       6, PlanSeverity::kError, "until 2026-12-14 is not after from 2026-12-28"},
      {"a range of centuries",
       "[exp]\ntype = DoubleExpSystem\nid = 1\nweekly = Sat 00:00 - Mon 00:00\nfrom = 2026-12-14\n"
       "until = 2999-12-28\n",
       6, PlanSeverity::kError, "is longer than ten years"},
      {"a range without weekly windows", sound + "from = 2026-12-14\n", 7, PlanSeverity::kWarning,
       "from and until bound weekly windows"},
      {"type 9", "[ladder]\ntype = 9\nid = 1\non = 2026-12-14 00:00\noff = 2026-12-15 00:00\n", 2,
       PlanSeverity::kError, "type \"9\" is no activity type"},
      {"a misspelled module",
       "[exp]\ntype = DoubleExpSytem\nid = 1\non = 2026-12-14 00:00\noff = 2026-12-15 00:00\n", 2,
       PlanSeverity::kError, "(did you mean DoubleExpSystem?)"},
      {"no id", "[ladder]\ntype = 2\non = 2026-12-14 00:00\noff = 2026-12-15 00:00\n", 1,
       PlanSeverity::kError, "[ladder] has no id"},
      {"no type", "[ladder]\nid = 1\non = 2026-12-14 00:00\noff = 2026-12-15 00:00\n", 1,
       PlanSeverity::kError, "[ladder] has no type"},
      {"a type given twice", sound + "type = 3\n", 7, PlanSeverity::kError,
       "type is given twice in [ladder] (first on line 2)"},
      {"a section repeated", sound + "[Ladder]\nletter = x\n", 7, PlanSeverity::kError,
       "[Ladder] repeats the section of line 1"},
      {"an unknown time zone", "[plan]\ntimezone = Europe/Berln\n" + sound, 2,
       PlanSeverity::kError, "unknown time zone \"Europe/Berln\""},
      {"a text that is no UTF-8", sound + "letter = \xC0\xC1#x\n", 7, PlanSeverity::kError,
       "letter is no UTF-8 text"},
      {"no activities", "[plan]\ntimezone = UTC\n", 0, PlanSeverity::kError,
       "the plan has no activity sections"},
      {"windows of one type and id that overlap",
       sound + "[ladder-again]\ntype = OnlinePrizeSystem\nid = 01\non = 2026-12-27 00:00\n"
               "off = 2026-12-29 00:00\n",
       10, PlanSeverity::kWarning,
       "its window overlaps the window of line 5 for the same activity (OnlinePrizeSystem, id 1)"},
      {"a wall time the clocks skip",
       "[plan]\ntimezone = Europe/Berlin\n[ladder]\ntype = 2\nid = 1\non = 2026-03-29 02:30\n"
       "off = 2026-03-29 04:00\n",
       6, PlanSeverity::kWarning,
       "on 2026-03-29 02:30 does not occur in Europe/Berlin (the clocks skip it): it falls at "
       "2026-03-29 03:00"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    // The file name is needed by the reader but plays no part in these checks.
    const FestivalPlan plan = ReadFestivalPlanText(test.text, "plan.ini");
    // ExpandPlan runs even on broken plans, so findings only the expansion makes, such as
    // overlapping windows or skipped wall times, are counted too.
    const std::vector<PlanFinding> findings = AllFindings(plan, ExpandPlan(plan));
    // A negative line marks a sound plan: neither an error nor a warning may appear.
    if (test.line < 0) {
      EXPECT_TRUE(findings.empty()) << FindingsText(findings);
      continue;
    }
    // ASSERT stops before findings[0] is read. Requiring exactly one also catches a mistake that
    // is reported twice.
    ASSERT_EQ(findings.size(), 1u) << FindingsText(findings);
    EXPECT_EQ(findings[0].line, test.line) << FindingsText(findings);
    EXPECT_EQ(findings[0].severity, test.severity) << FindingsText(findings);
    EXPECT_NE(findings[0].message.find(test.part), std::string::npos) << FindingsText(findings);
  }
}

// The reader keeps values as written. The id stays the text "012", and the letter keeps its ";"
// and "#" because the value is not split. "on" keeps its seconds, and a date without a time, as in
// "off", reads as 00:00.
TEST(FestivalPlanReaderTest, ReadsWhatTheDesignerWrote) {
  const FestivalPlan plan = ReadFestivalPlanText(
      "[plan]\ntitle = Spring\ntimezone = Asia/Shanghai\n"
      "[streak]\ntype = 8\nid = 012\nparam = LastContinueDays,3|5101,1\n"
      "letter = 三天#奖励; with ; and # kept\ndates = 2026-12-14,2026-12-27\n"
      "on = 2026-12-14 08:30:15\noff = 2026-12-28\n"
      "[exp]\ntype = DoubleExpSystem\nid = 1\nweekly = Sat 00:00 - Mon 06:30\n"
      "from = 2026-12-14 12:00\nuntil = 2026-12-28\n",
      "spring.ini");
  ASSERT_TRUE(plan.findings.empty()) << FindingsText(plan.findings);
  EXPECT_EQ(plan.title, "Spring");
  EXPECT_EQ(plan.timeZone.text, "Asia/Shanghai");
  ASSERT_EQ(plan.activities.size(), 2u);
  const PlanActivity& streak = plan.activities[0];
  EXPECT_EQ(streak.target, "8");
  EXPECT_EQ(streak.type, 8);
  EXPECT_EQ(streak.module, "DatePrizeSystem");
  EXPECT_EQ(streak.id.text, "012");
  ASSERT_TRUE(streak.letter);
  EXPECT_EQ(streak.letter->text, "三天#奖励; with ; and # kept");
  ASSERT_EQ(streak.windows.size(), 1u);
  EXPECT_EQ(FormatPlanTime(streak.windows[0].on.local), "2026-12-14 08:30:15");
  EXPECT_EQ(FormatPlanTime(streak.windows[0].off.local), "2026-12-28 00:00");
  const PlanActivity& exp = plan.activities[1];
  EXPECT_EQ(exp.target, "DoubleExpSystem");
  // A module named by its name gets type 0, while the number 8 above is resolved to the name
  // DatePrizeSystem.
  EXPECT_EQ(exp.type, 0);
  ASSERT_EQ(exp.weekly.size(), 1u);
  // Weekdays are counted from Monday as 0, so Sat is 5. 06:30 is 6 * 3600 + 30 * 60 = 23400
  // seconds into the day.
  EXPECT_EQ(exp.weekly[0].startWeekday, 5);
  EXPECT_EQ(exp.weekly[0].endWeekday, 0);
  EXPECT_EQ(exp.weekly[0].endSecond, 6 * 3600 + 30 * 60);
}

// ---- The independent expansion -------------------------------------------

// The wall times of one window of the plan, as local calendar fields.
struct WallWindow {
  // Index into plan.activities.
  std::size_t activity;
  CalendarTime on;
  CalendarTime off;
  std::optional<std::pair<CalendarTime, CalendarTime>> range;  // weekly: from, until
};

// Splits the second of the day into hour, minute and second in CalendarTime's field order. For
// example, 23400 gives 06:30:00.
CalendarTime FromSysDays(std::chrono::sys_days day, int secondOfDay) {
  const std::chrono::year_month_day date(day);
  return {static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
          static_cast<int>(static_cast<unsigned>(date.day())), secondOfDay / 3600,
          secondOfDay / 60 % 60, secondOfDay % 60};
}

// Only the date is used; the time-of-day fields are dropped.
std::chrono::sys_days ToSysDays(const CalendarTime& local) {
  return std::chrono::sys_days(std::chrono::year(local.year) /
                               std::chrono::month(static_cast<unsigned>(local.month)) /
                               std::chrono::day(static_cast<unsigned>(local.day)));
}

// The wall-time windows of the plan, the weekly ones laid out with the
// standard library's calendar.
std::vector<WallWindow> WallWindows(const FestivalPlan& plan) {
  // Fixed windows are copied as they are. Weekly windows are laid out once for each start weekday
  // in the scanned days.
  std::vector<WallWindow> walls;
  for (std::size_t a = 0; a < plan.activities.size(); ++a) {
    const PlanActivity& activity = plan.activities[a];
    for (const PlanFixedWindow& window : activity.windows) {
      walls.push_back({a, window.on.local, window.off.local, std::nullopt});
    }
    for (const PlanWeeklyWindow& weekly : activity.weekly) {
      // Converts the plan's Monday-0 count to std::chrono's Sunday-0 count. Sat 5 becomes (5 + 1)
      // % 7 = 6, which is Saturday.
      const std::chrono::weekday startDay(static_cast<unsigned>((weekly.startWeekday + 1) % 7));
      // Days from the start weekday to the end weekday. Sat 00:00 - Mon 00:00 gives (0 - 5 + 7) %
      // 7 = 2.
      int length = (weekly.endWeekday - weekly.startWeekday + 7) % 7;
      // A window that ends on its own weekday at or before its start time spans a full week. Sun
      // 01:00 - Sun 03:00 keeps length 0, a two-hour window on one day.
      if (length == 0 && weekly.endSecond <= weekly.startSecond) length = 7;
      // Start days are scanned from a week before "from", so a window that begins before the range
      // and runs into it is still laid out. For example, Fri 12-11 18:00 - Mon 12-14 06:00 is
      // later cut to begin at from 12-13 12:00. The scan ends on the date of "until".
      for (std::chrono::sys_days day = ToSysDays(activity.from->local) - std::chrono::days(7);
           day <= ToSysDays(activity.until->local); day += std::chrono::days(1)) {
        if (std::chrono::weekday(day) != startDay) continue;
        // The off moment falls length days after the start day, at endSecond. The range goes along
        // so the window can be cut to it later.
        walls.push_back({a, FromSysDays(day, weekly.startSecond),
                         FromSysDays(day + std::chrono::days(length), weekly.endSecond),
                         std::make_pair(activity.from->local, activity.until->local)});
      }
    }
  }
  return walls;
}

// A tuple from year down to second, so that >= compares calendar times in order.
auto Fields(const CalendarTime& time) {
  return std::make_tuple(time.year, time.month, time.day, time.hour, time.minute, time.second);
}

// The first moment, scanning forward minute by minute from scanStart (or
// from two days before the wall time read as UTC, when that is later: no
// zone is that far ahead), at which the zone's clocks show wall or a later
// time.
std::int64_t FirstShowing(const CalendarTime& wall, std::int64_t scanStart) {
  // The wall time's fields read as if they were UTC.
  const std::int64_t wallAsUtc =
      std::chrono::duration_cast<std::chrono::seconds>(ToSysDays(wall).time_since_epoch())
          .count() +
      std::int64_t{wall.hour} * 3600 + std::int64_t{wall.minute} * 60 + wall.second;
  // The loop has no bound and returns once the shown time reaches the wall time. On 2026-03-29
  // Berlin skips from 01:59 to 03:00, so for a wall time of 02:30 the first minute found shows
  // 03:00, which is 01:00 UTC. For 02:30 on 2026-10-25, which Berlin shows twice, the earlier
  // occurrence is found: 00:30 UTC.
  for (std::int64_t t = std::max(scanStart, wallAsUtc - 2 * kDay);; t += 60) {
    const time_t seconds = static_cast<time_t>(t);
    std::tm fields{};
    // localtime_r reads the zone that the caller's TimeZoneScope put in place.
    localtime_r(&seconds, &fields);
    const CalendarTime shown{fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday,
                             fields.tm_hour,        fields.tm_min,     fields.tm_sec};
    // >= accepts both an exact match and a time the clocks jump past.
    if (Fields(shown) >= Fields(wall)) return t;
  }
}

// (moment, activity, state) of every state push between the two moments,
// from the wall windows and the scan alone.
std::set<std::tuple<std::int64_t, std::size_t, int>> IndependentStatePushes(
    const FestivalPlan& plan, std::int64_t after, std::int64_t until) {
  // A plan without a zone reads in the process's own.
  const char* current = std::getenv("TZ");
  // The scope is a named object, so every FirstShowing call below runs while the plan's zone is in
  // place.
  TimeZoneScope zone(plan.timeZone.text.empty() ? current : plan.timeZone.text.c_str());
  // For each activity, its windows as half-open [on, off) UTC moments.
  std::vector<std::vector<std::pair<std::int64_t, std::int64_t>>> windows(plan.activities.size());
  // A wall time earlier than this start is found at scanStart itself. That moment lies before
  // "after" and so pushes nothing; the three-day margin keeps the scans short.
  const std::int64_t scanStart = after - 3 * kDay;
  for (const WallWindow& wall : WallWindows(plan)) {
    std::int64_t on = FirstShowing(wall.on, scanStart);
    std::int64_t off = FirstShowing(wall.off, scanStart);
    // Weekly windows are cut to their range: on no earlier than "from", off no later than "until".
    if (wall.range) {
      on = std::max(on, FirstShowing(wall.range->first, scanStart));
      off = std::min(off, FirstShowing(wall.range->second, scanStart));
    }
    // A window cut away entirely, such as a weekend that lies wholly before "from", is dropped.
    if (on < off) windows[wall.activity].emplace_back(on, off);
  }
  std::set<std::tuple<std::int64_t, std::size_t, int>> pushes;
  for (std::size_t a = 0; a < windows.size(); ++a) {
    for (const auto& [on, off] : windows[a]) {
      // Each end of each window is a candidate push. The set merges equal (moment, activity,
      // state) triples, so windows that touch give one push at the shared moment.
      for (const std::int64_t moment : {on, off}) {
        // The bounds are half-open: "after" is left out and "until" is taken, matching
        // PushesBetween.
        if (moment <= after || moment > until) continue;
        bool isOn = false;
        // The state at a moment is 1 if any of the activity's windows covers it. Where two windows
        // touch at 12-15 00:00, the second window covers that moment, so the push is 1, as the
        // hand table expects.
        for (const auto& [otherOn, otherOff] : windows[a]) {
          isOn = isOn || (otherOn <= moment && moment < otherOff);
        }
        pushes.emplace(moment, a, isOn ? 1 : 0);
      }
    }
  }
  return pushes;
}

struct ExpansionCase {
  const char* what;
  std::string text;
  // UTC text for the exclusive lower bound of the pushes.
  const char* after;
  // UTC text for the inclusive upper bound.
  const char* until;
  // (UTC time, activity, state) worked out by hand; empty: not tabled.
  std::vector<std::tuple<const char*, std::size_t, int>> byHand;
};

// The cases take in both Berlin clock changes, New York's autumn change inside a fixed window and
// under a weekly one, windows that touch, and a range that cuts weekly windows at both ends. The
// last case uses the process's own zone.
std::vector<ExpansionCase> ExpansionCases() {
  return {
      {"weekends across the spring change in Berlin",
       "[plan]\ntimezone = Europe/Berlin\n[exp]\ntype = DoubleExpSystem\nid = 1\nparam = Mul,2\n"
       "weekly = Sat 00:00 - Mon 00:00\nfrom = 2026-03-16\nuntil = 2026-04-06\n",
       "2026-03-15 00:00", "2026-04-07 00:00",
       {{"2026-03-20 23:00", 0, 1},
        {"2026-03-22 23:00", 0, 0},
        {"2026-03-27 23:00", 0, 1},
        {"2026-03-29 22:00", 0, 0},
        {"2026-04-03 22:00", 0, 1},
        {"2026-04-05 22:00", 0, 0}}},
      {"a window in the hour Berlin skips and one in the hour it shows twice",
       "[plan]\ntimezone = Europe/Berlin\n[a]\ntype = 5\nid = 1\non = 2026-03-29 02:30\n"
       "off = 2026-03-29 04:00\n[b]\ntype = 5\nid = 2\non = 2026-10-25 02:30\n"
       "off = 2026-10-25 03:30\n",
       "2026-03-01 00:00", "2026-11-01 00:00",
       {{"2026-03-29 01:00", 0, 1},
        {"2026-03-29 02:00", 0, 0},
        {"2026-10-25 00:30", 1, 1},
        {"2026-10-25 02:30", 1, 0}}},
      {"New York's autumn change inside a window, and a weekly window over it",
       "[plan]\ntimezone = America/New_York\n[a]\ntype = 5\nid = 1\non = 2026-11-01 01:30\n"
       "off = 2026-11-01 12:00\n[b]\ntype = 7\nid = 1\nweekly = Sat 22:00 - Sun 03:00\n"
       "from = 2026-10-20\nuntil = 2026-11-10\n",
       "2026-10-19 00:00", "2026-11-11 00:00",
       {{"2026-10-25 02:00", 1, 1},
        {"2026-10-25 07:00", 1, 0},
        {"2026-11-01 02:00", 1, 1},
        {"2026-11-01 05:30", 0, 1},
        {"2026-11-01 08:00", 1, 0},
        {"2026-11-01 17:00", 0, 0},
        {"2026-11-08 03:00", 1, 1},
        {"2026-11-08 08:00", 1, 0}}},
      {"windows that touch, and a weekly range that cuts its windows",
       "[plan]\ntimezone = UTC\n[a]\ntype = 2\nid = 1\non = 2026-12-14 00:00\n"
       "off = 2026-12-15 00:00\non = 2026-12-15 00:00\noff = 2026-12-16 00:00\n"
       "[b]\ntype = 5\nid = 1\nweekly = Fri 18:00 - Mon 06:00\nfrom = 2026-12-13 12:00\n"
       "until = 2026-12-21 03:00\n",
       "2026-12-10 00:00", "2026-12-31 00:00",
       {{"2026-12-13 12:00", 1, 1},
        {"2026-12-14 00:00", 0, 1},
        {"2026-12-14 06:00", 1, 0},
        {"2026-12-15 00:00", 0, 1},
        {"2026-12-16 00:00", 0, 0},
        {"2026-12-18 18:00", 1, 1},
        {"2026-12-21 03:00", 1, 0}}},
      {"the host's own zone, a POSIX rule with summer time",
       "[a]\ntype = 5\nid = 1\nweekly = Sun 01:00 - Sun 03:00\nfrom = 2026-03-20\n"
       "until = 2026-04-10\n",
       "2026-03-19 00:00", "2026-04-11 00:00", {}},
  };
}

TEST(FestivalPlanExpansionTest, PushesEqualAnIndependentExpansion) {
  // The last case reads in the process's zone.
  TimeZoneScope hostZone("CET-1CEST,M3.5.0,M10.5.0/3");
  for (const ExpansionCase& test : ExpansionCases()) {
    SCOPED_TRACE(test.what);
    const FestivalPlan plan = ReadFestivalPlanText(test.text, "plan.ini");
    // Warnings such as the skipped wall time in the second case are allowed; errors are not.
    const PlanSchedule schedule = ExpandPlan(plan);
    ASSERT_FALSE(PlanHasErrors(AllFindings(plan, schedule)))
        << FindingsText(AllFindings(plan, schedule));
    std::set<std::tuple<std::int64_t, std::size_t, int>> pushed;
    for (const PlanPush& push :
         PushesBetween(plan, schedule, Utc(test.after), Utc(test.until))) {
      // Only state pushes are compared, because the independent expansion models windows alone.
      if (push.operation == "state") pushed.emplace(push.moment, push.activity, push.state);
    }
    // Guards against both sides being empty and therefore trivially equal.
    EXPECT_FALSE(pushed.empty());
    EXPECT_EQ(pushed, IndependentStatePushes(plan, Utc(test.after), Utc(test.until)));
    if (test.byHand.empty()) continue;
    std::set<std::tuple<std::int64_t, std::size_t, int>> byHand;
    // Hand times are UTC, so a table row is checked against the library and against the scan at
    // the same time.
    for (const auto& [time, activity, state] : test.byHand) byHand.emplace(Utc(time), activity, state);
    EXPECT_EQ(pushed, byHand);
  }
}

TEST(FestivalPlanExpansionTest, LeavesTheProcesssTimeZoneAsItWas) {
  // The process zone differs from the plan's zone, so a leak of Berlin's zone would show.
  TimeZoneScope hostZone("Asia/Shanghai");
  const FestivalPlan plan = ReadFestivalPlanText(
      "[plan]\ntimezone = Europe/Berlin\n" + std::string(kSoundActivity), "plan.ini");
  const PlanSchedule schedule = ExpandPlan(plan);
  ASSERT_EQ(schedule.windows.size(), 1u);
  ASSERT_EQ(schedule.windows[0].size(), 1u);
  // Berlin midnight on 2026-12-14 is 23:00 UTC the day before, since CET is one hour ahead.
  EXPECT_EQ(schedule.windows[0][0].on, Utc("2026-12-13 23:00"));
  // ExpandPlan puts back the TZ it found.
  EXPECT_STREQ(std::getenv("TZ"), "Asia/Shanghai");
  const time_t moment = static_cast<time_t>(Utc("2026-12-13 23:00"));
  std::tm fields{};
  localtime_r(&moment, &fields);
  // 23:00 UTC is 07:00 next day in Shanghai, eight hours ahead; under Berlin's zone it would be 0.
  EXPECT_EQ(fields.tm_hour, 7);  // Shanghai's, not Berlin's
}

TEST(FestivalPlanExpansionTest, PushesComeInTheirDocumentedOrder) {
  const FestivalPlan plan = ReadFestivalPlanText(
      "[plan]\ntimezone = UTC\n"
      "[first]\ntype = 8\nid = 1\nparam = LastContinueDays,3|5101,1\nletter = a#b\n"
      "dates = 2026-12-14,2026-12-15\non = 2026-12-14 00:00\noff = 2026-12-16 00:00\n"
      "[second]\ntype = 5\nid = 2\nparam = Mul,2\non = 2026-12-16 00:00\n"
      "off = 2026-12-17 00:00\n"
      "[third]\ntype = 3\nid = 3\non = 2026-12-15 00:00\noff = 2026-12-16 00:00\n",
      "plan.ini");
  const PlanSchedule schedule = ExpandPlan(plan);
  // Each push becomes "operation target value id", with the state number standing in as the value
  // of a state push.
  const auto describe = [](const std::vector<PlanPush>& pushes) {
    std::vector<std::string> lines;
    lines.reserve(pushes.size());
    for (const PlanPush& push : pushes) {
      lines.push_back(push.operation + " " + push.target + " " +
                      (push.operation == "state" ? std::to_string(push.state) : push.value) + " " +
                      push.id);
    }
    return lines;
  };
  // As of a moment: every activity in file order, parameter, letter, dates, state.
  EXPECT_EQ(describe(PushesAsOf(plan, schedule, Utc("2026-12-15 12:00"))),
            (std::vector<std::string>{"param 8 LastContinueDays,3|5101,1 1", "letter 8 a#b 1",
                                      "dates 8 2026-12-14,2026-12-15 1", "state 8 1 1",
                                      "param 5 Mul,2 2", "state 5 0 2", "state 3 1 3"}));
  // At 12-16 00:00 first and third go off, second goes on: offs first, in
  // file order.
  EXPECT_EQ(describe(PushesBetween(plan, schedule, Utc("2026-12-15 12:00"),
                                   Utc("2026-12-16 00:00"))),
            (std::vector<std::string>{"param 8 LastContinueDays,3|5101,1 1", "letter 8 a#b 1",
                                      "dates 8 2026-12-14,2026-12-15 1", "state 8 0 1",
                                      "state 3 0 3", "param 5 Mul,2 2", "state 5 1 2"}));
  // The bounds: after is left out, until is taken.
  EXPECT_TRUE(PushesBetween(plan, schedule, Utc("2026-12-16 00:00"), Utc("2026-12-16 23:59"))
                  .empty());
}

// ---- The scenario command ----------------------------------------------------

TEST(PlanCommandTest, PlaysThePlanAsTheClockMoves) {
  // The plan lies under the scratch directory, and the scenario names it by a relative path.
  const ScratchDir dir("plan_command");
  dir.Write("plans/weekend.ini",
            "[plan]\ntimezone = UTC\n"
            "[exp]\ntype = DoubleExpSystem\nid = 1\nparam = Mul,2\n"
            "weekly = Sat 00:00 - Mon 00:00\nfrom = 2026-12-14\nuntil = 2026-12-28\n"
            "[ladder]\ntype = 2\nid = 7\nparam = ActiveTime,10|5001\n"
            "on = 2026-12-18 12:00\noff = 2026-12-18 12:00:30\n");
  // The clock starts on Friday 2026-12-18 at 11:00. Two hours later the ladder's 30-second window
  // has opened and closed, and 11 more hours reach Saturday 00:00, when the weekend window opens.
  // With Mul,2 the rate answers 2 inside the window and 0 outside it.
  const std::string scenario = dir.Write(
      "weekend.scenario",
      "timezone UTC\nstart\nclock 2026-12-18 11:0:0\nplan plans/weekend.ini\n"
      "expect plan param DoubleExpSystem \"Mul,2\" 1\n"
      "expect-after plan state DoubleExpSystem 0 1\n"
      "expect-after plan param 2 \"ActiveTime,10|5001\" 7\n"
      "expect-after plan state 2 0 7\n"
      "rate DoubleExpSystem 1\nexpect rate DoubleExpSystem 1 0\n"
      // The ladder's window of 30 seconds inside one advance: on, then off.
      "advance 2h\n"
      "expect plan param 2 \"ActiveTime,10|5001\" 7\n"
      "expect-after plan state 2 1 7\n"
      "expect-after plan param 2 \"ActiveTime,10|5001\" 7\n"
      "expect-after plan state 2 0 7\n"
      "expect-not plan * DoubleExpSystem *\n"
      // Saturday 00:00.
      "advance 11h\n"
      "expect plan param DoubleExpSystem \"Mul,2\" 1\n"
      "expect-after plan state DoubleExpSystem 1 1\n"
      "rate DoubleExpSystem 1\nexpect rate DoubleExpSystem 1 2\n"
      // A jump of the clock brings every activity to its state as of then.
      "clock 2026-12-22 8:0:0\n"
      "expect plan state DoubleExpSystem 0 1\n"
      "expect plan state 2 0 7\n"
      "rate DoubleExpSystem 1\nexpect rate DoubleExpSystem 1 0\n"
      // Past the range nothing more happens.
      "clock 2026-12-27 23:0:0\nadvance 30d\n"
      "expect plan state DoubleExpSystem 0 1\nexpect-not plan state DoubleExpSystem 1 *\n");
  // Exit 0 means every expectation held. The errors and output are shown when it does not.
  const ScenarioResult result = RunScenarioFile(scenario, BuiltLibraryOptions());
  EXPECT_EQ(result.exitCode, 0) << result.errors << result.output;
}

// Each case must end with exit 2 and print the named error.
TEST(PlanCommandTest, RefusesWhatItCannotFollow) {
  struct Case {
    const char* what;
    const char* plan;
    const char* scenario;
    const char* error;
  };
  // A date without a time is accepted, as in ReadsWhatTheDesignerWrote. The third case is
  // therefore refused only for the missing off, reported as "p.ini:4", and the fourth only for its
  // module.
  const std::vector<Case> cases = {
      {"before start", kSoundActivity, "plan p.ini\n", "plan needs a start before it"},
      {"a missing file", kSoundActivity, "start\nplan nowhere.ini\n",
       "nowhere.ini: cannot read the plan file"},
      {"a plan with an error", "[a]\ntype = 2\nid = 1\non = 2026-12-14\n", "start\nplan p.ini\n",
       "p.ini:4: on 2026-12-14 has no off"},
      {"a module the host does not have",
       "[a]\ntype = AreaBossSystem\nid = 1\non = 2026-12-14\noff = 2026-12-15\n",
       "start\nplan p.ini\n", "AreaBossSystem needs start with AreaBossSystem"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    // A fresh scratch directory for each case, holding that case's plan as p.ini.
    const ScratchDir dir("plan_refused");
    dir.Write("p.ini", test.plan);
    const std::string scenario = dir.Write("s.scenario", test.scenario);
    const ScenarioResult result = RunScenarioFile(scenario, BuiltLibraryOptions());
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.errors.find(test.error), std::string::npos) << result.errors;
  }
}

}  // namespace
