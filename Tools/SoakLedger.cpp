/*
 * Keeps a ledger of what the simulated server told the activity modules and what each player has
 * earned, then checks every command's output lines against the activities' rules. As the run goes,
 * the driver reports server events to the ledger: logins, activity pushes, letter activities, gift
 * tokens and restarts. Before each command, BeforeCommand takes a snapshot of the bag count,
 * tickets, prize list and money. After the command, AfterCommand runs the gift, letter,
 * online-claim and lottery checks in that order and answers the first broken invariant, together
 * with the check lines that would replay it. While checking, it updates the ledger's state, counts
 * checks and outcomes in tally_, and passes the paths of SoakCoveragePaths to Cover as they are
 * reached.
 */
#include "Tools/SoakLedger.h"

#include <algorithm>
#include <cstddef>

#include "Host/ReferenceHost.h"
#include "Host/ScenarioScript.h"

namespace {

// Host texts the ledger reads.
constexpr const char* kGiftCountProperty = "GetGiftCount";
constexpr const char* kPendingPrizeData = "LotteryPropIDPlayerTemp";
constexpr const char* kCountingProperty = "TotalOnlineActivityDays";
constexpr const char* kNpcDateProperty = "DailyLotteryDate";
constexpr const char* kOnlineDaysProperty = "TotalOnlineDays";
constexpr const char* kContinueDaysProperty = "LastContinueDays";
// Message numbers as they follow the player in custom lines; for kPrizeDueMessage the one word
// after the number is the index of the prize that has fallen due.
constexpr int kPrizeDueMessage = 80010;
constexpr int kPrizeGivenMessage = 80012;
constexpr int kDrawResultMessage = 101023;
constexpr int kPrizeTakenMessage = 101025;
// The system texts keep their quotes because sysinfo lines are matched by prefix with the token
// exactly as it is written.
constexpr const char* kRefreshPaidText = "\"32039\"";
constexpr int kOnlinePrizeType = 2;
constexpr int kFreshmanType = 1;
constexpr int kCountingActivity = 6002;
constexpr int kDatePrizeType = 8;
// The record and its columns that BeforeCommand reads to list the prizes and grades on offer
// before a draw.
constexpr const char* kPrizeListRecord = "DailyLottoryRec";
constexpr int kPrizeIdColumn = 0;
constexpr int kGradeColumn = 1;
constexpr const char* kDrawnGradeData = "LotteryPropIDVeryGoodLevel";
constexpr int kMoneyType = 0;
constexpr const char* kDrawRefusedText = "\"32112\"";
constexpr const char* kRefreshRefusedText = "\"32002\"";
// Appended after "card,count" to form the attachment the gift mail must carry.
constexpr const char* kGiftAttachmentTail = ",0,0,;";

// The tokens of an output line, read by the scenario language's own
// tokenizer (output lines write their values as scenarios do); none for a
// line it cannot read.
std::vector<std::string> Words(const std::string& line) {
  // SplitTokens throws ScenarioError on a line it cannot read; an empty vector fails every index
  // check after it, so WordInt answers 0 for all its words.
  try {
    return SplitTokens(line);
  } catch (const ScenarioError&) {
    return {};
  }
}

// Answers 0 both for a missing word and for one std::stoi rejects (not a number, or out of range);
// a word that only starts with digits still reads as that number.
int WordInt(const std::vector<std::string>& words, std::size_t index) {
  if (index >= words.size()) return 0;
  try {
    return std::stoi(words[index]);
  } catch (const std::exception&) {
    return 0;
  }
}

// rfind from position 0 can only match at the start, so this tests for a prefix without scanning
// the line.
bool StartsWith(const std::string& line, const std::string& prefix) { return line.rfind(prefix, 0) == 0; }

// The quoted wide texts of a letter line, unescaped: sender, receiver,
// title, content, attachment, last.
std::vector<std::string> LetterTexts(const std::string& line) {
  std::vector<std::string> texts;
  try {
    for (const std::string& token : Words(line)) {
      // Only quoted wide tokens are kept, in line order, so index 1 is the receiver, 2 the title,
      // 3 the content and 4 the attachment, as CheckLetters and CheckGift read them.
      if (IsQuotedText(token, true)) texts.push_back(UnquoteText(token));
    }
  } catch (const ScenarioError&) {
    // A text the tokenizer cannot read is left out: the checks then see
    // fewer texts than a letter has, and report the letter.
  }
  return texts;
}

// A custom message line for player: its numbers after the player, or
// nothing when the line is none.
bool CustomMessage(const std::string& line, const std::string& player, std::vector<int>& numbers) {
  // The prefix test comes first so that lines of other kinds are never tokenized; numbers is
  // cleared only on a match, so callers must read it only when the answer is true.
  if (!StartsWith(line, "custom ")) return false;
  const std::vector<std::string> words = Words(line);
  if (words.size() < 3 || words[1] != player) return false;
  numbers.clear();
  // A word that is not a number enters as 0 instead of being skipped, so positions stay fixed:
  // numbers[0] is always the message number.
  for (std::size_t i = 2; i < words.size(); ++i) numbers.push_back(WordInt(words, i));
  return true;
}

SoakViolation Violation(const std::string& invariant, const std::string& detail,
                        std::vector<std::string> replayCheck) {
  return SoakViolation{invariant, detail, std::move(replayCheck)};
}

}  // namespace

const std::vector<std::string>& SoakCoveragePaths() {
  // A function-local static, so the reference stays valid for the whole run.
  static const std::vector<std::string> kPaths = {
      "letter at target",
      "counting letter at target",
      "date letter at target",
      "date letter capped by the days lasted",
      "watched change while the activity is off",
      "run of days broken",
      "freshman claim",
      "freshman claim cut to the limit",
      "freshman limit absent",
      "freshman card told while closed",
      "claim answered after restart",
      "claim answered while closed",
      "claim answered after logout",
      "claim answer doubled",
      "claim refused by the service",
      "claim claimed again after its time-out",
      "repeat card claimed",
      "online prize given",
      "online prize due, not announced",
      "online claim while off",
      "online claim while gathering",
      "online claim with a full bag",
      "multi-prize rate read while off",
      "free draw",
      "ticket draw",
      "free draw refused: pending prize",
      "draw refused: no ticket",
      "prize taken later than drawn",
      "take with a full bag",
      "refresh paid",
      "refresh refused",
      "refresh with money equal to the price",
  };
  return kPaths;
}

