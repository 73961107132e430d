// The local hour kept between conversions of the current time: its answers
// against mktime itself at every minute around every daylight-saving change
// of 2000 to 2037 in zones with unusual rules, and the watch on the zone
// (a new TZ, a replaced zone file) that drops it within a minute.
#include "Utility/LocalHourCache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Host/VirtualClock.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/TimeZoneScope.h"

namespace {

constexpr std::int64_t kMinute = 60;
constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 86400;
constexpr const char* kZoneInfo = "/usr/share/zoneinfo/";

// What mktime answers for the local time, daylight saving time taken as not
// in effect: the conversion the kept hour must reproduce.
std::int64_t MktimeOf(const CalendarTime& time) {
  std::tm fields{};
  fields.tm_year = time.year - 1900;
  fields.tm_mon = time.month - 1;
  fields.tm_mday = time.day;
  fields.tm_hour = time.hour;
  fields.tm_min = time.minute;
  fields.tm_sec = time.second;
  fields.tm_isdst = 0;
  return static_cast<std::int64_t>(std::mktime(&fields));
}

// The calendar fields of a count of seconds read as UTC: local wall-clock
// times stepped through without any zone.
CalendarTime FieldsOf(std::int64_t wallSeconds) {
  const std::time_t at = static_cast<std::time_t>(wallSeconds);
  std::tm fields{};
  gmtime_r(&at, &fields);
  return {fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday,
          fields.tm_hour,        fields.tm_min,     fields.tm_sec};
}

struct LocalState {
  long offset;
  int isDst;
  bool operator==(const LocalState&) const = default;
};

LocalState LocalStateAt(std::int64_t moment) {
  const std::time_t at = static_cast<std::time_t>(moment);
  std::tm local{};
  localtime_r(&at, &local);
  return {local.tm_gmtoff, local.tm_isdst};
}

// The moments of the zone's changes of offset or daylight saving in the
// years from..to, found by stepping hour by hour and narrowing down each
// step that shows one to its first second.
std::vector<std::int64_t> ZoneChanges(int fromYear, int toYear) {
  const std::int64_t begin = MktimeOf({fromYear, 1, 1, 0, 0, 0});
  const std::int64_t end = MktimeOf({toYear + 1, 1, 1, 0, 0, 0});
  std::vector<std::int64_t> changes;
  LocalState before = LocalStateAt(begin);
  for (std::int64_t at = begin + kHour; at <= end; at += kHour) {
    const LocalState state = LocalStateAt(at);
    if (state == before) continue;
    std::int64_t low = at - kHour;  // still the state before
    std::int64_t high = at;         // already the new one
    while (high - low > 1) {
      const std::int64_t middle = low + (high - low) / 2;
      (LocalStateAt(middle) == before ? low : high) = middle;
    }
    changes.push_back(high);
    before = state;
  }
  return changes;
}

// Compares the kept hour with mktime at every minute of the wall-clock
// times from a day before to a day after the local time of moment, in
// order, as a clock shows them (the seconds vary from minute to minute).
void ExpectMktimeAroundMoment(LocalHourCache& cache, std::int64_t moment) {
  const std::int64_t localWall = moment + LocalStateAt(moment - 1).offset;
  const std::int64_t first = localWall - localWall % kMinute - kDay;
  for (std::int64_t wall = first; wall <= first + 2 * kDay; wall += kMinute) {
    CalendarTime time = FieldsOf(wall);
    time.second = static_cast<int>((wall / kMinute) * 7 % 60);
    const std::int64_t expected = MktimeOf(time);
    const std::int64_t kept = cache.Moment(time);
    if (kept != expected) {
      ADD_FAILURE() << time.year << "-" << time.month << "-" << time.day << " " << time.hour
                    << ":" << time.minute << ":" << time.second << " gives " << kept
                    << ", mktime " << expected;
      return;
    }
  }
}

TEST(LocalHourCacheTest, MatchesMktimeAtEveryMinuteAroundEveryDaylightSavingChange) {
  struct Zone {
    const char* name;
    bool hasChanges;  // daylight saving time in some of the years 2000 to 2037
  };
  const Zone zones[] = {
      {"Asia/Shanghai", false},
      {"America/New_York", true},
      {"Europe/Dublin", true},  // winter time is the daylight saving time
      {"Australia/Sydney", true},
      {"Australia/Lord_Howe", true},  // a change of 30 minutes
      {"America/Sao_Paulo", true},    // the change skipped midnight, until 2019
  };
  for (const Zone& zone : zones) {
    SCOPED_TRACE(zone.name);
    ASSERT_TRUE(std::filesystem::exists(std::string(kZoneInfo) + zone.name))
        << "tzdata is not installed";
    TimeZoneScope scope(zone.name);
    LocalHourCache cache;
    const std::vector<std::int64_t> changes = ZoneChanges(2000, 2037);
    EXPECT_EQ(!changes.empty(), zone.hasChanges);
    for (const std::int64_t change : changes) {
      SCOPED_TRACE("change at " + std::to_string(change));
      ExpectMktimeAroundMoment(cache, change);
    }
    // The turns of the years, for a zone without changes too.
    for (int year = 2000; year <= 2037; ++year) {
      SCOPED_TRACE(year);
      ExpectMktimeAroundMoment(cache, MktimeOf({year, 1, 1, 0, 0, 0}));
    }
  }
}

TEST(LocalHourCacheTest, TimesOutsideTheClockRangesAreConvertedAsMktimeDoes) {
  TimeZoneScope scope("America/New_York");
  LocalHourCache cache;
  const CalendarTime cases[] = {
      {2011, 3, 13, 1, 59, 60},  // a 60th second into the spring-forward hour
      {2011, 11, 6, 1, 0, 3600},
      {2011, 2, 30, 0, 0, 0},
      {2011, 13, 1, 0, 0, 0},
      {2011, 11, 0, 24, 0, 0},
      {2011, 11, 9, 0, -1, 0},
  };
  for (const CalendarTime& time : cases) {
    SCOPED_TRACE(std::to_string(time.month) + "-" + std::to_string(time.day) + " " +
                 std::to_string(time.hour) + ":" + std::to_string(time.minute) + ":" +
                 std::to_string(time.second));
    EXPECT_EQ(cache.Moment(time), MktimeOf(time));
  }
  // The ends of the scale: before 1970 and after the year 3000 give -1.
  TimeZoneScope china("CST-8");
  LocalHourCache chinaCache;
  EXPECT_EQ(chinaCache.Moment({1970, 1, 1, 7, 59, 59}), -1);
  EXPECT_EQ(chinaCache.Moment({1970, 1, 1, 8, 0, 0}), 0);
  EXPECT_EQ(chinaCache.Moment({3001, 1, 1, 7, 59, 59}), kLastMoment);
  EXPECT_EQ(chinaCache.Moment({3001, 1, 1, 8, 0, 0}), -1);
}

// A clock the test moves: the cache watches the zone by the clock seam.
class LocalHourCacheZoneTest : public ::testing::Test {
 protected:
  LocalHourCacheZoneTest() {
    clock_.Activate();
    clock_.SetMs(kStart * 1000);
  }
  void MoveClock(std::int64_t seconds) { clock_.SetMs(clock_.NowMs() + seconds * 1000); }

