#include "Utility/DateTime.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "Interface/IKernel.h"
#include "Utility/PlatformSettings.h"
#include "Utility/Text.h"

namespace {

// The last moment of the scale: 3000-12-31 23:59:59 UTC.
constexpr std::int64_t kLastMoment = 32535215999;

// The local calendar time as a moment, out-of-range fields normalised the
// way mktime does; -1 outside 1970 .. the end of the year 3000. Daylight
// saving time is taken as not in effect.
std::int64_t LocalMoment(int year, int month, int day, int hour, int minute, int second) {
  // Fold the month into the year in 64 bits first: year - 1900 and month - 1
  // can leave the int range of the calendar fields.
  const std::int64_t months = static_cast<std::int64_t>(year) * 12 + (static_cast<std::int64_t>(month) - 1);
  std::int64_t fullYear = months / 12;
  std::int64_t monthIndex = months % 12;
  if (monthIndex < 0) {
    monthIndex += 12;
    fullYear -= 1;
  }
  const std::int64_t tmYear = fullYear - 1900;
  if (tmYear < INT_MIN || tmYear > INT_MAX) return -1;

  std::tm fields{};
  fields.tm_year = static_cast<int>(tmYear);
  fields.tm_mon = static_cast<int>(monthIndex);
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  fields.tm_isdst = 0;
  const std::time_t moment = std::mktime(&fields);
  // mktime answers -1 for a time it cannot represent; -1 lies before the
  // scale anyway.
  if (moment < 0 || moment > kLastMoment) return -1;
  return static_cast<std::int64_t>(moment);
}

struct KernelNow {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0;
};

// The kernel's current date, and its time unless skipTime.
KernelNow ReadKernelNow(IKernel* kernel, bool skipTime) {
  KernelNow now;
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
  KernelNow now = ReadKernelNow(kernel, false);
  if (dateOnly) now.hour = now.minute = now.second = 0;
  return LocalMoment(now.year, now.month, now.day, now.hour, now.minute, now.second);
}

std::string CurrentTimeText(IKernel* kernel, bool dateOnly) {
  if (kernel == nullptr) return std::string();
  const KernelNow now = ReadKernelNow(kernel, dateOnly);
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
  return LocalMoment(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]);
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
