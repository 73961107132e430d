// The expansion of a festival plan: its windows as moments in the plan's
// time zone, and the pushes of the activity control at those moments.
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "Host/FestivalPlan.h"
#include "Host/VirtualClock.h"
#include "Utility/Text.h"

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr int kDaysPerWeek = 7;
constexpr std::int64_t kLongestWeeklyRange = 3653 * kSecondsPerDay;
// Clocks jump by a day at most (Samoa skipped 2011-12-30); the search for
// the end of a jump looks that far and more on either side.
constexpr std::int64_t kJumpSearchSeconds = 2 * kSecondsPerDay;

// Sets TZ to the plan's zone for its lifetime and restores it after; does
// nothing for the process's own zone. The host and the tools are
// single-threaded, and nothing reads the local time while a scope is open.
class ZoneScope {
 public:
  explicit ZoneScope(const std::string& zone) {
    if (zone.empty() || !IsKnownTimeZone(zone)) return;
    const char* current = std::getenv("TZ");
    if (current != nullptr && zone == current) return;
    if (current != nullptr) saved_ = std::string(current);
    active_ = true;
    setenv("TZ", zone.c_str(), 1);
    tzset();
  }
  ~ZoneScope() {
    if (!active_) return;
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  ZoneScope(const ZoneScope&) = delete;
  ZoneScope& operator=(const ZoneScope&) = delete;

 private:
  bool active_ = false;
  std::optional<std::string> saved_;
};

auto Fields(const CalendarTime& time) {
  return std::make_tuple(time.year, time.month, time.day, time.hour, time.minute, time.second);
}

bool LocalOf(std::int64_t moment, CalendarTime& local) {
  const time_t seconds = static_cast<time_t>(moment);
  struct tm fields {};
  if (localtime_r(&seconds, &fields) == nullptr) return false;
  local = {fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday,
           fields.tm_hour,        fields.tm_min,     fields.tm_sec > 59 ? 59 : fields.tm_sec};
  return true;
}

// mktime of the fields with the given daylight-saving flag; the moment only
// when the zone shows exactly these fields at it.
std::optional<std::int64_t> ExactMoment(const CalendarTime& local, int isDst) {
  struct tm fields {};
  fields.tm_year = local.year - 1900;
  fields.tm_mon = local.month - 1;
  fields.tm_mday = local.day;
  fields.tm_hour = local.hour;
  fields.tm_min = local.minute;
  fields.tm_sec = local.second;
  fields.tm_isdst = isDst;
  const time_t result = mktime(&fields);
  CalendarTime shown;
  if (!LocalOf(static_cast<std::int64_t>(result), shown) || Fields(shown) != Fields(local)) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(result);
}

// The first moment at which the zone's clocks show local or a later time;
// skipped tells whether they never show local itself. -1 when the zone
// cannot represent it.
std::int64_t MomentOfLocal(const CalendarTime& local, bool* skipped) {
  if (skipped != nullptr) *skipped = false;
  std::optional<std::int64_t> best;
  for (int isDst : {0, 1}) {
    const std::optional<std::int64_t> moment = ExactMoment(local, isDst);
    if (moment && (!best || *moment < *best)) best = moment;
  }
  if (best) return *best;
  // A wall time the clocks jump over: find the end of the jump, the first
  // moment that shows a later time, near the moment the fields give as UTC.
  const std::int64_t guess =
      DaysFromCivil(local.year, local.month, local.day) * kSecondsPerDay +
      std::int64_t{local.hour} * 3600 + std::int64_t{local.minute} * 60 + local.second;
  std::int64_t low = guess - kJumpSearchSeconds;   // shows an earlier time
  std::int64_t high = guess + kJumpSearchSeconds;  // shows a later time
  CalendarTime shown;
  if (!LocalOf(low, shown) || Fields(shown) >= Fields(local) || !LocalOf(high, shown) ||
      Fields(shown) < Fields(local)) {
    return -1;
  }
  while (high - low > 1) {
    const std::int64_t middle = low + (high - low) / 2;
    if (!LocalOf(middle, shown)) return -1;
    (Fields(shown) >= Fields(local) ? high : low) = middle;
  }
  if (skipped != nullptr) *skipped = true;
  return high;
}

CalendarTime AtDay(std::int64_t days, int secondOfDay) {
  CalendarTime local;
  CivilFromDays(days, local.year, local.month, local.day);
  local.hour = secondOfDay / 3600;
  local.minute = secondOfDay / 60 % 60;
  local.second = secondOfDay % 60;
  return local;
}

std::int64_t DayNumber(const CalendarTime& local) {
  return DaysFromCivil(local.year, local.month, local.day);
}

class Expansion {
 public:
  explicit Expansion(const FestivalPlan& plan) : plan_(plan) {
    schedule_.windows.resize(plan.activities.size());
  }
  PlanSchedule Run();

