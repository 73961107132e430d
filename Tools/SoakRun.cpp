/*
 * Runs the soak: for each seed, a simulated server drives players, activities, the gift service
 * and injected faults against the library through scenario lines on a reference host, and a
 * SoakLedger checks every command's output. RunSoak builds one SoakSimulation per seed. Run calls
 * Setup, then takes events from a time-ordered queue, advances the host's clock to each one and
 * handles it. Every line goes through Exec, which asks the ledger before and after, then lets
 * ReactTo schedule the client's and the gift service's answers. At the first violation the
 * transcript is written as a scenario, full and shrunk. RunSoakCommand parses the options and
 * prints the summary.
 */
#include "Tools/SoakRun.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <queue>
#include <sstream>

#include "Host/ReferenceHost.h"
#include "Host/ScenarioRunner.h"
#include "Tools/SoakLedger.h"
#include "Tools/SoakRandom.h"
#include "Tools/SoakShrink.h"
#include "Utility/IniFile.h"

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kMinute = 60;
// The bag size a full-bag fault is undone to.
constexpr int kBagCapacity = ReferenceHost::kToolBoxCapacity;
constexpr const char* kNpcName = "Npc";
// The host clock starts on this date at kStartHour. Setup sets the timezone to UTC first, so the
// date is read in UTC.
constexpr const char* kStartDate = "2026-03-01";
constexpr int kStartYear = 2026;
constexpr int kStartMonth = 3;
constexpr int kStartDay = 1;
constexpr int kStartHour = 6;
// How many of the last lines a violation report shows.
constexpr std::size_t kRecentLines = 24;

// Fault kinds.
constexpr const char* kFullBag = "full-bag";
constexpr const char* kRefusedPlacement = "refused-placement";
constexpr const char* kFailedItem = "failed-item";
constexpr const char* kGiftLate = "gift-late";
constexpr const char* kGiftTwice = "gift-twice";
constexpr const char* kGiftFailure = "gift-failure";
constexpr const char* kGiftLost = "gift-lost";
constexpr const char* kGathering = "gathering";
constexpr const char* kClockBack = "clock-back";
constexpr const char* kClockForward = "clock-forward";
// These strings are also the values --faults accepts and the keys of the summary's fault counts.
// SoakFaultKinds lists all eleven in report order.
constexpr const char* kRestart = "restart";

// Activities of the workload.
constexpr const char* kOnline = "online";
// Values of --activities, tested by Drives.
constexpr const char* kLottery = "lottery";
constexpr const char* kLetters = "letters";
constexpr const char* kFreshman = "freshman";

// The letter activities: an ordinary one, the counting one, a date prize.
constexpr int kAchieveActivity = 6001;
constexpr int kCountingActivity = 6002;
constexpr int kDateActivity = 8001;
// The same reward list and text go both into the activity's parameter and letter and to the
// ledger, so the two agree.
constexpr const char* kLetterRewards = "7001,1;7002,2";
constexpr const char* kLetterContent = "Well done";

// Adds no escaping, so callers pass only text without a double quote.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The most players one seed may have.
constexpr int kMaxPlayers = 100'000;

// The name of the player at index: "P001" and so on, wide enough for count.
std::string PlayerName(std::size_t index, std::size_t count) {
  // For up to 999 players the width stays 3. For 1500 players it becomes 4, so index 0 gives
  // "P0001", and names still sort in index order.
  const int width = count > 999 ? static_cast<int>(std::to_string(count).size()) : 3;
  char name[32];
  std::snprintf(name, sizeof name, "P%0*zu", width, index + 1);
  return name;
}

// The index of the player the soak named "P001" and so on; -1 for another name.
int PlayerIndex(const std::string& name) {
  if (name.size() < 2 || name[0] != 'P') return -1;
  char* end = nullptr;
  const long number = std::strtol(name.c_str() + 1, &end, 10);
  // Only 1 to kMaxPlayers map to an index: "P001" gives 0, while "P0x" fails because strtol stops
  // before the end. Callers still compare the result with the number of players of the seed.
  return *end == 0 && number >= 1 && number <= kMaxPlayers ? static_cast<int>(number) - 1 : -1;
}

std::string FormatCount(long long value) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  std::string result;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // Puts a comma before each digit that starts a group of three counted from the right. For
    // 1234567, a comma goes before index 1 and index 4: "1,234,567".
    if (i > 0 && (digits.size() - i) % 3 == 0) result += ',';
    result += digits[i];
  }
  return value < 0 ? "-" + result : result;
}

// The setup the ledger takes from the resource files: what counts as a
// ticket, the refresh price, the gift claim limit.
SoakLedgerConfig ReadLedgerConfig(const std::string& resourceDir) {
  SoakLedgerConfig config;
  // An empty directory stays empty, so the files are looked up relative to the working directory.
  const std::string dir = resourceDir.empty() || resourceDir.back() == '/' ? resourceDir
                                                                             : resourceDir + "/";
  IniFile rak((dir + "Drop/LotteryRak.ini").c_str());
  if (rak.LoadFromFile()) {
    config.refreshPrice = rak.ReadInteger("Lottery_Second", "refalshCoin", 0);
    // The third section, counted from 0 as 2, lists the ticket items. Only its values are used,
    // each read as an item number; its keys are ignored. With fewer than three sections there are
    // no tickets, and the lottery's ticket actions do nothing.
    constexpr std::size_t kTicketSection = 2;
    if (rak.GetSectionCount() > kTicketSection) {
      for (std::size_t item = 0; item < rak.GetItemCount(kTicketSection); ++item) {
        const char* key = nullptr;
        const char* value = nullptr;
        if (rak.GetItem(kTicketSection, item, &key, &value)) {
          config.ticketItems.push_back(static_cast<int>(std::strtol(value, nullptr, 10)));
        }
      }
    }
  }
  IniFile gift((dir + "Gift.ini").c_str());
  if (gift.LoadFromFile()) {
    // Without the file or the key the limit stays -1, which the config reads as no limit.
    config.giftClaimLimit = gift.ReadInteger("freshmangiftlimit", "MAXGETAMOUNT", -1);
  }
  return config;
}

// The online prize series the server switches between.
const std::vector<std::vector<SoakOnlinePrize>>& OnlineSeries() {
  // Three series of prizes, each a number of seconds online and an item. ServerChange switches
  // between them at random.
  static const std::vector<std::vector<SoakOnlinePrize>> kSeries = {
      {{600, 5001}, {1800, 5002}, {3600, 5003}, {7200, 5004}},
      {{300, 5011}, {1200, 5012}, {2400, 5013}},
      {{900, 5001}, {2700, 5021}, {5400, 5022}, {10800, 5023}, {14400, 5024}},
  };
  return kSeries;
}

// Turns a series into the activity parameter, in whole minutes. The second series gives
// "ActiveTime,5|5011#ActiveTime,20|5012#ActiveTime,40|5013"; the integer division relies on each
// number of seconds being whole minutes.
std::string OnlineParam(const std::vector<SoakOnlinePrize>& series) {
  std::string param;
  for (const SoakOnlinePrize& prize : series) {
    if (!param.empty()) param += "#";
    param += "ActiveTime," + std::to_string(prize.activeSeconds / 60) + "|" +
             std::to_string(prize.item);
  }
  return param;
}

// One seed's run. It owns the scenario session (the loaded library), the ledger, its own random
// source and an event queue in simulated seconds. The fields are set up in declaration order, so
// the session exists before the ledger reads its configuration from the same resource directory.
class SoakSimulation {
 public:
  // resourceDir: the seed's resource directory (the bundled one, or a copy
  // of it with another gift limit).
  SoakSimulation(const SoakOptions& options, std::uint64_t seed, const std::string& resourceDir,
                 SoakSummary& summary, std::ostream& progress)
      : options_(options),
        seed_(seed),
        resourceDir_(resourceDir),
        summary_(summary),
        progress_(progress),
        random_(seed),
        session_("soak-seed-" + std::to_string(seed),
                 ScenarioOptions{options.libraryPath, resourceDir, false}),
        ledger_(ReadLedgerConfig(resourceDir)),
        endSecond_(static_cast<std::int64_t>(options.days * kSecondsPerDay)) {}