std::string SoakLedger::LetterSubject(int activityId) {
  // CheckLetters maps a letter's title back to its activity by comparing it with this text for
  // every known activity id.
  return "SoakPrize" + std::to_string(activityId);
}

// ---- What the simulated server does ----------------------------------------

void SoakLedger::Login(const std::string& player, ReferenceHost& host) {
  Player& state = At(player);
  state.online = true;
  // loginMoment is where OnlineTime and Logout start counting the running session; announcedDue -1
  // means no due prize is known, so each session must be announced afresh.
  state.loginMoment = host.NowSeconds();
  state.announcedDue = -1;
}

void SoakLedger::Logout(const std::string& player, ReferenceHost& host, bool stored) {
  Player& state = At(player);
  // Logging out a player who is already offline changes nothing, so a doubled logout cannot add
  // time twice.
  if (!state.online) return;
  // The store of event 1008 adds the time since login; a clock set back
  // below the login moment adds nothing, as the library counts nothing.
  if (stored) state.storedOnline += std::max<std::int64_t>(host.NowSeconds() - state.loginMoment, 0);
  state.online = false;
  state.announcedDue = -1;
}

void SoakLedger::ClockCorrected(bool backwards) {
  // A clock set back shortens every running session: a prize announced as
  // due may be due no longer, and the library may count less than the
  // ledger from now on.
  if (!backwards) return;
  for (auto& [name, player] : players_) {
    player.announcedDue = -1;
    // onlineTimeUncertain turns off the ledger's own due-by-time reckoning in CheckOnlineClaim, so
    // only announced prizes are then demanded of a claim.
    if (player.online) player.onlineTimeUncertain = true;
  }
}

void SoakLedger::OnlineSeries(const std::vector<SoakOnlinePrize>& series) {
  onlineSeries_ = series;
  // Announcements name indices into the old series, so all of them are forgotten.
  for (auto& [name, player] : players_) player.announcedDue = -1;
}

void SoakLedger::ActivityState(int type, int activityId, int state) {
  // The type selects the module. Letter activities are matched by id through find, so a state
  // pushed for an id LetterActivity never registered creates no entry.
  if (type == kOnlinePrizeType) onlineState_ = state;
  if (type == kFreshmanType) freshmanState_ = state;
  auto found = letterActivities_.find(activityId);
  if (found != letterActivities_.end()) found->second.state = state;
}

void SoakLedger::LetterActivity(int activityId, const std::string& property, int target,
                                const std::string& rewards, const std::string& content) {
  // operator[] creates the activity when it is new; its state keeps whatever it held before, or
  // the default for a new one.
  LetterActivityState& activity = letterActivities_[activityId];
  activity.property = property;
  activity.target = target;
  activity.content = content;
  // Each reward "item,count" travels as "item,count,,,;".
  activity.attachment.clear();
  // For example, "101,2;102,1" becomes "101,2,,,;102,1,,,;". Empty pieces, from ";;" or a trailing
  // ';', add nothing.
  std::size_t begin = 0;
  while (begin < rewards.size()) {
    std::size_t end = rewards.find(';', begin);
    if (end == std::string::npos) end = rewards.size();
    if (end > begin) activity.attachment += rewards.substr(begin, end - begin) + ",,,;";
    // Once no ';' is left, end is the size, so end + 1 moves begin past the end and stops the
    // loop.
    begin = end + 1;
  }
}

void SoakLedger::DatePrizeStart(int activityId, int startYear, int startMonth, int startDay) {
  LetterActivityState& activity = letterActivities_[activityId];
  // Stored as a day number so that CheckLetters can subtract it from today's; hasStart is what
  // marks the activity as a date prize.
  activity.startDay = DaysFromCivil(startYear, startMonth, startDay);
  activity.hasStart = true;
}

void SoakLedger::Gathering(const std::string& player, bool on) { At(player).gathering = on; }

void SoakLedger::GiftToken(const std::string& player, int token, const std::string& card,
                           int count) {
  // A token told again overwrites the earlier card, player and count for that token.
  giftTokens_[token] = GiftToldCard{player, card, count};
}

void SoakLedger::Restarted(bool keptData, ReferenceHost& host) {
  HostKernel& kernel = host.Kernel();
  ++restarts_;
  for (auto& [name, player] : players_) {
    const ObjectId id = host.FindNamed(name);
    // A prize drawn but not taken is lost when the server kept no data; it is counted, and the
    // take checks then expect nothing to be waiting.
    if (!keptData && player.lotteryPending != 0) {
      ++tally_.lotteryPrizesLostToRestarts;
      player.lotteryPending = 0;
    }
    // The counting activity's count lives in a player property: what the
    // server kept of it is what counts on.
    player.countingChanges = kernel.QueryInt(id, kCountingProperty);
    player.announcedDue = -1;
  }
  // Module-wide memory is gone: the server pushes the activities again.
  onlineSeries_.clear();
  onlineState_ = 0;
  freshmanState_ = 0;
  // Each letter activity drops back to its default state, so its state, property, target, content
  // and start are gone until they are pushed again. Without a start, a former date prize is then
  // judged as a plain letter activity.
  for (auto& [id, activity] : letterActivities_) activity = LetterActivityState();
  // With lotteryDay_ at 0, no free draw is due until a menu opening sets the day again.
  lotteryDay_ = 0;
  npcDate_ = 0;
  const ObjectId npc = host.FindNamed("Npc");
  // The NPC's stored date is restored when the NPC exists, so a menu opened later the same day
  // does not move the lottery day.
  if (!npc.IsNull()) npcDate_ = kernel.QueryInt(npc, kNpcDateProperty);
}

// ---- Reading the host -------------------------------------------------------

std::int64_t SoakLedger::OnlineTime(const Player& player, std::int64_t now) const {
  std::int64_t total = player.storedOnline;
  // A negative elapsed time, after the clock was set back below loginMoment, adds 0, matching
  // Logout.
  if (player.online) total += std::max<std::int64_t>(now - player.loginMoment, 0);
  return total;
}

