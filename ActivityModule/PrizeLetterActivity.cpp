/*
 * Implements the helpers the two letter-prize modules share: it reads an activity's parameter
 * string and letter text into an AchieveActivity, turns that activity's rewards into attachment
 * text, and mails the prize letter. FindPrizeLetterSiblings fills a PrizeLetterSiblings, and
 * RegisterPropertyWatch and WatchPlayerProperty then depend on its critical manager. When the
 * lookup failed, that pointer is null and both helpers fall back to the load callback or do
 * nothing. The activities these helpers work on belong to the calling modules; the file keeps no
 * state of its own.
 */
#include "ActivityModule/PrizeLetterActivity.h"

#include "ActivityModule/ModuleNames.h"
#include "ActivityModule/ParamFormat.h"
#include "ActivityModule/SiblingLookup.h"
#include "Utility/CodePage.h"
#include "Utility/VarList.h"

namespace {

using namespace ParamFormat;
// The letter text: subject and body "#".
constexpr const char* kLetterSeparator = "#";
// A reward is a config number and a count, nothing more.
constexpr std::size_t kRewardFieldCount = 2;

// Host registrations.
constexpr const char* kPlayerClass = "player";
constexpr const char* kLoadEvent = "OnLoad";
constexpr int kLoadPriority = 2;

// The prize letter.
constexpr const WideChar* kLetterSender = u"System";
constexpr const char* kNameProperty = "Name";
constexpr int kLetterKind = 1;
constexpr const WideChar* kLetterLastText = u"";

// Where Init reports a missing sibling.
constexpr int kCriticalManagerReportLine = 32;
constexpr int kLetterSystemReportLine = 33;

// Appends the pieces of list from index first on to out (when out is given).
void CollectPieces(const CVarList& list, std::size_t first, std::vector<std::string>* out) {
  // A null out lets callers skip collecting, and when first is at or past the count, nothing is
  // appended.
  if (out == nullptr) return;
  for (std::size_t i = first; i < list.GetCount(); ++i) out->push_back(list.GetString(i));
}

}  // namespace

void ApplyActivityParam(AchieveActivity& activity, const std::string& params,
                        ActivityParamReading* reading) {
  CVarList entries;
  SplitString(entries, params, kEntrySeparator, 0);
  CVarList parts;
  SplitString(parts, entries.GetString(0), kPartSeparator, 0);
  CVarList conditions;
  SplitString(conditions, parts.GetString(0), kSettingSeparator, 0);
  CVarList condition;
  // Worked case: for "TotalOnlineDays,7;Level,5|5001,2", conditions holds two pieces and condition
  // holds "TotalOnlineDays" and "7". "Level,5" is then collected as an ignored condition.
  SplitString(condition, conditions.GetString(0), kValueSeparator, 0);
  if (reading != nullptr) {
    *reading = ActivityParamReading{};
    CollectPieces(entries, 1, &reading->ignoredEntries);
    CollectPieces(parts, 2, &reading->ignoredParts);
    CollectPieces(conditions, 1, &reading->ignoredConditions);
    CollectPieces(condition, 2, &reading->ignoredFields);
  }

  activity.watchedProperty = condition.GetString(0);
  activity.targetValue = condition.GetString(1);
  // The rewards are cleared only after the condition is read, so a string with no prize part
  // leaves the activity with no rewards at all.
  activity.rewards.clear();

  CVarList prizes;
  SplitString(prizes, parts.GetString(1), kSettingSeparator, 0);
  for (std::size_t i = 0; i < prizes.GetCount(); ++i) {
    CVarList fields;
    SplitString(fields, prizes.GetString(i), kValueSeparator, 0);
    // Only the field count is checked: "5001" and "5001,2,3" are skipped while "5001,2" is kept.
    // The text in each field is then read by StringToInt without further checks.
    if (fields.GetCount() != kRewardFieldCount) {
      if (reading != nullptr) reading->skippedRewards.push_back(prizes.GetString(i));
      continue;
    }
    activity.rewards.emplace_back(StringToInt(fields.GetString(0)),
                                  StringToInt(fields.GetString(1)));
  }
}

void ApplyActivityLetter(AchieveActivity& activity, const std::string& value,
                         std::vector<std::string>* ignored) {
  CVarList texts;
  // This is the same "#" as the entry separator, so "Subject#Body#More" yields the subject, the
  // body and one ignored piece.
  SplitString(texts, value, kLetterSeparator, 0);
  activity.mailSubject = texts.GetString(0);
  activity.mailBody = texts.GetString(1);
  CollectPieces(texts, 2, ignored);
}

WideString BuildAttachmentText(const std::vector<std::pair<int, int>>& rewards) {
  WideString attachment;
  for (const auto& reward : rewards) {
    // Records are appended back to back, and no separator is added between them.
    attachment += JoinWideFields(IntToWideString(reward.first), IntToWideString(reward.second),
                                 WideString(), WideString(), WideString());
  }
  return attachment;
}

void SendPrizeLetter(IKernel* kernel, ILetterSystem* letterSystem, const ObjectId& player,
                     const AchieveActivity& activity) {
  if (letterSystem == nullptr) return;
  const WideString attachment = BuildAttachmentText(activity.rewards);
  const WideChar* name = kernel->QueryWideStr(player, kNameProperty);
  // A player without a name gets an empty recipient instead of passing a null pointer on.
  if (name == nullptr) name = u"";
  // The texts are kept 8-bit in the activity and converted on each send.
  const WideString subject = MultiByteToWideString(activity.mailSubject, kSystemCodePage);
  const WideString body = MultiByteToWideString(activity.mailBody, kSystemCodePage);
  letterSystem->SendLetter(kernel, kLetterSender, name, subject.c_str(), body.c_str(),
                           attachment.c_str(), kLetterKind, kLetterLastText);
}

bool FindPrizeLetterSiblings(IKernel* kernel, const char* sourceName,
                             PrizeLetterSiblings& siblings) {
  // The reset comes first, so after a failed lookup every sibling not yet found is null, which the
  // two watch helpers below test.
  siblings = PrizeLetterSiblings{};
  siblings.criticalManager = FindSibling<ICriticalManagerSystem>(
      kernel, kCriticalManagerSystemName, sourceName, kCriticalManagerReportLine);
  if (siblings.criticalManager == nullptr) return false;
  siblings.letterSystem =
      FindSibling<ILetterSystem>(kernel, kLetterSystemName, sourceName, kLetterSystemReportLine);
  return siblings.letterSystem != nullptr;
}

void RegisterPropertyWatch(IKernel* kernel, const PrizeLetterSiblings& siblings,
                           EventCallback onLoad, CriticalCallback changeCallback,
                           const char* callbackName) {
  kernel->AddClassCallback(kPlayerClass, kLoadEvent, onLoad, kLoadPriority);
  // This is null when Init failed, and then only the load callback was registered.
  if (siblings.criticalManager == nullptr) return;
  siblings.criticalManager->AddCriticalCallback(kernel, changeCallback, callbackName);
}

void WatchPlayerProperty(IKernel* kernel, const PrizeLetterSiblings& siblings,
                         const ObjectId& player, const char* propertyName,
                         const char* callbackName) {
  if (siblings.criticalManager == nullptr) return;
  siblings.criticalManager->WatchProperty(kernel, player, propertyName, callbackName);
}
