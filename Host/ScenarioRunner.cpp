/*
 * Reads a scenario script line by line and drives a ReferenceHost with it, checking expectations
 * against what each command printed. ScenarioRun owns the host and a time-zone guard. Step trims a
 * line, handles expect lines itself and dispatches other words through a command table with
 * argument bounds, then delivers owed gift answers and turns a recorded kernel fault into an
 * error. An error sets exit code 2 and ends the run, while a failed expectation sets 1 and lets it
 * go on. A followed festival plan makes clock and advance push activity operations at their
 * moments.
 */
#include "Host/ScenarioRunner.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

#include "ActivityModule/ModuleNames.h"
#include "Host/FestivalPlan.h"
#include "Host/FileKinds.h"
#include "Host/ReferenceHost.h"
#include "Host/ScenarioScript.h"
#include "Interface/IModule.h"
#include "Utility/CodePage.h"
#include "Utility/VarList.h"

namespace {

constexpr const char* kSelectEvent = "OnSelect";
// The capital type that the money command sets.
constexpr int kMoneyCapitalType = 0;

// The directory part of a slash path: "a/b.scn" gives "a", "/b.scn" gives "/", and "b.scn" gives
// ".".
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Strips spaces, tabs and carriage returns at both ends, so CRLF files and indented lines read
// alike; a line of only blanks gives the empty string.
std::string Trim(const std::string& text) {
  const std::size_t begin = text.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return std::string();
  const std::size_t end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

// Restores the process's time zone when a run ends.
class TimeZoneGuard {
 public:
  TimeZoneGuard() {
    // Remembers whether TZ was set at all, so the destructor can unset it rather than set it to an
    // empty value.
    const char* value = std::getenv("TZ");
    if (value != nullptr) saved_ = value;
  }
  ~TimeZoneGuard() {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    // tzset makes the C library read TZ again after the change.
    tzset();
  }
  TimeZoneGuard(const TimeZoneGuard&) = delete;
  TimeZoneGuard& operator=(const TimeZoneGuard&) = delete;

 private:
  std::optional<std::string> saved_;
};

// The dispatcher's operations for one activity type, shaped like a rule
// module's, so that `activity` and `call` share one way of calling.
class DispatcherForType final : public IActivityRuleSystem {
 public:
  // Holds a reference to the dispatcher, so it must not outlive that module; each call forwards
  // with type_ as the extra argument.
  DispatcherForType(IActivitySystem& dispatcher, int type) : dispatcher_(dispatcher), type_(type) {}
  int SetActivityState(IKernel* kernel, int state, const std::string& activityId) override {
    return dispatcher_.SetActivityState(kernel, type_, state, activityId);
  }
  int SetActivityExtra(IKernel* kernel, const std::string& value,
                       const std::string& activityId) override {
    return dispatcher_.SetActivityExtra(kernel, type_, value, activityId);
  }
  int SetActivityParam(IKernel* kernel, const std::string& value,
                       const std::string& activityId) override {
    return dispatcher_.SetActivityParam(kernel, type_, value, activityId);
  }
  int SetActivityLetter(IKernel* kernel, const std::string& value,
                        const std::string& activityId) override {
    return dispatcher_.SetActivityLetter(kernel, type_, value, activityId);
  }
  int SetActivityDates(IKernel* kernel, const std::string& value,
                       const std::string& activityId) override {
    return dispatcher_.SetActivityDates(kernel, type_, value, activityId);
  }

 private:
  IActivitySystem& dispatcher_;
  int type_;
};

// Runs the activity operation OP (state, extra, param, letter, dates) with
// the value written as valueToken (an int for state, else a quoted text).
void CallOperation(IKernel& kernel, IActivityRuleSystem& module, const std::string& operation,
                   const std::string& valueToken, const std::string& id) {
  using Setter = int (IActivityRuleSystem::*)(IKernel*, const std::string&, const std::string&);
  // extra, param, letter and dates share one signature taking a text, so one table of member
  // pointers serves them; state takes an int and is handled on its own.
  static const std::map<std::string, Setter> kSetters = {
      {"extra", &IActivityRuleSystem::SetActivityExtra},
      {"param", &IActivityRuleSystem::SetActivityParam},
      {"letter", &IActivityRuleSystem::SetActivityLetter},
      {"dates", &IActivityRuleSystem::SetActivityDates}};
  if (operation == "state") {
    // state skips the quoted-text check: its token is parsed as an int.
    module.SetActivityState(&kernel, ParseInt(valueToken, "state"), id);
    return;
  }
  auto setter = kSetters.find(operation);
  if (setter == kSetters.end()) {
    throw ScenarioError("unknown operation " + operation +
                        " (state, extra, param, letter or dates)");
  }
  // Every text operation needs a quoted token; a bare word is refused before the module is called.
  if (!IsQuotedText(valueToken, false)) {
    throw ScenarioError("the value of " + operation + " is a quoted text, not " + valueToken);
  }
  (module.*setter->second)(&kernel, ParseValue(valueToken).text, id);
}

// One run of one scenario.
class ScenarioRun {
 public:
  ScenarioRun(const std::string& scenarioName, const ScenarioOptions& options)
      : scenarioName_(scenarioName), options_(options), resourceDir_(options.resourceDir) {
    host_.Kernel().Clock().Activate();
    // keepOutput is passed to the log before any line runs.
    host_.Log().SetKeepOutput(options.keepOutput);
  }

  ScenarioResult Run(const std::string& text);
  // Runs one more line as Run does; false once the scenario cannot go on
  // (the error is in Errors()).
  bool Step(const std::string& line);
  // Stops the host; the result of everything run so far.
  ScenarioResult Finish();
  ReferenceHost& Host() { return host_; }
  const std::string& Errors() const { return errors_; }
  int ExitCode() const { return exitCode_; }

 private:
  using Tokens = std::vector<std::string>;
  using Handler = void (ScenarioRun::*)(const Tokens&);
  // One table entry: the handler, inclusive bounds on the number of tokens after the command word,
  // and the usage shown when those bounds are broken.
  struct Command {
    Handler handler;
    std::size_t minArgs;
    std::size_t maxArgs;  // counting the tokens after the command word
    const char* usage;
  };

  static const std::map<std::string, Command>& Commands();

  void RunLine(const std::string& line);
  // expect, expect-not or expect-after (kind) of pattern against the lines
  // of the last command; line is the scenario line for the message.
  void Expect(const std::string& kind, const std::string& pattern, const std::string& line);
  void Error(int line, const std::string& message);

  void RequireStarted(const char* command) const;
  void RequireNotStarted(const char* command) const;
  ObjectId Object(const std::string& name);
  ObjectId Player(const std::string& name);
  ObjectId ToolBox(const std::string& playerName);
  // Sets NAME=VALUE properties (the tokens from first on) of object.
  void SetProperties(const ObjectId& object, const Tokens& tokens, std::size_t first);
  void SetProperty(const ObjectId& object, const std::string& objectName,
                   const std::string& property, const std::string& valueToken);
  void Values(const Tokens& tokens, std::size_t first, CVarList& list);
  IActivityRuleSystem* RuleModule(const std::string& name);

  void Trace(const Tokens& args);
  void TimeZone(const Tokens& args);
  void Resources(const Tokens& args);
  void Start(const Tokens& args);
  void Clock(const Tokens& args);
  void Advance(const Tokens& args);
  void PlayerCommand(const Tokens& args);
  void Npc(const Tokens& args);
  void Login(const Tokens& args);
  void Logout(const Tokens& args);
  void RefusePlacement(const Tokens& args);
  void FailCreateItem(const Tokens& args);
  void Set(const Tokens& args);
  void Event(const Tokens& args);
  void NumberedEvent(const Tokens& args);
  void Client(const Tokens& args);
  void Select(const Tokens& args);
  void Give(const Tokens& args);
  void Remove(const Tokens& args);
  void Bag(const Tokens& args);
  void Money(const Tokens& args);
  void Gathering(const Tokens& args);
  void Gift(const Tokens& args);
  void MenuAnswer(const Tokens& args);
  void Activity(const Tokens& args);
  void Call(const Tokens& args);
  void Rate(const Tokens& args);
  void Show(const Tokens& args);
  void Restart(const Tokens& args);
  void Plan(const Tokens& args);

  // Makes the pushes of the plan followed, each printed before its effects.
  void ApplyPlanPushes(const std::vector<PlanPush>& pushes);
  // Moves the clock by deltaMs as advance does, with the plan's pushes at
  // their moments (after the heartbeats due at the same moment).
  void AdvanceFollowingPlan(std::int64_t deltaMs);

  std::string scenarioName_;
  ScenarioOptions options_;
  // Declared before host_, so it is destroyed after it: the host, and with it the library, are
  // gone before TZ is restored.
  TimeZoneGuard timeZoneGuard_;
  ReferenceHost host_;
  std::string resourceDir_;
  // Counts every line that Step receives, including blank and comment lines, so messages name the
  // line as it stands in the file.
  int lineNumber_ = 0;
  // The line of the last command that its latest held expect or
  // expect-after matched; none right after the command.
  std::optional<std::size_t> lastMatch_;
  // 0 when every expectation held, 1 when one failed, 2 when the run stopped on an error; Error
  // always sets 2, and Expect only raises 0 to 1.
  int exitCode_ = 0;
  int expectationsHeld_ = 0;
  std::string errors_;
  // The festival plan the activity control follows, once `plan` ran; its
  // moments up to planDoneUntil_ (seconds) have been pushed.
  std::optional<FestivalPlan> plan_;
  PlanSchedule planSchedule_;
  std::int64_t planDoneUntil_ = 0;
};

const std::map<std::string, ScenarioRun::Command>& ScenarioRun::Commands() {
  // Built once on first use. A word that is neither listed here nor an expect word is an unknown
  // command; the caps of 64 and 256 only bound the free lists.
  static const std::map<std::string, Command> kCommands = {
      {"trace", {&ScenarioRun::Trace, 1, 1, "trace on|off"}},
      {"timezone", {&ScenarioRun::TimeZone, 1, 1, "timezone NAME"}},
      {"resources", {&ScenarioRun::Resources, 1, 1, "resources DIR"}},
      {"start", {&ScenarioRun::Start, 0, 64, "start [without NAME...] [with AreaBossSystem]"}},
      {"clock", {&ScenarioRun::Clock, 2, 2, "clock YYYY-MM-DD H:M:S"}},
      {"advance", {&ScenarioRun::Advance, 1, 1, "advance DURATION"}},
      {"player", {&ScenarioRun::PlayerCommand, 1, 256, "player NAME [PROP=VALUE...]"}},
      {"npc", {&ScenarioRun::Npc, 1, 256, "npc NAME [PROP=VALUE...]"}},
      {"login", {&ScenarioRun::Login, 1, 1, "login NAME"}},
      {"logout", {&ScenarioRun::Logout, 1, 1, "logout NAME"}},
      {"refuse-placement",
       {&ScenarioRun::RefusePlacement, 1, 2, "refuse-placement PLAYER [COUNT]"}},
      {"fail-create-item", {&ScenarioRun::FailCreateItem, 0, 1, "fail-create-item [COUNT]"}},
      {"set", {&ScenarioRun::Set, 3, 3, "set OBJECT PROP VALUE"}},
      {"event", {&ScenarioRun::Event, 2, 256, "event OBJECT EVENT [VALUE...]"}},
      {"command", {&ScenarioRun::NumberedEvent, 2, 256, "command OBJECT NUMBER [VALUE...]"}},
      {"client", {&ScenarioRun::Client, 2, 256, "client PLAYER NUMBER [VALUE...]"}},
      {"select", {&ScenarioRun::Select, 3, 3, "select PLAYER NPC MENUID"}},
      {"give", {&ScenarioRun::Give, 2, 3, "give PLAYER ITEM [COUNT]"}},
      {"remove", {&ScenarioRun::Remove, 2, 3, "remove PLAYER ITEM [COUNT]"}},
      {"bag", {&ScenarioRun::Bag, 2, 2, "bag PLAYER CAPACITY"}},
      {"money", {&ScenarioRun::Money, 2, 2, "money PLAYER AMOUNT"}},
      {"gathering", {&ScenarioRun::Gathering, 2, 2, "gathering PLAYER on|off"}},
      {"gift", {&ScenarioRun::Gift, 3, 4, "gift PLAYER CARD COUNT [RESULT]"}},
      {"menu-answer", {&ScenarioRun::MenuAnswer, 1, 1, "menu-answer N"}},
      {"activity", {&ScenarioRun::Activity, 4, 4, "activity OP TYPE VALUE ID"}},
      {"call", {&ScenarioRun::Call, 4, 4, "call MODULE OP VALUE ID"}},
      {"rate", {&ScenarioRun::Rate, 2, 2, "rate MODULE ID"}},
      {"show", {&ScenarioRun::Show, 2, 2, "show OBJECT NAME"}},
      {"restart", {&ScenarioRun::Restart, 0, 1, "restart [keep-data]"}},
      {"plan", {&ScenarioRun::Plan, 1, 1, "plan FILE"}},
  };
  return kCommands;
}

void ScenarioRun::Error(int line, const std::string& message) {
  // Each message is prefixed with scenario:line:, and setting 2 makes Run and Step refuse every
  // further line.
  errors_ += scenarioName_ + ":" + std::to_string(line) + ": " + message + "\n";
  exitCode_ = 2;
}

ScenarioResult ScenarioRun::Run(const std::string& text) {
  // Editors may start a UTF-8 file with a byte-order mark.
  constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
  // rfind at position 0 only tests for a prefix, and the three mark bytes are cut off before the
  // lines are read.
  std::istringstream lines(text.rfind(kByteOrderMark, 0) == 0 ? text.substr(3) : text);
  std::string line;
  while (exitCode_ != 2 && std::getline(lines, line)) Step(line);
  return Finish();
}

bool ScenarioRun::Step(const std::string& line) {
  // Once the run has stopped, later lines are neither counted nor run.
  if (exitCode_ == 2) return false;
  ++lineNumber_;
  // A ScenarioError gives the message as written; any other std::exception is reported as a host
  // failure. Both set exit code 2.
  try {
    RunLine(line);
  } catch (const ScenarioError& error) {
    Error(lineNumber_, error.what());
  } catch (const std::exception& error) {
    Error(lineNumber_, std::string("the host failed: ") + error.what());
  }
  return exitCode_ != 2;
}

ScenarioResult ScenarioRun::Finish() {
  std::string unloadError;
  // A failed unload adds an error at the last line number and sets exit code 2, even if every line
  // passed.
  if (!host_.Stop(unloadError)) Error(lineNumber_, unloadError);
  ScenarioResult result;
  result.exitCode = exitCode_;
  result.output = host_.Log().Output();
  result.errors = errors_;
  result.expectationsHeld = expectationsHeld_;
  return result;
}

void ScenarioRun::RunLine(const std::string& rawLine) {
  const std::string line = Trim(rawLine);
  // Blank lines and lines starting with # are skipped after trimming, so indented comments are
  // skipped too.
  if (line.empty() || line[0] == '#') return;
  const std::size_t wordEnd = line.find_first_of(" \t");
  const std::string word = line.substr(0, wordEnd);
  // Expectations are handled here, outside the table: they take the rest of the line as one raw
  // pattern, not tokens, and they start no new command, so they compare against the previous
  // command's lines.
  if (word == "expect" || word == "expect-not" || word == "expect-after") {
    const std::string pattern =
        wordEnd == std::string::npos ? std::string() : Trim(line.substr(wordEnd));
    if (pattern.empty()) throw ScenarioError(word + " needs a text");
    Expect(word, pattern, line);
    return;
  }
  auto command = Commands().find(word);
  if (command == Commands().end()) throw ScenarioError("unknown command " + word);
  Tokens tokens = SplitTokens(line);
  // The command word is dropped, so a handler's token 0 is the first word after it.
  tokens.erase(tokens.begin());
  const Command& entry = command->second;
  if (tokens.size() < entry.minArgs) {
    throw ScenarioError("too few arguments; usage: " + std::string(entry.usage));
  }
  if (tokens.size() > entry.maxArgs) {
    throw ScenarioError("too many arguments; usage: " + std::string(entry.usage));
  }
  // BeginCommand starts a fresh set of lines for the expectations that follow, and lastMatch_ is
  // reset so that expect-after searches from the top again.
  host_.Log().BeginCommand();
  lastMatch_.reset();
  (this->*entry.handler)(tokens);
  // Answers owed for this command count as its output.
  host_.Kernel().DeliverGiftAnswers();
  // A fault recorded during the command, such as a module's Init throwing during start, becomes
  // this line's error after the answers are delivered.
  const std::string fault = host_.Kernel().TakeFault();
  if (!fault.empty()) throw ScenarioError(fault);
}

void ScenarioRun::Expect(const std::string& kind, const std::string& pattern,
                         const std::string& line) {
  const std::vector<std::string>& lines = host_.Log().CommandLines();
  // expect-after looks only past the line the previous expectation of this
  // command matched; expect and expect-not look at every line.
  const std::size_t first = kind == "expect-after" && lastMatch_ ? *lastMatch_ + 1 : 0;
  const std::size_t match = FindMatchingLine(pattern, lines, first);
  const bool found = match < lines.size();
  // expect-not holds when nothing matches and leaves lastMatch_ alone; expect and expect-after
  // hold on a match and record where it was.
  if (kind == "expect-not") {
    if (!found) {
      ++expectationsHeld_;
      return;
    }
  } else if (found) {
    lastMatch_ = match;
    ++expectationsHeld_;
    return;
  }
  // A failed expectation writes the scenario line and the lines it was compared with, but does not
  // stop the run.
  std::string message = scenarioName_ + ":" + std::to_string(lineNumber_) +
                        ": expectation failed: " + line + "\n";
  if (lines.empty()) {
    message += "  (the command printed no lines)\n";
  } else if (first >= lines.size()) {
    // The printed lines are not empty here, so first is above 0 and lines[first - 1] is the line
    // last matched.
    message += "  (the command printed no lines after: " + lines[first - 1] + ")\n";
  } else if (first > 0) {
    message += "  (compared with the lines after: " + lines[first - 1] + ")\n";
  }
  for (std::size_t i = first; i < lines.size(); ++i) message += "  " + lines[i] + "\n";
  errors_ += message;
  // An earlier exit code 2 is kept; a failed expectation never lowers it.
  if (exitCode_ == 0) exitCode_ = 1;
}

void ScenarioRun::RequireStarted(const char* command) const {
  if (!host_.Started()) throw ScenarioError(std::string(command) + " needs a start before it");
}

void ScenarioRun::RequireNotStarted(const char* command) const {
  if (host_.Started()) throw ScenarioError(std::string(command) + " must come before start");
}

// Three separate errors: used before start, a name never created, and a name whose object has
// gone, since a named id can outlive its object.
ObjectId ScenarioRun::Object(const std::string& name) {
  RequireStarted("an object");
  const ObjectId id = host_.FindNamed(name);
  if (id.IsNull()) throw ScenarioError("unknown object " + name);
  if (!host_.Kernel().Exists(id)) throw ScenarioError("the object " + name + " no longer exists");
  return id;
}

ObjectId ScenarioRun::Player(const std::string& name) {
  const ObjectId id = Object(name);
  if (host_.Kernel().GetObjectType(id) != kPlayerObject) {
    throw ScenarioError(name + " is not a player");
  }
  return id;
}

ObjectId ScenarioRun::ToolBox(const std::string& playerName) {
  const ObjectId toolBox = host_.ToolBoxOf(Player(playerName));
  if (toolBox.IsNull()) throw ScenarioError(playerName + " has no ToolBox");
  return toolBox;
}

void ScenarioRun::SetProperty(const ObjectId& object, const std::string& objectName,
                              const std::string& property, const std::string& valueToken) {
  HostKernel& kernel = host_.Kernel();
  // The type comes from the object's class, and an undeclared property is refused before the value
  // is parsed.
  const int type = kernel.Objects().PropertyType(object, property);
  if (type == VarTypeNone) {
    throw ScenarioError("the class of " + objectName + " declares no property " + property);
  }
  const bool intLike = type == VarTypeBool || type == VarTypeInt || type == VarTypeInt64;
  HostValue value;
  std::int64_t offset = 0;
  // A time-offset token means now plus that many seconds; for example, now 1000 and an offset of
  // 60 write 1060, always as an Int64 value.
  if (ParseTimeOffset(valueToken, offset)) {
    if (!intLike) throw ScenarioError(valueToken + " is a time; " + property + " is no int property");
    value = HostValue::Int64(host_.NowSeconds() + offset);
  } else {
    value = ParseValue(valueToken);
    // The types must match exactly, or an int token may go into any int-like property; for
    // example, 1 fits Bool, Int and Int64.
    const bool fits = value.type == type || (intLike && value.type == VarTypeInt);
    if (!fits) {
      throw ScenarioError("the property " + property + " of " + objectName + " has type " +
                          std::to_string(type) + "; " + valueToken + " has type " +
                          std::to_string(value.type));
    }
  }
  if (!kernel.WriteProperty(object, property, value)) {
    throw ScenarioError("the property " + property + " of " + objectName + " cannot be set");
  }
}

// Token 0 is the object's name and is used only in messages. Each later token splits at its first
// =, so A=b=c sets A to b=c, and a token starting with = is refused.
void ScenarioRun::SetProperties(const ObjectId& object, const Tokens& tokens, std::size_t first) {
  const std::string& name = tokens[0];
  for (std::size_t i = first; i < tokens.size(); ++i) {
    const std::size_t equals = tokens[i].find('=');
    if (equals == std::string::npos || equals == 0) {
      throw ScenarioError("expected PROP=VALUE, not " + tokens[i]);
    }
    SetProperty(object, name, tokens[i].substr(0, equals), tokens[i].substr(equals + 1));
  }
}

void ScenarioRun::Values(const Tokens& tokens, std::size_t first, CVarList& list) {
  // Each token is parsed and appended in order, so event, command and client arguments reach the
  // module as written.
  for (std::size_t i = first; i < tokens.size(); ++i) AppendToList(list, ParseValue(tokens[i]));
}

IActivityRuleSystem* ScenarioRun::RuleModule(const std::string& name) {
  RequireStarted("call");
  // ActivitySystem is refused because its calls take an activity type, which call has no place
  // for.
  if (name == kActivitySystemName) {
    throw ScenarioError("ActivitySystem is the dispatcher; use activity");
  }
  if (name == kAreaBossSystemName) {
    IModule* module = host_.Kernel().FindLogicModule(kAreaBossSystemName);
    if (module == nullptr) throw ScenarioError("AreaBossSystem needs start with AreaBossSystem");
    return static_cast<IActivityRuleSystem*>(module);
  }
  // Any other name must be one of the library's own modules.
  IModule* module = host_.LibraryModule(name);
  if (module == nullptr) throw ScenarioError("the library has no module " + name);
  return static_cast<IActivityRuleSystem*>(module);
}

// ---- Commands --------------------------------------------------------------

void ScenarioRun::Trace(const Tokens& args) {
  // Anything but on or off is a usage error; the flag goes straight to the kernel.
  if (args[0] != "on" && args[0] != "off") throw ScenarioError("usage: trace on|off");
  host_.Kernel().SetTraceEnabled(args[0] == "on");
}

void ScenarioRun::TimeZone(const Tokens& args) {
  // Only before start. TZ is set for the whole process and tzset reads it again, then the kernel
  // clock is told to reinterpret its local time; the guard restores TZ when the run ends.
  RequireNotStarted("timezone");
  if (!IsKnownTimeZone(args[0])) throw ScenarioError("unknown time zone " + args[0]);
  setenv("TZ", args[0].c_str(), 1);
  tzset();
  host_.Kernel().Clock().ReinterpretLocal();
}

void ScenarioRun::Resources(const Tokens& args) {
  RequireNotStarted("resources");
  // An absolute path stands as written, and a relative one is taken from the scenario file's
  // directory: scenario tests/a.scn and resources res give tests/res.
  const std::string dir = args[0][0] == '/' ? args[0] : DirectoryOf(scenarioName_) + "/" + args[0];
  if (!IsDirectory(dir)) throw ScenarioError("no resource directory " + dir);
  std::error_code sameError;
  // equivalent reports its errors into sameError rather than throwing, and a failed comparison
  // counts as a different directory, so the note is written.
  if (options_.resourceDirGiven &&
      !std::filesystem::equivalent(dir, options_.resourceDir, sameError)) {
    // The scenario's line wins, as the scenario language fixes; a designer
    // who named another directory learns which one the run uses.
    errors_ += scenarioName_ + ":" + std::to_string(lineNumber_) + ": note: this resources line " +
               "overrides --resources " + options_.resourceDir + ": the run reads " + dir + "\n";
  }
  // The note above goes into errors_ without changing the exit code.
  resourceDir_ = dir;
}

void ScenarioRun::Start(const Tokens& args) {
  RequireNotStarted("start");
  ReferenceHost::StartOptions options;
  bool inWithout = false;
  // Tokens after without are collected as names until with, which must be followed by
  // AreaBossSystem and is used up together with it; any other token outside without is a usage
  // error. For example, start without X Y with AreaBossSystem leaves out X and Y.
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "without") {
      inWithout = true;
    } else if (args[i] == "with") {
      if (i + 1 >= args.size() || args[i + 1] != kAreaBossSystemName) {
        throw ScenarioError("only start ... with AreaBossSystem is known");
      }
      options.withAreaBoss = true;
      inWithout = false;
      ++i;
    } else if (inWithout) {
      if (!ReferenceHost::IsSiblingName(args[i])) {
        throw ScenarioError("the host has no server module " + args[i] + " to leave out");
      }
      options.without.insert(args[i]);
    } else {
      throw ScenarioError("usage: start [without NAME...] [with AreaBossSystem]");
    }
  }
  if (options_.libraryPath.empty()) throw ScenarioError("no library to load");
  // The resource path reaches the kernel before Start, so modules already have it during Init.
  host_.Kernel().SetResourcePath(resourceDir_);
  std::string error;
  if (!host_.Start(options_.libraryPath, options, error)) throw ScenarioError(error);
}