int SoakLedger::TicketCount(ReferenceHost& host, const std::string& player) const {
  const ObjectId toolBox = host.ToolBoxOf(host.FindNamed(player));
  int count = 0;
  // Sums every configured ticket item, so a player holding 2 of one ticket and 3 of another has 5.
  for (int ticket : config_.ticketItems) {
    count += host.StandIns().container.CountItems(&host.Kernel(), toolBox, ticket);
  }
  return count;
}

int SoakLedger::DateNumber(ReferenceHost& host) {
  const LocalTime local = host.Kernel().Clock().Local();
  // Packs the local date as a number that orders like the days themselves; month 3, day 7
  // contribute 307.
  return local.year * 10000 + local.month * 100 + local.day;
}

void SoakLedger::BeforeCommand(const SoakCommand& command, ReferenceHost& host) {
  // Commands without a player leave every snapshot field as the last command left it.
  if (command.player.empty()) return;
  const ObjectId id = host.FindNamed(command.player);
  const ObjectId toolBox = host.ToolBoxOf(id);
  ContainerBaseStandIn& container = host.StandIns().container;
  // The bag count before the command, against which the online claim and take checks measure what
  // was placed.
  bagBefore_ = container.ItemCount(toolBox);
  if (command.kind == SoakCommand::kLotteryDraw) {
    ticketsBefore_ = TicketCount(host, command.player);
    // firstTicketHeld_ is the first item, in config_.ticketItems order, that the player holds; it
    // stays 0 when the player holds none.
    firstTicketHeld_ = 0;
    for (int ticket : config_.ticketItems) {
      if (container.CountItems(&host.Kernel(), toolBox, ticket) > 0) {
        firstTicketHeld_ = ticket;
        break;
      }
    }
    // The list as the server holds it, read past the kernel.
    prizeListBefore_.clear();
    gradesBefore_.clear();
    ObjectStore& objects = host.Kernel().Objects();
    const std::vector<RecordRow>* rows = objects.RecordRows(id, kPrizeListRecord);
    // A missing record yields no rows. A row without a prize id cell is skipped whole, and a
    // missing grade enters as 0, so prizeListBefore_ and gradesBefore_ stay parallel.
    for (std::size_t row = 0; rows != nullptr && row < rows->size(); ++row) {
      const HostValue* cell =
          objects.Cell(id, kPrizeListRecord, static_cast<int>(row), kPrizeIdColumn);
      const HostValue* grade =
          objects.Cell(id, kPrizeListRecord, static_cast<int>(row), kGradeColumn);
      if (cell != nullptr) {
        prizeListBefore_.push_back(static_cast<int>(cell->integer));
        gradesBefore_.push_back(grade != nullptr ? static_cast<int>(grade->integer) : 0);
      }
    }
  }
  if (command.kind == SoakCommand::kLotteryRefresh) {
    // Only money of type kMoneyType is read, the type the price line of a refresh names.
    moneyBefore_ = host.StandIns().capital.HeldCapital(id, kMoneyType);
  }
}

// ---- The checks -------------------------------------------------------------

std::optional<SoakViolation> SoakLedger::AfterCommand(const SoakCommand& command,
                                                      const std::vector<std::string>& lines,
                                                      ReferenceHost& host) {
  // Effects that only some requests may have.
  for (const std::string& line : lines) {
    // Every output line counts as one check, whatever its kind.
    ++tally_.checks;
    const bool bagPlus = StartsWith(line, "bag+ ");
    if (bagPlus || StartsWith(line, "bag- ") || StartsWith(line, "capital- ")) {
      const std::vector<std::string> words = Words(line);
      const bool byPlayer = words.size() > 1 && words[1] == command.player;
      // A bag+ line may come only from an online claim or a lottery take, a bag- line only from a
      // draw, and a capital- line only from a refresh, and each only for the command's own player.
      // The first line breaking this ends the check.
      const bool allowed =
          byPlayer && (bagPlus ? command.kind == SoakCommand::kClaimOnlinePrize ||
                                     command.kind == SoakCommand::kLotteryTake
                       : StartsWith(line, "bag- ") ? command.kind == SoakCommand::kLotteryDraw
                                                   : command.kind == SoakCommand::kLotteryRefresh);
      if (!allowed) {
        return Violation("effect-without-request",
                         "\"" + line + "\" came without a request of that player that gives it",
                         {"expect-not " + line});
      }
    }
    if (StartsWith(line, "custom ")) {
      const std::vector<std::string> words = Words(line);
      // Only the four-word form "custom PLAYER 80010 INDEX" records an announcement. It is kept
      // for the player the line names, even when that is not the command's player.
      if (words.size() == 4 && WordInt(words, 2) == kPrizeDueMessage) {
        At(words[1]).announcedDue = WordInt(words, 3);
      }
    }
  }
  // The checks run in this order and stop at the first violation, so the later checks, and the
  // ledger updates they make, are skipped for that command.
  if (auto broken = CheckGift(command, lines)) return broken;
  if (auto broken = CheckLetters(command, lines, host)) return broken;
  if (command.kind == SoakCommand::kClaimOnlinePrize) {
    if (auto broken = CheckOnlineClaim(command, lines, host)) return broken;
  }
  if (auto broken = CheckLottery(command, lines, host)) return broken;
  // The prize count moves only with a prize given, whatever the command.
  auto player = players_.find(command.player);
  if (player == players_.end()) return std::nullopt;
  ++tally_.checks;
  const int counted = host.Kernel().QueryInt(host.FindNamed(command.player), kGiftCountProperty);
  // onlineGiven is raised only by CheckOnlineClaim for each accepted placement, so the property
  // must equal the number of prizes the ledger accepted.
  if (counted != player->second.onlineGiven) {
    return Violation("online-prize-count",
                     command.player + "'s GetGiftCount is " + std::to_string(counted) + ", " +
                         std::to_string(player->second.onlineGiven) + " prizes were given",
                     {"show " + command.player + " GetGiftCount",
                      "expect value " + command.player + " GetGiftCount " +
                          std::to_string(player->second.onlineGiven)});
  }
  return std::nullopt;
}

