/*
 * Checks, draws and exports a festival plan for the "plan" command. RunPlanCommand reads
 * arguments, reads the plan file, expands it into a schedule of on/off windows and runs PlanCheck.
 * PlanCheck merges the reader's and the expander's findings with its own checks of each activity,
 * then sorts them by line. "check" prints the findings, "show" draws a text calendar (and an SVG
 * when asked), and "export" writes the pushes of a period as JSON. Every renderer reads
 * schedule.windows by the same index as plan.activities and checks the index against the size of
 * windows first; LintPlans runs the same check over each plan file of a resource folder.
 */
#include "Tools/PlanTool.h"

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <set>

#include "ActivityModule/DatePrizeDays.h"
#include "ActivityModule/ModuleNames.h"
#include "Host/EffectLog.h"
#include "Host/FileKinds.h"
#include "Host/VirtualClock.h"
#include "Tools/Lint.h"
#include "Tools/ParamExplain.h"

namespace {

// Exit code for a bad command line, and also for an SVG file that cannot be written; 1 means the
// plan has findings or errors, 0 means clean.
constexpr int kUsageError = 2;
// Used with kSecondsPerHour to rebuild seconds from local calendar fields when the export works
// out a time zone offset.
constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kSecondsPerHour = 3600;
// A period of this many seconds or less is shown hour by hour.
constexpr std::int64_t kHourlyPeriod = 2 * kSecondsPerDay;
// Longer periods are cut: a calendar of more than a year reads as nothing.
constexpr std::int64_t kLongestPeriod = 400 * kSecondsPerDay;
// Plan files sit in this folder under the resource directory, and LintPlans reports them by paths
// relative to it.
constexpr const char* kPlansFolder = "plans";

constexpr const char* kUsage =
    "usage: activity-host plan check FILE [--resources DIR]\n"
    "       activity-host plan show FILE [--from D --until D] [--svg FILE]\n"
    "       activity-host plan export FILE --from D --until D\n"
    "D: YYYY-MM-DD or YYYY-MM-DD HH:MM in the plan's time zone\n";

// Answers kUsageError, so each caller can write `return Usage(...)`.
int Usage(std::ostream& err, const std::string& problem) {
  err << "activity-host plan: " << problem << "\n" << kUsage;
  return kUsageError;
}

// ---- The verdicts of the explainers -------------------------------------

// What the explainers say is wrong with one text of the plan: each entry is
// one thing the module drops, ignores, reads as another value or can never
// do; none when it reads the text as written. The one place that asks the
// explainers for their verdict.
std::vector<std::string> ExplainerWarnings(ExplainedText kind, const std::string& module,
                                           const std::string& text) {
  // A module JudgeText does not know becomes a single warning carrying its error text, so the
  // finding still reaches the user.
  TextVerdict verdict;
  std::string error;
  if (!JudgeText(kind, module, text, verdict, error)) return {error};
  return verdict.warnings;
}

// ---- The check -----------------------------------------------------------

std::string DayText(const CalendarTime& local) {
  // Sixteen bytes hold "YYYY-MM-DD" and its terminator; comparing two of these texts compares
  // calendar days and ignores the time of day.
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.year, local.month, local.day);
  return text;
}

// Keeps references to the plan and the schedule, so both must outlive Run; findings_ collects
// everything Run returns.
class PlanCheck {
 public:
  PlanCheck(const FestivalPlan& plan, const PlanSchedule& schedule)
      : plan_(plan), schedule_(schedule) {}
  std::vector<PlanFinding> Run();

 private:
  // Every finding PlanCheck adds itself is a warning; errors reach the result only from
  // plan.findings or schedule.findings.
  void Warn(int line, const std::string& message) {
    findings_.push_back({PlanSeverity::kWarning, line, message});
  }
  void CheckTexts(const PlanActivity& activity);
  void CheckLetterModule(const PlanActivity& activity);
  void CheckDates(std::size_t index);

  const FestivalPlan& plan_;
  const PlanSchedule& schedule_;
  std::vector<PlanFinding> findings_;
};

// Whether the module reads that kind of text at all.
bool ReadsText(const std::string& module, ExplainedText kind) {
  // The two letter modules read a param and a letter; DatePrizeSystem alone also reads dates; the
  // four other listed modules read only a param; every other module reads none of the three.
  const bool letterModule =
      module == kAttriAchievePrizeSystemName || module == kDatePrizeSystemName;
  switch (kind) {
    case ExplainedText::kParam:
      return letterModule || module == kOnlinePrizeSystemName || module == kMultiPrizeSystemName ||
             module == kBFActivitySystemName || module == kDoubleExpSystemName;
    case ExplainedText::kLetter:
      return letterModule;
    case ExplainedText::kDates:
      return module == kDatePrizeSystemName;
  }
  // Reached only for a kind value outside the three enumerators.
  return false;
}