void ScenarioRun::Clock(const Tokens& args) {
  if (!host_.Kernel().SetLocalTime(ParseClockTime(args[0], args[1]))) {
    throw ScenarioError("no such local time " + args[0] + " " + args[1]);
  }
  // A plan followed jumps with the clock: every activity as of the new time.
  if (plan_) {
    // planDoneUntil_ is set to the new time whichever way the clock moved, and the pushes as of
    // that time are applied.
    planDoneUntil_ = host_.NowSeconds();
    ApplyPlanPushes(PushesAsOf(*plan_, planSchedule_, planDoneUntil_));
  }
}

void ScenarioRun::Advance(const Tokens& args) {
  // DURATION is parsed to seconds and passed on in milliseconds.
  const std::int64_t deltaMs = ParseDuration(args[0]) * 1000;
  if (plan_) {
    AdvanceFollowingPlan(deltaMs);
  } else {
    host_.Kernel().Advance(deltaMs);
  }
}

void ScenarioRun::AdvanceFollowingPlan(std::int64_t deltaMs) {
  HostKernel& kernel = host_.Kernel();
  // A negative delta counts as zero.
  const std::int64_t targetMs = kernel.Clock().NowMs() + std::max<std::int64_t>(deltaMs, 0);
  // Whole seconds up to the target, rounded down.
  const std::int64_t targetSeconds = targetMs / 1000 - (targetMs % 1000 < 0 ? 1 : 0);
  const std::vector<PlanPush> pushes =
      PushesBetween(*plan_, planSchedule_, planDoneUntil_, targetSeconds);
  std::size_t first = 0;
  // Pushes are grouped by equal moment: the clock advances to that second, which runs the
  // heartbeats due by then, and the group is applied afterwards. Pushes at 10, 10 and 15 make two
  // groups.
  while (first < pushes.size()) {
    std::size_t end = first;
    while (end < pushes.size() && pushes[end].moment == pushes[first].moment) ++end;
    kernel.Advance(pushes[first].moment * 1000 - kernel.Clock().NowMs());
    ApplyPlanPushes(std::vector<PlanPush>(pushes.begin() + static_cast<std::ptrdiff_t>(first),
                                          pushes.begin() + static_cast<std::ptrdiff_t>(end)));
    first = end;
  }
  // max keeps planDoneUntil_ from moving back.
  planDoneUntil_ = std::max(planDoneUntil_, targetSeconds);
  // The last step reaches the exact millisecond target, past the last whole second pushed.
  kernel.Advance(targetMs - kernel.Clock().NowMs());
}

