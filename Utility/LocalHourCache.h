// Local calendar time to moment, the conversion behind Utility/DateTime.h:
// the platform's own conversion (mktime, daylight saving time taken as not
// in effect), and a cache of its answer for one local hour. Every player's
// heartbeat converts the kernel's current time every 2 s, and mktime costs
// about a microsecond (with TZ unset it also looks at /etc/localtime on
// every call); within one local hour its answers are the hour's first
// moment plus the minutes and seconds, so one conversion serves the hour.
//
//   LocalHourCache cache;
//   const std::int64_t moment = cache.Moment({2011, 11, 9, 8, 5, 9});
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

struct CalendarTime {
  int year = 0;    // in full, e.g. 2011
  int month = 0;   // 1..12; others are normalised
  int day = 0;     // 1..31; others are normalised
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// The last moment of the scale: 3000-12-31 23:59:59 UTC.
inline constexpr std::int64_t kLastMoment = 32535215999;

// The local calendar time as a moment through the platform's conversion
// (out-of-range fields normalised the way mktime does it, daylight saving
// time taken as not in effect); -1 outside 1970 .. the end of the year 3000.
std::int64_t ConvertLocalTime(const CalendarTime& time);

// ConvertLocalTime with the answer of the last local hour asked kept. The
// answers are ConvertLocalTime's in every case: an hour is kept only when
// the conversion gives its first and its last second exactly 3599 s apart
// (an hour in which the offset changes is converted call by call), and
// fields outside their usual ranges are always converted.
//
// The zone is watched at most once a minute of the clock seam
// (SystemClockSeconds): a new TZ value, or with TZ unset a replaced or
// rewritten zone file (the one mktime reads then), drops the kept hour. So
// a change of the zone while the server runs is followed within a minute.
//
// Safe to use from several threads: the kept hour is one atomic word.
class LocalHourCache {
 public:
  // The file that names the local zone when TZ is unset.
  static constexpr const char* kSystemZoneFile = "/etc/localtime";
  static constexpr std::int64_t kZoneCheckSeconds = 60;

  // zoneFile: the file watched when TZ is unset; tests name a file of their
  // own (the conversion itself always reads the system's). REQUIRES: the
  // text outlives the cache.
  explicit LocalHourCache(const char* zoneFile = kSystemZoneFile) noexcept
      : zoneFile_(zoneFile) {}
  LocalHourCache(const LocalHourCache&) = delete;
  LocalHourCache& operator=(const LocalHourCache&) = delete;

  std::int64_t Moment(const CalendarTime& time);

  // Calls of ConvertLocalTime made so far; for tests.
  std::uint64_t Conversions() const { return conversions_.load(std::memory_order_relaxed); }

 private:
  // What identifies the local zone: TZ when set, else the zone file's
  // identity and last change.
  struct ZoneIdentity {
    bool known = false;
    bool tzSet = false;
    std::string tz;
    bool fileFound = false;
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t changedSeconds = 0, changedNanoseconds = 0;
    std::int64_t statusSeconds = 0, statusNanoseconds = 0;
    bool operator==(const ZoneIdentity&) const = default;
  };

  void CheckZone(std::int64_t now);
  ZoneIdentity ReadZoneIdentity() const;
  std::int64_t Convert(const CalendarTime& time);
  std::int64_t ConvertAndKeep(const CalendarTime& time, std::uint64_t key, std::uint64_t generation);

  const char* const zoneFile_;
  // The kept hour: valid bit, zone generation, hour key and the moment of
  // the hour's first second, packed (see LocalHourCache.cpp).
  std::atomic<std::uint64_t> hour_{0};
  std::atomic<std::uint64_t> generation_{0};
  // The clock seam's reading at the last look at the zone; the lowest value
  // makes the first call look.
  std::atomic<std::int64_t> checkedAt_{INT64_MIN};
  std::atomic<std::uint64_t> conversions_{0};
  std::mutex zoneLock_;
  ZoneIdentity zone_;  // guarded by zoneLock_
};
