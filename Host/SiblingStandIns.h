// Stand-ins for the server's logic modules that the library calls
// (Interface/ISiblingModules.h), and a recording stand-in for the rule module
// "AreaBossSystem". Each keeps the little state its operations need (bag
// contents, money, gathering, property watches) and prints its effects as
// output lines through the kernel's EffectLog.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Host/HostKernel.h"
#include "Interface/IModule.h"
#include "Interface/ISiblingModules.h"

// Bags: a container holds up to its capacity of items (one item a place).
// Placing and removing fire the container class's "OnAfterAdd" and
// "OnRemove" (self the container, sender the item, the list [item]), for the
// library's calls and for the host's alike.
class ContainerBaseStandIn final : public IContainerBaseSystem {
 public:
  static constexpr const char* kAfterAddEvent = "OnAfterAdd";
  static constexpr const char* kRemoveEvent = "OnRemove";

  explicit ContainerBaseStandIn(HostKernel& kernel) : kernel_(kernel) {}

  void SetCapacity(const ObjectId& container, int capacity);
  int Capacity(const ObjectId& container) const;
  // Capacities follow their containers to the new ids of a restart.
  void ObjectsRestored(const RestoredIds& restored);
  int ItemCount(const ObjectId& container) const;
  // Host side: count new items of config into the container, each firing
  // "OnAfterAdd". The host places them whatever the capacity (a scenario may
  // fill a box beyond it); only the library's placements are refused.
  bool GiveItems(const ObjectId& container, int configNumber, int count);
  // Host side: removes count items of config, each firing "OnRemove". False
  // (nothing removed) when the container holds fewer.
  bool TakeItems(const ObjectId& container, int configNumber, int count);
  // A fault a server shows now and then: the library's next count
  // placements into the container are refused by PlaceItem, although
  // CanPlaceItem agrees.
  void RefuseNextPlacements(const ObjectId& container, int count);

  // Deliberate misbehaviour, for tests of the soak's ledger: a placement
  // that answers success and places nothing, a removal that answers
  // success and removes nothing. Off unless a test sets it.
  struct PlantedFaults {
    bool placesNothing = false;
    bool placesTwice = false;  // a second item of the config comes along
    bool removesNothing = false;
  };
  void PlantFaults(const PlantedFaults& faults) { planted_ = faults; }

  int CountItems(IKernel* kernel, const ObjectId& container, int configNumber) override;
  int RemoveItem(IKernel* kernel, const ObjectId& container, int configNumber,
                 int amount) override;
  int CanPlaceItem(IKernel* kernel, const ObjectId& container, const ObjectId& item,
                   int reserved) override;
  int PlaceItem(IKernel* kernel, const ObjectId& container, const ObjectId& item, int position,
                int reserved) override;

 private:
  bool IsContainer(const ObjectId& container) const;
  bool Fits(const ObjectId& container, const ObjectId& item) const;
  // Moves item into container and fires "OnAfterAdd".
  void Place(const ObjectId& container, const ObjectId& item);
  // Removes up to amount items of config, firing "OnRemove" for each; the
  // number removed. printLine: the library's removal, printed as bag-.
  int Remove(const ObjectId& container, int configNumber, int amount, bool printLine);
  // The player the container belongs to, for output lines.
  ObjectId OwnerOf(const ObjectId& container) const;

  HostKernel& kernel_;
  std::map<std::uint32_t, int> capacities_;         // by container ident
  std::map<std::uint32_t, int> refusedPlacements_;  // by container ident
  PlantedFaults planted_;
};

class SysInfoStandIn final : public ISysInfoSystem {
 public:
  explicit SysInfoStandIn(HostKernel& kernel) : kernel_(kernel) {}
  bool ShowSysInfo(IKernel* kernel, const ObjectId& player, int showType, const char* textId,
                   const IVarList& args) override;

 private:
  HostKernel& kernel_;
};

class MsgBoxStandIn final : public IMsgBoxSystem {
 public:
  explicit MsgBoxStandIn(HostKernel& kernel) : kernel_(kernel) {}
  bool ShowMsgBox(IKernel* kernel, const ObjectId& player, int showType, const char* textId,
                  const IVarList* args, int reserved) override;

 private:
  HostKernel& kernel_;
};

class LogStandIn final : public ILogSystem {
 public:
  explicit LogStandIn(HostKernel& kernel) : kernel_(kernel) {}
  bool WriteItemLog(IKernel* kernel, const ObjectId& item, const ObjectId& player, int logType,
                    const WideChar* text) override;
  bool WritePlayerLog(IKernel* kernel, const WideChar* playerName, int logType,
                      const WideChar* text) override;

 private:
  HostKernel& kernel_;
};

class LetterStandIn final : public ILetterSystem {
 public:
  explicit LetterStandIn(HostKernel& kernel) : kernel_(kernel) {}
  bool SendLetter(IKernel* kernel, const WideChar* sender, const WideChar* receiver,
                  const WideChar* title, const WideChar* content, const WideChar* attachment,
                  int kind, const WideChar* extra) override;
  // Deliberate misbehaviour, for tests of the soak's ledger: every letter
  // is delivered twice.
  void PlantSendsTwice(bool twice) { sendsTwice_ = twice; }
  // Deliberate misbehaviour: every letter is lost (nothing is delivered).
  void PlantLosesLetters(bool loses) { losesLetters_ = loses; }

