// The daily lottery's configuration, prize lists and draw
// (ActivityModule/LotteryConfig). The library exports only its two entry
// points, so the unit is compiled into this test; that also lets the test
// set the random generator the draw uses. The files are written into a
// scratch resource directory; the kernel is a mock that keeps one player's
// level, prize-list record and data values.
#include "ActivityModule/LotteryConfig.cpp"

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Utility/CodePage.h"
#include "Utility/Random.h"
#include "tests/support/MockKernel.h"
#include "tests/support/ScratchDir.h"

namespace {

using ::testing::_;
using ::testing::InSequence;
using ::testing::Invoke;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::StrEq;

// A generator state from which the next draw yields some r in [firstMin,
// firstEnd) and the draw after it exactly secondR.
std::uint32_t SeedForDraws(int firstMin, int firstEnd, int secondR) {
  for (std::uint32_t low = 0; low < 65536; ++low) {
    const std::uint32_t second = (static_cast<std::uint32_t>(secondR) << 16) | low;
    const std::uint32_t first = RandomStateBeforeStep(second);
    const int firstR = static_cast<int>((first >> 16) & 0x7fffu);
    if (firstR >= firstMin && firstR < firstEnd) return RandomStateBeforeStep(first);
  }
  ADD_FAILURE() << "no state for [" << firstMin << ", " << firstEnd << ") then " << secondR;
  return 0;
}

DrawWeights Weights(float row1, float row2, float row3, float row4) {
  return {{1, row1}, {2, row2}, {3, row3}, {4, row4}};
}

// One player in a mock kernel: its level, its prize list (a record of
// `capacity` rows whose two columns have the given types) and its data
// values. Every cell write is logged as "TYPE ROW COLUMN VALUE".
class LotteryConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ON_CALL(kernel_, GetResourcePath()).WillByDefault(Invoke([this] {
      return resourcePath_.c_str();
    }));
    ON_CALL(kernel_, QueryInt(player_, StrEq("Level")))
        .WillByDefault(Invoke([this](const ObjectId&, const char*) { return level_; }));
    ON_CALL(kernel_, GetRecordRows(player_, StrEq("DailyLottoryRec")))
        .WillByDefault(Invoke(
            [this](const ObjectId&, const char*) { return static_cast<int>(rows_.size()); }));
    ON_CALL(kernel_, ClearRecord(player_, StrEq("DailyLottoryRec")))
        .WillByDefault(Invoke([this](const ObjectId&, const char*) {
          rows_.clear();
          return true;
        }));
    ON_CALL(kernel_, AddRecordRow(player_, StrEq("DailyLottoryRec"), -1))
        .WillByDefault(Invoke([this](const ObjectId&, const char*, int) {
          if (static_cast<int>(rows_.size()) >= capacity_) return -1;
          rows_.push_back({-1, -1});
          return static_cast<int>(rows_.size()) - 1;
        }));
    ON_CALL(kernel_, GetRecordColType(player_, StrEq("DailyLottoryRec"), _))
        .WillByDefault(Invoke([this](const ObjectId&, const char*, int column) {
          return column >= 0 && column < 2 ? columnTypes_[static_cast<std::size_t>(column)] : 0;
        }));
    ON_CALL(kernel_, SetRecordInt(player_, StrEq("DailyLottoryRec"), _, _, _))
        .WillByDefault(Invoke([this](const ObjectId&, const char*, int row, int column, int value) {
          rows_.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(column)) = value;
          LogWrite("int", row, column, std::to_string(value));
          return true;
        }));
    ON_CALL(kernel_, SetRecordFloat(player_, StrEq("DailyLottoryRec"), _, _, _))
        .WillByDefault(
            Invoke([this](const ObjectId&, const char*, int row, int column, float value) {
              char text[32];
              std::snprintf(text, sizeof text, "%g", value);
              LogWrite("float", row, column, text);
              return true;
            }));
    ON_CALL(kernel_, SetRecordString(player_, StrEq("DailyLottoryRec"), _, _, _))
        .WillByDefault(
            Invoke([this](const ObjectId&, const char*, int row, int column, const char* value) {
              LogWrite("string", row, column, value);
              return true;
            }));
    ON_CALL(kernel_, SetRecordWideStr(player_, StrEq("DailyLottoryRec"), _, _, _))
        .WillByDefault(Invoke(
            [this](const ObjectId&, const char*, int row, int column, const WideChar* value) {
              LogWrite("wide", row, column, WideToMultiByteString(value, kUtf8CodePage));
              return true;
            }));
    ON_CALL(kernel_, QueryRecordInt(player_, StrEq("DailyLottoryRec"), _, _))
        .WillByDefault(Invoke([this](const ObjectId&, const char*, int row, int column) {
          return rows_.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(column));
        }));
    ON_CALL(kernel_, SetDataInt(player_, _, _))
        .WillByDefault(Invoke([this](const ObjectId&, const char* name, int value) {
          data_[name] = value;
          return true;
        }));
  }

  void LogWrite(const char* type, int row, int column, const std::string& value) {
    cellWrites_.push_back(std::string(type) + " " + std::to_string(row) + " " +
                          std::to_string(column) + " " + value);
  }

  // The level table of a "Drop\Lottery.ini" with that text.
  LotteryTable LoadTable(const ScratchDir& dir, const std::string& text) {
    dir.Write("Drop/Lottery.ini", text);
    resourcePath_ = dir.Path();
    LotteryTable table;
    EXPECT_TRUE(LoadLotteryTable(&kernel_, table));
    return table;
  }

  NiceMock<MockKernel> kernel_;
  const ObjectId player_{7, 1};
  std::string resourcePath_;
  int level_ = 0;
  int capacity_ = 12;
  std::array<int, 2> columnTypes_ = {VarTypeInt, VarTypeInt};
  std::vector<std::array<int, 2>> rows_;
  std::vector<std::string> cellWrites_;
  std::map<std::string, int> data_;
};

