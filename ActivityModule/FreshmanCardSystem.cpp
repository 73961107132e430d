#include "ActivityModule/FreshmanCardSystem.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <utility>

#include "ActivityModule/GiftList.h"
#include "ActivityModule/ModuleNames.h"
#include "ActivityModule/SiblingLookup.h"
#include "Interface/ISiblingModules.h"
#include "Utility/CodePage.h"
#include "Utility/DateTime.h"
#include "Utility/IniFile.h"
#include "Utility/Report.h"
#include "Utility/ResourceFile.h"
#include "Utility/Text.h"

namespace {

// Location of this module's reports.
constexpr const char* kSourceName = ".\\FreshmanCardSystem";
constexpr int kLogSystemLine = 29;
constexpr int kLetterSystemLine = 30;
constexpr int kLoadErrorLine = 386;

// Host registrations.
constexpr const char* kPlayerClass = "player";
constexpr const char* kSceneClass = "BaseScene";
constexpr const char* kCreateClassEvent = "OnCreateClass";
constexpr const char* kLoadEvent = "OnLoad";
constexpr const char* kContinueEvent = "OnContinue";
constexpr const char* kQueryGiftEvent = "OnQueryGift";
constexpr const char* kGetGiftEvent = "OnGetGift";
constexpr int kCallbackPriority = 3;
constexpr int kEntryCallbackPriority = 5;
constexpr const char* kNameProperty = "Name";

// "Gift.ini": its names are in GiftList.h.
constexpr int kNoLimit = kNoGiftLimit;
// Stored as UTF-16 here; the trace takes it in the system code page.
constexpr const WideChar* kLoadErrorText = u"FreshmanCardModule！load Gift.ini error";

// Trace lines.
constexpr const char* kGiftListTrace = "FreshmanCardSystem::LoadResource:Freshman Gift List";
constexpr const char* kQuerySuccessTrace =
    "FreshmanCardSystem::RequestFreshCardStatus:QueryGift Success";
constexpr const char* kQueryFailedTrace =
    "FreshmanCardSystem::RequestFreshCardStatus:QueryGift Failed";
constexpr const char* kClosedTrace =
    "FreshmanCardSystem::CheckRequestFreshCardRes:FreshmanCard Close";
constexpr const char* kGiftTrace = "FreshmanCardSystem::CheckRequestFreshCardRes:Gift:";
constexpr const char* kQueryNoPlayerTrace =
    "FreshmanCardSystem::CheckRequestFreshCardRes:No Found Player";
constexpr const char* kNoItemsTrace = "FreshmanCardSystem::CheckRequestFreshCardRes:Gift Num < 1";
constexpr const char* kZeroConfigTrace = "FreshmanCardSystem::IsFreshmanGift:ConfigID Is 0";
constexpr const char* kNotGiftTrace = "FreshmanCardSystem::CheckRequestFreshCardRes:Is Not Gift";
constexpr const char* kGetSuccessTrace = "FreshmanCardSystem::GetFreshCard:GetGift Success";
constexpr const char* kGetFailedTrace = "FreshmanCardSystem::GetFreshCard:GetGift Failed";
constexpr const char* kNoClaimTrace = "FreshmanCardSystem::CheckGetFreshCardRes:No Claim Pending";
constexpr const char* kClaimPendingTrace =
    "FreshmanCardSystem::CheckRequestFreshCardRes:Claim Pending";
constexpr const char* kCardClaimedTrace =
    "FreshmanCardSystem::CheckRequestFreshCardRes:Card Claimed";
constexpr const char* kClaimNoPlayerTrace =
    "FreshmanCardSystem::CheckGetFreshCardRes:No Found Player";
constexpr const char* kClaimFailedTrace =
    "FreshmanCardSystem::CheckGetFreshCardRes:Result Is Failed";

// Answer layouts of the gift service.
constexpr std::size_t kQueryNameIndex = 0;
constexpr std::size_t kQueryTokenIndex = 1;
constexpr std::size_t kQueryCardIndex = 2;
constexpr std::size_t kQueryCountIndex = 3;
constexpr std::size_t kClaimNameIndex = 0;
constexpr std::size_t kClaimResultIndex = 1;
constexpr std::size_t kClaimCardIndex = 3;
constexpr std::size_t kClaimCountIndex = 4;

// The gift mail and its game-log record.
constexpr const WideChar* kMailSender = u"System";
constexpr const char* kMailTitle = "SystemMail_Title_000005";
constexpr const char* kMailContent = "SystemMail_Content_000005";
constexpr const char* kMailFieldSeparator = "#";
constexpr int kMailKind = 5;
constexpr const WideChar* kMailExtra = u"";
constexpr const WideChar* kAttachmentReserved = u"0";
constexpr int kGiftLogType = 1051;
constexpr const WideChar* kGiftLogGot = u"has got freshman card at ";
constexpr const WideChar* kGiftLogConfig = u"itemconfigID: ";
constexpr const WideChar* kGiftLogAmount = u"itemAmount: ";

FreshmanCardSystem* freshmanCardSystem = nullptr;
ILogSystem* logSystem = nullptr;
ILetterSystem* letterSystem = nullptr;
// The answers of the gift service are handled while 1 or more.
int activityState = 0;
// The most items one claim asks for; kNoLimit for no limit.
int maxGetAmount = kNoLimit;

// What the module remembers of a player's card between a claim and its
// answer. The service's answers carry no mark of the claim they answer, and
// a service may tell a card or answer a claim twice, late, or after the
// server restarted; the card is already taken from the service when it
// confirms. So one claim of a card is open at a time, a confirmation mails
// the open claim once whatever happened in between, and a card just
// confirmed is not claimed again until a duplicate of its answer can no
// longer be on its way. The memory lives in a saved record of the player
// (so a restart, with or without its data values, keeps it) and, for
// answers about players the server cannot find, in the module's memory.
struct CardClaim {
  int count = 0;
  std::int64_t moment = 0;  // of the claim, or of its confirmation
  bool confirmed = false;
};
// By the player's name, then by the card number.
std::map<WideString, std::map<int, CardClaim>> cardClaims;

// An open claim older than this may be made again (the service lost it);
// a confirmed card is not claimed again sooner than this after the
// confirmation (a second answer to the old claim would confirm the new one).
// Longer than any answer comes late plus a clock set forward by hours: two
// claims of one card out at once could not be told apart by their answers.
constexpr std::int64_t kClaimTimeoutSeconds = std::int64_t{6} * 3600;

// The saved record of a player's claims: a row per card.
constexpr const char* kClaimRecord = "FreshmanCardClaimRec";
constexpr int kClaimCardColumn = 0;
constexpr int kClaimCountColumn = 1;
constexpr int kClaimMomentColumn = 2;
constexpr int kClaimConfirmedColumn = 3;
constexpr int kClaimColumns = 4;
constexpr int kClaimMaxRows = 32;
constexpr int kStoredAsColumn = 2;

// Wide texts from the host, as the 8-bit text of the trace.
std::string ToSystemText(const WideChar* text) {
  return WideToMultiByteString(text != nullptr ? text : u"", kSystemCodePage);
}

void TraceText(IKernel* kernel, const std::string& text) { kernel->Trace(text.c_str()); }

const WideChar* PlayerName(IKernel* kernel, const ObjectId& player) {
  const WideChar* name = kernel->QueryWideStr(player, kNameProperty);
  return name != nullptr ? name : u"";
}

// The number of items a claim of count asks for. A limit below 0 other
// than "no limit" asks for nothing: a claim never asks for a negative count.
int CappedCount(int count) {
  if (maxGetAmount == kNoLimit || count <= maxGetAmount) return count;
  return maxGetAmount < 0 ? 0 : maxGetAmount;
}

void SendGiftMail(IKernel* kernel, const WideChar* name, int configId, int count) {
  const std::string content = std::string(kMailContent) + kMailFieldSeparator + ToSystemText(name) +
                              kMailFieldSeparator + CurrentTimeText(kernel, false) +
                              kMailFieldSeparator + "{" + IntToString(configId) + "}";
  const WideString title = MultiByteToWideString(kMailTitle, kSystemCodePage);
  const WideString wideContent = MultiByteToWideString(content, kSystemCodePage);
  const WideString attachment = JoinWideFields(IntToWideString(configId), IntToWideString(count),
                                               kAttachmentReserved, kAttachmentReserved, u"");
  // What becomes of the mail is the letter system's matter.
  letterSystem->SendLetter(kernel, kMailSender, name, title.c_str(), wideContent.c_str(),
                           attachment.c_str(), kMailKind, kMailExtra);
}

// The name is the player's own when the server has the player, else the
// name the answer gave.
void WriteGiftLog(IKernel* kernel, const ObjectId& player, const WideString& answeredName,
                  int configId, int count) {
  const WideString name = kernel->Exists(player) ? WideString(PlayerName(kernel, player))
                                                 : answeredName;
  const WideString text =
      name + kGiftLogGot + MultiByteToWideString(CurrentTimeText(kernel, false), kSystemCodePage) +
      kGiftLogConfig + IntToWideString(configId) + kGiftLogAmount + IntToWideString(count);
  logSystem->WritePlayerLog(kernel, name.c_str(), kGiftLogType, text.c_str());
}

// A trace line followed by the line of a player's name.
void TraceWithName(IKernel* kernel, const char* trace, const WideChar* name) {
  kernel->Trace(trace);
  TraceText(kernel, ToSystemText(name));
}

std::int64_t Now(IKernel* kernel) { return CurrentTimeSeconds(kernel, false); }

// A moment as the int a record cell holds, cut to the int range.
int MomentCell(std::int64_t moment) {
  return static_cast<int>(std::clamp<std::int64_t>(moment, std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max()));
}

// True while claim still stands in the way of a new claim of its card: an
// open claim not yet timed out, or a confirmation too recent. A clock set
// back before the moment keeps it standing.
bool ClaimStands(const CardClaim& claim, std::int64_t now) {
  return now - claim.moment < kClaimTimeoutSeconds;
}

// True when the server has the player and its class the saved record.
bool HasClaimRecord(IKernel* kernel, const ObjectId& player) {
  return !player.IsNull() && kernel->Exists(player) &&
         kernel->GetRecordColType(player, kClaimRecord, kClaimCardColumn) == VarTypeInt;
}

// The claims of the player named name. When the server has the player, the
// saved record is what counts (it outlives a restart); otherwise what the
// module remembers.
std::map<int, CardClaim>& ClaimsOf(IKernel* kernel, const ObjectId& player,
                                   const WideString& name) {
  std::map<int, CardClaim>& claims = cardClaims[name];
  if (!HasClaimRecord(kernel, player)) return claims;
  claims.clear();
  const int rows = kernel->GetRecordRows(player, kClaimRecord);
  for (int row = 0; row < rows; ++row) {
    CardClaim claim;
    claim.count = kernel->QueryRecordInt(player, kClaimRecord, row, kClaimCountColumn);
    claim.moment = kernel->QueryRecordInt(player, kClaimRecord, row, kClaimMomentColumn);
    claim.confirmed = kernel->QueryRecordInt(player, kClaimRecord, row, kClaimConfirmedColumn) != 0;
    claims[kernel->QueryRecordInt(player, kClaimRecord, row, kClaimCardColumn)] = claim;
  }
  return claims;
}

// Writes the player's claims back to the saved record, leaving out the
// confirmations that no longer stand. A host without the record keeps only
// the module's memory.
void SaveClaims(IKernel* kernel, const ObjectId& player, const WideString& name,
                std::int64_t now) {
  std::map<int, CardClaim>& claims = cardClaims[name];
  for (auto claim = claims.begin(); claim != claims.end();) {
    claim = claim->second.confirmed && !ClaimStands(claim->second, now) ? claims.erase(claim)
                                                                        : std::next(claim);
  }
  if (!HasClaimRecord(kernel, player)) return;
  kernel->ClearRecord(player, kClaimRecord);
  for (const auto& [card, claim] : claims) {
    const int row = kernel->AddRecordRow(player, kClaimRecord, -1);
    if (row < 0) return;  // a full record: the rest lives in memory only
    kernel->SetRecordInt(player, kClaimRecord, row, kClaimCardColumn, card);
    kernel->SetRecordInt(player, kClaimRecord, row, kClaimCountColumn, claim.count);
    kernel->SetRecordInt(player, kClaimRecord, row, kClaimMomentColumn, MomentCell(claim.moment));
    kernel->SetRecordInt(player, kClaimRecord, row, kClaimConfirmedColumn, claim.confirmed ? 1 : 0);
  }
}

// What both gift-service answers do first: trace the card and the count,
// then find the online player the answer names. False, with noPlayerTrace
// and the name traced, when there is none.
bool FindAnsweredPlayer(IKernel* kernel, const WideChar* name, const char* card, int count,
                        const char* noPlayerTrace, ObjectId& player) {
  kernel->Trace(kGiftTrace);
  kernel->Trace(card);
  TraceText(kernel, IntToString(count));
  kernel->FindPlayer(player, name);
  if (kernel->Exists(player)) return true;
  TraceWithName(kernel, noPlayerTrace, name);
  return false;
}

// The player class gets the saved record of open and recent claims. A
// server that refuses it leaves the module with its memory alone.
int OnCreatePlayerClass(IKernel* kernel, const ObjectId&, const ObjectId&, const IVarList& args) {
  const int classIndex = args.GetInt(0);
  if (!kernel->AddStoredRecord(classIndex, kClaimRecord, kClaimColumns, kClaimMaxRows,
                               kStoredAsColumn)) {
    return 1;
  }
  for (int column = 0; column < kClaimColumns; ++column) {
    kernel->SetRecordColType(classIndex, kClaimRecord, column, VarTypeInt);
  }
  return 1;
}

// A player is loaded or continues: ask the gift service whether the player
// holds a card, whether or not the activity is open.
int OnPlayerEntry(IKernel* kernel, const ObjectId& player, const ObjectId&, const IVarList&) {
  // What the saved record holds is remembered for answers that come after
  // the player has gone.
  ClaimsOf(kernel, player, PlayerName(kernel, player));
  const bool asked = kernel->QueryGift(player);
  TraceText(kernel, ToSystemText(PlayerName(kernel, player)));
  kernel->Trace(asked ? kQuerySuccessTrace : kQueryFailedTrace);
  return 1;
}

// The gift service says which card a player holds: claim it, at most
// maxGetAmount items.
int OnQueryGift(IKernel* kernel, const ObjectId&, const ObjectId&, const IVarList& args) {
  if (activityState < 1) {
    kernel->Trace(kClosedTrace);
    return 1;
  }
  const WideChar* name = args.GetWideStr(kQueryNameIndex);
  const int token = args.GetInt(kQueryTokenIndex);
  const char* card = args.GetString(kQueryCardIndex);
  int count = args.GetInt(kQueryCountIndex);
  ObjectId player;
  if (!FindAnsweredPlayer(kernel, name, card, count, kQueryNoPlayerTrace, player)) return 1;
  if (count < 1) {
    TraceWithName(kernel, kNoItemsTrace, name);
    return 1;
  }
  if (StringToInt(card) == 0) {
    kernel->Trace(kZeroConfigTrace);
    TraceWithName(kernel, kNotGiftTrace, name);
    kernel->Trace(card);
    return 1;
  }

  const WideString playerName = name != nullptr ? name : u"";
  const int configId = StringToInt(card);
  const std::int64_t now = Now(kernel);
  std::map<int, CardClaim>& claims = ClaimsOf(kernel, player, playerName);
  auto earlier = claims.find(configId);
  if (earlier != claims.end() && ClaimStands(earlier->second, now)) {
    TraceWithName(kernel, earlier->second.confirmed ? kCardClaimedTrace : kClaimPendingTrace,
                  name);
    return 1;
  }
  count = CappedCount(count);
  const bool claimed = kernel->GetGift(player, token, card, count);
  if (claimed) {
    // A claim that timed out is replaced: an answer to it still finds this
    // one, and mails once.
    claims[configId] = CardClaim{count, now, false};
    SaveClaims(kernel, player, playerName, now);
  }
  kernel->Trace(claimed ? kGetSuccessTrace : kGetFailedTrace);
  TraceText(kernel, ToSystemText(PlayerName(kernel, player)));
  return 1;
}

// The gift service answers a claim. A confirmation of an open claim mails
// the items by name and logs the gift, whether or not the activity is still
// open and the player still online: the service has already taken the card.
// A refusal leaves the claim open (the service may yet confirm it; the card
// can be claimed again once the claim timed out). An answer for no open
// claim (a second answer to one claim) is dropped.
int OnGetGift(IKernel* kernel, const ObjectId&, const ObjectId&, const IVarList& args) {
  const WideChar* name = args.GetWideStr(kClaimNameIndex);
  const int result = args.GetInt(kClaimResultIndex);
  const char* card = args.GetString(kClaimCardIndex);
  const int count = args.GetInt(kClaimCountIndex);
  const WideString playerName = name != nullptr ? name : u"";
  const int configId = StringToInt(card != nullptr ? card : "");
  ObjectId player;
  kernel->FindPlayer(player, playerName.c_str());
  std::map<int, CardClaim>& claims = ClaimsOf(kernel, player, playerName);
  auto claim = claims.find(configId);
  if (claim == claims.end() || claim->second.confirmed || claim->second.count != count) {
    TraceWithName(kernel, kNoClaimTrace, name);
    return 1;
  }
  kernel->Trace(kGiftTrace);
  kernel->Trace(card);
  TraceText(kernel, IntToString(count));
  if (result < 1) {
    TraceWithName(kernel, kClaimFailedTrace, name);
    return 1;
  }
  const std::int64_t now = Now(kernel);
  claim->second = CardClaim{count, now, true};
  SaveClaims(kernel, player, playerName, now);
  if (!kernel->Exists(player)) TraceWithName(kernel, kClaimNoPlayerTrace, name);
  if (count < 1) {
    TraceWithName(kernel, kNoItemsTrace, name);
    return 1;
  }
  // Both siblings are there once Init has succeeded; a host that runs the
  // module after a failed Init gets no mail rather than a crash.
  if (letterSystem == nullptr || logSystem == nullptr) return 1;

  SendGiftMail(kernel, playerName.c_str(), configId, count);
  WriteGiftLog(kernel, player, playerName, configId, count);
  return 1;
}

}  // namespace

