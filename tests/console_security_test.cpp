// The designers' console as a browser or an attacker meets it, through
// httplib's client and no browser: the token and its cookie, the Host and
// Origin checks, JSON-only writes, files only inside the resource folder,
// the request size cap, saves that never overwrite another editor's work or
// write a file with errors, the read-only mode and the headers every answer
// carries.
#include <algorithm>
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>

#include "Tools/console/ConsoleFiles.h"
#include "Tools/console/ConsoleGuard.h"
#include "Tools/console/ConsoleServer.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Each secret is a fixed run of 32 hex characters, so the cases can build headers and cookies from
// known values. The token travels as "Authorization: token ..." or once as ?token=. The session
// travels only as the cookie value; the 403 cases show the two are not interchangeable.
constexpr const char* kToken = "0123456789abcdef0123456789abcdef";
constexpr const char* kSession = "fedcba9876543210fedcba9876543210";

// Reads in binary, so comparisons are byte for byte with what the console wrote, including any CR
// characters. A file that cannot be opened yields an empty string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Truncates and writes in binary. It builds fixtures and also plays the other editor who changes a
// file behind the console's back.
void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Each test gets its own copy of the example resources under a temporary folder named by process
// id and test name, so no two tests or parallel runs share files. secret.txt lies beside the
// resource folder as the file no request may reach.
class ConsoleSecurityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("console-security-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears anything left under the same name, so the copy below finds no existing files to
    // collide with.
    fs::remove_all(root_);
    resources_ = root_ / "resources";
    fs::create_directories(root_);
    fs::copy(fs::path(ACTIVITY_SOURCE_DIR) / "examples/resources", resources_,
             fs::copy_options::recursive);
    // Kept outside resources_; the path cases try to read and overwrite it, and its text is
    // compared afterwards.
    WriteFile(root_ / "secret.txt", "outside the resource folder\n");
    fs::create_directories(root_ / "scenarios");
    WriteFile(root_ / "scenarios/fails.scenario",
              "start\nclock 2011-11-09 8:0:0\nrate DoubleExpSystem 1\nexpect rate DoubleExpSystem 1 0\n"
              "expect rate DoubleExpSystem 1 7\n");
    // A scenario that passes, for the timeline case and as the run refused while a soak is busy.
    fs::copy(fs::path(ACTIVITY_SOURCE_DIR) / "examples/scenarios/lottery_day.scenario",
             root_ / "scenarios/lottery_day.scenario");
  }

  // The server is dropped before its folders are removed, so nothing it still serves or runs reads
  // a deleted file.
  void TearDown() override {
    server_.reset();
    fs::remove_all(root_);
  }

  // Port 0 lets the server take any free port, read back through Port(). Each case starts its own
  // console, so no state carries over from an earlier test.
  void StartConsole(bool readOnly = false) {
    ConsoleOptions options;
    options.resourceDir = resources_.string();
    options.libraryPath = ACTIVITY_MODULE_LIBRARY;
    options.scenarioDir = (root_ / "scenarios").string();
    options.port = 0;
    options.readOnly = readOnly;
    // A cap of 64 KiB; the oversized case sends about 200 KiB of text to cross it.
    options.maxRequestBytes = 64 * 1024;
    options.token = kToken;
    options.session = kSession;
    server_ = std::make_unique<ConsoleServer>(options);
    std::string error;
    ASSERT_TRUE(server_->Start(error)) << error;
    port_ = server_->Port();
    ASSERT_GT(port_, 0);
  }

  // The loopback name and port the console is reached under; its Origin is built from this with an
  // http scheme.
  std::string OwnHost() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string OwnOrigin() const { return "http://" + OwnHost(); }
  // The cookie's name carries the port, so a cookie set for another console (activity_console_1)
  // is not accepted here.
  std::string Cookie() const {
    return "activity_console_" + std::to_string(port_) + "=" + kSession;
  }
  // What the console's own page sends.
  httplib::Headers PageHeaders() const { return {{"Cookie", Cookie()}}; }
  // A write from the page needs its own Origin besides the cookie; a cookie without an Origin is
  // refused.
  httplib::Headers PageWriteHeaders() const {
    return {{"Cookie", Cookie()}, {"Origin", OwnOrigin()}};
  }

  // A fresh client per request, so a connection the server closed, as after an oversized body,
  // does not affect the next request.
  httplib::Result Get(const std::string& path, const httplib::Headers& headers) {
    httplib::Client client("127.0.0.1", port_);
    return client.Get(path, headers);
  }
  // JSON is the default type because the console answers 415 to any other type on writes.
  httplib::Result Post(const std::string& path, const httplib::Headers& headers,
                       const std::string& body,
                       const std::string& contentType = "application/json") {
    httplib::Client client("127.0.0.1", port_);
    return client.Post(path, headers, body, contentType);
  }
  // The answer carries the file's "text" and a "version". A save must name that version, and a
  // stale one is refused with 409.
  json LoadFile(const std::string& path) {
    const httplib::Result res = Get("/api/file?path=" + path, PageHeaders());
    EXPECT_TRUE(res);
    if (!res) return {};
    EXPECT_EQ(res->status, 200) << res->body;
    return json::parse(res->body);
  }

  fs::path root_;
  fs::path resources_;
  std::unique_ptr<ConsoleServer> server_;
  int port_ = 0;
};