 private:
  void Add(PlanSeverity severity, int line, const std::string& message) {
    schedule_.findings.push_back({severity, line, message});
  }
  // The moment of a planned wall time; a finding when the clocks skip it.
  std::int64_t Moment(const CalendarTime& local, int line, const char* what);
  void ExpandWeekly(std::size_t index);
  void FindOverlaps();
  std::string ZoneName() const {
    return plan_.timeZone.text.empty() ? std::string("the host's time zone")
                                       : plan_.timeZone.text;
  }

  const FestivalPlan& plan_;
  PlanSchedule schedule_;
  std::set<int> skipReported_;  // lines whose skipped wall time was reported
};

std::int64_t Expansion::Moment(const CalendarTime& local, int line, const char* what) {
  bool skipped = false;
  const std::int64_t moment = MomentOfLocal(local, &skipped);
  if (moment < 0) {
    Add(PlanSeverity::kError, line,
        std::string(what) + " " + FormatPlanTime(local) + " cannot be represented in " +
            ZoneName());
  } else if (skipped && skipReported_.insert(line).second) {
    CalendarTime shown;
    LocalOf(moment, shown);
    Add(PlanSeverity::kWarning, line,
        std::string(what) + " " + FormatPlanTime(local) + " does not occur in " + ZoneName() +
            " (the clocks skip it): it falls at " + FormatPlanTime(shown));
  }
  return moment;
}

void Expansion::ExpandWeekly(std::size_t index) {
  const PlanActivity& activity = plan_.activities[index];
  if (activity.weekly.empty() || !activity.from || !activity.until) return;
  const std::int64_t from = Moment(activity.from->local, activity.from->line, "from");
  const std::int64_t until = Moment(activity.until->local, activity.until->line, "until");
  if (from < 0 || until < 0) return;
  if (until <= from) {
    Add(PlanSeverity::kError, activity.until->line,
        "until " + activity.until->text + " is not after from " + activity.from->text);
    return;
  }
  // A season is weeks or months; a range of centuries is a typing mistake,
  // and its hundred thousand windows would only slow every tool down.
  if (until - from > kLongestWeeklyRange) {
    Add(PlanSeverity::kError, activity.until->line,
        "from " + activity.from->text + " until " + activity.until->text +
            " is longer than ten years: write the range of one season");
    return;
  }
  std::vector<PlanInterval>& windows = schedule_.windows[index];
  const std::int64_t firstDay = DayNumber(activity.from->local) - kDaysPerWeek;
  const std::int64_t lastDay = DayNumber(activity.until->local);
  for (const PlanWeeklyWindow& weekly : activity.weekly) {
    int length = (weekly.endWeekday - weekly.startWeekday + kDaysPerWeek) % kDaysPerWeek;
    if (length == 0 && weekly.endSecond <= weekly.startSecond) length = kDaysPerWeek;
    for (std::int64_t day = firstDay; day <= lastDay; ++day) {
      const CalendarTime start = AtDay(day, weekly.startSecond);
      if (WeekdayOf(start) != weekly.startWeekday) continue;
      const std::int64_t on = Moment(start, weekly.line, "weekly on");
      const std::int64_t off = Moment(AtDay(day + length, weekly.endSecond), weekly.line,
                                      "weekly off");
      if (on < 0 || off < 0) continue;
      const std::int64_t clippedOn = std::max(on, from);
      const std::int64_t clippedOff = std::min(off, until);
      if (clippedOn < clippedOff) windows.push_back({clippedOn, clippedOff, weekly.line, true});
    }
  }
}

void Expansion::FindOverlaps() {
  // Activities of one module and one id (as the module reads it) are one
  // activity to the server: their windows must not overlap.
  std::map<std::pair<std::string, int>, std::vector<std::size_t>> groups;
  for (std::size_t i = 0; i < plan_.activities.size(); ++i) {
    const PlanActivity& activity = plan_.activities[i];
    if (activity.module.empty()) continue;
    groups[{activity.module, StringToInt(activity.id.text)}].push_back(i);
  }
  std::set<std::pair<int, int>> reported;
  for (const auto& [key, members] : groups) {
    std::vector<PlanInterval> all;
    for (std::size_t member : members) {
      all.insert(all.end(), schedule_.windows[member].begin(), schedule_.windows[member].end());
    }
    std::stable_sort(all.begin(), all.end(),
                     [](const PlanInterval& a, const PlanInterval& b) { return a.on < b.on; });
    for (std::size_t i = 0; i < all.size(); ++i) {
      for (std::size_t j = i + 1; j < all.size() && all[j].on < all[i].off; ++j) {
        const int first = std::min(all[i].line, all[j].line);
        const int second = std::max(all[i].line, all[j].line);
        if (!reported.insert({first, second}).second) continue;
        CalendarTime start;
        LocalOf(all[j].on, start);
        const std::string what =
            first == second ? "two of its windows overlap"
                            : "its window overlaps the window of line " + std::to_string(first);
        Add(PlanSeverity::kWarning, second,
            what + " for the same activity (" + key.first + ", id " + std::to_string(key.second) +
                ") from " + FormatPlanTime(start));
      }
    }
  }
}

PlanSchedule Expansion::Run() {
  ZoneScope zone(plan_.timeZone.text);
  for (std::size_t index = 0; index < plan_.activities.size(); ++index) {
    const PlanActivity& activity = plan_.activities[index];
    std::vector<PlanInterval>& windows = schedule_.windows[index];
    for (const PlanFixedWindow& window : activity.windows) {
      const std::int64_t on = Moment(window.on.local, window.on.line, "on");
      const std::int64_t off = Moment(window.off.local, window.off.line, "off");
      if (on < 0 || off < 0) continue;
      if (off <= on) {
        Add(PlanSeverity::kError, window.off.line,
            "off " + window.off.text + " is not after its on " + window.on.text + " (line " +
                std::to_string(window.on.line) + ")");
        continue;
      }
      windows.push_back({on, off, window.on.line, false});
    }
    ExpandWeekly(index);
    std::stable_sort(windows.begin(), windows.end(),
                     [](const PlanInterval& a, const PlanInterval& b) { return a.on < b.on; });
  }
  FindOverlaps();
  std::stable_sort(schedule_.findings.begin(), schedule_.findings.end(),
                   [](const PlanFinding& a, const PlanFinding& b) { return a.line < b.line; });
  return std::move(schedule_);
}

void AppendGroup(const FestivalPlan& plan, std::size_t index, std::int64_t moment, int state,
                 std::vector<PlanPush>& pushes) {
  const PlanActivity& activity = plan.activities[index];
  const auto push = [&](const char* operation, const std::string& value) {
    pushes.push_back({moment, index, operation, activity.target, value, state, activity.id.text});
  };
  if (activity.param) push("param", activity.param->text);
  if (activity.letter) push("letter", activity.letter->text);
  if (activity.dates) push("dates", activity.dates->text);
  push("state", std::string());
}

}  // namespace

