// The designers' tools for festival plans (Host/FestivalPlan.h): the check
// (every text of the plan through the explainers' verdicts, the windows, a
// date prize's dates against its window, activities that can never send),
// the calendar as text and as an SVG chart, and the export of the timed
// pushes as JSON for a server's activity control.
//
//   const FestivalPlan plan = ReadFestivalPlanFile("examples/plans/spring-festival.ini");
//   const PlanSchedule schedule = ExpandPlan(plan);
//   for (const PlanFinding& finding : CheckPlan(plan, schedule)) { ... }
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "Host/FestivalPlan.h"
#include "Tools/Lint.h"

// Every finding about the plan: the reader's, the expansion's, and the
// checks of its texts and windows, by line.
std::vector<PlanFinding> CheckPlan(const FestivalPlan& plan, const PlanSchedule& schedule);

// "FILE:LINE: warning: MESSAGE" (":LINE" left out for line 0).
std::string FormatPlanFinding(const std::string& path, const PlanFinding& finding);

// The period a calendar or an export covers: [from, until) in moments.
struct PlanPeriod {
  std::int64_t from = 0;
  std::int64_t until = 0;
};
// From the first on moment's day to the day after the last off moment (in
// the plan's zone); one day from now when the plan has no window.
PlanPeriod DefaultPlanPeriod(const FestivalPlan& plan, const PlanSchedule& schedule);

// The calendar as text: one row per activity and one column per day (per
// hour for a period of two days or less), then each activity's windows and
// the findings.
std::string RenderPlanText(const FestivalPlan& plan, const PlanSchedule& schedule,
                           const std::vector<PlanFinding>& findings, const PlanPeriod& period);
// The calendar as an SVG chart: one bar per window against the days,
// weekends shaded, each window labelled, activities with warnings and the
// warnings themselves in red.
std::string RenderPlanSvg(const FestivalPlan& plan, const PlanSchedule& schedule,
                          const std::vector<PlanFinding>& findings, const PlanPeriod& period);
// The pushes of the period as one JSON document: first those that bring
// every activity to its state as of `from`, then each on and off moment.
std::string ExportPlanJson(const FestivalPlan& plan, const PlanSchedule& schedule,
                           const PlanPeriod& period);

// activity-host plan check FILE [--resources DIR]
// activity-host plan show FILE [--from D --until D] [--svg FILE]
// activity-host plan export FILE --from D --until D
// args are the words after "plan". Answers the exit code: check 0 clean, 1
// with warnings or errors; show and export 0, or 1 when the plan has
// errors; 2 for a command line it cannot run.
int RunPlanCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The plans a resource directory holds: every "*.ini" in its folder
// "plans" (paths relative to resourceDir), sorted.
std::vector<std::string> FindPlanFiles(const std::string& resourceDir);
// Appends to findings the check of every plan FindPlanFiles finds, as lint
// findings of those files; answers how many plans it checked.
std::size_t LintPlans(const std::string& resourceDir, std::vector<LintFinding>& findings);