  // Runs the seed: 0 when every invariant held, 1 at a violation, 2 when
  // the host could not go on.
  int Run() {
    started_ = std::chrono::steady_clock::now();
    const int exitCode = RunEvents();
    // The tally and the time are added to the summary even when the run stopped early.
    summary_.tally += ledger_.Tally();
    summary_.simulatedSeconds += static_cast<double>(second_);
    for (const SimPlayer& player : players_) {
      // Players still online count up to the last second reached; Logout adds the time of every
      // session that ended.
      if (player.online) summary_.onlinePlayerSeconds += static_cast<double>(second_ - player.loginSecond);
    }
    // A run shorter than a day still records a first day, with its simulated part taken as the
    // seconds it ran.
    if (!firstDayTaken_) TakeFirstDay();
    session_.Finish();
    // The library is unloaded now: the scenario can be replayed to shrink it.
    if (violation_) WriteFailure(*violation_);
    return exitCode;
  }

 private:
  const std::vector<int>& TicketItems() const { return ledger_.Config().ticketItems; }
  int RunEvents();
  enum EventKind {
    kLogin,
    kLogout,
    kAct,
    kClaim,
    kGiftAnswer,
    kServerChange,
    kClockCorrection,
    kBagFault,
    kBagRestore,
    kGatheringOn,
    kGatheringOff,
    kRestartServer,
    kLotteryTakeLater,
    kOnlineBackOn,
  };
  // A scheduled action. Equal moments are taken in the order they were scheduled, because sequence
  // breaks the tie in operator>, which std::greater uses to put the smallest first.
  struct Event {
    std::int64_t at;
    std::uint64_t sequence;
    EventKind kind;
    int player;
    // For kGiftAnswer: the key into answers_.
    int answer;
    bool operator>(const Event& other) const {
      return at != other.at ? at > other.at : sequence > other.sequence;
    }
  };
  // The simulation's own view of a player, kept apart from the ledger's.
  struct SimPlayer {
    std::string name;
    bool online = false;
    // Set when a claim is scheduled, so repeated due announcements give one claim. Claim and Login
    // clear it.
    bool claimPlanned = false;
    bool gathering = false;
    // While set, no second full-bag fault is put on this player.
    bool bagFault = false;
    int lastLoginDate = 0;
    int totalDays = 0;
    int continueDays = 0;
    // Starts far enough back that the first login never counts as the day after the last.
    std::int64_t lastLoginDay = -10;
    std::int64_t loginSecond = 0;
  };
  // An answer of the gift service waiting to arrive. query tells a card; otherwise it answers
  // claim number request, with result 1 for success and 0 for failure.
  struct GiftAnswer {
    bool query = true;
    int player = 0;
    int token = 0;
    std::string card;
    int count = 0;
    int result = 1;
    int request = 0;
  };

  // With no --activities given, every activity is driven.
  bool Drives(const char* activity) const {
    return options_.activities.empty() || options_.activities.count(activity) != 0;
  }
  bool FaultOn(const char* kind) const { return options_.faults.count(kind) != 0; }
  void Injected(const char* kind) { ++summary_.faults[kind]; }
  void Schedule(std::int64_t at, EventKind kind, int player = -1, int answer = 0) {
    // Each call takes the next sequence number, which keeps the run the same for a seed.
    events_.push(Event{at, nextSequence_++, kind, player, answer});
  }

  // Runs one line; false (stop) at a violation or when the host cannot go on.
  bool Exec(const std::string& line, const SoakCommand& command = SoakCommand());
  // Shorthand for a command that needs only a kind and a player.
  bool Exec(const std::string& line, SoakCommand::Kind kind, const std::string& player) {
    SoakCommand command;
    command.kind = kind;
    command.player = player;
    return Exec(line, command);
  }
  void ReactTo(const std::vector<std::string>& lines);
  bool Setup();
  bool PushActivities();
  bool Handle(const Event& event);
  bool Login(int index);
  bool Logout(int index);
  bool Act(int index);
  bool Claim(int index);
  bool LotteryVisit(int index);
  bool LotteryTake(int index);
  bool GiftAnswerEvent(int answer);
  bool ServerChange();
  bool ClockCorrection();
  bool Restart();
  bool ArmFault(const SimPlayer& player, bool& armed, std::string& disarm);
  void ReportViolation(const SoakViolation& violation);
  // Writes the violation's scenario, full and shrunk, and finishes the report.
  void WriteFailure(const SoakViolation& violation);
  // Records the wall time of the seed's first simulated day.
  void TakeFirstDay();
  void ShowProgress();
  std::string ClockText(std::int64_t seconds) const;

  const SoakOptions& options_;
  std::uint64_t seed_;
  std::string resourceDir_;
  SoakSummary& summary_;
  std::ostream& progress_;
  SoakRandom random_;
  ScenarioSession session_;
  SoakLedger ledger_;
  std::int64_t endSecond_;
  std::int64_t second_ = 0;  // simulated seconds since the start
  std::priority_queue<Event, std::vector<Event>, std::greater<>> events_;
  std::uint64_t nextSequence_ = 0;
  std::vector<SimPlayer> players_;
  std::map<int, GiftAnswer> answers_;
  int nextAnswer_ = 1;
  int nextToken_ = 1;
  std::map<int, std::pair<std::string, int>> giftCards_;  // held by the service, by player
  std::size_t seriesIndex_ = 0;
  int onlineState_ = 1;
  std::vector<std::string> transcript_;
  std::deque<std::string> recent_;
  int exitCode_ = 0;
  std::chrono::steady_clock::time_point lastProgress_;
  std::chrono::steady_clock::time_point started_;
  bool firstDayTaken_ = false;
  std::optional<SoakViolation> violation_;
  std::string report_;
};

void SoakSimulation::TakeFirstDay() {
  firstDayTaken_ = true;
  // The wall time counts from the start of Run, so it includes Setup. The simulated part is at
  // most one day.
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  summary_.firstDays.push_back(
      {seed_, static_cast<double>(std::min<std::int64_t>(second_, kSecondsPerDay)), wall});
}

bool SoakSimulation::Exec(const std::string& line, const SoakCommand& command) {
  // The ledger reads counts such as tickets and money before the line runs, to compare them
  // afterwards.
  ledger_.BeforeCommand(command, session_.Host());
  // The line is recorded before it runs, so a written scenario also holds the line that failed.
  transcript_.push_back(line);
  ++summary_.commands;
  if (!session_.RunLine(line)) {
    progress_ << "soak: seed " << seed_ << ": the host could not go on:\n" << session_.Errors();
    exitCode_ = 2;
    return false;
  }
  const std::vector<std::string>& lines = session_.CommandLines();
  // Every output line counts as one effect.
  summary_.effects += static_cast<long>(lines.size());
  recent_.push_back("> " + line);
  for (const std::string& printed : lines) recent_.push_back(printed);
  if (options_.keepTranscript) {
    summary_.transcript.push_back("> " + line);
    summary_.transcript.insert(summary_.transcript.end(), lines.begin(), lines.end());
  }
  while (recent_.size() > kRecentLines) recent_.pop_front();
  // The ledger sees the lines before ReactTo, so any claims in them are already numbered when
  // ReactTo looks them up.
  if (std::optional<SoakViolation> broken = ledger_.AfterCommand(command, lines, session_.Host())) {
    ReportViolation(*broken);
    exitCode_ = 1;
    return false;
  }
  // Answers are scheduled only for output that passed the checks.
  ReactTo(lines);
  return true;
}

