// The library's random source: a per-thread 15-bit linear congruential
// generator (seed * 214013 + 2531011, output bits 16..30), seeded 1 on each
// thread's first draw and never reseeded, so every load replays one sequence.
#pragma once

#include <cstdint>

// A value in 0 .. n-1 for 1 <= n <= 32768 (single-precision r / 32768 * n,
// truncated); 0 without drawing for any other n.
int RandomInt(int n);
// A value in [0, x) in steps of x / 32768 for finite x > 0; 0.0 without
// drawing otherwise (x <= 0, NaN or infinity).
float RandomFloat(float x);
// Advances the calling thread's generator as count calls of RandomInt(n)
// would, without making them: in O(log count) steps, for callers whose draws
// would be thrown away.
void SkipRandomInts(int n, std::uint64_t count);
// Test-only: sets the calling thread's generator state.
void SetRandomSeedForTesting(std::uint32_t seed);
// For tests and tools that work out the outcomes of draws: the generator
// state from which one draw steps to state (the draw undone), and the state
// from which the next draw's raw output is r (0 .. 32767): the state after
// that draw has r in bits 16 to 30 and the other bits clear.
std::uint32_t RandomStateBeforeStep(std::uint32_t state);
std::uint32_t RandomStateBefore(int r);