std::optional<SoakViolation> SoakLedger::CheckOnlineClaim(const SoakCommand& command,
                                                          const std::vector<std::string>& lines,
                                                          ReferenceHost& host) {
  Player& player = At(command.player);
  const std::int64_t now = host.NowSeconds();
  // A snapshot of the count, because the loop raises onlineGiven with each placement while the due
  // checks after it need the count from before the claim.
  const int givenBefore = player.onlineGiven;
  int placed = 0;
  int givenMessages = 0;
  std::vector<int> numbers;
  for (const std::string& line : lines) {
    // Only a custom line for this player whose single number is the given message counts as a told
    // prize.
    if (CustomMessage(line, command.player, numbers) && numbers.size() == 1 &&
        numbers[0] == kPrizeGivenMessage) {
      ++givenMessages;
    }
    if (!StartsWith(line, "bag+ ")) continue;
    ++placed;
    ++tally_.checks;
    // Word 2 of "bag+ PLAYER ITEM ..." is the item placed.
    const int item = WordInt(Words(line), 2);
    const int n = player.onlineGiven;
    // Each placement must be the series entry at the current count while the activity is on.
    // Because the count rises after each one, two placements must match two consecutive entries.
    if (onlineState_ < 1 || n >= static_cast<int>(onlineSeries_.size()) ||
        onlineSeries_[static_cast<std::size_t>(n)].item != item) {
      return Violation("online-prize-once",
                       command.player + " got item " + std::to_string(item) + " with " +
                           std::to_string(n) +
                           " prizes given: it is not the next prize of the series, or the "
                           "activity is off",
                       {"expect-not " + line});
    }
    const std::int64_t online = OnlineTime(player, now);
    const int threshold = onlineSeries_[static_cast<std::size_t>(n)].activeSeconds;
    // The threshold compares against all online time, stored plus the running session. For
    // example, 300 stored plus 50 since login gives 350, short of a threshold of 400, which is a
    // violation.
    if (online < threshold) {
      return Violation("online-prize-threshold",
                       command.player + " got prize " + std::to_string(n) + " after " +
                           std::to_string(online) + " s online; it needs " +
                           std::to_string(threshold) + " s",
                       {"expect-not " + line});
    }
    ++player.onlineGiven;
    ++tally_.onlinePrizes;
  }
  ++tally_.checks;
  // Told prizes and placed items must match one for one, in both directions.
  if (givenMessages != placed) {
    return Violation("online-prize-in-bag",
                     command.player + " was told " + std::to_string(givenMessages) +
                         " prizes were given, " + std::to_string(placed) + " reached the bag",
                     {placed == 0 ? "expect-not custom " + command.player + " 80012"
                                  : "expect custom " + command.player + " 80012"});
  }
  if (placed > 0) Cover("online prize given");
  // A prize placed while the library's last announcement did not name the prize index this claim
  // started from.
  if (placed > 0 && player.announcedDue != givenBefore) Cover("online prize due, not announced");
  if (onlineState_ < 1) Cover("online claim while off");
  if (player.gathering) Cover("online claim while gathering");
  // The bag holds what was placed, no more and no less.
  ++tally_.checks;
  const ObjectId toolBox = host.ToolBoxOf(host.FindNamed(command.player));
  const ContainerBaseStandIn& container = host.StandIns().container;
  const int held = container.ItemCount(toolBox);
  // The bag must grow by exactly the placements: 10 items before and 1 placed must leave 11.
  if (held != bagBefore_ + placed) {
    return Violation("online-prize-in-bag",
                     command.player + "'s bag went from " + std::to_string(bagBefore_) + " to " +
                         std::to_string(held) + " items on a claim that placed " +
                         std::to_string(placed),
                     {placed == 0 ? "expect-not bag+ " + command.player + " *"
                                  : "expect bag+ " + command.player + " *"});
  }
  // The next prize is given on a claim that nothing stands in the way of
  // (the activity runs, the player is not gathering, the bag has room, no
  // fault was armed) once it is due: announced by the library, or by the
  // ledger's own count of the player's online time.
  ++tally_.checks;
  // Room is judged on the count before the claim, against the bag's capacity.
  const bool room = bagBefore_ < container.Capacity(toolBox);
  if (!room) Cover("online claim with a full bag");
  // A series entry with item 0 or less is never owed, and past the end of the series nothing is
  // owed.
  const bool hasNext = givenBefore < static_cast<int>(onlineSeries_.size()) &&
                       onlineSeries_[static_cast<std::size_t>(givenBefore)].item > 0;
  // Once a clock correction made the time uncertain, the ledger's own count no longer makes a
  // prize due; only an announcement does.
  const bool dueByTime =
      hasNext && !player.onlineTimeUncertain &&
      OnlineTime(player, now) >=
          onlineSeries_[static_cast<std::size_t>(givenBefore)].activeSeconds;
  const bool announced = hasNext && player.announcedDue == givenBefore;
  // An armed fault or anything else in the way excuses an empty claim; otherwise a due prize that
  // was not placed is a violation.
  if (placed == 0 && (announced || dueByTime) && onlineState_ >= 1 && !player.gathering && room &&
      !command.faultArmed) {
    return Violation("online-prize-claimable",
                     command.player + "'s prize " + std::to_string(givenBefore) + " was due (" +
                         (announced ? "announced" : "not announced") + ", " +
                         std::to_string(OnlineTime(player, now)) + " s online of " +
                         std::to_string(
                             onlineSeries_[static_cast<std::size_t>(givenBefore)].activeSeconds) +
                         "), and a claim with nothing in its way gave nothing",
                     {"expect bag+ " + command.player + " " +
                      std::to_string(onlineSeries_[static_cast<std::size_t>(givenBefore)].item)});
  }
  return std::nullopt;
}

