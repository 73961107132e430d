// VirtualClock: the reference host's clock. It runs only when the host moves
// it (`clock`, `advance`), counts milliseconds since 1970-01-01 00:00:00 UTC
// and reads local calendar fields through the process's time zone (TZ). The
// active clock is also what the library's own clock seam reads: this file
// defines the host settings of Interface/HostSettings.h.
#pragma once

#include <cstdint>

struct LocalTime {
  int year = 2011;
  int month = 11;
  int day = 9;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

class VirtualClock {
 public:
  // Starts at 2011-11-09 0:0:0 local time.
  VirtualClock();
  ~VirtualClock();
  VirtualClock(const VirtualClock&) = delete;
  VirtualClock& operator=(const VirtualClock&) = delete;

  // Makes this the clock that QvHost_CurrentTime reads until Deactivate or
  // destruction; without an active clock it reads the operating system's.
  void Activate();
  void Deactivate();

  // Sets the local date and time. False (clock unchanged) when the fields
  // are no calendar time of the years 1970 to 3000.
  bool SetLocal(const LocalTime& local);
  // After a change of the process's time zone: the clock shows again the
  // local time last given to SetLocal (or the start time), when it has not
  // moved since.
  void ReinterpretLocal();

  std::int64_t NowMs() const { return nowMs_; }
  // Whole seconds since 1970 (UTC), rounded down.
  std::int64_t NowSeconds() const;
  void SetMs(std::int64_t ms);
  // The local calendar fields of the current moment.
  LocalTime Local() const;

  // The kernel's clock values: dateValue is the number of days from
  // 1970-01-01 to the local date, timeValue the seconds since local
  // midnight; both are whole numbers that a float holds exactly.
  void GetNow(float& dateValue, float& timeValue) const;
  // Inverse of GetNow's values. Values that GetNow cannot give (not finite,
  // out of range) decode to 1970-01-01 and to the nearest time of day.
  static void DecodeDate(float dateValue, int& year, int& month, int& day);
  static void DecodeTime(float timeValue, int& hour, int& minute, int& second);

 private:
  std::int64_t nowMs_ = 0;
  LocalTime lastLocal_;
  bool showsLastLocal_ = true;
};

// The days from 1970-01-01 to that date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(int year, int month, int day);
// The date of the day that lies days after 1970-01-01 (the inverse).
void CivilFromDays(std::int64_t days, int& year, int& month, int& day);
