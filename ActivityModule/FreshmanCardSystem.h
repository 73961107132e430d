// FreshmanCardSystem: newcomer gift cards claimed from the gift service and
// mailed (activity type 1). When a player enters, the module asks the kernel
// to query the outside gift service; a positive answer ("OnQueryGift" on the
// scene) is claimed, and a confirmed claim ("OnGetGift") becomes a system
// mail with the gift attached and a game-log record. A confirmed claim is
// mailed once whatever came between the claim and its answer (a restart,
// the activity closed, the player gone, the answer late or doubled): the
// open claims live in the player's saved record "FreshmanCardClaimRec".
//
//   Gift.ini:
//     [freshmangift]
//     card1=123
//     [freshmangiftlimit]
//     MAXGETAMOUNT=2     ; a claim asks for at most 2 items
#pragma once

#include <map>
#include <string>

#include "Interface/IKernel.h"
#include "Interface/IModule.h"

class FreshmanCardSystem final : public IActivityRuleSystem {
 public:
  // Finds LogSystem, then LetterSystem; false, after reporting the first
  // missing one, when one is missing. Otherwise loads "Gift.ini" and answers
  // true whether or not the file could be read.
  bool Init(IKernel* kernel) override;
  // Registers the player entry handlers, the gift service's answers and the
  // player class's saved claim record.
  bool AfterInit(IKernel* kernel) override;

  // Cards are claimed while state is 1 or more; a confirmation of a claim
  // already made is mailed whatever the state. activityId is not used.
  int SetActivityState(IKernel* kernel, int state, const std::string& activityId) override;

 private:
  // Rebuilds giftList and the claim limit from "Gift.ini"; false, after
  // reporting, when the file cannot be read (the list then stays empty and
  // claims are not limited).
  bool LoadResource(IKernel* kernel);

  // The card numbers listed in "Gift.ini", each mapped to itself. Only
  // written to the trace at load: a card that is not listed is still claimed.
  std::map<int, int> giftList;
};
