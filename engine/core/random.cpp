/*
 * Serves random numbers from one shared generator; each draw locks g_mutex, so several threads can
 * draw from the same sequence.
 */
#include "engine/core/random.h"

#include <mutex>
#include <random>

namespace Engine {

namespace {
std::mutex g_mutex;
std::mt19937& Generator() {
  static std::mt19937 gen{std::random_device{}()};
  return gen;
}
}  // namespace

void Random::InitState(uint32_t seed) {
  std::lock_guard lock(g_mutex);
  Generator().seed(seed);
}

int Random::Range(int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  std::lock_guard lock(g_mutex);
  // The distribution includes both ends, hence the - 1; the early return above keeps its range
  // non-empty.
  std::uniform_int_distribution<int> dist(minInclusive, maxExclusive - 1);
  return dist(Generator());
}

float Random::value() {
  std::lock_guard lock(g_mutex);
  return static_cast<float>(static_cast<double>(Generator()()) / static_cast<double>(std::mt19937::max()));
}

float Random::Range(float minInclusive, float maxInclusive) {
  // Takes no lock itself: value() does, and g_mutex is not recursive.
  return minInclusive + (maxInclusive - minInclusive) * value();
}

}  // namespace Engine