void PlanCheck::CheckTexts(const PlanActivity& activity) {
  // The three optional texts of the activity, bound by reference, each with the key that starts
  // its messages.
  const struct {
    const std::optional<PlanText>& text;
    ExplainedText kind;
    const char* key;
  } texts[] = {{activity.param, ExplainedText::kParam, "param"},
               {activity.letter, ExplainedText::kLetter, "letter"},
               {activity.dates, ExplainedText::kDates, "dates"}};
  for (const auto& entry : texts) {
    if (!entry.text) continue;
    // A text the module never reads gets one warning and is not judged by the explainer.
    if (!ReadsText(activity.module, entry.kind)) {
      Warn(entry.text->line, std::string(entry.key) + ": " + activity.module + " reads no " +
                                 entry.key + ": the plan pushes it, and it is ignored");
      continue;
    }
    // Each explainer warning is reported at the line of the text itself, prefixed with its key,
    // for example "param: ...".
    for (const std::string& warning :
         ExplainerWarnings(entry.kind, activity.module, entry.text->text)) {
      Warn(entry.text->line, std::string(entry.key) + ": " + warning);
    }
  }
}

void PlanCheck::CheckLetterModule(const PlanActivity& activity) {
  // Only DatePrizeSystem and AttriAchievePrizeSystem send prize letters, so only they need both
  // texts.
  if (activity.module != kDatePrizeSystemName && activity.module != kAttriAchievePrizeSystemName) {
    return;
  }
  if (!activity.letter) {
    Warn(activity.line, "[" + activity.name + "] has no letter: its prize letter goes out with "
                        "no subject and no body");
  }
  if (!activity.param) {
    Warn(activity.line, "[" + activity.name + "] has no param: it watches no property and never "
                        "sends its letter");
  }
  // A watched property whose changes never reach the module is the
  // explainer's verdict on the param.
}

// Precondition: index < schedule_.windows.size(), which Run checks before calling, because windows
// is read before the module test.
void PlanCheck::CheckDates(std::size_t index) {
  const PlanActivity& activity = plan_.activities[index];
  const std::vector<PlanInterval>& windows = schedule_.windows[index];
  if (activity.module != kDatePrizeSystemName) return;
  if (!activity.dates) {
    Warn(activity.line, "[" + activity.name + "] has no dates: DatePrizeSystem then caps no run "
                        "of days by the days of the activity");
    return;
  }
  // With no window there is no first or last day to compare the dates text against.
  if (windows.empty()) return;
  const ActivityDates dates = ReadActivityDates(activity.dates->text);
  const CalendarTime firstOn = PlanLocalTime(plan_, windows.front().on);
  // off is exclusive, so one second before it gives the last day the activity is on; a window that
  // ends exactly at midnight belongs to the day before.
  const CalendarTime lastDay = PlanLocalTime(plan_, windows.back().off - 1);
  CalendarTime start;
  // Only a start day that parses is compared; a start day that does not parse is left to the
  // explainer's verdict on the dates text.
  if (ParsePlanTime(dates.startDate, start) && DayText(start) != DayText(firstOn)) {
    Warn(activity.dates->line,
         "dates: the start day " + dates.startDate + " is not the day the plan turns the "
         "activity on (" + DayText(firstOn) + ", line " + std::to_string(windows.front().line) +
             "): the module counts the days of the activity from " + dates.startDate);
  }
  CalendarTime end;
  // An empty end day sets no end, so there is nothing to compare.
  if (!dates.endDate.empty() && ParsePlanTime(dates.endDate, end) &&
      DayText(end) != DayText(lastDay)) {
    Warn(activity.dates->line, "dates: the end day " + dates.endDate +
                                   " is not the last day of the plan's window (" +
                                   DayText(lastDay) + ")");
  }
}

std::vector<PlanFinding> PlanCheck::Run() {
  // Starts from the reader's and the expander's findings, so Run returns every finding of the
  // plan, not only its own.
  findings_ = plan_.findings;
  findings_.insert(findings_.end(), schedule_.findings.begin(), schedule_.findings.end());
  for (std::size_t index = 0; index < plan_.activities.size(); ++index) {
    const PlanActivity& activity = plan_.activities[index];
    if (activity.module.empty()) continue;
    CheckTexts(activity);
    CheckLetterModule(activity);
    // An activity past the end of the schedule gets neither the dates check nor the window check.
    if (index < schedule_.windows.size()) {
      CheckDates(index);
      // The warning needs both an empty schedule and no declared on/off or weekly window; an
      // activity whose declared windows expand to nothing gets no such warning here.
      if (schedule_.windows[index].empty() && activity.windows.empty() &&
          activity.weekly.empty()) {
        Warn(activity.line, "[" + activity.name + "] has no window (on/off or weekly): it is "
                            "never turned on");
      }
    }
  }
  std::stable_sort(findings_.begin(), findings_.end(),
                   [](const PlanFinding& a, const PlanFinding& b) { return a.line < b.line; });
  return findings_;
}

