// SoakLedger: the soak's bookkeeping of what the library owes the players,
// kept from the outside. It learns what the simulated server did (logins,
// requests, activity switches, the gift service's answers) from the soak,
// reads the library's effects from the host's output lines and the host's
// objects (bags, properties, data values), and checks after every command
// that no prize was invented, given twice, given early or lost:
//
//   SoakLedger ledger(config);
//   ledger.Login("P001", host);                 // the soak tells what it does
//   std::optional<SoakViolation> broken =
//       ledger.AfterCommand(command, lines, host);  // and shows what came out
//
// It never reads the library's state or code: each check follows from the
// activities' rules as a player or an auditor would read them, and asks no
// more of the library than they do.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class ReferenceHost;

// One broken invariant.
struct SoakViolation {
  std::string invariant;  // its name, e.g. "online-prize-threshold"
  std::string detail;     // what happened, for a person
  // Scenario lines that, appended after the command that broke the
  // invariant, fail when the scenario is replayed (expect, expect-not,
  // show): the replay stops at the same violation.
  std::vector<std::string> replayCheck;
};

// What a command of the soak was, as far as the ledger needs to know.
struct SoakCommand {
  enum Kind {
    kOther,
    kLogin,
    kClaimOnlinePrize,   // client 84210
    kOpenLotteryMenu,    // select with menu id 0 or 65000
    kLotteryDraw,        // client 150320
    kLotteryTake,        // client 150321
    kLotteryRefresh,     // client 150319
    kSetWatched,         // set of TotalOnlineDays or LastContinueDays
    kGiftQueryAnswer,    // the gift service tells the card
    kGiftClaimAnswer,    // the gift service answers a claim
  };
  Kind kind = kOther;
  std::string player;
  std::string property;  // kSetWatched
  int value = 0;         // kSetWatched: the value written
  int request = 0;       // kGiftClaimAnswer: the claim answered (SoakLedger::GiftClaim)
  bool success = false;  // kGiftClaimAnswer
  // A fault armed for this command only (a refused placement, an item that
  // cannot be created): a claim or take that gives nothing is no fault of
  // the library then.
  bool faultArmed = false;
};

struct SoakLedgerConfig {
  std::vector<int> ticketItems;  // the lottery's ticket items
  int refreshPrice = 0;          // the lottery's price of a new prize list
  int giftClaimLimit = -1;       // the most items one gift claim may ask for; -1 none
};

// What a soak counted: invariant checks made and prizes seen given, per
// seed in the ledger and summed over the seeds in the run's summary.
struct SoakTally {
  long checks = 0;
  long onlinePrizes = 0;
  long lotteryPrizes = 0;
  long letters = 0;
  long giftMails = 0;
  // Lottery prizes drawn and dropped by a restart without keep-data: the
  // cost of a server that does not keep runtime data values.
  long lotteryPrizesLostToRestarts = 0;
  // How often each rule path the ledger knows was exercised, by name
  // (SoakCoveragePaths lists them all).
  std::map<std::string, long> paths;

  SoakTally& operator+=(const SoakTally& other) {
    for (const auto& [path, count] : other.paths) paths[path] += count;
    checks += other.checks;
    onlinePrizes += other.onlinePrizes;
    lotteryPrizes += other.lotteryPrizes;
    letters += other.letters;
    giftMails += other.giftMails;
    lotteryPrizesLostToRestarts += other.lotteryPrizesLostToRestarts;
    return *this;
  }
};

// Every rule path the ledger counts, in the order the summary lists them.
const std::vector<std::string>& SoakCoveragePaths();

// An online prize series as the server configured it.
struct SoakOnlinePrize {
  int activeSeconds = 0;
  int item = 0;
};

class SoakLedger {
 public:
  // The letter subjects the soak configures for its letter activities.
  static std::string LetterSubject(int activityId);
  // The title of the gift-card mail.
  static constexpr const char* kGiftMailTitle = "SystemMail_Title_000005";

  explicit SoakLedger(const SoakLedgerConfig& config) : config_(config) {}

  // ---- What the simulated server does -----------------------------------
  void Login(const std::string& player, ReferenceHost& host);
  // A logout, or a restart that ends a session; stored: the server handed
  // the session to the online-time store (event 1008) first.
  void Logout(const std::string& player, ReferenceHost& host, bool stored = true);
  void ClockCorrected(bool backwards);
  void OnlineSeries(const std::vector<SoakOnlinePrize>& series);
  // An activity's state; for the letter activities (ids 6001, 6002, 8001)
  // also the watched property, the target and the start day.
  void ActivityState(int type, int activityId, int state);
  // rewards: the parameter's reward list ("7001,1;7002,2"); content: the
  // letter's text after the subject.
  void LetterActivity(int activityId, const std::string& property, int target,
                      const std::string& rewards = "", const std::string& content = "");
  void DatePrizeStart(int activityId, int startYear, int startMonth, int startDay);
  void Gathering(const std::string& player, bool on);
  // The gift service told the player's card (count items) with token.
  void GiftToken(const std::string& player, int token, const std::string& card, int count);
  // The server restarted; without keep-data the players' runtime data
  // values (a drawn, not yet taken lottery prize) are gone.
  void Restarted(bool keptData, ReferenceHost& host);

