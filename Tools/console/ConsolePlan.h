// The festival plan as the console's Season view shows it: the plan read,
// expanded and checked by the same functions as `activity-host plan`, with
// the days of its period (weekends marked), each activity's windows in
// moments and as the plan's local time, the online ladders as the online
// prize module reads them, and the rates by day.
//
// Expanding a plan that names a time zone sets the process's TZ for the
// length of the call: the caller makes sure no run reads the local time
// meanwhile (the console holds its run slot).
//
// Not in the build yet: it needs the festival plan reader
// (Host/FestivalPlan.h, Tools/PlanTool.h), and Tools/console/CMakeLists.txt
// lists it once that is there.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Tools/Lint.h"

// The Season view's data of the plan file at path; now (seconds since 1970)
// marks today. A plan that cannot be read answers its findings and no
// activities.
nlohmann::json PlanCalendarJson(const std::string& path, std::int64_t now);

// plan check's findings of a plan text, as lint findings of file.
std::vector<LintFinding> PlanTextFindings(const std::string& text, const std::string& path,
                                          const std::string& file);
