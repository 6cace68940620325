#pragma once
// Designer-drawn curves: keyframes with tangents, evaluated piecewise as cubic Hermite segments.

#include <vector>

namespace Engine {

struct Keyframe {
  float time = 0;
  float value = 0;
  float inTangent = 0;   // slope arriving at this key
  float outTangent = 0;  // slope leaving this key
  constexpr bool operator==(const Keyframe&) const = default;
};

class AnimationCurve {
 public:
  AnimationCurve() = default;
  // Keys are kept sorted by time; of keys with equal times the last given wins.
  explicit AnimationCurve(std::vector<Keyframe> keys);

  // A straight line from (t0, v0) to (t1, v1).
  static AnimationCurve Linear(float t0, float v0, float t1, float v1);
  // Flat at both ends (tangents 0): a smooth S between the two points.
  static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1);

  // Inserts a key in time order; returns its index, or -1 when a key already sits at that time.
  int AddKey(Keyframe key);
  const std::vector<Keyframe>& keys() const { return _keys; }
  int length() const { return static_cast<int>(_keys.size()); }
  // Time span of the keys (0 when fewer than two).
  float StartTime() const { return _keys.empty() ? 0.0f : _keys.front().time; }
  float EndTime() const { return _keys.empty() ? 0.0f : _keys.back().time; }

  // Value at `time`: 0 without keys; the first or last key's value outside the keys' span;
  // between two keys the Hermite segment of their values and slopes. An infinite slope on either
  // side of a segment holds the left key's value until the right key (a step).
  float Evaluate(float time) const;

  bool operator==(const AnimationCurve&) const = default;

 private:
  std::vector<Keyframe> _keys;
};

}  // namespace Engine
