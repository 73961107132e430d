/*
 * Serves the console's HTTP routes by turning each request into calls on the shared ConsoleContext
 * and answering JSON. Request bodies pass through ParseBody and StringField, results are shaped by
 * the *Json helpers, and every answer leaves through Answer or Fail, so errors always look like
 * {"error": text}. File reads, checks and saves go through context.files, while scenario and soak
 * runs go through context.runs, which admits one run at a time and otherwise answers 409. The
 * soak's progress can be polled or followed as a server-sent event stream keyed on the progress
 * revision.
 */
#include "Tools/console/ConsoleApi.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>
#include <vector>

#include "ActivityModule/LotteryConfig.h"
#include "Tools/Lint.h"
#include "Tools/LotterySimulation.h"
#include "Tools/ParamExplain.h"
#include "Tools/console/ConsoleServer.h"
#include "Utility/IniFile.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Content type of every answer, including the error answers built by Fail.
constexpr const char* kJson = "application/json";
constexpr const char* kScenarioSuffix = ".scenario";
// How many seeds one soak of the console may run.
constexpr std::uint64_t kMaxSoakSeeds = 1000;
// How long one wait of the soak's event stream lasts before a keep-alive.
constexpr int kEventWaitMs = 1000;

// Dumps compactly (indent -1, ASCII not forced) and sets the status, which defaults to 200 for
// successful answers.
void Answer(httplib::Response& res, const json& body, int status = 200) {
  res.status = status;
  // Invalid UTF-8 in a file (a code-page text) is replaced, not refused.
  res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), kJson);
}

// Every failing route answers through here, so a client finds the reason under the single key
// "error".
void Fail(httplib::Response& res, int status, const std::string& message) {
  Answer(res, json{{"error", message}}, status);
}

// The request's JSON object, or false after answering 400.
bool ParseBody(const httplib::Request& req, httplib::Response& res, json& body) {
  // With exceptions turned off, malformed JSON comes back as a discarded value instead of
  // throwing, which the next check catches together with valid JSON that is not an object, such as
  // an array.
  body = json::parse(req.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) {
    Fail(res, 400, "the body is not a JSON object");
    return false;
  }
  return true;
}

