/*
 * Plays a scenario line by line against a reference host and turns its output into a timeline of
 * lanes and kinds, and runs a soak seed by seed on a thread of its own. LineTokens feeds both
 * ClassifyOutputLine and the command marks, and TimelineBuilder folds repeated output on a lane
 * and puts the server lane last. RunSlot lets one run hold the console at a time through busy_,
 * and shares soak progress under mutex_. Each change to that progress raises its revision and
 * wakes WaitForSoak through changed_.
 */
#include "Tools/console/ConsoleRuns.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <system_error>

#include "Host/ReferenceHost.h"

namespace {

// The lane of effects that concern no player.
constexpr const char* kServerLane = "server";

// Client message numbers a timeline names (the online prize ladder's
// announcements, the lottery's draw and take answers and requests).
constexpr const char* kLadderMessages[] = {"80010", "80011", "80012"};
constexpr const char* kDrawAnswer = "101023";
constexpr const char* kTakeAnswer = "101025";
constexpr const char* kDrawRequest = "150320";
constexpr const char* kTakeRequest = "150321";

// Scenario commands whose first argument is the object they act on.
const std::set<std::string>& ObjectCommands() {
  // The lane of a command line is its second token when its first token is one of these; any other
  // command goes to the server lane.
  static const std::set<std::string> commands = {
      "player", "npc",  "login", "logout", "set",   "event",     "command", "client",
      "select", "give", "remove", "bag",   "money", "gathering", "gift",    "show",
      "refuse-placement"};
  return commands;
}

// The tokens of an output or scenario line: blanks separate, "..." and
// L"..." are one token each (without the quotes; \" and \\ unescaped).
std::vector<std::string> LineTokens(const std::string& line) {
  // Example: custom Alice 80010 L"say \"hi\"" gives the tokens custom, Alice, 80010 and say "hi".
  // A quote left open runs to the end of the line.
  std::vector<std::string> tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    std::string token;
    std::size_t quote = std::string::npos;
    if (line[i] == '"') quote = i;
    // In L"..." the quote starts one character later, so the L is dropped along with the quotes.
    if (line[i] == 'L' && i + 1 < line.size() && line[i + 1] == '"') quote = i + 1;
    if (quote != std::string::npos) {
      i = quote + 1;
      while (i < line.size() && line[i] != '"') {
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        token.push_back(line[i]);
        ++i;
      }
      // When the line ended before a closing quote, i passes the end by one, and the outer loop
      // stops.
      ++i;  // the closing quote
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') token.push_back(line[i++]);
    }
    tokens.push_back(std::move(token));
  }
  return tokens;
}

bool StartsWithWord(const std::string& line, const char* word) {
  const std::string prefix = std::string(word) + " ";
  // The trailing blank keeps expect from matching expect-not; the second test takes the bare word
  // with no arguments.
  return line.rfind(prefix, 0) == 0 || line == word;
}

std::string LocalText(const LocalTime& local) {
  // 48 bytes hold the 19 characters of the format even with wide fields, so snprintf does not cut
  // the text short.
  std::array<char, 48> text{};
  std::snprintf(text.data(), text.size(), "%04d-%02d-%02d %02d:%02d:%02d", local.year,
                local.month, local.day, local.hour, local.minute, local.second);
  return text.data();
}

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r");
  // Only blanks, tabs and carriage returns are trimmed, so a line with Windows line ends compares
  // equal to its plain form.
  return text.substr(first, last - first + 1);
}

// Collects a timeline while a scenario plays.
class TimelineBuilder {
 public:
  explicit TimelineBuilder(ScenarioTimeline& timeline) : timeline_(timeline) {}

  // Only the last event on the same lane is compared. Two identical outputs with a command mark
  // between them stay separate, because commands also update lastOnLane_. Example: three identical
  // bag lines for Bob in a row give one mark with count 3.
  void Add(TimelineEvent event, bool foldRepeats) {
    NoteLane(event.lane);
    const auto last = lastOnLane_.find(event.lane);
    if (foldRepeats && last != lastOnLane_.end()) {
      TimelineEvent& previous = timeline_.events[last->second];
      if (previous.kind == event.kind && previous.text == event.text) {
        ++previous.count;
        return;
      }
    }
    // Indices into events are kept rather than pointers, so growing the vector does not spoil
    // them.
    lastOnLane_[event.lane] = timeline_.events.size();
    timeline_.events.push_back(std::move(event));
  }

