// Moments from the kernel clock, time texts and their parsing, and the date
// number of the platform clock, in fixed time zones.
#include "Utility/DateTime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

#include "Host/VirtualClock.h"
#include "tests/support/MockKernel.h"
#include "tests/support/TimeZoneScope.h"

namespace {

using ::testing::_;
using ::testing::DoAll;
using ::testing::NiceMock;
using ::testing::SetArgReferee;

// China Standard Time, UTC+8, no daylight saving time.
constexpr const char* kChinaTime = "CST-8";
// US Eastern time with daylight saving time from March to November.
constexpr const char* kEasternTime = "EST5EDT,M3.2.0,M11.1.0";

// 2011-11-09 00:00:00 in UTC+8.
constexpr std::int64_t kNov9Midnight = 1320768000;
constexpr std::int64_t kDay = 86400;

struct KernelClock {
  int year, month, day, hour, minute, second;
};

// A kernel whose clock reads the given local date and time. The opaque
// date and time values are checked to reach the decoders unchanged.
void SetKernelClock(MockKernel& kernel, const KernelClock& clock, bool expectTimeDecode) {
  EXPECT_CALL(kernel, GetNow(_, _))
      .WillRepeatedly(DoAll(SetArgReferee<0>(40856.0f), SetArgReferee<1>(0.25f)));
  EXPECT_CALL(kernel, DecodeDate(40856.0f, _, _, _))
      .WillRepeatedly(DoAll(SetArgReferee<1>(clock.year), SetArgReferee<2>(clock.month),
                            SetArgReferee<3>(clock.day)));
  if (expectTimeDecode) {
    EXPECT_CALL(kernel, DecodeTime(0.25f, _, _, _))
        .WillOnce(DoAll(SetArgReferee<1>(clock.hour), SetArgReferee<2>(clock.minute),
                        SetArgReferee<3>(clock.second)));
  } else {
    EXPECT_CALL(kernel, DecodeTime(_, _, _, _)).Times(0);
  }
}

TEST(DateTimeTest, ParseTimeTextReadsFieldsAndNormalises) {
  TimeZoneScope zone(kChinaTime);
  struct Case {
    const char* text;
    std::int64_t expected;
  };
  const Case cases[] = {
      {"2011-11-9 0:0:7", kNov9Midnight + 7},
      {"2011-11-09 00:00:07", kNov9Midnight + 7},
      {"2011-11-09", kNov9Midnight},
      {"2011-11-9 0:0:0", kNov9Midnight},
      {"2011-11-09 12", kNov9Midnight + 12 * 3600},
      {"2011-11-09 12:30", kNov9Midnight + 12 * 3600 + 30 * 60},
      {" 2011-11-9   8:5:9", kNov9Midnight + 8 * 3600 + 5 * 60 + 9},
      {"2011-11-9 8:5:9 and more", kNov9Midnight + 8 * 3600 + 5 * 60 + 9},
      {"2011-11-9 +8:-5:9", kNov9Midnight + 8 * 3600 - 5 * 60 + 9},
      // Normalisation: 2011-02-30 is 2011-03-02; day 0 is the last day of
      // the month before; month 13 is January of the next year.
      {"2011-2-30 0:0:0", 1298995200},
      {"2011-3-2 0:0:0", 1298995200},
      {"2011-11-0", kNov9Midnight - 9 * kDay},
      {"2011-13-1 0:0:0", 1325347200},
      {"2012-1-1 0:0:0", 1325347200},
      {"2011-11-09 24:00:00", kNov9Midnight + kDay},
      {"2011-11-09 -1:0:0", kNov9Midnight - 3600},
      {"2011-11-9 0:0:86400", kNov9Midnight + kDay},
      // A mismatch ends the scan; later fields are 0: 2011-0-0 is 2010-11-30.
      {"2011/11/09 10:00:00", 1291046400},
      // Six characters or fewer read nothing: year 0 is before the scale.
      {"1-1-1", -1},
      {"2011-1", -1},
      {"", -1},
      {"abcdefgh", -1},
      // The ends of the scale, in local time at UTC+8.
      {"1970-1-1 8:0:0", 0},
      {"1970-1-1 7:59:59", -1},
      {"1969-12-31 23:59:59", -1},
      {"3001-1-1 7:59:59", 32535215999},
      {"3001-1-1 8:0:0", -1},
      {"3000-12-31 23:59:59", 32535215999 - 8 * 3600},
      // Numbers beyond 32 bits saturate; no field overflows the calendar.
      {"99999999999-1-1 0:0:0", -1},
      {"-99999999999-1-1 0:0:0", -1},
      {"2011-99999999999-1 0:0:0", -1},
      {"2011-1-99999999999 0:0:0", -1},
      {"2011-1--99999999999 0:0:0", -1},
      {"2147483647-2147483647-2147483647 2147483647:2147483647:2147483647", -1},
      {"-2147483648--2147483648--2147483648 -2147483648:-2147483648:-2147483648", -1},
      {"1970-1-1 0:0:99999999999", INT_MAX - 8 * 3600},
      {"2011-11-9 0:0:-99999999999", -1},
      // The smallest month folds into a year that brings it back: April 2000.
      {"178958971--2147483648-1 0:0:0", 954518400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("text '") + c.text + "'");
    EXPECT_EQ(ParseTimeText(c.text), c.expected);
  }
  EXPECT_EQ(ParseTimeText(nullptr), -1);
}

TEST(DateTimeTest, DaylightSavingTimeIsTakenAsNotInEffect) {
  TimeZoneScope zone(kEasternTime);
  struct Case {
    const char* text;
    std::int64_t expected;
  };
  const Case cases[] = {
      // Winter: standard time, UTC-5.
      {"2011-1-15 0:0:0", 1295067600},
      // Summer: read as standard time too, so 00:00 is 05:00 UTC.
      {"2011-7-1 0:0:0", 1309496400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseTimeText(c.text), c.expected);
  }
}

TEST(DateTimeTest, KernelClockGivesMomentAndText) {
  TimeZoneScope zone(kChinaTime);
  struct Case {
    KernelClock clock;
    bool dateOnly;
    std::int64_t seconds;
    const char* text;
  };
  const Case cases[] = {
      {{2011, 11, 9, 0, 0, 7}, false, kNov9Midnight + 7, "2011-11-9 0:0:7"},
      {{2011, 11, 9, 0, 0, 7}, true, kNov9Midnight, "2011-11-9 0:0:0"},
      {{2011, 3, 5, 8, 5, 9}, false, 1299283509, "2011-3-5 8:5:9"},
      {{2011, 3, 5, 8, 5, 9}, true, 1299283509 - (8 * 3600 + 5 * 60 + 9), "2011-3-5 0:0:0"},
      {{2011, 12, 31, 23, 59, 59}, false, 1325347199, "2011-12-31 23:59:59"},
      {{1969, 12, 31, 23, 0, 0}, false, -1, "1969-12-31 23:0:0"},
      {{3001, 6, 1, 0, 0, 0}, true, -1, "3001-6-1 0:0:0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    {
      NiceMock<MockKernel> kernel;
      // The time is decoded for the moment even when only the date is kept.
      SetKernelClock(kernel, c.clock, true);
      EXPECT_EQ(CurrentTimeSeconds(&kernel, c.dateOnly), c.seconds);
    }
    {
      NiceMock<MockKernel> kernel;
      // The text reads no time at all for the date alone.
      SetKernelClock(kernel, c.clock, !c.dateOnly);
      const std::string text = CurrentTimeText(&kernel, c.dateOnly);
      EXPECT_EQ(text, c.text);
      // Parsing the text gives the moment back.
      EXPECT_EQ(ParseTimeText(text.c_str()), c.seconds);
    }
  }
  EXPECT_EQ(CurrentTimeSeconds(nullptr, false), -1);
  EXPECT_EQ(CurrentTimeText(nullptr, false), "");
}

TEST(DateTimeTest, MidnightsAreWholeDaysApart) {
  TimeZoneScope zone(kChinaTime);
  std::int64_t previous = 0;
  for (int day = 1; day <= 40; ++day) {
    SCOPED_TRACE(day);
    NiceMock<MockKernel> kernel;
    SetKernelClock(kernel, {2011, 11, day, 13, 14, 15}, true);
    const std::int64_t midnight = CurrentTimeSeconds(&kernel, true);
    EXPECT_EQ((midnight - kNov9Midnight) % kDay, 0);
    if (day > 1) {
      EXPECT_EQ(midnight - previous, kDay);
    }
    previous = midnight;
  }
}

TEST(DateTimeTest, CurrentDateNumberReadsTheClockSeamInTheLocalCalendar) {
  // The reference host's clock is what the seam reads while it is active.
  VirtualClock hostClock;
  hostClock.Activate();
  struct Case {
    const char* zone;
    std::int64_t clock;
    int expected;
  };
  const Case cases[] = {
      {kChinaTime, kNov9Midnight, 20111109},
      {kChinaTime, kNov9Midnight + kDay - 1, 20111109},
      {kChinaTime, 1325347200, 20120101},
      {kChinaTime, 1325347199, 20111231},
      {kChinaTime, -1, 19700101},
      // 2011-07-01 04:30 UTC is 00:30 daylight time in the east of the US.
      {kEasternTime, 1309494600, 20110701},
      {kEasternTime, 1309491000, 20110630},
      // A clock beyond the calendar gives no date.
      {kChinaTime, INT64_MAX / 1000, 0},
      {kChinaTime, INT64_MIN / 1000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.clock));
    TimeZoneScope zone(c.zone);
    hostClock.SetMs(c.clock * 1000);
    EXPECT_EQ(CurrentDateNumber(), c.expected);
  }
}

}  // namespace
