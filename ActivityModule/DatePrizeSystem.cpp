#include "ActivityModule/DatePrizeSystem.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>

#include "ActivityModule/DatePrizeDays.h"
#include "ActivityModule/PrizeLetterActivity.h"
#include "Interface/IVarList.h"
#include "Utility/DateTime.h"
#include "Utility/Text.h"
#include "Utility/VarList.h"

namespace {

// Location of this module's reports.
constexpr const char* kSourceName = "DatePrizeSystem";

constexpr const char* kWatchedPlayerProperty = DatePrizeSystem::kWatchedPlayerProperty;
constexpr const char* kCheckCallbackName = "DatePrizeSystem::C_CheckAttriAchieve";

// The dates text: "START,END", only the first "#" entry read.
constexpr const char* kEntrySeparator = "#";
constexpr const char* kDateSeparator = ",";
// Appended to the start day so that it parses as that day's midnight.
constexpr const char* kMidnightSuffix = " 0:0:0";
constexpr int kSecondsPerDay = 86400;

// An activity of the date prizes: the shared record and its days.
struct DateActivity : AchieveActivity {
  std::string startDate;  // "YYYY-MM-DD": the activity's first day
  std::string endDate;    // kept as configured; no check reads it
};

// Activities by id, checked in ascending order; never removed.
std::map<int, DateActivity> activities;

DatePrizeSystem* datePrizeSystem = nullptr;
PrizeLetterSiblings siblings;

int OnPlayerLoad(IKernel* kernel, const ObjectId& player, const ObjectId&, const IVarList&) {
  WatchPlayerProperty(kernel, siblings, player, kWatchedPlayerProperty, kCheckCallbackName);
  return 1;
}

// The run of days the player has, capped by the activity's day number, or
// nothing before the activity's first day (day number 0 or less): no run
// counts before the start, whatever the target. The run is the property
// plus 1, counted in 64 bits so that the largest property value still counts
// as the longest run.
std::optional<std::int64_t> CountedDays(IKernel* kernel, const ObjectId& player,
                                        const char* propertyName, const DateActivity& activity) {
  const std::int64_t today = CurrentTimeSeconds(kernel, true);
  const int dayNumber = ActivityDayNumber(today, ActivityStartMoment(activity.startDate));
  if (dayNumber < 1) return std::nullopt;
  const std::int64_t days = static_cast<std::int64_t>(kernel->QueryInt(player, propertyName)) + 1;
  return std::min<std::int64_t>(days, dayNumber);
}

}  // namespace

ActivityDates ReadActivityDates(const std::string& value, std::vector<std::string>* ignored) {
  CVarList entries;
  SplitString(entries, value, kEntrySeparator, 0);
  CVarList dates;
  SplitString(dates, entries.GetString(0), kDateSeparator, 0);
  if (ignored != nullptr) {
    for (std::size_t i = 1; i < entries.GetCount(); ++i) ignored->push_back(entries.GetString(i));
    for (std::size_t i = 2; i < dates.GetCount(); ++i) ignored->push_back(dates.GetString(i));
  }
  return {dates.GetString(0), dates.GetString(1)};
}

std::int64_t ActivityStartMoment(const std::string& startDate) {
  return ParseTimeText((startDate + kMidnightSuffix).c_str());
}

// The seconds are taken as a double and truncated to a 32-bit int; the clamp
// makes a start day far from today (or one that did not parse, which reads
// as -1) give a day number far from 1 instead of an undefined conversion.
int ActivityDayNumber(std::int64_t today, std::int64_t start) {
  const double difference = static_cast<double>(today) - static_cast<double>(start);
  int elapsed = 0;
  if (difference >= static_cast<double>(INT_MAX)) {
    elapsed = INT_MAX;
  } else if (difference <= static_cast<double>(INT_MIN)) {
    elapsed = INT_MIN;
  } else {
    elapsed = static_cast<int>(difference);
  }
  return elapsed / kSecondsPerDay + 1;
}

bool DatePrizeSystem::Init(IKernel* kernel) {
  if (!FindPrizeLetterSiblings(kernel, kSourceName, siblings)) return false;
  datePrizeSystem = this;
  return true;
}

bool DatePrizeSystem::AfterInit(IKernel* kernel) {
  RegisterPropertyWatch(kernel, siblings, OnPlayerLoad, C_CheckAttriAchieve, kCheckCallbackName);
  return true;
}

int DatePrizeSystem::SetActivityState(IKernel* /*kernel*/, int state,
                                      const std::string& activityId) {
  SetExistingActivityState(activities, state, activityId);
  return 1;
}

int DatePrizeSystem::SetActivityParam(IKernel* /*kernel*/, const std::string& params,
                                      const std::string& activityId) {
  ApplyActivityParam(FindOrCreateActivity(activities, activityId), params);
  return 1;
}

int DatePrizeSystem::SetActivityLetter(IKernel* /*kernel*/, const std::string& value,
                                       const std::string& activityId) {
  ApplyActivityLetter(FindOrCreateActivity(activities, activityId), value);
  return 1;
}

int DatePrizeSystem::SetActivityDates(IKernel* /*kernel*/, const std::string& value,
                                      const std::string& activityId) {
  DateActivity& activity = FindOrCreateActivity(activities, activityId);
  ActivityDates dates = ReadActivityDates(value);
  activity.startDate = std::move(dates.startDate);
  activity.endDate = std::move(dates.endDate);
  return 1;
}

int DatePrizeSystem::C_CheckAttriAchieve(IKernel* kernel, const ObjectId& player,
                                         const char* propertyName) {
  if (propertyName == nullptr) propertyName = "";
  for (const auto& [id, activity] : activities) {
    if (!activity.IsRunning() || activity.watchedProperty != propertyName) continue;
    if (kernel->GetPropertyType(player, propertyName) != VarTypeInt) continue;
    const std::optional<std::int64_t> counted =
        CountedDays(kernel, player, propertyName, activity);
    if (counted && *counted == StringToInt(activity.targetValue)) {
      SendPrizeLetter(kernel, siblings.letterSystem, player, activity);
    }
  }
  return 1;
}