std::optional<SoakViolation> SoakLedger::CheckLottery(const SoakCommand& command,
                                                      const std::vector<std::string>& lines,
                                                      ReferenceHost& host) {
  if (command.kind == SoakCommand::kOpenLotteryMenu) {
    // The lottery day moves to today only when the NPC's date is behind; after the clock is set
    // back, both dates stay where they were.
    const int today = DateNumber(host);
    if (npcDate_ < today) {
      npcDate_ = today;
      lotteryDay_ = today;
    }
    return std::nullopt;
  }
  // Commands other than draw, take and refresh leave the lottery alone.
  if (command.kind != SoakCommand::kLotteryDraw && command.kind != SoakCommand::kLotteryTake &&
      command.kind != SoakCommand::kLotteryRefresh) {
    return std::nullopt;
  }
  Player& player = At(command.player);
  const std::string& name = command.player;
  std::vector<int> numbers;
  std::vector<std::vector<int>> draws;
  std::vector<std::string> ticketLines;
  std::vector<std::string> placements;
  std::vector<std::string> deductions;
  bool taken = false;
  bool refreshPaid = false;
  bool refused = false;  // a draw or refresh refused with a system text
  // The chain of else-ifs puts each line in at most one bucket. A paid refresh is told as sysinfo
  // type 1, and refusals as type 2 with one of the two refusal texts.
  for (const std::string& line : lines) {
    if (CustomMessage(line, name, numbers)) {
      // A draw message keeps all its numbers: index 2 is the kind (0 for a free draw) and index 3
      // the prize, as read further down.
      if (!numbers.empty() && numbers[0] == kDrawResultMessage) draws.push_back(numbers);
      if (numbers.size() == 1 && numbers[0] == kPrizeTakenMessage) taken = true;
    } else if (StartsWith(line, "bag- ")) {
      ticketLines.push_back(line);
    } else if (StartsWith(line, "bag+ ")) {
      placements.push_back(line);
    } else if (StartsWith(line, "capital- ")) {
      deductions.push_back(line);
    } else if (StartsWith(line, "sysinfo " + name + " 1 " + kRefreshPaidText)) {
      refreshPaid = true;
    } else if (StartsWith(line, "sysinfo " + name + " 2 " + kDrawRefusedText) ||
               StartsWith(line, "sysinfo " + name + " 2 " + kRefreshRefusedText)) {
      refused = true;
    }
  }

  if (command.kind == SoakCommand::kLotteryDraw) {
    ++tally_.checks;
    const int ticketsAfter = TicketCount(host, name);
    // The day's free draw is due once the lottery day has moved past the
    // player's last free draw; nothing but a waiting prize stands in its way.
    const bool freeDue =
        lotteryDay_ != 0 && lotteryDay_ > player.lastFreeDrawDate && player.lotteryPending == 0;
    if (freeDue) {
      ++tally_.checks;
      // A free draw that is due must come out as kind 0; a missing kind counts as charged.
      const bool charged = !draws.empty() && (draws.front().size() < 3 || draws.front()[2] != 0);
      bool silentWithPrize = false;
      // No draw message and no refusal is allowed only when none of the listed grades equals the
      // grade the library stored for the draw.
      if (draws.empty() && !refused) {
        // A draw may come out empty only when the list holds no prize of
        // the grade drawn.
        const int grade = host.Kernel().QueryDataInt(host.FindNamed(name), kDrawnGradeData);
        silentWithPrize =
            std::find(gradesBefore_.begin(), gradesBefore_.end(), grade) != gradesBefore_.end();
      }
      if (refused || charged || silentWithPrize) {
        return Violation("lottery-free-draw-given",
                         name + "'s free draw was due on lottery day " +
                             std::to_string(lotteryDay_) + " (last free draw " +
                             std::to_string(player.lastFreeDrawDate) + ") and was " +
                             (refused   ? "refused"
                              : charged ? "charged as a ticket draw"
                                        : "not given, with a prize of the drawn grade listed"),
                         {charged || draws.empty() ? "expect custom " + name + " 101023 * 0 *"
                                                   : "expect-not sysinfo " + name + " 2 *"});
      }
    }
    if (refused) Cover("draw refused: no ticket");
    // Only a coverage note: a waiting prize blocked a free draw that would otherwise have been
    // due.
    if (player.lotteryPending != 0 && lotteryDay_ != 0 && lotteryDay_ > player.lastFreeDrawDate) {
      Cover("free draw refused: pending prize");
    }
    // A draw that drew nothing may take no ticket, whether by a removal line or by a change in the
    // count, and it changes no ledger state.
    if (draws.empty()) {
      if (!ticketLines.empty() || ticketsAfter != ticketsBefore_) {
        return Violation("lottery-ticket-taken",
                         name + " lost a ticket on a draw that drew nothing",
                         {ticketLines.empty() ? "expect-not custom " + name + " 101026 *"
                                              : "expect-not " + ticketLines.front()});
      }
      return std::nullopt;
    }
    const std::vector<int>& draw = draws.front();
    const int kind = draw.size() > 2 ? draw[2] : -1;
    const int prize = draw.size() > 3 ? draw[3] : 0;
    const std::string drawLine = "custom " + name + " 101023 *";
    ++tally_.checks;
    // The prize must be one that was on the list read before the command.
    if (std::find(prizeListBefore_.begin(), prizeListBefore_.end(), prize) ==
        prizeListBefore_.end()) {
      return Violation("lottery-prize-listed",
                       name + " drew prize " + std::to_string(prize) +
                           ", which is not on the prize list held before the draw",
                       {"expect-not custom " + name + " 101023 * * " + std::to_string(prize)});
    }
    // A second draw message in one command, or any draw while a prize is waiting, means the
    // waiting prize was overwritten.
    if (draws.size() > 1 || player.lotteryPending != 0) {
      return Violation("lottery-prize-kept",
                       name + " drew while prize " + std::to_string(player.lotteryPending) +
                           " was waiting to be taken: the waiting prize is gone",
                       {"expect-not " + drawLine});
    }
    if (kind == 0) {
      if (!ticketLines.empty() || ticketsAfter != ticketsBefore_) {
        return Violation("lottery-ticket-taken", name + "'s free draw took a ticket",
                         {ticketLines.empty() ? "expect-not custom " + name + " 101026 *"
                                              : "expect-not " + ticketLines.front()});
      }
      ++tally_.checks;
      // With no lottery day set, any free draw is a violation; freeDrawDays records each day's
      // free draw, so a second one on the same day is also caught.
      if (lotteryDay_ == 0 || player.freeDrawDays.count(lotteryDay_) != 0) {
        return Violation("lottery-free-draw",
                         name + " got a second free draw on lottery day " +
                             std::to_string(lotteryDay_),
                         {"expect-not custom " + name + " 101023 * 0 *"});
      }
      player.freeDrawDays.insert(lotteryDay_);
      Cover("free draw");
      // The library stores the lottery day when the clock was set back
      // below it, so that no second free draw falls due the same day.
      player.lastFreeDrawDate = std::max(DateNumber(host), lotteryDay_);
    } else {
      // Exactly one removal line and a ticket count exactly one lower.
      bool oneTicket = ticketLines.size() == 1 && ticketsAfter == ticketsBefore_ - 1;
      if (oneTicket) {
        const std::vector<std::string> words = Words(ticketLines.front());
        const int item = WordInt(words, 2);
        // The ticket spent is the first listed one the player holds.
        oneTicket = WordInt(words, 3) == 1 && item == firstTicketHeld_;
      }
      if (!oneTicket) {
        return Violation("lottery-ticket-taken",
                         name + "'s ticket draw took " + std::to_string(ticketsBefore_ - ticketsAfter) +
                             " tickets (" + std::to_string(ticketLines.size()) +
                             " removals); it takes exactly one, of item " +
                             std::to_string(firstTicketHeld_),
                         {"expect bag- " + name + " " + std::to_string(firstTicketHeld_) + " 1"});
      }
    }
    if (kind != 0) Cover("ticket draw");
    // The prize now waits for a take; drawnAt lets the take tell whether time passed between
    // drawing and taking.
    player.lotteryPending = prize;
    player.drawnAt = host.NowSeconds();
    return std::nullopt;
  }

  if (command.kind == SoakCommand::kLotteryTake) {
    ++tally_.checks;
    // Only a coverage note: a prize was waiting while the bag was already full before the take.
    if (player.lotteryPending != 0 &&
        bagBefore_ >= host.StandIns().container.Capacity(host.ToolBoxOf(host.FindNamed(name)))) {
      Cover("take with a full bag");
    }
    // A take gives at most one item, and only when a prize is waiting.
    if (placements.size() > 1 || (placements.size() == 1 && player.lotteryPending == 0)) {
      return Violation("lottery-prize-once",
                       name + " got " + std::to_string(placements.size()) +
                           " items from a take with prize " +
                           std::to_string(player.lotteryPending) + " waiting",
                       {"expect-not " + placements.back()});
    }
    if (placements.size() == 1) {
      const int item = WordInt(Words(placements.front()), 2);
      // The item taken must be the prize the ledger recorded at the draw.
      if (item != player.lotteryPending) {
        return Violation("lottery-prize-kept",
                         name + " took item " + std::to_string(item) + ", the prize drawn was " +
                             std::to_string(player.lotteryPending),
                         {"expect bag+ " + name + " " + std::to_string(player.lotteryPending)});
      }
      if (host.NowSeconds() > player.drawnAt) Cover("prize taken later than drawn");
      // Cleared only after the placement checks pass, so the checks below expect no prize to be
      // waiting any more.
      player.lotteryPending = 0;
      ++tally_.lotteryPrizes;
    }
    ++tally_.checks;
    const int inBag = host.StandIns().container.ItemCount(host.ToolBoxOf(host.FindNamed(name)));
    // The bag must grow by exactly the number of placements.
    if (inBag != bagBefore_ + static_cast<int>(placements.size())) {
      return Violation("lottery-prize-kept",
                       name + "'s bag went from " + std::to_string(bagBefore_) + " to " +
                           std::to_string(inBag) + " items on a take that placed " +
                           std::to_string(placements.size()),
                       {placements.empty() ? "expect-not bag+ " + name + " *"
                                           : "expect bag+ " + name + " *"});
    }
    ++tally_.checks;
    const int held = host.Kernel().QueryDataInt(host.FindNamed(name), kPendingPrizeData);
    // A "taken" message with nothing placed is a violation, as is a waiting prize in the player's
    // data that differs from the ledger's: 0 after a take, or the drawn prize while it still
    // waits.
    if ((taken && placements.empty()) || held != player.lotteryPending) {
      return Violation("lottery-prize-kept",
                       name + "'s drawn prize neither reached the bag nor stays waiting (waiting: " +
                           std::to_string(held) + ", drawn: " +
                           std::to_string(player.lotteryPending) + ")",
                       {"show " + name + " " + kPendingPrizeData,
                        "expect value " + name + " " + kPendingPrizeData + " " +
                            std::to_string(player.lotteryPending)});
    }
    return std::nullopt;
  }

  // A paid refresh takes the price once; a refused one takes nothing.
  ++tally_.checks;
  // Only refresh commands reach this point. A negative configured price counts as 0, and the
  // expected deduction line names money type 0 and that price.
  const int price = std::max(config_.refreshPrice, 0);
  const std::string priceLine = "capital- " + name + " 0 " + std::to_string(price);
  // A paid refresh must make exactly one deduction equal to the price line; a refused one must
  // make none.
  const bool once = refreshPaid ? deductions.size() == 1 && deductions.front() == priceLine
                                : deductions.empty();
  Cover(refreshPaid ? "refresh paid" : "refresh refused");
  if (moneyBefore_ == price) Cover("refresh with money equal to the price");
  ++tally_.checks;
  // A refusal is wrong whenever the money covers the price, including when it equals it: 50 money
  // at a price of 50 must pay.
  if (!refreshPaid && moneyBefore_ >= price) {
    return Violation("lottery-refresh-refused",
                     name + "'s refresh was refused with " + std::to_string(moneyBefore_) +
                         " money at a price of " + std::to_string(price),
                     {"expect " + priceLine});
  }
  if (!once) {
    return Violation("lottery-refresh-price",
                     name + "'s refresh " + (refreshPaid ? "was paid" : "was refused") +
                         " and took " + std::to_string(deductions.size()) + " deductions",
                     {refreshPaid ? "expect " + priceLine : "expect-not capital- " + name + " *"});
  }
  return std::nullopt;
}

