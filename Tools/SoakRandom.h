// SoakRandom: the soak's own random source, splitmix64 to seed
// xoshiro256**. Nothing of the library's generator is touched, so the
// library draws as it always does, and a seed runs the same way every time.
//
//   SoakRandom random(7);
//   if (random.Chance(0.25)) wait = random.Range(5, 1800);
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

class SoakRandom {
 public:
  explicit SoakRandom(std::uint64_t seed) {
    for (std::uint64_t& word : state_) {
      seed += 0x9E3779B97F4A7C15ULL;
      std::uint64_t z = seed;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
      word = z ^ (z >> 31);
    }
  }
  std::uint64_t Next() {
    const std::uint64_t result = Rotate(state_[1] * 5, 7) * 9;
    const std::uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = Rotate(state_[3], 45);
    return result;
  }
  // 0 to n - 1; 0 for n below 1.
  std::int64_t Below(std::int64_t n) {
    return n < 1 ? 0 : static_cast<std::int64_t>(Next() % static_cast<std::uint64_t>(n));
  }
  std::int64_t Range(std::int64_t low, std::int64_t high) { return low + Below(high - low + 1); }
  bool Chance(double p) { return Unit() < p; }
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  // An exponential wait of that mean, at least 1 s.
  std::int64_t Wait(double mean) {
    const double wait = -std::log(1.0 - Unit()) * mean;
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(std::min(wait, 1e9)));
  }

 private:
  static std::uint64_t Rotate(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  std::uint64_t state_[4] = {};
};

