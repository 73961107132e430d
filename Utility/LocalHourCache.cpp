#include "Utility/LocalHourCache.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <ctime>

#include "Utility/PlatformSettings.h"

namespace {

constexpr int kSecondsPerMinute = 60;
constexpr int kLastSecondOfHour = 3599;

// The kept hour in one 64-bit word, so that readers on any thread see a
// whole entry:
//   bit 63      valid
//   bits 60-62  zone generation, modulo 8
//   bits 35-59  hour key: year - 1900, month, day, hour (25 bits)
//   bits 0-34   moment of the hour's first second (below 2^35)
constexpr std::uint64_t kValidBit = std::uint64_t{1} << 63;
constexpr int kGenerationShift = 60;
constexpr std::uint64_t kGenerationMask = 7;
constexpr int kKeyShift = 35;
constexpr std::uint64_t kKeyMask = (std::uint64_t{1} << 25) - 1;
constexpr std::uint64_t kMomentMask = (std::uint64_t{1} << kKeyShift) - 1;
static_assert(kLastMoment <= static_cast<std::int64_t>(kMomentMask));

constexpr int kFirstKeptYear = 1900;
constexpr int kLastKeptYear = 3001;  // its first hours still lie on the scale east of UTC
// The largest hour key fits the key's 25 bits.
static_assert((static_cast<std::uint64_t>(kLastKeptYear - kFirstKeptYear) << 14 | 12u << 10 |
               31u << 5 | 23u) <= kKeyMask);

// Fields in the ranges a clock shows; only such times are kept by the hour.
// Other fields are normalised by the conversion, and mktime clamps an
// out-of-range second before it adds it back, which an hour's moment plus
// the seconds would not reproduce.
bool IsPlainClockTime(const CalendarTime& time) {
  return time.year >= kFirstKeptYear && time.year <= kLastKeptYear && time.month >= 1 &&
         time.month <= 12 && time.day >= 1 && time.day <= 31 && time.hour >= 0 &&
         time.hour <= 23 && time.minute >= 0 && time.minute <= 59 && time.second >= 0 &&
         time.second <= 59;
}

// REQUIRES: IsPlainClockTime(time).
std::uint64_t HourKey(const CalendarTime& time) {
  return (static_cast<std::uint64_t>(time.year - kFirstKeptYear) << 14) |
         (static_cast<std::uint64_t>(time.month) << 10) |
         (static_cast<std::uint64_t>(time.day) << 5) | static_cast<std::uint64_t>(time.hour);
}

// REQUIRES: IsPlainClockTime(time).
std::int64_t SecondsIntoHour(const CalendarTime& time) {
  return static_cast<std::int64_t>(time.minute) * kSecondsPerMinute + time.second;
}

std::uint64_t PackHour(std::uint64_t key, std::uint64_t generation, std::int64_t moment) {
  return kValidBit | ((generation & kGenerationMask) << kGenerationShift) | (key << kKeyShift) |
         static_cast<std::uint64_t>(moment);
}

std::uint64_t KeptPrefix(std::uint64_t key, std::uint64_t generation) {
  return PackHour(key, generation, 0);
}

}  // namespace

std::int64_t ConvertLocalTime(const CalendarTime& time) {
  // Fold the month into the year in 64 bits first: year - 1900 and month - 1
  // can leave the int range of the calendar fields.
  const std::int64_t months =
      static_cast<std::int64_t>(time.year) * 12 + (static_cast<std::int64_t>(time.month) - 1);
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
  fields.tm_mday = time.day;
  fields.tm_hour = time.hour;
  fields.tm_min = time.minute;
  fields.tm_sec = time.second;
  fields.tm_isdst = 0;
  const std::time_t moment = std::mktime(&fields);
  // mktime answers -1 for a time it cannot represent; -1 lies before the
  // scale anyway.
  if (moment < 0 || moment > kLastMoment) return -1;
  return static_cast<std::int64_t>(moment);
}

