#pragma once
// The one seedable random source of the engine.

#include <cstdint>

namespace Engine {

class Random {
 public:
  static void InitState(uint32_t seed);
  // [minInclusive, maxExclusive); returns min when max <= min.
  static int Range(int minInclusive, int maxExclusive);
  // [min, max], both ends inclusive.
  static float Range(float minInclusive, float maxInclusive);
  // [0, 1], both ends inclusive.
  static float value();
};

}  // namespace Engine