 private:
  HostKernel& kernel_;
  bool sendsTwice_ = false;
  bool losesLetters_ = false;
};

// Money by player and capital type; a deduction beyond the amount held is refused.
class CapitalStandIn final : public ICapitalSystem {
 public:
  explicit CapitalStandIn(HostKernel& kernel) : kernel_(kernel) {}
  void SetCapital(const ObjectId& player, int capitalType, int amount);
  // Money follows its players to the new ids of a restart.
  void ObjectsRestored(const RestoredIds& restored);
  int GetCapital(IKernel* kernel, const ObjectId& player, int capitalType) override;
  bool DeductCapital(IKernel* kernel, const ObjectId& player, int capitalType, int amount,
                     int reason) override;
  // Deliberate misbehaviour, for tests of the soak's ledger: a deduction
  // takes the amount twice.
  void PlantDeductsTwice(bool twice) { deductsTwice_ = twice; }
  // Deliberate misbehaviour: GetCapital answers 0 (the money is still there
  // for DeductCapital and for the test reading it with HeldCapital).
  void PlantAnswersNoMoney(bool none) { answersNoMoney_ = none; }
  // The money held, past any planted fault.
  int HeldCapital(const ObjectId& player, int capitalType) const;

 private:
  HostKernel& kernel_;
  std::map<std::pair<std::uint32_t, int>, int> capital_;
  bool deductsTwice_ = false;
  bool answersNoMoney_ = false;
};

class GatherStandIn final : public IGatherSystem {
 public:
  void SetGathering(const ObjectId& player, bool gathering);
  // Nobody gathers any more (a restart ends it).
  void Clear() { gathering_.clear(); }
  bool IsGathering(IKernel* kernel, const ObjectId& player) override;
  // Deliberate misbehaviour, for tests of the soak's ledger: every player
  // is said to be gathering.
  void PlantAlwaysGathering(bool always) { alwaysGathering_ = always; }

 private:
  std::set<std::uint32_t> gathering_;
  bool alwaysGathering_ = false;
};

// Named property-change callbacks: every write of a watched property
// through the kernel calls the callbacks watching it, in the order the
// watches were made. A callback that writes the property it watches does
// not call itself again.
class CriticalManagerStandIn final : public ICriticalManagerSystem {
 public:
  explicit CriticalManagerStandIn(HostKernel& kernel) : kernel_(kernel) {}
  // Called by the kernel after each property write.
  void PropertyWritten(const ObjectId& object, const std::string& name);
  // Forgets the callbacks and watches: they belong to an unloaded library.
  void ForgetLibrary();

  bool AddCriticalCallback(IKernel* kernel, CriticalCallback callback,
                           const char* callbackName) override;
  bool WatchProperty(IKernel* kernel, const ObjectId& object, const char* propertyName,
                     const char* callbackName) override;

 private:
  struct Watch {
    ObjectId object;
    std::string property;
    std::string callbackName;
  };

  HostKernel& kernel_;
  std::map<std::string, CriticalCallback> callbacks_;
  std::vector<Watch> watches_;
  std::set<std::pair<std::uint32_t, std::string>> running_;
};

// Stands in for the rule module of activity type 4 and prints each call.
class AreaBossStandIn final : public IActivityRuleSystem {
 public:
  explicit AreaBossStandIn(HostKernel& kernel) : kernel_(kernel) {}
  int SetActivityState(IKernel* kernel, int state, const std::string& activityId) override;
  int SetActivityExtra(IKernel* kernel, const std::string& value,
                       const std::string& activityId) override;
  int SetActivityParam(IKernel* kernel, const std::string& value,
                       const std::string& activityId) override;
  int SetActivityLetter(IKernel* kernel, const std::string& value,
                        const std::string& activityId) override;
  int SetActivityDates(IKernel* kernel, const std::string& value,
                       const std::string& activityId) override;

 private:
  int Print(const char* operation, const std::string& value, const std::string& activityId);

  HostKernel& kernel_;
};

// All stand-ins of one host.
struct SiblingStandIns {
  explicit SiblingStandIns(HostKernel& kernel)
      : container(kernel),
        sysInfo(kernel),
        msgBox(kernel),
        log(kernel),
        letter(kernel),
        capital(kernel),
        critical(kernel),
        areaBoss(kernel) {}

  // The names of the server's modules, in the order they are registered.
  static const std::vector<std::string>& SiblingNames();
  // Makes the stand-ins findable through kernel, except those named in
  // without; the area-boss stand-in only when withAreaBoss. Also lets the
  // critical manager watch the kernel's property writes. False when a name
  // is taken already.
  bool Register(HostKernel& kernel, const std::set<std::string>& without, bool withAreaBoss);

  ContainerBaseStandIn container;
  SysInfoStandIn sysInfo;
  MsgBoxStandIn msgBox;
  LogStandIn log;
  LetterStandIn letter;
  CapitalStandIn capital;
  GatherStandIn gather;
  CriticalManagerStandIn critical;
  AreaBossStandIn areaBoss;
};
