/*
 * Turns a festival plan into the JSON the console's calendar view draws, and its findings into
 * lint findings. PlanCalendarJson reads the plan file, expands it into a schedule, checks it, and
 * takes its default period. It then walks that period one local date at a time, lists each
 * activity with its windows, the findings inside its section and any prize ladder or rate, and
 * records for each day which rate activities run. PlanTextFindings runs the same read, expand and
 * check steps on a text instead of a file.
 */
#include "Tools/console/ConsolePlan.h"

#include <algorithm>
#include <map>
#include <optional>

#include "ActivityModule/ModuleNames.h"
#include "ActivityModule/OnlinePrizeTable.h"
#include "ActivityModule/RateParameter.h"
#include "Host/FestivalPlan.h"
#include "Tools/PlanTool.h"

namespace {

using nlohmann::json;

constexpr std::int64_t kDaySeconds = 86400;
constexpr std::int64_t kHourSeconds = 3600;
// The longest calendar the view draws; a longer plan is cut there.
constexpr int kMaxDays = 400;

// An absent value becomes JSON null, so the view can tell a missing key from an empty text.
json TextJson(const std::optional<PlanText>& text) {
  if (!text) return nullptr;
  return json{{"text", text->text}, {"line", text->line}};
}

// Any severity other than kError is reported as a warning.
const char* SeverityName(PlanSeverity severity) {
  return severity == PlanSeverity::kError ? "error" : "warning";
}

// The moment of the local midnight that begins the day holding moment.
std::int64_t DayStart(const FestivalPlan& plan, std::int64_t moment) {
  // Takes the plan's local time of moment, zeroes the clock, and converts it back, so the result
  // follows the plan's time zone rather than UTC.
  CalendarTime local = PlanLocalTime(plan, moment);
  local.hour = local.minute = local.second = 0;
  return PlanMoment(plan, local);
}

std::string DateText(const CalendarTime& local) {
  // Formats the date at midnight and keeps its first ten characters.
  return FormatPlanTime(CalendarTime{local.year, local.month, local.day, 0, 0, 0}).substr(0, 10);
}

// The rate an activity's parameter gives while it runs, as its module reads
// it; none for modules that give no rate or a string without one.
std::optional<float> ActivityRate(const PlanActivity& activity) {
  // Without a parameter string there is no rate. The multi-prize module reads only the first
  // setting, while the other two modules read a rate from any setting.
  if (!activity.param) return std::nullopt;
  if (activity.module == kMultiPrizeSystemName) {
    return FindRateSetting(activity.param->text, RateSettingSearch::kFirstSettingOnly);
  }
  if (activity.module == kBFActivitySystemName || activity.module == kDoubleExpSystemName) {
    return FindRateSetting(activity.param->text, RateSettingSearch::kAnySetting);
  }
  return std::nullopt;
}

}  // namespace