// The cases cover equal empty strings, a differing last byte, a differing first byte, and a prefix
// in each direction, so length must count as well as content.
TEST(ConsoleGuardTest, ConstantTimeEqualsComparesLengthAndEveryByte) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {"", "", true},        {"abc", "abc", true}, {"abc", "abd", false},
      {"abc", "abcd", false}, {"abcd", "abc", false}, {"xbc", "abc", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(ConstantTimeEquals(c.a, c.b), c.equal);
  }
}

// 64 lowercase hex characters are 32 bytes, which is 256 bits. Two calls in a row must not repeat.
TEST(ConsoleGuardTest, SecretsHave256BitsAndDiffer) {
  const std::string first = ConsoleGuard::NewSecret();
  const std::string second = ConsoleGuard::NewSecret();
  EXPECT_EQ(first.size(), 64U);
  EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(first, second);
}

// Each case runs against an API route, the page and a static asset alike. Only the session in this
// port's cookie, or the token in the Authorization header, gets 200. The passing cookie case puts
// another cookie first, so the right pair must be found among several.
TEST_F(ConsoleSecurityTest, RequestWithoutTheTokenGets403) {
  StartConsole();
  struct Case {
    const char* name;
    httplib::Headers headers;
    int status;
  };
  const std::string port = std::to_string(port_);
  const Case cases[] = {
      {"nothing", {}, 403},
      {"wrong cookie", {{"Cookie", "activity_console_" + port + "=" + kToken}}, 403},
      {"cookie of another console", {{"Cookie", std::string("activity_console_1=") + kSession}}, 403},
      {"wrong header token", {{"Authorization", "token wrong"}}, 403},
      {"session as header token", {{"Authorization", std::string("token ") + kSession}}, 403},
      {"cookie", {{"Cookie", "other=1; activity_console_" + port + "=" + kSession}}, 200},
      {"header token", {{"Authorization", std::string("token ") + kToken}}, 200},
  };
  for (const char* path : {"/api/lint", "/", "/web/app.js"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(path) + ": " + c.name);
      const httplib::Result res = Get(path, c.headers);
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, c.status);
    }
  }
}

// The first visit trades the token for the cookie. The answer is a 303 back to "/", so the token
// leaves the address bar.
TEST_F(ConsoleSecurityTest, FirstVisitTradesTheTokenForAStrictHttpOnlyCookie) {
  StartConsole();
  const httplib::Result res = Get(std::string("/?token=") + kToken, {});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 303);
  EXPECT_EQ(res->get_header_value("Location"), "/");
  const std::string cookie = res->get_header_value("Set-Cookie");
  // rfind with position 0 matches only at the start, so Set-Cookie must begin with exactly
  // name=session followed by its attributes.
  EXPECT_EQ(cookie.rfind(Cookie() + ";", 0), 0U) << cookie;
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
  EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);

  // A wrong token gets neither a redirect nor a cookie.
  const httplib::Result wrong = Get("/?token=0123", {});
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong->status, 403);
  EXPECT_FALSE(wrong->has_header("Set-Cookie"));
}