PlanSchedule ExpandPlan(const FestivalPlan& plan) { return Expansion(plan).Run(); }

bool PlanActivityOn(const PlanSchedule& schedule, std::size_t activity, std::int64_t moment) {
  if (activity >= schedule.windows.size()) return false;
  const std::vector<PlanInterval>& windows = schedule.windows[activity];
  return std::any_of(windows.begin(), windows.end(), [moment](const PlanInterval& window) {
    return window.on <= moment && moment < window.off;
  });
}

std::vector<PlanPush> PushesAsOf(const FestivalPlan& plan, const PlanSchedule& schedule,
                                 std::int64_t moment) {
  std::vector<PlanPush> pushes;
  for (std::size_t index = 0; index < plan.activities.size(); ++index) {
    AppendGroup(plan, index, moment, PlanActivityOn(schedule, index, moment) ? 1 : 0, pushes);
  }
  return pushes;
}

std::vector<PlanPush> PushesBetween(const FestivalPlan& plan, const PlanSchedule& schedule,
                                    std::int64_t after, std::int64_t until) {
  // (moment, new state, activity): offs before ons at one moment, then file
  // order.
  std::set<std::tuple<std::int64_t, int, std::size_t>> moments;
  for (std::size_t index = 0; index < schedule.windows.size() && index < plan.activities.size();
       ++index) {
    for (const PlanInterval& window : schedule.windows[index]) {
      for (const std::int64_t moment : {window.on, window.off}) {
        if (moment <= after || moment > until) continue;
        moments.emplace(moment, PlanActivityOn(schedule, index, moment) ? 1 : 0, index);
      }
    }
  }
  std::vector<PlanPush> pushes;
  for (const auto& [moment, state, index] : moments) {
    AppendGroup(plan, index, moment, state, pushes);
  }
  return pushes;
}

CalendarTime PlanLocalTime(const FestivalPlan& plan, std::int64_t moment) {
  ZoneScope zone(plan.timeZone.text);
  CalendarTime local;
  LocalOf(moment, local);
  return local;
}

std::int64_t PlanMoment(const FestivalPlan& plan, const CalendarTime& local) {
  ZoneScope zone(plan.timeZone.text);
  return MomentOfLocal(local, nullptr);
}