void ScenarioRun::PlayerCommand(const Tokens& args) {
  RequireStarted("player");
  std::string error;
  const ObjectId player = host_.CreatePlayer(args[0], error);
  if (player.IsNull()) throw ScenarioError(error);
  // Properties are set after creation, so a refused PROP=VALUE leaves the player created and
  // named.
  SetProperties(player, args, 1);
}

void ScenarioRun::Npc(const Tokens& args) {
  RequireStarted("npc");
  std::string error;
  const ObjectId npc = host_.CreateNpc(args[0], error);
  if (npc.IsNull()) throw ScenarioError(error);
  // As for players, the NPC exists and is named even when a later property is refused.
  SetProperties(npc, args, 1);
}

void ScenarioRun::Login(const Tokens& args) { host_.Login(Player(args[0])); }

void ScenarioRun::Logout(const Tokens& args) {
  // Logging out only stops the player's heartbeats; the object stays, and login can fire its
  // events again.
  host_.Kernel().StopHeartBeatsOf(Player(args[0]));
}

void ScenarioRun::RefusePlacement(const Tokens& args) {
  const ObjectId toolBox = ToolBox(args[0]);
  // The count defaults to 1, and 0 is allowed.
  const int count = args.size() > 1 ? ParseInt(args[1], "count") : 1;
  if (count < 0) throw ScenarioError("the count must be 0 or more");
  host_.StandIns().container.RefuseNextPlacements(toolBox, count);
}

