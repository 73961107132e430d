// The per-thread generator: its sequence, the ranges of both draws and the
// arguments that draw nothing.
#include "Utility/Random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>


namespace {

// Runs f on a thread of its own, whose generator starts fresh.
template <typename F>
void OnFreshThread(F f) {
  std::thread thread(f);
  thread.join();
}

TEST(RandomTest, EveryThreadStartsTheSameSequenceFromSeedOne) {
  const std::vector<int> expected = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
  for (int thread = 0; thread < 2; ++thread) {
    SCOPED_TRACE(thread);
    std::vector<int> draws;
    OnFreshThread([&] {
      for (std::size_t i = 0; i < expected.size(); ++i) draws.push_back(RandomInt(32768));
    });
    EXPECT_EQ(draws, expected);
  }
  int first = -1;
  OnFreshThread([&] { first = RandomInt(100); });
  EXPECT_EQ(first, 0);  // r = 41: 41 / 32768 * 100 truncates to 0
}

TEST(RandomTest, ArgumentsOutsideTheRangeDrawNothing) {
  struct Case {
    const char* name;
    int (*call)();
  };
  const Case cases[] = {
      {"RandomInt(0)", [] { return RandomInt(0); }},
      {"RandomInt(-5)", [] { return RandomInt(-5); }},
      {"RandomInt(40000)", [] { return RandomInt(40000); }},
      {"RandomInt(32769)", [] { return RandomInt(32769); }},
      {"RandomFloat(0)", [] { return static_cast<int>(RandomFloat(0.0f)); }},
      {"RandomFloat(-1)", [] { return static_cast<int>(RandomFloat(-1.0f)); }},
      {"RandomFloat(NaN)",
       [] { return RandomFloat(std::numeric_limits<float>::quiet_NaN()) == 0.0f ? 0 : 1; }},
      {"RandomFloat(inf)",
       [] { return RandomFloat(std::numeric_limits<float>::infinity()) == 0.0f ? 0 : 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int result = -1;
    int nextDraw = -1;
    OnFreshThread([&] {
      result = c.call();
      nextDraw = RandomInt(32768);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(nextDraw, 41);  // the sequence has not moved
  }
}

TEST(RandomTest, RandomIntCoversZeroToNMinusOneAsEvenlyAsTruncationAllows) {
  for (int n : {1, 2, 3, 7, 100, 1024, 10000, 32767, 32768}) {
    SCOPED_TRACE(n);
    std::vector<int> hits(static_cast<std::size_t>(n), 0);
    bool inRange = true;
    for (int r = 0; r < 32768; ++r) {
      SetRandomSeedForTesting(RandomStateBefore(r));
      const int value = RandomInt(n);
      if (value < 0 || value >= n) {
        inRange = false;
        break;
      }
      ++hits[static_cast<std::size_t>(value)];
    }
    ASSERT_TRUE(inRange);
    // Each value gets 32768 / n outcomes or one more; exactly 32768 / n when
    // n is a power of two.
    const int fewest = 32768 / n;
    const int most = (32768 + n - 1) / n;
    for (int value = 0; value < n; ++value) {
      const int count = hits[static_cast<std::size_t>(value)];
      if (count < fewest || count > most) {
        ADD_FAILURE() << "value " << value << " drawn " << count << " times";
        break;
      }
    }
  }
}

TEST(RandomTest, RandomFloatStepsThroughZeroToX) {
  struct Case {
    int r;
    float x;
    float expected;
  };
  const Case cases[] = {
      {0, 5.0f, 0.0f},
      {1, 2.0f, 1.0f / 16384.0f},
      {16384, 3.0f, 1.5f},
      {41, 1.0f, 41.0f / 32768.0f},
      {32767, 1.0f, 32767.0f / 32768.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.r);
    SetRandomSeedForTesting(RandomStateBefore(c.r));
    EXPECT_EQ(RandomFloat(c.x), c.expected);
  }
  // The largest draw stays below x, however large or small x is.
  for (float x : {1e-30f, 0.3f, 7.0f, 1e30f, std::numeric_limits<float>::max()}) {
    SCOPED_TRACE(x);
    SetRandomSeedForTesting(RandomStateBefore(32767));
    const float value = RandomFloat(x);
    EXPECT_LT(value, x);
    EXPECT_GT(value, 0.0f);
  }
}

}  // namespace
