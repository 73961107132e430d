#include "ActivityModule/LotteryConfig.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "Interface/IVarList.h"
#include "Utility/IniFile.h"
#include "Utility/Random.h"
#include "Utility/ResourceFile.h"
#include "Utility/Text.h"

namespace {

// "Drop\Lottery.ini": one section per player level, one item per grade.
constexpr const char* kLotteryTableMissing =
    "[Error]LotteryEvent::LoadResource:Lottery.ini--No found file";
constexpr char kFieldSeparator = ',';
// Fields of a grade item: grade, row count, candidate count, candidates.
constexpr std::size_t kGradeField = 0;
constexpr std::size_t kRowCountField = 1;
constexpr std::size_t kCandidateCountField = 2;
constexpr std::size_t kFirstCandidateField = 3;

// "Drop\LotteryRak.ini": draw weights, refresh price, and the tickets in the
// third section, whatever its name.
constexpr const char* kLotteryRakMissing =
    "[Error]LotteryEvent::LoadResource:LotteryRak.ini--No found file";

constexpr const char* kLevelProperty = "Level";

// The comma-separated fields of value as integers, in order. Every field
// counts, so an empty one (two adjacent commas) reads as 0 and keeps the
// positions of the fields after it.
std::vector<int> ReadIntFields(const char* value) {
  std::vector<int> fields;
  const char* field = value;
  while (true) {
    // The conversion stops at the first character that is no digit, so it
    // never reads past the field's comma.
    fields.push_back(StringToInt(field));
    const char* separator = std::strchr(field, kFieldSeparator);
    if (separator == nullptr) break;
    field = separator + 1;
  }
  return fields;
}

// Field index of fields, or 0 when the value has no such field.
int FieldOrZero(const std::vector<int>& fields, std::size_t index) {
  return index < fields.size() ? fields[index] : 0;
}

// Reads one grade item "grade,rowCount,n,candidate1,...,candidateN";
// fieldCount, when given, learns how many fields the value has.
std::pair<int, GradeEntry> ReadGradeEntry(const char* value, std::size_t* fieldCount) {
  const std::vector<int> fields = ReadIntFields(value);
  if (fieldCount != nullptr) *fieldCount = fields.size();
  GradeEntry entry;
  entry.rowCount = FieldOrZero(fields, kRowCountField);
  entry.candidateCount = FieldOrZero(fields, kCandidateCountField);
  if (entry.candidateCount > 0 && fields.size() > kFirstCandidateField) {
    const std::size_t listed = fields.size() - kFirstCandidateField;
    const std::size_t wanted = static_cast<std::size_t>(entry.candidateCount);
    const std::size_t kept = listed < wanted ? listed : wanted;
    const auto first = fields.begin() + kFirstCandidateField;
    entry.candidates.assign(first, first + static_cast<std::ptrdiff_t>(kept));
  }
  return {FieldOrZero(fields, kGradeField), std::move(entry)};
}

DrawWeights ReadWeights(const IniFile& file, const char* section) {
  DrawWeights weights;
  int grade = 1;
  for (const char* key : kDrawWeightKeys) weights[grade++] = file.ReadFloat(section, key, 0.0f);
  return weights;
}

}  // namespace

int GradeEntry::Candidate(int k) const {
  if (k < 0 || static_cast<std::size_t>(k) >= candidates.size()) return 0;
  return candidates[static_cast<std::size_t>(k)];
}

bool LoadLotteryTable(IKernel* kernel, LotteryTable& table) {
  table.clear();
  const std::string path = ResourceFilePath(kernel, kLotteryTableFile);
  IniFile file(path.c_str());
  if (!file.LoadFromFile()) {
    kernel->Trace(kLotteryTableMissing);
    kernel->Trace(path.c_str());
    return false;
  }
  ReadLotteryTable(file, table);
  return true;
}

void ReadLotteryTable(const IniFile& file, LotteryTable& table, LotteryTableReading* reading) {
  table.clear();
  if (reading != nullptr) *reading = LotteryTableReading{};
  for (std::size_t section = 0; section < file.GetSectionCount(); ++section) {
    const int level = StringToInt(file.GetSectionName(section));
    std::map<int, GradeEntry> grades;
    for (std::size_t item = 0; item < file.GetItemCount(section); ++item) {
      const char* key = nullptr;
      const char* value = nullptr;
      file.GetItem(section, item, &key, &value);
      std::size_t fieldCount = 0;
      std::pair<int, GradeEntry> grade = ReadGradeEntry(value, &fieldCount);
      if (reading != nullptr) {
        reading->grades.push_back({section, item, grade.first, grade.second, fieldCount,
                                   grades.count(grade.first) == 0});
      }
      // The first item of a grade wins; emplace keeps it.
      grades.emplace(std::move(grade));
    }
    // Likewise the first section of a level ("5" before "05").
    const bool kept = table.emplace(level, std::move(grades)).second;
    if (reading != nullptr) reading->levels.push_back({section, level, kept});
  }
}