json PlanCalendarJson(const std::string& path, std::int64_t now) {
  const FestivalPlan plan = ReadFestivalPlanFile(path);
  const PlanSchedule schedule = ExpandPlan(plan);
  const std::vector<PlanFinding> findings = CheckPlan(plan, schedule);
  const PlanPeriod period = DefaultPlanPeriod(plan, schedule);

  json days = json::array();
  std::vector<std::int64_t> dayStarts;
  // The loop stops at a negative moment, at the period's end, or after kMaxDays dates, whichever
  // comes first.
  for (std::int64_t day = DayStart(plan, period.from);
       day >= 0 && day < period.until && static_cast<int>(dayStarts.size()) < kMaxDays;) {
    const CalendarTime local = PlanLocalTime(plan, day);
    const int weekday = WeekdayOf(local);
    days.push_back(json{{"date", DateText(local)},
                        {"start", day},
                        {"weekday", weekday},
                        {"weekend", weekday >= 5}});
    dayStarts.push_back(day);
    // Two hours past the next midnight, then back to it: a day of 23 or 25
    // hours (a clock change) still moves on by one date.
    const std::int64_t next = DayStart(plan, day + kDaySeconds + 2 * kHourSeconds);
    // If the conversion does not move forward, the loop stops here instead of never ending.
    if (next <= day) break;
    day = next;
  }
  const std::int64_t periodEnd = period.until;

  // The lines each activity's section spans, for its warnings.
  std::vector<int> sectionEnds;
  for (std::size_t i = 0; i < plan.activities.size(); ++i) {
    // Each section ends where the next activity begins. The last section has a very large end, so
    // every later line belongs to it.
    sectionEnds.push_back(i + 1 < plan.activities.size() ? plan.activities[i + 1].line : 1 << 30);
  }

  json activities = json::array();
  json rateDays = json::array();
  std::vector<std::pair<std::size_t, float>> rates;
  for (std::size_t i = 0; i < plan.activities.size(); ++i) {
    const PlanActivity& activity = plan.activities[i];
    json windows = json::array();
    // Activities without an entry in the schedule get an empty list of windows.
    if (i < schedule.windows.size()) {
      for (const PlanInterval& window : schedule.windows[i]) {
        windows.push_back(json{{"on", window.on},
                               {"off", window.off},
                               {"onText", FormatPlanTime(PlanLocalTime(plan, window.on))},
                               {"offText", FormatPlanTime(PlanLocalTime(plan, window.off))},
                               {"line", window.line},
                               {"weekly", window.weekly}});
      }
    }
    json warnings = json::array();
    for (const PlanFinding& finding : findings) {
      // A finding belongs to this activity when its line is at or after the activity's line and
      // before the next activity's line.
      if (finding.line >= activity.line && finding.line < sectionEnds[i]) {
        warnings.push_back(json{{"severity", SeverityName(finding.severity)},
                                {"line", finding.line},
                                {"message", finding.message}});
      }
    }
    json ladder = json::array();
    if (activity.module == kOnlinePrizeSystemName && activity.param) {
      for (const OnlinePrizeEntry& entry : BuildOnlinePrizeTable(activity.param->text)) {
        // The series ends at the first entry without an item.
        if (!HasPrizeItem(entry)) break;
        // Seconds become fractional minutes, for example 90 seconds gives 1.5.
        ladder.push_back(json{{"minutes", entry.activeSeconds / 60.0}, {"item", entry.itemConfig}});
      }
    }
    const std::optional<float> rate = ActivityRate(activity);
    // The activity's index is kept so that the daily pass can look up its windows.
    if (rate) rates.emplace_back(i, *rate);
    activities.push_back(json{{"name", activity.name},
                              {"line", activity.line},
                              {"target", activity.target},
                              {"type", activity.type},
                              {"module", activity.module},
                              {"id", activity.id.text},
                              {"param", TextJson(activity.param)},
                              {"letter", TextJson(activity.letter)},
                              {"dates", TextJson(activity.dates)},
                              {"windows", windows},
                              {"warnings", warnings},
                              {"ladder", ladder},
                              {"rate", rate ? json(*rate) : json(nullptr)}});
  }
  // Each day, the rate activities that run during any part of it.
  for (std::size_t d = 0; d < dayStarts.size(); ++d) {
    const std::int64_t from = dayStarts[d];
    // The last day ends at the period's end, not at the next midnight.
    const std::int64_t until = d + 1 < dayStarts.size() ? dayStarts[d + 1] : periodEnd;
    json running = json::array();
    for (const auto& [index, rate] : rates) {
      // This is a half-open overlap test. A window that ends exactly at a day's midnight does not
      // count for that day.
      const bool on = std::any_of(schedule.windows[index].begin(), schedule.windows[index].end(),
                                  [&](const PlanInterval& w) { return w.on < until && w.off > from; });
      if (on) running.push_back(json{{"activity", plan.activities[index].name}, {"rate", rate}});
    }
    rateDays.push_back(running);
  }
  json findingList = json::array();
  for (const PlanFinding& finding : findings) {
    findingList.push_back(json{{"severity", SeverityName(finding.severity)},
                               {"line", finding.line},
                               {"message", finding.message}});
  }
  // The date for "today" comes from now, taken in the plan's own time zone.
  return json{{"path", path},
              {"title", plan.title},
              {"timeZone", plan.timeZone.text},
              {"from", period.from},
              {"until", period.until},
              {"today", DateText(PlanLocalTime(plan, now))},
              {"days", days},
              {"activities", activities},
              {"rateDays", rateDays},
              {"findings", findingList}};
}

std::vector<LintFinding> PlanTextFindings(const std::string& text, const std::string& path,
                                          const std::string& file) {
  // The text is read as if it were the file at path, but findings are labelled with file. Errors
  // stay errors and every other severity becomes a warning.
  const FestivalPlan plan = ReadFestivalPlanText(text, path);
  const PlanSchedule schedule = ExpandPlan(plan);
  std::vector<LintFinding> findings;
  for (const PlanFinding& finding : CheckPlan(plan, schedule)) {
    findings.push_back(LintFinding{
        finding.severity == PlanSeverity::kError ? LintSeverity::kError : LintSeverity::kWarning,
        file, finding.line, finding.message});
  }
  return findings;
}
