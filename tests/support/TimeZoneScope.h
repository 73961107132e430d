// Sets the process's time zone (TZ) for one scope and restores the one
// before, calling tzset both times so that the platform's conversions follow.
//
//   TimeZoneScope zone("CST-8");          // a POSIX rule or a zone name
//   TimeZoneScope systemZone(nullptr);    // TZ unset: the system's zone
#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

class TimeZoneScope {
 public:
  // zone: the new TZ value, or null to unset TZ.
  explicit TimeZoneScope(const char* zone) {
    const char* previous = std::getenv("TZ");
    hadZone_ = previous != nullptr;
    if (hadZone_) saved_ = previous;
    Set(zone);
  }
  ~TimeZoneScope() { Set(hadZone_ ? saved_.c_str() : nullptr); }
  TimeZoneScope(const TimeZoneScope&) = delete;
  TimeZoneScope& operator=(const TimeZoneScope&) = delete;

  // Changes TZ again within the scope (null unsets it).
  static void Set(const char* zone) {
    if (zone != nullptr) {
      setenv("TZ", zone, 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  bool hadZone_ = false;
  std::string saved_;
};