// The grade of a draw for r / 32768 against the running sums of the
// weights: the first sum strictly above r wins, grade 1 takes what the
// weights leave uncovered, and weight beyond a sum of 1 is never reached.
TEST_F(LotteryConfigTest, DrawGradeComparesRunningSumsWithTheRandomNumber) {
  struct Case {
    const char* name;
    DrawWeights weights;
    int r;
    int grade;
  };
  const DrawWeights standard = Weights(0.5f, 0.3f, 0.15f, 0.05f);
  const DrawWeights twoGrades = Weights(0.2f, 0.2f, 0.0f, 0.0f);
  const std::vector<Case> cases = {
      {"lowest r", standard, 0, 1},
      {"just below the first weight", standard, 16383, 1},
      {"equal to the first weight is not above it", standard, 16384, 2},
      {"just below the sum of three", standard, 31129, 3},
      {"from the sum of three upward", standard, 31130, 4},
      {"highest r", standard, 32767, 4},
      {"just below 0.2", twoGrades, 6553, 1},
      {"just above 0.2", twoGrades, 6554, 2},
      {"just below 0.4", twoGrades, 13107, 2},
      {"from 0.4 the rest falls to grade 1", twoGrades, 13108, 1},
      {"grades 3 and 4 never come", twoGrades, 32767, 1},
      {"all weights 0, lowest r", Weights(0, 0, 0, 0), 0, 1},
      {"all weights 0, highest r", Weights(0, 0, 0, 0), 32767, 1},
      {"no weights (missing file)", DrawWeights{}, 20000, 1},
      {"sum beyond 1: second grade still reached", Weights(0.7f, 0.7f, 0.5f, 0), 22938, 2},
      {"first weight 1 takes every r", Weights(1.0f, 0.5f, 0.5f, 0.5f), 32767, 1},
      {"grade 1 weight 0 skips to the next grade", Weights(0, 0.5f, 0.5f, 0), 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetRandomSeedForTesting(RandomStateBefore(c.r));
    ASSERT_EQ(RandomFloat(1.0f), static_cast<float>(c.r) / 32768.0f) << "seed helper";
    SetRandomSeedForTesting(RandomStateBefore(c.r));
    EXPECT_EQ(DrawGrade(c.weights), c.grade);
  }
}

// A draw records the drawn grade on the player whatever follows, and takes
// its prize from the rows of that grade; a grade without rows, or an empty
// list, gives 0.
TEST_F(LotteryConfigTest, DrawPrizeTakesARowOfTheDrawnGrade) {
  struct Case {
    const char* name;
    std::vector<std::array<int, 2>> rows;  // PrizeId, Grade
    int r;
    int grade;
    std::vector<int> prizes;  // the possible results
  };
  const std::vector<std::array<int, 2>> list = {
      {2001, 1}, {2002, 1}, {3001, 2}, {2001, 1}, {5001, 4}};
  const std::vector<Case> cases = {
      {"grade 1 picks among its rows", list, 0, 1, {2001, 2002}},
      {"the single grade-4 row", list, 32767, 4, {5001}},
      {"the single grade-2 row", list, 16384, 2, {3001}},
      {"grade 3 has no row", list, 30000, 3, {0}},
      {"empty list", {}, 32767, 4, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rows_ = c.rows;
    data_.clear();
    SetRandomSeedForTesting(RandomStateBefore(c.r));
    const int prize = DrawPrize(&kernel_, player_, Weights(0.5f, 0.3f, 0.15f, 0.05f));
    EXPECT_THAT(c.prizes, ::testing::Contains(prize));
    EXPECT_EQ(data_["LotteryPropIDVeryGoodLevel"], c.grade);
    EXPECT_EQ(rows_, c.rows) << "a draw leaves the list as it is";
  }
}

// A prize id standing in several rows of the drawn grade is proportionally
// more likely: with rows 2001, 2002, 2001 of grade 1, the pick that follows
// the grade draw chooses among the three rows.
TEST_F(LotteryConfigTest, DrawPrizeCountsEveryRowOfAPrize) {
  rows_ = {{2001, 1}, {2002, 1}, {2001, 1}};
  struct Case {
    int pickR;  // the draw after the grade draw
    int prize;
  };
  // The pick is RandomInt(3): pickR * 3 / 32768, truncated.
  const std::vector<Case> cases = {{0, 2001},     {10922, 2001}, {10923, 2002},
                                   {21845, 2002}, {21846, 2001}, {32767, 2001}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pickR);
    SetRandomSeedForTesting(SeedForDraws(0, 16384, c.pickR));
    EXPECT_EQ(DrawPrize(&kernel_, player_, Weights(0.5f, 0.3f, 0.15f, 0.05f)), c.prize);
    EXPECT_EQ(data_["LotteryPropIDVeryGoodLevel"], 1);
  }
}

// The prize list of a player's level: grades in ascending order, each with
// its row count, every row one of the grade's candidates; fields missing or
// empty read as 0, the first item of a grade and the first section of a
// level win, rows the full record refuses are skipped, and the old list is
// always cleared.
TEST_F(LotteryConfigTest, RebuildPrizeListFollowsTheLevelTable) {
  struct Row {
    std::vector<int> prizes;  // the possible prize ids
    int grade;
  };
  struct Case {
    const char* name;
    std::string file;
    int level;
    int capacity;
    std::vector<Row> rows;
  };
  const std::vector<int> lowGrade = {2001, 2002, 2003, 2004};
  const std::vector<int> topGrade = {5001, 5002};
  const std::string levelThirty =
      "[30]\nGrade1=1,3,4,2001,2002,2003,2004\nGrade4=4,1,2,5001,5002\n";
  const std::vector<Case> cases = {
      {"three of grade 1, one of grade 4",
       levelThirty,
       30,
       12,
       {{lowGrade, 1}, {lowGrade, 1}, {lowGrade, 1}, {topGrade, 4}}},
      {"level without a section gives an empty list", levelThirty, 31, 12, {}},
      {"grades in ascending order whatever the file order",
       "[30]\nb=3,1,1,300\na=1,2,1,100\nc=2,1,1,200\n",
       30,
       12,
       {{{100}, 1}, {{100}, 1}, {{200}, 2}, {{300}, 3}}},
      {"no candidates, no rows; fields after the candidates ignored",
       "[30]\na=2,3,0\nb=3,2,-1,9\nc=1,1,1,7,8,9\n",
       30,
       12,
       {{{7}, 1}}},
      {"row count 0 or negative gives no rows",
       "[30]\na=2,0,2,10,11\nb=3,-2,1,10\nc=4,1,1,44\n",
       30,
       12,
       {{{44}, 4}}},
      {"missing candidate fields read as 0",
       "[30]\na=2,2,3,10\n",
       30,
       12,
       {{{10, 0}, 2}, {{10, 0}, 2}}},
      {"empty and non-numeric fields read as 0",
       "[30]\na=1,1,2,,xyz\nb=,1,1,66\nc=2,1,1,7 apples\n",
       30,
       12,
       {{{66}, 0}, {{0}, 1}, {{7}, 2}}},
      {"the first item of a grade wins", "[30]\na=1,1,1,100\nb=1,3,1,200\n", 30, 12, {{{100}, 1}}},
      {"the first section of a level wins",
       "[5]\na=1,1,1,100\n[05]\na=1,1,1,200\nb=2,1,1,300\n",
       5,
       12,
       {{{100}, 1}}},
      {"section names convert like numbers", "[ 7th floor]\na=1,1,1,700\n", 7, 12, {{{700}, 1}}},
      {"a full record skips the remaining rows",
       "[30]\na=1,2,1,100\nb=2,2,1,200\nc=3,1,1,300\n",
       30,
       3,
       {{{100}, 1}, {{100}, 1}, {{200}, 2}}},
      {"a record that takes no row stays empty", levelThirty, 30, 0, {}},
      {"a candidate list beyond 32768 always gives its first candidate",
       "[30]\na=1,3,2000000000,77,78\n",
       30,
       12,
       {{{77}, 1}, {{77}, 1}, {{77}, 1}}},
  };
  const ScratchDir dir("lottery_rebuild");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LotteryTable table = LoadTable(dir, c.file);
    level_ = c.level;
    capacity_ = c.capacity;
    rows_ = {{9999, 9}};  // yesterday's list
    RebuildPrizeList(&kernel_, player_, table);
    ASSERT_EQ(rows_.size(), c.rows.size());
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_THAT(c.rows[i].prizes, ::testing::Contains(rows_[i][0]));
      EXPECT_EQ(rows_[i][1], c.rows[i].grade);
    }
  }
}