// The client and the gift service answer what the library sent.
void SoakSimulation::ReactTo(const std::vector<std::string>& lines) {
  int claims = 0;
  for (const std::string& line : lines) {
    if (line.rfind("getgift ", 0) == 0) ++claims;
  }
  // The ledger numbered this command's claims last, in line order. With the latest claim at 7 and
  // two "getgift" lines, the first line is claim 6 and the second is claim 7.
  int claim = ledger_.LatestGiftClaim() - claims + 1;
  for (const std::string& line : lines) {
    if (line.rfind("custom ", 0) == 0) {
      // A client that sees a prize due claims it a little later.
      std::istringstream words(line.substr(7));
      std::string name;
      int message = 0;
      words >> name >> message;
      if (message != 80010 || name.size() < 2) continue;
      const int index = PlayerIndex(name);
      if (index < 0 || index >= static_cast<int>(players_.size())) continue;
      SimPlayer& player = players_[static_cast<std::size_t>(index)];
      // The claim comes 1 to 40 seconds later, and only once while one is planned.
      if (player.online && !player.claimPlanned) {
        player.claimPlanned = true;
        Schedule(second_ + random_.Range(1, 40), kClaim, index);
      }
      continue;
    }
    const bool query = line.rfind("querygift ", 0) == 0;
    const bool getGift = line.rfind("getgift ", 0) == 0;
    if (!query && !getGift) continue;
    // Skips the prefix: "querygift " is 10 characters and "getgift " is 8.
    std::istringstream words(line.substr(query ? 10 : 8));
    std::string name;
    words >> name;
    const int index = PlayerIndex(name);
    if (index < 0 || index >= static_cast<int>(players_.size())) continue;
    GiftAnswer answer;
    answer.query = query;
    answer.player = index;
    auto card = giftCards_.find(index);
    if (query) {
      if (card == giftCards_.end()) continue;  // no card: no answer comes
      // Every query gets a new token, and the ledger learns it now, before the answer arrives, so
      // it can match the answer later.
      answer.token = nextToken_++;
      answer.card = card->second.first;
      answer.count = card->second.second;
      ledger_.GiftToken(name, answer.token, answer.card, answer.count);
    } else {
      const auto found = ledger_.GiftClaims().find(claim);
      // The claim number moves on with each "getgift" line of a known player, even when the ledger
      // has no claim under it.
      answer.request = claim++;
      if (found == ledger_.GiftClaims().end()) continue;
      answer.card = found->second.card;
      answer.count = found->second.count;
      // A claim the service loses: no answer ever comes, and the service
      // keeps the card (the module may claim it again after its time-out).
      if (FaultOn(kGiftLost) && random_.Chance(0.1)) {
        Injected(kGiftLost);
        continue;
      }
      // The service confirms a claim of a card it still holds, once; with
      // the fault on it sometimes fails and keeps the card.
      answer.result = card != giftCards_.end() ? 1 : 0;
      if (answer.result == 1 && FaultOn(kGiftFailure) && random_.Chance(0.2)) {
        answer.result = 0;
        Injected(kGiftFailure);
      }
      if (answer.result == 1) {
        // Now and then the player is handed another card of the same number.
        if (!random_.Chance(0.3)) giftCards_.erase(index);
      }
    }

    // A duplicated answer points to the same stored answer, so both deliveries carry the same
    // data. answers_ keeps every entry, so a late copy still finds it.
    const int id = nextAnswer_++;
    answers_[id] = answer;
    std::int64_t at = second_;
    if (FaultOn(kGiftLate) && random_.Chance(0.25)) {
      // A late answer arrives 5 seconds to half an hour later.
      at += random_.Range(5, 1800);
      Injected(kGiftLate);
    }
    Schedule(at, kGiftAnswer, -1, id);
    if (FaultOn(kGiftTwice) && random_.Chance(0.2)) {
      // The copy comes up to ten minutes after the first delivery.
      Schedule(at + random_.Range(0, 600), kGiftAnswer, -1, id);
      Injected(kGiftTwice);
    }
  }
}

// Writes seconds since 1970 as a UTC date and time without leading zeros in the time, the same way
// Setup writes its clock line, for example "2026-03-01 6:0:0".
std::string SoakSimulation::ClockText(std::int64_t seconds) const {
  const std::time_t moment = static_cast<std::time_t>(seconds);
  std::tm fields{};
  gmtime_r(&moment, &fields);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %d:%d:%d", fields.tm_year + 1900,
                fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec);
  return text;
}

// Sends the activity setup, and tells the ledger each step right after its line succeeds, so both
// hold the same configuration. It is called at Setup and again after every restart. The online
// state comes from onlineState_, so a pause lasts across a restart; the parameter is sent before
// the state.
bool SoakSimulation::PushActivities() {
  if (Drives(kFreshman)) {
    if (!Exec("activity state 1 1 1")) return false;
    ledger_.ActivityState(1, 1, 1);
  }
  if (Drives(kOnline)) {
    const std::vector<SoakOnlinePrize>& series = OnlineSeries()[seriesIndex_];
    if (!Exec("activity param 2 " + Quoted(OnlineParam(series)) + " 2")) return false;
    ledger_.OnlineSeries(series);
    if (!Exec("activity state 2 " + std::to_string(onlineState_) + " 2")) return false;
    ledger_.ActivityState(2, 2, onlineState_);
  }
  if (Drives(kLottery) && !Exec("activity state 3 1 3")) return false;
  if (Drives(kLetters)) {
    struct Letter {
      int type;
      int id;
      const char* property;
      int target;
    };
    const Letter letters[] = {{6, kAchieveActivity, "TotalOnlineDays", 2},
                              {6, kCountingActivity, "TotalOnlineDays", 2},
                              {8, kDateActivity, "LastContinueDays", 2}};
    for (Letter letter : letters) {
      // Each push may set another target: 1 to 4 days.
      letter.target = static_cast<int>(random_.Range(1, 4));
      const std::string id = std::to_string(letter.id);
      const std::string type = std::to_string(letter.type);
      if (!Exec("activity param " + type + " " +
                Quoted(std::string(letter.property) + "," + std::to_string(letter.target) + "|" +
                       kLetterRewards) +
                " " + id) ||
          !Exec("activity letter " + type + " " +
                Quoted(SoakLedger::LetterSubject(letter.id) + "#" + kLetterContent) + " " + id)) {
        return false;
      }
      ledger_.LetterActivity(letter.id, letter.property, letter.target, kLetterRewards,
                             kLetterContent);
      if (letter.id == kDateActivity) {
        // Half the seeds start the date prize a week before the run, so that
        // runs of days are not cut to the days it has lasted.
        const int startDay = seed_ % 2 == 0 ? 22 : 2;
        const int startMonth = seed_ % 2 == 0 ? 2 : 3;
        char dates[48];
        std::snprintf(dates, sizeof dates, "2026-%02d-%02d,2026-03-30", startMonth, startDay);
        if (!Exec("activity dates 8 " + Quoted(dates) + " " + id)) return false;
        ledger_.DatePrizeStart(letter.id, 2026, startMonth, startDay);
      }
      if (!Exec("activity state " + type + " 1 " + id)) return false;
      ledger_.ActivityState(letter.type, letter.id, 1);
    }
  }
  return true;
}