void ScenarioRun::FailCreateItem(const Tokens& args) {
  RequireStarted("fail-create-item");
  // The count defaults to 1, and 0 is allowed.
  const int count = args.empty() ? 1 : ParseInt(args[0], "count");
  if (count < 0) throw ScenarioError("the count must be 0 or more");
  host_.Kernel().FailNextItemCreations(count);
}

void ScenarioRun::Set(const Tokens& args) { SetProperty(Object(args[0]), args[0], args[1], args[2]); }

void ScenarioRun::Event(const Tokens& args) {
  const ObjectId object = Object(args[0]);
  CVarList list;
  Values(args, 2, list);
  host_.Kernel().FireObjectEvent(object, ParseWrittenText(args[1]), object, list);
}

void ScenarioRun::NumberedEvent(const Tokens& args) {
  const ObjectId object = Object(args[0]);
  const int number = ParseInt(args[1], "event number");
  CVarList list;
  Values(args, 2, list);
  host_.Kernel().FireCommand(object, number, object, list);
}

void ScenarioRun::Client(const Tokens& args) {
  const ObjectId player = Player(args[0]);
  CVarList list;
  // The message number goes first in the list, ahead of the written values.
  list.AddInt(ParseInt(args[1], "message number"));
  Values(args, 2, list);
  host_.Kernel().FireCustom(player, list);
}