// Accepted hosts are the loopback spellings with the console's own port, compared without regard
// to case. A missing or wrong port, another loopback address, or a name that only begins with
// localhost gets 403.
TEST_F(ConsoleSecurityTest, HostOtherThanTheConsolesOwnGets403) {
  StartConsole();
  const std::string port = std::to_string(port_);
  struct Case {
    std::string host;
    int status;
  };
  const Case cases[] = {
      {"127.0.0.1:" + port, 200},    {"localhost:" + port, 200},
      {"LOCALHOST:" + port, 200},    {"[::1]:" + port, 200},
      {"attacker.example:" + port, 403}, {"attacker.example", 403},
      {"127.0.0.1", 403},            {"127.0.0.1:1", 403},
      {"localhost.attacker.example:" + port, 403}, {"127.0.0.2:" + port, 403},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    httplib::Headers headers = PageHeaders();
    headers.emplace("Host", c.host);
    const httplib::Result res = Get("/api/info", headers);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
  }
  // Even the token does not open the door under another name.
  httplib::Headers visit = {{"Host", "attacker.example:" + port}};
  const httplib::Result res = Get(std::string("/?token=") + kToken, visit);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 403);
  EXPECT_FALSE(res->has_header("Set-Cookie"));
}

// The body is a well-formed explain request, so each status comes from the origin check alone.
// Only an exact http origin with the own host and port passes. An https scheme, another port,
// "null", a missing Origin beside a cookie, or Sec-Fetch-Site cross-site is refused. A header
// token with no Origin passes, but not with a foreign one.
TEST_F(ConsoleSecurityTest, WriteFromAForeignOriginGets403) {
  StartConsole();
  const std::string body = R"({"kind":"param","type":"2","text":"ActiveTime,10|5001"})";
  struct Case {
    const char* name;
    httplib::Headers headers;
    int status;
  };
  const Case cases[] = {
      {"own page", PageWriteHeaders(), 200},
      {"foreign origin", {{"Cookie", Cookie()}, {"Origin", "http://attacker.example"}}, 403},
      {"own host, other port", {{"Cookie", Cookie()}, {"Origin", "http://127.0.0.1:1"}}, 403},
      {"https origin", {{"Cookie", Cookie()}, {"Origin", "https://" + OwnHost()}}, 403},
      {"null origin", {{"Cookie", Cookie()}, {"Origin", "null"}}, 403},
      {"cookie, no origin", {{"Cookie", Cookie()}}, 403},
      {"cross-site fetch",
       {{"Cookie", Cookie()}, {"Origin", OwnOrigin()}, {"Sec-Fetch-Site", "cross-site"}},
       403},
      {"header token, no origin", {{"Authorization", std::string("token ") + kToken}}, 200},
      {"header token, foreign origin",
       {{"Authorization", std::string("token ") + kToken}, {"Origin", "http://attacker.example"}},
       403},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const httplib::Result res = Post("/api/explain", c.headers, body);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status) << res->body;
  }
}

// Apart from its type, the body is a valid save naming the current version. Each non-JSON type,
// the empty one included, must get 415 and leave the file as it was.
TEST_F(ConsoleSecurityTest, FormEncodedOrTextWriteIsRefused) {
  StartConsole();
  const std::string original = ReadFile(resources_ / "Gift.ini");
  const json file = LoadFile("Gift.ini");
  const std::string body =
      json{{"path", "Gift.ini"}, {"text", "[freshmangift]\n"}, {"version", file["version"]}}.dump();
  for (const char* type : {"application/x-www-form-urlencoded", "text/plain",
                           "multipart/form-data; boundary=x", ""}) {
    SCOPED_TRACE(type);
    const httplib::Result res = Post("/api/file/save", PageWriteHeaders(), body, type);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 415);
  }
  EXPECT_EQ(ReadFile(resources_ / "Gift.ini"), original);
}

// link-out and dir-out point outside resources_; link-in points at a file inside it. A path passes
// only if it resolves to an existing file inside the folder. %5C is a backslash, which counts as a
// separator. Escapes with .., an absolute path, links leading out, a directory, a missing file and
// an empty path all get 403.
TEST_F(ConsoleSecurityTest, PathsOutOfTheResourceFolderAreRefused) {
  fs::create_directories(root_ / "elsewhere");
  WriteFile(root_ / "elsewhere/Gift.ini", "[freshmangift]\n");
  fs::create_symlink(root_ / "secret.txt", resources_ / "link-out.txt");
  fs::create_directory_symlink(root_ / "elsewhere", resources_ / "dir-out");
  fs::create_symlink(resources_ / "Gift.ini", resources_ / "link-in.ini");
  StartConsole();
  struct Case {
    std::string path;
    int status;
  };
  const Case cases[] = {
      {"Gift.ini", 200},
      {"Drop/Lottery.ini", 200},
      {"Drop%5CLottery.ini", 200},  // a backslash, as designers write it
      {"link-in.ini", 200},         // a link that stays inside
      {"../secret.txt", 403},
      {"Drop/../../secret.txt", 403},
      {"Drop%5C..%5C..%5Csecret.txt", 403},
      {"%2Fetc%2Fpasswd", 403},
      {"link-out.txt", 403},
      {"dir-out/Gift.ini", 403},
      {"Drop", 403},
      {"missing.ini", 403},
      {"", 403},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const httplib::Result res = Get("/api/file?path=" + c.path, PageHeaders());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status) << res->body;
  }
  // Neither can a save write there.
  for (const char* path : {"../secret.txt", "link-out.txt", "dir-out/Gift.ini"}) {
    SCOPED_TRACE(std::string("save ") + path);
    const std::string body =
        json{{"path", path}, {"text", "overwritten\n"}, {"version", "x"}}.dump();
    const httplib::Result res = Post("/api/file/save", PageWriteHeaders(), body);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 403);
  }
  EXPECT_EQ(ReadFile(root_ / "secret.txt"), "outside the resource folder\n");
  EXPECT_EQ(ReadFile(root_ / "elsewhere/Gift.ini"), "[freshmangift]\n");
}

