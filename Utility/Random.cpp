#include "Utility/Random.h"

#include <cmath>

namespace {

constexpr int kRandomRange = 32768;
constexpr float kUnit = 1.0f / kRandomRange;
// One draw: seed = seed * kMultiplier + kIncrement (modulo 2^32).
constexpr std::uint32_t kMultiplier = 214013u;
constexpr std::uint32_t kIncrement = 2531011u;
// The output is bits 16 to 30 of the new state.
constexpr int kOutputShift = 16;
constexpr std::uint32_t kOutputMask = 0x7FFFu;

bool DrawsForRange(int n) { return n >= 1 && n <= kRandomRange; }

// Trivially destructible, so it never keeps the library from unloading.
thread_local std::uint32_t randomSeed = 1;

int NextRandom() {
  randomSeed = randomSeed * kMultiplier + kIncrement;
  return static_cast<int>((randomSeed >> kOutputShift) & kOutputMask);
}

}  // namespace

int RandomInt(int n) {
  if (!DrawsForRange(n)) return 0;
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

void SkipRandomInts(int n, std::uint64_t count) {
  if (!DrawsForRange(n)) return;
  // A draw is the affine step s -> a * s + c; count steps are composed by
  // repeated squaring of the step: (a, c) twice is (a * a, a * c + c).
  std::uint32_t multiplier = 1;
  std::uint32_t increment = 0;
  std::uint32_t stepMultiplier = kMultiplier;
  std::uint32_t stepIncrement = kIncrement;
  for (; count > 0; count >>= 1) {
    if ((count & 1u) != 0) {
      multiplier *= stepMultiplier;
      increment = increment * stepMultiplier + stepIncrement;
    }
    stepIncrement = stepIncrement * stepMultiplier + stepIncrement;
    stepMultiplier *= stepMultiplier;
  }
  randomSeed = randomSeed * multiplier + increment;
}

void SetRandomSeedForTesting(std::uint32_t seed) { randomSeed = seed; }

std::uint32_t RandomStateBeforeStep(std::uint32_t state) {
  // The inverse of the odd multiplier modulo 2^32, by Newton's iteration
  // (each round doubles the correct low bits, from 3).
  std::uint32_t inverse = kMultiplier;
  for (int round = 0; round < 5; ++round) inverse *= 2u - kMultiplier * inverse;
  return (state - kIncrement) * inverse;
}

std::uint32_t RandomStateBefore(int r) {
  return RandomStateBeforeStep(static_cast<std::uint32_t>(r) << kOutputShift);
}