void ScenarioRun::Select(const Tokens& args) {
  const ObjectId player = Player(args[0]);
  const ObjectId npc = Object(args[1]);
  CVarList list;
  list.AddInt(ParseInt(args[2], "menu id"));
  // OnSelect fires on the NPC, with the player as sender and the menu id as the only argument.
  host_.Kernel().FireObjectEvent(npc, kSelectEvent, player, list);
}

void ScenarioRun::Give(const Tokens& args) {
  const ObjectId toolBox = ToolBox(args[0]);
  const int item = ParseInt(args[1], "item");
  const int count = args.size() > 2 ? ParseInt(args[2], "count") : 1;
  // Item numbers below 1 are refused here, while remove accepts any item number.
  if (item < 1) throw ScenarioError("item config numbers start at 1");
  if (count < 1) throw ScenarioError("the count must be 1 or more");
  ContainerBaseStandIn& container = host_.StandIns().container;
  if (!container.GiveItems(toolBox, item, count)) {
    throw ScenarioError("the items could not be placed into the ToolBox of " + args[0]);
  }
}

void ScenarioRun::Remove(const Tokens& args) {
  const ObjectId toolBox = ToolBox(args[0]);
  const int item = ParseInt(args[1], "item");
  const int count = args.size() > 2 ? ParseInt(args[2], "count") : 1;
  if (count < 1) throw ScenarioError("the count must be 1 or more");
  ContainerBaseStandIn& container = host_.StandIns().container;
  if (!container.TakeItems(toolBox, item, count)) {
    // On failure, the message gives how many of that item the ToolBox now holds.
    throw ScenarioError("the ToolBox of " + args[0] + " holds " +
                        std::to_string(container.CountItems(&host_.Kernel(), toolBox, item)) +
                        " items " + args[1]);
  }
}

