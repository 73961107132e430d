// The daily lottery's configuration and the two operations built on it: the
// level table and draw settings read from "Drop\Lottery.ini" and
// "Drop\LotteryRak.ini", the building of a player's prize list from the
// table, and the weighted draw of a prize from that list. The module that
// owns the loaded tables is DailyLotterySystemNew; nothing here keeps state.
//
//   LotteryConfig config;
//   LoadLotteryTable(kernel, config.lotteryTable);
//   LoadLotteryRak(kernel, config);
//   RebuildPrizeList(kernel, player, config.lotteryTable);
//   int prizeId = DrawPrize(kernel, player, config.firstDrawWeights);
#pragma once

#include <cstddef>
#include <map>
#include <vector>

#include "Interface/IKernel.h"
#include "Interface/ObjectId.h"

class IniFile;

// The two files, relative to the resource path.
inline constexpr const char* kLotteryTableFile = "Drop\\Lottery.ini";
inline constexpr const char* kLotteryRakFile = "Drop\\LotteryRak.ini";
// "Drop\LotteryRak.ini": the sections and keys of the two draws, and the
// position of the ticket section (the third, whatever its name).
inline constexpr const char* kFirstDrawSection = "Lottery_First";
inline constexpr const char* kSecondDrawSection = "Lottery_Second";
inline constexpr const char* kDropMaxKey = "DropMax";
inline constexpr const char* kRefreshCoinKey = "refalshCoin";
inline constexpr const char* kDrawWeightKeys[] = {"Row1", "Row2", "Row3", "Row4"};
inline constexpr std::size_t kTicketSection = 2;

// The player's prize list record and the two columns the lottery uses.
inline constexpr const char* kPrizeListRecord = "DailyLottoryRec";
inline constexpr int kPrizeIdColumn = 0;
inline constexpr int kGradeColumn = 1;
// Runtime data value of a player: the grade of the last draw.
inline constexpr const char* kDrawnGradeData = "LotteryPropIDVeryGoodLevel";

// How a prize list receives the rows of one grade.
struct GradeEntry {
  // Rows of this grade in each list; none when 0 or negative.
  int rowCount = 0;
  // The number of candidates each row picks from; none when 0 or negative.
  int candidateCount = 0;
  // The candidates the file lists, at most candidateCount of them. A
  // candidate past the end of the listed fields is prize id 0, as a missing
  // field reads; those are not stored, so a huge count costs no memory.
  std::vector<int> candidates;

  // Candidate k (0-based); 0 for a candidate the file does not list.
  int Candidate(int k) const;
};

// Player level -> grade -> how that grade is filled.
using LotteryTable = std::map<int, std::map<int, GradeEntry>>;
// Grade -> probability; walked in ascending grade order.
using DrawWeights = std::map<int, float>;

struct LotteryConfig {
  LotteryTable lotteryTable;
  DrawWeights firstDrawWeights;   // the free daily draw
  DrawWeights secondDrawWeights;  // draws paid with a ticket
  // Kept as read; no rule consults them.
  int firstDropMax = 0;
  int secondDropMax = 0;
  // Price of a paid refresh of the prize list (capital type 0); never
  // negative: a negative price in the file reads as 0, a free refresh.
  int refreshCoin = 0;
  // Item config ids that count as tickets, in file order; repeats count twice.
  std::vector<int> ticketItemIds;
};

// Replaces table with the one read from the resource path + "Drop\Lottery.ini".
// False, after two trace lines (the error and the full path), when the file
// cannot be read; table is then empty.
bool LoadLotteryTable(IKernel* kernel, LotteryTable& table);
// Replaces the weights, drop maxima, refresh price and ticket ids of config
// with those of "Drop\LotteryRak.ini"; the level table is left alone. False,
// after two trace lines, when the file cannot be read; the fields are then
// empty or 0. A file of fewer than three sections lists no tickets.
bool LoadLotteryRak(IKernel* kernel, LotteryConfig& config);

// How ReadLotteryTable took each section and item of the file; for the
// tools that check a level table.
struct LotteryTableReading {
  struct Level {
    std::size_t section = 0;
    int level = 0;      // the section name as a level
    bool kept = false;  // false: an earlier section has this level
  };
  struct Grade {
    std::size_t section = 0;
    std::size_t item = 0;
    int grade = 0;
    GradeEntry entry;
    std::size_t fieldCount = 0;  // the fields of the value, candidates included
    bool kept = false;           // false: an earlier item of the section has this grade
  };
  std::vector<Level> levels;
  std::vector<Grade> grades;
};

// The level table of a loaded "Drop\Lottery.ini" into table (replaced):
// every section a level (its name read as an int), every item a grade
// "grade,rowCount,n,candidate1,...,candidateN"; the first section of a level
// and the first item of a grade win. reading, when given, learns how each
// section and item was taken.
void ReadLotteryTable(const IniFile& file, LotteryTable& table,
                      LotteryTableReading* reading = nullptr);
// The draw settings and tickets of a loaded "Drop\LotteryRak.ini" into
// config (the level table is left alone).
void ReadLotteryRak(const IniFile& file, LotteryConfig& config);

// Writes value into a record cell converted to the column's declared type
// (int, float, decimal text or decimal wide text); writes nothing for a
// column of another type.
void WriteRecordIntCell(IKernel* kernel, const ObjectId& object, const char* record, int row,
                        int column, int value);

// Clears the player's prize list and fills it for the player's "Level":
// grades in ascending order, rowCount rows each, every row a candidate
// picked at random. An unknown level leaves the list empty; rows the record
// refuses (full) are skipped.
void RebuildPrizeList(IKernel* kernel, const ObjectId& player, const LotteryTable& table);

// Picks a grade: a uniform r in [0, 1) against the running sum of weights
// in grade order; the first grade whose sum exceeds r, else grade 1.
int DrawGrade(const DrawWeights& weights);
// Draws a grade, stores it in the player's kDrawnGradeData whatever follows,
// and returns the prize id of a random prize-list row of that grade; 0 when
// the list has no row of that grade.
int DrawPrize(IKernel* kernel, const ObjectId& player, const DrawWeights& weights);