// The text alone is 200 × 1024 bytes, over three times the 64 KiB cap.
TEST_F(ConsoleSecurityTest, OversizedRequestIsRefused) {
  StartConsole();
  const std::string big =
      json{{"kind", "param"}, {"type", "2"}, {"text", std::string(200 * 1024, 'x')}}.dump();
  const httplib::Result res = Post("/api/explain", PageWriteHeaders(), big);
  // The server answers 413 and closes, or closes before the client has
  // sent everything; either way nothing is explained.
  if (res) {
    EXPECT_EQ(res->status, 413);
  }
  // Right after the refusal, a small request must still be served, so the refusal does not stop
  // the console.
  const httplib::Result small = Post("/api/explain", PageWriteHeaders(),
                                     R"({"kind":"param","type":"2","text":"x"})");
  ASSERT_TRUE(small);
  EXPECT_EQ(small->status, 200);
}

// The loaded version predates the other editor's append, so the save gets 409. The file keeps that
// editor's text, and no .bak is made for a save that did not happen.
TEST_F(ConsoleSecurityTest, FileChangedOnDiskBeforeASaveIsNotOverwritten) {
  StartConsole();
  const json loaded = LoadFile("Gift.ini");
  const std::string othersWork = ReadFile(resources_ / "Gift.ini") + "; another editor\n";
  WriteFile(resources_ / "Gift.ini", othersWork);
  const std::string body = json{{"path", "Gift.ini"},
                                {"text", loaded["text"].get<std::string>() + "; mine\n"},
                                {"version", loaded["version"]}}
                               .dump();
  const httplib::Result res = Post("/api/file/save", PageWriteHeaders(), body);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 409);
  EXPECT_EQ(ReadFile(resources_ / "Gift.ini"), othersWork);
  EXPECT_FALSE(fs::exists(resources_ / "Gift.ini.bak"));
}

TEST_F(ConsoleSecurityTest, SaveWithAnErrorIsRefusedAndACleanSaveWritesWithABackup) {
  StartConsole();
  const json loaded = LoadFile("Gift.ini");
  const std::string original = loaded["text"];
  const std::string broken = "[freshmangift]\ncard1=abc\n";
  const httplib::Result refused = Post(
      "/api/file/save", PageWriteHeaders(),
      json{{"path", "Gift.ini"}, {"text", broken}, {"version", loaded["version"]}}.dump());
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 422);
  const json answer = json::parse(refused->body);
  // Lint may also warn about the file as a whole (a section it lacks); the
  // refusal is for the error on the card's line.
  const auto errorOnCardLine =
      std::find_if(answer["findings"].begin(), answer["findings"].end(), [](const json& finding) {
        return finding["severity"] == "error" && finding["line"] == 2;
      });
  EXPECT_NE(errorOnCardLine, answer["findings"].end()) << answer["findings"].dump();
  // Even a refused save shows what it would have changed.
  EXPECT_FALSE(answer["diff"].empty());
  EXPECT_EQ(ReadFile(resources_ / "Gift.ini"), original);

  const std::string clean = original + "; checked in the console\n";
  const httplib::Result saved = Post(
      "/api/file/save", PageWriteHeaders(),
      json{{"path", "Gift.ini"}, {"text", clean}, {"version", loaded["version"]}}.dump());
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->status, 200) << saved->body;
  EXPECT_EQ(ReadFile(resources_ / "Gift.ini"), clean);
  EXPECT_EQ(ReadFile(resources_ / "Gift.ini.bak"), original);
  // No temporary file is left beside it.
  for (const fs::directory_entry& entry : fs::directory_iterator(resources_)) {
    EXPECT_EQ(entry.path().filename().string().find(".console-"), std::string::npos)
        << entry.path();
  }
  // The version the save answered is the one a next save must name.
  const std::string next = clean + "; again\n";
  // The file changed with the first save, so the version from LoadFile is stale now. Only the
  // version in the save's answer matches.
  const httplib::Result again = Post(
      "/api/file/save", PageWriteHeaders(),
      json{{"path", "Gift.ini"}, {"text", next}, {"version", json::parse(saved->body)["version"]}}
          .dump());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 200);
  EXPECT_EQ(ReadFile(resources_ / "Gift.ini"), next);
}

