#include "ActivityModule/DailyLotterySystemNew.h"

#include <algorithm>

#include <cstdint>
#include <string>

#include "ActivityModule/LotteryConfig.h"
#include "ActivityModule/ModuleNames.h"
#include "ActivityModule/SiblingLookup.h"
#include "Interface/ISiblingModules.h"
#include "Interface/IVarList.h"
#include "Utility/DateTime.h"
#include "Utility/ClassDeclaration.h"
#include "Utility/Report.h"
#include "Utility/Text.h"
#include "Utility/VarList.h"

namespace {

// Location of this module's reports.
constexpr const char* kSourceName = "DailyLotterySystemNew";

// Host registrations.
constexpr const char* kPlayerClass = "player";
constexpr const char* kNpcClass = "DailyLotteryNpc";
constexpr const char* kBagClass = "ToolBox";
constexpr const char* kLoadEvent = "OnLoad";
constexpr const char* kCreateClassEvent = "OnCreateClass";
constexpr const char* kSelectEvent = "OnSelect";
constexpr const char* kAfterAddEvent = "OnAfterAdd";
constexpr const char* kRemoveEvent = "OnRemove";
// Handled exactly like "OnLoad".
constexpr int kPlayerLoadCommand = 1009;
constexpr int kCallbackPriority = 3;
constexpr const char* kPlayerClassFile = "Struct/Activity/DailyLottoryPlayer.xml";
constexpr const char* kNpcClassFile = "Struct/Activity/DailyLottoryNpc.xml";

// Requests from the lottery panel; they carry no arguments.
constexpr int kLotteryRefreshRequest = 150319;
constexpr int kLotteryDrawRequest = 150320;
constexpr int kLotteryTakeRequest = 150321;

// Messages to the player's client.
constexpr int kLotteryDrawResult = 101023;
constexpr int kLotteryPanel = 101024;
constexpr int kLotteryPrizeTaken = 101025;
constexpr int kLotteryTicketCount = 101026;
constexpr int kLeaveMessage = 10002;
constexpr int kFreeDraw = 0;
constexpr int kTicketDraw = 1;
constexpr int kPanelOpened = 0;
constexpr int kPanelRefreshed = 1;

// Player and NPC state. Both keep a "DailyLotteryDate": the player's is the
// day of the last free draw, the NPC's the last day its menu was opened.
constexpr const char* kLotteryDateProperty = "DailyLotteryDate";
// Refusals when a draw or a take cannot be recorded on the player.
constexpr int kUnrecordedDrawLine = 330;
constexpr int kUnrecordedTakeLine = 360;
constexpr const char* kUnrecordedDrawText =
    "DailyLotterySystemNew: the player's DailyLotteryDate or LotteryPropIDPlayerTemp cannot be "
    "written: the draw is refused";
constexpr const char* kUnrecordedTakeText =
    "DailyLotterySystemNew: the player's LotteryPropIDPlayerTemp cannot be cleared: the prize is "
    "not given";
// Runtime data value of a player: the prize drawn and not yet taken.
constexpr const char* kPendingPrizeData = "LotteryPropIDPlayerTemp";
constexpr const char* kNameProperty = "Name";
constexpr const WideChar* kBagName = u"ToolBox";
constexpr int kPlayerObjectType = 2;
// Containers sit a few levels below their player; the walk up to the owner
// stops after this many parents, so a parent cycle cannot hold it.
constexpr int kMaxOwnerDepth = 32;

// The NPC menu: entry ids, line kinds and texts (text ids the client
// resolves).
constexpr int kMenuOpened = 0;
constexpr int kMenuReopened = 65000;
constexpr int kMenuLottery = 50116;
constexpr int kMenuLeave = 60000;
constexpr int kMenuTextLine = 0;
constexpr int kMenuTextLineId = 0;
constexpr int kMenuSelectable = 2;
constexpr const char* kMenuTitleProperty = "TaskMenuTitle";
constexpr const char* kNpcDescriptionProperty = "FuncNpcDes";
constexpr const char* kLotteryEntryText = "94012";
constexpr const char* kLeaveEntryText = "Task00007";
// The host query whose non-zero answer offers the lottery entry.
constexpr int kMenuQuery = 89;
constexpr int kMenuQueryArgument = 3;

// System texts and their show types.
constexpr const char* kNoDrawText = "32112";
constexpr int kNoDrawShowType = 2;
constexpr const WideChar* kTicketName = u"奖券";
constexpr const char* kCannotTakeText = "7047";
constexpr int kCannotTakeShowType = 1;
constexpr const char* kPrizeTakenText = "30006";
constexpr int kPrizeTakenShowType = 1;
constexpr const char* kTopPrizeText = "30016";
constexpr int kTopPrizeShowType = 19;
constexpr int kTopPrizeGrade = 4;
constexpr const char* kNoMoneyText = "32002";
constexpr int kNoMoneyShowType = 2;
constexpr const char* kRefreshPaidText = "32039";
constexpr int kRefreshPaidShowType = 1;
constexpr const char* kRefreshPaidBox = "60011";
constexpr int kRefreshPaidBoxShowType = 0;
constexpr int kRefreshCapitalType = 0;

// The game-log line of a taken prize.
constexpr int kTakeLogType = 6;
constexpr const WideChar* kTakeLogItem = u"DailyLottery Item:";
constexpr const WideChar* kTakeLogCount = u" Count:";
constexpr const WideChar* kTakeLogAmount = u"1";

DailyLotterySystemNew* dailyLotterySystem = nullptr;
// Kept for the dispatcher; no rule of the lottery reads it.
int activityState = 0;
// Loaded by Init, read-only afterwards.
LotteryConfig lotteryConfig;
// The lottery's current day (YYYYMMDD), shared by all players. It advances
// only when an NPC menu is opened on a later date, so 0 until the first
// opening after load: nobody is due a free draw before that.
int currentLotteryDate = 0;

ISysInfoSystem* sysInfoSystem = nullptr;
IContainerBaseSystem* containerBaseSystem = nullptr;
ILogSystem* logSystem = nullptr;
ICapitalSystem* capitalSystem = nullptr;
IMsgBoxSystem* msgBoxSystem = nullptr;

// The lottery's view of a player's tickets.
struct TicketState {
  // Ticket items in the player's bag.
  int ticketCount = 0;
  // 1 when the free draw of the current lottery day is used up, 0 when due.
  int drawnToday = 1;
};

// The handlers call siblings; they are all there once Init has succeeded.
bool SiblingsFound() {
  return sysInfoSystem != nullptr && containerBaseSystem != nullptr && logSystem != nullptr &&
         capitalSystem != nullptr && msgBoxSystem != nullptr;
}

ObjectId FindBag(IKernel* kernel, const ObjectId& player) {
  ObjectId bag;
  kernel->GetChildByName(bag, player, kBagName);
  return bag;
}

// The ticket items in the player's bag, each listed id counted (an id listed
// twice counts twice); 0 without a bag. The sum wraps like 32-bit
// arithmetic. REQUIRES: containerBaseSystem.
int CountTicketItems(IKernel* kernel, const ObjectId& player) {
  const ObjectId bag = FindBag(kernel, player);
  if (bag.IsNull()) return 0;
  std::uint32_t count = 0;
  for (const int itemId : lotteryConfig.ticketItemIds) {
    count += static_cast<std::uint32_t>(containerBaseSystem->CountItems(kernel, bag, itemId));
  }
  return static_cast<int>(count);
}

// Fills tickets; true when the player can draw now: a ticket in the bag or
// a free draw due. REQUIRES: containerBaseSystem.
bool CountTickets(IKernel* kernel, const ObjectId& player, TicketState& tickets) {
  tickets.ticketCount = CountTicketItems(kernel, player);
  const bool freeDrawDue = currentLotteryDate > kernel->QueryInt(player, kLotteryDateProperty);
  tickets.drawnToday = freeDrawDue ? 0 : 1;
  return tickets.ticketCount != 0 || freeDrawDue;
}

// A new lottery day begins with the first NPC menu opening on a later date.
void AdvanceLotteryDate(IKernel* kernel, const ObjectId& npc) {
  const int today = CurrentDateNumber();
  if (kernel->QueryInt(npc, kLotteryDateProperty) < today) {
    kernel->SetInt(npc, kLotteryDateProperty, today);
    currentLotteryDate = today;
  }
}

// The nearest ancestor of object that is a player, or the null id.
ObjectId FindOwningPlayer(IKernel* kernel, const ObjectId& object) {
  ObjectId current = object;
  for (int depth = 0; depth < kMaxOwnerDepth; ++depth) {
    ObjectId parent;
    kernel->GetParent(parent, current);
    if (parent.IsNull()) break;
    if (kernel->GetObjectType(parent) == kPlayerObjectType) return parent;
    current = parent;
  }
  return ObjectId{};
}

void SendToClient(IKernel* kernel, const ObjectId& player, const IVarList& message) {
  kernel->SendCustom(player, player, message);
}

void ShowText(IKernel* kernel, const ObjectId& player, int showType, const char* textId,
              const IVarList& args) {
  sysInfoSystem->ShowSysInfo(kernel, player, showType, textId, args);
}

// [101024, tickets, drawn today, pending prize, refreshed, every PrizeId of
// the prize list in row order]. REQUIRES: SiblingsFound().
void SendPanel(IKernel* kernel, const ObjectId& player, int refreshed) {
  TicketState tickets;
  CountTickets(kernel, player, tickets);
  CVarList message;
  message.AddInt(kLotteryPanel);
  message.AddInt(tickets.ticketCount);
  message.AddInt(tickets.drawnToday);
  message.AddInt(kernel->QueryDataInt(player, kPendingPrizeData));
  message.AddInt(refreshed);
  const int rows = kernel->GetRecordRows(player, kPrizeListRecord);
  for (int row = 0; row < rows; ++row) {
    message.AddInt(kernel->QueryRecordInt(player, kPrizeListRecord, row, kPrizeIdColumn));
  }
  SendToClient(kernel, player, message);
}

void SendDrawResult(IKernel* kernel, const ObjectId& player, int ticketsLeft, int drawKind,
                    int prizeId) {
  CVarList message;
  message.AddInt(kLotteryDrawResult);
  message.AddInt(ticketsLeft);
  message.AddInt(drawKind);
  message.AddInt(prizeId);
  SendToClient(kernel, player, message);
}

// Removes one ticket: of the first listed id the bag holds. REQUIRES:
// containerBaseSystem.
void SpendTicket(IKernel* kernel, const ObjectId& player) {
  const ObjectId bag = FindBag(kernel, player);
  for (const int itemId : lotteryConfig.ticketItemIds) {
    if (containerBaseSystem->CountItems(kernel, bag, itemId) != 0) {
      // Not checked: the bag has just counted the ticket.
      containerBaseSystem->RemoveItem(kernel, bag, itemId, 1);
      return;
    }
  }
}

// Stores the drawn prize as the player's pending prize; false, reported,
// when the kernel does not keep it.
bool KeepDrawnPrize(IKernel* kernel, const ObjectId& player, int prizeId) {
  if (kernel->SetDataInt(player, kPendingPrizeData, prizeId)) return true;
  ReportProblem(kernel, kUnrecordedDrawText, kSourceName, kUnrecordedDrawLine);
  return false;
}

void AddIntDataValue(IKernel* kernel, const ObjectId& player, const char* name) {
  if (kernel->FindData(player, name)) return;
  kernel->AddData(player, name, VarTypeInt);
  kernel->SetDataInt(player, name, 0);
}

// "OnLoad" and event 1009 of a player: the runtime values exist afterwards
// (a second load keeps them, and so a pending prize), and the prize list is
// rebuilt when empty or when a new lottery day has begun since the player's
// last free draw. A list bought earlier the same day survives a relogin.
int OnPlayerLoad(IKernel* kernel, const ObjectId& player, const ObjectId&, const IVarList&) {
  AddIntDataValue(kernel, player, kPendingPrizeData);
  AddIntDataValue(kernel, player, kDrawnGradeData);
  const int lastFreeDraw = kernel->QueryInt(player, kLotteryDateProperty);
  if (kernel->GetRecordRows(player, kPrizeListRecord) <= 0 || currentLotteryDate > lastFreeDraw) {
    RebuildPrizeList(kernel, player, lotteryConfig.lotteryTable);
  }
  return 1;
}

// A class file that cannot be read leaves the class without the lottery's
// declarations; the handlers then read 0 and an empty list.
int OnCreatePlayerClass(IKernel* kernel, const ObjectId&, const ObjectId&, const IVarList& args) {
  OnCreateClassFromXml(kernel, args.GetInt(0), kPlayerClassFile);
  return 1;
}

int OnCreateNpcClass(IKernel* kernel, const ObjectId&, const ObjectId&, const IVarList& args) {
  OnCreateClassFromXml(kernel, args.GetInt(0), kNpcClassFile);
  return 1;
}

int OnNpcLoad(IKernel*, const ObjectId&, const ObjectId&, const IVarList&) { return 1; }

// Builds and shows the NPC's menu: a text line, the lottery entry when the
// host's query allows it, and the leave entry.
void ShowNpcMenu(IKernel* kernel, const ObjectId& npc, const ObjectId& player, int menuId) {
  AdvanceLotteryDate(kernel, npc);
  kernel->ClearMenu(player);
  const CVarList noParams;
  const char* title = kernel->QueryString(npc, kMenuTitleProperty);
  if (title != nullptr && title[0] != '\0') {
    kernel->AddMenu(player, kMenuTextLine, kMenuTextLineId, title, noParams);
  } else if (menuId > 0) {
    // Only a reopened menu falls back to the description, even an empty one.
    const char* description = kernel->QueryString(npc, kNpcDescriptionProperty);
    kernel->AddMenu(player, kMenuTextLine, kMenuTextLineId,
                    description != nullptr ? description : "", noParams);
  }
  CVarList query;
  query.AddInt(kMenuQuery);
  query.AddInt(kMenuQueryArgument);
  if (kernel->Command(player, player, query) != 0) {
    kernel->AddMenu(player, kMenuSelectable, kMenuLottery, kLotteryEntryText, noParams);
  }
  kernel->AddMenu(player, kMenuSelectable, kMenuLeave, kLeaveEntryText, noParams);
  kernel->ShowMenu(player, npc);
}

// "OnSelect" of a lottery NPC: self is the NPC, sender the player, the first
// argument the chosen menu entry.
int OnNpcSelect(IKernel* kernel, const ObjectId& npc, const ObjectId& player,
                const IVarList& args) {
  const int menuId = args.GetInt(0);
  if (menuId == kMenuLottery) {
    if (SiblingsFound()) SendPanel(kernel, player, kPanelOpened);
    return 1;
  }
  if (menuId == kMenuLeave) {
    CVarList message;
    message.AddInt(kLeaveMessage);
    SendToClient(kernel, player, message);
    return 1;
  }
  if (menuId != kMenuOpened && menuId != kMenuReopened) return 1;
  ShowNpcMenu(kernel, npc, player, menuId);
  return 1;
}

// Draw: the free draw when one is due (no ticket spent, even if the player
// has some), else a ticket draw. Refused while a prize waits to be taken.
// A draw that finds no prize spends nothing and keeps the free draw due.
int OnDrawRequest(IKernel* kernel, const ObjectId& player, const ObjectId&, const IVarList&) {
  if (!SiblingsFound()) return 0;
  TicketState tickets;
  if (!CountTickets(kernel, player, tickets)) {
    CVarList args;
    args.AddWideStr(kTicketName);
    ShowText(kernel, player, kNoDrawShowType, kNoDrawText, args);
    return 0;
  }
  if (kernel->QueryDataInt(player, kPendingPrizeData) != 0) return 0;

  if (tickets.drawnToday == 0) {
    const int prizeId = DrawPrize(kernel, player, lotteryConfig.firstDrawWeights);
    if (prizeId == 0) return 1;
    // The drawn prize waits in a data value, and the free draw is used up
    // until the lottery day moves on. Both are kept, or neither: a prize not
    // kept would spend the draw for nothing, a date not kept would leave the
    // free draw due for ever. Today's date is the lottery day, or later;
    // after the clock was set back across midnight it is earlier, and
    // storing it would make a second free draw due the same lottery day.
    if (!KeepDrawnPrize(kernel, player, prizeId)) return 0;
    if (!kernel->SetInt(player, kLotteryDateProperty,
                        std::max(CurrentDateNumber(), currentLotteryDate))) {
      kernel->SetDataInt(player, kPendingPrizeData, 0);
      ReportProblem(kernel, kUnrecordedDrawText, kSourceName, kUnrecordedDrawLine);
      return 0;
    }
    SendDrawResult(kernel, player, tickets.ticketCount, kFreeDraw, prizeId);
    return 1;
  }

  const int prizeId = DrawPrize(kernel, player, lotteryConfig.secondDrawWeights);
  if (prizeId == 0) return 1;
  // Kept before the ticket is spent, so that a prize not kept costs nothing.
  if (!KeepDrawnPrize(kernel, player, prizeId)) return 0;
  SpendTicket(kernel, player);
  // The count from before the ticket was spent, less the one spent.
  const int ticketsLeft =
      static_cast<int>(static_cast<std::uint32_t>(tickets.ticketCount) - std::uint32_t{1});
  SendDrawResult(kernel, player, ticketsLeft, kTicketDraw, prizeId);
  return 1;
}

// Take: puts the pending prize into the player's bag. Whenever the item
// cannot be created or placed (the bag's check refuses, or the placement
// fails after the check said yes), the player is told so, a created item
// is destroyed again, and the prize stays pending for a later take.
int OnTakeRequest(IKernel* kernel, const ObjectId& player, const ObjectId&, const IVarList&) {
  if (!SiblingsFound()) return 0;
  const int prizeId = kernel->QueryDataInt(player, kPendingPrizeData);
  if (prizeId == 0) return 0;

  const CVarList noArgs;
  ObjectId item;
  kernel->CreateItem(item, player, prizeId, 0);
  if (!kernel->Exists(item)) {
    ShowText(kernel, player, kCannotTakeShowType, kCannotTakeText, noArgs);
    return 0;
  }
  const ObjectId bag = FindBag(kernel, player);
  if (containerBaseSystem->CanPlaceItem(kernel, bag, item, 0) == 0) {
    ShowText(kernel, player, kCannotTakeShowType, kCannotTakeText, noArgs);
    kernel->DestroyObject(item);
    return 0;
  }
  // Cleared before the placement: a prize placed while it still waited would
  // be taken again. A failed placement puts it back.
  if (!kernel->SetDataInt(player, kPendingPrizeData, 0)) {
    ReportProblem(kernel, kUnrecordedTakeText, kSourceName, kUnrecordedTakeLine);
    kernel->DestroyObject(item);
    return 0;
  }
  if (containerBaseSystem->PlaceItem(kernel, bag, item, 0, 0) <= 0) {
    kernel->SetDataInt(player, kPendingPrizeData, prizeId);
    ShowText(kernel, player, kCannotTakeShowType, kCannotTakeText, noArgs);
    kernel->DestroyObject(item);
    return 0;
  }

  const WideString logText =
      kTakeLogItem + IntToWideString(prizeId) + kTakeLogCount + kTakeLogAmount;
  logSystem->WriteItemLog(kernel, item, player, kTakeLogType, logText.c_str());
  CVarList message;
  message.AddInt(kLotteryPrizeTaken);
  SendToClient(kernel, player, message);

  const std::string prizeText = IntToString(prizeId);
  CVarList takenArgs;
  takenArgs.AddString(prizeText.c_str());
  ShowText(kernel, player, kPrizeTakenShowType, kPrizeTakenText, takenArgs);
  // The grade of the draw that produced this prize: no draw runs while a
  // prize is pending.
  if (kernel->QueryDataInt(player, kDrawnGradeData) >= kTopPrizeGrade) {
    const WideChar* name = kernel->QueryWideStr(player, kNameProperty);
    CVarList topArgs;
    topArgs.AddWideStr(name != nullptr ? name : u"");
    topArgs.AddString(prizeText.c_str());
    ShowText(kernel, player, kTopPrizeShowType, kTopPrizeText, topArgs);
  }
  return 1;
}

// Refresh: pays the refresh price for a new prize list. A pending prize and
// the player's free-draw date stay as they are.
int OnRefreshRequest(IKernel* kernel, const ObjectId& player, const ObjectId&, const IVarList&) {
  if (!SiblingsFound()) return 0;
  const int price = lotteryConfig.refreshCoin;
  if (price > capitalSystem->GetCapital(kernel, player, kRefreshCapitalType)) {
    ShowText(kernel, player, kNoMoneyShowType, kNoMoneyText, CVarList());
    return 0;
  }
  // Not checked: the capital has just been found sufficient.
  capitalSystem->DeductCapital(kernel, player, kRefreshCapitalType, price, 0);
  CVarList paidArgs;
  paidArgs.AddInt(price);
  ShowText(kernel, player, kRefreshPaidShowType, kRefreshPaidText, paidArgs);
  msgBoxSystem->ShowMsgBox(kernel, player, kRefreshPaidBoxShowType, kRefreshPaidBox, nullptr, 0);
  RebuildPrizeList(kernel, player, lotteryConfig.lotteryTable);
  SendPanel(kernel, player, kPanelRefreshed);
  return 1;
}

// "OnAfterAdd" and "OnRemove" of a bag: the owning player learns the new
// ticket count, whatever item changed. A container without a player among
// its ancestors has nobody to tell.
int OnBagChanged(IKernel* kernel, const ObjectId& container, const ObjectId&, const IVarList&) {
  if (containerBaseSystem == nullptr) return 1;
  const ObjectId owner = FindOwningPlayer(kernel, container);
  if (owner.IsNull()) return 1;
  CVarList message;
  message.AddInt(kLotteryTicketCount);
  message.AddInt(CountTicketItems(kernel, owner));
  SendToClient(kernel, owner, message);
  return 1;
}

}  // namespace