void ScenarioRun::Bag(const Tokens& args) {
  const ObjectId toolBox = ToolBox(args[0]);
  const int capacity = ParseInt(args[1], "capacity");
  if (capacity < 0) throw ScenarioError("the capacity must be 0 or more");
  host_.StandIns().container.SetCapacity(toolBox, capacity);
}

void ScenarioRun::Money(const Tokens& args) {
  host_.StandIns().capital.SetCapital(Player(args[0]), kMoneyCapitalType,
                                      ParseInt(args[1], "amount"));
}

void ScenarioRun::Gathering(const Tokens& args) {
  const ObjectId player = Player(args[0]);
  if (args[1] != "on" && args[1] != "off") throw ScenarioError("usage: gathering PLAYER on|off");
  host_.StandIns().gather.SetGathering(player, args[1] == "on");
}

void ScenarioRun::Gift(const Tokens& args) {
  const ObjectId player = Player(args[0]);
  HostKernel::GiftCard card;
  card.card = ParseWrittenText(args[1]);
  card.count = ParseInt(args[2], "count");
  // The result defaults to 1 when it is not written.
  card.result = args.size() > 3 ? ParseInt(args[3], "result") : 1;
  host_.Kernel().SetGiftCard(player, card);
}

void ScenarioRun::MenuAnswer(const Tokens& args) {
  host_.Kernel().SetMenuAnswer(ParseInt(args[0], "answer"));
}