bool SoakSimulation::Setup() {
  // The timezone comes first so the clock line and every local date are read in UTC, and the host
  // must be started before its clock is set.
  if (!Exec("timezone UTC") || !Exec("start") ||
      !Exec(std::string("clock ") + kStartDate + " " + std::to_string(kStartHour) + ":0:0")) {
    return false;
  }
  // An optional hook that gets the started host before any activity or player exists.
  if (options_.plant) options_.plant(session_.Host());
  if (Drives(kLottery) &&
      !Exec(std::string("npc ") + kNpcName + " TaskMenuTitle=\"94000\"")) {
    return false;
  }
  if (!PushActivities()) return false;
  // Each player gets a level from 10 to 69 and some money. Half of them get 1 to 3 of a random
  // ticket when the lottery is driven, and 40% get a gift card, which only the simulated service
  // holds.
  players_.resize(static_cast<std::size_t>(options_.players));
  for (std::size_t i = 0; i < players_.size(); ++i) {
    SimPlayer& player = players_[i];
    player.name = PlayerName(i, players_.size());
    if (!Exec("player " + player.name + " Level=" + std::to_string(random_.Range(10, 69))) ||
        !Exec("money " + player.name + " " + std::to_string(random_.Range(0, 10000)))) {
      return false;
    }
    if (Drives(kLottery) && random_.Chance(0.5) && !TicketItems().empty()) {
      const int ticket = TicketItems()[static_cast<std::size_t>(
          random_.Below(static_cast<std::int64_t>(TicketItems().size())))];
      if (!Exec("give " + player.name + " " + std::to_string(ticket) + " " +
                std::to_string(random_.Range(1, 3)))) {
        return false;
      }
    }
    if (Drives(kFreshman) && random_.Chance(0.4)) {
      giftCards_[static_cast<int>(i)] = {std::to_string(10001 + random_.Below(3)),
                                         static_cast<int>(random_.Range(1, 6))};
    }
    // First logins are spread over the first four hours.
    Schedule(random_.Below(4 * kHour), kLogin, static_cast<int>(i));
  }
  // Each recurring event schedules its next run in Handle.
  Schedule(random_.Wait(3 * kHour), kServerChange);
  if (FaultOn(kClockBack) || FaultOn(kClockForward)) {
    Schedule(random_.Wait(6 * kHour), kClockCorrection);
  }
  if (FaultOn(kFullBag)) Schedule(random_.Wait(1800), kBagFault);
  if (FaultOn(kGathering)) Schedule(random_.Wait(1800), kGatheringOn);
  if (FaultOn(kRestart)) Schedule(random_.Wait(8 * kHour), kRestartServer);
  return true;
}

int SoakSimulation::RunEvents() {
  lastProgress_ = std::chrono::steady_clock::now();
  if (!Setup()) return exitCode_;
  // Events after the end are left in the queue and never run.
  while (!events_.empty() && events_.top().at <= endSecond_) {
    const Event event = events_.top();
    events_.pop();
    // If a wait crosses the end of day one, the clock goes to exactly one day first. With second_
    // at 80000 and an event at 90000, it advances 6400 s, records the day, then advances 3600 s
    // more.
    if (!firstDayTaken_ && event.at >= kSecondsPerDay) {
      // The first day ends inside this wait: run up to its end, and take it.
      if (kSecondsPerDay > second_ &&
          !Exec("advance " + std::to_string(kSecondsPerDay - second_) + "s")) {
        return exitCode_;
      }
      second_ = std::max(second_, kSecondsPerDay);
      TakeFirstDay();
    }
    // Events at the same second run without an advance.
    if (event.at > second_) {
      if (!Exec("advance " + std::to_string(event.at - second_) + "s")) return exitCode_;
      second_ = event.at;
    }
    if (!Handle(event)) return exitCode_;
    if (options_.progress) ShowProgress();
  }
  // The clock is advanced to the end even after the last event, so the run covers every requested
  // day.
  if (endSecond_ > second_) {
    if (!Exec("advance " + std::to_string(endSecond_ - second_) + "s")) return exitCode_;
    second_ = endSecond_;
  }
  return exitCode_;
}

bool SoakSimulation::Handle(const Event& event) {
  switch (event.kind) {
    case kLogin:
      return Login(event.player);
    case kLogout:
      return Logout(event.player);
    case kAct:
      return Act(event.player);
    case kClaim:
      return Claim(event.player);
    case kGiftAnswer:
      return GiftAnswerEvent(event.answer);
    case kServerChange:
      // Recurring events are scheduled again before they act, so they keep going for the whole
      // run.
      Schedule(second_ + random_.Wait(3 * kHour), kServerChange);
      return ServerChange();
    case kClockCorrection:
      Schedule(second_ + random_.Wait(6 * kHour), kClockCorrection);
      return ClockCorrection();
    // Shrinks a random player's bag to the items it holds, so it is full, and gives the space back
    // 5 to 60 minutes later. A player already under this fault is skipped.
    case kBagFault: {
      Schedule(second_ + random_.Wait(1800), kBagFault);
      const int index = static_cast<int>(random_.Below(static_cast<std::int64_t>(players_.size())));
      SimPlayer& player = players_[static_cast<std::size_t>(index)];
      if (player.bagFault) return true;
      const ObjectId toolBox = session_.Host().ToolBoxOf(session_.Host().FindNamed(player.name));
      const int held = session_.Host().StandIns().container.ItemCount(toolBox);
      player.bagFault = true;
      Injected(kFullBag);
      Schedule(second_ + random_.Range(300, 3600), kBagRestore, index);
      return Exec("bag " + player.name + " " + std::to_string(held));
    }
    case kBagRestore: {
      SimPlayer& player = players_[static_cast<std::size_t>(event.player)];
      player.bagFault = false;
      return Exec("bag " + player.name + " " + std::to_string(kBagCapacity));
    }
    case kGatheringOn: {
      Schedule(second_ + random_.Wait(1800), kGatheringOn);
      const int index = static_cast<int>(random_.Below(static_cast<std::int64_t>(players_.size())));
      SimPlayer& player = players_[static_cast<std::size_t>(index)];
      if (player.gathering) return true;
      // The ledger learns of the gathering before the command, so it does not expect prizes during
      // it.
      player.gathering = true;
      Injected(kGathering);
      ledger_.Gathering(player.name, true);
      Schedule(second_ + random_.Range(60, 1800), kGatheringOff, index);
      return Exec("gathering " + player.name + " on");
    }
    case kRestartServer:
      Schedule(second_ + random_.Wait(8 * kHour), kRestartServer);
      return Restart();
    case kLotteryTakeLater:
      // A later take is dropped when the player has logged out by then.
      return !players_[static_cast<std::size_t>(event.player)].online || LotteryTake(event.player);
    case kOnlineBackOn:
      // Does nothing when ServerChange has already switched the prizes back on.
      if (onlineState_ >= 1) return true;
      onlineState_ = 1;
      ledger_.ActivityState(2, 2, onlineState_);
      return Exec("activity state 2 1 2");
    case kGatheringOff: {
      SimPlayer& player = players_[static_cast<std::size_t>(event.player)];
      player.gathering = false;
      ledger_.Gathering(player.name, false);
      return Exec("gathering " + player.name + " off");
    }
  }
  return true;
}

bool SoakSimulation::Login(int index) {
  SimPlayer& player = players_[static_cast<std::size_t>(index)];
  // New cards reach the gift service on every day of the run.
  if (Drives(kFreshman) && giftCards_.count(index) == 0 && random_.Chance(0.03)) {
    giftCards_[index] = {std::to_string(10001 + random_.Below(3)),
                         static_cast<int>(random_.Range(1, 6))};
  }
  player.online = true;
  player.loginSecond = second_;
  player.claimPlanned = false;
  // The ledger starts the session before the login line, which may announce or give prizes right
  // away.
  ledger_.Login(player.name, session_.Host());
  if (!Exec("login " + player.name, SoakCommand::kLogin, player.name)) return false;
  // The server's daily bookkeeping of a login on a new day: the days online
  // and the run of consecutive days, which the letter activities watch.
  const LocalTime local = session_.Host().Kernel().Clock().Local();
  const std::int64_t day = DaysFromCivil(local.year, local.month, local.day);
  if (Drives(kLetters) && day != player.lastLoginDay) {
    // The count of consecutive days goes up only when the last login was the day before, and
    // otherwise starts again at 0. Logins on days 5, 6 and 8 give 0, 1, 0, and the first login
    // ever gives 0.
    player.continueDays = day == player.lastLoginDay + 1 ? player.continueDays + 1 : 0;
    player.lastLoginDay = day;
    ++player.totalDays;
    // Each value is written as kSetWatched, so the ledger checks the letters that follow.
    for (const auto& [property, value] :
         {std::pair<const char*, int>{"TotalOnlineDays", player.totalDays},
          std::pair<const char*, int>{"LastContinueDays", player.continueDays}}) {
      SoakCommand command;
      command.kind = SoakCommand::kSetWatched;
      command.player = player.name;
      command.property = property;
      command.value = value;
      if (!Exec("set " + player.name + " " + property + " " + std::to_string(value), command)) {
        return false;
      }
    }
  }
  // Sessions of a few minutes to several hours, most around forty minutes.
  const double minutes = std::exp(std::log(40.0) + 0.9 * (random_.Unit() + random_.Unit() +
                                                         random_.Unit() - 1.5) * 2.0);
  const std::int64_t length = std::clamp<std::int64_t>(static_cast<std::int64_t>(minutes * 60),
                                                       120, 6 * kHour);
  Schedule(second_ + length, kLogout, index);
  // The first action comes about four minutes in, on average.
  Schedule(second_ + random_.Wait(240), kAct, index);
  return true;
}