bool FreshmanCardSystem::Init(IKernel* kernel) {
  freshmanCardSystem = this;
  logSystem = FindSibling<ILogSystem>(kernel, kLogSystemName, kSourceName, kLogSystemLine);
  if (logSystem == nullptr) return false;
  letterSystem =
      FindSibling<ILetterSystem>(kernel, kLetterSystemName, kSourceName, kLetterSystemLine);
  if (letterSystem == nullptr) return false;
  // A missing or unreadable file has been reported; the module runs on with
  // an empty list and no limit.
  LoadResource(kernel);
  return true;
}

bool FreshmanCardSystem::AfterInit(IKernel* kernel) {
  kernel->AddClassCallback(kPlayerClass, kCreateClassEvent, OnCreatePlayerClass, kCallbackPriority);
  kernel->AddClassCallback(kPlayerClass, kLoadEvent, OnPlayerEntry, kEntryCallbackPriority);
  kernel->AddClassCallback(kPlayerClass, kContinueEvent, OnPlayerEntry, kEntryCallbackPriority);
  kernel->AddClassCallback(kSceneClass, kQueryGiftEvent, OnQueryGift, kCallbackPriority);
  kernel->AddClassCallback(kSceneClass, kGetGiftEvent, OnGetGift, kCallbackPriority);
  return true;
}

