#include "ActivityModule/FreshmanCardSystem.h"

#include <cstring>
#include <map>
#include <set>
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
// The gift service's answers carry no mark of the claim they answer, and a
// service may tell a card or answer a claim twice; taken as they come, that
// mails a card twice. So one claim of a card is out at a time, an answer is
// honoured once, for the claim that is out, and a card whose claim was
// confirmed is not claimed again while the library runs (a late second
// telling would otherwise put out a claim that a repeated answer confirms).
// The count asked for, by the player's name and the card.
std::map<std::pair<WideString, std::string>, int> pendingClaims;
// The player's name and the card of every confirmed claim.
std::set<std::pair<WideString, std::string>> confirmedClaims;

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

void WriteGiftLog(IKernel* kernel, const ObjectId& player, int configId, int count) {
  const WideString name = PlayerName(kernel, player);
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

int OnCreatePlayerClass(IKernel*, const ObjectId&, const ObjectId&, const IVarList&) { return 1; }

// A player is loaded or continues: ask the gift service whether the player
// holds a card, whether or not the activity is open.
int OnPlayerEntry(IKernel* kernel, const ObjectId& player, const ObjectId&, const IVarList&) {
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

  const std::pair<WideString, std::string> claimKey(name != nullptr ? name : u"",
                                                    card != nullptr ? card : "");
  if (pendingClaims.count(claimKey) != 0) {
    TraceWithName(kernel, kClaimPendingTrace, name);
    return 1;
  }
  if (confirmedClaims.count(claimKey) != 0) {
    TraceWithName(kernel, kCardClaimedTrace, name);
    return 1;
  }
  count = CappedCount(count);
  const bool claimed = kernel->GetGift(player, token, card, count);
  if (claimed) pendingClaims[claimKey] = count;
  kernel->Trace(claimed ? kGetSuccessTrace : kGetFailedTrace);
  TraceText(kernel, ToSystemText(PlayerName(kernel, player)));
  return 1;
}

// The gift service confirms a claim: mail the items and log the gift.
int OnGetGift(IKernel* kernel, const ObjectId&, const ObjectId&, const IVarList& args) {
  const WideChar* name = args.GetWideStr(kClaimNameIndex);
  const int result = args.GetInt(kClaimResultIndex);
  const char* card = args.GetString(kClaimCardIndex);
  const int count = args.GetInt(kClaimCountIndex);
  // The answer settles its claim, whatever it says and whether or not the
  // activity is open; an answer for no claim (a second answer to one claim)
  // is dropped.
  auto claim = pendingClaims.find({name != nullptr ? name : u"", card != nullptr ? card : ""});
  if (claim == pendingClaims.end() || claim->second != count) {
    TraceWithName(kernel, kNoClaimTrace, name);
    return 1;
  }
  if (result >= 1) {
    confirmedClaims.insert(claim->first);
  }
  pendingClaims.erase(claim);
  if (activityState < 1) {
    kernel->Trace(kClosedTrace);
    return 1;
  }
  ObjectId player;
  if (!FindAnsweredPlayer(kernel, name, card, count, kClaimNoPlayerTrace, player)) return 1;
  if (result < 1) {
    TraceWithName(kernel, kClaimFailedTrace, name);
    return 1;
  }
  if (count < 1) {
    TraceWithName(kernel, kNoItemsTrace, name);
    return 1;
  }
  // Both siblings are there once Init has succeeded; a host that runs the
  // module after a failed Init gets no mail rather than a crash.
  if (letterSystem == nullptr || logSystem == nullptr) return 1;

  const int configId = StringToInt(card);
  SendGiftMail(kernel, name, configId, count);
  WriteGiftLog(kernel, player, configId, count);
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
