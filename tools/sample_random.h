// SampleRandom: the generator's source of random choices.
//
// A small deterministic generator (SplitMix64), so that one seed gives the
// same base on every run and every build: the standard library's
// distributions are not fixed across implementations, these helpers are.
#pragma once

#include <cstdint>

class SampleRandom {
 public:
  explicit SampleRandom(uint64_t seed) : m_state(seed) {}

  // The next 64 random bits.
  uint64_t Next() {
    uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A number from 0 to bound - 1 (0 when bound is 0).
  uint64_t Below(uint64_t bound) { return bound == 0 ? 0 : Next() % bound; }
  // A number from low to high, both included.
  int64_t Between(int64_t low, int64_t high) {
    return low + static_cast<int64_t>(Below(static_cast<uint64_t>(high - low) + 1));
  }
  // True in `percent` cases of 100.
  bool Chance(int percent) { return Below(100) < static_cast<uint64_t>(percent); }

 private:
  uint64_t m_state;
};