// Each row's prize is drawn on its own: with the generator set, the rows
// take exactly the candidates RandomInt picks, in order.
TEST_F(LotteryConfigTest, RebuildPrizeListDrawsEachRowsCandidate) {
  const ScratchDir dir("lottery_candidates");
  const LotteryTable table = LoadTable(dir, "[30]\na=1,2,4,2001,2002,2003,2004\n");
  level_ = 30;
  struct Case {
    int firstMin, firstEnd, secondR;
    std::array<int, 2> prizes;
  };
  // RandomInt(4) = r * 4 / 32768, truncated: r from 24576 picks the fourth
  // candidate, r 8192 the second, r 8191 the first.
  const std::vector<Case> cases = {{24576, 32768, 8192, {2004, 2002}},
                                   {0, 8192, 8191, {2001, 2001}},
                                   {16384, 24576, 32767, {2003, 2004}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.secondR);
    SetRandomSeedForTesting(SeedForDraws(c.firstMin, c.firstEnd, c.secondR));
    RebuildPrizeList(&kernel_, player_, table);
    ASSERT_EQ(rows_.size(), 2u);
    EXPECT_EQ(rows_[0][0], c.prizes[0]);
    EXPECT_EQ(rows_[1][0], c.prizes[1]);
  }
}

// Cells are written in the type the record declares for their column: int,
// float, decimal text, decimal wide text, or not at all.
TEST_F(LotteryConfigTest, PrizeListCellsFollowTheColumnTypes) {
  struct Case {
    const char* name;
    std::array<int, 2> types;
    std::vector<std::string> writes;
  };
  const std::vector<Case> cases = {
      {"int", {VarTypeInt, VarTypeInt}, {"int 0 0 20101", "int 0 1 3"}},
      {"float", {VarTypeFloat, VarTypeFloat}, {"float 0 0 20101", "float 0 1 3"}},
      {"string", {VarTypeString, VarTypeInt}, {"string 0 0 20101", "int 0 1 3"}},
      {"wide string", {VarTypeWideStr, VarTypeWideStr}, {"wide 0 0 20101", "wide 0 1 3"}},
      {"object and unknown types", {VarTypeObject, 0}, {}},
  };
  const ScratchDir dir("lottery_columns");
  const LotteryTable table = LoadTable(dir, "[30]\na=3,1,1,20101\n");
  level_ = 30;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    columnTypes_ = c.types;
    rows_.clear();
    cellWrites_.clear();
    RebuildPrizeList(&kernel_, player_, table);
    EXPECT_EQ(rows_.size(), 1u);
    EXPECT_EQ(cellWrites_, c.writes);
  }
}