// ---- Calendar -----------------------------------------------------------

std::string ActivityLabel(const PlanActivity& activity) {
  // With a type the target reads "type 2"; otherwise the target stands as it is, e.g. "Gala
  // (OnlinePrizeSystem, id 7)".
  return activity.name + " (" +
         (activity.type > 0 ? "type " + activity.target : activity.target) + ", id " +
         activity.id.text + ")";
}

// Which activities have a finding, by the lines of their sections.
std::set<std::size_t> ActivitiesWithFindings(const FestivalPlan& plan,
                                             const std::vector<PlanFinding>& findings) {
  // A section runs from its own line up to the next activity's line, and the last one runs to 1 <<
  // 30; this assumes the activities are in line order, and a finding above the first section flags
  // no activity.
  std::set<std::size_t> flagged;
  for (const PlanFinding& finding : findings) {
    for (std::size_t i = 0; i < plan.activities.size(); ++i) {
      const int begin = plan.activities[i].line;
      const int end = i + 1 < plan.activities.size() ? plan.activities[i + 1].line : 1 << 30;
      if (finding.line >= begin && finding.line < end) flagged.insert(i);
    }
  }
  return flagged;
}

// The columns of a calendar: their start moments, and one more for the end.
struct Columns {
  // starts has one more entry than there are columns: column c spans [starts[c], starts[c + 1]).
  std::vector<std::int64_t> starts;  // size() - 1 columns
  // The loop fills locals together with starts; only the fallback end added after the loop has no
  // local, which is why the header loops also bound c by locals.size().
  std::vector<CalendarTime> locals;  // the local time of each start
  bool hourly = false;
};

// Walks local calendar days, or hours when the period is two days or less, and turns each back
// into a moment with PlanMoment. The first column starts at the whole hour or midnight at or
// before period.from. The walk stops after the first start at or past period.until, so that start
// closes the last column. Example: 10:30 to 13:00 hourly gives starts 10:00, 11:00, 12:00 and
// 13:00, so three columns. Columns built from local times need not be equally long.
Columns MakeColumns(const FestivalPlan& plan, const PlanPeriod& period) {
  Columns columns;
  columns.hourly = period.until - period.from <= kHourlyPeriod;
  CalendarTime local = PlanLocalTime(plan, period.from);
  if (!columns.hourly) local.hour = local.minute = local.second = 0;
  local.minute = local.second = 0;
  std::int64_t day = DaysFromCivil(local.year, local.month, local.day);
  int hour = local.hour;
  for (;;) {
    CalendarTime start;
    CivilFromDays(day, start.year, start.month, start.day);
    start.hour = columns.hourly ? hour : 0;
    const std::int64_t moment = PlanMoment(plan, start);
    // A negative moment ends the walk at once, leaving fewer columns.
    if (moment < 0) break;
    columns.starts.push_back(moment);
    columns.locals.push_back(start);
    if (moment >= period.until) break;
    // In hourly mode the hour advances until 24, then the next day begins at hour 0; a daily
    // column always advances the day.
    if (columns.hourly && ++hour < 24) continue;
    hour = 0;
    ++day;
  }
  // Guarantees at least one span: with a single start the column reaches period.until; with none,
  // count becomes 0.
  if (columns.starts.size() < 2) columns.starts.push_back(period.until);
  return columns;
}

// The part of [begin, end) that the activity's windows cover, in seconds.
std::int64_t CoveredSeconds(const std::vector<PlanInterval>& windows, std::int64_t begin,
                            std::int64_t end) {
  // Sums the overlap of each window with [begin, end). Example: column [0, 3600) with windows
  // [1800, 5000) and [3000, 4000) gives 1800 + 600 = 2400.
  std::int64_t covered = 0;
  for (const PlanInterval& window : windows) {
    const std::int64_t from = std::max(begin, window.on);
    const std::int64_t to = std::min(end, window.off);
    if (from < to) covered += to - from;
  }
  // Overlapping windows can count the same seconds twice, so the sum is capped at the span; two
  // copies of [0, 3600) give 3600, not 7200.
  return std::min(covered, end - begin);
}

// Indexed by WeekdayOf, Monday first; the SVG shades indexes 5 and 6, Saturday and Sunday.
const char* const kWeekdayLetters[] = {"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"};

std::string Pad(const std::string& text, std::size_t width) {
  // Only pads; a text longer than width comes back whole.
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string ZoneText(const FestivalPlan& plan) {
  return plan.timeZone.text.empty() ? std::string("the host's time zone") : plan.timeZone.text;
}

std::string LocalText(const FestivalPlan& plan, std::int64_t moment) {
  return FormatPlanTime(PlanLocalTime(plan, moment));
}

}  // namespace

