/*
 * Parses the console command's arguments and serves the console's HTTP API and web assets until
 * SIGINT or SIGTERM. ConsoleServer keeps its state in Impl: the options, a ConsoleGuard that
 * admits or refuses every request before routing, and the ConsoleContext that the API handlers
 * share. Start binds one httplib server per address on a shared port, then runs each in its own
 * thread and waits until all of them are listening. Stop cancels any run, stops and joins the
 * servers, and removes the soak failure folder made by Start.
 */
#include "Tools/console/ConsoleServer.h"

#include <httplib.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <system_error>
#include <thread>
#include <utility>

#include "Tools/console/ConsoleApi.h"
#include "Tools/console/ConsoleAssets.h"
#include "Tools/console/ConsoleGuard.h"

namespace {

namespace fs = std::filesystem;

constexpr int kUsageError = 2;
constexpr const char* kIndexAsset = "index.html";
constexpr const char* kAssetPrefix = "/web/";
constexpr int kReadTimeoutSeconds = 10;
constexpr int kKeepAliveSeconds = 2;
// httplib listens with a queue of 5 connections; a page that opens several
// at once, or 50 clients, would wait a second for a retried handshake.
constexpr int kListenBacklog = 128;

const char* ContentType(const std::string& name) {
  static const std::map<std::string, const char*> kTypes = {
      {".html", "text/html; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
  };
  // The type comes from the text after the last dot, so app.min.js is served as JavaScript and a
  // name without a dot has no type.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return nullptr;
  const auto found = kTypes.find(name.substr(dot));
  return found == kTypes.end() ? nullptr : found->second;
}

// Asset names are plain file names: letters, digits, '-', '_' and one
// extension; nothing that could name another folder.
bool IsAssetName(const std::string& name) {
  if (name.empty() || name.size() > 64 || name.front() == '.') return false;
  for (const char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                       (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
    if (!plain) return false;
  }
  return name.find("..") == std::string::npos && ContentType(name) != nullptr;
}

std::atomic<bool> gInterrupted{false};

// The handler only sets an atomic flag. The main loop of RunConsoleCommand polls it.
extern "C" void OnInterrupt(int /*signal*/) { gInterrupted = true; }

}  // namespace

struct ConsoleServer::Impl {
  // The guard and context are initialized from options, the member, after it has been moved into.
  // This works because options is declared before guard and context, and members are initialized
  // in declaration order.
  explicit Impl(ConsoleOptions opts)
      : options(std::move(opts)),
        guard(options.token.empty() ? ConsoleGuard::NewSecret() : options.token,
              options.session.empty() ? ConsoleGuard::NewSecret() : options.session,
              options.listenAddress.empty() ? std::vector<std::string>{}
                                            : std::vector<std::string>{HostName()},
              options.readOnly),
        context{options, ConsoleFiles(options.resourceDir, options.planFile, options.maxFileBytes),
                {}, {}} {}

  std::string HostName() const {
    const std::string& address = options.listenAddress;
    // An address with a colon is IPv6 and needs brackets to be used as a URL host. Example: ::1
    // becomes [::1].
    return address.find(':') != std::string::npos ? "[" + address + "]" : address;
  }

  // listeningSocket receives the server's socket when it is made.
  void Configure(httplib::Server& server, const std::shared_ptr<int>& listeningSocket);
  void ServeAsset(const std::string& name, httplib::Response& res) const;

  ConsoleOptions options;
  ConsoleGuard guard;
  ConsoleContext context;
  std::vector<std::unique_ptr<httplib::Server>> servers;
  std::vector<std::thread> threads;
  std::vector<std::string> warnings;
  int port = 0;
};

void ConsoleServer::Impl::ServeAsset(const std::string& name, httplib::Response& res) const {
  const char* type = ContentType(name);
  if (!IsAssetName(name) || type == nullptr) {
    res.status = 404;
    return;
  }
  // A set assetsDir makes the files on disk win over the built-in assets, and a missing file there
  // gives 404 with no fallback.
  if (!options.assetsDir.empty()) {
    std::ifstream in(options.assetsDir + "/" + name, std::ios::binary);
    if (!in) {
      res.status = 404;
      return;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    res.set_content(bytes.str(), type);
    return;
  }
  for (const ConsoleAsset& asset : ConsoleAssets()) {
    if (name == asset.name) {
      res.set_content(reinterpret_cast<const char*>(asset.bytes), asset.size, type);
      return;
    }
  }
  res.status = 404;
}

void ConsoleServer::Impl::Configure(httplib::Server& server,
                                    const std::shared_ptr<int>& listeningSocket) {
  const int threadCount = options.workerThreads;
  // Every request handler runs on a pool of workerThreads threads.
  server.new_task_queue = [threadCount] {
    return new httplib::ThreadPool(static_cast<std::size_t>(threadCount));
  };
  server.set_payload_max_length(options.maxRequestBytes);
  // Answers go out at once, not after the client's delayed acknowledgement.
  server.set_tcp_nodelay(true);
  server.set_socket_options([listeningSocket](socket_t socket) {
    // A restarted console binds its port again at once; no SO_REUSEPORT, so
    // no other program can bind it beside us.
    const int yes = 1;
    if (setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0) {
      // Not fatal: the bind that follows reports a port in use.
    }
    *listeningSocket = socket;
  });
  server.set_read_timeout(kReadTimeoutSeconds, 0);
  // An idle browser connection holds a worker: give it back soon.
  server.set_keep_alive_timeout(kKeepAliveSeconds);
  server.set_default_headers(ConsoleGuard::SecurityHeaders());
  // When Admit refuses a request, the guard has already filled in the response, and returning
  // Handled keeps every route from running.
  server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    return guard.Admit(req, res) ? httplib::Server::HandlerResponse::Unhandled
                                 : httplib::Server::HandlerResponse::Handled;
  });
  server.Get("/", [this](const httplib::Request&, httplib::Response& res) {
    ServeAsset(kIndexAsset, res);
  });
  server.Get(R"(/web/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
    ServeAsset(req.matches[1], res);
  });
  RegisterConsoleApi(server, context);
  // Only a body that is still empty is filled. Example: an unmatched path gets {"error":"404"}.
  server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.body.empty()) {
      res.set_content("{\"error\":\"" + std::to_string(res.status) + "\"}\n", "application/json");
    }
  });
}