// "Drop\LotteryRak.ini": the weights of both draws under grades 1 to 4, the
// drop maxima, the refresh price, and the tickets of the third section in
// file order, whatever its name; absent keys take their defaults.
TEST_F(LotteryConfigTest, LoadLotteryRakReadsWeightsPriceAndTickets) {
  struct Case {
    const char* name;
    std::string file;
    DrawWeights first;
    DrawWeights second;
    int firstDropMax;
    int secondDropMax;
    int refreshCoin;
    std::vector<int> tickets;
  };
  const std::string draws =
      "[Lottery_First]\nDropMax=1\nRow1=0.5\nRow2=0.3\nRow3=0.15\nRow4=0.05\n"
      "[Lottery_Second]\nDropMax=2\nRow1=0.6\nRow2=0.25\nRow3=0.1\nRow4=0.05\nrefalshCoin=2000\n";
  const std::vector<Case> cases = {
      {"complete file",
       draws + "[LotteryTicket]\nBound=30001\nTicket=30002\n",
       Weights(0.5f, 0.3f, 0.15f, 0.05f),
       Weights(0.6f, 0.25f, 0.1f, 0.05f),
       1,
       2,
       2000,
       {30001, 30002}},
      {"third section by position, items in order, repeats kept, text read as numbers",
       draws + "[anything]\nx=30002\nx=30001\ny=30002\nz= 30003 spare\nw=none\n[more]\nv=40000\n",
       Weights(0.5f, 0.3f, 0.15f, 0.05f),
       Weights(0.6f, 0.25f, 0.1f, 0.05f),
       1,
       2,
       2000,
       {30002, 30001, 30002, 30003, 0}},
      {"fewer than three sections list no tickets",
       draws,
       Weights(0.5f, 0.3f, 0.15f, 0.05f),
       Weights(0.6f, 0.25f, 0.1f, 0.05f),
       1,
       2,
       2000,
       {}},
      {"names without regard to case; absent keys default to 0",
       "[lottery_first]\nrow2=0.25\n[LOTTERY_SECOND]\nREFALSHCOIN=15\n[t]\na=1\n",
       Weights(0, 0.25f, 0, 0),
       Weights(0, 0, 0, 0),
       0,
       0,
       15,
       {1}},
      {"empty file", "", Weights(0, 0, 0, 0), Weights(0, 0, 0, 0), 0, 0, 0, {}},
      {"a negative price reads as 0", "[Lottery_Second]\nrefalshCoin=-100\n",
       Weights(0, 0, 0, 0), Weights(0, 0, 0, 0), 0, 0, 0, {}},
      {"the lowest int price reads as 0", "[Lottery_Second]\nrefalshCoin=-99999999999\n",
       Weights(0, 0, 0, 0), Weights(0, 0, 0, 0), 0, 0, 0, {}},
      {"a price of 1 is kept", "[Lottery_Second]\nrefalshCoin=1\n", Weights(0, 0, 0, 0),
       Weights(0, 0, 0, 0), 0, 0, 1, {}},
  };
  const ScratchDir dir("lottery_rak");
  resourcePath_ = dir.Path();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.Write("Drop/LotteryRak.ini", c.file);
    LotteryConfig config;
    config.ticketItemIds = {99};  // replaced, not appended to
    EXPECT_CALL(kernel_, Trace(_)).Times(0);
    EXPECT_TRUE(LoadLotteryRak(&kernel_, config));
    EXPECT_EQ(config.firstDrawWeights, c.first);
    EXPECT_EQ(config.secondDrawWeights, c.second);
    EXPECT_EQ(config.firstDropMax, c.firstDropMax);
    EXPECT_EQ(config.secondDropMax, c.secondDropMax);
    EXPECT_EQ(config.refreshCoin, c.refreshCoin);
    EXPECT_EQ(config.ticketItemIds, c.tickets);
    ::testing::Mock::VerifyAndClearExpectations(&kernel_);
  }
}