std::string FormatPlanFinding(const std::string& path, const PlanFinding& finding) {
  return path + (finding.line > 0 ? ":" + std::to_string(finding.line) : std::string()) + ": " +
         (finding.severity == PlanSeverity::kError ? "error: " : "warning: ") + finding.message;
}

std::vector<PlanFinding> CheckPlan(const FestivalPlan& plan, const PlanSchedule& schedule) {
  return PlanCheck(plan, schedule).Run();
}

// With no window at all, the period is the current local day.
PlanPeriod DefaultPlanPeriod(const FestivalPlan& plan, const PlanSchedule& schedule) {
  std::int64_t first = 0;
  std::int64_t last = 0;
  bool any = false;
  for (const std::vector<PlanInterval>& windows : schedule.windows) {
    for (const PlanInterval& window : windows) {
      // The first window seeds both bounds; each later one only widens them.
      first = any ? std::min(first, window.on) : window.on;
      last = any ? std::max(last, window.off) : window.off;
      any = true;
    }
  }
  if (!any) first = last = static_cast<std::int64_t>(std::time(nullptr));
  CalendarTime start = PlanLocalTime(plan, first);
  start.hour = start.minute = start.second = 0;
  // off is exclusive, so the last day is the one holding off - 1; with no window there is no such
  // second to drop.
  CalendarTime end = PlanLocalTime(plan, last - (any ? 1 : 0));
  end.hour = end.minute = end.second = 0;
  // The end becomes midnight after that last day, e.g. windows from 09:00 on one day to 18:00 two
  // days later give three whole days. DaysFromCivil carries the step over month and year ends.
  std::int64_t endDay = DaysFromCivil(end.year, end.month, end.day) + 1;
  CivilFromDays(endDay, end.year, end.month, end.day);
  return {PlanMoment(plan, start), PlanMoment(plan, end)};
}

// Writes a title line, two header rows, one row of cells per activity, then each activity's
// windows in local time, then every finding.
std::string RenderPlanText(const FestivalPlan& plan, const PlanSchedule& schedule,
                           const std::vector<PlanFinding>& findings, const PlanPeriod& period) {
  const Columns columns = MakeColumns(plan, period);
  // MakeColumns always returns at least one start, so count cannot wrap below zero.
  const std::size_t count = columns.starts.size() - 1;
  std::string out = (plan.title.empty() ? plan.path : plan.title) + " (" + ZoneText(plan) +
                    "), " + LocalText(plan, period.from) + " to " +
                    LocalText(plan, period.until) + ", one column per " +
                    (columns.hourly ? "hour" : "day") +
                    ": ## on, #. on for part of it, . off\n";
  // The label column is at least 8 characters and two wider than the longest label, so cells line
  // up under the header.
  std::size_t labelWidth = 8;
  for (const PlanActivity& activity : plan.activities) {
    labelWidth = std::max(labelWidth, ActivityLabel(activity).size() + 2);
  }
  // Header rows: the day (or hour) and the weekday (or day).
  std::string top = Pad("", labelWidth);
  std::string bottom = Pad("", labelWidth);
  for (std::size_t c = 0; c < count && c < columns.locals.size(); ++c) {
    const CalendarTime& local = columns.locals[c];
    char cell[8];
    // Each header cell is three characters wide, the same as a row cell below it.
    std::snprintf(cell, sizeof cell, "%02d ", columns.hourly ? local.hour : local.day);
    top += cell;
    if (columns.hourly) {
      std::snprintf(cell, sizeof cell, "%02d ", local.day);
      bottom += cell;
    } else {
      // Daily columns show the day above its weekday; hourly columns show the hour above the day.
      bottom += std::string(kWeekdayLetters[WeekdayOf(local)]) + " ";
    }
  }
  while (!top.empty() && top.back() == ' ') top.pop_back();
  while (!bottom.empty() && bottom.back() == ' ') bottom.pop_back();
  out += top + "\n" + bottom + "\n";
  for (std::size_t i = 0; i < plan.activities.size(); ++i) {
    std::string row = Pad(ActivityLabel(plan.activities[i]), labelWidth);
    for (std::size_t c = 0; c < count; ++c) {
      const std::int64_t covered = i < schedule.windows.size()
                                       ? CoveredSeconds(schedule.windows[i], columns.starts[c],
                                                        columns.starts[c + 1])
                                       : 0;
      // A column counts as fully on only when covered equals its actual length in seconds, so a
      // column longer than the usual hour or day still reads "##" when it is on throughout.
      row += covered == 0 ? " . "
             : covered == columns.starts[c + 1] - columns.starts[c] ? "## "
                                                                      : "#. ";
    }
    while (!row.empty() && row.back() == ' ') row.pop_back();
    out += row + "\n";
  }
  out += "\n";
  for (std::size_t i = 0; i < plan.activities.size(); ++i) {
    out += ActivityLabel(plan.activities[i]) + ":\n";
    // Both an activity past the end of the schedule and one with no windows print "never on".
    if (i >= schedule.windows.size() || schedule.windows[i].empty()) out += "  never on\n";
    if (i >= schedule.windows.size()) continue;
    for (const PlanInterval& window : schedule.windows[i]) {
      out += "  on " + LocalText(plan, window.on) + ", off " + LocalText(plan, window.off) +
             " (line " + std::to_string(window.line) + (window.weekly ? ", weekly" : "") + ")\n";
    }
  }
  for (const PlanFinding& finding : findings) {
    out += FormatPlanFinding(plan.path, finding) + "\n";
  }
  return out;
}

