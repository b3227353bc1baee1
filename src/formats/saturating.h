// Arithmetic on figures from a hostile header, which may overflow: the largest value
// then stands for them, so a check against a limit refuses them.
#pragma once
#include <cstdint>
#include <initializer_list>

namespace bf {

inline uint64_t SaturatingProduct(std::initializer_list<uint64_t> factors) {
  uint64_t p = 1;
  for (uint64_t f : factors) {
    if (f != 0 && p > UINT64_MAX / f) return UINT64_MAX;
    p *= f;
  }
  return p;
}

inline uint64_t SaturatingSum(uint64_t a, uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

}  // namespace bf
