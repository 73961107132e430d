// The sibling logic modules of the server that the library calls: found by
// name with IKernel::FindLogicModule in Init and cast to these interfaces.
// Only the operations the library uses are declared, in slot order.
#pragma once

#include "IKernel.h"
#include "IModule.h"
#include "IVarList.h"
#include "ObjectId.h"
#include "WideText.h"

// Bags and other item containers ("ToolBox" is a player's bag).
class IContainerBaseSystem : public IModule {
 public:
  virtual int CountItems(IKernel* kernel, const ObjectId& container, int configNumber) = 0;
  virtual int RemoveItem(IKernel* kernel, const ObjectId& container, int configNumber,
                         int amount) = 0;
  // Non-zero when item fits into container.
  virtual int CanPlaceItem(IKernel* kernel, const ObjectId& container, const ObjectId& item,
                           int reserved) = 0;
  // Above 0 when placed; otherwise the caller still owns (and destroys) item.
  virtual int PlaceItem(IKernel* kernel, const ObjectId& container, const ObjectId& item,
                        int position, int reserved) = 0;
};

// System texts: a text id the client resolves, with its arguments.
class ISysInfoSystem : public IModule {
 public:
  virtual bool ShowSysInfo(IKernel* kernel, const ObjectId& player, int showType,
                           const char* textId, const IVarList& args) = 0;
};

// Message boxes; args may be null (no arguments).
class IMsgBoxSystem : public IModule {
 public:
  virtual bool ShowMsgBox(IKernel* kernel, const ObjectId& player, int showType,
                          const char* textId, const IVarList* args, int reserved) = 0;
};

// Game-log records.
class ILogSystem : public IModule {
 public:
  virtual bool WriteItemLog(IKernel* kernel, const ObjectId& item, const ObjectId& player,
                            int logType, const WideChar* text) = 0;
  virtual bool WritePlayerLog(IKernel* kernel, const WideChar* playerName, int logType,
                              const WideChar* text) = 0;
};

// In-game mail. attachment lists items as "config,count,f3,f4,f5;" each.
class ILetterSystem : public IModule {
 public:
  virtual bool SendLetter(IKernel* kernel, const WideChar* sender, const WideChar* receiver,
                          const WideChar* title, const WideChar* content,
                          const WideChar* attachment, int kind, const WideChar* extra) = 0;
};

// Players' money by capital type.
class ICapitalSystem : public IModule {
 public:
  virtual int GetCapital(IKernel* kernel, const ObjectId& player, int capitalType) = 0;
  virtual bool DeductCapital(IKernel* kernel, const ObjectId& player, int capitalType,
                             int amount, int reason) = 0;
};

// Whether a player is busy gathering.
class IGatherSystem : public IModule {
 public:
  virtual bool IsGathering(IKernel* kernel, const ObjectId& player) = 0;
};

// Property-change callbacks, registered under a name and attached to a
// property of an object: the callback runs when that property changes.
using CriticalCallback = int (*)(IKernel* kernel, const ObjectId& object,
                                 const char* propertyName);

class ICriticalManagerSystem : public IModule {
 public:
  virtual bool AddCriticalCallback(IKernel* kernel, CriticalCallback callback,
                                   const char* callbackName) = 0;
  virtual bool WatchProperty(IKernel* kernel, const ObjectId& object, const char* propertyName,
                             const char* callbackName) = 0;
};