namespace {

// Escapes enough for text content and for the double-quoted attributes used here; single quotes
// are left as they are.
std::string XmlEscape(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

// Every SVG coordinate and size passes through here with one decimal.
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

const char* const kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

// Draws the label column, one chart column per day or hour, one 40-pixel row per activity, then
// the findings at 18 pixels a line. Rows of activities with a finding in their section are drawn
// in red.
std::string RenderPlanSvg(const FestivalPlan& plan, const PlanSchedule& schedule,
                          const std::vector<PlanFinding>& findings, const PlanPeriod& period) {
  const Columns columns = MakeColumns(plan, period);
  const std::size_t count = columns.starts.size() - 1;
  const std::set<std::size_t> flagged = ActivitiesWithFindings(plan, findings);
  std::size_t labelChars = 10;
  for (const PlanActivity& activity : plan.activities) {
    labelChars = std::max(labelChars, ActivityLabel(activity).size());
  }
  // About 7 pixels per character plus a 16-pixel margin.
  const double labelWidth = 16.0 + 7.0 * static_cast<double>(labelChars);
  const double columnWidth = columns.hourly ? 28.0 : 44.0;
  const double headerHeight = 64.0;
  const double rowHeight = 40.0;
  const double chartWidth = columnWidth * static_cast<double>(count);
  // Wide enough for the longest warning line too (about 7 px a character).
  std::size_t longestFinding = 0;
  for (const PlanFinding& finding : findings) {
    longestFinding = std::max(longestFinding, FormatPlanFinding(plan.path, finding).size());
  }
  const double width =
      std::max(labelWidth + chartWidth + 16.0, 16.0 + 7.0 * static_cast<double>(longestFinding));
  const double rowsBottom = headerHeight + rowHeight * static_cast<double>(plan.activities.size());
  const double height = rowsBottom + 28.0 + 18.0 * static_cast<double>(findings.size());
  // Places moment within its column in proportion to that column's real length, so columns of
  // unequal length still line up. A moment before the first start is held at the chart's left
  // edge, and one past the last column at its right edge. Example: a quarter of the way into
  // column 2 of width 44 gives labelWidth + 44 * 2.25.
  const auto xOf = [&](std::int64_t moment) {
    // Within the column that holds moment, in proportion.
    for (std::size_t c = 0; c < count; ++c) {
      if (moment < columns.starts[c + 1]) {
        const double part = static_cast<double>(std::max<std::int64_t>(moment - columns.starts[c], 0)) /
                            static_cast<double>(columns.starts[c + 1] - columns.starts[c]);
        return labelWidth + columnWidth * (static_cast<double>(c) + part);
      }
    }
    return labelWidth + chartWidth;
  };

  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Number(width) +
                    "\" height=\"" + Number(height) + "\" font-family=\"DejaVu Sans, sans-serif\" "
                    "font-size=\"12\">\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  svg += "<text x=\"8\" y=\"18\" font-size=\"14\" font-weight=\"bold\">" +
         XmlEscape((plan.title.empty() ? plan.path : plan.title) + " (" + ZoneText(plan) + ")") +
         "</text>\n";
  // Columns: weekends shaded, a label per day (or hour).
  for (std::size_t c = 0; c < count && c < columns.locals.size(); ++c) {
    const CalendarTime& local = columns.locals[c];
    const double x = labelWidth + columnWidth * static_cast<double>(c);
    const int weekday = WeekdayOf(local);
    // Weekend shading starts 30 pixels above the header's bottom, so it also covers the label
    // rows.
    if (weekday >= 5) {
      svg += "<rect x=\"" + Number(x) + "\" y=\"" + Number(headerHeight - 30) + "\" width=\"" +
             Number(columnWidth) + "\" height=\"" + Number(rowsBottom - headerHeight + 30) +
             "\" fill=\"#e4e4ec\"/>\n";
    }
    svg += "<line x1=\"" + Number(x) + "\" y1=\"" + Number(headerHeight - 30) + "\" x2=\"" +
           Number(x) + "\" y2=\"" + Number(rowsBottom) + "\" stroke=\"#cccccc\"/>\n";
    const std::string top = columns.hourly ? std::to_string(local.hour) + "h"
                                           : std::string(kWeekdayLetters[weekday]);
    // The month is named on the first of a month, in the first column, and at each midnight in
    // hourly mode; other columns show only the day.
    const std::string bottom = (local.day == 1 || c == 0 || (columns.hourly && local.hour == 0))
                                   ? std::string(kMonthNames[local.month - 1]) + " " +
                                         std::to_string(local.day)
                                   : std::to_string(local.day);
    svg += "<text x=\"" + Number(x + columnWidth / 2) + "\" y=\"" + Number(headerHeight - 18) +
           "\" text-anchor=\"middle\">" + XmlEscape(top) + "</text>\n";
    // In hourly mode the day label is written only at midnight or in the first column,
    // left-aligned, so it can run across the hours that follow.
    if (!columns.hourly || local.hour == 0 || c == 0) {
      svg += "<text x=\"" + Number(x + (columns.hourly ? 2 : columnWidth / 2)) + "\" y=\"" +
             Number(headerHeight - 4) + "\"" + (columns.hourly ? "" : " text-anchor=\"middle\"") +
             ">" + XmlEscape(bottom) + "</text>\n";
    }
  }
  // One row per activity, one bar per window.
  for (std::size_t i = 0; i < plan.activities.size(); ++i) {
    const double y = headerHeight + rowHeight * static_cast<double>(i);
    const bool warned = flagged.count(i) > 0;
    svg += "<line x1=\"0\" y1=\"" + Number(y) + "\" x2=\"" + Number(width) + "\" y2=\"" +
           Number(y) + "\" stroke=\"#dddddd\"/>\n";
    svg += "<text x=\"8\" y=\"" + Number(y + 24) + "\"" +
           (warned ? " fill=\"#c00000\" font-weight=\"bold\"" : "") + ">" +
           XmlEscape(ActivityLabel(plan.activities[i])) + "</text>\n";
    // An activity with no schedule entry keeps its label but gets no bars.
    if (i >= schedule.windows.size()) continue;
    for (const PlanInterval& window : schedule.windows[i]) {
      // Windows wholly outside the period are skipped, and the rest are clipped to it before being
      // placed.
      if (window.off <= period.from || window.on >= period.until) continue;
      const double x1 = xOf(std::max(window.on, period.from));
      const double x2 = xOf(std::min(window.off, period.until));
      // At least one pixel wide, so a very short window stays visible; the tooltip shows the whole
      // window, not the clipped part.
      svg += "<rect x=\"" + Number(x1) + "\" y=\"" + Number(y + 16) + "\" width=\"" +
             Number(std::max(x2 - x1, 1.0)) + "\" height=\"18\" rx=\"3\" fill=\"" +
             (warned ? "#d04040" : "#3a78c2") + "\"><title>" +
             XmlEscape(LocalText(plan, window.on) + " to " + LocalText(plan, window.off)) +
             "</title></rect>\n";
      const CalendarTime on = PlanLocalTime(plan, window.on);
      const CalendarTime off = PlanLocalTime(plan, window.off);
      // The bar's label gives the unclipped window's start and end in local time as month/day
      // hours:minutes.
      char label[64];
      std::snprintf(label, sizeof label, "%d/%d %02d:%02d - %d/%d %02d:%02d", on.month, on.day,
                    on.hour, on.minute, off.month, off.day, off.hour, off.minute);
      // A label that would run past the chart ends where its bar ends.
      const double labelLength = 6.0 * static_cast<double>(std::strlen(label));
      const bool fromEnd = x1 + 2 + labelLength > labelWidth + chartWidth;
      svg += "<text x=\"" + Number(fromEnd ? x2 - 2 : x1 + 2) + "\" y=\"" + Number(y + 12) +
             "\" font-size=\"10\"" + (fromEnd ? " text-anchor=\"end\"" : "") + " fill=\"" +
             (warned ? "#c00000" : "#333333") + "\">" + XmlEscape(label) + "</text>\n";
    }
  }
  svg += "<line x1=\"0\" y1=\"" + Number(rowsBottom) + "\" x2=\"" + Number(width) + "\" y2=\"" +
         Number(rowsBottom) + "\" stroke=\"#dddddd\"/>\n";
  double y = rowsBottom + 20;
  for (const PlanFinding& finding : findings) {
    svg += "<text x=\"8\" y=\"" + Number(y) + "\" fill=\"#c00000\">" +
           XmlEscape(FormatPlanFinding(plan.path, finding)) + "</text>\n";
    y += 18;
  }
  svg += "</svg>\n";
  return svg;
}

std::string ExportPlanJson(const FestivalPlan& plan, const PlanSchedule& schedule,
                           const PlanPeriod& period) {
  // Formats a moment as local time with its offset, e.g. "...T09:00:00+09:00". The offset is the
  // local fields read as if UTC, minus the moment: local 09:00 for 00:00 UTC gives 32400 s, so 540
  // minutes, so "+09:00"; -330 minutes gives "-05:30".
  const auto timeText = [&plan](std::int64_t moment) {
    const CalendarTime local = PlanLocalTime(plan, moment);
    // The zone's offset at that moment: the local fields read as UTC, less the moment.
    const std::int64_t asUtc = DaysFromCivil(local.year, local.month, local.day) * kSecondsPerDay +
                               local.hour * kSecondsPerHour + std::int64_t{local.minute} * 60 +
                               local.second;
    const std::int64_t offsetMinutes = (asUtc - moment) / 60;
    const std::int64_t magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", local.year,
                  local.month, local.day, local.hour, local.minute, local.second,
                  offsetMinutes < 0 ? '-' : '+', static_cast<int>(magnitude / 60),
                  static_cast<int>(magnitude % 60));
    return std::string(text);
  };
  // push.activity must be a valid index into plan.activities. An activity with a type is written
  // by type number, and any other by module name. A "state" operation carries push.state as its
  // value, and every other operation carries push.value.
  const auto pushJson = [&](const PlanPush& push, const char* reason) {
    const PlanActivity& activity = plan.activities[push.activity];
    nlohmann::ordered_json entry;
    entry["moment"] = push.moment;
    entry["time"] = timeText(push.moment);
    entry["reason"] = reason;
    if (activity.type > 0) {
      entry["type"] = activity.type;
    } else {
      entry["module"] = activity.module;
    }
    entry["id"] = push.id;
    entry["operation"] = push.operation;
    if (push.operation == "state") {
      entry["value"] = push.state;
    } else {
      entry["value"] = push.value;
    }
    entry["activity"] = activity.name;
    return entry;
  };
  // ordered_json keeps keys in the order they are set, so the output reads in this order.
  nlohmann::ordered_json document;
  document["plan"] = plan.path;
  document["timeZone"] = plan.timeZone.text;
  document["from"] = {{"moment", period.from}, {"time", timeText(period.from)}};
  document["until"] = {{"moment", period.until}, {"time", timeText(period.until)}};
  nlohmann::ordered_json pushes = nlohmann::ordered_json::array();
  // The pushes that give the state already in force at period.from come first, marked "start".
  for (const PlanPush& push : PushesAsOf(plan, schedule, period.from)) {
    pushes.push_back(pushJson(push, "start"));
  }
  // The moment `until` itself belongs to the next period.
  for (const PlanPush& push : PushesBetween(plan, schedule, period.from, period.until - 1)) {
    // The reason follows the state: 1 reads "on" and any other state reads "off".
    pushes.push_back(pushJson(push, push.state == 1 ? "on" : "off"));
  }
  document["pushes"] = pushes;
  return document.dump(2) + "\n";
}

// Answers paths relative to resourceDir, such as "plans/x.ini", for regular files whose name ends
// in ".ini" with at least one character before it. A missing folder gives an empty list. The list
// is sorted because readdir gives no fixed order.
std::vector<std::string> FindPlanFiles(const std::string& resourceDir) {
  std::vector<std::string> files;
  const std::string folder = resourceDir + "/" + kPlansFolder;
  DIR* directory = opendir(folder.c_str());
  if (directory == nullptr) return files;
  while (const dirent* entry = readdir(directory)) {
    const std::string name = entry->d_name;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".ini") == 0 &&
        IsRegularFile(folder + "/" + name)) {
      files.push_back(std::string(kPlansFolder) + "/" + name);
    }
  }
  closedir(directory);
  std::sort(files.begin(), files.end());
  return files;
}