void ScenarioRun::Activity(const Tokens& args) {
  RequireStarted("activity");
  IModule* module = host_.LibraryModule(kActivitySystemName);
  if (module == nullptr) throw ScenarioError("the library has no ActivitySystem");
  // The dispatcher is wrapped for the written type so CallOperation can treat it like a rule
  // module; the wrapper lives only for this call.
  DispatcherForType dispatcher(*static_cast<IActivitySystem*>(module),
                               ParseInt(args[1], "activity type"));
  CallOperation(host_.Kernel(), dispatcher, args[0], args[2], ParseWrittenText(args[3]));
}

void ScenarioRun::Call(const Tokens& args) {
  IActivityRuleSystem* module = RuleModule(args[0]);
  CallOperation(host_.Kernel(), *module, args[1], args[2], ParseWrittenText(args[3]));
}

void ScenarioRun::Rate(const Tokens& args) {
  RequireStarted("rate");
  const std::string& name = args[0];
  // Only these three module names answer a rate.
  if (name != kMultiPrizeSystemName && name != kDoubleExpSystemName &&
      name != kBFActivitySystemName) {
    throw ScenarioError(name + " answers no rate (MultiPrizeSystem, DoubleExpSystem or "
                        "BFActivitySystem do)");
  }
  IModule* module = host_.LibraryModule(name);
  if (module == nullptr) throw ScenarioError("the library has no module " + name);
  const int id = ParseInt(args[1], "activity id");
  const float rate = static_cast<IActivityRateSystem*>(module)->GetActivityRate(&host_.Kernel(), id);
  // The rate is printed through FormatFloat, so expect lines can match a stable text.
  host_.Log().Print("rate " + name + " " + std::to_string(id) + " " + FormatFloat(rate));
}

void ScenarioRun::Show(const Tokens& args) {
  const ObjectId object = Object(args[0]);
  const std::string& name = args[1];
  ObjectStore& objects = host_.Kernel().Objects();
  // Lookup order is property, then record with one line per row numbered from 0, then the object's
  // data values; the first kind that holds the name answers.
  if (const HostValue* value = objects.PropertyValue(object, name)) {
    host_.Log().Print("value " + args[0] + " " + name + " " + FormatValue(objects, *value));
    return;
  }
  if (const std::vector<RecordRow>* rows = objects.RecordRows(object, name)) {
    for (std::size_t row = 0; row < rows->size(); ++row) {
      std::string line = "row " + args[0] + " " + name + " " + std::to_string(row);
      for (const HostValue& cell : (*rows)[row]) line += " " + FormatValue(objects, cell);
      host_.Log().Print(line);
    }
    return;
  }
  const GameObject* found = objects.Find(object);
  auto data = found->data.find(name);
  if (data != found->data.end()) {
    host_.Log().Print("value " + args[0] + " " + name + " " + FormatValue(objects, data->second));
    return;
  }
  throw ScenarioError(args[0] + " has no property, record or data value " + name);
}