ConsoleServer::ConsoleServer(ConsoleOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}

ConsoleServer::~ConsoleServer() { Stop(); }

bool ConsoleServer::Start(std::string& error) {
  Impl& impl = *impl_;
  std::error_code made;
  // The folder name uses the first 12 characters of the token, so consoles with different tokens
  // use different folders.
  const fs::path failures = fs::temp_directory_path() / ("activity-console-soak-" +
                                                         impl.guard.Token().substr(0, 12));
  fs::create_directories(failures, made);
  impl.context.soakFailureDir = failures.string();

  std::vector<std::string> addresses;
  if (impl.options.listenAddress.empty()) {
    addresses = {"127.0.0.1", "::1"};
  } else {
    addresses = {impl.options.listenAddress};
    if (impl.options.listenAddress != "127.0.0.1" && impl.options.listenAddress != "::1") {
      impl.warnings.push_back("listening on " + impl.options.listenAddress +
                              ", not only on this machine: anyone who can reach it and holds "
                              "the token can run the tools");
    }
  }
  int port = impl.options.port;
  for (const std::string& address : addresses) {
    auto server = std::make_unique<httplib::Server>();
    const auto listeningSocket = std::make_shared<int>(-1);
    impl.Configure(*server, listeningSocket);
    bool bound = false;
    if (port == 0) {
      // With port 0 the first address takes any free port, and each later address then binds that
      // same number. The printed address therefore names one port for both.
      port = server->bind_to_any_port(address);
      bound = port > 0;
      if (!bound) port = 0;
    } else {
      bound = server->bind_to_port(address, port);
    }
    if (!bound) {
      // The first address is the one printed; the second only a convenience.
      if (impl.servers.empty()) {
        // The message names the requested port, which is 0 when any port was asked for.
        error = "cannot listen on " + address + " port " + std::to_string(impl.options.port);
        return false;
      }
      impl.warnings.push_back("cannot listen on " + address + ": only the other address answers");
      continue;
    }
    // A second listen on Linux only changes the length of the queue; should
    // it fail, the queue of 5 stays, which is slower but correct.
    if (*listeningSocket >= 0 && ::listen(*listeningSocket, kListenBacklog) != 0) {
      impl.warnings.push_back("cannot lengthen the queue of connections on " + address);
    }
    impl.servers.push_back(std::move(server));
  }
  impl.port = port;
  impl.guard.SetPort(port);
  for (const auto& server : impl.servers) {
    httplib::Server* listening = server.get();
    // listen_after_bind blocks until stop, so each server needs its own thread.
    impl.threads.emplace_back([listening] { listening->listen_after_bind(); });
  }
  // httplib's stop() does nothing to a server that has not begun to listen,
  // so a Stop right after Start would wait for ever: Start answers only once
  // every server listens.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (const auto& server : impl.servers) {
    while (!server->is_running() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return true;
}

void ConsoleServer::Stop() {
  if (!impl_) return;
  // Cancelling first lets a soak end at its next seed while the servers stop.
  impl_->context.runs.Cancel();
  for (const auto& server : impl_->servers) server->stop();
  for (std::thread& thread : impl_->threads) {
    if (thread.joinable()) thread.join();
  }
  impl_->threads.clear();
  // The servers are destroyed only after their threads are joined. A later Stop, including the one
  // in the destructor, finds none left to stop.
  impl_->servers.clear();
  // remove_all reports errors through removed and not by throwing, so Stop can run from the
  // destructor.
  if (!impl_->context.soakFailureDir.empty()) {
    std::error_code removed;
    fs::remove_all(impl_->context.soakFailureDir, removed);
  }
}

int ConsoleServer::Port() const { return impl_->port; }

const std::string& ConsoleServer::Token() const { return impl_->guard.Token(); }

std::string ConsoleServer::Address() const {
  const std::string host =
      impl_->options.listenAddress.empty() ? std::string("127.0.0.1") : impl_->HostName();
  return "http://" + host + ":" + std::to_string(impl_->port) + "/?" +
         ConsoleGuard::kTokenParameter + "=" + impl_->guard.Token();
}

const std::vector<std::string>& ConsoleServer::Warnings() const { return impl_->warnings; }

namespace {

int ConsoleUsage(std::ostream& err, const std::string& problem) {
  if (!problem.empty()) err << "activity-host console: " << problem << "\n";
  err << "usage: activity-host console [--resources DIR] [--plan FILE] [--port N] [--read-only]\n"
         "                            [--listen ADDRESS] [--assets DIR] [--scenarios DIR]\n"
         "                            [--library PATH]\n";
  return kUsageError;
}

}  // namespace

int RunConsoleCommand(const std::vector<std::string>& args, const std::string& defaultLibrary,
                      const std::string& defaultResources, std::ostream& out, std::ostream& err) {
  ConsoleOptions options;
  options.libraryPath = defaultLibrary;
  options.resourceDir = defaultResources;
  bool scenariosGiven = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& option = args[i];
    if (option == "--help" || option == "-h") {
      // Help goes to out and ends with status 0, not with the usage error code.
      ConsoleUsage(out, "");
      return 0;
    }
    if (option == "--read-only") {
      options.readOnly = true;
      continue;
    }
    // Every option except --help and --read-only takes the next argument as its value.
    if (i + 1 >= args.size()) return ConsoleUsage(err, option + " needs a value");
    const std::string& value = args[++i];
    if (option == "--resources") {
      options.resourceDir = value;
    } else if (option == "--plan") {
      options.planFile = value;
    } else if (option == "--library") {
      options.libraryPath = value;
    } else if (option == "--assets") {
      options.assetsDir = value;
    } else if (option == "--scenarios") {
      options.scenarioDir = value;
      scenariosGiven = true;
    } else if (option == "--listen") {
      options.listenAddress = value;
    } else if (option == "--port") {
      char* end = nullptr;
      const long port = std::strtol(value.c_str(), &end, 10);
      // end must reach the end of the string, so values such as 80x or an empty string are
      // refused.
      if (value.empty() || *end != '\0' || port < 0 || port > 65535) {
        return ConsoleUsage(err, "--port needs a number from 0 to 65535");
      }
      options.port = static_cast<int>(port);
    } else {
      return ConsoleUsage(err, "unknown option " + option);
    }
  }
  std::error_code failed;
  if (options.resourceDir.empty() || !fs::is_directory(options.resourceDir, failed)) {
    return ConsoleUsage(err, "no resource folder " + options.resourceDir);
  }
  if (!options.planFile.empty() && !fs::is_regular_file(options.planFile, failed)) {
    return ConsoleUsage(err, "no plan file " + options.planFile);
  }
  if (!scenariosGiven) {
    // The example scenarios beside the example resources.
    const fs::path beside = fs::path(options.resourceDir).parent_path() / "scenarios";
    if (fs::is_directory(beside, failed)) options.scenarioDir = beside.string();
  }
  ConsoleServer server(options);
  std::string error;
  if (!server.Start(error)) {
    err << "activity-host console: " << error << "\n";
    return kUsageError;
  }
  for (const std::string& warning : server.Warnings()) {
    err << "activity-host console: warning: " << warning << "\n";
  }
  out << "activity-host console: serving " << options.resourceDir
      << (options.readOnly ? " (read-only)" : "") << "\n"
      << "open " << server.Address() << "\n"
      << std::flush;
  // The handlers are installed only after the server has started. The loop then wakes every 200 ms
  // to check the flag.
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
  while (!gInterrupted) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  server.Stop();
  out << "activity-host console: stopped\n";
  return 0;
}