bool SoakSimulation::Logout(int index) {
  SimPlayer& player = players_[static_cast<std::size_t>(index)];
  // The ledger stores the session (stored is true by default) before the 1008 command that hands
  // it to the store.
  ledger_.Logout(player.name, session_.Host());
  player.online = false;
  summary_.onlinePlayerSeconds += static_cast<double>(second_ - player.loginSecond);
  if (Drives(kOnline) && !Exec("command " + player.name + " 1008")) return false;
  if (!Exec("logout " + player.name)) return false;
  // The next login comes 5 minutes to 20 hours later, three hours on average.
  Schedule(second_ + std::clamp<std::int64_t>(random_.Wait(3 * kHour), 300, 20 * kHour), kLogin,
           index);
  return true;
}

// Arms at most one fault: a refused placement first, with 10% chance, otherwise a failed item,
// with 10% chance. armed becomes the command's faultArmed, so the ledger excuses a grant that
// gives nothing. The caller runs disarm right after the command, so the fault covers that command
// only. Returns false only when a line fails.
bool SoakSimulation::ArmFault(const SimPlayer& player, bool& armed, std::string& disarm) {
  armed = false;
  if (FaultOn(kRefusedPlacement) && random_.Chance(0.1)) {
    Injected(kRefusedPlacement);
    armed = true;
    disarm = "refuse-placement " + player.name + " 0";
    return Exec("refuse-placement " + player.name + " 1");
  }
  if (FaultOn(kFailedItem) && random_.Chance(0.1)) {
    Injected(kFailedItem);
    armed = true;
    disarm = "fail-create-item 0";
    return Exec("fail-create-item 1");
  }
  return true;
}

bool SoakSimulation::Claim(int index) {
  SimPlayer& player = players_[static_cast<std::size_t>(index)];
  // Cleared first, so a later announcement can plan a new claim even when this one is skipped.
  player.claimPlanned = false;
  if (!player.online || !Drives(kOnline)) return true;
  SoakCommand command;
  command.kind = SoakCommand::kClaimOnlinePrize;
  command.player = player.name;
  std::string disarm;
  if (!ArmFault(player, command.faultArmed, disarm)) return false;
  if (!Exec("client " + player.name + " 84210", command)) return false;
  return disarm.empty() || Exec(disarm);
}

bool SoakSimulation::LotteryVisit(int index) {
  const SimPlayer& player = players_[static_cast<std::size_t>(index)];
  const std::string select = "select " + player.name + " " + kNpcName + " ";
  // Menu id 0 opens the NPC's menu, which the ledger watches for the lottery day; 50116 is the
  // next choice in that menu.
  if (!Exec(select + "0", SoakCommand::kOpenLotteryMenu, player.name) ||
      !Exec(select + "50116", SoakCommand::kOther, player.name)) {
    return false;
  }
  // 80% of visits draw. The take below is tried even without a draw.
  if (random_.Chance(0.8) &&
      !Exec("client " + player.name + " 150320", SoakCommand::kLotteryDraw, player.name)) {
    return false;
  }
  // Most take the prize at once; some come back for it later.
  const double roll = random_.Unit();
  if (roll < 0.6) return LotteryTake(index);
  if (roll < 0.85) Schedule(second_ + random_.Range(5, 1800), kLotteryTakeLater, index);
  return true;
}

bool SoakSimulation::LotteryTake(int index) {
  const SimPlayer& player = players_[static_cast<std::size_t>(index)];
  SoakCommand command;
  command.kind = SoakCommand::kLotteryTake;
  command.player = player.name;
  std::string disarm;
  if (!ArmFault(player, command.faultArmed, disarm)) return false;
  if (!Exec("client " + player.name + " 150321", command)) return false;
  return disarm.empty() || Exec(disarm);
}

bool SoakSimulation::Act(int index) {
  SimPlayer& player = players_[static_cast<std::size_t>(index)];
  if (!player.online) return true;
  // Scheduled first, so a player keeps acting every five minutes on average while online.
  Schedule(second_ + random_.Wait(300), kAct, index);
  // The roll picks one action: 0-29 lottery visit, 30-35 new prize list, 36-45 ticket given or
  // taken, 46-59 an item that is no ticket removed, 60-63 level, 64-69 money, 70-77 claim, 78-99
  // nothing.
  const std::int64_t roll = random_.Below(100);
  ReferenceHost& host = session_.Host();
  if (roll < 30) {
    return !Drives(kLottery) || LotteryVisit(index);
  }
  if (roll < 36) {
    return !Drives(kLottery) ||
           Exec("client " + player.name + " 150319", SoakCommand::kLotteryRefresh, player.name);
  }
  if (roll < 46) {
    if (!Drives(kLottery) || TicketItems().empty()) return true;
    const int ticket = TicketItems()[static_cast<std::size_t>(
        random_.Below(static_cast<std::int64_t>(TicketItems().size())))];
    const ObjectId toolBox = host.ToolBoxOf(host.FindNamed(player.name));
    const int held = host.StandIns().container.CountItems(&host.Kernel(), toolBox, ticket);
    // A held ticket is removed 30% of the time; otherwise 1 or 2 are given.
    if (held > 0 && random_.Chance(0.3)) {
      return Exec("remove " + player.name + " " + std::to_string(ticket));
    }
    return Exec("give " + player.name + " " + std::to_string(ticket) + " " +
                std::to_string(random_.Range(1, 2)));
  }
  if (roll < 60) {
    // The player uses up or sells an item that is no ticket.
    const ObjectId toolBox = host.ToolBoxOf(host.FindNamed(player.name));
    const GameObject* box = host.Kernel().Objects().Find(toolBox);
    if (box == nullptr) return true;
    std::vector<int> items;
    // Collects the item numbers of the bag's items that are no ticket; the same number may appear
    // more than once.
    for (const ObjectId& child : box->children) {
      const GameObject* item = host.Kernel().Objects().Find(child);
      if (item != nullptr && std::find(TicketItems().begin(), TicketItems().end(),
                                       item->itemConfig) == TicketItems().end()) {
        items.push_back(item->itemConfig);
      }
    }
    if (items.empty()) return true;
    return Exec("remove " + player.name + " " +
                std::to_string(items[static_cast<std::size_t>(
                    random_.Below(static_cast<std::int64_t>(items.size())))]));
  }
  if (roll < 64) {
    return Exec("set " + player.name + " Level " + std::to_string(random_.Range(5, 75)));
  }
  if (roll < 70) {
    // Now and then exactly the price of a new prize list.
    const int price = ledger_.Config().refreshPrice;
    // Money of exactly the refresh price tests the edge of being able to pay.
    const std::int64_t money = random_.Chance(0.2) ? price : random_.Range(0, 10000);
    return Exec("money " + player.name + " " + std::to_string(money));
  }
  // A claim that may come without any announcement, which the ledger checks too.
  if (roll < 78) return Claim(index);
  return true;
}