std::int64_t LocalHourCache::Moment(const CalendarTime& time) {
  const std::int64_t now = SystemClockSeconds();
  // Unsigned, so that a clock that went back (or the first call) checks too.
  if (static_cast<std::uint64_t>(now) - static_cast<std::uint64_t>(checkedAt_.load(
                                            std::memory_order_relaxed)) >=
      static_cast<std::uint64_t>(kZoneCheckSeconds)) {
    CheckZone(now);
  }
  if (!IsPlainClockTime(time)) return Convert(time);
  const std::uint64_t key = HourKey(time);
  const std::uint64_t generation = generation_.load(std::memory_order_acquire);
  const std::uint64_t hour = hour_.load(std::memory_order_relaxed);
  if ((hour & ~kMomentMask) != KeptPrefix(key, generation)) {
    return ConvertAndKeep(time, key, generation);
  }
  return static_cast<std::int64_t>(hour & kMomentMask) + SecondsIntoHour(time);
}

std::int64_t LocalHourCache::Convert(const CalendarTime& time) {
  conversions_.fetch_add(1, std::memory_order_relaxed);
  return ConvertLocalTime(time);
}

std::int64_t LocalHourCache::ConvertAndKeep(const CalendarTime& time, std::uint64_t key,
                                            std::uint64_t generation) {
  CalendarTime first = time;
  first.minute = 0;
  first.second = 0;
  CalendarTime last = time;
  last.minute = 59;
  last.second = 59;
  const std::int64_t firstMoment = Convert(first);
  const std::int64_t lastMoment = Convert(last);
  // An hour in which the zone's offset changes, or that leaves the scale,
  // is not kept: each of its times is converted by itself.
  if (firstMoment < 0 || lastMoment < 0 || lastMoment - firstMoment != kLastSecondOfHour) {
    return Convert(time);
  }
  // Kept under the generation read before the conversions: had the zone
  // changed meanwhile, the entry would not match the new generation.
  hour_.store(PackHour(key, generation, firstMoment), std::memory_order_relaxed);
  return firstMoment + SecondsIntoHour(time);
}

void LocalHourCache::CheckZone(std::int64_t now) {
  std::lock_guard<std::mutex> lock(zoneLock_);
  const std::int64_t checked = checkedAt_.load(std::memory_order_relaxed);
  // Another thread may have checked while this one waited.
  if (static_cast<std::uint64_t>(now) - static_cast<std::uint64_t>(checked) <
      static_cast<std::uint64_t>(kZoneCheckSeconds)) {
    return;
  }
  ZoneIdentity zone = ReadZoneIdentity();
  if (!(zone == zone_)) {
    zone_ = std::move(zone);
    generation_.fetch_add(1, std::memory_order_release);
  }
  checkedAt_.store(now, std::memory_order_relaxed);
}

LocalHourCache::ZoneIdentity LocalHourCache::ReadZoneIdentity() const {
  ZoneIdentity zone;
  zone.known = true;
  const char* tz = std::getenv("TZ");
  if (tz != nullptr) {
    // With TZ set, the conversion reads the zone once for each new TZ value
    // and never looks at a file again, so the value is the whole identity.
    zone.tzSet = true;
    zone.tz = tz;
    return zone;
  }
  struct stat status {};
  if (stat(zoneFile_, &status) != 0) return zone;
  zone.fileFound = true;
  zone.device = static_cast<std::uint64_t>(status.st_dev);
  zone.inode = static_cast<std::uint64_t>(status.st_ino);
  zone.size = static_cast<std::uint64_t>(status.st_size);
  zone.changedSeconds = static_cast<std::int64_t>(status.st_mtim.tv_sec);
  zone.changedNanoseconds = static_cast<std::int64_t>(status.st_mtim.tv_nsec);
  zone.statusSeconds = static_cast<std::int64_t>(status.st_ctim.tv_sec);
  zone.statusNanoseconds = static_cast<std::int64_t>(status.st_ctim.tv_nsec);
  return zone;
}