  // Must run once, after the last Add. It keeps the other lanes in the order they first appeared
  // and moves the server lane to the end if it was seen.
  void Finish() {
    bool hasServer = false;
    std::vector<std::string> lanes;
    for (const std::string& lane : timeline_.lanes) {
      if (lane == kServerLane) {
        hasServer = true;
      } else {
        lanes.push_back(lane);
      }
    }
    if (hasServer) lanes.emplace_back(kServerLane);
    timeline_.lanes = std::move(lanes);
  }

 private:
  void NoteLane(const std::string& lane) {
    if (seenLanes_.insert(lane).second) timeline_.lanes.push_back(lane);
  }

  ScenarioTimeline& timeline_;
  std::set<std::string> seenLanes_;
  // Maps each lane to the index in timeline_.events of its latest mark.
  std::map<std::string, std::size_t> lastOnLane_;
};

}  // namespace

void ClassifyOutputLine(const std::string& line, std::string& lane, std::string& kind) {
  const std::vector<std::string> tokens = LineTokens(line);
  // Any line not matched below, and any empty line, stays on the server lane with kind server.
  lane = kServerLane;
  kind = "server";
  if (tokens.empty()) return;
  const std::string& word = tokens[0];
  const std::string subject = tokens.size() > 1 ? tokens[1] : std::string();
  if (word == "custom") {
    lane = subject;
    kind = "message";
    const std::string number = tokens.size() > 2 ? tokens[2] : std::string();
    for (const char* ladder : kLadderMessages) {
      // Example: custom Alice 80011 gives lane Alice and kind ladder. custom Alice 101023 gives
      // kind draw.
      if (number == ladder) kind = "ladder";
    }
    if (number == kDrawAnswer) kind = "draw";
    if (number == kTakeAnswer) kind = "take";
  } else if (word == "letter") {
    // For letter the lane is the third token, not the second.
    lane = tokens.size() > 2 ? tokens[2] : kServerLane;
    kind = "letter";
  } else if (word == "bag+" || word == "bag-") {
    lane = subject;
    kind = "bag";
  } else if (word == "capital-") {
    lane = subject;
    kind = "money";
  } else if (word == "sysinfo" || word == "msgbox" || word == "menu") {
    lane = subject;
    kind = "message";
  } else if (word == "itemlog" || word == "playerlog") {
    lane = subject;
    kind = "log";
  } else if (word == "querygift" || word == "getgift") {
    lane = subject;
    kind = "gift";
  } else if (word == "heartbeat+" || word == "heartbeat-") {
    lane = subject;
    kind = "heartbeat";
  } else if (word == "value" || word == "row") {
    lane = subject;
    kind = "value";
  }
  // An empty subject or the subject scene goes to the server lane, so that no lane is named scene
  // or left blank.
  if (lane.empty() || lane == "scene") lane = kServerLane;
}