void ScenarioRun::Restart(const Tokens& args) {
  RequireStarted("restart");
  if (!args.empty() && args[0] != "keep-data") throw ScenarioError("usage: restart [keep-data]");
  std::string error;
  // Any argument here means keep-data, because the check above lets only keep-data through.
  if (!host_.Restart(!args.empty(), error)) throw ScenarioError(error);
}

void ScenarioRun::Plan(const Tokens& args) {
  RequireStarted("plan");
  // The file may be written quoted or bare; a relative path is taken from the scenario's
  // directory, as for resources.
  const std::string written = IsQuotedText(args[0], false) ? UnquoteText(args[0]) : args[0];
  const std::string path = written[0] == '/' ? written : DirectoryOf(scenarioName_) + "/" + written;
  FestivalPlan plan = ReadFestivalPlanFile(path);
  PlanSchedule schedule = ExpandPlan(plan);
  std::vector<PlanFinding> findings = plan.findings;
  findings.insert(findings.end(), schedule.findings.begin(), schedule.findings.end());
  // The reader's findings come before the schedule's. Only errors stop the plan, and the first
  // error found ends it; other severities are passed over.
  for (const PlanFinding& finding : findings) {
    if (finding.severity != PlanSeverity::kError) continue;
    throw ScenarioError("the plan cannot be followed: " + path +
                        (finding.line > 0 ? ":" + std::to_string(finding.line) : std::string()) +
                        ": " + finding.message);
  }
  // The new plan replaces any earlier one, and everything due as of now is pushed at once.
  plan_ = std::move(plan);
  planSchedule_ = std::move(schedule);
  planDoneUntil_ = host_.NowSeconds();
  ApplyPlanPushes(PushesAsOf(*plan_, planSchedule_, planDoneUntil_));
}

void ScenarioRun::ApplyPlanPushes(const std::vector<PlanPush>& pushes) {
  // Looked up once for all pushes; it is needed only for activities whose type is above 0.
  IModule* dispatcherModule = host_.LibraryModule(kActivitySystemName);
  for (const PlanPush& push : pushes) {
    const PlanActivity& activity = plan_->activities[push.activity];
    std::string value;
    std::string id;
    // The reader took only UTF-8 texts the code page holds.
    Utf8ToCodePage(push.value, value);
    // An id the code page cannot hold is passed on as written.
    if (!Utf8ToCodePage(push.id, id)) id = push.id;
    // Printed before the module is called, so the plan line comes before its effects in the
    // output; the id is printed in its UTF-8 form.
    host_.Log().Print("plan " + push.operation + " " + push.target + " " +
                      (push.operation == "state" ? std::to_string(push.state)
                                                 : FormatText(value.c_str())) +
                      " " + push.id);
    std::unique_ptr<DispatcherForType> dispatcher;
    IActivityRuleSystem* module = nullptr;
    // A type above 0 goes through the dispatcher for that type; otherwise the activity names its
    // rule module.
    if (activity.type > 0) {
      if (dispatcherModule == nullptr) throw ScenarioError("the library has no ActivitySystem");
      dispatcher = std::make_unique<DispatcherForType>(
          *static_cast<IActivitySystem*>(dispatcherModule), activity.type);
      module = dispatcher.get();
    } else {
      module = RuleModule(activity.module);
    }
    if (push.operation == "state") {
      module->SetActivityState(&host_.Kernel(), push.state, id);
    } else if (push.operation == "param") {
      module->SetActivityParam(&host_.Kernel(), value, id);
    } else if (push.operation == "letter") {
      module->SetActivityLetter(&host_.Kernel(), value, id);
    } else {
      module->SetActivityDates(&host_.Kernel(), value, id);
    }
  }
}

}  // namespace

// ScenarioRun lives in this file's anonymous namespace; Impl holds one so that the session can own
// it through a pointer.
struct ScenarioSession::Impl {
  Impl(const std::string& name, const ScenarioOptions& options) : run(name, options) {}
  ScenarioRun run;
};

ScenarioSession::ScenarioSession(const std::string& name, const ScenarioOptions& options)
    : impl_(std::make_unique<Impl>(name, options)) {}

ScenarioSession::~ScenarioSession() = default;

// Each call is one Step, and it answers false once the run has stopped on an error.
bool ScenarioSession::RunLine(const std::string& line) { return impl_->run.Step(line); }

const std::vector<std::string>& ScenarioSession::CommandLines() {
  return impl_->run.Host().Log().CommandLines();
}

ReferenceHost& ScenarioSession::Host() { return impl_->run.Host(); }

const std::string& ScenarioSession::Errors() const { return impl_->run.Errors(); }

int ScenarioSession::ExitCode() const { return impl_->run.ExitCode(); }

ScenarioResult ScenarioSession::Finish() { return impl_->run.Finish(); }

ScenarioResult RunScenarioText(const std::string& scenarioText, const std::string& scenarioName,
                               const ScenarioOptions& options) {
  try {
    ScenarioRun run(scenarioName, options);
    return run.Run(scenarioText);
  } catch (const std::exception& error) {
    ScenarioResult result;
    result.exitCode = 2;
    result.errors = scenarioName + ":0: the host failed: " + error.what() + "\n";
    return result;
  }
}

ScenarioResult RunScenarioFile(const std::string& path, const ScenarioOptions& options) {
  // Read in binary, so carriage returns reach Trim as they are in the file.
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  if (file) text << file.rdbuf();
  if (!file || (!IsRegularFile(path))) {
    ScenarioResult result;
    result.exitCode = 2;
    result.errors = path + ":0: cannot read the scenario file\n";
    return result;
  }
  return RunScenarioText(text.str(), path, options);
}
