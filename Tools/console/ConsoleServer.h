// The designers' console: a local web server that serves the console's page
// (compiled into the binary, or from a folder while developing) and its
// JSON API over the same functions the command line calls. It listens on
// 127.0.0.1 and ::1 unless told otherwise, behind ConsoleGuard, with a
// bounded pool of worker threads and a cap on the size of a request.
//
//   ConsoleOptions options;
//   options.resourceDir = "examples/resources";
//   options.libraryPath = "build/default/ActivityModule/libActivityModule.so";
//   options.port = 0;                       // any free port
//   ConsoleServer server(options);
//   std::string error;
//   if (server.Start(error)) std::cout << server.Address() << "\n";
//   ...
//   server.Stop();
#pragma once

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "Tools/console/ConsoleRuns.h"

struct ConsoleOptions {
  std::string resourceDir;
  std::string planFile;     // "" without a plan
  std::string libraryPath;  // for scenario and soak runs
  std::string scenarioDir;  // the scenarios the timeline offers; "" none
  std::string assetsDir;    // "" serves the page compiled into the binary
  // "" listens on 127.0.0.1 and ::1 only; anything else on that address.
  std::string listenAddress;
  int port = 8470;  // 0: any free port
  bool readOnly = false;
  int workerThreads = 8;
  std::size_t maxRequestBytes = std::size_t{1} << 20U;
  std::size_t maxFileBytes = std::size_t{4} << 20U;
  RunLimits scenarioLimits{60, 200000};
  RunLimits soakLimits{300, 0};
  // Fixed secrets for tests; empty: fresh ones from the system's generator.
  std::string token;
  std::string session;
};

class ConsoleServer {
 public:
  explicit ConsoleServer(ConsoleOptions options);
  ~ConsoleServer();
  ConsoleServer(const ConsoleServer&) = delete;
  ConsoleServer& operator=(const ConsoleServer&) = delete;

  // Binds the sockets and starts serving in threads of its own. False with
  // error when no socket could be bound. Warnings (an address that is not
  // loopback, ::1 unavailable) go to Warnings().
  bool Start(std::string& error);
  // Stops serving, cancels a run and waits for the threads.
  void Stop();

  int Port() const;
  const std::string& Token() const;
  // The address to open: http://127.0.0.1:PORT/?token=TOKEN
  std::string Address() const;
  const std::vector<std::string>& Warnings() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// activity-host console [--resources DIR] [--plan FILE] [--port N] [--read-only]
//   [--listen ADDRESS] [--assets DIR] [--scenarios DIR] [--library PATH]
// Serves until interrupted (SIGINT or SIGTERM). Prints the address to out.
// Exit code 0 after an interrupt, 2 for a command line it cannot run or a
// port it cannot bind.
int RunConsoleCommand(const std::vector<std::string>& args, const std::string& defaultLibrary,
                      const std::string& defaultResources, std::ostream& out, std::ostream& err);