// Appends each plan's findings with the severity mapped across and answers the number of plan
// files read, not the number of findings.
std::size_t LintPlans(const std::string& resourceDir, std::vector<LintFinding>& findings) {
  const std::vector<std::string> files = FindPlanFiles(resourceDir);
  for (const std::string& file : files) {
    const FestivalPlan plan = ReadFestivalPlanFile(resourceDir + "/" + file);
    for (const PlanFinding& finding : CheckPlan(plan, ExpandPlan(plan))) {
      findings.push_back({finding.severity == PlanSeverity::kError ? LintSeverity::kError
                                                                   : LintSeverity::kWarning,
                          file, finding.line, finding.message});
    }
  }
  return files.size();
}

// Answers 0 for a clean run, 1 when the plan has findings (check) or errors (show, export), and
// kUsageError for a bad command line.
int RunPlanCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) return Usage(err, "name check, show or export");
  if (args[0] == "--help" || args[0] == "help" || args[0] == "-h") {
    out << kUsage;
    return 0;
  }
  const std::string& action = args[0];
  if (action != "check" && action != "show" && action != "export") {
    return Usage(err, "unknown action " + action + " (check, show or export)");
  }
  std::string file;
  std::string resourceDir;
  std::string svgPath;
  std::string fromText;
  std::string untilText;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool takesValue = arg == "--resources" || arg == "--svg" || arg == "--from" ||
                            arg == "--until";
    if (takesValue) {
      if (i + 1 >= args.size()) return Usage(err, arg + " needs a value");
      // --resources goes only with check, --svg only with show, and --from and --until only with
      // show and export.
      const bool fits = (arg == "--resources" && action == "check") ||
                        (arg == "--svg" && action == "show") ||
                        ((arg == "--from" || arg == "--until") && action != "check");
      if (!fits) return Usage(err, arg + " does not go with plan " + action);
      (arg == "--resources" ? resourceDir
       : arg == "--svg"     ? svgPath
       : arg == "--from"    ? fromText
                            : untilText) = args[++i];
    } else if (arg.rfind("--", 0) == 0 || !file.empty()) {
      return Usage(err, "unknown argument " + arg);
    } else {
      file = arg;
    }
  }
  if (file.empty()) return Usage(err, "no plan file");
  if (!IsRegularFile(file)) return Usage(err, "cannot read the plan file " + file);
  if (!resourceDir.empty() && !IsDirectory(resourceDir)) {
    return Usage(err, resourceDir + " is not a directory");
  }
  if (action == "export" && (fromText.empty() || untilText.empty())) {
    return Usage(err, "plan export needs --from and --until");
  }
  // Export needs both bounds, which was checked above; show takes both or neither.
  if (fromText.empty() != untilText.empty()) return Usage(err, "--from and --until go together");

  // Every action reads, expands and checks the plan first, so show and export see the same
  // findings that check prints.
  const FestivalPlan plan = ReadFestivalPlanFile(file);
  const PlanSchedule schedule = ExpandPlan(plan);
  const std::vector<PlanFinding> findings = CheckPlan(plan, schedule);

  if (action == "check") {
    std::size_t errors = 0;
    for (const PlanFinding& finding : findings) {
      out << FormatPlanFinding(file, finding) << "\n";
      if (finding.severity == PlanSeverity::kError) ++errors;
    }
    std::size_t resourceProblems = 0;
    if (!resourceDir.empty()) {
      for (const LintFinding& finding : LintResources(resourceDir)) {
        out << FormatFinding(resourceDir, finding) << "\n";
        ++resourceProblems;
      }
    }
    // Every finding that is not an error counts as a warning.
    const std::size_t warnings = findings.size() - errors;
    out << file << ": " << plan.activities.size() << " activities, "
        << (errors == 0 ? std::string("no errors") : std::to_string(errors) + " errors") << ", "
        << (warnings == 0 ? std::string("no warnings") : std::to_string(warnings) + " warnings");
    if (!resourceDir.empty()) {
      out << "; " << resourceDir << ": "
          << (resourceProblems == 0 ? std::string("no findings")
                                    : std::to_string(resourceProblems) + " findings");
    }
    out << "\n";
    // Any finding, warnings included, makes check answer 1.
    return findings.empty() && resourceProblems == 0 ? 0 : 1;
  }

  PlanPeriod period = DefaultPlanPeriod(plan, schedule);
  if (!fromText.empty()) {
    CalendarTime from;
    CalendarTime until;
    if (!ParsePlanTime(fromText, from)) return Usage(err, "--from " + fromText + " is no time");
    if (!ParsePlanTime(untilText, until)) return Usage(err, "--until " + untilText + " is no time");
    // Both times are read as local times in the plan's time zone.
    period = {PlanMoment(plan, from), PlanMoment(plan, until)};
    if (period.until <= period.from) return Usage(err, "--until is not after --from");
    // The 400-day limit is checked only for a period given with --from and --until, not for the
    // default one.
    if (period.until - period.from > kLongestPeriod) {
      return Usage(err, "the period is longer than 400 days");
    }
  }
  // Errors go to err. Export stops with 1, while show still draws the plan and answers 1 at the
  // end.
  if (PlanHasErrors(findings)) {
    for (const PlanFinding& finding : findings) {
      if (finding.severity == PlanSeverity::kError) err << FormatPlanFinding(file, finding) << "\n";
    }
    err << "activity-host plan: the plan has errors; plan check lists every finding\n";
    if (action == "export") return 1;
  }
  if (action == "export") {
    out << ExportPlanJson(plan, schedule, period);
    return 0;
  }
  out << RenderPlanText(plan, schedule, findings, period);
  if (!svgPath.empty()) {
    // Binary mode writes "\n" as it is on every platform.
    std::ofstream svg(svgPath, std::ios::binary);
    svg << RenderPlanSvg(plan, schedule, findings, period);
    // A file that failed to open leaves the stream failed, so the flush test also catches it and
    // the command answers kUsageError.
    if (!svg.flush()) {
      err << "activity-host plan: cannot write " << svgPath << "\n";
      return kUsageError;
    }
  }
  return PlanHasErrors(findings) ? 1 : 0;
}