bool LoadLotteryRak(IKernel* kernel, LotteryConfig& config) {
  config.firstDrawWeights.clear();
  config.secondDrawWeights.clear();
  config.firstDropMax = 0;
  config.secondDropMax = 0;
  config.refreshCoin = 0;
  config.ticketItemIds.clear();

  const std::string path = ResourceFilePath(kernel, kLotteryRakFile);
  IniFile file(path.c_str());
  if (!file.LoadFromFile()) {
    kernel->Trace(kLotteryRakMissing);
    kernel->Trace(path.c_str());
    return false;
  }
  ReadLotteryRak(file, config);
  return true;
}

void ReadLotteryRak(const IniFile& file, LotteryConfig& config) {
  config.firstDropMax = file.ReadInteger(kFirstDrawSection, kDropMaxKey, 0);
  config.firstDrawWeights = ReadWeights(file, kFirstDrawSection);
  config.secondDropMax = file.ReadInteger(kSecondDrawSection, kDropMaxKey, 0);
  config.secondDrawWeights = ReadWeights(file, kSecondDrawSection);
  // A negative price would reach the capital module as a negative amount,
  // which a server may credit: the refresh is free instead.
  config.refreshCoin = std::max(file.ReadInteger(kSecondDrawSection, kRefreshCoinKey, 0), 0);
  config.ticketItemIds.clear();
  if (file.GetSectionCount() > kTicketSection) {
    for (std::size_t item = 0; item < file.GetItemCount(kTicketSection); ++item) {
      const char* key = nullptr;
      const char* value = nullptr;
      file.GetItem(kTicketSection, item, &key, &value);
      config.ticketItemIds.push_back(StringToInt(value));
    }
  }
}

void WriteRecordIntCell(IKernel* kernel, const ObjectId& object, const char* record, int row,
                        int column, int value) {
  switch (kernel->GetRecordColType(object, record, column)) {
    case VarTypeInt:
      kernel->SetRecordInt(object, record, row, column, value);
      break;
    case VarTypeFloat:
      kernel->SetRecordFloat(object, record, row, column, static_cast<float>(value));
      break;
    case VarTypeString:
      kernel->SetRecordString(object, record, row, column, IntToString(value).c_str());
      break;
    case VarTypeWideStr:
      kernel->SetRecordWideStr(object, record, row, column, IntToWideString(value).c_str());
      break;
    default:
      break;
  }
}

void RebuildPrizeList(IKernel* kernel, const ObjectId& player, const LotteryTable& table) {
  if (kernel->GetRecordRows(player, kPrizeListRecord) > 0) {
    kernel->ClearRecord(player, kPrizeListRecord);
  }
  const auto level = table.find(kernel->QueryInt(player, kLevelProperty));
  if (level == table.end()) return;
  for (const auto& [grade, entry] : level->second) {
    // A grade without candidates gives no rows and draws nothing.
    if (entry.candidateCount <= 0) continue;
    for (int i = 0; i < entry.rowCount; ++i) {
      // Drawn before the row is added, so a refused row still uses its draw.
      const int prizeId = entry.Candidate(RandomInt(entry.candidateCount));
      const int row = kernel->AddRecordRow(player, kPrizeListRecord, -1);
      if (row < 0) {
        // A refused row means a full record, which refuses the rest of this
        // grade's rows as well. Their draws are made all the same, at once:
        // a row count far beyond the record (a typing error in the file)
        // must not keep the server in this loop for billions of rows.
        SkipRandomInts(entry.candidateCount, static_cast<std::uint64_t>(entry.rowCount - 1 - i));
        break;
      }
      WriteRecordIntCell(kernel, player, kPrizeListRecord, row, kPrizeIdColumn, prizeId);
      WriteRecordIntCell(kernel, player, kPrizeListRecord, row, kGradeColumn, grade);
    }
  }
}

int DrawGrade(const DrawWeights& weights) {
  const float r = RandomFloat(1.0f);
  float sum = 0.0f;
  for (const auto& [grade, weight] : weights) {
    sum += weight;
    if (sum > r) return grade;
  }
  // The part of [0, 1) the weights leave uncovered falls to grade 1.
  return 1;
}

int DrawPrize(IKernel* kernel, const ObjectId& player, const DrawWeights& weights) {
  const int grade = DrawGrade(weights);
  kernel->SetDataInt(player, kDrawnGradeData, grade);
  const int rows = kernel->GetRecordRows(player, kPrizeListRecord);
  std::vector<int> prizes;
  for (int row = 0; row < rows; ++row) {
    if (kernel->QueryRecordInt(player, kPrizeListRecord, row, kGradeColumn) == grade) {
      prizes.push_back(kernel->QueryRecordInt(player, kPrizeListRecord, row, kPrizeIdColumn));
    }
  }
  if (prizes.empty()) return 0;
  // RandomInt answers 0 beyond 32768 prizes, so any count is a valid index.
  return prizes[static_cast<std::size_t>(RandomInt(static_cast<int>(prizes.size())))];
}