bool DailyLotterySystemNew::Init(IKernel* kernel) {
  dailyLotterySystem = this;
  sysInfoSystem = nullptr;
  containerBaseSystem = nullptr;
  logSystem = nullptr;
  capitalSystem = nullptr;
  msgBoxSystem = nullptr;
  sysInfoSystem = FindSibling<ISysInfoSystem>(kernel, kSysInfoSystemName, kSourceName, __LINE__);
  if (sysInfoSystem == nullptr) return false;
  containerBaseSystem =
      FindSibling<IContainerBaseSystem>(kernel, kContainerBaseSystemName, kSourceName, __LINE__);
  if (containerBaseSystem == nullptr) return false;
  logSystem = FindSibling<ILogSystem>(kernel, kLogSystemName, kSourceName, __LINE__);
  if (logSystem == nullptr) return false;
  capitalSystem = FindSibling<ICapitalSystem>(kernel, kCapitalSystemName, kSourceName, __LINE__);
  if (capitalSystem == nullptr) return false;
  msgBoxSystem = FindSibling<IMsgBoxSystem>(kernel, kMsgBoxSystemName, kSourceName, __LINE__);
  if (msgBoxSystem == nullptr) return false;

  // A file that cannot be read has been traced and leaves its tables empty:
  // the lottery then runs with empty prize lists, or grade 1 and no tickets.
  LoadLotteryTable(kernel, lotteryConfig.lotteryTable);
  LoadLotteryRak(kernel, lotteryConfig);
  return true;
}

