/*
 * Builds a problem report as a message line and a "SOURCE (LINE)" location line, sends both to the
 * kernel's Echo and then to Trace, and can build missing-module messages from a module name.
 */
#include "Utility/Report.h"

#include "Interface/IKernel.h"

void ReportProblem(IKernel* kernel, const std::string& message, const char* sourceName, int line) {
  if (kernel == nullptr) return;
  const std::string location =
      std::string(sourceName != nullptr ? sourceName : "") + " (" + std::to_string(line) + ")";
  kernel->Echo(message.c_str());
  kernel->Echo(location.c_str());
  kernel->Trace(message.c_str());
  kernel->Trace(location.c_str());
}

void ReportMissingModule(IKernel* kernel, const char* moduleName, const char* sourceName,
                         int line) {
  // A null name still gives a report, "Not exist  module!", rather than failing.
  if (moduleName == nullptr) moduleName = "";
  ReportProblem(kernel, std::string("Not exist ") + moduleName + " module!", sourceName, line);
}
