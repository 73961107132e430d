// DailyLotterySystemNew: the daily lottery (activity type 3). Each player
// has a prize list built from a level table; a lottery NPC's menu opens the
// lottery panel, where the player draws one prize a day for free and more
// with ticket items, takes the drawn prize into the bag, and pays for a new
// prize list. The configuration comes from "Drop\Lottery.ini" and
// "Drop\LotteryRak.ini" (ActivityModule/LotteryConfig.h).
//
//   select Alice Npc 0       // the NPC's menu; a new day starts here
//   select Alice Npc 50116   // the panel: [101024, tickets, drawn today, pending, 0, prizes...]
//   client Alice 150320      // draw: [101023, tickets left, 0 free / 1 ticket, prize]
//   client Alice 150321      // take the prize: [101025]
#pragma once

#include <string>

#include "Interface/IKernel.h"
#include "Interface/IModule.h"

class DailyLotterySystemNew final : public IActivityRuleSystem {
 public:
  // Finds SysInfoSystem, ContainerBaseSystem, LogSystem, CapitalSystem and
  // MsgBoxSystem, then loads both configuration files (a missing file is
  // traced and leaves its tables empty). False, after reporting the first
  // missing sibling, when one is missing; nothing is loaded then.
  bool Init(IKernel* kernel) override;
  // Registers the player, NPC, bag and client-request callbacks.
  bool AfterInit(IKernel* kernel) override;

  // Keeps state; the lottery works the same whatever it is.
  int SetActivityState(IKernel* kernel, int state, const std::string& activityId) override;
};
