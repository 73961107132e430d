// Date and time on one scale: seconds since 1970-01-01 00:00:00 UTC (a
// "moment"), converted through the local calendar of the process's time
// zone. The kernel's clock gives the current moment; CurrentDateNumber
// reads the platform clock (through the seam in PlatformSettings.h), which
// also paces the watch on the zone (Utility/LocalHourCache.h).
#pragma once

#include <cstdint>
#include <string>

class IKernel;

// The kernel's current local date and time (or today's midnight when
// dateOnly) as a moment; -1 before 1970 or after the year 3000 (past
// 3000-12-31 23:59:59 UTC), or for a null kernel. Daylight saving time is
// taken as not in effect. The answer of the current local hour is kept
// between calls (the heartbeats ask every 2 s); a change of the zone while
// the process runs is followed within a minute of the clock seam.
std::int64_t CurrentTimeSeconds(IKernel* kernel, bool dateOnly);
// The same moment as "Y-M-D h:m:s" without leading zeros ("2011-11-9 0:0:7");
// with dateOnly the time reads 0:0:0. Empty for a null kernel.
std::string CurrentTimeText(IKernel* kernel, bool dateOnly);
// Reads "%d-%d-%d %d:%d:%d" (fields after a mismatch stay 0; texts of 6
// characters or fewer read nothing; a number beyond the 32-bit range
// saturates); out-of-range fields are normalised; -1
// when the result is before 1970 or after the year 3000, or text is null.
std::int64_t ParseTimeText(const char* text);
// Today's local date as year * 10000 + month * 100 + day, from the clock
// seam; 0 when the clock lies beyond the calendar.
int CurrentDateNumber();