  static constexpr std::int64_t kStart = 1700000000;
  // An hour of summer time in both hemispheres' zones alike.
  static constexpr CalendarTime kTime{2011, 7, 1, 12, 30, 15};
  VirtualClock clock_;
};

TEST_F(LocalHourCacheZoneTest, ANewTzIsFollowedWithinAMinute) {
  struct Switch {
    const char* from;  // null: TZ unset
    const char* to;
  };
  const Switch switches[] = {
      {"Asia/Shanghai", "America/New_York"},
      {"America/New_York", "Europe/Dublin"},
      {"Australia/Lord_Howe", "CST-8"},
      {"CST-8", nullptr},
      {nullptr, "America/Sao_Paulo"},
  };
  for (const Switch& zoneSwitch : switches) {
    SCOPED_TRACE(std::string(zoneSwitch.from ? zoneSwitch.from : "unset") + " to " +
                 (zoneSwitch.to ? zoneSwitch.to : "unset"));
    TimeZoneScope scope(zoneSwitch.from);
    LocalHourCache cache;
    EXPECT_EQ(cache.Moment(kTime), MktimeOf(kTime));
    TimeZoneScope::Set(zoneSwitch.to);
    // Within the minute the kept hour may still answer; a minute later the
    // new zone's answer comes.
    MoveClock(kMinute - 1);
    cache.Moment(kTime);
    MoveClock(1);
    EXPECT_EQ(cache.Moment(kTime), MktimeOf(kTime));
    // A clock set back makes the cache look at the zone again as well.
    TimeZoneScope::Set(zoneSwitch.from);
    MoveClock(-1);
    EXPECT_EQ(cache.Moment(kTime), MktimeOf(kTime));
  }
}

// With TZ unset the conversion reads the system's zone file whenever it has
// changed; the cache watches the file too (here one of the test's own, the
// system's file being out of reach) and converts again after a change.
TEST_F(LocalHourCacheZoneTest, AChangedZoneFileIsFollowedWithinAMinute) {
  TimeZoneScope scope(nullptr);
  const ScratchDir dir("local_hour_cache");
  const std::filesystem::path zoneFile = dir.Root() / "localtime";
  const std::filesystem::path spareFile = dir.Root() / "spare";
  std::filesystem::copy_file(std::string(kZoneInfo) + "Asia/Shanghai", zoneFile);
  std::filesystem::copy_file(std::string(kZoneInfo) + "America/New_York", spareFile);

  struct Change {
    const char* what;
    void (*apply)(const std::filesystem::path& zoneFile, const std::filesystem::path& spare);
  };
  const Change changes[] = {
      {"replaced by another file",
       [](const std::filesystem::path& file, const std::filesystem::path& spare) {
         const std::filesystem::path next = file.string() + ".next";
         std::filesystem::copy_file(spare, next);
         std::filesystem::rename(next, file);
       }},
      {"rewritten in place",
       [](const std::filesystem::path& file, const std::filesystem::path& spare) {
         std::ifstream in(spare, std::ios::binary);
         const std::string bytes((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
         std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
         // A change time of its own, whatever the file system's resolution.
         const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
         utimensat(AT_FDCWD, file.c_str(), times, 0);
       }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    LocalHourCache cache(zoneFile.c_str());
    EXPECT_EQ(cache.Moment(kTime), MktimeOf(kTime));
    const std::uint64_t converted = cache.Conversions();
    MoveClock(kMinute);
    EXPECT_EQ(cache.Moment(kTime), MktimeOf(kTime));
    EXPECT_EQ(cache.Conversions(), converted) << "the hour was not kept";

    change.apply(zoneFile, spareFile);
    MoveClock(kMinute);
    EXPECT_EQ(cache.Moment(kTime), MktimeOf(kTime));
    EXPECT_GT(cache.Conversions(), converted) << "the changed zone file went unnoticed";
  }
}

}  // namespace
