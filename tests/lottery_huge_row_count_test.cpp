// A regression found while hardening: a grade whose row count is far beyond
// what the prize-list record holds (2,000,000,000 for a mistyped 20) kept
// the server in the prize-list rebuild at every player load, asking the
// kernel for one refused row after another. Once the record refuses a row
// the rebuild now stops asking for that grade, and it still makes the draws
// the refused rows would have made, so that every later draw comes out as
// before.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ActivityModule/LotteryConfig.h"
#include "Utility/Random.h"
#include "tests/support/MockKernel.h"

namespace {

using ::testing::_;
using ::testing::Invoke;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::StrEq;

constexpr int kLevel = 35;
constexpr std::uint32_t kSeed = 12345;

struct Grade {
  int grade;
  int rowCount;
  int candidateCount;
};

struct RowCountCase {
  const char* name;
  std::vector<Grade> grades;
  int recordCapacity;
  int expectedRows;
  int expectedRowRequests;  // AddRecordRow calls, refused ones included
  bool checkDraws;          // compare the generator with one that made every draw
};

TEST(LotteryHugeRowCountTest, RebuildStopsAtAFullRecordAndKeepsItsDraws) {
  const std::vector<RowCountCase> cases = {
      {"rows within the record", {{1, 3, 4}}, 20, 3, 3, true},
      {"rows beyond the record", {{1, 25, 4}}, 20, 20, 21, true},
      {"a later grade after the record is full", {{1, 25, 4}, {2, 5, 2}}, 20, 20, 22, true},
      {"more candidates than the generator draws for", {{1, 25, 40000}}, 20, 20, 21, true},
      {"a mistyped row count of two billion", {{1, 2000000000, 4}, {4, 1, 2}}, 20, 20, 22,
       false},
  };
  for (const RowCountCase& c : cases) {
    SCOPED_TRACE(c.name);
    LotteryTable table;
    for (const Grade& grade : c.grades) {
      GradeEntry entry;
      entry.rowCount = grade.rowCount;
      entry.candidateCount = grade.candidateCount;
      entry.candidates = {22101, 22102};
      table[kLevel][grade.grade] = entry;
    }
    NiceMock<MockKernel> kernel;
    int rows = 0;
    int requests = 0;
    ON_CALL(kernel, QueryInt(_, StrEq("Level"))).WillByDefault(Return(kLevel));
    ON_CALL(kernel, GetRecordColType(_, _, _)).WillByDefault(Return(VarTypeInt));
    ON_CALL(kernel, AddRecordRow(_, StrEq(kPrizeListRecord), -1))
        .WillByDefault(Invoke([&](const ObjectId&, const char*, int) {
          ++requests;
          return rows < c.recordCapacity ? rows++ : -1;
        }));

    SetRandomSeedForTesting(kSeed);
    RebuildPrizeList(&kernel, ObjectId{1, 1}, table);
    const int drawAfterRebuild = RandomInt(32768);

    EXPECT_EQ(rows, c.expectedRows);
    // Asserted: without the stop, the two-billion case would not end.
    ASSERT_EQ(requests, c.expectedRowRequests);
    if (c.checkDraws) {
      // One draw per row of the file, refused or not, as the rebuild made
      // them before it stopped asking for refused rows.
      SetRandomSeedForTesting(kSeed);
      for (const Grade& grade : c.grades) {
        for (int i = 0; i < grade.rowCount; ++i) RandomInt(grade.candidateCount);
      }
      EXPECT_EQ(drawAfterRebuild, RandomInt(32768));
    }
  }
}

// The skipped draws leave the generator where the draws themselves would:
// checked against drawing for counts around the powers of two.
TEST(LotteryHugeRowCountTest, SkippedDrawsLeaveTheGeneratorWhereDrawingWould) {
  for (const int n : {1, 4, 32768, 0, 32769}) {
    for (const std::uint64_t count : {0ull, 1ull, 2ull, 3ull, 255ull, 256ull, 257ull, 65537ull}) {
      SCOPED_TRACE(::testing::Message() << "n " << n << ", count " << count);
      SetRandomSeedForTesting(kSeed);
      SkipRandomInts(n, count);
      const int skipped = RandomInt(32768);
      SetRandomSeedForTesting(kSeed);
      for (std::uint64_t i = 0; i < count; ++i) RandomInt(n);
      EXPECT_EQ(skipped, RandomInt(32768));
    }
  }
}

}  // namespace