std::optional<SoakViolation> SoakLedger::CheckLetters(const SoakCommand& command,
                                                      const std::vector<std::string>& lines,
                                                      ReferenceHost& host) {
  // The letters the rules let this command send, by activity id.
  std::multiset<int> allowed;
  if (command.kind == SoakCommand::kSetWatched && command.property == kContinueDaysProperty &&
      command.value == 0) {
    Cover("run of days broken");
  }
  if (command.kind == SoakCommand::kSetWatched) {
    Player& player = At(command.player);
    for (auto& [id, activity] : letterActivities_) {
      const bool counting = id == kCountingActivity;
      const bool datePrize = activity.hasStart;
      // Each module hears of the property its players' watches name.
      const bool heard = datePrize ? command.property == kContinueDaysProperty
                                   : command.property == kOnlineDaysProperty;
      if (!heard) continue;
      if (activity.state < 1) Cover("watched change while the activity is off");
      // A change heard while the counting activity is off resets its count to 0 instead of
      // advancing it.
      if (counting && activity.state < 1) {
        player.countingChanges = 0;
        continue;
      }
      // An activity that is off, or one that watches a different property, earns nothing from this
      // change.
      if (activity.state < 1 || activity.property != command.property) continue;
      if (counting) {
        // The counting activity rewards the target-th change exactly. With a target of 3, the
        // third change earns a letter and the fourth does not.
        ++player.countingChanges;
        if (player.countingChanges == activity.target) {
          allowed.insert(id);
          Cover("counting letter at target");
        }
      } else if (datePrize) {
        const LocalTime local = host.Kernel().Clock().Local();
        // The activity's day, with its start day as day 1; a day before the start gives 0 or less,
        // which never earns a letter.
        const std::int64_t dayNumber =
            DaysFromCivil(local.year, local.month, local.day) - activity.startDay + 1;
        // The value plus one counts the run of days, capped by the days the activity has lasted. A
        // value of 4 on day 3 counts 3, so a target of 3 earns the letter by the cap.
        const std::int64_t counted = std::min<std::int64_t>(command.value + 1, dayNumber);
        if (dayNumber >= 1 && counted == activity.target) {
          allowed.insert(id);
          Cover(counted < command.value + 1 ? "date letter capped by the days lasted"
                                            : "date letter at target");
        }
      } else if (command.value == activity.target) {
        allowed.insert(id);
        Cover("letter at target");
      }
    }
  }
  for (const std::string& line : lines) {
    if (!StartsWith(line, "letter ")) continue;
    ++tally_.checks;
    const std::vector<std::string> texts = LetterTexts(line);
    const std::string receiver = texts.size() > 1 ? texts[1] : "";
    const std::string title = texts.size() > 2 ? texts[2] : "";
    // Gift mails are judged by CheckGift; here they need only come from a claim answer.
    if (title == kGiftMailTitle) {
      if (command.kind != SoakCommand::kGiftClaimAnswer) {
        return Violation("freshman-mail-after-success",
                         "a gift mail to " + receiver + " came without an answer of the service",
                         {"expect-not " + line});
      }
      continue;
    }
    int id = 0;
    // A title naming no known activity leaves id at 0.
    for (const auto& [activityId, activity] : letterActivities_) {
      if (title == LetterSubject(activityId)) id = activityId;
    }
    auto found = allowed.find(id);
    // The letter must go to the command's player and use an allowance still open for its activity,
    // so a second letter for the same change fails once the first has used it.
    if (receiver != command.player || found == allowed.end()) {
      return Violation("letter-rewarded-change",
                       "prize letter \"" + title + "\" to " + receiver +
                           " on a change the rules do not reward",
                       {"expect-not " + line});
    }
    const LetterActivityState& activity = letterActivities_[id];
    const std::string content = texts.size() > 3 ? texts[3] : "";
    const std::string attachment = texts.size() > 4 ? texts[4] : "";
    // Content and attachment must equal exactly what LetterActivity stored, the attachment in its
    // ",,,;" form.
    if (content != activity.content || attachment != activity.attachment) {
      return Violation("letter-rewarded-change",
                       "prize letter \"" + title + "\" to " + receiver + " carries \"" + content +
                           "\" and \"" + attachment + "\"; the activity gives \"" +
                           activity.content + "\" and \"" + activity.attachment + "\"",
                       {"expect-not " + line});
    }
    allowed.erase(found);
    ++tally_.letters;
  }
  // Every letter the change earned has gone out.
  ++tally_.checks;
  // Any allowance left unused is a letter owed; the smallest such id is reported.
  if (!allowed.empty()) {
    const int id = *allowed.begin();
    return Violation("letter-owed",
                     "the change of " + command.property + " to " + std::to_string(command.value) +
                         " earned " + command.player + " the prize letter \"" +
                         LetterSubject(id) + "\", and it was not sent",
                     {"expect letter * L\"" + command.player + "\" L\"" + LetterSubject(id) +
                      "\" *"});
  }
  return std::nullopt;
}

