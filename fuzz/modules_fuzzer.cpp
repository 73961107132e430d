// Every rule module through the reference host and the built library: the
// input is a small script of activity operations (parameter, letter, dates,
// state and extra strings of arbitrary bytes, sent through the dispatcher by
// type, or straight to DoubleExpSystem) and of what a player does (entering,
// time passing, client requests, the lottery NPC's menu, bag and property
// changes, gift-service answers), followed by rate queries.
//
// Script lines (one operation a line; unknown lines are skipped):
//   p|l|d|e|s TYPE VALUE [\t ID]  param, letter, dates, extra or state; TYPE is
//                                 one character: the activity type as c - '0'
//                                 through ActivitySystem, or D for
//                                 DoubleExpSystem
//   L                              the player logs in (OnLoad, OnEntry)
//   a SECONDS                      the clock advances (heartbeats run)
//   k DAYS                         the clock jumps to 2011-11-09 8:00 + DAYS
//   c NUMBER [INT...]              a client message
//   m MENUID                       the player selects the NPC's menu entry
//   g ITEM [COUNT] / x ITEM [COUNT] items given to / taken from the bag
//   b CAPACITY, $ AMOUNT, G, w N   bag size, money, gathering, menu answer
//   v PROP VALUE / V PROP VALUE    a property of the player / of the NPC
//   n NUMBER, E EVENT              a numbered or named event of the player
//   q CARD \t COUNT \t RESULT      the gift service holds a card
//   Q|R NAME \t INT \t CARD \t INT  a raw "OnQueryGift" / "OnGetGift" answer
//   r ID                           rate queries
//
// The library is loaded once for the whole run: libFuzzer keeps reading the
// library's coverage counters, so it may not be unloaded between inputs.
// Each input starts from a reset player, NPC and clock, and from module
// states reset through their own operations; what no operation can reset
// (activities by id, the lottery's current date) carries over.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ActivityModule/ModuleNames.h"
#include "Host/ReferenceHost.h"
#include "Interface/IModule.h"
#include "Utility/Text.h"
#include "Utility/VarList.h"
#include "fuzz/FuzzCheck.h"

namespace {

constexpr const char* kHeartBeatName = "OnlinePrizeSystem::H_CheckOnlineTime";
constexpr const char* kQueryGiftEvent = "OnQueryGift";
constexpr const char* kGetGiftEvent = "OnGetGift";
constexpr int kMoneyCapitalType = 0;
constexpr int kStartYear = 2011;
constexpr std::int64_t kMsPerSecond = 1000;
constexpr std::int64_t kMsPerDay = 86400 * kMsPerSecond;
// Bounds that keep one input fast: at most ten minutes of heartbeats per
// advance (a clock jump makes any prize due sooner), a few items per give,
// clock jumps of up to about 1100 years either way (past both ends of the
// calendar the library works with: 1970 and 3000).
constexpr int kMaxAdvanceSeconds = 600;
constexpr int kMaxGiveCount = 8;
constexpr int kMaxBagCapacity = 40;
constexpr int kMaxClockDays = 400000;
constexpr std::size_t kMaxLines = 64;

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    pieces.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) return pieces;
    start = end + 1;
  }
}

int Clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

// Bytes as wide text, one unit per byte (no code page involved).
WideString Widen(const std::string& bytes) {
  WideString wide;
  for (const char c : bytes) wide.push_back(static_cast<unsigned char>(c));
  return wide;
}

class FuzzHost {
 public:
  FuzzHost() {
    host_.Kernel().Clock().Activate();
    host_.Kernel().SetResourcePath(ACTIVITY_SOURCE_DIR "/examples/resources");
    host_.Kernel().SetTraceEnabled(true);
    ReferenceHost::StartOptions options;
    options.withAreaBoss = true;
    std::string error;
    FUZZ_CHECK(host_.Start(ACTIVITY_MODULE_LIBRARY, options, error), error.c_str());
    player_ = host_.CreatePlayer("fuzzer", error);
    npc_ = host_.CreateNpc("npc", error);
    FUZZ_CHECK(!player_.IsNull() && !npc_.IsNull(), error.c_str());
    toolBox_ = host_.ToolBoxOf(player_);
    dispatcher_ = static_cast<IActivitySystem*>(host_.LibraryModule(kActivitySystemName));
    doubleExp_ = RuleModule(kDoubleExpSystemName);
    FUZZ_CHECK(dispatcher_ != nullptr && doubleExp_ != nullptr && !toolBox_.IsNull(),
               "the library's modules and the player's bag");
  }

  void Run(const std::string& script) {
    Reset();
    std::vector<std::string> lines = Split(script, '\n');
    if (lines.size() > kMaxLines) lines.resize(kMaxLines);
    for (const std::string& line : lines) {
      if (!line.empty()) RunLine(line);
      host_.Kernel().DeliverGiftAnswers();
      const std::string fault = host_.Kernel().TakeFault();
      FUZZ_CHECK(fault.empty(), fault.c_str());
    }
    QueryRates("0");
    CheckNoItemLost();
    // For writing seeds: ACTIVITY_FUZZ_PRINT=1 shows what an input did.
    static const bool print = std::getenv("ACTIVITY_FUZZ_PRINT") != nullptr;
    if (print) std::fputs(host_.Log().Output().c_str(), stderr);
  }

