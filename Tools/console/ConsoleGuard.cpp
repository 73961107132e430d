#include "Tools/console/ConsoleGuard.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <stdexcept>
#include <utility>

namespace {

constexpr const char* kCookiePrefix = "activity_console_";
// "Authorization: token TOKEN", for programs that call the API (the
// benchmark, scripts): they never hold the cookie.
constexpr std::string_view kAuthorizationScheme = "token ";

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool IsWrite(const std::string& method) { return method != "GET" && method != "HEAD"; }

void Refuse(httplib::Response& res, int status, const std::string& reason) {
  res.status = status;
  res.set_content("{\"error\":\"" + reason + "\"}\n", "application/json");
}

// The media type of a Content-Type value, without parameters, lower case.
std::string MediaType(const std::string& contentType) {
  const std::size_t end = contentType.find(';');
  std::string type = contentType.substr(0, end);
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.pop_back();
  return Lower(type);
}

}  // namespace

bool ConstantTimeEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    difference = static_cast<unsigned char>(difference | (static_cast<unsigned char>(a[i]) ^
                                                          static_cast<unsigned char>(b[i])));
  }
  return difference == 0;
}

ConsoleGuard::ConsoleGuard(std::string token, std::string session,
                           std::vector<std::string> extraHosts, bool readOnly)
    : token_(std::move(token)),
      session_(std::move(session)),
      hostNames_{"127.0.0.1", "localhost", "[::1]"},
      readOnly_(readOnly) {
  for (std::string& host : extraHosts) hostNames_.push_back(Lower(std::move(host)));
}

std::string ConsoleGuard::NewSecret() {
  std::array<unsigned char, 32> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("cannot read the system's random generator");
    }
    filled += static_cast<std::size_t>(got);
  }
  constexpr char kHex[] = "0123456789abcdef";
  std::string secret;
  for (const unsigned char byte : bytes) {
    secret.push_back(kHex[byte >> 4U]);
    secret.push_back(kHex[byte & 15U]);
  }
  return secret;
}

std::string ConsoleGuard::CookieName() const { return kCookiePrefix + std::to_string(port_); }

httplib::Headers ConsoleGuard::SecurityHeaders() {
  return {
      {"Content-Security-Policy",
       "default-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'self'"},
      {"X-Frame-Options", "DENY"},
      {"X-Content-Type-Options", "nosniff"},
      {"Cache-Control", "no-store"},
      {"Referrer-Policy", "no-referrer"},
      {"Cross-Origin-Opener-Policy", "same-origin"},
      {"Cross-Origin-Resource-Policy", "same-origin"},
  };
}

bool ConsoleGuard::HostAllowed(const std::string& host) const {
  const std::string suffix = ":" + std::to_string(port_);
  const std::string lowered = Lower(host);
  for (const std::string& name : hostNames_) {
    if (lowered == name + suffix) return true;
  }
  return false;
}

bool ConsoleGuard::OriginAllowed(const std::string& origin) const {
  constexpr std::string_view kScheme = "http://";
  const std::string lowered = Lower(origin);
  return lowered.rfind(kScheme, 0) == 0 && HostAllowed(lowered.substr(kScheme.size()));
}

bool ConsoleGuard::HasSessionCookie(const httplib::Request& req) const {
  const std::string name = CookieName() + "=";
  const std::string cookies = req.get_header_value("Cookie");
  std::size_t start = 0;
  while (start < cookies.size()) {
    std::size_t end = cookies.find(';', start);
    if (end == std::string::npos) end = cookies.size();
    std::size_t first = start;
    while (first < end && cookies[first] == ' ') ++first;
    const std::string_view pair(cookies.data() + first, end - first);
    if (pair.substr(0, name.size()) == name &&
        ConstantTimeEquals(pair.substr(name.size()), session_)) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

bool ConsoleGuard::HasTokenHeader(const httplib::Request& req) const {
  const std::string value = req.get_header_value("Authorization");
  return value.size() > kAuthorizationScheme.size() &&
         Lower(value.substr(0, kAuthorizationScheme.size())) == kAuthorizationScheme &&
         ConstantTimeEquals(std::string_view(value).substr(kAuthorizationScheme.size()), token_);
}

bool ConsoleGuard::Admit(const httplib::Request& req, httplib::Response& res) const {
  // A page of another site that a DNS name points at 127.0.0.1 reaches us
  // with its own name in Host: refused before anything else is looked at.
  if (req.get_header_value_count("Host") != 1 || !HostAllowed(req.get_header_value("Host"))) {
    Refuse(res, 403, "this console answers only to its own address");
    return false;
  }
  // The first visit: the token of the printed address becomes the cookie,
  // and a redirect drops it from the address bar and the history.
  if (req.method == "GET" && req.path == "/" && req.has_param(kTokenParameter)) {
    if (!ConstantTimeEquals(req.get_param_value(kTokenParameter), token_)) {
      Refuse(res, 403, "wrong token");
      return false;
    }
    res.status = 303;
    res.set_header("Location", "/");
    res.set_header("Set-Cookie",
                   CookieName() + "=" + session_ + "; HttpOnly; SameSite=Strict; Path=/");
    return false;
  }
  const bool byCookie = HasSessionCookie(req);
  const bool byHeader = !byCookie && HasTokenHeader(req);
  if (!byCookie && !byHeader) {
    Refuse(res, 403, "no token: open the address activity-host console printed");
    return false;
  }
  if (!IsWrite(req.method)) return true;
  // A browser names the page that sent a write; only the console's own page
  // may. A program with the token in its header sends no Origin.
  const bool hasOrigin = req.has_header("Origin");
  if (hasOrigin ? !OriginAllowed(req.get_header_value("Origin")) : byCookie) {
    Refuse(res, 403, "a write from another site");
    return false;
  }
  const std::string fetchSite = req.get_header_value("Sec-Fetch-Site");
  if (!fetchSite.empty() && fetchSite != "same-origin" && fetchSite != "none") {
    Refuse(res, 403, "a write from another site");
    return false;
  }
  // A form of another site can post text/plain or form data without asking
  // first; JSON needs a preflight that this server never grants.
  if (MediaType(req.get_header_value("Content-Type")) != "application/json") {
    Refuse(res, 415, "writes take JSON only");
    return false;
  }
  if (readOnly_ && req.path == kSavePath) {
    Refuse(res, 403, "this console is read-only");
    return false;
  }
  return true;
}