// Even a well-formed save with the current version gets 403 in read-only mode. /api/info reports
// the mode so the page can show it.
TEST_F(ConsoleSecurityTest, ReadOnlyConsoleWritesNothing) {
  StartConsole(/*readOnly=*/true);
  const json loaded = LoadFile("Gift.ini");
  const std::string original = loaded["text"];
  const httplib::Result res = Post(
      "/api/file/save", PageWriteHeaders(),
      json{{"path", "Gift.ini"}, {"text", original + "; x\n"}, {"version", loaded["version"]}}
          .dump());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 403);
  EXPECT_EQ(ReadFile(resources_ / "Gift.ini"), original);
  const httplib::Result info = Get("/api/info", PageHeaders());
  ASSERT_TRUE(info);
  EXPECT_EQ(json::parse(info->body)["readOnly"], true);
}

// The headers must also come with a 403 (no credentials) and a 404 (missing asset), not only with
// answers that succeed.
TEST_F(ConsoleSecurityTest, EveryAnswerForbidsFramesSniffingAndCaching) {
  StartConsole();
  struct Case {
    std::string path;
    httplib::Headers headers;
  };
  const Case cases[] = {
      {"/", PageHeaders()},
      {"/web/app.js", PageHeaders()},
      {"/api/lint", PageHeaders()},
      {"/api/lint", {}},                 // refused
      {"/web/missing.js", PageHeaders()},  // not found
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const httplib::Result res = Get(c.path, c.headers);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->get_header_value("X-Frame-Options"), "DENY");
    EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(res->get_header_value("Cache-Control"), "no-store");
    const std::string policy = res->get_header_value("Content-Security-Policy");
    EXPECT_NE(policy.find("default-src 'self'"), std::string::npos);
    EXPECT_NE(policy.find("frame-ancestors 'none'"), std::string::npos);
  }
}

// Only the known embedded assets are served, each with its content type. An encoded ../, a file
// that is not an asset and a dotfile all get 404.
TEST_F(ConsoleSecurityTest, PageIsServedFromTheBinaryAndNothingElse) {
  StartConsole();
  struct Case {
    const char* path;
    int status;
    const char* type;
  };
  const Case cases[] = {
      {"/", 200, "text/html; charset=utf-8"},
      {"/web/app.js", 200, "text/javascript; charset=utf-8"},
      {"/web/console.css", 200, "text/css; charset=utf-8"},
      {"/web/..%2FConsoleServer.cpp", 404, nullptr},
      {"/web/secret.txt", 404, nullptr},
      {"/web/.hidden.js", 404, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const httplib::Result res = Get(c.path, PageHeaders());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    if (c.type != nullptr) {
      EXPECT_EQ(res->get_header_value("Content-Type"), c.type);
    }
  }
}

// Lanes are listed with Lottery first, Alice second and server last, and every expectation of
// lottery_day must hold.
TEST_F(ConsoleSecurityTest, ScenarioTimelinePlacesEffectsOnLanesAndMarksExpectations) {
  StartConsole();
  const httplib::Result res =
      Post("/api/scenario/run", PageWriteHeaders(), R"({"name":"lottery_day.scenario"})");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  const json run = json::parse(res->body);
  EXPECT_EQ(run["exitCode"], 0) << run["errors"];
  EXPECT_EQ(run["lanes"][0], "Lottery");
  EXPECT_EQ(run["lanes"][1], "Alice");
  EXPECT_EQ(run["lanes"].back(), "server");
  EXPECT_FALSE(run["expectations"].empty());
  for (const json& mark : run["expectations"]) EXPECT_TRUE(mark["held"].get<bool>()) << mark;
  bool drawOnAlice = false;
  bool takeOnAlice = false;
  for (const json& event : run["events"]) {
    // A draw on Alice's lane counts only if its text differs from the one shown, so that single
    // line alone does not satisfy the check.
    if (event["lane"] == "Alice" && event["kind"] == "draw" && event["text"] != "client Alice 150320") {
      drawOnAlice = true;
    }
    if (event["lane"] == "Alice" && event["kind"] == "bag") takeOnAlice = true;
  }
  EXPECT_TRUE(drawOnAlice);
  EXPECT_TRUE(takeOnAlice);
  // The next morning's effects lie a day after the start.
  EXPECT_GE(run["endMs"].get<long long>() - run["startMs"].get<long long>(), 86400LL * 1000 / 2);

  const httplib::Result failing =
      Post("/api/scenario/run", PageWriteHeaders(), R"({"name":"fails.scenario"})");
  ASSERT_TRUE(failing);
  const json failed = json::parse(failing->body);
  EXPECT_EQ(failed["exitCode"], 1);
  ASSERT_EQ(failed["expectations"].size(), 2U);
  EXPECT_TRUE(failed["expectations"][0]["held"].get<bool>());
  EXPECT_FALSE(failed["expectations"][1]["held"].get<bool>());
  EXPECT_EQ(failed["expectations"][1]["line"], 5);

  // A name that leaves the scenario folder is answered as unknown with 404.
  const httplib::Result unknown =
      Post("/api/scenario/run", PageWriteHeaders(), R"({"name":"../secret.txt"})");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 404);
}

