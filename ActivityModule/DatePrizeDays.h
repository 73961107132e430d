// The days of a date-prize activity as DatePrizeSystem reads and counts
// them, for the module and for the tools that explain a dates text.
//
//   ActivityDates dates = ReadActivityDates("2011-11-09,2011-11-15");
//   std::int64_t start = ActivityStartMoment(dates.startDate);
//   int day = ActivityDayNumber(todayMidnight, start);  // 1 on 2011-11-09
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ActivityDates {
  std::string startDate;  // "YYYY-MM-DD": the activity's first day
  std::string endDate;    // kept as configured; no check reads it
};

// Reads "START,END" from the first "#" entry of value (a missing piece is
// empty). ignored, when given, receives the pieces passed over: the entries
// after the first, then the fields after the end day.
ActivityDates ReadActivityDates(const std::string& value,
                                std::vector<std::string>* ignored = nullptr);

// The moment of the start day's midnight: ParseTimeText of startDate
// followed by " 0:0:0" (-1 when it reads as no date on the scale).
std::int64_t ActivityStartMoment(const std::string& startDate);

// The day of the activity that the midnight moment today is: 1 on the start
// day, 2 on the next, 0 or less before the start. The seconds between the
// two midnights are truncated to a 32-bit int, a difference beyond the int
// range clamped to its nearest limit first.
int ActivityDayNumber(std::int64_t today, std::int64_t start);