// Empty string both when the field is missing and when it holds a non-string, so callers cannot
// tell the two apart and must treat empty as "not given".
std::string StringField(const json& body, const char* name) {
  const auto found = body.find(name);
  return found != body.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Severity maps to "error" only for kError; every other severity is reported as "warning".
json FindingJson(const LintFinding& finding) {
  return json{{"file", finding.file},
              {"line", finding.line},
              {"severity", finding.severity == LintSeverity::kError ? "error" : "warning"},
              {"message", finding.message}};
}

json FindingsJson(const std::vector<LintFinding>& findings) {
  json list = json::array();
  for (const LintFinding& finding : findings) list.push_back(FindingJson(finding));
  return list;
}

// The op is sent as a one-character string (' ', '-' or '+'); DiffLines sets newLine to 0 on
// removed lines and oldLine to 0 on added ones.
json DiffJson(const std::vector<DiffLine>& diff) {
  json list = json::array();
  for (const DiffLine& line : diff) {
    list.push_back(json{{"op", std::string(1, line.op)},
                        {"oldLine", line.oldLine},
                        {"newLine", line.newLine},
                        {"text", line.text}});
  }
  return list;
}

// Lists only regular files whose name ends in the suffix and is longer than it, so a file named
// exactly ".scenario" is skipped. A missing or unreadable folder gives an empty list instead of an
// error, because every filesystem call uses the error_code overloads. The names are sorted so the
// list keeps a stable order.
std::vector<std::string> ScenarioNames(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code failed;
  if (dir.empty() || !fs::is_directory(dir, failed)) return names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, failed)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file(failed) && name.size() > std::string(kScenarioSuffix).size() &&
        name.compare(name.size() - std::string(kScenarioSuffix).size(), std::string::npos,
                     kScenarioSuffix) == 0) {
      names.push_back(name);
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Groups the findings by the files LintedFiles names, in that order; a finding for any other file
// is neither listed nor counted in the totals. The stamp lets a client tell whether the linted
// files changed since this answer.
json LintJson(const ConsoleContext& context) {
  const std::vector<LintFinding> findings = LintResources(context.options.resourceDir);
  json files = json::array();
  int errors = 0;
  int warnings = 0;
  for (const std::string& file : LintedFiles()) {
    json fileFindings = json::array();
    for (const LintFinding& finding : findings) {
      if (finding.file != file) continue;
      fileFindings.push_back(FindingJson(finding));
      (finding.severity == LintSeverity::kError ? errors : warnings) += 1;
    }
    files.push_back(json{{"file", file}, {"findings", fileFindings}});
  }
  return json{{"files", files},
              {"errors", errors},
              {"warnings", warnings},
              {"stamp", context.files.Stamp()}};
}

// Every grade with a weight or with outcomes (a sum below 1 leaves the rest
// to grade 1), with its share of the generator's 32768 outcomes.
json WeightsJson(const DrawWeights& weights) {
  // The grade set is the union of the weight table's keys and the outcome counts' keys, so a grade
  // that only receives leftover outcomes still appears, with weight 0.0. For example, a grade with
  // 8192 outcomes gets probability 8192 / 32768 = 0.25.
  const std::map<int, int> outcomes = CountGradeOutcomes(weights);
  std::map<int, int> grades;
  for (const auto& [grade, weight] : weights) grades[grade] = 0;
  for (const auto& [grade, count] : outcomes) grades[grade] = count;
  json list = json::array();
  for (const auto& [grade, count] : grades) {
    const auto weight = weights.find(grade);
    list.push_back(json{{"grade", grade},
                        {"weight", weight == weights.end() ? 0.0 : weight->second},
                        {"outcomes", count},
                        {"probability", count / static_cast<double>(kRandomOutcomes)}});
  }
  return list;
}

// The level table as the lottery reads it, identical levels grouped into
// bands, with the file's lines; the draw settings; the lottery files'
// findings.
bool LotteryJson(const ConsoleContext& context, json& out, std::string& error) {
  // The two files are opened under the resource folder, but the answer later names them relative
  // to it by passing an empty folder.
  const std::string tablePath = ResourceDisplayPath(context.options.resourceDir, kLotteryTableFile);
  const std::string rakPath = ResourceDisplayPath(context.options.resourceDir, kLotteryRakFile);
  IniFile table(tablePath.c_str());
  IniFile rak(rakPath.c_str());
  // Only the level table is required; on failure the caller answers 404 with this error.
  if (!table.LoadFromFile()) {
    error = "cannot read " + tablePath;
    return false;
  }
  LotteryConfig config;
  LotteryTableReading reading;
  ReadLotteryTable(table, config.lotteryTable, &reading);
  // The draw file is optional: when it cannot be read, config keeps its defaults for the draw
  // settings and drawFileRead reports false.
  const bool rakRead = rak.LoadFromFile();
  if (rakRead) ReadLotteryRak(rak, config);

  std::map<int, int> levelLine;
  for (const LotteryTableReading::Level& level : reading.levels) {
    if (level.kept) levelLine[level.level] = table.GetSectionLine(level.section);
  }
  // A grade is paired with every kept level that shares its section, so one grade item can give
  // the line for several levels.
  std::map<std::pair<int, int>, int> gradeLine;  // (level, grade) -> line
  for (const LotteryTableReading::Grade& grade : reading.grades) {
    if (!grade.kept) continue;
    for (const LotteryTableReading::Level& level : reading.levels) {
      if (level.kept && level.section == grade.section) {
        gradeLine[{level.level, grade.grade}] = table.GetItemLine(grade.section, grade.item);
      }
    }
  }
  // Consecutive levels with the same grades form one band.
  json bands = json::array();
  // Points into config.lotteryTable, which is not modified during the loop, so the pointer stays
  // valid from one iteration to the next.
  const std::map<int, GradeEntry>* previous = nullptr;
  for (const auto& [level, grades] : config.lotteryTable) {
    // A level joins the previous band only if it directly follows that band's last level and its
    // grades match by number, row count, candidate count and candidates. For example, identical
    // levels 1, 2, 3 and 5 form the bands [1, 2, 3] and [5], because 5 does not follow 3.
    const bool same = previous != nullptr && !bands.empty() &&
                      bands.back()["levels"].back().get<int>() == level - 1 &&
                      previous->size() == grades.size() &&
                      std::equal(grades.begin(), grades.end(), previous->begin(),
                                 [](const auto& a, const auto& b) {
                                   return a.first == b.first &&
                                          a.second.rowCount == b.second.rowCount &&
                                          a.second.candidateCount == b.second.candidateCount &&
                                          a.second.candidates == b.second.candidates;
                                 });
    if (same) {
      bands.back()["levels"].push_back(level);
    } else {
      // A band's source line and its grades' lines are taken from its first level only.
      json gradeList = json::array();
      for (const auto& [grade, entry] : grades) {
        gradeList.push_back(json{{"grade", grade},
                                 {"rows", entry.rowCount},
                                 {"count", entry.candidateCount},
                                 {"candidates", entry.candidates},
                                 {"line", gradeLine[{level, grade}]}});
      }
      bands.push_back(json{{"levels", json::array({level})},
                           {"line", levelLine[level]},
                           {"grades", gradeList}});
    }
    previous = &grades;
  }
  // Lints the whole resource folder but keeps only the findings whose file starts with "Drop/".
  std::vector<LintFinding> findings;
  for (const LintFinding& finding : LintResources(context.options.resourceDir)) {
    if (finding.file.rfind("Drop/", 0) == 0) findings.push_back(finding);
  }
  out = json{{"tableFile", ResourceDisplayPath("", kLotteryTableFile)},
             {"drawFile", ResourceDisplayPath("", kLotteryRakFile)},
             {"drawFileRead", rakRead},
             {"bands", bands},
             {"freeDraw", WeightsJson(config.firstDrawWeights)},
             {"ticketDraw", WeightsJson(config.secondDrawWeights)},
             {"refreshCoin", config.refreshCoin},
             {"tickets", config.ticketItemIds},
             {"findings", FindingsJson(findings)}};
  return true;
}

// Copies a finished scenario timeline field by field into JSON; the caller then overwrites "name"
// and adds "source".
json TimelineJson(const ScenarioTimeline& timeline) {
  json events = json::array();
  for (const TimelineEvent& event : timeline.events) {
    events.push_back(json{{"ms", event.ms},
                          {"lane", event.lane},
                          {"kind", event.kind},
                          {"text", event.text},
                          {"line", event.line},
                          {"count", event.count}});
  }
  json expectations = json::array();
  for (const TimelineExpectation& mark : timeline.expectations) {
    expectations.push_back(json{{"ms", mark.ms},
                                {"line", mark.line},
                                {"text", mark.text},
                                {"held", mark.held},
                                {"message", mark.message}});
  }
  return json{{"name", timeline.name},
              {"exitCode", timeline.exitCode},
              {"startMs", timeline.startMs},
              {"endMs", timeline.endMs},
              {"startText", timeline.startText},
              {"lanes", timeline.lanes},
              {"events", events},
              {"expectations", expectations},
              {"errors", timeline.errors},
              {"stopped", timeline.stopped},
              {"stopReason", timeline.stopReason},
              {"steps", timeline.steps}};
}

// The fault counts become an object keyed by fault kind; the coverage keys, spaces included, are
// the exact names a client receives.
json SoakJson(const SoakProgress& progress) {
  json faults = json::object();
  for (const auto& [kind, count] : progress.summary.faults) faults[kind] = count;
  const SoakTally& tally = progress.summary.tally;
  return json{{"running", progress.running},
              {"finished", progress.finished},
              {"seedsDone", progress.seedsDone},
              {"seedsTotal", progress.seedsTotal},
              {"commands", progress.commands},
              {"effects", progress.effects},
              {"revision", progress.revision},
              {"stopped", progress.stopped},
              {"stopReason", progress.stopReason},
              {"summary", progress.summaryText},
              {"violation", progress.summary.violation},
              {"violationText", progress.summary.violationText},
              {"violationScenario", progress.violationScenario},
              {"failedSeed", progress.summary.failedSeed},
              {"coverage",
               json{{"checks", tally.checks},
                    {"online prizes", tally.onlinePrizes},
                    {"lottery prizes", tally.lotteryPrizes},
                    {"letters", tally.letters},
                    {"gift mails", tally.giftMails},
                    {"lottery prizes lost to restarts", tally.lotteryPrizesLostToRestarts},
                    {"restarts", progress.summary.restarts}}},
              {"faults", faults}};
}

// "7" or "1..4" into a seed range; false for anything else.
bool ParseSeeds(const std::string& text, std::uint64_t& first, std::uint64_t& last) {
  // stoull throws on text with no digits and on values out of range; the catch turns both into a
  // plain false.
  try {
    const std::size_t dots = text.find("..");
    std::size_t used = 0;
    // With no "..", substr(0, npos) takes the whole text. The used count must reach the dots, or
    // the end of the text, so trailing junk such as "7x" is refused.
    first = std::stoull(text.substr(0, dots), &used);
    if (used != (dots == std::string::npos ? text.size() : dots)) return false;
    last = first;
    if (dots != std::string::npos) {
      const std::string tail = text.substr(dots + 2);
      last = std::stoull(tail, &used);
      if (used != tail.size()) return false;
    }
  } catch (const std::exception&) {
    return false;
  }
  // Seed 0 is refused and the range holds at most kMaxSoakSeeds seeds: 1..1000 passes, 1..1001
  // does not, and 5..3 fails because last is below first.
  return first >= 1 && last >= first && last - first < kMaxSoakSeeds;
}

void SoakStart(ConsoleContext& context, const httplib::Request& req, httplib::Response& res) {
  json body;
  if (!ParseBody(req, res, body)) return;
  SoakOptions options;
  // A missing or empty "seeds" field runs seed 1 alone.
  if (!ParseSeeds(StringField(body, "seeds").empty() ? "1" : StringField(body, "seeds"),
                  options.firstSeed, options.lastSeed)) {
    Fail(res, 400, "seeds: a number or a range A..B of at most 1000 seeds");
    return;
  }
  // Defaults of 20 players and 0.1 days apply when the fields are absent.
  options.players = body.value("players", 20);
  options.days = body.value("days", 0.1);
  // Writing !(days > 0) also refuses a NaN, which a plain days <= 0 test would let through.
  if (options.players < 1 || options.players > 10000 || !(options.days > 0) || options.days > 365) {
    Fail(res, 400, "players: 1 to 10000; days: above 0, at most 365");
    return;
  }
  const auto faults = body.find("faults");
  if (faults != body.end() && faults->is_array()) {
    for (const json& fault : *faults) {
      const std::string kind = fault.is_string() ? fault.get<std::string>() : std::string();
      // Each entry must name one of SoakFaultKinds; the request fails at the first entry that does
      // not, and nothing is started.
      if (std::find(SoakFaultKinds().begin(), SoakFaultKinds().end(), kind) ==
          SoakFaultKinds().end()) {
        Fail(res, 400, "unknown fault kind: " + kind);
        return;
      }
      options.faults.insert(kind);
    }
  }
  // The soak takes its library, resources and replay folder from the console, never from the
  // request body.
  options.libraryPath = context.options.libraryPath;
  options.resourceDir = context.options.resourceDir;
  options.failureDir = context.soakFailureDir;
  // StartSoak refuses while another run holds the slot; on success the answer is 202 with the
  // progress as it stands right after starting.
  if (!context.runs.StartSoak(options, context.options.soakLimits)) {
    Fail(res, 409, "another run is going on: wait for it or cancel it");
    return;
  }
  Answer(res, SoakJson(context.runs.Soak()), 202);
}

void ScenarioRun(ConsoleContext& context, const httplib::Request& req, httplib::Response& res) {
  json body;
  if (!ParseBody(req, res, body)) return;
  std::string name = StringField(body, "name");
  std::string text = StringField(body, "text");
  ScenarioOptions options{context.options.libraryPath, context.options.resourceDir};
  std::string scenarioPath = name;
  // Without text, the name must match one of the listed scenario file names exactly, and the file
  // is read from the scenario folder. With text, the text runs as given, and a name, if any, is
  // used only as its path.
  if (text.empty()) {
    const std::vector<std::string> names = ScenarioNames(context.options.scenarioDir);
    if (std::find(names.begin(), names.end(), name) == names.end()) {
      Fail(res, 404, "no such scenario: " + name);
      return;
    }
    scenarioPath = context.options.scenarioDir + "/" + name;
    std::ifstream in(scenarioPath, std::ios::binary);
    std::ostringstream read;
    read << in.rdbuf();
    text = read.str();
  } else if (name.empty()) {
    name = "console.scenario";
    scenarioPath = name;
  }
  ScenarioTimeline timeline;
  // Runs synchronously: the answer is sent only after the whole timeline is built, or with 409 at
  // once if the slot is busy.
  if (!context.runs.RunScenario(text, scenarioPath, options, context.options.scenarioLimits,
                                timeline)) {
    Fail(res, 409, "another run is going on: wait for it or cancel it");
    return;
  }
  json answer = TimelineJson(timeline);
  answer["name"] = name;
  answer["source"] = text;
  Answer(res, answer);
}

}  // namespace

