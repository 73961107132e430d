// What the two letter-prize modules share: AttriAchievePrizeSystem
// (activity type 6) and DatePrizeSystem (activity type 8) keep activities of
// the same shape, read the same parameter and letter texts, find the same
// two siblings and mail the same prize letter. Each module keeps its own
// map of activities; this file holds what they do alike.
//
//   AchieveActivity activity;
//   ApplyActivityParam(activity, "TotalOnlineDays,7|5001,2;6003,1");
//   // watchedProperty "TotalOnlineDays", targetValue "7",
//   // rewards (5001, 2), (6003, 1)
//   BuildAttachmentText(activity.rewards);  // u"5001,2,,,;6003,1,,,;"
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Interface/IKernel.h"
#include "Interface/ISiblingModules.h"
#include "Interface/ObjectId.h"
#include "Interface/WideText.h"
#include "Utility/Text.h"

// One configured activity of a letter-prize module. A new one is stopped
// (state 0) with empty texts and no rewards.
struct AchieveActivity {
  int state = 0;                // running while 1 or more
  std::string watchedProperty;  // player property whose reported change is checked
  std::string targetValue;      // value to reach, kept as the text it came as
  std::vector<std::pair<int, int>> rewards;  // letter attachments: config, count
  std::string mailSubject;      // 8-bit, system code page
  std::string mailBody;         // 8-bit, system code page

  bool IsRunning() const { return state >= 1; }
};

// The activity of that id (the decimal text read with StringToInt), created
// stopped and empty when the id is new.
template <class Activity>
Activity& FindOrCreateActivity(std::map<int, Activity>& activities,
                               const std::string& activityId) {
  return activities[StringToInt(activityId)];
}

// Sets the state of the activity of that id when it exists; an unknown id is
// ignored, so the state is not kept for an activity configured later.
template <class Activity>
void SetExistingActivityState(std::map<int, Activity>& activities, int state,
                              const std::string& activityId) {
  auto found = activities.find(StringToInt(activityId));
  if (found != activities.end()) found->second.state = state;
}

// What ApplyActivityParam passed over, piece by piece as split; for the
// tools that explain a parameter string.
struct ActivityParamReading {
  std::vector<std::string> ignoredEntries;     // "#" entries after the first
  std::vector<std::string> ignoredParts;       // "|" parts after the prize part
  std::vector<std::string> ignoredConditions;  // conditions after the first
  std::vector<std::string> ignoredFields;      // fields after the target
  std::vector<std::string> skippedRewards;     // prize items not of exactly two numbers
};

// Reads "PROPERTY,TARGET|CONFIG,COUNT;CONFIG,COUNT..." from the first "#"
// entry of params: the first condition gives watchedProperty and
// targetValue, every prize item of exactly two numbers becomes a reward (in
// order; items of one or of three and more numbers are skipped). rewards is
// rebuilt whole; state and the letter texts are left as they are. Missing
// pieces read as empty texts. reading, when given, receives what was passed
// over.
void ApplyActivityParam(AchieveActivity& activity, const std::string& params,
                        ActivityParamReading* reading = nullptr);

// Reads "SUBJECT#BODY" into mailSubject and mailBody (empty when missing).
// ignored, when given, receives the pieces after the body.
void ApplyActivityLetter(AchieveActivity& activity, const std::string& value,
                         std::vector<std::string>* ignored = nullptr);

// The letter attachment text: "CONFIG,COUNT,,,;" for each reward in order;
// empty without rewards.
WideString BuildAttachmentText(const std::vector<std::pair<int, int>>& rewards);

// Mails activity's prize letter to player from "System" through
// letterSystem: subject and body converted from the system code page, the
// attachment text, kind 1 and an empty last text. Does nothing when
// letterSystem is null. The send's result is not read: nothing records that
// a prize was sent.
void SendPrizeLetter(IKernel* kernel, ILetterSystem* letterSystem, const ObjectId& player,
                     const AchieveActivity& activity);

// The two sibling modules of a letter-prize module.
struct PrizeLetterSiblings {
  ICriticalManagerSystem* criticalManager = nullptr;
  ILetterSystem* letterSystem = nullptr;
};

// Looks up CriticalManagerSystem, then LetterSystem. The first missing one
// is reported at sourceName (32 or 33) and the answer is false; siblings
// then holds only what was found before it.
bool FindPrizeLetterSiblings(IKernel* kernel, const char* sourceName,
                             PrizeLetterSiblings& siblings);

// Registers onLoad for the player's "OnLoad" and changeCallback with the
// critical manager under callbackName. Without a critical manager (Init
// failed) only the "OnLoad" callback is registered.
void RegisterPropertyWatch(IKernel* kernel, const PrizeLetterSiblings& siblings,
                           EventCallback onLoad, CriticalCallback changeCallback,
                           const char* callbackName);

// Asks the critical manager to run callbackName when propertyName of player
// changes; nothing without a critical manager.
void WatchPlayerProperty(IKernel* kernel, const PrizeLetterSiblings& siblings,
                         const ObjectId& player, const char* propertyName,
                         const char* callbackName);
