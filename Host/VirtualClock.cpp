/*
 * Keeps a clock that moves only when the host sets it, counting milliseconds since 1970 UTC. It
 * converts that count to and from local calendar fields through the process's time zone: SetLocal
 * and ReinterpretLocal go through mktime, and Local goes through localtime_r. GetNow, DecodeDate
 * and DecodeTime express the local fields as the kernel's float day and second numbers. A
 * process-wide atomic pointer names the active clock, which the exported QvHost_CurrentTime reads,
 * falling back to the operating system's clock when none is active.
 */
#include "Host/VirtualClock.h"

#include <atomic>
#include <cmath>
#include <ctime>
#include <type_traits>

#include "Interface/HostSettings.h"

namespace {

constexpr std::int64_t kMsPerSecond = 1000;
constexpr int kSecondsPerDay = 86400;
// GetNow's date values stay well inside the range a float holds exactly.
constexpr float kLargestDateValue = 1.0e7f;
constexpr int kFirstYear = 1970;
constexpr int kLastYear = 3000;
// The code page of the stored texts of the game: GBK.
constexpr unsigned kHostCodePage = 936;

// Activate stores this pointer and Deactivate clears it only while it still names the calling
// clock, so deactivating or destroying an inactive clock leaves another active one in place.
std::atomic<const VirtualClock*> activeClock{nullptr};

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Month must be 1 to 12, which SetLocal checks before calling; for example 2000 gives 29 days in
  // February, while 1900 gives 28 because it is divisible by 100 but not by 400.
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// The moment of a local calendar time (daylight saving as the zone has it),
// or false when the platform cannot represent it.
bool LocalToSeconds(const LocalTime& local, std::int64_t& seconds) {
  std::tm fields{};
  fields.tm_year = local.year - 1900;
  fields.tm_mon = local.month - 1;
  fields.tm_mday = local.day;
  fields.tm_hour = local.hour;
  fields.tm_min = local.minute;
  fields.tm_sec = local.second;
  // A negative tm_isdst makes mktime decide from the zone's rules whether daylight saving applies
  // to that local time.
  fields.tm_isdst = -1;
  const std::time_t result = std::mktime(&fields);
  if (result == static_cast<std::time_t>(-1)) return false;
  seconds = static_cast<std::int64_t>(result);
  return true;
}

}  // namespace

