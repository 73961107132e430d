// A festival plan: the activities of a season in one INI file (type, id,
// parameter string, letter text, dates text, and when each runs), read into
// plain data with findings by line, and expanded into the timed pushes a
// server's activity control makes: at each on or off moment the activity's
// parameter, letter, dates and new state. The reference host plays a plan
// with the scenario command `plan`; the tools check, show and export it.
// The format is described in docs/configuration.md.
//
//   FestivalPlan plan = ReadFestivalPlanFile("examples/plans/spring-festival.ini");
//   if (!PlanHasErrors(plan.findings)) {
//     const PlanSchedule schedule = ExpandPlan(plan);
//     for (const PlanPush& push : PushesAsOf(plan, schedule, now)) { /* apply */ }
//     for (const PlanPush& push : PushesBetween(plan, schedule, now, now + 86400)) { ... }
//   }
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Utility/LocalHourCache.h"

enum class PlanSeverity { kWarning, kError };

// Something the reader or the expansion found, with the plan file's line
// (0 when it concerns the whole file).
struct PlanFinding {
  PlanSeverity severity = PlanSeverity::kError;
  int line = 0;
  std::string message;
};

// A value of the plan as written (UTF-8), with its line.
struct PlanText {
  std::string text;
  int line = 0;
};

// A moment as the designer wrote it: local calendar fields of the plan's
// time zone.
struct PlanTime {
  std::string text;  // as written
  CalendarTime local;
  int line = 0;
};

// One fixed window: on at `on`, off at `off`.
struct PlanFixedWindow {
  PlanTime on;
  PlanTime off;
};

// A weekly window: from a weekday and time to a weekday and time (the end
// wraps into the next week when it does not lie after the start).
struct PlanWeeklyWindow {
  std::string text;  // as written: "Sat 00:00 - Mon 00:00"
  int line = 0;
  int startWeekday = 0;  // 0 Monday .. 6 Sunday
  int startSecond = 0;   // seconds into the day
  int endWeekday = 0;
  int endSecond = 0;
};

struct PlanActivity {
  std::string name;  // the section's name
  int line = 0;      // the section header's line
  // The TYPE of the pushes: the type number ("2") or the module's name
  // ("DoubleExpSystem"), as written.
  std::string target;
  int type = 0;        // 1..8 for a type number; 0 for a module named directly
  std::string module;  // the rule module that runs the activity
  int targetLine = 0;
  PlanText id;  // taken as text exactly as written ("012" stays "012")
  std::optional<PlanText> param;
  std::optional<PlanText> letter;
  std::optional<PlanText> dates;
  std::vector<PlanFixedWindow> windows;
  std::vector<PlanWeeklyWindow> weekly;
  // The range the weekly windows repeat in: from `from` until `until`.
  std::optional<PlanTime> from;
  std::optional<PlanTime> until;
};

struct FestivalPlan {
  std::string path;      // as given to the reader
  std::string title;     // [plan] title, or ""
  PlanText timeZone;     // [plan] timezone; empty text: the host's zone
  std::vector<PlanActivity> activities;  // in file order
  std::vector<PlanFinding> findings;     // of reading, by line
};

// Reads plan text (UTF-8; a leading byte-order mark is skipped). Never
// throws for any content: what cannot be read is a finding. path names the
// plan in the result only.
FestivalPlan ReadFestivalPlanText(const std::string& text, const std::string& path);
// Reads the file; a file that cannot be read is an error finding of line 0.
FestivalPlan ReadFestivalPlanFile(const std::string& path);

bool PlanHasErrors(const std::vector<PlanFinding>& findings);

// A time zone the platform knows: "UTC", a zone of the time zone database
// ("Europe/Berlin"), or a POSIX TZ rule, which names its offset with digits
// ("CST-8").
bool IsKnownTimeZone(const std::string& name);

// "YYYY-MM-DD HH:MM[:SS]" or "YYYY-MM-DD" (its 00:00), one or two digits for
// each field after the year; false for anything else, or for a date or time
// that no calendar has (2026-02-30, 24:00).
bool ParsePlanTime(const std::string& text, CalendarTime& local);

// ---- Expansion ---------------------------------------------------------

// One window of an activity in moments (seconds since 1970 UTC): on from
// `on`, off again at `off`.
struct PlanInterval {
  std::int64_t on = 0;
  std::int64_t off = 0;
  int line = 0;       // the line that planned it
  bool weekly = false;
};

struct PlanSchedule {
  // Per activity (the index of FestivalPlan::activities), its windows in
  // order of their on moments.
  std::vector<std::vector<PlanInterval>> windows;
  std::vector<PlanFinding> findings;  // of the expansion, by line
};

// The windows of every activity in moments, read in the plan's time zone (or
// the process's local zone when the plan names none). A wall time that the
// zone skips (the hour clocks jump over) reads as the moment the clocks show
// it or a later time first, which is the end of the jump; one that the zone
// shows twice reads as the first. Weekly windows are cut to their range.
// Findings: an unknown zone, windows that end before they start or lie
// beyond 1970 .. 3000, wall times the zone skips, windows of the same type
// and id that overlap.
//
// With a time zone other than the process's the conversion sets TZ for the
// length of the call and restores it: the host and the tools run it on
// their one thread, and no other thread may read the local time meanwhile.
PlanSchedule ExpandPlan(const FestivalPlan& plan);

// Whether the activity is on at moment: inside one of its windows.
bool PlanActivityOn(const PlanSchedule& schedule, std::size_t activity, std::int64_t moment);

struct PlanPush {
  std::int64_t moment = 0;
  std::size_t activity = 0;  // index into FestivalPlan::activities
  std::string operation;     // "param", "letter", "dates" or "state"
  std::string target;        // the type number or the module's name
  std::string value;         // the text (UTF-8) for all but state
  int state = 0;             // for state: 1 on, 0 off
  std::string id;
};

// The pushes that bring every activity to its state as of moment, in file
// order: for each activity its parameter, letter, dates (those the plan
// gives) and its state (1 when a window holds moment, else 0).
std::vector<PlanPush> PushesAsOf(const FestivalPlan& plan, const PlanSchedule& schedule,
                                 std::int64_t moment);
// The pushes of every on or off moment after `after` up to and including
// `until`, moments in time order. At one moment the activities that go off
// come first, then those that go (or stay) on, each group in file order;
// within one activity: parameter, letter, dates, state.
std::vector<PlanPush> PushesBetween(const FestivalPlan& plan, const PlanSchedule& schedule,
                                    std::int64_t after, std::int64_t until);

// The plan's zone's local calendar time of a moment (the process's zone
// when the plan names none); the same TZ rule as ExpandPlan.
CalendarTime PlanLocalTime(const FestivalPlan& plan, std::int64_t moment);
// The moment of a local calendar time of the plan's zone, as ExpandPlan
// reads it; -1 when the zone cannot represent it.
std::int64_t PlanMoment(const FestivalPlan& plan, const CalendarTime& local);

// "2026-12-14 00:00" (seconds only when not 0).
std::string FormatPlanTime(const CalendarTime& local);
// 0 Monday .. 6 Sunday.
int WeekdayOf(const CalendarTime& local);