// A soak over 1000 seeds starts with 202 and keeps running. While it runs, both a scenario and a
// second soak get 409.
TEST_F(ConsoleSecurityTest, OneRunAtATimeAndACancelledSoakStops) {
  StartConsole();
  const httplib::Result started =
      Post("/api/soak/start", PageWriteHeaders(),
           R"({"seeds":"1..1000","days":0.1,"players":20,"faults":[]})");
  ASSERT_TRUE(started);
  ASSERT_EQ(started->status, 202) << started->body;
  const httplib::Result second =
      Post("/api/scenario/run", PageWriteHeaders(), R"({"name":"lottery_day.scenario"})");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->status, 409);
  const httplib::Result another =
      Post("/api/soak/start", PageWriteHeaders(), R"({"seeds":"1","days":1,"players":1})");
  ASSERT_TRUE(another);
  EXPECT_EQ(another->status, 409);

  ASSERT_TRUE(Post("/api/run/cancel", PageWriteHeaders(), "{}"));
  json progress;
  // Polls every 100 ms up to 600 times, about a minute, until the cancelled soak reports that it
  // finished.
  for (int attempt = 0; attempt < 600; ++attempt) {
    const httplib::Result res = Get("/api/soak", PageHeaders());
    ASSERT_TRUE(res);
    progress = json::parse(res->body);
    if (progress["finished"].get<bool>()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(progress["finished"].get<bool>());
  // Stopped, with fewer than 1000 seeds done and no violation, means the cancel cut the run short
  // rather than letting it complete.
  EXPECT_TRUE(progress["stopped"].get<bool>());
  EXPECT_LT(progress["seedsDone"].get<int>(), 1000);
  EXPECT_EQ(progress["violation"], "");
}

}  // namespace

namespace {

TEST(ConsoleDiffTest, DiffShowsRemovedBeforeAddedWithContext) {
  struct Case {
    const char* name;
    std::string oldText;
    std::string newText;
    std::string expected;  // op, old line, new line per diff line
  };
  const Case cases[] = {
      {"equal", "a\nb\n", "a\nb\n", ""},
      {"one line changed", "a\nb\nc\n", "a\nx\nc\n", " 1 1|-2 0|+0 2| 3 3|"},
      {"added at the end", "a\n", "a\nb\n", " 1 1|+0 2|"},
      {"removed at the start", "a\nb\n", "b\n", "-1 0| 2 1|"},
      {"context of two", "1\n2\n3\n4\n5\n6\n7\n", "1\n2\n3\n4\n5\n6\nx\n",
       " 5 5| 6 6|-7 0|+0 7|"},
      {"CR LF taken as LF", "a\r\nb\r\n", "a\nb\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string shown;
    for (const DiffLine& line : DiffLines(c.oldText, c.newText)) {
      shown += std::string(1, line.op) + std::to_string(line.oldLine) + " " +
               std::to_string(line.newLine) + "|";
    }
    EXPECT_EQ(shown, c.expected);
  }
}

}  // namespace
