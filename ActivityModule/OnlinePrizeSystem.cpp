#include "ActivityModule/OnlinePrizeSystem.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "ActivityModule/ModuleNames.h"
#include "ActivityModule/OnlinePrizeTable.h"
#include "ActivityModule/ParamFormat.h"
#include "ActivityModule/SiblingLookup.h"
#include "Interface/ISiblingModules.h"
#include "Utility/DateTime.h"
#include "Utility/ClassDeclaration.h"
#include "Utility/Report.h"
#include "Utility/Text.h"
#include "Utility/VarList.h"

namespace {

// Location of this module's reports.
constexpr const char* kSourceName = "OnlinePrizeSystem";

// Host registrations.
constexpr const char* kPlayerClass = "player";
constexpr const char* kLoadEvent = "OnLoad";
constexpr const char* kCreateClassEvent = "OnCreateClass";
constexpr const char* kEntryEvent = "OnEntry";
constexpr int kEntryCommand = 1005;
constexpr int kStoreOnlineTimeCommand = 1008;
constexpr int kClaimMessage = 84210;
constexpr int kCallbackPriority = 3;
constexpr const char* kClassFile = "Struct/Activity/OnlinePrizeSystem.xml";
constexpr const char* kHeartBeatName = "OnlinePrizeSystem::H_CheckOnlineTime";
constexpr int kHeartBeatIntervalMs = 2000;

// Player properties, declared by the class file.
constexpr const char* kLoginTimeProperty = "LoginTime";
constexpr const char* kClientOnlineTimeProperty = "ClientOnlineTime";
constexpr const char* kGiftCountProperty = "GetGiftCount";

// Messages to the player's client.
constexpr int kPrizeDueMessage = 80010;
constexpr int kCountdownMessage = 80011;
constexpr int kPrizeGivenMessage = 80012;

// Giving a prize.
constexpr const WideChar* kBagName = u"ToolBox";
constexpr const char* kPrizeGivenText = "1100";
constexpr int kPrizeGivenShowType = 1;
constexpr const char* kGatheringText = "7047";
constexpr int kPrizeLogType = 6;
constexpr const WideChar* kPrizeLogItem = u"FreshmanGift Item:";
constexpr const WideChar* kPrizeLogCount = u" Count:1";

// Refusals at the border: a login moment that is no moment of this session,
// and a prize count that cannot be recorded.
constexpr int kLoginTimeReportLine = 110;
constexpr int kGiftCountReportLine = 111;
constexpr const char* kLoginTimeReportText = "OnlinePrizeSystem: LoginTime ";
constexpr const char* kLoginTimeReportReason =
    " is not the Unix seconds of this login (0, or later than now ";
constexpr const char* kLoginTimeReportEnd = "): the player's online time is not counted";
constexpr const char* kGiftCountReportText =
    "OnlinePrizeSystem: the player's GetGiftCount cannot be written (is it declared by "
    "Struct/Activity/OnlinePrizeSystem.xml?): no online prize is given";

using namespace ParamFormat;
constexpr const char* kActiveTimeKey = "ActiveTime";
constexpr int kSecondsPerMinute = 60;

// Serialises the parameter rebuild, the entry handler, the heartbeat and the
// claim (and with them the due test, which runs inside the last two).
// Recursive, as the module's handlers may run inside one another on one
// thread (a placement into the bag can run other handlers).
std::recursive_mutex moduleLock;
// Running while 1 or more. Written by SetActivityState without the lock.
std::atomic<int> activityState{0};
// Prize n is prizeTable[n]: the indexes are dense, in parameter order.
std::vector<OnlinePrizeEntry> prizeTable;

OnlinePrizeSystem* onlinePrizeSystem = nullptr;
IGatherSystem* gatherSystem = nullptr;
IContainerBaseSystem* containerBaseSystem = nullptr;
ISysInfoSystem* sysInfoSystem = nullptr;
IMsgBoxSystem* msgBoxSystem = nullptr;
ILogSystem* logSystem = nullptr;

// Players whose LoginTime was reported: each is reported once, not on every
// heartbeat. Guarded by moduleLock.
std::unordered_set<std::uint64_t> loginTimeReported;
// A class that cannot record prizes is reported once per library load.
std::atomic<bool> giftCountReported{false};

// Player times are 32-bit values that wrap as 32-bit arithmetic does; the
// sums go through uint32_t so that the wrap is defined behaviour.
int Add32(int a, int b) {
  return static_cast<int>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
int Subtract32(int a, int b) {
  return static_cast<int>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
int Multiply32(int a, int b) {
  return static_cast<int>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

// The prize of index n, or null when the series has none (n negative or past
// the end) or entry n has no prize item. REQUIRES: moduleLock held.
const OnlinePrizeEntry* FindPrize(int n) {
  if (n < 0 || static_cast<std::size_t>(n) >= prizeTable.size()) return nullptr;
  const OnlinePrizeEntry& entry = prizeTable[static_cast<std::size_t>(n)];
  // An entry without a prize item (an empty string, a missing prize part)
  // is no prize: announced, it would be due for ever, since no item 0 can
  // be created. The series ends there for a player who reaches it.
  if (!HasPrizeItem(entry)) return nullptr;
  return &entry;
}

std::uint64_t PlayerKey(const ObjectId& player) {
  return (std::uint64_t{player.ident} << 32) | player.serial;
}

// now - LoginTime, with now cut to 32 bits. A LoginTime of 0 or below (the
// server never set it) or ahead of the clock is no moment of this session:
// counted, it would give a player decades of online time at once, so it
// counts nothing (nullopt) and is reported once per player.
std::optional<int> TimeSinceLogin(IKernel* kernel, const ObjectId& player) {
  const int now = static_cast<int>(static_cast<std::uint32_t>(CurrentTimeSeconds(kernel, false)));
  const int loginTime = kernel->QueryInt(player, kLoginTimeProperty);
  if (loginTime > 0 && loginTime <= now) return Subtract32(now, loginTime);
  std::lock_guard<std::recursive_mutex> lock(moduleLock);
  if (loginTimeReported.insert(PlayerKey(player)).second) {
    ReportProblem(kernel,
                  kLoginTimeReportText + IntToString(loginTime) + kLoginTimeReportReason +
                      IntToString(now) + kLoginTimeReportEnd,
                  kSourceName, kLoginTimeReportLine);
  }
  return std::nullopt;
}

// ClientOnlineTime + the time since login; a login moment that counts
// nothing adds 0. ClientOnlineTime itself is taken as stored.
int AccumulatedOnlineTime(IKernel* kernel, const ObjectId& player) {
  return Add32(kernel->QueryInt(player, kClientOnlineTimeProperty),
               TimeSinceLogin(kernel, player).value_or(0));
}

// Whether the player's prize count can be recorded: a write of the count it
// holds must succeed. A prize given without the count raised would be given
// again at the next claim. Reported once when it cannot.
bool CanRecordGiftCount(IKernel* kernel, const ObjectId& player, int n) {
  if (kernel->SetInt(player, kGiftCountProperty, n)) return true;
  if (!giftCountReported.exchange(true)) {
    ReportProblem(kernel, kGiftCountReportText, kSourceName, kGiftCountReportLine);
  }
  return false;
}

// True when the series has prize n and the player has been online long
// enough for it. REQUIRES: moduleLock held (the heartbeat and the claim hold
// it already; taking it again would cost each heartbeat as much as the rest
// of the check).
bool IsPrizeDue(IKernel* kernel, const ObjectId& player, int n) {
  const OnlinePrizeEntry* prize = FindPrize(n);
  if (prize == nullptr) return false;
  return prize->activeSeconds <= AccumulatedOnlineTime(kernel, player);
}

void SendToClient(IKernel* kernel, const ObjectId& player, const IVarList& message) {
  kernel->SendCustom(player, player, message);
}

void SendPrizeDue(IKernel* kernel, const ObjectId& player, int n) {
  CVarList message;
  message.AddInt(kPrizeDueMessage);
  message.AddInt(n);
  SendToClient(kernel, player, message);
}

// Sends the next prize's item and the seconds still to wait; when nothing is
// left to wait, the due message follows. REQUIRES: moduleLock held, prize n
// exists.
void SendCountdown(IKernel* kernel, const ObjectId& player, int n) {
  const OnlinePrizeEntry& prize = *FindPrize(n);
  int remaining = Subtract32(prize.activeSeconds, AccumulatedOnlineTime(kernel, player));
  if (remaining < 1) remaining = 0;
  CVarList message;
  message.AddInt(kCountdownMessage);
  message.AddInt(prize.itemConfig);
  message.AddInt(remaining);
  SendToClient(kernel, player, message);
  if (remaining == 0) SendPrizeDue(kernel, player, n);
}

// Creates the item and puts it into the player's bag, then tells the player
// and writes the game log. False, with nothing given and any created item
// destroyed again, when there is no bag, no item or no room.
bool GivePrizeItem(IKernel* kernel, const ObjectId& player, int itemConfig) {
  ObjectId bag;
  kernel->GetChildByName(bag, player, kBagName);
  if (!kernel->Exists(bag)) return false;
  ObjectId item;
  kernel->CreateItem(item, player, itemConfig, 0);
  if (!kernel->Exists(item)) return false;
  if (containerBaseSystem->PlaceItem(kernel, bag, item, 0, 0) <= 0) {
    kernel->DestroyObject(item);
    return false;
  }

  CVarList textArgs;
  textArgs.AddString(IntToString(itemConfig).c_str());
  sysInfoSystem->ShowSysInfo(kernel, player, kPrizeGivenShowType, kPrizeGivenText, textArgs);
  const WideString logText = kPrizeLogItem + IntToWideString(itemConfig) + kPrizeLogCount;
  logSystem->WriteItemLog(kernel, item, player, kPrizeLogType, logText.c_str());
  CVarList message;
  message.AddInt(kPrizeGivenMessage);
  SendToClient(kernel, player, message);
  return true;
}

// The claim needs every sibling; they are all there once Init has succeeded.
bool SiblingsFound() {
  return gatherSystem != nullptr && containerBaseSystem != nullptr && sysInfoSystem != nullptr &&
         msgBoxSystem != nullptr && logSystem != nullptr;
}

int OnPlayerLoad(IKernel*, const ObjectId&, const ObjectId&, const IVarList&) { return 1; }

int OnCreatePlayerClass(IKernel* kernel, const ObjectId&, const ObjectId&, const IVarList& args) {
  // A class file that cannot be read leaves the class without the prize
  // properties; the handlers then read 0 for them.
  OnCreateClassFromXml(kernel, args.GetInt(0), kClassFile);
  return 1;
}

// A player enters the game: start the heartbeat while a prize is left and,
// while the activity runs, tell the client the countdown to it.
int OnPlayerEntry(IKernel* kernel, const ObjectId& player, const ObjectId&, const IVarList&) {
  std::lock_guard<std::recursive_mutex> lock(moduleLock);
  const int n = kernel->QueryInt(player, kGiftCountProperty);
  if (FindPrize(n) == nullptr) return 1;
  if (!kernel->FindHeartBeat(player, kHeartBeatName)) {
    kernel->AddHeartBeat(player, kHeartBeatName, kHeartBeatIntervalMs);
  }
  // The heartbeat stays even while the activity is off.
  if (activityState.load() < 1) return 1;
  SendCountdown(kernel, player, n);
  return 1;
}

// The client claims the prize that is due. A claim that cannot be served
// (not due, gathering, no room) still answers with the countdown, so the
// client learns what it waits for.
int OnClaimPrize(IKernel* kernel, const ObjectId& player, const ObjectId&, const IVarList&) {
  if (activityState.load() < 1) return 1;
  if (!SiblingsFound()) return 1;
  std::lock_guard<std::recursive_mutex> lock(moduleLock);
  int n = kernel->QueryInt(player, kGiftCountProperty);
  const OnlinePrizeEntry* prize = FindPrize(n);
  if (prize == nullptr) return 1;
  if (IsPrizeDue(kernel, player, n)) {
    const int itemConfig = prize->itemConfig;
    if (gatherSystem->IsGathering(kernel, player)) {
      msgBoxSystem->ShowMsgBox(kernel, player, 0, kGatheringText, nullptr, 0);
    } else if (CanRecordGiftCount(kernel, player, n) && GivePrizeItem(kernel, player, itemConfig)) {
      ++n;
      if (!kernel->SetInt(player, kGiftCountProperty, n)) {
        // The write of the same count just succeeded; a kernel that now
        // refuses leaves the prize to be given again. Said, as it cannot be
        // taken back.
        ReportProblem(kernel, kGiftCountReportText, kSourceName, kGiftCountReportLine);
      }
      // ClientOnlineTime stays as it is: the online time counts on unchanged
      // towards the next prize. Setting it to the time since login would
      // count the current session twice and make later prizes due early.
    }
  }
  // Looked up again: the placement may have run other handlers.
  if (FindPrize(n) == nullptr) return 1;
  SendCountdown(kernel, player, n);
  return 1;
}

// Stores the time since login for the player's online time; the kernel
// decides how SetInt64 combines it with the stored value. A login moment
// that counts nothing stores nothing: handing 0 to a kernel that writes
// rather than adds would wipe the stored time.
int OnStoreOnlineTime(IKernel* kernel, const ObjectId& player, const ObjectId&, const IVarList&) {
  const std::optional<int> sinceLogin = TimeSinceLogin(kernel, player);
  if (sinceLogin.has_value()) kernel->SetInt64(player, kClientOnlineTimeProperty, *sinceLogin);
  return 1;
}

// The threshold of the first ActiveTime pair of the condition part in
// seconds, or fallback when it has none. reading, when given, learns which
// pair was used and which were not.
int ReadActiveSeconds(const char* conditionPart, int fallback, OnlinePrizeEntryReading* reading) {
  CVarList pairs;
  SplitString(pairs, conditionPart, kSettingSeparator, 0);
  for (std::size_t i = 0; i < pairs.GetCount(); ++i) {
    CVarList pair;
    SplitString(pair, pairs.GetString(i), kValueSeparator, 0);
    if (EqualsIgnoreAsciiCase(pair.GetString(0), kActiveTimeKey)) {
      if (reading != nullptr) {
        reading->hasActiveTime = true;
        reading->activeTime = pair.GetString(1);
        for (std::size_t rest = i + 1; rest < pairs.GetCount(); ++rest) {
          reading->ignoredConditions.push_back(pairs.GetString(rest));
        }
      }
      return Multiply32(StringToInt(pair.GetString(1)), kSecondsPerMinute);
    }
    if (reading != nullptr) reading->ignoredConditions.push_back(pairs.GetString(i));
  }
  return fallback;
}

}  // namespace

std::vector<OnlinePrizeEntry> BuildOnlinePrizeTable(
    const std::string& params, std::vector<OnlinePrizeEntryReading>* readings) {
  std::vector<OnlinePrizeEntry> table;
  if (readings != nullptr) readings->clear();
  CVarList entries;
  SplitString(entries, params, kEntrySeparator, 0);
  // An entry without an ActiveTime pair keeps the threshold of the entry
  // before it; the first such entry has none before it and is due at once.
  int activeSeconds = 0;
  for (std::size_t i = 0; i < entries.GetCount(); ++i) {
    OnlinePrizeEntryReading* reading = nullptr;
    if (readings != nullptr) {
      reading = &readings->emplace_back();
      reading->entry = entries.GetString(i);
    }
    CVarList parts;
    SplitString(parts, entries.GetString(i), kPartSeparator, 0);
    activeSeconds = ReadActiveSeconds(parts.GetString(0), activeSeconds, reading);
    CVarList prizePart;
    SplitString(prizePart, parts.GetString(1), kSettingSeparator, 0);
    table.push_back({activeSeconds, StringToInt(prizePart.GetString(0))});
    if (reading != nullptr) {
      reading->prizeItem = prizePart.GetString(0);
      for (std::size_t item = 1; item < prizePart.GetCount(); ++item) {
        reading->ignoredPrizeItems.push_back(prizePart.GetString(item));
      }
      for (std::size_t part = 2; part < parts.GetCount(); ++part) {
        reading->ignoredParts.push_back(parts.GetString(part));
      }
    }
  }
  return table;
}

bool OnlinePrizeSystem::Init(IKernel* kernel) {
  onlinePrizeSystem = this;
  gatherSystem = nullptr;
  containerBaseSystem = nullptr;
  sysInfoSystem = nullptr;
  msgBoxSystem = nullptr;
  logSystem = nullptr;
  gatherSystem = FindSibling<IGatherSystem>(kernel, kGatherSystemName, kSourceName, 39);
  if (gatherSystem == nullptr) return false;
  containerBaseSystem =
      FindSibling<IContainerBaseSystem>(kernel, kContainerBaseSystemName, kSourceName, 40);
  if (containerBaseSystem == nullptr) return false;
  sysInfoSystem = FindSibling<ISysInfoSystem>(kernel, kSysInfoSystemName, kSourceName, 41);
  if (sysInfoSystem == nullptr) return false;
  msgBoxSystem = FindSibling<IMsgBoxSystem>(kernel, kMsgBoxSystemName, kSourceName, 42);
  if (msgBoxSystem == nullptr) return false;
  logSystem = FindSibling<ILogSystem>(kernel, kLogSystemName, kSourceName, 43);
  return logSystem != nullptr;
}

bool OnlinePrizeSystem::AfterInit(IKernel* kernel) {
  kernel->AddClassCallback(kPlayerClass, kLoadEvent, OnPlayerLoad, kCallbackPriority);
  kernel->AddClassCallback(kPlayerClass, kCreateClassEvent, OnCreatePlayerClass, kCallbackPriority);
  kernel->AddClassCallback(kPlayerClass, kEntryEvent, OnPlayerEntry, kCallbackPriority);
  kernel->AddCommandCallback(kPlayerClass, kEntryCommand, OnPlayerEntry, kCallbackPriority);
  kernel->AddCustomCallback(kClaimMessage, OnClaimPrize, kCallbackPriority);
  kernel->AddCommandCallback(kPlayerClass, kStoreOnlineTimeCommand, OnStoreOnlineTime,
                             kCallbackPriority);
  kernel->DeclareHeartBeat(kHeartBeatName, H_CheckOnlineTime);
  return true;
}

bool OnlinePrizeSystem::Shut() { return true; }

int OnlinePrizeSystem::SetActivityState(IKernel* /*kernel*/, int state,
                                        const std::string& /*activityId*/) {
  activityState.store(state);
  return 1;
}

int OnlinePrizeSystem::SetActivityParam(IKernel* /*kernel*/, const std::string& params,
                                        const std::string& /*activityId*/) {
  std::lock_guard<std::recursive_mutex> lock(moduleLock);
  prizeTable = BuildOnlinePrizeTable(params);
  return 1;
}

int OnlinePrizeSystem::H_CheckOnlineTime(IKernel* kernel, const ObjectId& player) {
  std::lock_guard<std::recursive_mutex> lock(moduleLock);
  const int n = kernel->QueryInt(player, kGiftCountProperty);
  if (FindPrize(n) == nullptr) {
    kernel->RemoveHeartBeat(player, kHeartBeatName);
    return 1;
  }
  // Sent on every beat until the prize is claimed, whether or not the
  // activity runs.
  if (IsPrizeDue(kernel, player, n)) SendPrizeDue(kernel, player, n);
  return 1;
}
