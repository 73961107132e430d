// The configuration files as the modules read them, on arbitrary bytes: one
// INI text read as "Drop\Lottery.ini" (the level table), as
// "Drop\LotteryRak.ini" (draw weights, refresh price, tickets) and as
// "Gift.ini", then, for the first levels it configures, a player's prize list
// built in the reference host's kernel and draws made from it. Every prize a
// draw gives must stand in the player's list, and no configuration may keep
// the rebuild from ending (a row count of billions once did).
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ActivityModule/GiftList.h"
#include "ActivityModule/LotteryConfig.h"
#include "Host/EffectLog.h"
#include "Host/HostKernel.h"
#include "Utility/IniFile.h"
#include "Utility/ClassDeclaration.h"
#include "fuzz/FuzzCheck.h"

namespace {

constexpr const char* kPlayerClassFile = "Struct/Activity/DailyLottoryPlayer.xml";
constexpr const char* kLevelProperty = "Level";
constexpr int kMaxLevelsTried = 4;
constexpr int kDrawsPerList = 8;

// A kernel with a player whose class the lottery's class file declares,
// made once: a player's list is rebuilt from nothing for every level.
class LotteryPlayer {
 public:
  LotteryPlayer() : kernel_(log_) {
    kernel_.SetResourcePath(ACTIVITY_SOURCE_DIR "/examples/resources");
    ObjectStore& objects = kernel_.Objects();
    const int classIndex = objects.AddClass("player");
    objects.DeclareProperty(classIndex, kLevelProperty, VarTypeInt, true);
    FUZZ_CHECK(OnCreateClassFromXml(&kernel_, classIndex, kPlayerClassFile) == 1,
               "the lottery's player class file loads");
    player_ = objects.Create(classIndex, kPlayerObject, "player", ObjectId());
    FUZZ_CHECK(!player_.IsNull(), "the player is made");
  }

  void Check(const LotteryConfig& config) {
    int tried = 0;
    for (const auto& [level, grades] : config.lotteryTable) {
      if (++tried > kMaxLevelsTried) break;
      log_ = EffectLog();
      kernel_.Objects().WriteProperty(player_, kLevelProperty, HostValue::Int(level));
      RebuildPrizeList(&kernel_, player_, config.lotteryTable);
      std::set<int> listed;
      const int rows = kernel_.GetRecordRows(player_, kPrizeListRecord);
      for (int row = 0; row < rows; ++row) {
        listed.insert(kernel_.QueryRecordInt(player_, kPrizeListRecord, row, kPrizeIdColumn));
        FUZZ_CHECK(grades.count(kernel_.QueryRecordInt(player_, kPrizeListRecord, row,
                                                       kGradeColumn)) == 1,
                   "a row's grade is one the level configures");
      }
      for (int draw = 0; draw < kDrawsPerList; ++draw) {
        const DrawWeights& weights = draw % 2 == 0 ? config.firstDrawWeights
                                                   : config.secondDrawWeights;
        const int prize = DrawPrize(&kernel_, player_, weights);
        FUZZ_CHECK(prize == 0 || listed.count(prize) == 1, "a drawn prize stands in the list");
      }
      const std::string fault = kernel_.TakeFault();
      FUZZ_CHECK(fault.empty(), fault.c_str());
    }
  }

 private:
  EffectLog log_;
  HostKernel kernel_;
  ObjectId player_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static LotteryPlayer* const player = new LotteryPlayer();
  IniFile file("fuzz.ini");
  file.LoadFromMemory(reinterpret_cast<const char*>(data), size);

  LotteryConfig config;
  ReadLotteryTable(file, config.lotteryTable);
  ReadLotteryRak(file, config);
  for (const auto& weights : {config.firstDrawWeights, config.secondDrawWeights}) {
    for (const auto& [grade, weight] : weights) {
      FUZZ_CHECK(!std::isnan(weight), "a weight is a number");
    }
  }
  std::map<int, int> giftList;
  int maxGetAmount = kNoGiftLimit;
  ReadGiftList(file, giftList, maxGetAmount);
  for (const auto& [card, value] : giftList) FUZZ_CHECK(card == value, "a card maps to itself");

  player->Check(config);
  return 0;
}