// Each handler captures context by reference and reads it on every request, which is why context
// must outlive the server.
void RegisterConsoleApi(httplib::Server& server, ConsoleContext& context) {
  server.Get("/api/info", [&context](const httplib::Request&, httplib::Response& res) {
    Answer(res, json{{"resources", context.options.resourceDir},
                     {"plan", context.options.planFile},
                     {"readOnly", context.options.readOnly},
                     {"lintedFiles", LintedFiles()},
                     {"scenarios", ScenarioNames(context.options.scenarioDir)},
                     {"faultKinds", SoakFaultKinds()},
                     {"planView", false}});
  });
  server.Get("/api/stamp", [&context](const httplib::Request&, httplib::Response& res) {
    Answer(res, json{{"stamp", context.files.Stamp()}});
  });
  server.Get("/api/lint", [&context](const httplib::Request&, httplib::Response& res) {
    Answer(res, LintJson(context));
  });
  server.Get("/api/file", [&context](const httplib::Request& req, httplib::Response& res) {
    ConsoleFile file;
    std::string error;
    // Any failure from Read, whether a bad path, a missing file or an unreadable one, is answered
    // as 403 with Read's message.
    if (!context.files.Read(req.get_param_value("path"), file, error)) {
      Fail(res, 403, error);
      return;
    }
    Answer(res, json{{"path", file.path}, {"text", file.text}, {"version", file.version}});
  });
  server.Post("/api/file/check", [&context](const httplib::Request& req, httplib::Response& res) {
    json body;
    if (!ParseBody(req, res, body)) return;
    std::vector<LintFinding> findings;
    std::vector<DiffLine> diff;
    std::string error;
    // Checks without writing: a valid path answers findings and a diff against the file on disk.
    if (!context.files.Check(StringField(body, "path"), StringField(body, "text"), findings,
                             diff, error)) {
      Fail(res, 403, error);
      return;
    }
    Answer(res, json{{"findings", FindingsJson(findings)}, {"diff", DiffJson(diff)}});
  });
  server.Post("/api/file/save", [&context](const httplib::Request& req, httplib::Response& res) {
    json body;
    if (!ParseBody(req, res, body)) return;
    const SaveResult result = context.files.Save(
        StringField(body, "path"), StringField(body, "text"), StringField(body, "version"));
    // Maps each save outcome to an HTTP status and a short outcome word; the rejected outcomes
    // still carry the findings and the diff.
    static const std::map<SaveOutcome, std::pair<int, const char*>> kStatus = {
        {SaveOutcome::kSaved, {200, "saved"}},
        {SaveOutcome::kChanged, {409, "changed on disk"}},
        {SaveOutcome::kHasErrors, {422, "has errors"}},
        {SaveOutcome::kNotAllowed, {403, "not allowed"}},
        {SaveOutcome::kWriteFailed, {500, "write failed"}},
    };
    const auto& [status, outcome] = kStatus.at(result.outcome);
    Answer(res,
           json{{"outcome", outcome},
                {"message", result.message},
                {"findings", FindingsJson(result.findings)},
                {"diff", DiffJson(result.diff)},
                {"version", result.version}},
           status);
  });
  // Needs no console state, so this handler captures nothing.
  server.Post("/api/explain", [](const httplib::Request& req, httplib::Response& res) {
    json body;
    if (!ParseBody(req, res, body)) return;
    static const std::map<std::string, ExplainedText> kKinds = {
        {"param", ExplainedText::kParam},
        {"letter", ExplainedText::kLetter},
        {"dates", ExplainedText::kDates}};
    const auto kind = kKinds.find(StringField(body, "kind"));
    if (kind == kKinds.end()) {
      Fail(res, 400, "kind: param, letter or dates");
      return;
    }
    std::vector<std::string> lines;
    std::string error;
    if (!ExplainText(kind->second, StringField(body, "type"), StringField(body, "text"), lines,
                     error)) {
      Fail(res, 400, error);
      return;
    }
    Answer(res, json{{"lines", lines}});
  });
  server.Get("/api/lottery", [&context](const httplib::Request&, httplib::Response& res) {
    json answer;
    std::string error;
    if (!LotteryJson(context, answer, error)) {
      Fail(res, 404, error);
      return;
    }
    Answer(res, answer);
  });
  server.Post("/api/scenario/run", [&context](const httplib::Request& req, httplib::Response& res) {
    ScenarioRun(context, req, res);
  });
  server.Post("/api/soak/start", [&context](const httplib::Request& req, httplib::Response& res) {
    SoakStart(context, req, res);
  });
  server.Get("/api/soak", [&context](const httplib::Request&, httplib::Response& res) {
    Answer(res, SoakJson(context.runs.Soak()));
  });
  server.Get("/api/soak/events", [&context](const httplib::Request&, httplib::Response& res) {
    // Asks a buffering proxy in front of the console not to hold back the chunks, so events reach
    // the page as they happen.
    res.set_header("X-Accel-Buffering", "no");
    res.set_chunked_content_provider(
        "text/event-stream", [&context, seen = -1](std::size_t, httplib::DataSink& sink) mutable {
          const SoakProgress progress = context.runs.WaitForSoak(seen, kEventWaitMs);
          std::string event;
          // An unchanged revision sends a server-sent events comment line, which clients ignore,
          // so the connection stays alive without a new event.
          if (progress.revision == seen) {
            event = ": waiting\n\n";
          } else {
            seen = progress.revision;
            event = "data: " + json(SoakJson(progress)).dump(-1, ' ', false,
                                                             json::error_handler_t::replace) +
                    "\n\n";
          }
          // A failed write means the client went away; returning false ends the stream.
          if (!sink.write(event.data(), event.size())) return false;
          // The stream closes only once the finished progress has been sent and no run is going
          // on.
          if (progress.finished && progress.revision == seen && !progress.running) {
            sink.done();
          }
          return true;
        });
  });
  server.Post("/api/run/cancel", [&context](const httplib::Request&, httplib::Response& res) {
    context.runs.Cancel();
    // Reports the slot's Busy state as read right after Cancel returns.
    Answer(res, json{{"cancelled", context.runs.Busy()}});
  });
}
