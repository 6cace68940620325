/*
 * Keeps keyframes sorted by time, with no two at the same time, and reads values between them as
 * cubic Hermite segments. The binary searches in AddKey and Evaluate depend on that order.
 */
#include "engine/tween/animation_curve.h"

#include <algorithm>
#include <cmath>

namespace Engine {

AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) {
  for (const Keyframe& k : keys) {
    auto at = std::find_if(_keys.begin(), _keys.end(), [&](const Keyframe& e) { return e.time == k.time; });
    // Replacing in place makes the last key given for a time win.
    if (at != _keys.end()) {
      *at = k;
    } else {
      _keys.insert(
          std::upper_bound(_keys.begin(), _keys.end(), k.time, [](float t, const Keyframe& e) { return t < e.time; }),
          k);
    }
  }
}

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
  // With equal times the constructor keeps just the second key, so the slope of 0 merely avoids a
  // division by zero.
  float slope = t1 != t0 ? (v1 - v0) / (t1 - t0) : 0.0f;
  return AnimationCurve({{t0, v0, slope, slope}, {t1, v1, slope, slope}});
}

AnimationCurve AnimationCurve::EaseInOut(float t0, float v0, float t1, float v1) {
  return AnimationCurve({{t0, v0, 0, 0}, {t1, v1, 0, 0}});
}

int AnimationCurve::AddKey(Keyframe key) {
  auto at =
      std::lower_bound(_keys.begin(), _keys.end(), key.time, [](const Keyframe& e, float t) { return e.time < t; });
  if (at != _keys.end() && at->time == key.time) return -1;
  at = _keys.insert(at, key);
  return static_cast<int>(at - _keys.begin());
}

float AnimationCurve::Evaluate(float time) const {
  if (_keys.empty()) return 0.0f;
  if (std::isnan(time) || time <= _keys.front().time) return _keys.front().value;
  if (time >= _keys.back().time) return _keys.back().value;
  // First key after `time`; its predecessor starts the segment.
  auto next = std::upper_bound(_keys.begin(), _keys.end(), time, [](float t, const Keyframe& e) { return t < e.time; });
  const Keyframe& a = *(next - 1);
  const Keyframe& b = *next;
  // Never zero, because key times are distinct.
  float span = b.time - a.time;
  if (!std::isfinite(a.outTangent) || !std::isfinite(b.inTangent)) return a.value;
  float s = (time - a.time) / span;
  float s2 = s * s;
  float s3 = s2 * s;
  float h00 = 2 * s3 - 3 * s2 + 1;
  float h10 = s3 - 2 * s2 + s;
  float h01 = -2 * s3 + 3 * s2;
  float h11 = s3 - s2;
  // Tangents are slopes per unit of time while s runs 0..1, hence the factor span: a slope of 2
  // over 3 seconds contributes 6.
  return h00 * a.value + h10 * span * a.outTangent + h01 * b.value + h11 * span * b.inTangent;
}

}  // namespace Engine
