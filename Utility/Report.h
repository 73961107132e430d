// Problem reports: a message line and a location line ("SOURCE (LINE)"),
// first both through the kernel's Echo, then both through Trace.
#pragma once

#include <string>

class IKernel;

void ReportProblem(IKernel* kernel, const std::string& message, const char* sourceName, int line);
// "Not exist " + moduleName + " module!" at the given location.
void ReportMissingModule(IKernel* kernel, const char* moduleName, const char* sourceName, int line);