std::optional<SoakViolation> SoakLedger::CheckGift(const SoakCommand& command,
                                                   const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    if (!StartsWith(line, "getgift ")) continue;
    ++tally_.checks;
    const std::vector<std::string> words = Words(line);
    // The line reads "getgift NAME TOKEN CARD COUNT"; the card word keeps its quotes, which is why
    // it is compared against a quoted card.
    const std::string name = words.size() > 1 ? words[1] : "";
    const int token = WordInt(words, 2);
    const std::string card = words.size() > 3 ? words[3] : "";
    const int count = WordInt(words, 4);
    // A claim asks for the card the service told with the token, for no
    // more items than the card holds and the limit allows.
    auto told = giftTokens_.find(token);
    // The token must have been told, to the same player, and for the same card.
    const bool known = told != giftTokens_.end() && told->second.player == name &&
                       card == "\"" + told->second.card + "\"";
    // The count may not be negative, may not exceed the card's count, and may not exceed the limit
    // unless the limit is negative.
    const bool withinLimit = known && count >= 0 && count <= told->second.count &&
                             (config_.giftClaimLimit < 0 || count <= config_.giftClaimLimit);
    if (!withinLimit) {
      return Violation("freshman-claim-limit",
                       name + " claimed " + std::to_string(count) + " of card " + card +
                           " with token " + std::to_string(token) +
                           ", which the service did not tell, or beyond the card's count or "
                           "the limit " + std::to_string(config_.giftClaimLimit),
                       {"expect-not " + line});
    }
    // It asks for what the rules give: the card's count, cut to the limit.
    const int limit = config_.giftClaimLimit;
    // The limit -1 owes the whole card, any other negative limit owes nothing, and otherwise the
    // smaller of the card and the limit is owed. For example, a card of 5 with a limit of 3 owes
    // 3, so claiming 2 is a violation.
    const int owed = limit == -1 ? told->second.count
                     : limit < 0 ? 0
                                 : std::min(told->second.count, limit);
    if (count < owed) {
      return Violation("freshman-claim-count",
                       name + " claimed " + std::to_string(count) + " of card " + card +
                           "; the card holds " + std::to_string(told->second.count) +
                           " and the limit is " + std::to_string(limit),
                       {"expect getgift " + name + " " + std::to_string(token) + " " + card + " " +
                        std::to_string(owed)});
    }
    // No card is claimed while the activity is closed.
    if (freshmanState_ < 1) {
      return Violation("freshman-claim-closed",
                       name + " claimed card " + card + " while the activity was closed",
                       {"expect-not " + line});
    }
    Cover("freshman claim");
    if (count < told->second.count) Cover("freshman claim cut to the limit");
    if (limit == -1) Cover("freshman limit absent");
    // Coverage only: an earlier claim of the same card by the same player, either already mailed
    // or never answered.
    for (const auto& [request, earlier] : giftClaims_) {
      if (earlier.player != name || earlier.card != told->second.card) continue;
      if (earlier.mails > 0) {
        Cover("repeat card claimed");
      } else if (!earlier.answered) {
        Cover("claim claimed again after its time-out");
      }
    }
    GiftClaim claim;
    claim.player = name;
    claim.card = told->second.card;
    claim.count = count;
    // restartsBefore lets the answer tell whether a restart came between the claim and its
    // confirmation.
    claim.restartsBefore = restarts_;
    // Claims are keyed by a running number; a claim answer's request is looked up against these
    // keys.
    giftClaims_[nextGiftClaim_++] = claim;
  }
  if (command.kind == SoakCommand::kGiftQueryAnswer && freshmanState_ < 1) {
    Cover("freshman card told while closed");
  }
  // Everything below concerns claim answers only.
  if (command.kind != SoakCommand::kGiftClaimAnswer) return std::nullopt;
  auto claim = giftClaims_.find(command.request);
  if (claim != giftClaims_.end()) {
    if (!command.success) Cover("claim refused by the service");
    if (command.success && claim->second.mails > 0) Cover("claim answer doubled");
    if (command.success && claim->second.mails == 0) {
      if (claim->second.restartsBefore != restarts_) Cover("claim answered after restart");
      if (freshmanState_ < 1) Cover("claim answered while closed");
      auto player = players_.find(claim->second.player);
      if (player != players_.end() && !player->second.online) Cover("claim answered after logout");
    }
    // Marked answered even when the service refused the claim.
    claim->second.answered = true;
  }
  int mails = 0;
  std::string mailLine;
  for (const std::string& line : lines) {
    if (!StartsWith(line, "letter ")) continue;
    const std::vector<std::string> texts = LetterTexts(line);
    if (texts.size() > 2 && texts[2] == kGiftMailTitle) {
      ++mails;
      mailLine = line;
    }
  }
  ++tally_.checks;
  // An answer to a request the ledger never recorded may send no gift mail.
  if (claim == giftClaims_.end()) {
    if (mails == 0) return std::nullopt;
    return Violation("freshman-mail-after-success", "a gift mail came for no claim",
                     {"expect-not " + mailLine});
  }
  // A claim confirmed once mails once; a second confirmation of the same
  // claim (the service answering twice) mails nothing more.
  const int allowedMails = command.success && claim->second.mails == 0 ? 1 : 0;
  if (mails > allowedMails) {
    return Violation("freshman-mail-after-success",
                     std::to_string(mails) + " gift mails to " + claim->second.player +
                         " for claim " + std::to_string(command.request) + " (" +
                         (command.success ? "confirmed" : "refused") + ", " +
                         std::to_string(claim->second.mails) + " mailed before)",
                     {"expect-not " + mailLine});
  }
  // The first confirmation of a claim mails it, to the claimant, with the
  // claim's card and count, whatever came between the claim and now.
  ++tally_.checks;
  // The attachment the mail must carry: the claimed card and count followed by
  // kGiftAttachmentTail.
  const std::string attachment =
      claim->second.card + "," + std::to_string(claim->second.count) + kGiftAttachmentTail;
  // A mail is owed only on the first confirmation of a claim for at least one item.
  const int owedMails =
      command.success && claim->second.mails == 0 && claim->second.count >= 1 ? 1 : 0;
  if (mails < owedMails) {
    return Violation("freshman-mail-owed",
                     "claim " + std::to_string(command.request) + " of card " +
                         claim->second.card + " by " + claim->second.player +
                         " was confirmed, and no gift mail came",
                     {"expect letter * L\"" + claim->second.player + "\" L\"" + kGiftMailTitle +
                      "\" *"});
  }
  // With exactly one mail, it must go to the claimant with the expected attachment.
  if (mails == 1) {
    const std::vector<std::string> texts = LetterTexts(mailLine);
    if (texts.size() < 5 || texts[1] != claim->second.player || texts[4] != attachment) {
      return Violation("freshman-mail-after-success",
                       "the gift mail for claim " + std::to_string(command.request) + " of " +
                           claim->second.player + " should carry \"" + attachment + "\"",
                       {"expect-not " + mailLine});
    }
  }
  // Mails accumulate on the claim, so a later confirmation of the same claim is allowed none.
  claim->second.mails += mails;
  tally_.giftMails += mails;
  return std::nullopt;
}
