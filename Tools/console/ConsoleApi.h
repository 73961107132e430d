// The console's JSON API: thin handlers that call the functions the command
// line calls (lint, the explainers, the lottery readers, the scenario runner,
// the soak) and answer their results as JSON. docs/designer-tools.md lists
// every route. Security is not checked here: ConsoleGuard has admitted
// every request that reaches a handler.
#pragma once

#include <httplib.h>

#include <string>

#include "Tools/console/ConsoleFiles.h"
#include "Tools/console/ConsoleRuns.h"

struct ConsoleOptions;

struct ConsoleContext {
  const ConsoleOptions& options;
  ConsoleFiles files;
  RunSlot runs;
  std::string soakFailureDir;  // a private folder for the soak's replay scenarios
};

// Adds the API's routes to server; context outlives it.
void RegisterConsoleApi(httplib::Server& server, ConsoleContext& context);