bool SoakSimulation::GiftAnswerEvent(int id) {
  // at() finds the entry every time, because answers are never erased and a duplicate shares its
  // id.
  const GiftAnswer& answer = answers_.at(id);
  const std::string& name = players_[static_cast<std::size_t>(answer.player)].name;
  if (answer.query) {
    return Exec("event scene OnQueryGift L" + Quoted(name) + " " + std::to_string(answer.token) +
                    " " + Quoted(answer.card) + " " + std::to_string(answer.count),
                SoakCommand::kGiftQueryAnswer, name);
  }
  SoakCommand command;
  command.kind = SoakCommand::kGiftClaimAnswer;
  command.player = name;
  command.request = answer.request;
  command.success = answer.result >= 1;
  // result 1 or above is reported to the ledger as a success.
  return Exec("event scene OnGetGift L" + Quoted(name) + " " + std::to_string(answer.result) +
                  " \"\" " + Quoted(answer.card) + " " + std::to_string(answer.count),
              command);
}

bool SoakSimulation::ServerChange() {
  // Shares fall through to the next driven activity. With the online activity not driven, a roll
  // of 10 goes to the freshman activity, and with that not driven either, to the letters.
  const std::int64_t roll = random_.Below(100);
  if (roll < 30 && Drives(kOnline)) {
    onlineState_ = onlineState_ >= 1 ? 0 : 1;
    // A pause of the online prizes is short, as servers pause them.
    if (onlineState_ == 0) Schedule(second_ + random_.Range(5 * kMinute, kHour), kOnlineBackOn);
    // The ledger takes each new state before the line runs.
    ledger_.ActivityState(2, 2, onlineState_);
    return Exec("activity state 2 " + std::to_string(onlineState_) + " 2");
  }
  if (roll < 50 && Drives(kOnline)) {
    seriesIndex_ = static_cast<std::size_t>(
        random_.Below(static_cast<std::int64_t>(OnlineSeries().size())));
    const std::vector<SoakOnlinePrize>& series = OnlineSeries()[seriesIndex_];
    ledger_.OnlineSeries(series);
    return Exec("activity param 2 " + Quoted(OnlineParam(series)) + " 2");
  }
  if (roll < 65 && Drives(kFreshman)) {
    const int state = random_.Chance(0.7) ? 1 : 0;
    ledger_.ActivityState(1, 1, state);
    return Exec("activity state 1 " + std::to_string(state) + " 1");
  }
  if (Drives(kLetters)) {
    const int ids[] = {kAchieveActivity, kCountingActivity, kDateActivity};
    // Picks one of the three letter activities; 70% of the time it ends up on.
    const int id = ids[random_.Below(3)];
    const int type = id == kDateActivity ? 8 : 6;
    const int state = random_.Chance(0.7) ? 1 : 0;
    ledger_.ActivityState(type, id, state);
    return Exec("activity state " + std::to_string(type) + " " + std::to_string(state) + " " +
                std::to_string(id));
  }
  return true;
}

bool SoakSimulation::ClockCorrection() {
  const bool canBack = FaultOn(kClockBack);
  const bool canForward = FaultOn(kClockForward);
  // Backwards only when clock-back is on, and half the time when both kinds are on. Setup
  // schedules this event only if one of them is on.
  const bool backwards = canBack && (!canForward || random_.Chance(0.5));
  // Back by 1 to 90 minutes, or forward by 1 minute to 3 hours.
  const std::int64_t shift =
      backwards ? -random_.Range(60, 90 * kMinute) : random_.Range(60, 3 * kHour);
  Injected(backwards ? kClockBack : kClockForward);
  ledger_.ClockCorrected(backwards);
  // The host clock jumps from its own time; second_ keeps counting only the advances.
  const std::int64_t now = session_.Host().Kernel().Clock().NowSeconds();
  return Exec("clock " + ClockText(now + shift));
}

// A restart at a random moment: answers of the gift service may still be on
// their way, prizes drawn and not taken may be waiting. Half the restarts are
// orderly (the online time of every session is stored first), half are
// crashes; half keep the runtime data values.
bool SoakSimulation::Restart() {
  const bool orderly = random_.Chance(0.5);
  const bool keepData = random_.Chance(0.5);
  Injected(kRestart);
  ++summary_.restarts;
  for (SimPlayer& player : players_) {
    if (!player.online) continue;
    // Each online session ends for the ledger. It is stored only when the restart is orderly and
    // the 1008 command below is sent.
    ledger_.Logout(player.name, session_.Host(), orderly && Drives(kOnline));
    if (orderly && Drives(kOnline) && !Exec("command " + player.name + " 1008")) return false;
  }
  if (!Exec(keepData ? "restart keep-data" : "restart")) return false;
  // Without keep-data, the ledger drops the drawn prizes no one has taken.
  ledger_.Restarted(keepData, session_.Host());
  // Every player came back logged in: those who were offline leave again.
  for (SimPlayer& player : players_) {
    // Gathering ends for everyone in the simulation and in the ledger; pending kGatheringOff
    // events still run later.
    player.gathering = false;
    ledger_.Gathering(player.name, false);
    if (player.online) {
      // Online players start a new session in the ledger without a login command, and their
      // scheduled logouts stay valid.
      ledger_.Login(player.name, session_.Host());
    } else if (!Exec("logout " + player.name)) {
      return false;
    }
  }
  // The restarted server gets the activity setup again, with new letter targets.
  return PushActivities();
}

// Builds the report now, while the recent lines are at hand. WriteFailure finishes it after the
// library is unloaded. The summary keeps the invariant, the replay check and the seed.
void SoakSimulation::ReportViolation(const SoakViolation& violation) {
  const std::int64_t now = session_.Host().Kernel().Clock().NowSeconds();
  std::ostringstream report;
  report << "soak: violation: " << violation.invariant << "\n"
         << "  seed " << seed_ << ", simulated second " << second_ << " (clock "
         << ClockText(now) << ")\n"
         << "  " << violation.detail << "\n"
         << "  last effects:\n";
  for (const std::string& line : recent_) report << "    " << line << "\n";
  violation_ = violation;
  report_ = report.str();
  summary_.violation = violation.invariant;
  summary_.replayCheck = violation.replayCheck;
  summary_.failedSeed = seed_;
}

void SoakSimulation::WriteFailure(const SoakViolation& violation) {
  std::ostringstream report;
  report << report_;
  const std::string base = options_.failureDir + "/soak-seed-" + std::to_string(seed_);
  // A seed on its own resources takes a copy of them along, beside the
  // scenario that names it.
  std::string resourcesLine;
  if (resourceDir_ != options_.resourceDir) {
    const std::string name = "soak-seed-" + std::to_string(seed_) + ".resources";
    std::error_code error;
    // An old copy from an earlier run is removed first so its files do not mix with this one. Copy
    // errors are ignored, and the resources line is written anyway.
    std::filesystem::remove_all(options_.failureDir + "/" + name, error);
    std::filesystem::copy(resourceDir_, options_.failureDir + "/" + name,
                          std::filesystem::copy_options::recursive, error);
    resourcesLine = "resources " + name;
  }
  // Writes header comments, the resources line if any, the commands, then the replay check. It
  // returns the stream's state after closing, so a failed write is seen.
  auto write = [&](const std::string& path, const std::vector<std::string>& commands,
                   const char* what) {
    std::ofstream file(path);
    file << "# activity-host soak --seed " << seed_ << " --players " << options_.players
         << ": violation of " << violation.invariant << "\n"
         << "# " << violation.detail << "\n"
         << "# " << what << ", then a check that fails at the violation.\n";
    if (!resourcesLine.empty()) file << resourcesLine << "\n";
    for (const std::string& line : commands) file << line << "\n";
    for (const std::string& line : violation.replayCheck) file << line << "\n";
    file.close();
    return static_cast<bool>(file);
  };
  const std::string fullPath = base + ".full.scenario";
  if (write(fullPath, transcript_, "Every command the soak ran")) {
    summary_.fullScenarioPath = fullPath;
  }
  // Shrunk while it still fails at the same check; the full scenario stays
  // beside it.
  const std::vector<std::string> shrunk =
      options_.shrinkRuns > 0
          ? ShrinkFailure(transcript_, violation.replayCheck,
                          ScenarioOptions{options_.libraryPath, resourceDir_, false},
                          options_.shrinkRuns)
          : transcript_;
  summary_.fullCommands = transcript_.size();
  summary_.scenarioCommands = shrunk.size();
  const std::string path = base + ".scenario";
  if (write(path, shrunk,
            shrunk.size() < transcript_.size() ? "The commands that still break it"
                                               : "The commands the soak ran")) {
    report << "  replay: activity-host run " << path << " (" << shrunk.size() << " of "
           << transcript_.size() << " commands)\n";
    summary_.scenarioPath = path;
  } else {
    report << "  (the scenario could not be written to " << path << ")\n";
  }
  summary_.violationText = report.str();
}

