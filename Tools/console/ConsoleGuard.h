// ConsoleGuard: the one check every request to the designers' console passes
// before it is routed, as a local server that runs code must (the model is
// Jupyter's): the Host header names the console itself (no DNS rebinding),
// the caller holds the token (traded once for an HttpOnly, SameSite=Strict
// cookie), a write comes from the console's own page and carries JSON, and
// a read-only console writes no file.
//
//   ConsoleGuard guard(ConsoleGuard::NewSecret(), ConsoleGuard::NewSecret(), {});
//   guard.SetPort(port);                      // once the socket is bound
//   server.set_pre_routing_handler([&](const auto& req, auto& res) {
//     return guard.Admit(req, res) ? httplib::Server::HandlerResponse::Unhandled
//                                  : httplib::Server::HandlerResponse::Handled;
//   });
#pragma once

#include <httplib.h>

#include <string>
#include <string_view>
#include <vector>

// Equal length and equal bytes, in a time that depends only on the lengths.
bool ConstantTimeEquals(std::string_view a, std::string_view b);

class ConsoleGuard {
 public:
  // The query parameter that carries the token in the printed address.
  static constexpr const char* kTokenParameter = "token";
  // The path of the only file write; refused on a read-only console.
  static constexpr const char* kSavePath = "/api/file/save";

  // token: what the printed address carries; session: the cookie's value.
  // extraHosts: names besides 127.0.0.1, localhost and [::1] the console
  // answers to (the address given with --listen).
  ConsoleGuard(std::string token, std::string session, std::vector<std::string> extraHosts,
               bool readOnly = false);

  // 32 bytes (256 bits) from the system's generator (getrandom), as 64 hex
  // digits. Throws std::runtime_error when the generator cannot be read.
  static std::string NewSecret();

  // The port every Host and Origin must name; set once the socket is bound.
  void SetPort(int port) { port_ = port; }
  int Port() const { return port_; }
  const std::string& Token() const { return token_; }
  bool ReadOnly() const { return readOnly_; }
  // "activity_console_PORT": one cookie per console, so that two consoles
  // on one machine do not log each other out.
  std::string CookieName() const;

  // True when the request may be routed. Otherwise res holds the answer:
  // 403 for a wrong Host, no or a wrong token, a foreign Origin, a write on
  // a read-only console; 415 for a write that is not JSON; a redirect that
  // sets the cookie for the first visit with the right token.
  bool Admit(const httplib::Request& req, httplib::Response& res) const;

  // The headers every answer carries (frames, sniffing, caching, scripts).
  static httplib::Headers SecurityHeaders();

 private:
  bool HostAllowed(const std::string& host) const;
  bool OriginAllowed(const std::string& origin) const;
  bool HasSessionCookie(const httplib::Request& req) const;
  bool HasTokenHeader(const httplib::Request& req) const;

  std::string token_;
  std::string session_;
  std::vector<std::string> hostNames_;
  bool readOnly_;
  int port_ = 0;
};