int FreshmanCardSystem::SetActivityState(IKernel* /*kernel*/, int state,
                                         const std::string& /*activityId*/) {
  activityState = state;
  return 1;
}

bool FreshmanCardSystem::LoadResource(IKernel* kernel) {
  giftList.clear();
  maxGetAmount = kNoLimit;

  IniFile giftFile(ResourceFilePath(kernel, kGiftFile).c_str());
  if (!giftFile.LoadFromFile()) {
    ReportProblem(kernel, WideToMultiByteString(kLoadErrorText, kSystemCodePage), kSourceName,
                  kLoadErrorLine);
    return false;
  }

  ReadGiftList(giftFile, giftList, maxGetAmount);

  kernel->Trace(kGiftListTrace);
  for (const auto& entry : giftList) TraceText(kernel, IntToString(entry.first));
  return true;
}

void ReadGiftList(const IniFile& file, std::map<int, int>& giftList, int& maxGetAmount,
                  std::vector<GiftItemReading>* readings) {
  for (std::size_t section = 0; section < file.GetSectionCount(); ++section) {
    const char* sectionName = file.GetSectionName(section);
    const bool isGiftSection = std::strcmp(sectionName, kGiftSection) == 0;
    const bool isLimitSection = std::strcmp(sectionName, kGiftLimitSection) == 0;
    if (!isGiftSection && !isLimitSection) continue;
    for (std::size_t item = 0; item < file.GetItemCount(section); ++item) {
      const char* key = nullptr;
      const char* value = nullptr;
      file.GetItem(section, item, &key, &value);
      if (isGiftSection) {
        const int configId = StringToInt(value);
        // A number listed twice keeps its first entry.
        giftList.emplace(configId, configId);
        if (readings != nullptr) readings->push_back({section, item, false, configId});
      } else if (std::strcmp(key, kGiftLimitKey) == 0) {
        // The last MAXGETAMOUNT of the section wins.
        maxGetAmount = StringToInt(value);
        if (readings != nullptr) readings->push_back({section, item, true, maxGetAmount});
      }
    }
  }
}
