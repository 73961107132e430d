#include "Utility/DateTime.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "Interface/IKernel.h"
#include "Utility/LocalHourCache.h"
#include "Utility/PlatformSettings.h"
#include "Utility/Text.h"

namespace {

// The conversion of the current time: every player's heartbeat asks for it.
LocalHourCache currentHour;

// The kernel's current date, and its time unless skipTime.
CalendarTime ReadKernelNow(IKernel* kernel, bool skipTime) {
  CalendarTime now;
  float dateValue = 0.0f;
  float timeValue = 0.0f;
  kernel->GetNow(dateValue, timeValue);
  kernel->DecodeDate(dateValue, now.year, now.month, now.day);
  if (!skipTime) kernel->DecodeTime(timeValue, now.hour, now.minute, now.second);
  return now;
}

}  // namespace

std::int64_t CurrentTimeSeconds(IKernel* kernel, bool dateOnly) {
  if (kernel == nullptr) return -1;
  // The time is decoded for the date alone too, and then set aside.
  CalendarTime now = ReadKernelNow(kernel, false);
  if (dateOnly) now.hour = now.minute = now.second = 0;
  return currentHour.Moment(now);
}

std::string CurrentTimeText(IKernel* kernel, bool dateOnly) {
  if (kernel == nullptr) return std::string();
  const CalendarTime now = ReadKernelNow(kernel, dateOnly);
  char text[96];
  std::snprintf(text, sizeof(text), "%d-%d-%d %d:%d:%d", now.year, now.month, now.day, now.hour,
                now.minute, now.second);
  return text;
}

std::int64_t ParseTimeText(const char* text) {
  int fields[6] = {0, 0, 0, 0, 0, 0};
  if (text != nullptr && strnlen(text, 7) > 6) {
    // The pattern "%d-%d-%d %d:%d:%d": the blank matches any run of white
    // space, none included, which every number skips anyway.
    static constexpr char kAfterField[5] = {'-', '-', ' ', ':', ':'};
    const char* p = text;
    for (int i = 0; i < 6; ++i) {
      const char* end = ScanDecimalInt(p, &fields[i]);
      if (end == nullptr || i == 5) break;
      p = end;
      if (kAfterField[i] != ' ') {
        if (*p != kAfterField[i]) break;
        ++p;
      }
    }
  }
  return ConvertLocalTime({fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]});
}

int CurrentDateNumber() {
  const std::time_t now = static_cast<std::time_t>(SystemClockSeconds());
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return 0;
  const std::int64_t number = (static_cast<std::int64_t>(local.tm_year) + 1900) * 10000 +
                              static_cast<std::int64_t>(local.tm_mon + 1) * 100 + local.tm_mday;
  if (number < INT_MIN || number > INT_MAX) return 0;
  return static_cast<int>(number);
}
