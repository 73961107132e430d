#include "Utility/Random.h"

#include <cmath>

namespace {

constexpr int kRandomRange = 32768;
constexpr float kUnit = 1.0f / kRandomRange;

// Trivially destructible, so it never keeps the library from unloading.
thread_local std::uint32_t randomSeed = 1;

int NextRandom() {
  randomSeed = randomSeed * 214013u + 2531011u;
  return static_cast<int>((randomSeed >> 16) & 0x7FFFu);
}

}  // namespace

int RandomInt(int n) {
  if (n < 1 || n > kRandomRange) return 0;
  // r / 32768 < 1 by a margin wider than float rounding at n, so the
  // product stays below n and truncates into 0 .. n-1.
  const float scaled = static_cast<float>(NextRandom()) * kUnit * static_cast<float>(n);
  return static_cast<int>(scaled);
}

float RandomFloat(float x) {
  // Infinity has no steps of x / 32768; it draws nothing like x <= 0.
  if (!(x > 0.0f) || std::isinf(x)) return 0.0f;
  return static_cast<float>(NextRandom()) * kUnit * x;
}

void SetRandomSeedForTesting(std::uint32_t seed) { randomSeed = seed; }