void SoakSimulation::ShowProgress() {
  const auto now = std::chrono::steady_clock::now();
  // Draws at most every 200 ms.
  if (now - lastProgress_ < std::chrono::milliseconds(200)) return;
  lastProgress_ = now;
  constexpr int kWidth = 30;
  // A 30-wide bar of the simulated time. With 1.5 of 3 days run, part is 0.5 and 15 marks are
  // filled. The '\r' redraws the same line, which RunSoak blanks at the end.
  const double part = endSecond_ > 0 ? static_cast<double>(second_) / endSecond_ : 1.0;
  const int filled = static_cast<int>(part * kWidth);
  progress_ << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
            << std::string(static_cast<std::size_t>(kWidth - filled), '.') << "] seed " << seed_
            << "  day " << second_ / kSecondsPerDay + 1 << "  "
            << FormatCount(summary_.effects) << " effects" << std::flush;
}

}  // namespace

namespace {

// Copies of the resource directory with another "Gift.ini", in a temporary
// folder removed again at the end of the run. Falls back to the directory
// itself where the copy cannot be made.
class ResourceVariants {
 public:
  // Copies the resource directory to a folder under the temp directory named by process id, so
  // that concurrent runs get separate folders. It removes any leftover of that folder first. On
  // any error, WithoutGiftLimit stays the original directory.
  explicit ResourceVariants(const std::string& resourceDir) : withoutLimit_(resourceDir) {
    std::error_code error;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path(error) /
        ("activity-soak-" + std::to_string(static_cast<long>(getpid())));
    if (error) return;
    const std::filesystem::path copy = folder / "without-gift-limit";
    std::filesystem::remove_all(folder, error);
    std::filesystem::create_directories(copy, error);
    std::filesystem::copy(resourceDir, copy, std::filesystem::copy_options::recursive, error);
    if (error) return;
    // Set only once the copy exists, so the destructor removes nothing it did not make.
    folder_ = folder;
    // The claim limit section dropped: every claim asks for the whole card.
    std::ifstream in(copy / "Gift.ini");
    std::ostringstream kept;
    std::string line;
    bool inLimit = false;
    while (std::getline(in, line)) {
      // A line beginning with '[' starts a section. Every line from the [freshmangiftlimit] header
      // up to the next header, the header included, is left out.
      if (!line.empty() && line[0] == '[') inLimit = line.rfind("[freshmangiftlimit]", 0) == 0;
      if (!inLimit) kept << line << "\n";
    }
    in.close();
    std::ofstream out(copy / "Gift.ini");
    out << kept.str();
    out.close();
    // The copy is used only if it was written; ReadLedgerConfig then finds no limit and keeps -1.
    if (out) withoutLimit_ = copy.string();
  }
  ~ResourceVariants() {
    std::error_code error;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, error);
  }
  // Not copyable, since each copy's destructor would remove the same folder.
  ResourceVariants(const ResourceVariants&) = delete;
  ResourceVariants& operator=(const ResourceVariants&) = delete;
  const std::string& WithoutGiftLimit() const { return withoutLimit_; }

 private:
  std::filesystem::path folder_;
  std::string withoutLimit_;
};

}  // namespace

// The order of the usage text and of the summary's fault line.
const std::vector<std::string>& SoakFaultKinds() {
  static const std::vector<std::string> kKinds = {
      kFullBag,  kRefusedPlacement, kFailedItem, kGiftLate,     kGiftTwice, kGiftFailure,
      kGiftLost, kGathering,        kClockBack,  kClockForward, kRestart};
  return kKinds;
}

std::string FormatCompression(double simulatedSeconds, double wallSeconds) {
  if (wallSeconds <= 0) return "-";
  // One simulated day in 12 wall seconds gives 7200, shown as "7,200x".
  return FormatCount(std::llround(simulatedSeconds / wallSeconds)) + "x";
}

SoakSummary RunSoak(const SoakOptions& options, std::ostream& progress) {
  SoakSummary summary;
  summary.players = options.players;
  const auto start = std::chrono::steady_clock::now();
  // Made once for all seeds and removed when RunSoak returns.
  const ResourceVariants variants(options.resourceDir);
  for (std::uint64_t seed = options.firstSeed; seed <= options.lastSeed; ++seed) {
    int exitCode = 0;
    {
      // Every third seed runs without a gift claim limit.
      const std::string& resources =
          seed % 3 == 1 ? variants.WithoutGiftLimit() : options.resourceDir;
      // The block ends the simulation, and its session, before the next seed starts.
      auto simulation =
          std::make_unique<SoakSimulation>(options, seed, resources, summary, progress);
      exitCode = simulation->Run();
    }
    ++summary.seedsRun;
    // The first seed that fails or cannot go on ends the run with its exit code.
    if (exitCode != 0) {
      summary.exitCode = exitCode;
      break;
    }
    // Stops before ++seed, which would wrap around when the last seed is the largest 64-bit value.
    if (seed == options.lastSeed) break;
  }
  if (options.progress) progress << "\r" << std::string(72, ' ') << "\r" << std::flush;
  summary.wallSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage usage{};
  // ru_maxrss goes into peakMemoryKb; the summary divides it by 1024 for megabytes.
  if (getrusage(RUSAGE_SELF, &usage) == 0) summary.peakMemoryKb = usage.ru_maxrss;
  return summary;
}