void CivilFromDays(std::int64_t days, int& year, int& month, int& day) {
  // Howard Hinnant's algorithm: eras of 400 years starting on 0000-03-01.
  days += 719468;
  // Subtracting 146096 before dividing makes the division round down for negative day counts. For
  // example, days 0 becomes 719468, era 4, dayOfEra 135080, yearOfEra 369, dayOfYear 306 and
  // monthIndex 10, which gives 1970-01-01.
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

std::int64_t DaysFromCivil(int year, int month, int day) {
  // January and February count as months of the previous year, so each year runs March to February
  // and a leap day falls at its end; 1970-01-01 traces back to 0.
  const std::int64_t y = static_cast<std::int64_t>(year) - (month <= 2 ? 1 : 0);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yearOfEra = y - era * 400;
  const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

VirtualClock::VirtualClock() { ReinterpretLocal(); }

VirtualClock::~VirtualClock() { Deactivate(); }

void VirtualClock::Activate() { activeClock.store(this); }

void VirtualClock::Deactivate() {
  const VirtualClock* self = this;
  activeClock.compare_exchange_strong(self, nullptr);
}

bool VirtualClock::SetLocal(const LocalTime& local) {
  if (local.year < kFirstYear || local.year > kLastYear || local.month < 1 || local.month > 12 ||
      local.day < 1 || local.day > DaysInMonth(local.year, local.month) || local.hour < 0 ||
      local.hour > 23 || local.minute < 0 || local.minute > 59 || local.second < 0 ||
      local.second > 59) {
    return false;
  }
  std::int64_t seconds = 0;
  if (!LocalToSeconds(local, seconds)) return false;
  // A local time has whole seconds, so the clock lands exactly on a second boundary.
  nowMs_ = seconds * kMsPerSecond;
  lastLocal_ = local;
  showsLastLocal_ = true;
  return true;
}

void VirtualClock::ReinterpretLocal() {
  // Only while the clock still shows the last SetLocal time or the start time; if mktime fails,
  // nowMs_ is left as it was.
  if (!showsLastLocal_) return;
  std::int64_t seconds = 0;
  if (LocalToSeconds(lastLocal_, seconds)) nowMs_ = seconds * kMsPerSecond;
}

std::int64_t VirtualClock::NowSeconds() const {
  // Rounded down, also before 1970.
  std::int64_t seconds = nowMs_ / kMsPerSecond;
  // Integer division truncates toward zero, so for example -1500 ms gives -1 and the negative
  // remainder steps it down to -2.
  if (nowMs_ % kMsPerSecond < 0) --seconds;
  return seconds;
}

void VirtualClock::SetMs(std::int64_t ms) {
  // Setting the same value keeps the local time eligible for ReinterpretLocal.
  if (ms != nowMs_) showsLastLocal_ = false;
  nowMs_ = ms;
}

LocalTime VirtualClock::Local() const {
  const std::time_t seconds = static_cast<std::time_t>(NowSeconds());
  std::tm fields{};
  LocalTime local;
  // On failure the caller gets the default LocalTime fields.
  if (localtime_r(&seconds, &fields) == nullptr) return local;
  local.year = fields.tm_year + 1900;
  local.month = fields.tm_mon + 1;
  local.day = fields.tm_mday;
  local.hour = fields.tm_hour;
  local.minute = fields.tm_min;
  // A leap second of a "right/" zone reads as the second before it.
  local.second = fields.tm_sec > 59 ? 59 : fields.tm_sec;
  return local;
}

void VirtualClock::GetNow(float& dateValue, float& timeValue) const {
  const LocalTime local = Local();
  dateValue = static_cast<float>(DaysFromCivil(local.year, local.month, local.day));
  timeValue = static_cast<float>(local.hour * 3600 + local.minute * 60 + local.second);
}

void VirtualClock::DecodeDate(float dateValue, int& year, int& month, int& day) {
  std::int64_t days = 0;
  // Non-finite or out-of-range values fall back to day 0; floor makes -0.5 become day -1, that is
  // 1969-12-31.
  if (std::isfinite(dateValue) && std::fabs(dateValue) <= kLargestDateValue) {
    days = static_cast<std::int64_t>(std::floor(dateValue));
  }
  CivilFromDays(days, year, month, day);
}

void VirtualClock::DecodeTime(float timeValue, int& hour, int& minute, int& second) {
  int seconds = 0;
  // NaN and values of zero or below become midnight, 86400 or more becomes 86399 (23:59:59), and
  // for example 3723.9 becomes 1:02:03.
  if (std::isfinite(timeValue) && timeValue > 0.0f) {
    seconds = timeValue >= static_cast<float>(kSecondsPerDay)
                  ? kSecondsPerDay - 1
                  : static_cast<int>(std::floor(timeValue));
  }
  hour = seconds / 3600;
  minute = seconds / 60 % 60;
  second = seconds % 60;
}

// The host settings the library looks up in the executable's dynamic symbols.
extern "C" {

__attribute__((visibility("default"))) std::int64_t QvHost_CurrentTime() {
  const VirtualClock* clock = activeClock.load();
  if (clock == nullptr) return static_cast<std::int64_t>(std::time(nullptr));
  return clock->NowSeconds();
}

__attribute__((visibility("default"))) unsigned QvHost_SystemCodePage() { return kHostCodePage; }

}  // extern "C"

// The library calls these symbols through the header's pointer types, so a mismatched signature
// fails the build instead of the call.
static_assert(std::is_same_v<decltype(&QvHost_CurrentTime), QvHost_CurrentTimeFunction>);
static_assert(std::is_same_v<decltype(&QvHost_SystemCodePage), QvHost_SystemCodePageFunction>);