 private:
  IActivityRuleSystem* RuleModule(const char* name) {
    return static_cast<IActivityRuleSystem*>(host_.LibraryModule(name));
  }

  // Back to a player, NPC, clock and modules as at the start, as far as the
  // host and the modules' own operations allow.
  void Reset() {
    host_.Log() = EffectLog();
    HostKernel& kernel = host_.Kernel();
    kernel.RemoveHeartBeat(player_, kHeartBeatName);
    ObjectStore& objects = kernel.Objects();
    const std::vector<ObjectId> items = objects.Find(toolBox_)->children;
    for (const ObjectId& item : items) kernel.DestroyObject(item);
    GameObject* player = objects.Find(player_);
    const HostValue name = player->properties[HostKernel::kNameProperty];
    player->properties.clear();
    player->properties[HostKernel::kNameProperty] = name;
    player->records.clear();
    player->data.clear();
    objects.Find(npc_)->properties.clear();
    SiblingStandIns& standIns = host_.StandIns();
    standIns.container.SetCapacity(toolBox_, ReferenceHost::kToolBoxCapacity);
    standIns.capital.SetCapital(player_, kMoneyCapitalType, 0);
    standIns.gather.SetGathering(player_, false);
    kernel.SetGiftCard(player_, HostKernel::GiftCard{"", 0, 1});
    kernel.SetMenuAnswer(1);
    kernel.SetTimeMs(StartMs());

    for (int type = 1; type <= 8; ++type) dispatcher_->SetActivityState(&kernel, type, 0, "1");
    // An empty series, the rates of a fresh load.
    dispatcher_->SetActivityParam(&kernel, 2, "#", "1");
    doubleExp_->SetActivityState(&kernel, 0, "1");
    doubleExp_->SetActivityParam(&kernel, "Mul,1", "1");
    dispatcher_->SetActivityParam(&kernel, 7, "Mul,0", "1");
    host_.Log() = EffectLog();
  }

  static std::int64_t StartMs() {
    static const std::int64_t start = [] {
      VirtualClock clock;
      LocalTime local;
      local.year = kStartYear;
      local.hour = 8;
      clock.SetLocal(local);
      return clock.NowMs();
    }();
    return start;
  }

  void RunLine(const std::string& line) {
    HostKernel& kernel = host_.Kernel();
    const char op = line[0];
    const std::string rest = line.substr(1);
    const std::vector<std::string> fields = Split(rest, '\t');
    const std::vector<std::string> words = Split(rest, ' ');
    const auto word = [&](std::size_t i) { return i < words.size() ? words[i] : std::string(); };
    const auto field = [&](std::size_t i) { return i < fields.size() ? fields[i] : std::string(); };
    switch (op) {
      case 'p': case 'l': case 'd': case 'e': case 's': ActivityOperation(op, rest); break;
      case 'L': host_.Login(player_); break;
      case 'a':
        kernel.Advance(Clamp(StringToInt(rest), 0, kMaxAdvanceSeconds) * kMsPerSecond);
        break;
      case 'k':
        kernel.SetTimeMs(StartMs() +
                             Clamp(StringToInt(rest), -kMaxClockDays, kMaxClockDays) * kMsPerDay);
        break;
      case 'c': {
        CVarList message;
        for (const std::string& number : words) message.AddInt(StringToInt(number));
        kernel.FireCustom(player_, message);
        break;
      }
      case 'm': {
        CVarList args;
        args.AddInt(StringToInt(rest));
        kernel.FireObjectEvent(npc_, "OnSelect", player_, args);
        break;
      }
      case 'g': {
        const int item = StringToInt(word(0));
        const int count = words.size() > 1 ? Clamp(StringToInt(word(1)), 1, kMaxGiveCount) : 1;
        if (item >= 1) host_.StandIns().container.GiveItems(toolBox_, item, count);
        break;
      }
      case 'x':
        host_.StandIns().container.TakeItems(
            toolBox_, StringToInt(word(0)),
            words.size() > 1 ? Clamp(StringToInt(word(1)), 1, kMaxGiveCount) : 1);
        break;
      case 'b':
        host_.StandIns().container.SetCapacity(toolBox_,
                                               Clamp(StringToInt(rest), 0, kMaxBagCapacity));
        break;
      case '$':
        host_.StandIns().capital.SetCapital(player_, kMoneyCapitalType, StringToInt(rest));
        break;
      case 'G':
        host_.StandIns().gather.SetGathering(player_, !host_.StandIns().gather.IsGathering(
                                                           &kernel, player_));
        break;
      case 'w': kernel.SetMenuAnswer(StringToInt(rest)); break;
      case 'v': SetProperty(player_, word(0), word(1)); break;
      case 'V':
        SetProperty(npc_, word(0), rest.substr(std::min(rest.size(), word(0).size() + 1)));
        break;
      case 'n': {
        CVarList args;
        for (std::size_t i = 1; i < words.size(); ++i) args.AddInt(StringToInt(words[i]));
        kernel.FireCommand(player_, StringToInt(word(0)), player_, args);
        break;
      }
      case 'E': {
        CVarList none;
        kernel.FireObjectEvent(player_, rest, player_, none);
        break;
      }
      case 'q':
        kernel.SetGiftCard(player_, HostKernel::GiftCard{field(0), StringToInt(field(1)),
                                                         StringToInt(field(2))});
        break;
      case 'Q':
      case 'R': GiftAnswer(op == 'Q', fields); break;
      case 'r': QueryRates(rest); break;
      default: break;
    }
  }