  // A claim of a gift the library made, as the service recorded it.
  struct GiftClaim {
    std::string player;
    std::string card;
    int count = 0;
    int mails = 0;                 // gift mails that came for it
    int restartsBefore = 0;        // restarts seen before the claim
    bool answered = false;         // some answer came for it
  };
  // The claims the library made, by request number; the soak answers them.
  const std::map<int, GiftClaim>& GiftClaims() const { return giftClaims_; }
  // The request number of the latest claim seen, 0 before the first.
  int LatestGiftClaim() const { return nextGiftClaim_ - 1; }

  // Takes the command's output lines and checks the invariants; the first
  // violation found, or nothing.
  std::optional<SoakViolation> AfterCommand(const SoakCommand& command,
                                            const std::vector<std::string>& lines,
                                            ReferenceHost& host);
  // Ticket counts and the like, read before the command runs.
  void BeforeCommand(const SoakCommand& command, ReferenceHost& host);

  const SoakTally& Tally() const { return tally_; }
  const SoakLedgerConfig& Config() const { return config_; }

 private:
  struct Player {
    bool online = false;
    std::int64_t loginMoment = 0;
    std::int64_t storedOnline = 0;  // the sessions handed to the store on event 1008
    int onlineGiven = 0;
    int announcedDue = -1;  // the prize index last announced as due in this session
    bool gathering = false;
    int lotteryPending = 0;
    std::set<int> freeDrawDays;  // lottery days of the player's free draws
    int lastFreeDrawDate = 0;    // the date of the last free draw, 0 before the first
    // A session ran while the clock was set back: the library may count less
    // online time than the ledger, so a prize is not demanded on its count.
    bool onlineTimeUncertain = false;
    int countingChanges = 0;     // changes counted for activity 6002
    std::int64_t drawnAt = 0;    // the moment of the draw of lotteryPending
  };
  struct GiftToldCard {
    std::string player;
    std::string card;
    int count = 0;
  };
  struct LetterActivityState {
    int state = 0;
    std::string property;
    int target = 0;
    std::int64_t startDay = 0;  // days since 1970 of the start day (date prizes)
    bool hasStart = false;
    std::string attachment;  // the letter's attachment text, as the rewards give it
    std::string content;
  };

  Player& At(const std::string& player) { return players_[player]; }
  // Counts one pass through the rule path (a name of SoakCoveragePaths).
  void Cover(const char* path) { ++tally_.paths[path]; }
  std::int64_t OnlineTime(const Player& player, std::int64_t now) const;
  int TicketCount(ReferenceHost& host, const std::string& player) const;
  static int DateNumber(ReferenceHost& host);

  std::optional<SoakViolation> CheckOnlineClaim(const SoakCommand& command,
                                                const std::vector<std::string>& lines,
                                                ReferenceHost& host);
  std::optional<SoakViolation> CheckLottery(const SoakCommand& command,
                                            const std::vector<std::string>& lines,
                                            ReferenceHost& host);
  std::optional<SoakViolation> CheckLetters(const SoakCommand& command,
                                            const std::vector<std::string>& lines,
                                            ReferenceHost& host);
  std::optional<SoakViolation> CheckGift(const SoakCommand& command,
                                         const std::vector<std::string>& lines);

  SoakLedgerConfig config_;
  std::map<std::string, Player> players_;
  std::vector<SoakOnlinePrize> onlineSeries_;
  int onlineState_ = 0;
  std::map<int, LetterActivityState> letterActivities_;  // by activity id
  int lotteryDay_ = 0;  // the lottery's current day as the menu openings set it
  int npcDate_ = 0;     // the date the NPC's menu last moved the lottery day to
  std::map<int, GiftToldCard> giftTokens_;  // by token
  std::map<int, GiftClaim> giftClaims_;
  int nextGiftClaim_ = 1;
  int restarts_ = 0;
  int freshmanState_ = 0;
  int ticketsBefore_ = 0;
  // Read before the command: the player's prize list (lottery draw), money
  // (refresh), items in the bag and the first ticket id held (draw).
  std::vector<int> prizeListBefore_;
  std::vector<int> gradesBefore_;  // the grade of each row of prizeListBefore_
  int moneyBefore_ = 0;
  int bagBefore_ = 0;
  int firstTicketHeld_ = 0;

  SoakTally tally_;
};