void PlayScenario(const std::string& text, const std::string& name,
                  const ScenarioOptions& options, const RunLimits& limits,
                  const std::atomic<bool>& cancel, ScenarioTimeline& timeline) {
  // The timeline is reset first, so a reused timeline keeps nothing from an earlier run, even when
  // the session throws.
  timeline = ScenarioTimeline();
  timeline.name = name;
  TimelineBuilder builder(timeline);
  const auto started = std::chrono::steady_clock::now();
  ScenarioOptions quiet = options;
  // The timeline gets its output through the log observer, so the session is asked not to keep its
  // own copy.
  quiet.keepOutput = false;
  try {
    ScenarioSession session(name, quiet);
    ReferenceHost& host = session.Host();
    int lineNumber = 0;
    timeline.startMs = host.Kernel().Clock().NowMs();
    timeline.startText = LocalText(host.Kernel().Clock().Local());
    // The observer reads lineNumber by reference. Output is therefore tagged with the scenario
    // line that is running when it appears.
    host.Log().SetObserver([&](const std::string& output) {
      TimelineEvent event;
      event.ms = host.Kernel().Clock().NowMs();
      event.line = lineNumber;
      event.text = output;
      ClassifyOutputLine(output, event.lane, event.kind);
      builder.Add(std::move(event), true);
    });
    // A text that starts with these three bytes has them dropped before it is split into lines.
    std::istringstream lines(text.rfind("\xEF\xBB\xBF", 0) == 0 ? text.substr(3) : text);
    std::string raw;
    bool clockSet = false;
    while (std::getline(lines, raw)) {
      // Limits are checked before each line, so a stop always falls between lines. The reason
      // names lineNumber + 1, the line that did not run.
      if (cancel) {
        timeline.stopped = true;
        timeline.stopReason = "cancelled at line " + std::to_string(lineNumber + 1);
        break;
      }
      const double elapsed =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      if (elapsed > limits.seconds || timeline.steps >= limits.steps) {
        timeline.stopped = true;
        timeline.stopReason = elapsed > limits.seconds ? "over the time limit" : "over the step limit";
        break;
      }
      ++lineNumber;
      // steps counts every line read, including blank lines, comments and expect lines, so
      // limits.steps caps lines and not only commands.
      ++timeline.steps;
      const std::string line = Trimmed(raw);
      const std::size_t errorsBefore = session.Errors().size();
      const std::int64_t before = host.Kernel().Clock().NowMs();
      const bool isExpect = StartsWithWord(line, "expect") || StartsWithWord(line, "expect-not") ||
                            StartsWithWord(line, "expect-after");
      // Expect lines are recorded as expectations after they run, not as command marks.
      if (!line.empty() && line[0] != '#' && !isExpect) {
        const std::vector<std::string> tokens = LineTokens(line);
        TimelineEvent command;
        command.ms = before;
        command.line = lineNumber;
        command.text = line;
        command.kind = "command";
        command.lane = kServerLane;
        if (tokens.size() > 1 && ObjectCommands().count(tokens[0]) != 0) command.lane = tokens[1];
        if (tokens.size() > 2 && tokens[0] == "client") {
          if (tokens[2] == kDrawRequest) command.kind = "draw";
          if (tokens[2] == kTakeRequest) command.kind = "take";
        }
        // Clock and advance lines move the virtual clock and get no mark. Their effect shows in
        // the ms of the events that follow.
        if (tokens[0] != "advance" && tokens[0] != "clock") builder.Add(std::move(command), false);
      }
      // raw is passed rather than the trimmed line, so the session sees the line exactly as
      // written.
      const bool going = session.RunLine(raw);
      if (StartsWithWord(line, "clock") && !clockSet) {
        // The timeline starts where the scenario sets its clock.
        timeline.startMs = host.Kernel().Clock().NowMs();
        timeline.startText = LocalText(host.Kernel().Clock().Local());
        clockSet = true;
      }
      if (isExpect) {
        TimelineExpectation mark;
        mark.ms = host.Kernel().Clock().NowMs();
        mark.line = lineNumber;
        mark.text = line;
        // Any error text added while this line ran belongs to this expectation. The expectation
        // holds only if none was added.
        mark.message = session.Errors().substr(errorsBefore);
        mark.held = mark.message.empty();
        timeline.expectations.push_back(std::move(mark));
      }
      if (!going) break;
    }
    timeline.endMs = host.Kernel().Clock().NowMs();
    // The observer is cleared before Finish, so output from Finish is not recorded and the
    // lambda's references to builder and lineNumber are not used after this point.
    host.Log().SetObserver(nullptr);
    const ScenarioResult result = session.Finish();
    timeline.exitCode = result.exitCode;
    timeline.errors = result.errors;
  } catch (const std::exception& error) {
    timeline.exitCode = 2;
    timeline.errors += name + ": the host failed: " + error.what() + "\n";
  }
  // A run cut short never reports success, even when every line that ran passed.
  if (timeline.stopped && timeline.exitCode == 0) timeline.exitCode = 2;
  builder.Finish();
}

RunSlot::~RunSlot() {
  // cancel_ is set before the join, so a running soak stops at its next seed and the join does not
  // wait for the whole range.
  cancel_ = true;
  if (soakThread_.joinable()) soakThread_.join();
}

bool RunSlot::Acquire() {
  bool expected = false;
  // Only one caller can turn busy_ from false to true. cancel_ is reset only after that, so a
  // Cancel sent while the slot was free does not stop the next run.
  if (!busy_.compare_exchange_strong(expected, true)) return false;
  cancel_ = false;
  return true;
}

bool RunSlot::RunScenario(const std::string& text, const std::string& name,
                          const ScenarioOptions& options, const RunLimits& limits,
                          ScenarioTimeline& timeline) {
  if (!Acquire()) return false;
  // This runs in the calling thread. busy_ is released only when the scenario has ended.
  PlayScenario(text, name, options, limits, cancel_, timeline);
  busy_ = false;
  return true;
}

