// Generator states for tests that make the per-thread generator
// (Utility/Random.h) draw chosen numbers:
//
//   SetRandomSeedForTesting(SeedForDraw(16384));
//   RandomInt(32768);  // 16384
#pragma once

#include <cstdint>

// The generator state that steps to state: a draw steps the state to
// state * 214013 + 2531011 (modulo 2^32) and yields its bits 16 to 30, so
// the step is undone with the inverse of 214013 modulo 2^32.
inline std::uint32_t StateBefore(std::uint32_t state) {
  constexpr std::uint32_t kMultiplier = 214013u;
  constexpr std::uint32_t kIncrement = 2531011u;
  // Newton's iteration doubles the correct low bits from 3 each round.
  std::uint32_t inverse = kMultiplier;
  for (int round = 0; round < 5; ++round) inverse *= 2u - kMultiplier * inverse;
  return (state - kIncrement) * inverse;
}

// The generator state from which the next draw yields r (0 to 32767): the
// state after the draw has r in bits 16 to 30 and the other bits clear.
inline std::uint32_t SeedForDraw(int r) {
  return StateBefore(static_cast<std::uint32_t>(r) << 16);
}