  void ActivityOperation(char op, const std::string& rest) {
    if (rest.empty()) return;
    const char type = rest[0];
    const std::size_t tab = rest.find('\t', 1);
    const std::string value = rest.substr(1, tab == std::string::npos ? tab : tab - 1);
    const std::string id = tab == std::string::npos ? std::string("1") : rest.substr(tab + 1);
    IKernel* kernel = &host_.Kernel();
    if (type == 'D') {
      switch (op) {
        case 'p': doubleExp_->SetActivityParam(kernel, value, id); break;
        case 'l': doubleExp_->SetActivityLetter(kernel, value, id); break;
        case 'd': doubleExp_->SetActivityDates(kernel, value, id); break;
        case 'e': doubleExp_->SetActivityExtra(kernel, value, id); break;
        default: doubleExp_->SetActivityState(kernel, StringToInt(value), id); break;
      }
    } else {
      const int number = static_cast<unsigned char>(type) - '0';
      int answer = 0;
      switch (op) {
        case 'p': answer = dispatcher_->SetActivityParam(kernel, number, value, id); break;
        case 'l': answer = dispatcher_->SetActivityLetter(kernel, number, value, id); break;
        case 'd': answer = dispatcher_->SetActivityDates(kernel, number, value, id); break;
        case 'e': answer = dispatcher_->SetActivityExtra(kernel, number, value, id); break;
        default:
          answer = dispatcher_->SetActivityState(kernel, number, StringToInt(value), id);
          break;
      }
      FUZZ_CHECK(answer == 1, "the dispatcher answers 1 in every case");
    }
    QueryRates(id);
  }

  void SetProperty(const ObjectId& object, const std::string& name, const std::string& value) {
    switch (host_.Kernel().Objects().PropertyType(object, name)) {
      case VarTypeInt:
        host_.Kernel().WriteProperty(object, name, HostValue::Int(StringToInt(value)));
        break;
      case VarTypeString:
        host_.Kernel().WriteProperty(object, name, HostValue::String(value));
        break;
      case VarTypeWideStr:
        host_.Kernel().WriteProperty(object, name, HostValue::Wide(Widen(value)));
        break;
      default: break;
    }
  }

  // A gift-service answer with arbitrary fields; the name "*" is the player's.
  void GiftAnswer(bool query, const std::vector<std::string>& fields) {
    const auto field = [&](std::size_t i) { return i < fields.size() ? fields[i] : std::string(); };
    CVarList args;
    const std::string name = field(0);
    args.AddWideStr(name == "*" ? u"fuzzer" : Widen(name).c_str());
    args.AddInt(StringToInt(field(1)));
    if (!query) args.AddString("");
    args.AddString(field(2).c_str());
    args.AddInt(StringToInt(field(3)));
    host_.Kernel().FireObjectEvent(host_.Kernel().Scene(), query ? kQueryGiftEvent : kGetGiftEvent,
                                   host_.Kernel().Scene(), args);
  }

  void QueryRates(const std::string& id) {
    const int number = StringToInt(id);
    for (const char* name : {kMultiPrizeSystemName, kDoubleExpSystemName, kBFActivitySystemName}) {
      auto* module = static_cast<IActivityRateSystem*>(host_.LibraryModule(name));
      FUZZ_CHECK(module != nullptr, name);
      FUZZ_CHECK(!std::isnan(module->GetActivityRate(&host_.Kernel(), number)),
                 "a rate is a number");
    }
  }

  // Every item the library created is in a bag or destroyed again.
  void CheckNoItemLost() {
    ObjectStore& objects = host_.Kernel().Objects();
    for (const ObjectId& id : objects.AllObjects()) {
      const GameObject* object = objects.Find(id);
      FUZZ_CHECK(object->kind != kItemObject || !object->parent.IsNull(),
                 "an item the library created is neither placed nor destroyed");
    }
  }

  ReferenceHost host_;
  ObjectId player_;
  ObjectId npc_;
  ObjectId toolBox_;
  IActivitySystem* dispatcher_ = nullptr;
  IActivityRuleSystem* doubleExp_ = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Made on first use and never destroyed: the library stays loaded.
  static FuzzHost* host = new FuzzHost();
  host->Run(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