bool RunSlot::StartSoak(const SoakOptions& options, const RunLimits& limits) {
  if (!Acquire()) return false;
  // The previous soak thread clears busy_ as its last step but may still be returning. Joining
  // here lets soakThread_ be assigned again.
  if (soakThread_.joinable()) soakThread_.join();
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    const int revision = soak_.revision;
    soak_ = SoakProgress();
    // The revision carries on from the last soak and does not restart at 0, so a page waiting on
    // an old revision sees the change.
    soak_.revision = revision + 1;
    soak_.running = true;
    // Example: seeds 5 to 9 give seedsTotal 5.
    soak_.seedsTotal = static_cast<int>(options.lastSeed - options.firstSeed + 1);
    soak_.currentSeed = options.firstSeed;
  }
  changed_.notify_all();
  soakThread_ = std::thread(&RunSlot::SoakThread, this, options, limits);
  return true;
}

void RunSlot::SoakThread(const SoakOptions& options, const RunLimits& limits) {
  const auto started = std::chrono::steady_clock::now();
  SoakSummary total;
  std::string stopReason;
  std::ostringstream progress;
  // Each seed runs as a separate one-seed soak, so cancel_ and the time limit can be checked
  // between seeds.
  for (std::uint64_t seed = options.firstSeed; seed <= options.lastSeed; ++seed) {
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (cancel_) stopReason = "cancelled before seed " + std::to_string(seed);
    if (elapsed > limits.seconds) stopReason = "over the time limit before seed " + std::to_string(seed);
    if (!stopReason.empty()) break;
    SoakOptions one = options;
    one.firstSeed = one.lastSeed = seed;
    one.progress = false;
    SoakSummary summary;
    try {
      summary = RunSoak(one, progress);
    } catch (const std::exception& error) {
      summary.exitCode = 2;
      summary.violationText = error.what();
    }
    total.seedsRun += summary.seedsRun;
    // Most counts are summed across seeds, but players and exitCode keep the value from the last
    // seed run.
    total.players = summary.players;
    total.simulatedSeconds += summary.simulatedSeconds;
    total.wallSeconds += summary.wallSeconds;
    total.commands += summary.commands;
    total.effects += summary.effects;
    for (const auto& [kind, count] : summary.faults) total.faults[kind] += count;
    total.restarts += summary.restarts;
    total.tally += summary.tally;
    total.exitCode = summary.exitCode;
    std::string violationScenario;
    if (summary.exitCode != 0) {
      total.violation = summary.violation;
      // With no violation text, the text gathered in progress from all seeds so far stands in for
      // it.
      total.violationText = summary.violationText.empty() ? progress.str() : summary.violationText;
      total.scenarioPath = summary.scenarioPath;
      total.replayCheck = summary.replayCheck;
      total.failedSeed = summary.failedSeed;
      // The replay scenario file is read while the thread still has its path, so the page can show
      // its text.
      std::ifstream in(summary.scenarioPath);
      std::ostringstream text;
      text << in.rdbuf();
      violationScenario = text.str();
    }
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      soak_.seedsDone = static_cast<int>(seed - options.firstSeed + 1);
      soak_.currentSeed = seed + 1;
      soak_.commands = total.commands;
      soak_.effects = total.effects;
      soak_.violationScenario = violationScenario;
      ++soak_.revision;
    }
    changed_.notify_all();
    // The first failing seed ends the soak, and the seeds after it are not run.
    if (summary.exitCode != 0) break;
  }
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    SoakOptions shown = options;
    // The summary covers the seeds actually run. Example: with firstSeed 100 and 3 seeds run, it
    // shows 100 to 102. With none run, max keeps it at 100.
    shown.lastSeed = options.firstSeed + static_cast<std::uint64_t>(std::max(total.seedsRun, 1)) - 1;
    soak_.summary = total;
    soak_.summaryText = FormatSoakSummary(shown, total);
    soak_.running = false;
    soak_.finished = true;
    soak_.stopped = !stopReason.empty();
    soak_.stopReason = stopReason;
    ++soak_.revision;
  }
  changed_.notify_all();
  // busy_ is released last, after the final progress is published, so a new run cannot start
  // before finished is set.
  busy_ = false;
}

SoakProgress RunSlot::Soak() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return soak_;
}

SoakProgress RunSlot::WaitForSoak(int seen, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                    [&] { return soak_.revision != seen; });
  return soak_;
}