std::string FormatSoakSummary(const SoakOptions& options, const SoakSummary& summary) {
  std::ostringstream text;
  const auto days = summary.simulatedSeconds / kSecondsPerDay;
  text << "soak summary\n";
  text << "  seeds              " << options.firstSeed << ".." << options.lastSeed << " ("
       << summary.seedsRun << " run)\n";
  char daysText[32];
  std::snprintf(daysText, sizeof daysText, "%.2f", days);
  text << "  simulated time     " << daysText << " days (" << FormatCount(static_cast<long long>(summary.simulatedSeconds))
       << " s)\n";
  text << "  players            " << summary.players << "\n";
  text << "  commands           " << FormatCount(summary.commands) << "\n";
  text << "  effects            " << FormatCount(summary.effects) << "\n";
  text << "  faults injected   ";
  long total = 0;
  // Only the kinds turned on are listed, in SoakFaultKinds order, with 0 for those never injected.
  for (const std::string& kind : SoakFaultKinds()) {
    auto found = summary.faults.find(kind);
    const long count = found == summary.faults.end() ? 0 : found->second;
    if (options.faults.count(kind) == 0) continue;
    text << " " << kind << " " << FormatCount(count) << ",";
    total += count;
  }
  text << " total " << FormatCount(total) << "\n";
  text << "  restarts           " << FormatCount(summary.restarts) << "\n";
  text << "  invariants checked " << FormatCount(summary.tally.checks) << "\n";
  text << "  prizes given       online " << FormatCount(summary.tally.onlinePrizes) << ", lottery "
       << FormatCount(summary.tally.lotteryPrizes) << ", letters " << FormatCount(summary.tally.letters)
       << ", gift mails " << FormatCount(summary.tally.giftMails) << "\n";
  text << "  lottery prizes dropped by restarts without keep-data "
       << FormatCount(summary.tally.lotteryPrizesLostToRestarts) << "\n";
  text << "  coverage           (rule path: times exercised)\n";
  // Every path the ledger knows is listed, and "never" marks the ones no check reached.
  for (const std::string& path : SoakCoveragePaths()) {
    auto found = summary.tally.paths.find(path);
    const long count = found == summary.tally.paths.end() ? 0 : found->second;
    char row[96];
    std::snprintf(row, sizeof row, "    %-42s %12s\n", path.c_str(),
                  count == 0 ? "never" : FormatCount(count).c_str());
    text << row;
  }
  char wall[32];
  std::snprintf(wall, sizeof wall, "%.1f", summary.wallSeconds);
  text << "  wall time          " << wall << " s\n";
  text << "  compression        " << FormatCompression(summary.simulatedSeconds, summary.wallSeconds)
       << " (server seconds per wall second)\n";
  text << "  player-seconds     " << FormatCount(std::llround(summary.onlinePlayerSeconds))
       << " online, "
       << (summary.wallSeconds > 0
               ? FormatCount(std::llround(summary.onlinePlayerSeconds / summary.wallSeconds))
               : std::string("-"))
       << " per wall second\n";
  text << "  first day alone   ";
  // Up to ten seeds are listed one by one; more are summed up as lowest, median and highest.
  if (summary.firstDays.size() <= 10) {
    const char* separator = " ";
    for (const SoakSummary::SeedDay& day : summary.firstDays) {
      text << separator << "seed " << day.seed << " "
           << FormatCompression(day.simulatedSeconds, day.wallSeconds);
      separator = ", ";
    }
    text << "\n";
  } else {
    std::vector<double> rates;
    for (const SoakSummary::SeedDay& day : summary.firstDays) {
      rates.push_back(day.wallSeconds > 0 ? day.simulatedSeconds / day.wallSeconds : 0);
    }
    std::sort(rates.begin(), rates.end());
    // The median is the upper middle value: for the rates 100, 200, 300, 400 it is 300. A day with
    // no measured wall time counts as 0.
    text << " lowest " << FormatCount(std::llround(rates.front())) << "x, median "
         << FormatCount(std::llround(rates[rates.size() / 2])) << "x, highest "
         << FormatCount(std::llround(rates.back())) << "x over " << rates.size() << " seeds\n";
  }
  text << "  peak memory        " << FormatCount(summary.peakMemoryKb / 1024) << " MB\n";
  text << "  result             "
       << (summary.exitCode == 0   ? "no violation"
           : summary.exitCode == 1 ? "violation of " + summary.violation + " (seed " +
                                         std::to_string(summary.failedSeed) + ")"
                                   : std::string("the host could not go on"))
       << "\n";
  return text.str();
}

namespace {

bool ReadNumber(const std::string& text, std::uint64_t& value) {
  // Only digits are accepted, so signs and spaces fail. stoull throws for values above the 64-bit
  // range, which gives false.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  try {
    value = std::stoull(text);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

}  // namespace

int RunSoakCommand(const std::vector<std::string>& args, const std::string& defaultLibrary,
                   const std::string& defaultResources, std::ostream& out, std::ostream& err) {
  SoakOptions options;
  options.libraryPath = defaultLibrary;
  options.resourceDir = defaultResources;
  // All fault kinds are on unless --faults says otherwise.
  options.faults.insert(SoakFaultKinds().begin(), SoakFaultKinds().end());
  auto printUsage = [](std::ostream& to) {
    to << "usage: activity-host soak [--seed S | --seeds A..B] [--players N] [--days D]\n"
          "                          [--faults LIST|all|none] [--activities LIST]\n"
          "                          [--library PATH] [--resources DIR] [--failure-dir DIR]\n"
          "                          [--shrink-runs N]\n"
          "fault kinds:";
    for (const std::string& kind : SoakFaultKinds()) to << " " << kind;
    to << "\n";
  };
  auto usage = [&](const std::string& problem) {
    err << "activity-host soak: " << problem << "\n";
    printUsage(err);
    return 2;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& option = args[i];
    // --help is the only option without a value and returns before any others that follow it.
    if (option == "--help" || option == "-h") {
      printUsage(out);
      return 0;
    }
    // Every other option takes the next argument as its value. A later option of the same name
    // overrides an earlier one, except --activities, which adds to the set.
    if (i + 1 >= args.size()) return usage(option + " needs a value");
    const std::string& value = args[++i];
    std::uint64_t number = 0;
    if (option == "--seed") {
      if (!ReadNumber(value, number)) return usage("--seed takes a number, not " + value);
      // One seed sets the first and the last seed alike.
      options.firstSeed = options.lastSeed = number;
    } else if (option == "--seeds") {
      const std::size_t dots = value.find("..");
      std::uint64_t last = 0;
      if (dots == std::string::npos || !ReadNumber(value.substr(0, dots), number) ||
          !ReadNumber(value.substr(dots + 2), last) || last < number) {
        return usage("--seeds takes A..B with A <= B, not " + value);
      }
      options.firstSeed = number;
      options.lastSeed = last;
    } else if (option == "--players") {
      if (!ReadNumber(value, number) || number < 1 || number > kMaxPlayers) {
        return usage("--players takes 1 to " + std::to_string(kMaxPlayers) + ", not " + value);
      }
      options.players = static_cast<int>(number);
    } else if (option == "--days") {
      char* end = nullptr;
      const double days = std::strtod(value.c_str(), &end);
      // The whole text must be a number. !(days > 0) also refuses NaN.
      if (end == value.c_str() || *end != 0 || !(days > 0) || days > 3650) {
        return usage("--days takes a number of days above 0, not " + value);
      }
      options.days = days;
    } else if (option == "--faults") {
      // The list replaces the defaults. An empty item, as in "a,,b", is not a known kind and is
      // refused.
      options.faults.clear();
      if (value == "all") {
        options.faults.insert(SoakFaultKinds().begin(), SoakFaultKinds().end());
      } else if (value != "none") {
        std::istringstream kinds(value);
        std::string kind;
        while (std::getline(kinds, kind, ',')) {
          if (std::find(SoakFaultKinds().begin(), SoakFaultKinds().end(), kind) ==
              SoakFaultKinds().end()) {
            return usage("unknown fault kind " + kind);
          }
          options.faults.insert(kind);
        }
      }
    } else if (option == "--activities") {
      std::istringstream names(value);
      std::string name;
      while (std::getline(names, name, ',')) {
        if (name != kOnline && name != kLottery && name != kLetters && name != kFreshman) {
          return usage("unknown activity " + name + " (online, lottery, letters, freshman)");
        }
        options.activities.insert(name);
      }
    } else if (option == "--library") {
      options.libraryPath = value;
    } else if (option == "--resources") {
      options.resourceDir = value;
    } else if (option == "--failure-dir") {
      options.failureDir = value;
    } else if (option == "--shrink-runs") {
      // 0 writes the scenario without shrinking it.
      if (!ReadNumber(value, number) || number > 100'000) {
        return usage("--shrink-runs takes 0 to 100000, not " + value);
      }
      options.shrinkRuns = static_cast<int>(number);
    } else {
      return usage("unknown option " + option);
    }
  }
  if (options.libraryPath.empty()) return usage("no library found; name one with --library");
  // The progress bar appears only when standard error is a terminal.
  options.progress = isatty(STDERR_FILENO) != 0;
  const SoakSummary summary = RunSoak(options, err);
  // The violation report goes to err and the summary to out. The exit code is 0, 1 or 2, as Run
  // gives it.
  if (!summary.violationText.empty()) err << summary.violationText;
  out << FormatSoakSummary(options, summary);
  return summary.exitCode;
}