// A missing file is traced as the error line and then the full path as it
// was built (resource path + the relative path with its backslash); its
// tables stay empty.
TEST_F(LotteryConfigTest, MissingFilesAreTracedAndLeaveEmptyTables) {
  const ScratchDir dir("lottery_missing");
  resourcePath_ = dir.Path();
  {
    InSequence order;
    EXPECT_CALL(kernel_,
                Trace(StrEq("[Error]LotteryEvent::LoadResource:Lottery.ini--No found file")));
    EXPECT_CALL(kernel_, Trace(StrEq(resourcePath_ + "Drop\\Lottery.ini")));
    EXPECT_CALL(kernel_,
                Trace(StrEq("[Error]LotteryEvent::LoadResource:LotteryRak.ini--No found file")));
    EXPECT_CALL(kernel_, Trace(StrEq(resourcePath_ + "Drop\\LotteryRak.ini")));
  }
  EXPECT_CALL(kernel_, Echo(_)).Times(0);
  LotteryConfig config;
  config.lotteryTable[1] = {};
  config.ticketItemIds = {30001};
  config.refreshCoin = 5;
  EXPECT_FALSE(LoadLotteryTable(&kernel_, config.lotteryTable));
  EXPECT_FALSE(LoadLotteryRak(&kernel_, config));
  EXPECT_TRUE(config.lotteryTable.empty());
  EXPECT_TRUE(config.firstDrawWeights.empty());
  EXPECT_TRUE(config.secondDrawWeights.empty());
  EXPECT_TRUE(config.ticketItemIds.empty());
  EXPECT_EQ(config.refreshCoin, 0);

  // Every draw with the weights of a missing file is grade 1.
  SetRandomSeedForTesting(RandomStateBefore(32767));
  EXPECT_EQ(DrawGrade(config.firstDrawWeights), 1);
}

}  // namespace