bool DailyLotterySystemNew::AfterInit(IKernel* kernel) {
  kernel->AddClassCallback(kPlayerClass, kLoadEvent, OnPlayerLoad, kCallbackPriority);
  kernel->AddCommandCallback(kPlayerClass, kPlayerLoadCommand, OnPlayerLoad, kCallbackPriority);
  kernel->AddClassCallback(kPlayerClass, kCreateClassEvent, OnCreatePlayerClass, kCallbackPriority);
  kernel->AddClassCallback(kNpcClass, kLoadEvent, OnNpcLoad, kCallbackPriority);
  kernel->AddClassCallback(kNpcClass, kCreateClassEvent, OnCreateNpcClass, kCallbackPriority);
  kernel->AddClassCallback(kNpcClass, kSelectEvent, OnNpcSelect, kCallbackPriority);
  kernel->AddCustomCallback(kLotteryRefreshRequest, OnRefreshRequest, kCallbackPriority);
  kernel->AddCustomCallback(kLotteryDrawRequest, OnDrawRequest, kCallbackPriority);
  kernel->AddCustomCallback(kLotteryTakeRequest, OnTakeRequest, kCallbackPriority);
  kernel->AddClassCallback(kBagClass, kAfterAddEvent, OnBagChanged, kCallbackPriority);
  kernel->AddClassCallback(kBagClass, kRemoveEvent, OnBagChanged, kCallbackPriority);
  return true;
}

int DailyLotterySystemNew::SetActivityState(IKernel* /*kernel*/, int state,
                                            const std::string& /*activityId*/) {
  activityState = state;
  return 1;
}
